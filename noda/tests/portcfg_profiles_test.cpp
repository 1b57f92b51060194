// Profiles: the offered profiles and their protocols, the active and the
// configured profile with config_prof.txt, link configurations and the
// actions choosing them for the next boot.
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "portcfg/noda_config_prof.h"
#include "portcfg_fixture.h"

namespace nodatest {
namespace {

using nlohmann::json;
namespace cna = simhw::cna;

class ProfilesTest : public PortcfgTest {};

TEST_F(ProfilesTest, StartBuildsProfilesPortsLinkConfigurationsAndTheConfiguredProfileFile) {
  startWith(kestruneLab(), "k5");
  EXPECT_EQ(instances({"Vandrel0", "ProfileManagement"}, "Profile").size(), 3u);
  EXPECT_EQ(value({"Vandrel0", "ProfileManagement", "Profile1"}, "ProfileDescription"), "NIC and iSCSI");
  EXPECT_EQ(value({"Vandrel0", "ProfileManagement", "Profile1", "Protocol0"}, "ProtocolName"), "NIC");
  EXPECT_EQ(value({"Vandrel0", "ProfileManagement", "Profile1", "Protocol1"}, "ProtocolName"), "iSCSI");
  EXPECT_EQ(value({"Vandrel0", "ProfileManagement", "ActiveProfile"}, "ProfileId"), "2");
  EXPECT_EQ(instances({"Vandrel0", "ProfileManagement", "ActiveProfile"}, "Port").size(), 2u);
  EXPECT_EQ(value({"Vandrel0", "ProfileManagement", "ActiveProfile", "Port0", "Function0"}, "Protocol"), "NIC");
  EXPECT_EQ(value({"Vandrel0", "ProfileManagement", "ActiveProfile", "Port0", "Function1"}, "Protocol"), "iSCSI");
  // The group names count within a port, while FunctionNumber counts over the adapter: the second
  // function of the second port is 0x3.
  EXPECT_EQ(value({"Vandrel0", "ProfileManagement", "ActiveProfile", "Port1", "Function1"}, "FunctionNumber"), "0x3");
  EXPECT_EQ(value({"Vandrel0", "LinkReconfiguration"}, "ActiveLinkConfigID"), "1");
  EXPECT_EQ(value({"Vandrel0", "LinkReconfiguration", "LinkConfig1"}, "LinkConfigDescription"), "4 x 10GbE");
  const std::string serial = value({"Vandrel0"}, "SerialNumber");
  // The lines run port by port, not by function number: 0x0 and 0x2 of the first port, then 0x1
  // and 0x3 of the second. A change of the walk order changes this file.
  EXPECT_EQ(readData("config_prof.txt"), serial + ",0x4,2,None,0x0,NIC,N/A\n" + serial + ",0x4,2,None,0x2,iSCSI,N/A\n" +
                                             serial + ",0x4,2,None,0x1,NIC,N/A\n" + serial +
                                             ",0x4,2,None,0x3,iSCSI,N/A\n");
}

TEST_F(ProfilesTest, AHundredAndOneProfilesMakeAHundredAndTheListFails) {
  startWith(kestruneLab(), "k5", [](json& m) {
    // 101 is one more than the list takes. The profile that fails is logged, and the hundred built
    // before it stay in the tree.
    json offered = json::array();
    for (int i = 1; i <= 101; ++i) offered.push_back({{"id", i}, {"description", "P" + std::to_string(i)}});
    m["offered"] = offered;
  });
  EXPECT_EQ(instances({"Vandrel0", "ProfileManagement"}, "Profile").size(), 100u);
  EXPECT_NE(logText().find("NODA_list_available_profiles:Failed to initialize profile.\n"), std::string::npos);
}

TEST_F(ProfilesTest, CapabilityDescriptorsMakeTheProtocolsOfAProfile) {
  struct Row {
    std::vector<int> capabilities;
    std::vector<std::string> protocols;
  };
  // The rows show how the codes combine: 0x94 joins 0x91 into the single protocol NIC+RoCE, stands
  // as RoCE when it is alone, and adds nothing beside 0x92. 0x90 adds no protocol of its own.
  const std::vector<Row> rows = {
      {{0x91, 0x94}, {"NIC+RoCE"}},
      {{0x92, 0x94}, {"iSCSI"}},
      {{0x94}, {"RoCE"}},
      {{0x90, 0x91, 0x93}, {"NIC", "FCoE"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.protocols[0]);
    startWith(kestruneLab(), "k5", [&](json& m) {
      // The capacities are given per port and summed over two ports: nic 3 makes 6, roce 1 makes
      // 2, and iSCSI, for which no number is given, makes 0. NIC+RoCE is expected to show the NIC
      // sum of 6, not the RoCE one.
      m["offered"] = json::array({{{"id", 4}, {"description", "X"}, {"nic", 3}, {"roce", 1}, {"fcoe", 1},
                                   {"capabilities", row.capabilities}}});
    });
    std::vector<std::string> names;
    for (int32_t i : instances({"Vandrel0", "ProfileManagement", "Profile0"}, "Protocol")) {
      const std::string p = "Protocol" + std::to_string(i);
      names.push_back(value({"Vandrel0", "ProfileManagement", "Profile0", p.c_str()}, "ProtocolName"));
    }
    EXPECT_EQ(names, row.protocols);
    // Capacities are those of every port summed (two ports).
    EXPECT_EQ(value({"Vandrel0", "ProfileManagement", "Profile0", "Protocol0"}, "FunctionCount"),
              row.protocols[0] == "RoCE" ? "2" : row.protocols[0] == "iSCSI" ? "0" : "6");
    // One NODA_exit may not be the last, so the loop goes on until the root, tag 0, is gone or an
    // exit fails. Without it the next row would start on a library that still holds this row's
    // tree.
    while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
    }
  }
}

TEST_F(ProfilesTest, AvailableProtocolsFollowTheMissionRolesAndThePresentationBit) {
  // Bit 27 of the flags in the PCIe descriptor is the only difference between the rows, and it
  // adds "None" at the end of the list.
  const std::vector<std::pair<uint32_t, std::string>> rows = {{0, "iSCSI,FCoE"}, {1u << 27, "iSCSI,FCoE,None"}};
  for (const auto& [flags, expected] : rows) {
    SCOPED_TRACE(expected);
    startWith(kestruneLab(), "k5", [&](json& m) {
      m["configured"] = hexList({cna::pcieDescriptor(0, 1, 2, 0x6, 0, flags), cna::functionDescriptor(0x52, 0, 0),
                                 cna::portDescriptor(0, 1, 8), cna::portDescriptor(1, 1, 8)});
    });
    EXPECT_EQ(value({"Vandrel0", "ProfileManagement", "ConfiguredProfile", "Port0", "Function0"}, "AvailableProtocols"),
              expected);
    while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
    }
  }
}

TEST_F(ProfilesTest, LinkConfigurationActionsSendTheIdOrTheFactoryBit) {
  startWith(kestruneLab(), "k5");
  simhw::clearRequestLog();
  EXPECT_EQ(act({"Vandrel0", "LinkReconfiguration"}, "SetLinkConfigID", {"7"}), 0u);
  EXPECT_EQ(act({"Vandrel0", "LinkReconfiguration"}, "SetLinkConfigFactoryDefaults"), 0u);
  // Both actions send command 202 and differ only in its word: the id 7 goes out as it is, the
  // factory defaults as bit 31 with no id, 0x80000000.
  const auto sent = commands(1, 202);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].fields.value("linkConfigWord", 0u), 7u);
  EXPECT_EQ(sent[1].fields.value("linkConfigWord", 0u), 0x80000000u);
  // The factory request came last, so the 7 sent before it must not be what reads back.
  EXPECT_EQ(value({"Vandrel0", "LinkReconfiguration"}, "ConfiguredLinkConfigID"), "1");
}

