// Beacon, FAT data and the data dumps end to end on a controller with
// carrier NIC and iSCSI functions: what was sent, the result, the last
// status and the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "maint/noda_service_data.h"
#include "maint_fixture.h"

namespace {

namespace fs = std::filesystem;
using nodatest::lastStatus;
using nodatest::MaintTest;

std::vector<uint32_t> words(const simhw::LoggedRequest& r, size_t n) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < n; ++i) out.push_back(nodatest::requestWord(r, i));
  return out;
}

// "%0*x " items in rows of 16, as the dumps lay them out.
std::string hexRows(const std::vector<uint32_t>& items, int digits) {
  std::string out;
  char item[16];
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0 && i % 16 == 0) out += "\n";
    std::snprintf(item, sizeof item, "%0*x ", digits, items[i]);
    out += item;
  }
  return out;
}

class ServiceDataTest : public MaintTest {
 public:
  NODA_Node* port(int n = 0) { return NODA_find_child(adapter(), ("PortDiscoveryAndConfiguration" + std::to_string(n)).c_str(), NODA_KIND_GROUP); }
  NODA_Node* fat() { return NODA_find_child(adapter(), "FATData", NODA_KIND_GROUP); }
  NODA_Node* pci(const char* function) {
    return NODA_find_child(NODA_find_child(adapter(), function, NODA_KIND_GROUP), "PCI", NODA_KIND_GROUP);
  }
  void state(const nlohmann::json& patch) {
    simhw::cna::updateControllerState("cna0", [&](nlohmann::json& s) {
      for (const auto& [key, value] : patch.items()) s[key] = value;
    });
  }
  // The first 64 bytes of a NIC function's configuration space through
  // its driver's PCI data query: the bytes the firmware's read shows.
  std::vector<uint32_t> configSpace(const char* function) {
    NODA_Node* f = NODA_find_child(adapter(), function, NODA_KIND_GROUP);
    char text[NODA_PCI_TEXT_SIZE];
    EXPECT_EQ(NODA_get_korsit_pci_data(NODA_get_vk_port_number(f), 0, 64, text), 0);
    std::vector<uint32_t> bytes;
    std::istringstream in(text);
    for (uint32_t b = 0; in >> std::hex >> b;) bytes.push_back(b);
    return bytes;
  }
};

