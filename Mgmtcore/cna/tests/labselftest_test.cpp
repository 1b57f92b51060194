// The self-test and the MAL operations behind it over the tree NODA builds
// for the simulated controllers, with the controllers' models set for the
// case: event-log entries, many logging modules, ARM log snapshots,
// transceiver pages, the PCI configuration space, channels, profiles.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "cna/mal/MalOperations.h"
#include "cna/mal/MalReaders.h"
#include "cna/mal/MalValues.h"
#include "cna/mal/NodaAccess.h"
#include "cna/maltest/MalTest.h"
#include "simhw/Cna.h"
#include "startup_fixture.h"

namespace {

using namespace mal;
using nlohmann::json;

class LabSelfTest : public nodatest::StartupTest {
 protected:
  // The default lab: Vandrel0 is cna0 (NIC, iSCSI and FCoE functions on
  // two ports), Vandrel1 cna1 (one NIC function a port).
  void start(const std::function<void(json&)>& cna0Model = nullptr,
             const std::function<void(json&)>& cna0Profiles = nullptr) {
    lab_ = simhw::defaultLab();
    prepare(lab_);
    if (cna0Model) simhw::cna::updateControllerState("cna0", cna0Model);
    if (cna0Profiles) simhw::cna::updateProfileModel("cna0", cna0Profiles);
    char service[256] = "";
    char hierarchy[256] = "";
    ASSERT_EQ(MAL_NODA_init(service, hierarchy), 0u);
    controllers_ = enumerate([](uint32_t, uint32_t* n, int32_t* t) { return MAL_EnumerateVandrels(n, t); }, 0);
    ASSERT_EQ(controllers_.size(), 2u);
  }
  void TearDown() override {
    MAL_NODA_exit();
    nodatest::StartupTest::TearDown();
  }
  template <typename Enumerate>
  static std::vector<uint32_t> enumerate(Enumerate e, uint32_t tag) {
    std::vector<int32_t> tags(kMalTagArrayMin);
    uint32_t count = kMalTagArrayMin;
    EXPECT_EQ(e(tag, &count, tags.data()), 0u);
    return std::vector<uint32_t>(tags.begin(), tags.begin() + count);
  }
  static std::vector<uint32_t> hbas(uint32_t controller, uint32_t selector) {
    return enumerate([selector](uint32_t c, uint32_t* n, int32_t* t) { return MAL_EnumerateHbas(c, selector, n, t); },
                     controller);
  }
  // A self-test with text 1 the tag; its standard output.
  static std::string selfTest(uint32_t test, uint32_t tag, std::vector<const char*> texts, uint32_t expected) {
    texts.resize(5, nullptr);
    const std::string tagText = std::to_string(tag);
    testing::internal::CaptureStdout();
    EXPECT_EQ(CRM_MalTest(0, test, tagText.c_str(), texts[0], texts[1], texts[2], texts[3], texts[4]), expected)
        << "test " << test;
    return testing::internal::GetCapturedStdout();
  }
  const simhw::Function& function(size_t adapter, size_t port, simhw::FunctionKind kind) const {
    for (const simhw::Function& f : lab_.adapters[adapter].ports[port].functions)
      if (f.kind == kind) return f;
    throw std::runtime_error("no such function");
  }
  // A file of the install folder as the caller names it, and where it is.
  static std::string callerFile(const char* name) {
    coretest::setInstallFolder();
    return std::string(coretest::kInstallFolder) + name;
  }
  static std::string contents(const char* name) { return kvttest::readFile(coretest::installFile(name)); }