TEST_F(ProfilesTest, SetProfileIdOutOfOneByteSendsNothing) {
  startWith(kestruneLab(), "k5");
  simhw::clearRequestLog();
  // 256 is the first value that no longer fits one byte. It is refused with 7 before command 168
  // is sent.
  EXPECT_EQ(act({"Vandrel0", "ProfileManagement"}, "SetProfileId", {"256"}), 7u);
  EXPECT_EQ(lastStatus(), "ProfileId: Value out of range. Valid range is from 1 to 255.");
  EXPECT_TRUE(commands(1, 168).empty());
  EXPECT_EQ(act({"Vandrel0", "ProfileManagement"}, "SetProfileId", {"3"}), 0u);
  // The action returned 0 and still leaves code 280 behind, so a nonzero last code does not mean
  // that the call failed.
  EXPECT_EQ(lastCode(), 280u);
  ASSERT_EQ(commands(1, 168).size(), 1u);
  EXPECT_EQ(commands(1, 168)[0].fields.value("activeProfileWord", 0u), 3u);
  // The chosen profile shows at once as the configured one, while the active one stays at 2 until
  // the adapter boots again.
  EXPECT_EQ(value({"Vandrel0", "ProfileManagement", "ConfiguredProfile"}, "ProfileId"), "3");
  EXPECT_EQ(value({"Vandrel0", "ProfileManagement", "ActiveProfile"}, "ProfileId"), "2");
}

