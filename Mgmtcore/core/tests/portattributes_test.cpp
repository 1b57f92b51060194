// The port attribute and port statistics lists of Fibre Channel ports over
// simulated labs: the configured link speed of SLI-4 ports, the persistent
// link-down port states, and the adapter's own counters.
#include <cstdio>
#include <string>
#include <utility>

#include "AttributeLab.h"
#include "base/AttributeServices.h"
#include "core/AttributeSetting.h"
#include "core/PortAttributes.h"
#include "core/PortLinkState.h"
#include "plat/registry.h"
#include "simhw/Host.h"

namespace {

using attrtest::BuiltList;
using attrtest::Hex;

// Builds the port, statistics and port-state lists of simulated Fibre Channel ports and checks how
// several sources are merged into them: the HBA API, the adapter's own counters and settings, and
// the driver's persistent link-down flag. Tests change the simulated board between two builds, or
// replace single entry points and services with scripted ones, and then look up entries by id. The
// last test goes the other way and sets attributes, reading them back through the port list.
// Replaced functions are process-wide, so the fixture restores them after each test.
class PortAttributes : public modeltest::ModelLab {
 protected:
  void TearDown() override {
    core::ResetPortLinkEntryPoints();
    core::ResetAttributeServices();
    ModelLab::TearDown();
  }
  BuiltList PortList(int32_t scsiPort) {
    const auto wwn = WwnAt(scsiPort);
    return attrtest::Build([&](uint8_t* e, uint32_t* c, uint16_t* s, uint16_t cap) {
      return core::buildPortAttributes(wwn.data(), e, c, s, cap);
    });
  }
  BuiltList Statistics(int32_t scsiPort, int32_t extended) {
    const auto wwn = WwnAt(scsiPort);
    return attrtest::Build([&](uint8_t* e, uint32_t* c, uint16_t* s, uint16_t cap) {
      return core::buildPortStatistics(wwn.data(), e, c, s, cap, extended);
    });
  }
  // KvtCNAGetPortState reports no used size, so the helper sets it to 0 itself. The capacity goes
  // to the call directly and to Build as well, so that both work with the same limit.
  BuiltList PortState(int32_t scsiPort, uint16_t capacity = 64) {
    const auto wwn = WwnAt(scsiPort);
    return attrtest::Build(
        [&](uint8_t* e, uint32_t* c, uint16_t* s, uint16_t) {
          *s = 0;
          return core::KvtCNAGetPortState(wwn.data(), e, c, capacity);
        },
        capacity);
  }
};

TEST_F(PortAttributes, FibreChannelPortInListOrder) {
  Start(simhw::defaultLab());
  const BuiltList list = PortList(0);
  ASSERT_EQ(list.status, 0u);
  EXPECT_EQ(Hex(list.ids()), Hex({0x22C, 0x301, 0x302, 0x30F, 0x308, 0x309, 0x303, 0x30D, 0x320, 0x304, 0x305, 0x307,
                                  0x30A, 0x30C, 0x30E, 0x322, 0x306, 0x30B, 0x22C}));
  attrtest::ExpectCatalogued(list, core::AttrList::Port);
  const auto wwn = WwnAt(0);
  // The WWN is stored as its eight raw bytes in their original order.
  EXPECT_EQ(list.find(0x302)->value, std::vector<uint8_t>(wwn.begin(), wwn.end()));
  EXPECT_EQ(list.find(0x322)->u32(), uint32_t{HBA_PORTSTATE_ONLINE});

  // An SLI-4 port whose configured speed is the adapter's: FEC state, the
  // supported speeds after it, then the configured speed.
  const BuiltList sli4 = PortList(2);
  ASSERT_EQ(sli4.status, 0u);
  // Both 0x22C entries belong to the list, so a lookup by id alone would not show that the second
  // is there.
  EXPECT_EQ(sli4.occurrences(0x22C), 2u) << "the function type stands twice";
  EXPECT_EQ(sli4.entries.front().id, 0x22C);
  // Guards the indexes below: with fewer than four entries, size() - 4 would wrap around to a huge
  // number.
  ASSERT_GE(sli4.entries.size(), 4u);
  EXPECT_EQ(sli4.entries[sli4.entries.size() - 4].id, 0x22C);
  EXPECT_EQ(sli4.entries[sli4.entries.size() - 3].id, 0x360);
  EXPECT_EQ(sli4.entries[sli4.entries.size() - 2].id, 0x30A);
  EXPECT_EQ(sli4.entries.back().id, 0x351);
  EXPECT_EQ(sli4.entries.back().text(), "Auto Detect") << "the firmware forces no speed until one is set";
}

TEST_F(PortAttributes, ConfiguredSpeedOfAnSli4Port) {
  struct Case {
    const char* what;
    int forcedCode;  // -1: no forced speed
    bool driverParameter;
    const char* text;  // nullptr: no 0x351
  };
  const Case cases[] = {
      {"automatic", 0xFFFF, false, "Auto Detect"},
      {"16Gb", 0x11, false, "16 Gbit/sec"},
      {"an unlisted code", 0x07, false, nullptr},
      {"the driver's LinkSpeed parameter decides", 0xFFFF, true, nullptr},
  };
  Start(simhw::defaultLab());
  for (const Case& c : cases) {
    // The board is changed without a new start, so each list must read the forced speed afresh.
    // 0x11 gives the 16 Gbit/sec text, while 0x07 has no text and leaves the entry out.
    simhw::updateBoardState(2, [&](nlohmann::json& s) { s["forcedSpeed"] = c.forcedCode; });
    if (c.driverParameter) {
      core::AttributeServices services;
      services.getDriverParamVal = [](const uint8_t*, const char* name, uint32_t*) -> uint32_t {
        // Status 0 means the parameter was found. Then 0x351 is left out, although the same forced
        // speed, 0xFFFF, gave "Auto Detect" in the first case.
        return std::string(name) == "LinkSpeed" ? 0 : 2;
      };
      core::InstallAttributeServices(services);
    }
    const BuiltList list = PortList(2);
    ASSERT_EQ(list.status, 0u) << c.what;
    if (c.text == nullptr) {
      EXPECT_EQ(list.find(0x351), nullptr) << c.what;
    } else {
      ASSERT_NE(list.find(0x351), nullptr) << c.what;
      EXPECT_EQ(list.find(0x351)->text(), c.text) << c.what;
    }
    // The service would otherwise carry over into a case added after this one.
    core::ResetAttributeServices();
  }
}

TEST_F(PortAttributes, SupportedSpeedsFromTheAdapterWhenTheHbaApiHasNone) {
  simhw::Lab lab = simhw::defaultLab();
  // Adapter 1's first function is the one at SCSI port 2. Its speeds are emptied before Start so
  // that the HBA API has none to report.
  lab.adapters[1].ports[0].functions[0].fc.supportedSpeedsGb.clear();
  Start(lab);
  simhw::updateBoardState(2, [](nlohmann::json& s) {
    s["forcedSpeed"] = 0xFFFF;
    s["supportedLinkSpeeds"] = 0x8000;
  });
  BuiltList list = PortList(2);
  ASSERT_EQ(list.status, 0u);
  EXPECT_EQ(list.find(0x30A)->u32(), 0x8000u);
  // The same path with another word: 0x8000 came through above, 0x40 must not, and the entry stays
  // in the list with value 0.
  simhw::updateBoardState(2, [](nlohmann::json& s) { s["supportedLinkSpeeds"] = 0x40; });
  list = PortList(2);
  EXPECT_EQ(list.find(0x30A)->u32(), 0u) << "only the not-negotiated word replaces an empty HBA API answer";
}

// The persistent link-down flag as the driver would keep it, and the
// driver's link state.
uint16_t g_persistFlag = 0;
// At file scope because the scripted functions below take no context argument through which a test
// could hand them the values.
uint8_t g_driverLink = 0;
int scriptedPersistLinkDown(uint32_t, uint16_t* flag) {
  *flag = g_persistFlag;
  return 0;
}
int scriptedLinkInfo(uint32_t, uint8_t* record) {
  // Byte 21 of the link record holds the driver's link state; the rest of the record is left as
  // the caller passed it.
  record[21] = g_driverLink;
  return 0;
}

// The persistent states appear only when the flag is set and the driver's link state is a known
// one. With the flag set and link state 8 the HBA API's online state stays, just as with a clear
// or unreadable flag. A link disabled by the driver wins even though the simulated link is up.
TEST_F(PortAttributes, PersistentLinkDownReplacesTheHbaApiPortState) {
  struct Case {
    const char* what;
    bool linkUp;
    int persistFlag;      // -1: the flag cannot be read
    uint8_t driverLink;   // 0: the simulated driver's own answer
    uint32_t portState;
  };
  const Case cases[] = {
      {"online, flag set", true, 1, 0, core::kPortStatePersistOnline},
      {"link down, flag set", false, 1, 0, core::kPortStatePersistLinkDown},
      {"driver disabled the link", true, 1, core::kDriverLinkDisabled, core::kPortStatePersistDisabled},
      {"flag clear", true, 0, 0, HBA_PORTSTATE_ONLINE},
      {"flag unreadable", true, -1, 0, HBA_PORTSTATE_ONLINE},
      {"no driver link state", true, 1, 8, HBA_PORTSTATE_ONLINE},
  };
  Start(simhw::defaultLab());
  for (const Case& c : cases) {
    simhw::setLinkState(0, c.linkUp);
    // Comes first in each round: a case with flag -1 or driver link 0 relies on the default entry
    // point, not on the one scripted by the case before.
    core::ResetPortLinkEntryPoints();
    if (c.persistFlag >= 0) {
      g_persistFlag = static_cast<uint16_t>(c.persistFlag);
      core::PortLinkEntries().GetPersistLinkDown = scriptedPersistLinkDown;
    }
    if (c.driverLink != 0) {
      g_driverLink = c.driverLink;
      core::PortLinkEntries().GetLinkInfo = scriptedLinkInfo;
    }
    const BuiltList list = PortList(0);
    ASSERT_EQ(list.status, 0u) << c.what;
    EXPECT_EQ(list.find(0x322)->u32(), c.portState) << c.what;
    // 0x322 and 0x306 carry the same state, so both must change together.
    EXPECT_EQ(list.find(0x306)->u32(), c.portState) << c.what;
    // The separate port-state call must agree with the full list and return nothing but 0x306.
    const BuiltList state = PortState(0);
    ASSERT_EQ(state.status, 0u) << c.what;
    EXPECT_EQ(Hex(state.ids()), Hex({0x306})) << c.what;
    EXPECT_EQ(state.find(0x306)->u32(), c.portState) << c.what;
  }
}

TEST_F(PortAttributes, PersistentLinkDownFlagFromTheDriverParameters) {
  Start(simhw::defaultLab());
  // The flag as the driver keeps it: an item of the port's parameter text
  // under the driver's service key.
  const auto wwn = WwnAt(0);
  // The fixed parts take 62 characters: 34 before the driver name, 12 after it and 16 WWN digits.
  // With the terminator that leaves 65 for the name; snprintf would cut a longer one.
  char key[128];
  std::snprintf(key, sizeof key, "SYSTEM\\CurrentControlSet\\Services\\%s\\Parameters\\%02x%02x%02x%02x%02x%02x%02x%02x",
                AtScsiPort(0).driver.c_str(), wwn[0], wwn[1], wwn[2], wwn[3], wwn[4], wwn[5], wwn[6], wwn[7]);
  // Built before the flag is written, to show that the later states come from the stored text and
  // not from the lab.
  EXPECT_EQ(PortList(0).find(0x322)->u32(), uint32_t{HBA_PORTSTATE_ONLINE}) << "no flag stored";
  // The flag stands second in the text, so the reader must search the items by name. The model is
  // not restarted, so the text has to be read again for each list.
  ASSERT_EQ(plat::reg::setString(plat::reg::Hive::LocalMachine, key, "Parameters", "LinkSpeed=8;PersistLnkDn=1;"), 0u);
  simhw::setLinkState(0, false);
  EXPECT_EQ(PortList(0).find(0x322)->u32(), core::kPortStatePersistLinkDown);
  // Only the link changes here; the stored flag stays 1 and turns the same port from persistent
  // link-down to persistent online.
  simhw::setLinkState(0, true);
  EXPECT_EQ(PortList(0).find(0x322)->u32(), core::kPortStatePersistOnline);
}

TEST_F(PortAttributes, PortStateListCountsOnlyItsEntries) {
  Start(simhw::defaultLab());
  EXPECT_EQ(PortState(0, 8).status, 0u) << "one u32 entry takes 8 bytes, the count word is not counted";
  // One byte short: the call fails with 191 and reports no entries rather than a partial one.
  const BuiltList tooSmall = PortState(0, 7);
  EXPECT_EQ(tooSmall.status, 191u);
  EXPECT_EQ(tooSmall.count, 0u);
  const uint8_t unknown[8] = {0x20, 0, 0, 0, 0, 0, 0, 0x99};
  uint8_t entries[16];
  // Starts at 7 to show that an unknown port resets the count to 0 and does not merely leave it
  // alone.
  uint32_t count = 7;
  EXPECT_EQ(core::KvtCNAGetPortState(unknown, entries, &count, sizeof entries), 72u);
  EXPECT_EQ(count, 0u);
}

TEST_F(PortAttributes, StatisticsAddTheAdapterCounters) {
  Start(simhw::defaultLab());
  // READ_STATUS words 1-12 and READ_LNK_STAT words 1-10.
  simhw::updateBoardState(0, [](nlohmann::json& s) {
    // The second word holds two counters: its low half, 5, becomes 0x417 and its high half, 7,
    // becomes 0x418.
    s["statusCounters"] = {1, 0x00070005, 0, 0, 0, 0, 11, 12, 13, 14, 15, 16};
    s["linkStatistics"] = {1, 0, 0, 0, 0, 0, 0, 21, 22, 23};
  });
  const BuiltList list = Statistics(0, 1);
  ASSERT_EQ(list.status, 0u);
  attrtest::ExpectCatalogued(list, core::AttrList::Statistics);
  struct Expected {
    uint16_t id;
    uint64_t value;
  };
  // The list gives kilobytes, not words: 2,000,000 words of 4 bytes are 8,000,000 bytes, and
  // divided by 1024 that is 7812, with the remainder dropped.
  const uint64_t txWords = 2000 * 1000;  // the simulated HBA API's words sent of SCSI port 0
  const Expected expected[] = {
      {0x402, 13}, {0x403, 14}, {0x404, 11}, {0x405, 12},
      {0x40A, txWords * 4 / 1024},
      {0x416, lab_.adapters[0].ports[0].functions[0].fc.linkTransitions},
      {0x417, 5}, {0x418, 7}, {0x419, 15}, {0x420, 16},
      {0x421, 21}, {0x422, 22}, {0x423, 23},
  };
  for (const Expected& e : expected) {
    ASSERT_NE(list.find(e.id), nullptr) << std::hex << e.id;
    EXPECT_EQ(list.find(e.id)->u64(), e.value) << std::hex << e.id;
  }
  // Index 15 is the sixteenth entry, so the adapter's counters must follow the HBA API's and not
  // mix with them.
  EXPECT_EQ(list.entries[15].id, 0x402) << "after the 15 HBA API counters";
  EXPECT_NE(list.find(0x40E), nullptr);

  const BuiltList plain = Statistics(0, 0);
  ASSERT_EQ(plain.status, 0u);
  // With the switch at 0 the list ends at 0x40B, before the ids from 0x416 on.
  EXPECT_EQ(plain.entries.back().id, 0x40B) << "without the extended counters";
}

TEST_F(PortAttributes, SettingAttributes) {
  Start(simhw::defaultLab());
  // SCSI port 2 is the SLI-4 Fibre Channel port, the one whose list carries the configured speed
  // 0x351.
  const auto fc = WwnAt(2);
  const uint32_t one = 1;
  struct Case {
    const char* what;
    uint16_t id;
    const void* value;
    uint32_t size;
    uint32_t status;
  };
  const Case cases[] = {
      {"speed text of size 0", 0x351, "auto", 0, 4},
      {"speed text of size 257", 0x351, "auto", 257, 4},
      {"a speed that has no code", 0x351, "3", 2, 4},
      {"PFC throttle of a Fibre Channel port", 0x337, &one, 4, 251},
      {"a value of the wrong size", 0x355, &one, 2, 4},
      {"an id that is not settable", 0x30A, &one, 4, 4},
      {"no value", 0x355, nullptr, 4, 4},
  };
  // Each of these must be refused by its status alone. The PFC throttle has a code of its own,
  // 251, because the port type is wrong and not the value.
  for (const Case& c : cases) EXPECT_EQ(core::SetAdapterAttribute(fc.data(), c.id, c.value, c.size), c.status) << c.what;

  // The configured speed reaches the adapter and shows in the port list.
  for (const auto& [text, shown] : {std::pair{"16", "16 Gbit/sec"}, std::pair{"auto", "Auto Detect"}}) {
    ASSERT_EQ(core::SetAdapterAttribute(fc.data(), 0x351, text, 4), 0u) << text;
    const BuiltList list = PortList(2);
    ASSERT_NE(list.find(0x351), nullptr) << text;
    EXPECT_EQ(list.find(0x351)->text(), shown);
  }
  EXPECT_EQ(simhw::readBoardState(2).value("forcedSpeed", 0u), 0xFFFFu);

  // SR-IOV: any value but 0 enables.
  static uint8_t sriov = 0xEE;
  core::AttributeServices services;
  services.nicSetSriovEnabled = [](const uint8_t*, uint8_t enable) -> uint32_t {
    sriov = enable;
    return 0;
  };
  core::InstallAttributeServices(services);
  // 2 must reach the service as 1: the value is reduced to on or off before the call.
  const uint32_t two = 2;
  EXPECT_EQ(core::SetAdapterAttribute(fc.data(), 0x355, &two, 4), 0u);
  EXPECT_EQ(sriov, 1);
}

}  // namespace
