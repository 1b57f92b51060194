// Dead NIC ports, the FRU VPD keyword form, link reconfiguration, the
// advertised line rate, the cable NVP and the firmware command line over
// small trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "cna/config/FruVpdForm.h"
#include "config_fixture.h"

namespace configtest {
namespace {

using namespace cnaconfig;

class SmallOperations : public ConfigTreeTest {
 protected:
  // A controller with NIC functions; each MAC pair is (permanent, current).
  NODA_Node* Controller(int n, const char* status, std::vector<std::pair<const char*, const char*>> macs) {
    // Controller 0 and its first NIC function already exist in the fixture's tree and are reused;
    // others are added beside them.
    NODA_Node* c = n == 0 ? controller_ : instance(root(), "Vandrel", n);
    props(c, {{"ControllerStatus", status}, {"SerialNumber", "KS1234567"}, {"ModelNumber", "KV-9000"}, {"FFVName", ""}});
    for (size_t i = 0; i < macs.size(); ++i) {
      NODA_Node* f = n == 0 && i == 0 ? nic_ : instance(c, "NICPhysicalHBA", static_cast<int>(i));
      props(f, {{"PermanentMACAddress", macs[i].first}, {"MACAddress", macs[i].second}});
      NODA_Node* pci = group(f, "PCI");
      // Filler: none of the tests below looks at the PCI values.
      for (const char* name : {"DomainNumber", "BusNumber", "DeviceID", "DeviceNumber", "FunctionNumber",
                               "SubsysDeviceID", "SubsysVendorID", "VendorID"})
        prop(pci, name, "1F2B");
    }
    return c;
  }
  // Prints the address the way the tree spells it, upper-case hexadecimal with dashes, so that it
  // compares directly with the text given to Controller(). It takes 17 characters and a
  // terminator, which the buffer holds.
  static std::string Mac(const DeadNicPortEntry& e) {
    char text[32];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", e.MacAddress[0], e.MacAddress[1],
                  e.MacAddress[2], e.MacAddress[3], e.MacAddress[4], e.MacAddress[5]);
    return text;
  }
};

// The status is matched without regard to case: "dead" here and "Dead" in the tests below both
// count. An all-zero address counts as none, so the third function cannot be listed. The answer
// turns partial, but the two entries found are kept.
TEST_F(SmallOperations, DeadNicPortsOfDeadControllersOnly) {
  const char* zero = "00-00-00-00-00-00";
  Controller(0, "dead", {{"00-1F-2B-00-00-01", zero}, {zero, "00-1F-2B-00-00-02"}, {zero, zero}});
  Controller(1, "Alive", {{"00-1F-2B-00-01-01", zero}});
  DeadNicPortEntry list[4] = {};
  // Room for entries on the way in, entries written on the way out.
  uint32_t count = 4;
  EXPECT_EQ(CRM_ListDeadNicPorts(list, &count), kStatusPartialData) << "the last function has no MAC";
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(Mac(list[0]), "00-1F-2B-00-00-01") << "the permanent address first";
  EXPECT_EQ(Mac(list[1]), "00-1F-2B-00-00-02") << "else the current one";
  EXPECT_STREQ(list[1].SerialNumber, "KS1234567");
  EXPECT_STREQ(list[1].ModelNumber, "KV-9000");

  count = 2;
  EXPECT_EQ(CRM_ListDeadNicPorts(nullptr, &count), kStatusNullBuffer);
}

// Six dead functions against room for four. The list is filled across controllers, three from the
// first and one from the second, before the shortage is reported. Unlike the virtual function
// list, the count does not tell the caller how much room is needed.
TEST_F(SmallOperations, DeadNicPortsBeyondTheRoom) {
  Controller(0, "Dead", {{"00-1F-2B-00-00-01", ""}, {"00-1F-2B-00-00-02", ""}, {"00-1F-2B-00-00-03", ""}});
  Controller(1, "Dead", {{"00-1F-2B-00-01-01", ""}, {"00-1F-2B-00-01-02", ""}, {"00-1F-2B-00-01-03", ""}});
  DeadNicPortEntry list[4] = {};
  uint32_t count = 4;
  EXPECT_EQ(CRM_ListDeadNicPorts(list, &count), kStatusInsufficientBuff);
  EXPECT_EQ(count, 4u) << "the count is left as it came";
  EXPECT_EQ(Mac(list[3]), "00-1F-2B-00-01-01");
}

// A failed read of the controller, or of the NIC functions below it, ends
// the list with count 0 and that status, each traced by its name.
TEST_F(SmallOperations, DeadNicPortsEndOnAFailedRead) {
  core::RmIniSettings.LOG_MODE = kTraceDetail;
  // The property has to exist for its read to be answered with the busy status below.
  prop(Controller(0, "Dead", {{"00-1F-2B-00-00-01", ""}}), "PHYConfigurationId", "1");
  answer("PHYConfigurationId", {{NODA_STATUS_BUSY, NODA_STATUS_BUSY, ""}});  // the batch's last read
  DeadNicPortEntry list[4] = {};
  uint32_t count = 4;
  EXPECT_EQ(CRM_ListDeadNicPorts(list, &count), 64u);
  // The dead function set up here is not reported either: a failed read empties the list and does
  // not return what was found so far.
  EXPECT_EQ(count, 0u);
  const std::vector<std::string> entries = logEntries();
  // Searched for by text and not by index, so other entries in the log do not matter.
  EXPECT_NE(std::find(entries.begin(), entries.end(), "CRM_ListDeadNicPorts: MAL_GetVKProperties failed: error=64"),
            entries.end());
}

// The VPD request traces the port asked for, the port whose VPD is
// fetched (the same when no other port stands for it) and the board.
TEST_F(SmallOperations, FruVpdTracesTheFetchedPort) {
  core::RmIniSettings.LOG_MODE = kTraceVpd;
  std::vector<uint8_t> buffer(300);
  uint32_t length = 300;
  EXPECT_EQ(CRM_GetFRUVPD(kWwn, buffer.data(), &length), 190u) << "no board here";
  char port[32];
  // Eight pairs of digits and seven dashes, 23 characters, fit the buffer with their terminator.
  std::snprintf(port, sizeof port, "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", kWwn[0], kWwn[1], kWwn[2], kWwn[3],
                kWwn[4], kWwn[5], kWwn[6], kWwn[7]);
  const std::vector<std::string> entries = logEntries();
  // The exact number matters: one more trace under this mode, even a harmless one, would fail the
  // test here.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], "[CRM_GetFRUVPD] FRU VPD requested for port " + std::string(port) + "\n");
  EXPECT_EQ(entries[1], "[CRM_GetFRUVPD] Fetching FRU VPD for port " + std::string(port) + "\n");
  // rfind from position 0 tests for a prefix, which leaves the asic value open.
  EXPECT_EQ(entries[2].rfind("[CRM_GetFRUVPD] board = -1, asic = ", 0), 0u);
}

// The record has fixed offsets, and the form has fields made of two letters, a length byte and the
// data. The form takes 256 bytes: byte 256 keeps its fill, and a room of 255 is refused.
TEST_F(SmallOperations, FruVpdKeywordForm) {
  std::vector<uint8_t> record(kFruVpdRecordSize, 0);
  std::memcpy(&record[84], "ABCDEF123456", 12);
  std::memcpy(&record[270], "Address", 7);
  std::memcpy(&record[1030], "FW 1.2", 6);
  std::vector<uint8_t> out(300, 0xEE);
  uint32_t length = 300;
  ASSERT_EQ(FormatFruVpd(record.data(), out.data(), &length), 0u);
  EXPECT_EQ(length, kFruVpdFormSize);
  // 0x80 is the length, 128. The literal is split after it because the A and d of Address are
  // hexadecimal digits and would otherwise be read as part of the escape; the same holds for the
  // digits after 0x0C below.
  EXPECT_EQ(std::string(out.begin(), out.begin() + 10), std::string("PA\x80" "Address", 10));
  // Skips the first field, three bytes of header and 128 of data, which puts the next one at 131.
  const size_t sn = 3 + 128;
  // The two halves of the twelve characters change places: ABCDEF123456 in the record becomes
  // 123456ABCDEF in the form.
  EXPECT_EQ(std::string(out.begin() + sn, out.begin() + sn + 15), std::string("SN\x0C" "123456ABCDEF"));
  // The dollar sign is a length byte, 0x24 or 36. With its three bytes of header the field takes
  // 39, which is why it starts 39 before the end of the form.
  EXPECT_EQ(std::string(out.begin() + 256 - 39, out.begin() + 256 - 33), std::string("FW$FW ", 6));
  EXPECT_EQ(out[256], 0xEE) << "nothing beyond the form";

  length = 255;
  EXPECT_EQ(FormatFruVpd(record.data(), out.data(), &length), kStatusInsufficientBuff);
}

TEST_F(SmallOperations, LinkReconfiguration) {
  NODA_Node* links = group(controller_, "LinkReconfiguration");
  action(links, "SetLinkConfigID", {{"ID"}});
  action(links, "SetLinkConfigFactoryDefaults", {{"ID"}});
  PortLinkReConfigInfo info{};
  props(links, {{"ActiveLinkConfigID", "3"}, {"ConfiguredLinkConfigID", "5"}});
  // The group and both ids are there, but without a LinkConfig below it neither reading nor
  // setting is supported.
  EXPECT_EQ(CRM_GetPortLinkReConfigInfo(kWwn, &info), kStatusHardwareOrFirmwareNotSupported) << "no configuration";
  EXPECT_EQ(CRM_SetPortLinkReConfigInfo(kWwn, 3, 1), kStatusHardwareOrFirmwareNotSupported);
  // The id 0 in the middle marks an entry that is not counted.
  const char* ids[] = {"3", "0", "5"};
  for (int i = 0; i < 3; ++i)
    props(instance(links, "LinkConfig", i), {{"linkConfigID", ids[i]}, {"LinkConfigDescription", "2x25G"}});
  ASSERT_EQ(CRM_GetPortLinkReConfigInfo(kWwn, &info), 0u);
  EXPECT_EQ(info.activeId, 3u);
  EXPECT_EQ(info.configuredId, 5u);
  EXPECT_EQ(info.count, 2u);
  // The entry with id 0 is left out of the count but keeps its place in the array, so id 5 is at
  // index 2 although count is 2. A reader that stops at count would miss it.
  EXPECT_EQ(info.configs[2].id, 5u);
  EXPECT_STREQ(info.configs[2].description, "2x25G");

  struct Case {
    // With flag 0 the id must be one of the configurations: 7 is unknown, and 0 is refused
    // although an instance carries it. With flag 1 the other action runs and the id is passed on
    // as it came, here 0.
    int32_t id;
    uint8_t flag;
    uint32_t status;
    Calls calls;
  } cases[] = {
      {5, 0, 0, {"SetLinkConfigID(5)"}},
      {0, 0, kStatusInvalidArgument, {}},
      {7, 0, kStatusInvalidArgument, {}},
      {0, 1, 0, {"SetLinkConfigFactoryDefaults(0)"}},
  };
  for (const Case& c : cases) {
    g_calls.clear();
    EXPECT_EQ(CRM_SetPortLinkReConfigInfo(kWwn, c.id, c.flag), c.status) << c.id << int(c.flag);
    EXPECT_EQ(g_calls, c.calls) << c.id << int(c.flag);
  }
}

TEST_F(SmallOperations, AdvertisedLineRateIsTheConfiguredSpeed) {
  props(port_, {{"ANSpeedsSupported", "1Gb/10Gb"}, {"ForceSpeedsSupported", "10Gb"}, {"ConfiguredSpeed", "10Gb"},
                {"Mode", "force"}, {"DACCableLength", "0"}});
  g_calls.clear();
  EXPECT_EQ(CRM_SetAdvertisedLineRate(kWwn, 10000), 0u);
  // 1Gb is among the autonegotiation speeds but is not the configured one, so being supported is
  // not enough.
  EXPECT_EQ(CRM_SetAdvertisedLineRate(kWwn, 1000), kStatusNotSupported);
  EXPECT_EQ(g_calls, Calls{}) << "nothing is written";
  EXPECT_EQ(CRM_SetAdvertisedLineRate(kOtherWwn, 10000), 2u) << "the lookup's status";
}

// The cable NVP reaches the port's PHY group as its decimal value; a
// failed lookup or write is the operation's status, and traced.
TEST_F(SmallOperations, CableNvpIsWrittenToThePortsPhy) {
  prop(group(port_, "BaseT10G"), "NVPValue", "72");
  // Cleared once only: the later comparison in this test expects the calls from here on to add up.
  g_calls.clear();
  EXPECT_EQ(CRM_DiagSetNVP(kWwn, 66), 0u);
  EXPECT_EQ(g_calls, Calls{"set NVPValue=66"});
  EXPECT_EQ(CRM_DiagSetNVP(kOtherWwn, 66), 2u) << "the lookup's status";
  answer("NVPValue", {{1, 221}});
  core::RmIniSettings.LOG_MODE = kTraceBaseT;
  // The log grows through the whole test, so its length is noted and only what is added later gets
  // compared.
  const std::string before = logText();
  // The write is refused with 221 and the operation answers 114, so the port's own code does not
  // reach the caller.
  EXPECT_EQ(CRM_DiagSetNVP(kWwn, 70), 114u) << "a refused write";
  // A refused write is recorded too, because the list holds attempts. The request for the other
  // WWN added nothing: it ended at the lookup.
  EXPECT_EQ(g_calls, (Calls{"set NVPValue=66", "set NVPValue=70"}));
  EXPECT_EQ(CRM_DiagSetNVP(kOtherWwn, 70), 2u);
  std::istringstream added(logText().substr(before.size()));
  Calls traced;
  // Empty lines and lines that start with a parenthesis are dropped, which leaves the message
  // texts to compare.
  for (std::string line; std::getline(added, line);)
    if (!line.empty() && line[0] != '(') traced.push_back(line);
  EXPECT_EQ(traced, (Calls{"CRM_DiagSetNVP(): executing...", "CRM_DiagSetNVP(): MAL_10GBaseT_SetCableNVP() returned 114",
                           "CRM_DiagSetNVP(): executing...",
                           "GetTags_10GBaseT(): KVT_CNA_GetPortDiscoConfigTags() returned 2"}));
}

TEST_F(SmallOperations, FirmwareCommandLineNamesTheFile) {
  // The action takes the file first and the command second, the reverse of the function's own
  // parameters.
  action(controller_, "RetrieveFwCliData", {{"CliOutputFileName"}, {"FWCliString"}});
  EXPECT_EQ(CRM_RunFwCli(kWwn, "show ports", "C:\\out.txt"), 0u);
  EXPECT_EQ(g_calls, (Calls{"RetrieveFwCliData(C:\\out.txt,show ports)"}));
  EXPECT_EQ(CRM_RunFwCli(kWwn, "", "C:\\out.txt"), kStatusInvalidArgument);
}

// Node access by path: the forwarders hand the MAL layer a copy of the
// caller's path, and a secret stays out of the answer and the trace.
TEST_F(SmallOperations, NodesByPath) {
  NODA_Node* g = group(controller_, "Paths");
  prop(g, "State", "Enabled");
  prop(g, "TargetSecret", "TopSecret1234", NODA_NODE_SECRET);
  action(g, "Configure", {{"Mode", NODA_PARAM_REQUIRED}, {"Speed"}});
  // All trace modes on, so that a secret written by any of them would show up in the final check.
  core::RmIniSettings.LOG_MODE = 0xFFFFFFFFu;
  const std::string before = logText();

  struct Read {
    const char* path;
    uint32_t room;
    uint32_t status;
    // After a successful read this is still the room that was passed in. Only when the room is too
    // small does it become the length needed: Enabled has 7 characters, not counting the
    // terminator, and 5 is too little.
    uint32_t length;  // on return
    const char* value;
  } reads[] = {
      {"/Vandrel0/Paths/State", 16, 0, 16, "Enabled"},
      {"\\Vandrel0\\Paths\\State", 16, 0, 16, "Enabled"},
      {"/Vandrel0/Paths/State", 5, kStatusMoreData, 7, ""},
      {"/Vandrel0/Paths/TargetSecret", 16, 0, 16, ""},
      {"/Vandrel0/Nope/State", 16, 27, 16, ""},
      {"/V", 16, kStatusInvalidArgument, 16, ""},
  };
  for (const Read& r : reads) {
    char path[64];
    // Each path goes into a writable buffer that can be compared after the call. The row with
    // backslashes would show a separator being replaced in place.
    std::snprintf(path, sizeof path, "%s", r.path);
    char value[16] = {};
    uint32_t length = r.room;
    int32_t noda = -1;
    // Both kinds of separator reach the same property. Reading the secret succeeds with an empty
    // value, so the status alone does not tell the caller that something was withheld.
    EXPECT_EQ(CRM_GetNodaPropValFromPath(path, value, &length, &noda), r.status) << r.path;
    EXPECT_EQ(length, r.length) << r.path;
    EXPECT_STREQ(value, r.value) << r.path;
    EXPECT_STREQ(path, r.path) << "the caller's path is kept";
  }
  uint32_t length = 16;
  int32_t noda = -1;
  char value[16];
  EXPECT_EQ(CRM_GetNodaPropValFromPath(nullptr, value, &length, &noda), kStatusInvalidArgument);
  // Started at -1, so the 0 was written by the call even though the path was refused.
  EXPECT_EQ(noda, 0);

  g_calls.clear();
  // The lengths include the terminator: 9 for the eight characters of Disabled and 13 for the
  // twelve of the new secret.
  EXPECT_EQ(CRM_SetNodaPropValFromPath("/Vandrel0/Paths/State", "Disabled", 9, &noda), 0u);
  EXPECT_EQ(CRM_SetNodaPropValFromPath("/Vandrel0/Paths/TargetSecret", "NewSecret987", 13, &noda), 0u);
  // Given in another order and another case than the action declares. The arguments are matched by
  // name and then placed in declared order, giving Configure(Force,10) with a dash for each place
  // not used.
  const char* both[] = {"speed=10", "MODE=Force"};
  EXPECT_EQ(CRM_DoNodaActionFromPath("/Vandrel0/Paths/Configure", 2, both, &noda), 0u);
  const char* speedOnly[] = {"Speed=10"};
  EXPECT_EQ(CRM_DoNodaActionFromPath("/Vandrel0/Paths/Configure", 1, speedOnly, &noda), kStatusInvalidArgument)
      << "Mode is required";
  answer("Configure", {{17, 17, ""}});
  EXPECT_EQ(CRM_DoNodaActionFromPath("/Vandrel0/Paths/Configure", 2, both, &noda), kStatusMalOrNodaError);
  EXPECT_EQ(noda, 17) << "the action's own status";
  // Stops the test before the indexing below could run past the end. Entry 1 is the write of the
  // secret, entry 2 the first Configure.
  ASSERT_GE(g_calls.size(), 3u);
  EXPECT_EQ(g_calls[0], "set State=Disabled");
  EXPECT_EQ(g_calls[2], "Configure(Force,10,-,-,-,-)");

  // Only the part added since the start of the test is searched.
  const std::string log = logText().substr(before.size());
  EXPECT_NE(log.find("Enabled"), std::string::npos) << "the trace is on";
  for (const char* secret : {"TopSecret1234", "NewSecret987"})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in:\n" << log;
}

}  // namespace
}  // namespace configtest