// SetFactoryDefaults sets the active profile with bit 31 (the factory
// default); a refused set is 281.
TEST_F(ProfilesTest, FactoryDefaultsSetTheActiveProfileWithBit31) {
  startWith(kestruneLab(), "k5");
  simhw::clearRequestLog();
  ASSERT_EQ(act({"Vandrel0", "ProfileManagement"}, "SetFactoryDefaults"), 0u);
  ASSERT_EQ(commands(1, 168).size(), 1u);
  EXPECT_EQ(commands(1, 168)[0].fields.value("activeProfileWord", 0u), 0x80000000u);
  simhw::cna::injectStatus("", 1, 168, {{1, 0}});
  EXPECT_EQ(act({"Vandrel0", "ProfileManagement"}, "SetFactoryDefaults"), 1u);
  EXPECT_EQ(lastCode(), 281u);
  simhw::faults::clear();
}

TEST_F(ProfilesTest, AfterARebootTheChosenProfileRuns) {
  startWith(kestruneLab(), "k5");
  ASSERT_EQ(act({"Vandrel0", "ProfileManagement"}, "SetProfileId", {"3"}), 0u);
  // The library is shut down completely before the reboot, so that the NODA_init after it builds
  // the tree from the rebooted model and not on top of the old one.
  while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
  }
  cna::reboot("k5");
  ASSERT_EQ(NODA_init(), 0u);
  EXPECT_EQ(value({"Vandrel0", "ProfileManagement", "ActiveProfile"}, "ProfileId"), "3");
  // The default of 1 makes a missing resetNeeded fail the check instead of passing as 0.
  EXPECT_EQ(cna::profileModel("k5").value("resetNeeded", 1), 0);
}

TEST_F(ProfilesTest, KorsitHasNoProfilesAndNoLinkConfiguration) {
  startWith(korsitLab(), "cna1");
  EXPECT_TRUE(instances({"Vandrel0", "ProfileManagement"}, "Profile").empty());
  EXPECT_TRUE(instances({"Vandrel0", "ProfileManagement", "ActiveProfile"}, "Port").empty());
  EXPECT_TRUE(instances({"Vandrel0", "ProfileManagement", "ConfiguredProfile"}, "Port").empty());
  EXPECT_EQ(value({"Vandrel0", "LinkReconfiguration"}, "ActiveLinkConfigID"), "N/A");
  // The log is cleared after the start, so the check below proves that reading the property itself
  // sends no mailbox request.
  simhw::clearRequestLog();
  EXPECT_EQ(value({"Vandrel0", "LinkReconfiguration"}, "ConfiguredLinkConfigID"), "N/A");
  EXPECT_TRUE(mailboxRequests().empty());
  EXPECT_EQ(act({"Vandrel0", "LinkReconfiguration"}, "SetLinkConfigID", {"7"}), 1u);
  EXPECT_EQ(lastCode(), 333u);
}