TEST_F(ServiceDataTest, BeaconFatDataAndDumps) {
  struct Case {
    const char* name;
    nlohmann::json model;
    std::vector<std::pair<uint8_t, simhw::cna::FwStatus>> answers;  // opcode of subsystem 1, status
    std::function<uint32_t(ServiceDataTest&, std::string&)> action;  // may put a read value in the text
    uint32_t result, status;
    std::string value;                                    // the value read, or the last status's message
    uint8_t opcode;                                       // the command to look at
    std::vector<std::vector<uint32_t>> sent;              // its requests' first words
    int64_t fileBytes = -1;                               // -1: no file
    bool prefix = false;                                  // 'value' is where the text starts
  };
  auto beacon = [](const char* duration, const char* status, const char* state) {
    return [=](ServiceDataTest& t, std::string&) { return t.act(t.port(), "Beacon", {duration, status, state}); };
  };
  auto readValue = [](std::function<NODA_Node*(ServiceDataTest&)> group, const char* property) {
    return [=](ServiceDataTest& t, std::string& v) {
      uint32_t st = 0;
      v = t.read(group(t), property, &st);
      return st;
    };
  };
  auto retrieve = [](ServiceDataTest& t, std::string&) {
    return t.act(t.fat(), "RetrieveFATData", {t.file("fat.bin").c_str()});
  };
  auto pciDump = [](const char* function, const char* offset, const char* count) {
    return [=](ServiceDataTest& t, std::string&) {
      return t.act(t.pci(function), std::string(function) == "NICPhysicalHBA0" ? "DumpNICPCIConfigRegion"
                                                                               : "DumpiSCSIPCIConfigRegion",
                   {offset, count});
    };
  };
  const nlohmann::json port0On = {{"beacon", {{"p0", {{"on", true}}}}}};
  const nlohmann::json port1On = {{"beacon", {{"p1", {{"on", true}}}}}};
  std::vector<Case> cases = {
      {"enable without a beacon duration", {}, {}, beacon(nullptr, "5", "Enabled"), 1, 134,
       "BeaconDuration or StatusDuration parameter is missing. Please provide the parameter value while enabling the "
       "beacon state.",
       69, {}},
      {"enable", {}, {}, beacon("10", "5", "Enabled"), 0, 0, "", 69, {{0x050A0100}}},
      {"disable without durations", port0On, {}, beacon(nullptr, nullptr, "Disabled"), 0, 0, "", 69, {{0}}},
      {"disable while disabled", {}, {}, beacon(nullptr, nullptr, "Disabled"), 0, 244,
       "Beacon is already in disabled state.", 69, {}},
      {"state of a beaconing port", port0On, {}, readValue([](ServiceDataTest& t) { return t.port(); }, "BeaconState"),
       0, 0, "Enabled", 70, {{0}}},
      {"state query refused", {}, {{70, {66, 0}}},
       readValue([](ServiceDataTest& t) { return t.port(); }, "BeaconState"), 0, 0, "Not Supported", 70, {{0}}},
      {"beacon where the query is refused", {}, {{70, {66, 0}}}, beacon("10", "5", "Enabled"), 1, 150,
       "Beaconing is not supported on this model of Vandrel controller.", 69, {}},
      {"state query failing", {}, {{70, {3, 0}}},
       readValue([](ServiceDataTest& t) { return t.port(); }, "BeaconState"), 1, 120, "", 70, {{0}}},
      {"another port beaconing", port1On, {}, beacon("10", "5", "Enabled"), 1, 236,
       "Failed set Beacon. Beacon operation is already in active state.", 69, {{0x050A0100}}},
      {"set refused", {}, {{69, {3, 0}}}, beacon("10", "5", "Enabled"), 1, 119, "Failed to enable/disable beacon.", 69,
       {{0x050A0100}}},
      {"no FAT data", {{"fatSize", 0}}, {}, readValue([](ServiceDataTest& t) { return t.fat(); }, "FATDataValid"), 0,
       0, "No", 68, {{1, 0, 0}}},
      {"retrieve without FAT data", {{"fatSize", 0}}, {}, retrieve, 0, 77, "There is no FAT data to be retrieved.", 68,
       {{1, 0, 0}}},
      {"a FAT of 2 bytes", {{"fatSize", 2}}, {}, retrieve, 0, 77, "There is no FAT data to be retrieved.", 68,
       {{1, 0, 0}, {1, 0, 0}}},
      {"a FAT of 130,004 bytes", {{"fatSize", 130004}}, {}, retrieve, 0, 0, "", 68,
       {{1, 0, 0}, {1, 0, 0}, {0, 0, 64000}, {0, 64000, 64000}, {0, 128000, 2004}}, 130000},
      {"FAT query refused", {{"fatSize", 100}}, {{68, {3, 0}}}, retrieve, 1, 65,
       "Unable to retrieve FAT data. Application internal error occurred. Please check noda2d.log file for more "
       "information.",
       68, {{1, 0, 0}}},
      {"clear", {{"fatSize", 100}}, {}, [](ServiceDataTest& t, std::string&) { return t.act(t.fat(), "ClearFATData"); },
       0, 0, "", 68, {{2, 0, 0}}},
      {"transceiver A0", {}, {}, [](ServiceDataTest& t, std::string&) { return t.act(t.port(), "DumpTransceiverData", {"A0"}); },
       0, 60, "", 73, {{160, 0}}},
      {"transceiver a2", {}, {}, [](ServiceDataTest& t, std::string&) { return t.act(t.port(1), "DumpTransceiverData", {"a2"}); },
       0, 60, "", 73, {{162, 1}}},
      // A port whose cage holds no module.
      {"transceiver of an empty cage", {}, {},
       [](ServiceDataTest& t, std::string&) { return t.act(t.port(), "DumpTransceiverData", {"A0"}); }, 1, 64,
       "Failed to dump transceiver data. Application internal error occurred. Please check noda2d.log file for more "
       "information.",
       73, {{160, 0}}},
      {"transceiver not supported", {}, {{73, {66, 0}}},
       [](ServiceDataTest& t, std::string&) { return t.act(t.port(), "DumpTransceiverData", {"A0"}); }, 1, 191,
       "DumpTransceiverData is not supported on this model of Vandrel controller.", 73, {{160, 0}}},
      {"NIC configuration from 252", {}, {}, pciDump("NICPhysicalHBA0", "252", "64"), 0, 61, "00 00 00 00 ", 72,
       {{252, 64}}},
      {"NIC configuration, 20 bytes", {}, {}, pciDump("NICPhysicalHBA0", "0", "20"), 0, 61, "", 72, {{0, 20}}},
      // The vendor and device ids, command and status words lead the space.
      {"iSCSI configuration, 20 bytes", {}, {}, pciDump("iSCSIPhysicalHBA0", "0", "20"), 0, 61,
       "2b 1f 22 07 46 01 10 00 ", 72, {{0, 20}}, -1, true},
      {"configuration read refused", {}, {{72, {3, 0}}}, pciDump("NICPhysicalHBA0", "0", "20"), 1, 121,
       "Cannot dump the config region for the given offset.", 72, {{0, 20}}},
  };
  run(nodatest::carrierNicLab());
  // Texts known only from the simulated hardware.
  const std::vector<uint32_t> nicConfig = configSpace("NICPhysicalHBA0");
  ASSERT_EQ(nicConfig.size(), 64u);
  for (Case& c : cases) {
    std::vector<uint32_t> page;
    // The port's module holds a page of counting bytes.
    if (c.opcode == 73 && c.result == 0) {
      const uint32_t p = c.sent[0][0], portNumber = c.sent[0][1];
      std::string hex;
      for (uint32_t w = 0; w < 64; ++w) {
        uint32_t v = 0;
        for (uint32_t k = 0; k < 4; ++k) {
          const auto b = static_cast<uint8_t>(p + 16 * portNumber + 4 * w + k);
          v |= uint32_t{b} << (8 * k);
          char digits[3];
          std::snprintf(digits, sizeof digits, "%02x", b);
          hex += digits;
        }
        page.push_back(v);
      }
      c.model["transceiver"]["p" + std::to_string(portNumber)][std::to_string(p)] = hex;
      c.value = hexRows(page, 8);
    }
    if (std::string(c.name) == "NIC configuration, 20 bytes")
      c.value = hexRows(std::vector<uint32_t>(nicConfig.begin(), nicConfig.begin() + 20), 2);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simhw::cna::updateControllerState("cna0", [](nlohmann::json& s) {
      s.erase("beacon");
      s.erase("fatSize");
      s.erase("transceiver");
    });
    state(c.model);
    for (const auto& [opcode, answer] : c.answers) simhw::cna::injectStatus("", 1, opcode, {answer});
    fs::remove(file("fat.bin"));
    simhw::clearRequestLog();
    std::string value;
    EXPECT_EQ(c.action(*this, value), c.result);
    EXPECT_EQ(lastCode(), c.status);
    if (!c.value.empty()) {
      // A property read gives its value, an action its last status.
      const std::string got = value.empty() ? lastStatus() : value;
      EXPECT_EQ(c.prefix ? got.substr(0, c.value.size()) : got, c.value);
    }
    std::vector<std::vector<uint32_t>> sent;
    for (const auto& r : commands(1, c.opcode)) sent.push_back(words(r, c.sent.empty() ? 1 : c.sent[0].size()));
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(fs::exists(file("fat.bin")) ? static_cast<int64_t>(fs::file_size(file("fat.bin"))) : -1, c.fileBytes);
    simhw::faults::clear();
  }
}

