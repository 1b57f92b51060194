// Firmware logging (ExtFAT): the configuration groups, single changes, the
// actions over every module, and the ARM log file.
#include <fstream>
#include <string>

#include "diag_fixture.h"

namespace nodatest {
namespace {

using nlohmann::json;

class ExtFatTest : public DiagTest {
 protected:
  void SetUp() override {
    DiagTest::SetUp();
    startWith(convergedLab());
  }
  static std::string modeValue(int module, int mode, const char* property) {
    const std::string m = "ExtFATModule" + std::to_string(module), n = "ExtFATMode" + std::to_string(mode);
    return value({"Vandrel0", "ExtFATData", m.c_str(), n.c_str()}, property);
  }
  static std::string modeStored(int module, int mode, const char* property) {
    const std::string m = "ExtFATModule" + std::to_string(module), n = "ExtFATMode" + std::to_string(mode);
    return stored({"Vandrel0", "ExtFATData", m.c_str(), n.c_str()}, property);
  }
  static uint32_t setMode(int module, int mode, const char* property, const char* text) {
    const std::string m = "ExtFATModule" + std::to_string(module), n = "ExtFATMode" + std::to_string(mode);
    return set({"Vandrel0", "ExtFATData", m.c_str(), n.c_str()}, property, text);
  }
  std::string outputPath() const { return (libFolder_ / "arm.log").string(); }
};

TEST_F(ExtFatTest, TheDefaultConfigurationBuildsTheGroups) {
  EXPECT_EQ(stored({"Vandrel0", "ExtFATData"}, "SupportedModes"), "UART,RAM");
  EXPECT_EQ(stored({"Vandrel0", "ExtFATData"}, "LoggingType"), "asynchronous");
  EXPECT_EQ(stored({"Vandrel0", "ExtFATData"}, "NumberOfModules"), "3");
  EXPECT_EQ(stored({"Vandrel0", "ExtFATData", "ExtFATModule1"}, "ModuleString"), "NIC");
  EXPECT_EQ(stored({"Vandrel0", "ExtFATData", "ExtFATModule1"}, "ModuleId"), "17");
  EXPECT_EQ(modeStored(2, 1, "Mode"), "RAM");
  EXPECT_EQ(modeStored(2, 1, "PortMask"), "0x3");
  EXPECT_EQ(modeStored(2, 1, "PCIFunctionMask"), "0xff");
  EXPECT_EQ(modeStored(2, 1, "TraceLevel"), "4");
}

struct MaskCase {
  const char* property;
  const char* text;
  uint32_t result;
  const char* message;  // the last status on a refusal
  const char* readBack;
};

class ExtFatMaskTest : public ExtFatTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(ExtFatMaskTest, ChecksTheMaskThenWritesTheCurrentConfiguration) {
  const MaskCase& c = GetParam();
  const std::string before = modeValue(0, 1, c.property), other = modeValue(0, 0, c.property);
  EXPECT_EQ(setMode(0, 1, c.property, c.text), c.result);
  if (c.result != 0) {
    EXPECT_EQ(lastStatus(), c.message);
    EXPECT_EQ(model().value("extFatSets", 0), 0) << "nothing sent";
    EXPECT_EQ(modeValue(0, 1, c.property), before);
    return;
  }
  EXPECT_EQ(model().value("extFatSets", 0), 1);
  EXPECT_EQ(modeValue(0, 1, c.property), c.readBack);
  EXPECT_EQ(modeValue(0, 0, c.property), other) << "the other mode unchanged";
}

INSTANTIATE_TEST_SUITE_P(
    Masks, ExtFatMaskTest,
    ::testing::Values(
        MaskCase{"PortMask", "0x3", 0, "", "0x3"}, MaskCase{"PortMask", "0x1", 0, "", "0x1"},
        MaskCase{"PortMask", "0x4", 6, "Invalid value. Please check MaxLoggingPorts property for valid PortMask.", ""},
        MaskCase{"PortMask", "333", 6, "Invalid value. Value should be in hex-decimal format.", ""},
        MaskCase{"PortMask", "0x3g", 6, "Invalid value. The valid values are 0-9, a-f and A-F.", ""},
        MaskCase{"PCIFunctionMask", "0x1ff", 6,
                 "Invalid value. Please check MaxLoggingFunctions property for valid PCIFunctionMask.", ""},
        // Seventeen characters skip the range check; eighteen mean every function.
        MaskCase{"PCIFunctionMask", "0x000000000000fff", 0, "", "0xfff"},
        MaskCase{"PCIFunctionMask", "0x0000000000000001", 0, "", "0xffffffffffffffff"},
        MaskCase{"TraceLevel", "32", 0, "", "32"}));

TEST_F(ExtFatTest, AMaskWithoutPrefixIsRefusedByTheAccessor) {
  // The property's length check stops "3" first; the accessor refuses it too.
  const std::string m = "ExtFATModule0", n = "ExtFATMode1";
  NODA_Node* mode = node({"Vandrel0", "ExtFATData", m.c_str(), n.c_str()});
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(NODA_set_child_property(mode, "PortMask", "3"), 6);
  EXPECT_EQ(lastStatus(), "Invalid value. Value should be in hex-decimal format.");
}

TEST_F(ExtFatTest, DisableOnTheUartModesOnlyAndEnableOnEveryMode) {
  ASSERT_EQ(run({"Vandrel0", "ExtFATData"}, "DisableLoggingOnAllModules", {"Yes", "No"}), 0u);
  for (int m = 0; m < 3; ++m) {
    EXPECT_EQ(modeValue(m, 0, "TraceLevel"), "255") << m;
    EXPECT_EQ(modeValue(m, 1, "TraceLevel"), "4") << m;
  }
  ASSERT_EQ(run({"Vandrel0", "ExtFATData"}, "EnableLoggingOnAllModules", {"16"}), 0u);
  for (int m = 0; m < 3; ++m)
    for (int mode = 0; mode < 2; ++mode) EXPECT_EQ(modeValue(m, mode, "TraceLevel"), "16") << m << mode;

  // Both "No": nothing to do, nothing sent.
  const int sets = model().value("extFatSets", 0);
  EXPECT_EQ(run({"Vandrel0", "ExtFATData"}, "EnableLoggingOnAllModules", {"8", "No", "No"}), 0u);
  EXPECT_EQ(model().value("extFatSets", 0), sets);

  simhw::cna::injectStatus("", 1, 126, {{1, 0}});
  EXPECT_EQ(run({"Vandrel0", "ExtFATData"}, "DisableLoggingOnAllModules", {}), 1u);
  EXPECT_EQ(lastCode(), 212u);
}

TEST_F(ExtFatTest, DefaultConfigurationIsSentBackAndShownWithBareMasks) {
  ASSERT_EQ(setMode(1, 0, "PortMask", "0x1"), 0u);
  ASSERT_EQ(run({"Vandrel0", "ExtFATData"}, "SetDefaultLoggingConfiguration"), 0u);
  EXPECT_EQ(modeStored(1, 0, "PortMask"), "3");
  EXPECT_EQ(modeStored(1, 0, "PCIFunctionMask"), "ff");
  // The firmware's current copy is the default again.
  EXPECT_EQ(modeValue(1, 0, "PortMask"), "0x3");
}

TEST_F(ExtFatTest, ArmLogInRamModeAsksInStepsOf998) {
  simhw::cna::updateControllerState("cna0", [](json& m) { m["extFatSnapshot"] = {{"total", 2500}}; });
  ASSERT_EQ(run({"Vandrel0", "ExtFATData"}, "RetrieveARMLog", {outputPath().c_str(), "ram"}), 0u);
  const auto asks = commands(1, 128);
  ASSERT_EQ(asks.size(), 3u);
  for (size_t i = 0; i < asks.size(); ++i) {
    EXPECT_EQ(asks[i].fields.value("snapshotFirst", -1), static_cast<int>(998 * i));
    EXPECT_EQ(asks[i].fields.value("snapshotWanted", -1), 998);
    EXPECT_EQ(asks[i].fields.value("snapshotFlash", -1), 0);
  }
  // The string table in two pieces, then the entries.
  EXPECT_EQ(commands(1, 130).size(), 2u);
  std::ifstream in(outputPath(), std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(file.size(), 70000u + 2500u * 64u);
  for (uint32_t at : {0u, 62991u, 62992u, 69999u})
    EXPECT_EQ(static_cast<uint8_t>(file[at]), simhw::cna::extFatStringByte(at)) << at;
  for (uint32_t entry : {0u, 997u, 998u, 2499u})
    for (uint32_t b : {0u, 5u, 63u})
      EXPECT_EQ(static_cast<uint8_t>(file[70000 + 64 * entry + b]), simhw::cna::extFatEntryByte(entry, b)) << entry;
  // The table went through a private file that is gone.
  for (const auto& e : fs::directory_iterator(libFolder_ / NODA_DATA_FOLDER))
    EXPECT_EQ(e.path().filename().string().find("arm_string_table"), std::string::npos) << e.path();
  EXPECT_FALSE(fs::exists("qzt_noda_arm_string_table.bin"));
}

TEST_F(ExtFatTest, ArmLogFailures) {
  // FLASH: a first answer of one entry has nothing to retrieve.
  simhw::cna::updateControllerState("cna0", [](json& m) { m["extFatSnapshot"] = {{"flash", 1}}; });
  EXPECT_EQ(run({"Vandrel0", "ExtFATData"}, "RetrieveARMLog", {outputPath().c_str(), "FLASH"}), 1u);
  EXPECT_EQ(lastCode(), 205u);
  // RAM: no entries configured.
  simhw::cna::updateControllerState("cna0", [](json& m) { m["extFatSnapshot"] = {{"total", 0}}; });
  EXPECT_EQ(run({"Vandrel0", "ExtFATData"}, "RetrieveARMLog", {outputPath().c_str(), "DDR"}), 1u);
  EXPECT_EQ(lastCode(), 205u);
  // RAM: an answer without entries while some remain ends the retrieval.
  simhw::cna::updateControllerState("cna0",
                                    [](json& m) { m["extFatSnapshot"] = {{"total", 3000}, {"stallAt", 998}}; });
  simhw::clearRequestLog();
  EXPECT_EQ(run({"Vandrel0", "ExtFATData"}, "RetrieveARMLog", {outputPath().c_str(), "RAM"}), 1u);
  EXPECT_EQ(lastCode(), 206u);
  EXPECT_EQ(commands(1, 128).size(), 2u);
  // The partial file stays.
  EXPECT_EQ(fs::file_size(outputPath()), 70000u + 998u * 64u);
  // FLASH runs until an empty answer.
  simhw::cna::updateControllerState("cna0", [](json& m) { m["extFatSnapshot"] = {{"flash", 1000}}; });
  simhw::clearRequestLog();
  EXPECT_EQ(run({"Vandrel0", "ExtFATData"}, "RetrieveARMLog", {outputPath().c_str(), "FLASH"}), 0u);
  EXPECT_EQ(commands(1, 128).size(), 3u);
  EXPECT_EQ(fs::file_size(outputPath()), 70000u + 1000u * 64u);
}

TEST_F(ExtFatTest, ARamOnlyControllerAndAModeCountAboveFourEndTheWalk) {
  while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
  }
  startWith(convergedLab(), [](json& m) {
    m["extFat"] = {{"maxPorts", 2},
                   {"maxFunctions", 8},
                   {"destinations", 2},
                   {"modules",
                    {{{"text", "a"}, {"id", 1}, {"modes", {{{"mode", 1}}, {{"mode", 3}}}}},
                     {{"text", "b"}, {"id", 2}, {"modeCount", 5}, {"modes", {{{"mode", 0}}, {{"mode", 1}}}}},
                     {{"text", "c"}, {"id", 3}, {"modes", {{{"mode", 0}}, {{"mode", 1}}}}}}}};
  });
  EXPECT_EQ(stored({"Vandrel0", "ExtFATData"}, "SupportedModes"), "RAM");
  EXPECT_EQ(instances({"Vandrel0", "ExtFATData"}, "ExtFATModule").size(), 2u);
  EXPECT_TRUE(instances({"Vandrel0", "ExtFATData", "ExtFATModule1"}, "ExtFATMode").empty());
  EXPECT_EQ(modeStored(0, 1, "Mode"), "TFTP");
}

TEST_F(ExtFatTest, KorsitHasNoExtFat) {
  while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
  }
  startWith(korsitLab("cna1"), nullptr, "cna1");
  EXPECT_TRUE(instances({"Vandrel0", "ExtFATData"}, "ExtFATModule").empty());
  EXPECT_TRUE(commands(1, 125).empty());
}

}  // namespace
}  // namespace nodatest
