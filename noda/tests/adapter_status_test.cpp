// Adapter properties read from the adapter each time: controller status,
// PCI Express link, FFV name, pending reboot and the FRU VPD.
#include <string>

#include "device/noda_devstate.h"
#include "diag_fixture.h"

namespace nodatest {
namespace {

using nlohmann::json;


// A FRU VPD whose byte at each offset differs from its neighbours', so a
// piece cut at the wrong place shows.
uint8_t rampByte(uint32_t offset) { return static_cast<uint8_t>(offset * 13 + 1); }

std::string hexOf(uint32_t offset, uint32_t count) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t b = rampByte(offset + i);
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

TEST_F(DiagTest, ControllerStatusFromTheChipStateOfTheNicFunction) {
  startWith(carrierNicLab());
  struct Row {
    int chipState;
    const char* shown;
  };
  for (const Row& r : {Row{0, "Alive"}, Row{1, "Dead"}, Row{3, "N/A"}}) {
    simhw::cna::updateControllerState("cna0", [&](json& m) { m["coreDump"]["chipState"] = r.chipState; });
    EXPECT_EQ(value({"Vandrel0"}, "ControllerStatus"), r.shown) << r.chipState;
  }
  const auto sent = commands(11, 21);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].fields.value("envelope", ""), "ndis");
  simhw::cna::injectStatus("", 11, 21, {{1, 0}});
  uint32_t status = 0;
  value({"Vandrel0"}, "ControllerStatus", &status);
  EXPECT_NE(status, 0u);
  EXPECT_EQ(lastCode(), 265u);
  noda_glob.virtual_function = 1;
  value({"Vandrel0"}, "ControllerStatus", &status);
  EXPECT_EQ(lastCode(), 256u);
  noda_glob.virtual_function = 0;
}

TEST_F(DiagTest, ControllerStatusOnKorsitSendsNothing) {
  startWith(korsitLab("cna1"), nullptr, "cna1");
  EXPECT_EQ(value({"Vandrel0"}, "ControllerStatus"), "N/A");
  EXPECT_TRUE(commands(11, 21).empty());
}

TEST_F(DiagTest, PciExpressOfANicOnlyAdapterGoesThroughPciFunctionZero) {
  startWith(korsitLab("cna1"), nullptr, "cna1");
  NODA_Node* pci0 = node({"Vandrel0", "NICPhysicalHBA0", "PCI"});
  NODA_Node* pci1 = node({"Vandrel0", "NICPhysicalHBA1", "PCI"});
  ASSERT_NE(pci0, nullptr);
  ASSERT_NE(pci1, nullptr);
  auto deviceOfRead = [&](const char* property) {
    simhw::clearRequestLog();
    EXPECT_NE(value({"Vandrel0"}, property).rfind("<", 0), 0u) << property;
    std::string device;
    for (const auto& r : simhw::readRequestLog())
      if (r.kind == "control") device = r.device;
    return device;
  };
  NODA_set_child_value(pci0, "FunctionNumber", "0x0");
  NODA_set_child_value(pci1, "FunctionNumber", "0x1");
  const std::string first = deviceOfRead("PCIExpressBusWidth");
  // Instance 0 is PCI function 1, instance 1 function 0.
  NODA_set_child_value(pci0, "FunctionNumber", "0x1");
  NODA_set_child_value(pci1, "FunctionNumber", "0X0");
  const std::string second = deviceOfRead("PCIExpressBusWidth");
  EXPECT_NE(first, second);
  EXPECT_EQ(deviceOfRead("PCIExpressLinkSpeed"), second);
  // No function 0: the first instance.
  NODA_set_child_value(pci1, "FunctionNumber", "0x2");
  EXPECT_EQ(deviceOfRead("PCIExpressBusWidth"), first);
  EXPECT_EQ(value({"Vandrel0"}, "PCIExpressBusWidth"), "x8");
}