TEST_F(ProfilesTest, DescriptorListsEndAtAZeroLengthOrAtTheBufferWhateverTheCountClaims) {
  startWith(kestruneLab(), "k5", [](json& m) {
    auto zero = cna::functionDescriptor(0x51, 1, 0);
    // Byte 1 holds the descriptor's length. With 0 there, a walk that steps by the length would
    // stay on this descriptor for ever.
    zero[1] = 0;
    m["running"] = hexList({cna::pcieDescriptor(0, 1, 1, 0x9), cna::functionDescriptor(0x51, 0, 0), zero,
                            cna::pcieDescriptor(1, 1, 1, 0x9), cna::functionDescriptor(0x51, 1, 0),
                            cna::portDescriptor(0, 1, 8)});
    // The list holds six descriptors. A walk that went by the claimed 60000 alone would read far
    // past the end of the buffer.
    m["claimedCount"] = 60000;
  });
  // The zero-length descriptor ends the walk before the port descriptor.
  EXPECT_TRUE(instances({"Vandrel0", "ProfileManagement", "ActiveProfile"}, "Port").empty());
}

TEST_F(ProfilesTest, RebuildingOneAdapterPutsItsLinesAfterTheOthers) {
  simhw::LabBuilder b;
  b.convergedAdapter("k5", 2, false);
  b.convergedAdapter("k6", 2, false);
  startWith(b.build(), "k5");
  const std::string first = value({"Vandrel0"}, "SerialNumber"), second = value({"Vandrel1"}, "SerialNumber");
  // rfind with position 0 matches only at the start of the text, so this asks whether the file
  // begins with the first adapter's serial number.
  ASSERT_EQ(readData("config_prof.txt").rfind(first + ",", 0), 0u);
  ASSERT_EQ(act({"Vandrel0", "ProfileManagement"}, "SetProfileId", {"3"}), 0u);
  const std::string text = readData("config_prof.txt");
  EXPECT_EQ(text.rfind(second + ",", 0), 0u);
  EXPECT_NE(text.find(first + ",0x4,3,"), std::string::npos);
  // The last line of the second adapter must come before the first line of the first one. This
  // shows that the whole block moved and that no old line stayed in front.
  EXPECT_LT(text.rfind(second + ","), text.find(first + ","));
}

// What happened to config_prof.txt while 'run' ran, as a watch of its
// folder reports it.
std::vector<std::string> ChangesOfTheProfileFile(const std::filesystem::path& folder, const std::function<void()>& run) {
  // The kernel queues the events while 'run' works and they are read afterwards. IN_NONBLOCK lets
  // read fail once the queue is empty, which ends the loop below; a blocking descriptor would hang
  // there.
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(fd, 0);
  EXPECT_GE(inotify_add_watch(fd, folder.c_str(), IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_TO | IN_MOVED_FROM), 0);
  run();
  std::vector<std::string> changes;
  alignas(inotify_event) char buffer[8192];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    // One read can return several events of different sizes. Each is a header followed by 'len'
    // bytes of name, so the step must add both. The buffer is aligned because the header is read
    // in place through a cast.
    for (char* at = buffer; at < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      // Events of other files in the folder, such as a temporary file under another name, are
      // skipped. A rename onto config_prof.txt thus counts as a single "replaced".
      if (event->len > 0 && std::string(event->name) == "config_prof.txt")
        changes.push_back(event->mask & IN_CREATE     ? "created"
                          : event->mask & IN_DELETE   ? "removed"
                          : event->mask & IN_MODIFY   ? "written"
                          : event->mask & IN_MOVED_TO ? "replaced"
                                                      : "moved away");
      at += sizeof(inotify_event) + event->len;
    }
  }
  close(fd);
  return changes;
}