  simhw::Lab lab_;
  std::vector<uint32_t> controllers_;
};

TEST_F(LabSelfTest, EventLogOfThreeEntries) {
  start([](json& m) {
    m["eventLog"] = json::array();
    for (int i = 0; i < 3; ++i)
      m["eventLog"].push_back({{"code", 41}, {"severity", 0}, {"sequence", i + 1}, {"time", 1000 + i}, {"args", {i % 2}}});
  });
  std::string expected = "Event Log\n";
  for (int i = 0; i < 3; ++i)
    expected += " Entry = " + std::to_string(i) + "\n  SequenceNumber = " + std::to_string(i + 1) +
                "\n  TimeStamp      = " + std::to_string(1000 + i) +
                "\n  Severity       = Informational\n  Description    = Ethernet link is up on Port :" +
                std::to_string(i % 2) + "\n  ErrorCode      = 41\n";
  // The fourth read finds no entry: its status ends the list.
  EXPECT_EQ(selfTest(21, controllers_[0], {"-1"}, 114), expected);
  EXPECT_EQ(selfTest(21, controllers_[0], {"1"}, 0), "Event Log\n" + expected.substr(expected.find(" Entry = 1"),
                                                                                      expected.find(" Entry = 2") -
                                                                                          expected.find(" Entry = 1")));
  EXPECT_EQ(selfTest(21, controllers_[1], {"-1"}, 114), "Event Log\n");  // cna1 logged nothing
  EXPECT_EQ(selfTest(22, controllers_[0], {}, 0), "");
  EXPECT_EQ(simhw::cna::controllerState("cna0").value("eventLogCleared", 0u), 1u);
}

TEST_F(LabSelfTest, SeventyLoggingModulesReadAsSixtyFour) {
  start([](json& m) {
    json modules = json::array();
    for (int i = 0; i < 70; ++i)
      modules.push_back({{"text", "Module" + std::to_string(i)},
                         {"id", 0x10 + i},
                         {"modes", {{{"mode", 0}, {"portMask", 3}, {"traceLevel", 1}, {"functionMask", 0xFF}}}}});
    m["extFat"] = {{"maxEntries", 4096}, {"entrySize", 64}, {"loggingType", 1}, {"maxFunctions", 8},
                   {"maxPorts", 2},      {"destinations", 3}, {"modules", modules}};
  });
  auto config = std::make_unique<MalExtFatLogConfig>();
  ASSERT_EQ(MAL_GetExtFATLogConfig(controllers_[0], config.get()), 0u);
  EXPECT_EQ(config->moduleCount, 64);
  EXPECT_STREQ(config->modules[63].ModuleString, "Module63");
  const std::string out = selfTest(400, controllers_[0], {}, 0);
  EXPECT_NE(out.find("NumSupportedModules: 64\n\nModuleString: Module0\n"), std::string::npos) << out;
}

TEST_F(LabSelfTest, ArmLogAndCoreDumpFiles) {
  start([](json& m) { m["extFatSnapshot"] = {{"total", 3}}; });
  const std::string arm = callerFile("arm.log");
  EXPECT_EQ(selfTest(405, controllers_[0], {arm.c_str(), "RAM"}, 0), "");
  // The string table (70,000 bytes by default), then three 64-byte entries.
  EXPECT_EQ(contents("arm.log").size(), 70000u + 3 * 64);
  EXPECT_EQ(selfTest(405, controllers_[1], {arm.c_str(), "RAM"}, 108), "");  // cna1 holds no snapshot
  EXPECT_EQ(selfTest(405, controllers_[0], {arm.c_str(), "Snapshot"}, 33), "");  // a mode NODA refuses

  // Core dumps come from the controller's NIC function 0 (cna1's family).
  const std::string core = callerFile("core.dmp");
  EXPECT_EQ(selfTest(409, controllers_[1], {core.c_str(), ""}, 0), "");
  EXPECT_FALSE(contents("core.dmp").empty());
  const std::string cli = callerFile("cli.txt");
  EXPECT_EQ(MAL_RetrieveFwCliData(controllers_[0], "version", cli.c_str()), 0u);
  EXPECT_FALSE(contents("cli.txt").empty());
}

TEST_F(LabSelfTest, PciConfigurationSpaceOfTheFunctions) {
  start();
  const simhw::Function& iscsi = function(2, 0, simhw::FunctionKind::Iscsi);
  const std::vector<uint32_t> iscsiFunctions = hbas(controllers_[0], kMalIscsiFunctions);
  ASSERT_FALSE(iscsiFunctions.empty());
  uint8_t config[256] = {};
  ASSERT_EQ(MAL_DumpPCIConfigRegion(iscsiFunctions[0], "DumpiSCSIPCIConfigRegion", config), 0u);
  const auto u16 = [&](size_t at) { return static_cast<uint16_t>(config[at] | config[at + 1] << 8); };
  EXPECT_EQ(u16(0x00), 0x1F2B);
  EXPECT_EQ(u16(0x02), iscsi.ids.deviceId);
  EXPECT_EQ(u16(0x2C), iscsi.ids.subsystemVendorId);
  EXPECT_EQ(u16(0x2E), iscsi.ids.subsystemId);
  EXPECT_EQ(config[0x34], 0x50);  // the capability list

  const simhw::Function& nic = function(3, 0, simhw::FunctionKind::Nic);
  const std::vector<uint32_t> nics = hbas(controllers_[1], kMalNicFunctions);
  ASSERT_FALSE(nics.empty());
  auto p = std::make_unique<MalNicProperties>();
  ASSERT_EQ(MAL_GetNicPhysicalProperties(nics[0], p.get()), 0u);
  EXPECT_EQ(p->pciConfig[0] | p->pciConfig[1] << 8, 0x1F2B);
  EXPECT_EQ(p->pciConfig[2] | p->pciConfig[3] << 8, nic.ids.deviceId);
  // The self-test prints the same bytes.
  const std::string out = selfTest(34, nics[0], {}, 0);
  char head[64];
  std::snprintf(head, sizeof head, " PCI Config Region\n\nByte Dump\n0000: 2b 1f %02x %02x", nic.ids.deviceId & 0xFF,
                nic.ids.deviceId >> 8);
  EXPECT_NE(out.find(head), std::string::npos) << out;
}

TEST_F(LabSelfTest, TransceiverPages) {
  std::string page(512, '0');
  for (int i = 0; i < 256; ++i) std::snprintf(&page[2 * i], 3, "%02x", (255 - i) & 0xFF);
  start([&](json& m) { m["transceiver"] = {{"p1", {{"160", page}}}}; });
  const std::vector<uint32_t> ports = hbas(controllers_[0], kMalPorts);
  ASSERT_EQ(ports.size(), 2u);
  auto p = std::make_unique<MalPortProperties>();
  ASSERT_EQ(MAL_GetTransceiverData(ports[1], p.get()), 0u);
  const auto* a0 = reinterpret_cast<const uint8_t*>(p->TransceiverA0);
  const auto* a2 = reinterpret_cast<const uint8_t*>(p->TransceiverA2);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(a0[i], 255 - i) << i;  // the page set for port 1
  // The module's own diagnostics page: its first alarm threshold (80 C).
  EXPECT_EQ(a2[0], 0x50);
  EXPECT_EQ(a2[1], 0x00);
  const std::string out = selfTest(30, ports[1], {}, 0);
  EXPECT_NE(out.find("\n TransceiverPageA0\nByte Dump\n0000: ff fe fd fc"), std::string::npos) << out;
  EXPECT_NE(out.find("\n TransceiverPageA2\nByte Dump\n0000: 50 00 fb 00"), std::string::npos) << out;
}

TEST_F(LabSelfTest, MoreProfilesThanTheListHolds) {
  start(nullptr, [](json& m) {
    const json first = m["offered"][0];
    m["offered"] = json::array();
    for (int id = 1; id <= 33; ++id) {
      json p = first;
      p["id"] = id;
      m["offered"].push_back(p);
    }
  });
  auto list = std::make_unique<MalProfileList>();
  EXPECT_EQ(MAL_ListProfiles(controllers_[0], list.get()), 191u);
  EXPECT_EQ(list->reserved[0], 4u);
  EXPECT_EQ(list->reserved[1], 4u);
}

TEST_F(LabSelfTest, ChannelsOfAPortAndOfAPortWithout) {
  start();
  const std::vector<uint32_t> withChannels = hbas(controllers_[0], kMalPorts);
  const std::vector<uint32_t> without = hbas(controllers_[1], kMalPorts);
  const std::string out = selfTest(422, withChannels[0], {}, 0);
  EXPECT_EQ(out.rfind("Channel Management Channel Properties\nInstance=0\n", 0), 0u) << out;
  for (const char* block : {"Instance=1\n", "Instance=2\n", "Instance=3\n"}) EXPECT_NE(out.find(block), std::string::npos);
  EXPECT_EQ(out.find("Instance=4\n"), std::string::npos);
  EXPECT_EQ(selfTest(422, without[0], {}, 1), "");
  EXPECT_EQ(selfTest(12, without[0], {}, 0), "Number of Channels: 0\nChannels:\n No instances found\n");
}

}  // namespace