TEST_F(DiagTest, FfvNameReadsItsLengthAndWritesThirtyTwoBytes) {
  startWith(convergedLab(), [](json& m) {
    m["ffvName"] = "ABCDEFG";
    m["ffvLength"] = 5;
  });
  EXPECT_EQ(value({"Vandrel0"}, "FFVName"), "ABCDE");
  ASSERT_EQ(set({"Vandrel0"}, "FFVName", "NewName"), 0u);
  const auto writes = commands(19, 2);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[1].fields.value("ffvWrite", false), true);
  EXPECT_EQ(writes[1].fields.value("ffvLength", -1), 32);
  std::vector<uint8_t> expected(32, 0);
  std::memcpy(expected.data(), "NewName", 7);
  EXPECT_EQ(writes[1].fields.value("ffvBytes", std::vector<uint8_t>{}), expected) << "nothing after the name";
  simhw::cna::injectStatus("", 19, 2, {{66, 0}});
  uint32_t status = 0;
  EXPECT_EQ(value({"Vandrel0"}, "FFVName", &status), "N/A");
  EXPECT_EQ(status, 1u);
}

TEST_F(DiagTest, FfvNameIsNotOnVk3) {
  startWith(convergedLab(0x0710));
  EXPECT_EQ(value({"Vandrel0"}, "FFVName"), "N/A");
  EXPECT_EQ(set({"Vandrel0"}, "FFVName", "Name"), 1u);
  EXPECT_EQ(lastCode(), 298u);
  EXPECT_TRUE(commands(19, 2).empty());
}

TEST_F(DiagTest, RebootRequiredFromTheResetParameters) {
  startWith(convergedLab());
  EXPECT_EQ(value({"Vandrel0", "ProfileManagement"}, "RebootRequired"), "No");
  simhw::cna::updateControllerState("cna0", [](json& m) { m["profiles"]["resetNeeded"] = 1; });
  EXPECT_EQ(value({"Vandrel0", "ProfileManagement"}, "RebootRequired"), "Yes");
  simhw::cna::injectStatus("", 1, 84, {{1, 0}});
  uint32_t status = 0;
  value({"Vandrel0", "ProfileManagement"}, "RebootRequired", &status);
  EXPECT_EQ(lastCode(), 279u);
}

TEST_F(DiagTest, FruVpdIsCutIntoElevenPieces) {
  startWith(convergedLab(), [](json& m) { m["fruVpd"] = hexOf(0, 1536); });
  EXPECT_EQ(value({"Vandrel0", "FRUVPD"}, "FRUVPDData0"), hexOf(0, 127));
  const auto reads = commands(19, 3);
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].fields.value("fruSize", -1), 1024);
  EXPECT_EQ(reads[0].fields.value("fruOffset", -1), 0);
  EXPECT_EQ(reads[1].fields.value("fruSize", -1), 256);
  EXPECT_EQ(reads[1].fields.value("fruOffset", -1), 1024);
  EXPECT_EQ(stored({"Vandrel0", "FRUVPD"}, "FRUVPDData7"), hexOf(7 * 127, 127));
  EXPECT_EQ(stored({"Vandrel0", "FRUVPD"}, "FRUVPDData8"), hexOf(1016, 8));
  EXPECT_EQ(stored({"Vandrel0", "FRUVPD"}, "FRUVPDData8").size(), 16u);
  EXPECT_EQ(stored({"Vandrel0", "FRUVPD"}, "FRUVPDData9"), hexOf(1024, 127));
  // Block 1's second piece keeps 255 digits: bytes 127 to 253 and half of 254.
  EXPECT_EQ(stored({"Vandrel0", "FRUVPD"}, "FRUVPDData10"), hexOf(1024 + 127, 128).substr(0, 255));
  simhw::cna::injectStatus("", 19, 3, {{1, 0}});
  uint32_t status = 0;
  value({"Vandrel0", "FRUVPD"}, "FRUVPDData0", &status);
  EXPECT_EQ(status, 1u);
  EXPECT_NE(logText().find("Reading Block Zero Data Failed."), std::string::npos);
}

}  // namespace
}  // namespace nodatest