// A start writes the configured profiles of every adapter in one step, a
// whole file put in place, or leaves the file alone when it reads as the
// start would write it: a reader never finds it gone, empty or short.
TEST_F(ProfilesTest, TheStartWritesTheProfileFileWholeOnceOrLeavesItAlone) {
  simhw::LabBuilder b;
  b.convergedAdapter("k5", 2, false);
  b.convergedAdapter("k6", 2, false);
  startWith(b.build(), "k5");
  const std::string built = readData("config_prof.txt");
  ASSERT_NE(built, "");
  const auto restart = [] {
    while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
    }
    ASSERT_EQ(NODA_init(), 0u);
  };
  // The content would come out the same, so the start may not touch the file at all; even a
  // rewrite with equal text would be reported here.
  EXPECT_EQ(ChangesOfTheProfileFile(dataPath(""), restart), std::vector<std::string>{});
  EXPECT_EQ(readData("config_prof.txt"), built);

  // A line with a serial number that no adapter has makes the file differ from what the start
  // would write. It must then be replaced in exactly one step, and the foreign line must be gone.
  writeData("config_prof.txt", "GONE,0x9,1,None,0x0,NIC,N/A\n" + built);
  EXPECT_EQ(ChangesOfTheProfileFile(dataPath(""), restart), std::vector<std::string>{"replaced"});
  EXPECT_EQ(readData("config_prof.txt"), built);
}

TEST_F(ProfilesTest, TheRecordOfAFunctionPrefersItsNicPlusRoceLine) {
  startWith(kestruneLab(), "k5");
  const std::string s = value({"Vandrel0"}, "SerialNumber");
  NODA_Node* adapter = node({"Vandrel0"});
  NODA_CprofRecord record;
  struct Row {
    std::string file;
    const char* function;
    int withFunction;
    std::string protocol;
  };
  // In the first row the NIC+RoCE line wins although a NIC line for the same function stands
  // before it. Without a function the adapter's first line is taken, here iSCSI. An unknown
  // function still returns 0 but leaves the protocol empty; as 'record' is reused from row to row,
  // the call must clear what the row before left in it.
  const std::vector<Row> rows = {
      {s + ",0x4,2,None,0x0,NIC,N/A\n" + s + ",0x4,2,None,0x0,NIC+RoCE,N/A\n", "0x0", 1, "NIC+RoCE"},
      {s + ",0x4,2,None,0x0,NIC,N/A\n" + s + ",0x4,2,None,0x2,iSCSI,N/A\n", "0x0", 1, "NIC"},
      {s + ",0x4,2,None,0x2,iSCSI,N/A\n" + s + ",0x4,2,None,0x0,NIC,N/A\n", nullptr, 0, "iSCSI"},
      {s + ",0x4,2,None,0x2,iSCSI,N/A\n", "0x7", 1, ""},
  };
  for (const Row& row : rows) {
    writeData("config_prof.txt", row.file);
    ASSERT_EQ(NODA_get_config_prof_prop(adapter, row.function, record, row.withFunction), 0);
    EXPECT_EQ(std::string(record[NODA_CPROF_PROTOCOL]), row.protocol);
  }
}

// ---- personality --------------------------------------------------------------------

class PersonalityTest : public PortcfgTest {};