TEST_F(ServiceDataTest, TheFatFileLeavesOutItsHead) {
  run(nodatest::carrierNicLab());
  state({{"fatSize", 130004}});
  ASSERT_EQ(act(fat(), "RetrieveFATData", {file("fat.bin").c_str()}), 0u);
  const std::vector<uint8_t> got = bytes(file("fat.bin"));
  ASSERT_EQ(got.size(), 130000u);
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != static_cast<uint8_t>((i + 4) * 7 + 3)) {
      ADD_FAILURE() << "byte " << i;
      break;
    }
  // Cleared, the firmware has none left.
  ASSERT_EQ(act(fat(), "ClearFATData"), 0u);
  EXPECT_EQ(read(fat(), "FATDataValid"), "No");
}

TEST_F(ServiceDataTest, AFatReadFailingPartWayWritesNoFile) {
  run(nodatest::carrierNicLab());
  // The first chunk is read, the second refused.
  state({{"fatSize", 130004}, {"fatRefuseFrom", 64000}});
  simhw::clearRequestLog();
  EXPECT_EQ(act(fat(), "RetrieveFATData", {file("fat.bin").c_str()}), 1u);
  EXPECT_EQ(lastCode(), 65u);
  EXPECT_EQ(commands(1, 68).size(), 4u);
  EXPECT_FALSE(fs::exists(file("fat.bin")));
}

TEST_F(ServiceDataTest, KorsitFatDataIsItsDumpObject) {
  run(nodatest::korsitLab());
  simhw::cna::updateControllerState("cna1", [](nlohmann::json& s) { s["dumpObjectSize"] = 50000; });
  EXPECT_EQ(read(fat(), "FATDataValid"), "Yes");
  // A plain name goes into the data folder.
  ASSERT_EQ(act(fat(), "RetrieveFATData", {"fat.bin"}), 0u);
  EXPECT_EQ(fs::file_size(dataPath("fat.bin")), 50000u);
  EXPECT_TRUE(commands(1, 68).empty());
  simhw::cna::updateControllerState("cna1", [](nlohmann::json& s) { s["dumpObjectSize"] = 0; });
  EXPECT_EQ(read(fat(), "FATDataValid"), "No");
}

TEST_F(ServiceDataTest, OnAVirtualFunction) {
  run(nodatest::carrierNicLab());
  noda_glob.virtual_function = 1;
  uint32_t status = 0;
  EXPECT_EQ(read(port(), "BeaconState", &status), "N/A");
  EXPECT_EQ(status, 1u);
  EXPECT_EQ(lastCode(), 256u);
  EXPECT_TRUE(commands(1, 70).empty());
  // FAT data is still asked; "N/A" stays only on a failure.
  EXPECT_EQ(read(fat(), "FATDataValid"), "No");
  simhw::cna::injectStatus("", 1, 68, {{3, 0}});
  EXPECT_EQ(read(fat(), "FATDataValid", &status), "N/A");
  EXPECT_EQ(status, 1u);
}

}  // namespace