TEST_F(PersonalityTest, TheLastEnabledStorageFunctionGivesThePersonality) {
  struct Row {
    std::vector<std::vector<uint8_t>> descriptors;
    const char* personality;
  };
  // The second argument enables the function and the third gives its type: 1 NIC, 2 iSCSI, 4 FCoE.
  // Disabled storage functions are passed over, which leaves NIC. Of two enabled ones the later
  // decides, so 2 then 4 gives FCoE and 4 then 2 gives iSCSI. Type 9 is none of these and reads
  // "Illegal".
  const std::vector<Row> rows = {
      {{cna::pcieDescriptor(0, 1, 1, 0x9), cna::pcieDescriptor(2, 0, 2, 0x6), cna::pcieDescriptor(3, 0, 4, 0x6)}, "NIC"},
      {{cna::pcieDescriptor(2, 1, 2, 0x6), cna::pcieDescriptor(3, 1, 4, 0x6)}, "FCoE"},
      {{cna::pcieDescriptor(2, 1, 4, 0x6), cna::pcieDescriptor(3, 1, 2, 0x6)}, "iSCSI"},
      {{cna::pcieDescriptor(2, 1, 9, 0x6)}, "Illegal"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.personality);
    startWith(kestruneLab(), "k5", [&](json& m) { m["running"] = hexList(row.descriptors); });
    EXPECT_EQ(stored({"Vandrel0", "Personality"}, "CurrentPersonality"), row.personality);
    while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
    }
  }
}

TEST_F(PersonalityTest, OlderAdaptersReadFunctionsTwoAndThree) {
  struct Row {
    int types[2];
    int states[2];
    const char* personality;
  };
  // This older configuration numbers its types differently from the descriptors: 1 is iSCSI and 2
  // is FCoE, and state 0 means enabled. Two enabled functions of different types give "Unknown",
  // and two with state 1 leave NIC.
  const std::vector<Row> rows = {
      {{1, 2}, {0, 0}, "Unknown"}, {{1, 1}, {0, 0}, "iSCSI"}, {{1, 1}, {1, 1}, "NIC"}, {{2, 2}, {0, 0}, "FCoE"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.personality);
    startWith(iscsiLab(0x0710), "v0", [&](json& m) {
      // With the profile query off, the personality has to come from the vkConf entries.
      m["profileQuery"] = false;
      m["vkConf"] = json::array({{{"pf", 0}, {"state", 0}, {"type", 0}},
                                 {{"pf", 2}, {"state", row.states[0]}, {"type", row.types[0]}},
                                 {{"pf", 3}, {"state", row.states[1]}, {"type", row.types[1]}}});
    });
    EXPECT_EQ(stored({"Vandrel0", "Personality"}, "CurrentPersonality"), row.personality);
    while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
    }
  }
}

TEST_F(PersonalityTest, SetPersonalityWritesEveryStorageFunctionForTheNextBoot) {
  startWith(kestruneLab(), "k5", [](json& m) {
    // Function 3 starts disabled and with the NIC type, so the test also shows that the change
    // enables a storage function that was off. Function 0 is no storage function and must not be
    // among the descriptors sent.
    m["running"] = hexList({cna::pcieDescriptor(0, 1, 1, 0x9), cna::pcieDescriptor(2, 1, 4, 0x6),
                            cna::pcieDescriptor(3, 0, 1, 0x6)});
  });
  ASSERT_EQ(stored({"Vandrel0", "Personality"}, "CurrentPersonality"), "FCoE");
  simhw::clearRequestLog();
  EXPECT_EQ(act({"Vandrel0", "Personality"}, "SetPersonality", {"iSCSI"}), 0u);
  EXPECT_EQ(lastCode(), 143u);
  const auto sets = profileSets();
  ASSERT_EQ(sets.size(), 1u);
  ASSERT_EQ(sets[0].size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    // Each descriptor sent has type 0x50, byte 13 set to 1 for enabled and byte 14 set to 2 for
    // iSCSI. The upper half of the word at offset 4 is the function number, so entries 0 and 1
    // stand for functions 2 and 3.
    EXPECT_EQ(sets[0][i][0], 0x50);
    EXPECT_EQ(sets[0][i][13], 1);
    EXPECT_EQ(sets[0][i][14], 2);
    EXPECT_EQ(le32(sets[0][i], 4) >> 16, i + 2);
    EXPECT_EQ(le32(sets[0][i], 0) >> 30, 2u);  // bit 31 set, bit 30 clear
  }
  EXPECT_EQ(value({"Vandrel0", "Personality"}, "ConfiguredPersonality"), "iSCSI");
  // The last code is cleared because it would otherwise still be 143 from the first change. Going
  // back to FCoE, the personality that is running, must leave it at 0.
  NODA_set_last_status(0, "");
  EXPECT_EQ(act({"Vandrel0", "Personality"}, "SetPersonality", {"FCoE"}), 0u);
  EXPECT_EQ(lastCode(), 0u);
}

TEST_F(PersonalityTest, WithoutTheProfileQueryTheOlderConfigurationIsWritten) {
  startWith(kestruneLab(), "k5", [](json& m) { m["profileQuery"] = false; });
  simhw::clearRequestLog();
  EXPECT_EQ(act({"Vandrel0", "Personality"}, "SetPersonality", {"FCoE"}), 0u);
  EXPECT_TRUE(commands(1, 165).empty());
  const auto written = commands(1, 82);
  ASSERT_EQ(written.size(), 1u);
  for (const auto& e : written[0].fields["vkConf"])
    if (e.value("pf", 0) == 2 || e.value("pf", 0) == 3) {
      // Type 2 is FCoE and state 0 is enabled in this configuration. The defaults, 0 for the type
      // and 1 for the state, are both wrong values, so an entry without these fields fails.
      EXPECT_EQ(e.value("type", 0), 2);
      EXPECT_EQ(e.value("state", 1), 0);
    }
}

TEST_F(PersonalityTest, ARefusedChangeIsReportedAsUnsupported) {
  startWith(kestruneLab(), "k5");
  // Only the profile write, command 165, is refused; the action then returns 1 and reports 151.
  cna::injectStatus("", 1, 165, {{1, 79}});
  EXPECT_EQ(act({"Vandrel0", "Personality"}, "SetPersonality", {"FCoE"}), 1u);
  EXPECT_EQ(lastCode(), 151u);
}

// Leaves 'fill' in the stack below the caller, where the next call's
// locals will lie.
[[gnu::noinline]] void FillStack(uint8_t fill) {
  // The array is volatile so that the compiler cannot drop writes nobody reads, and the function
  // is kept out of line so that its frame is released before the next call takes the same stack.
  volatile uint8_t bytes[16384];
  for (volatile uint8_t& b : bytes) b = fill;
}

// A line equal to one collected is a duplicate whatever the stack held
// before each call.
TEST(ProfileRebuild, AnEqualLineIsCollectedOnce) {
  // The braces zero the whole structure, so the collection starts with a count of 0 and no line
  // buffer.
  NODA_CprofRebuild rebuild{};
  std::snprintf(rebuild.serial, sizeof rebuild.serial, "SN1");
  std::snprintf(rebuild.bus, sizeof rebuild.bus, "0x4");
  FillStack(0x11);
  ASSERT_EQ(NODA_cprofile_rebuild_add(&rebuild, "2", "None", "0x0", "NIC", "N/A"), 0);
  // The second call meets a different fill than the first. If a line were compared together with
  // unset bytes behind its text, 0x11 and 0x22 would make equal lines differ and the count would
  // be 2. A duplicate still returns 0, so only the count tells that it was dropped.
  FillStack(0x22);
  ASSERT_EQ(NODA_cprofile_rebuild_add(&rebuild, "2", "None", "0x0", "NIC", "N/A"), 0);
  EXPECT_EQ(rebuild.count, 1);
  // The collected lines belong to the caller after the adds and are released with the library's
  // own NODA_free.
  NODA_free(rebuild.lines);
}

}  // namespace
}  // namespace nodatest
