// Lab files, normalisation and the built-in lab.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <set>

#include "plat/host.h"
#include "plat/registry.h"
#include "simhw/Lab.h"

namespace {

using simhw::FunctionKind;

// Every name a lab gives out: WWNs of ports, nodes, fabrics, switch ports,
// targets and NVMe subsystems, MAC addresses and serial numbers.
std::set<std::string> NamesOf(const simhw::Lab& lab) {
  // A set folds a repeated name into one entry, so a caller proves that names are unique by
  // comparing the set's size with a count made another way.
  std::set<std::string> names;
  for (const auto& a : lab.adapters) {
    names.insert(a.serial);
    for (const auto& p : a.ports)
      for (const auto& f : p.functions) {
        // An FCoE function has both kinds of name: it adds its MAC here and then goes on to the
        // WWNs below. A plain FC function adds no MAC.
        if (f.kind != FunctionKind::Fc) names.insert(simhw::macText(f.mac));
        // NIC and iSCSI functions stop here, so their fc part is never read and cannot add WWNs
        // that mean nothing for them.
        if (f.kind != FunctionKind::Fc && f.kind != FunctionKind::Fcoe) continue;
        // Ports on one fabric insert the same fabric name again, and the set keeps it once.
        // Expected counts must therefore count a fabric once, not once per port.
        for (const auto& w : {f.fc.wwpn, f.fc.wwnn, f.fc.fabric.name, f.fc.fabric.switchPortWwn})
          names.insert(simhw::wwnText(w));
        for (const auto& t : f.fc.targets) names.insert({simhw::wwnText(t.wwpn), simhw::wwnText(t.wwnn)});
        for (const auto& n : f.fc.nvme) names.insert({simhw::wwnText(n.wwpn), simhw::wwnText(n.wwnn)});
      }
  }
  return names;
}

TEST(Lab, DefaultLabHasTwoFcFamiliesAndTwoConvergedGenerations) {
  simhw::Lab lab = simhw::defaultLab();
  // Fatal on a wrong count, because the lines below index adapters 0 to 3.
  ASSERT_EQ(lab.adapters.size(), 4u);
  const auto& fc0 = lab.adapters[0];
  const auto& fc1 = lab.adapters[1];
  const auto& cna = lab.adapters[2];
  EXPECT_EQ(fc0.ports.size(), 2u);
  EXPECT_EQ(fc1.ports.size(), 2u);
  // The two FC boards are told apart by device ID alone; this is what makes them two families.
  EXPECT_NE(fc0.ports[0].functions[0].ids.deviceId, fc1.ports[0].functions[0].ids.deviceId);
  ASSERT_EQ(cna.ports.size(), 2u);
  // The order of the functions within a port is part of the check: NIC, then iSCSI, then FCoE.
  // Code that picks a function by index depends on it.
  for (const auto& p : cna.ports) {
    ASSERT_EQ(p.functions.size(), 3u);
    EXPECT_EQ(p.functions[0].kind, FunctionKind::Nic);
    EXPECT_EQ(p.functions[1].kind, FunctionKind::Iscsi);
    EXPECT_EQ(p.functions[2].kind, FunctionKind::Fcoe);
  }
  // The flash-object generation: one NIC function (0xE220) per port.
  const auto& cna1 = lab.adapters[3];
  ASSERT_EQ(cna1.ports.size(), 2u);
  for (const auto& p : cna1.ports) {
    ASSERT_EQ(p.functions.size(), 1u);
    EXPECT_EQ(p.functions[0].kind, FunctionKind::Nic);
    EXPECT_EQ(p.functions[0].ids.deviceId, 0xE220);
  }
  EXPECT_FALSE(fc0.ports[0].functions[0].fc.targets.empty());
  EXPECT_FALSE(fc0.ports[0].functions[0].fc.targets[0].luns.empty());
  // FC boards first, in lab order, then the iSCSI functions.
  std::vector<int> ports;
  // The walk goes adapter by adapter and leaves NIC functions out, so the last adapter, with only
  // NICs, adds nothing. The two FC boards give 0 to 3. Each port of the converged board then gives
  // its iSCSI number before its FCoE number: 6, 4 and 7, 5. Numbers 0 to 5 thus belong to FC and
  // FCoE functions, and iSCSI takes 6 and 7.
  for (const auto& a : lab.adapters)
    for (const auto& p : a.ports)
      for (const auto& f : p.functions)
        if (f.kind != FunctionKind::Nic) ports.push_back(f.scsiPort);
  EXPECT_EQ(ports, (std::vector<int>{0, 1, 2, 3, 6, 4, 7, 5}));
  for (const auto& a : lab.adapters)
    for (const auto& p : a.ports)
      for (const auto& f : p.functions) EXPECT_EQ(f.ids.vendorId, simhw::kMakerVendorId);
}

// Roots set up with different computer names are different hosts: no name
// in common. The same name (in any letter case) gives the same lab, and the
// lab is the same apart from its names.
TEST(Lab, DefaultLabNamesFollowTheComputerName) {
  // The two names have the same length, which the comparison of dump sizes further down needs.
  const simhw::Lab a = simhw::defaultLab("HOSTA"), b = simhw::defaultLab("HOSTB");
  // The 49 names expected below add up as 6 x 3 = 18 port, node and switch-port names, 3 fabrics,
  // (7 + 1) x 2 = 16 names of targets and the subsystem, 8 MACs (six on the three-function ports,
  // two on the NIC-only ports) and 4 serials.
  const std::set<std::string> namesA = NamesOf(a), namesB = NamesOf(b);
  std::vector<std::string> common;
  // set_intersection needs both ranges sorted by the same order, which std::set guarantees. The
  // shared names are collected rather than counted, so that a failure prints them.
  std::set_intersection(namesA.begin(), namesA.end(), namesB.begin(), namesB.end(), std::back_inserter(common));
  EXPECT_TRUE(common.empty()) << ::testing::PrintToString(common);
  // 6 ports with their nodes and switch ports, 3 fabrics, 7 targets and
  // one subsystem with their nodes, 8 MACs, 4 serials: all distinct.
  EXPECT_EQ(namesA.size(), 49u);
  // Comparing the JSON covers every field the lab file carries, so the letter case of the computer
  // name may not show up anywhere in it.
  EXPECT_EQ(simhw::toJson(simhw::defaultLab("hosta")), simhw::toJson(a));

  simhw::Lab renamed = simhw::defaultLab("HOSTB");
  // The serials are made equal first, so that the size comparison below does not depend on them.
  // WWNs and MACs are printed at a fixed width and cannot change the length.
  for (size_t i = 0; i < renamed.adapters.size(); ++i) renamed.adapters[i].serial = a.adapters[i].serial;
  nlohmann::json ja = simhw::toJson(a), jb = simhw::toJson(renamed);
  const std::string ta = ja.dump(), tb = jb.dump();
  // Sizes are compared, not texts, since the names themselves must differ. A list with one more
  // entry or a number with one more digit in only one of the labs would show here.
  EXPECT_EQ(ta.size(), tb.size()) << "only the names differ, and they have the same length";

  // Port and node names carry the maker's company identifier; the SAN's
  // are locally assigned (NAA 3).
  for (const auto& adapter : a.adapters)
    for (const auto& p : adapter.ports)
      for (const auto& f : p.functions) {
        if (f.kind != FunctionKind::Fc && f.kind != FunctionKind::Fcoe) continue;
        // Fifteen characters are the first five bytes with their colons, 5 x 3. They hold the
        // name's type and the company identifier; the remaining three bytes vary from name to
        // name.
        EXPECT_EQ(simhw::wwnText(f.fc.wwpn).substr(0, 15), "10:00:00:1f:2b:");
        EXPECT_EQ(simhw::wwnText(f.fc.wwnn).substr(0, 15), "20:00:00:1f:2b:");
        // The NAA type is the high half of the first byte: a name starting with 0x32 gives 0x32 >>
        // 4 = 3.
        for (const auto& t : f.fc.targets) EXPECT_EQ(t.wwpn[0] >> 4, 3) << simhw::wwnText(t.wwpn);
      }
}

// Without a name the lab is the current root's.
TEST(Lab, DefaultLabOfTheRootUsesItsComputerName) {
  // This needs the root to start with the computer name KVTHOST, so it has to come before the
  // registry write below.
  EXPECT_EQ(simhw::toJson(simhw::defaultLab()), simhw::toJson(simhw::defaultLab("KVTHOST")));
  // The call returns 0 on success. The last comparison then holds only if defaultLab() takes the
  // name from the registry at the time of the call, not one kept from the call above.
  ASSERT_EQ(plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kHostFactsKey, "ComputerName", "HOSTC"), 0u);
  EXPECT_EQ(simhw::toJson(simhw::defaultLab()), simhw::toJson(simhw::defaultLab("HOSTC")));
}

TEST(Lab, JsonRoundTripKeepsTheLab) {
  simhw::Lab lab = simhw::defaultLab();
  nlohmann::json j = simhw::toJson(lab);
  // The comparison is between two JSON forms, so a field that toJson does not write would go
  // unnoticed. The tests that follow therefore also read single fields back from the parsed lab.
  EXPECT_EQ(simhw::toJson(simhw::labFromJson(j)), j);
}

TEST(Lab, NvmeSubsystemsAndLunVolumesTravelInTheLabFile) {
  simhw::LabBuilder b;
  // The target and its LUN must exist before the volume is set, because the code below writes
  // straight into targets[0].luns[0].
  b.fcAdapter("fc0", 0xE200, 1).targets(0, 1, 1);
  // A reference into the builder's own lab: the changes made through it reach the result only
  // because build() is called after them.
  simhw::FcPort& fc = b.function(0, simhw::FunctionKind::Fc).fc;
  simhw::LunVolume volume;
  volume.driveType = 2;
  volume.mountPoints = {"E:\\"};
  volume.mountPointsReadable = false;
  fc.targets[0].luns[0].volume = volume;
  simhw::NvmeSubsystem s;
  // Deliberately out of order, so that sorting or renumbering the list would be caught after
  // build().
  s.controllers = {5, 0, 9};
  // The first namespace has no attachment list at all, while the second has a list that names
  // controller 9. The lab file has to keep the difference between no list and a list.
  s.namespaces = {{1, 64, 512, std::nullopt}, {2, 64, 4096, std::vector<uint16_t>{9}}};
  s.maxNamespaces = 8;
  s.capacityBytes = 1 << 20;
  s.driverRefusal = 4;
  fc.nvme = {s, s};
  // With one WWPN for both, the two subsystems sit behind the same target port. That is what makes
  // build() number them 1 and 2 instead of giving each the first place.
  fc.nvme[1].wwpn = fc.nvme[0].wwpn = simhw::Wwn{0x32, 0, 0, 0, 0, 0, 0, 7};
  // A name of its own keeps the second subsystem from being a plain copy of the first.
  fc.nvme[1].nqn = "nqn.2026-12.com.korvat:second";
  const simhw::Lab lab = b.build();
  const auto& built = lab.adapters[0].ports[0].functions[0].fc.nvme;
  EXPECT_EQ(built[0].controllerId, 1) << "its place among the target port's subsystems";
  EXPECT_EQ(built[1].controllerId, 2);
  EXPECT_EQ(built[0].controllers, (std::vector<uint16_t>{5, 0, 9})) << "the lab's list stays";
  const nlohmann::json j = simhw::toJson(lab);
  EXPECT_EQ(simhw::toJson(simhw::labFromJson(j)), j);
  // Parsed into structures again, since equal JSON alone does not show that the values landed in
  // the right members.
  const simhw::FcPort back = simhw::labFromJson(j).adapters[0].ports[0].functions[0].fc;
  // An optional that holds nothing compares unequal to a vector, so this line fails cleanly
  // without a check of its own.
  EXPECT_EQ(back.nvme[1].namespaces[1].attachedTo, (std::vector<uint16_t>{9}));
  // Tests that the optional is unset. A list that came back empty instead of absent would fail
  // here.
  EXPECT_FALSE(back.nvme[1].namespaces[0].attachedTo);
  EXPECT_EQ(back.nvme[1].driverRefusal, 4u);
  // Fatal, because the next two lines dereference the optional volume.
  ASSERT_TRUE(back.targets[0].luns[0].volume);
  EXPECT_EQ(back.targets[0].luns[0].volume->mountPoints, volume.mountPoints);
  EXPECT_FALSE(back.targets[0].luns[0].volume->mountPointsReadable);
}

TEST(Lab, AdapterVpdAndFirmwareFactsTravelInTheLabFile) {
  simhw::LabBuilder b;
  b.fcAdapter("fc0", 0xE200, 2);
  // A value equal to its default would come back even if the lab file dropped it, so a field added
  // to this test needs a value that differs from its default.
  b.adapter().vpdIdentifier = "Ident";
  b.adapter().vpdKeywords = {{"PN", "P1"}, {"SN", "S1"}};
  b.adapter().vpdWordReversed = true;
  b.adapter().portNames = "AB";
  b.adapter().oemIndicator = true;
  b.adapter().dportSupported = false;
  b.adapter().firmwareLinkSpeed = true;
  b.adapter().pcieGen = 2;
  b.adapter().pcieWidth = 4;
  const simhw::Lab lab = b.build();
  const simhw::Adapter back = simhw::labFromJson(simhw::toJson(lab)).adapters[0];
  EXPECT_EQ(back.vpdKeywords, lab.adapters[0].vpdKeywords);
  // The reversed word order is not compared as a field; it shows in the bytes rawVpd() produces,
  // so a flag lost on the way would change this result.
  EXPECT_EQ(simhw::rawVpd(back), simhw::rawVpd(lab.adapters[0]));
  EXPECT_EQ(back.portNames, "AB");
  EXPECT_TRUE(back.oemIndicator);
  EXPECT_FALSE(back.dportSupported);
  EXPECT_TRUE(back.firmwareLinkSpeed);
  EXPECT_EQ(back.pcieGen, 2);
  EXPECT_EQ(back.pcieWidth, 4);
}

// What a shipped adapter carries beyond its identity travels in the lab
// file too: its FRU values, its IPL file, whether its flash holds its
// programs, each port's module (or empty cage) and each link's D_Port phases.
TEST(Lab, FruModulesAndDportPhasesTravelInTheLabFile) {
  simhw::LabBuilder b;
  b.fcAdapter("fc0", 0xF100, 2);
  simhw::Adapter& a = b.adapter();
  a.fru.manufacturerId = "KRVT";
  a.fru.number = "KVT0042";
  a.fru.date = "0925";
  // The bytes are printed in array order, grouped 4-2-2-2-6, which gives the text expected below.
  // The 0x80 at index 6 carries version 8 in its high half, and the 0x80 at index 8 carries the
  // variant in its top two bits.
  a.fru.uuid = std::array<uint8_t, 16>{0x8d, 0x1f, 0x2b, 0, 0, 0, 0x80, 0, 0x80, 0, 0, 0, 0, 0, 0, 1};
  a.fru.firmware = "FRU 2.1";
  a.iplFileName = "KVF8202B.IPL";
  a.shippedFlash = true;
  a.ports[0].transceiver = simhw::Transceiver{};
  a.ports[0].transceiver->qsfp = true;
  a.ports[0].transceiver->partNumber = "KVT-QSFP-X";
  // An empty cage is a transceiver that is set but not present. Leaving the member unset means
  // something else: the default applies, and on an FC adapter the default is a module in place.
  a.ports[1].transceiver = simhw::Transceiver{};
  a.ports[1].transceiver->present = false;
  // Only one phase of port 1 is changed. The check of linkTraffic at the end shows that the phases
  // left alone still come back as passed.
  b.function(1, simhw::FunctionKind::Fc).fc.dport.opticalLoopback = simhw::PhaseResult::Failed;
  const simhw::Lab lab = b.build();
  const nlohmann::json j = simhw::toJson(lab);
  EXPECT_EQ(simhw::toJson(simhw::labFromJson(j)), j);
  const simhw::Adapter back = simhw::labFromJson(j).adapters[0];
  // Read through fruValues(), which also supplies defaults for values left out; the values given
  // in the lab must win over those defaults.
  EXPECT_EQ(simhw::uuidText(simhw::fruValues(back).uuid), "8d1f2b00-0000-8000-8000-000000000001");
  EXPECT_EQ(simhw::fruValues(back).number, "KVT0042");
  EXPECT_EQ(simhw::iplFileName(back), "KVF8202B.IPL");
  EXPECT_TRUE(back.shippedFlash);
  EXPECT_TRUE(simhw::portTransceiver(back, back.ports[0]).qsfp);
  EXPECT_FALSE(simhw::portTransceiver(back, back.ports[1]).present);
  EXPECT_EQ(back.ports[1].functions[0].fc.dport.opticalLoopback, simhw::PhaseResult::Failed);
  EXPECT_EQ(back.ports[1].functions[0].fc.dport.linkTraffic, simhw::PhaseResult::Passed);
}

// Left out, each adapter's FRU values come from its model and serial, all
// within their fields, with a UUID of its own; an FC adapter's ports hold
// modules and a converged adapter's cages are empty.
TEST(Lab, FruValuesAndModulesByDefault) {
  const simhw::Lab lab = simhw::defaultLab("HOSTA");
  std::set<std::string> uuids;
  for (const simhw::Adapter& a : lab.adapters) {
    SCOPED_TRACE(a.id);
    const simhw::FruValues fru = simhw::fruValues(a);
    EXPECT_EQ(fru.manufacturerId, "KVT");
    // Twelve characters is the limit that TextsLongerThanTheirFieldsAreRefused checks for the FRU
    // number. The model and serial are held to the same twelve here, well below their own limits
    // in that test.
    EXPECT_LE(fru.number.size(), 12u);
    EXPECT_LE(a.model.size(), 12u);
    EXPECT_LE(a.serial.size(), 12u);
    // Collected across the adapters; the set ends up as large as the adapter list only if no two
    // UUIDs are equal.
    uuids.insert(simhw::uuidText(fru.uuid));
    EXPECT_EQ(fru.uuid[6] >> 4, 8) << "version 8";
    // The top two bits must be binary 10, so a byte from 0x80 to 0xBF gives 2.
    EXPECT_EQ(fru.uuid[8] >> 6, 2) << "the RFC variant";
    for (const simhw::Port& p : a.ports)
      EXPECT_EQ(simhw::portTransceiver(a, p).present, a.kind == simhw::AdapterKind::Fc) << p.number;
  }
  EXPECT_EQ(uuids.size(), lab.adapters.size());
  // Eleven characters, one below the limit checked above.
  EXPECT_EQ(simhw::fruValues(lab.adapters[1]).number, "FRUKVF16202");
  // Another host's adapters have UUIDs of their own.
  const simhw::Lab other = simhw::defaultLab("HOSTB");
  for (size_t i = 0; i < lab.adapters.size(); ++i)
    EXPECT_NE(simhw::fruValues(other.adapters[i]).uuid, simhw::fruValues(lab.adapters[i]).uuid);
}

TEST(Lab, RawVpdIsWholeWordsWithAChecksum) {
  simhw::Adapter a;
  a.modelDescription = "Desc";
  a.model = "M1";
  a.serial = "S1";
  const std::vector<uint8_t> v = simhw::rawVpd(a);
  ASSERT_EQ(v.size() % 4, 0u);
  // In PCI vital product data, 0x82 is the tag that opens the identifier string, so it has to be
  // the first byte.
  EXPECT_EQ(v[0], 0x82);
  // The bytes up to and including the checksum add up to 0.
  size_t rv = 0;
  // Stopping two short of the end keeps v[i + 1] in range. There is no break, so the last match
  // wins, and an earlier "RV" inside some text would not be taken for the checksum keyword.
  for (size_t i = 0; i + 2 < v.size(); ++i)
    if (v[i] == 'R' && v[i + 1] == 'V') rv = i;
  // Zero can only mean not found, because the first byte is the 0x82 tag and not an R.
  ASSERT_NE(rv, 0u);
  uint8_t sum = 0;
  // The keyword takes two bytes and its length one, which puts the checksum at rv + 3. The cast
  // keeps the sum modulo 256, so a correct checksum brings it to exactly 0.
  for (size_t i = 0; i <= rv + 3; ++i) sum = static_cast<uint8_t>(sum + v[i]);
  EXPECT_EQ(sum, 0);
  // The end tag follows the checksum directly, so the RV field holds one byte here and no padding
  // comes before the tag.
  EXPECT_EQ(v[rv + 4], 0x78);
  a.vpdWordReversed = true;
  const std::vector<uint8_t> r = simhw::rawVpd(a);
  // Reversal works within each four-byte word: byte 0 moves to place 3 and byte 3 to place 0. This
  // is why the length must be a multiple of four.
  EXPECT_EQ(r[3], 0x82);
  EXPECT_EQ(r[0], v[3]);
}

TEST(Lab, ShortLabFileTakesDefaults) {
  // The device ID is given once as hex text and once as a number: 61696 is 0xF100. The first
  // function leaves out nearly everything, while the second sets a few values that must survive
  // next to the defaults.
  auto j = nlohmann::json::parse(R"({"adapters": [{"id": "a", "model": "M", "ports": [
      {"functions": [{"kind": "fc", "deviceId": "0xF100", "driver": "kvtstor"}]},
      {"functions": [{"kind": "fc", "deviceId": 61696, "driver": "kvtstor", "scsiPort": 7,
                      "fc": {"wwpn": "10:00:00:00:00:00:00:99", "linkUp": false}}]}]}]})");
  simhw::Lab lab = simhw::labFromJson(j);
  const auto& f0 = lab.adapters[0].ports[0].functions[0];
  const auto& f1 = lab.adapters[0].ports[1].functions[0];
  // A SCSI port left out is filled in, starting from 0 here, and the 7 written in the file is
  // kept.
  EXPECT_EQ(f0.scsiPort, 0);
  EXPECT_EQ(f1.scsiPort, 7);
  // Neither function gives a PCI function number, so each gets one from its port's place: 0 and 1.
  EXPECT_EQ(f0.pciFunction, 0);
  EXPECT_EQ(f1.pciFunction, 1);
  EXPECT_EQ(f1.ids.deviceId, 0xF100);
  EXPECT_EQ(simhw::wwnText(f1.fc.wwpn), "10:00:00:00:00:00:00:99");
  EXPECT_FALSE(f1.fc.linkUp);
  // The name made up for the first port must not collide with the one the file gives the second.
  EXPECT_NE(f0.fc.wwpn, f1.fc.wwpn);
  EXPECT_FALSE(lab.adapters[0].serial.empty());
}

// A lab file with one wrong value is refused with the value's place and
// the reason; nothing of it is taken.
TEST(Lab, BadLabsAreRefusedNamingTheFieldAndTheReason) {
  struct Row {
    const char* text;
    const char* reason;  // the whole message
  };
  // Each message is the path of the offending value, a colon and the reason. The bus row uses
  // 2^40, whose low 32 bits are all zero: cut to 32 bits before the range check, it would pass as
  // bus 0. The port ID row is 0x1000000, one past the 24-bit maximum 16777215, and is quoted the
  // way the file wrote it. In the rows about duplicates, the path points at the second use, not
  // the first.
  const Row rows[] = {
      {R"([1, 2])", "the lab: an object was expected, not [1,2]"},
      {R"({"adapters": 4})", "adapters: a list was expected, not 4"},
      {R"({"adapters": ["fc0"]})", "adapters[0]: an object was expected, not \"fc0\""},
      {R"({"adapters": [{"id": "a", "ports": 5}]})", "adapters[0].ports: a list was expected, not 5"},
      {R"({"adapters": [{"id": 7}]})", "adapters[0].id: a text was expected, not 7"},
      {R"({"adapters": [{"id": "a", "kind": "scsi"}]})",
       "adapters[0].kind: unknown adapter kind \"scsi\" (fc or converged)"},
      {R"({"adapters": [{"id": "a", "pci": {"bus": 1099511627776}}]})",
       "adapters[0].pci.bus: 1099511627776 is out of range (0 to 255)"},
      {R"({"adapters": [{"id": "a", "pci": {"device": 32}}]})", "adapters[0].pci.device: 32 is out of range (0 to 31)"},
      {R"({"adapters": [{"id": "a", "pci": 3}]})", "adapters[0].pci: an object was expected, not 3"},
      {R"({"adapters": [{"id": "a", "pcie": {"gen": 0}}]})", "adapters[0].pcie.gen: 0 is out of range (1 to 5)"},
      {R"({"adapters": [{"id": "a", "oemIndicator": 1}]})", "adapters[0].oemIndicator: true or false was expected, not 1"},
      {R"({"adapters": [{"id": "a", "controller": []}]})", "adapters[0].controller: an object was expected, not []"},
      {R"({"adapters": [{"id": "a", "vpd": {"keywords": [["PN"]]}}]})",
       "adapters[0].vpd.keywords[0]: a keyword and its value were expected, not [\"PN\"]"},
      {R"({"adapters": [{"id": "a", "ports": [{"number": 256}]}]})",
       "adapters[0].ports[0].number: 256 is out of range (0 to 255)"},
      {R"({"adapters": [{"id": "a", "ports": [{"functions": [{"scsiPort": -5}]}]}]})",
       "adapters[0].ports[0].functions[0].scsiPort: -5 is out of range (-1 to 9999)"},
      {R"({"adapters": [{"id": "a", "ports": [{"functions": [{"kind": "scsi"}]}]}]})",
       "adapters[0].ports[0].functions[0].kind: unknown function kind \"scsi\" (fc, nic, iscsi or fcoe)"},
      {R"({"adapters": [{"id": "a", "ports": [{"functions": [{"deviceId": "0xZZ"}]}]}]})",
       "adapters[0].ports[0].functions[0].deviceId: not a number: \"0xZZ\""},
      {R"({"adapters": [{"id": "a", "ports": [{"functions": [{"deviceId": 65536}]}]}]})",
       "adapters[0].ports[0].functions[0].deviceId: 65536 is out of range (0 to 65535)"},
      {R"({"adapters": [{"id": "a", "ports": [{"functions": [{"deviceId": 1.5}]}]}]})",
       "adapters[0].ports[0].functions[0].deviceId: a whole number was expected, not 1.5"},
      {R"({"adapters": [{"id": "a", "ports": [{"functions": [{"deviceId": true}]}]}]})",
       "adapters[0].ports[0].functions[0].deviceId: a number was expected, not true"},
      {R"({"adapters": [{"id": "a", "ports": [{"functions": [{"pciFunction": 256}]}]}]})",
       "adapters[0].ports[0].functions[0].pciFunction: 256 is out of range (-1 to 255)"},
      {R"({"adapters": [{"id": "a", "ports": [{"functions": [{"driverInfo": {"interfaceType": 16}}]}]}]})",
       "adapters[0].ports[0].functions[0].driverInfo.interfaceType: 16 is out of range (0 to 15)"},
      {R"({"adapters": [{"id": "a", "ports": [{"functions": [{"fc": {"wwpn": "10:00"}}]}]}]})",
       "adapters[0].ports[0].functions[0].fc.wwpn: not a WWN (8 bytes in hex, such as 10:00:00:1f:2b:00:00:01): "
       "\"10:00\""},
      {R"({"adapters": [{"id": "a", "ports": [{"functions": [{"fc": {"portId": "0x1000000"}}]}]}]})",
       "adapters[0].ports[0].functions[0].fc.portId: \"0x1000000\" is out of range (0 to 16777215)"},
      {R"({"adapters": [{"id": "a", "ports": [{"functions": [{"fc": {"topology": "ring"}}]}]}]})",
       "adapters[0].ports[0].functions[0].fc.topology: unknown topology \"ring\" (fabric, loop or point-to-point)"},
      {R"({"adapters": [{"id": "a", "ports": [{"functions": [{"fc": {"targets": [{"luns": [{"lun": 65536}]}]}}]}]}]})",
       "adapters[0].ports[0].functions[0].fc.targets[0].luns[0].lun: 65536 is out of range (0 to 65535)"},
      {R"({"adapters": [{"id": "a", "ports": [{"functions": [{"fc": {"targets": [{"luns": [{"blockSize": 0}]}]}}]}]}]})",
       "adapters[0].ports[0].functions[0].fc.targets[0].luns[0].blockSize: 0 is out of range (1 to 4294967295)"},
      {R"({"adapters": [{"id": "a", "ports": [{"functions": [{"kind": "nic", "mac": "00-1f"}]}]}]})",
       "adapters[0].ports[0].functions[0].mac: not a MAC address (6 bytes in hex, such as 00-1f-2b-00-00-01): "
       "\"00-1f\""},
      {R"({"adapters": [{"id": "a", "ports": [{"functions": [{"fc": {"dport": {"linkTraffic": "flaky"}}}]}]}]})",
       "adapters[0].ports[0].functions[0].fc.dport.linkTraffic: unknown phase result \"flaky\" (passed or failed)"},
      {R"({"adapters": [{"id": "a", "fru": {"uuid": "8d1f2b00-0000"}}]})",
       "adapters[0].fru.uuid: not a UUID (such as 8d1f2b00-0000-8000-8000-000000000001): \"8d1f2b00-0000\""},
      {R"({"adapters": [{"id": "a", "ports": [{"transceiver": true}]}]})",
       "adapters[0].ports[0].transceiver: an object was expected, not true"},
      {R"({"hbaApiOrder": [-1]})", "hbaApiOrder[0]: -1 is out of range (0 to 9999)"},
      // Sound values that do not fit together.
      {R"({"adapters": [{"id": "a"}, {"id": "a"}]})", "adapters[1].id: adapter id \"a\" is used twice"},
      {R"({"adapters": [{"id": "a", "ports": [{"functions": [{"scsiPort": 1}]}, {"functions": [{"scsiPort": 1}]}]}]})",
       "adapters[0].ports[1].functions[0].scsiPort: SCSI port 1 is used twice"},
      {R"({"adapters": [{"id": "a", "ports": [{"functions": [{"fc": {"wwpn": "10:00:00:00:00:00:00:01"}}]},
           {"functions": [{"fc": {"wwpn": "10:00:00:00:00:00:00:01"}}]}]}]})",
       "adapters[0].ports[1].functions[0].fc.wwpn: port WWN 10:00:00:00:00:00:00:01 is used twice"},
  };
  for (const auto& r : rows) {
    try {
      // A row whose text is not valid JSON throws nlohmann's parse_error, which is not a
      // std::runtime_error. It passes the catch below and fails the test instead of counting as a
      // refusal.
      simhw::labFromJson(nlohmann::json::parse(r.text));
      // Not fatal, so one row wrongly accepted does not hide the results of the rows after it.
      ADD_FAILURE() << "taken: " << r.text;
    } catch (const std::runtime_error& e) {
      // The whole text is compared, so a change to the wording or to a limit in the parser has to
      // be made in the rows too.
      EXPECT_EQ(std::string(e.what()), r.reason) << r.text;
    }
  }
}

// A text longer than the fixed field it fills in the adapter's answers is
// refused, naming the field; one that just fits is taken.
TEST(Lab, TextsLongerThanTheirFieldsAreRefused) {
  struct Row {
    const char* kind;
    const char* function;  // null: an adapter text, "fru" the adapter's FRU, "transceiver" its port's module
    const char* key;
    size_t maxChars;
  };
  // Limits depend on the adapter kind as well as the key: a model may have 79 characters on an FC
  // adapter but 31 on a converged one, and a serial 31 against 32.
  const Row rows[] = {
      {"fc", nullptr, "model", 79},           {"converged", nullptr, "model", 31},
      {"fc", nullptr, "manufacturer", 63},    {"converged", nullptr, "manufacturer", 31},
      {"fc", nullptr, "modelDescription", 155}, {"converged", nullptr, "modelDescription", 63},
      {"fc", nullptr, "serial", 31},          {"converged", nullptr, "serial", 32},
      {"fc", nullptr, "firmwareVersion", 16}, {"fc", nullptr, "bootVersion", 16},
      {"fc", nullptr, "hardwareVersion", 255}, {"fc", nullptr, "optionRomVersion", 255},
      {"fc", "fc", "driver", 8},              {"converged", "fcoe", "driverVersion", 16},
      {"fc", nullptr, "iplFileName", 16},
      // The FRU layout's fields and the module's A0h page.
      {"fc", "fru", "manufacturerId", 4},     {"fc", "fru", "number", 12},
      {"converged", "fru", "date", 4},        {"fc", "fru", "firmware", 36},
      {"fc", "transceiver", "vendor", 16},    {"converged", "transceiver", "partNumber", 16},
      {"fc", "transceiver", "revision", 4},   {"fc", "transceiver", "serial", 16},
      {"fc", "transceiver", "dateCode", 8},
  };
  for (const Row& r : rows) {
    // Each limit is tried from both sides. For an FC model, 79 characters must be taken and 80
    // refused with "80 characters; the field it fills holds at most 79".
    for (const size_t length : {r.maxChars, r.maxChars + 1}) {
      // nlohmann reads a list of pairs that start with a string as an object. The extra pair of
      // braces around the adapter makes "adapters" a list of one; without it the value would
      // itself be an object.
      nlohmann::json lab = {{"adapters", {{{"id", "a"}, {"kind", r.kind}}}}};
      nlohmann::json& adapter = lab["adapters"][0];
      // The path for an adapter text; the branches for nested fields replace it with their longer
      // one.
      std::string place = std::string("adapters[0].") + r.key;
      // The two special words must be tested before the general branch, which would otherwise
      // write them into the lab as a function kind.
      if (r.function && std::string(r.function) == "fru") {
        adapter["fru"] = {{r.key, std::string(length, 'K')}};
        place = std::string("adapters[0].fru.") + r.key;
      } else if (r.function && std::string(r.function) == "transceiver") {
        adapter["ports"] = {{{"transceiver", {{r.key, std::string(length, 'K')}}}}};
        place = std::string("adapters[0].ports[0].transceiver.") + r.key;
      } else if (r.function) {
        adapter["ports"] = {{{"functions", {{{"kind", r.function}, {r.key, std::string(length, 'K')}}}}}};
        place = std::string("adapters[0].ports[0].functions[0].") + r.key;
      } else {
        adapter[r.key] = std::string(length, 'K');
      }
      SCOPED_TRACE(place + " " + std::to_string(length));
      // The length that just fits only has to be accepted; the checks of the message below are for
      // the longer one.
      if (length == r.maxChars) {
        EXPECT_NO_THROW(simhw::labFromJson(lab));
        continue;
      }
      try {
        simhw::labFromJson(lab);
        ADD_FAILURE() << "taken";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), place + ": " + std::to_string(length) +
                                             " characters; the field it fills holds at most " +
                                             std::to_string(r.maxChars));
      }
    }
  }
}

// The limits themselves are taken, written as numbers or as texts.
TEST(Lab, ValuesAtTheirLimitsAreTaken) {
  // Numbers may be written as JSON numbers, as hex text ("0xFF" for 255) or as decimal text ("0"),
  // and all three forms appear here.
  const simhw::Lab lab = simhw::labFromJson(nlohmann::json::parse(R"({"adapters": [{"id": "a",
      "pci": {"segment": 65535, "bus": "0xFF", "device": 31},
      "ports": [{"number": 255, "functions": [{"scsiPort": 255, "pciFunction": "0", "deviceId": "0xFFFF",
                 "fc": {"portId": 16777215}}]}]}]})"));
  const simhw::Adapter& a = lab.adapters[0];
  EXPECT_EQ(a.segment, 65535);
  EXPECT_EQ(a.bus, 255);
  EXPECT_EQ(a.device, 31);
  EXPECT_EQ(a.ports[0].number, 255u);
  EXPECT_EQ(a.ports[0].functions[0].scsiPort, 255);
  EXPECT_EQ(a.ports[0].functions[0].pciFunction, 0);
  EXPECT_EQ(a.ports[0].functions[0].ids.deviceId, 0xFFFF);
  // 16777215 is 0xFFFFFF, the largest value the 24 bits of an FC port ID can hold.
  EXPECT_EQ(a.ports[0].functions[0].fc.portId, 0xFFFFFFu);
}

TEST(Lab, BuilderBreaksTheHbaApiOrder) {
  // The builder is a temporary that ends with this statement, so the lab is held by value. The
  // order 1, 0 is the reverse of the ports' own, which an ignored call could not produce.
  simhw::Lab lab = simhw::LabBuilder().fcAdapter("a", 0xF100, 2).hbaApiOrder({1, 0}).build();
  EXPECT_EQ(lab.hbaApiOrder, (std::vector<uint32_t>{1, 0}));
}

TEST(Lab, WwnAndMacTexts) {
  simhw::Wwn w{};
  // Upper-case digits are accepted on input, but the text form is always printed in lower case.
  EXPECT_TRUE(simhw::parseWwn("10:00:00:1F:2b:00:01:02", w));
  EXPECT_EQ(simhw::wwnText(w), "10:00:00:1f:2b:00:01:02");
  // The first byte of the name is the most significant one of the number, and wwnFromValue() must
  // undo exactly this.
  EXPECT_EQ(simhw::wwnValue(w), 0x1000001F2B000102ull);
  EXPECT_EQ(simhw::wwnFromValue(0x1000001F2B000102ull), w);
  // Sixteen digits without separators are a valid name too.
  EXPECT_TRUE(simhw::parseWwn("1000001f2b000102", w));
  // The fourth text still has sixteen digits and seven colons, only with one colon misplaced, so
  // counting digits is not enough to accept a name.
  for (const char* bad : {"", "10:00", "10:00:00:1f:2b:00:01:02:03", "1:000:00:1f:2b:00:01:02", "xx:00:00:1f:2b:00:01:02"})
    EXPECT_FALSE(simhw::parseWwn(bad, w)) << bad;
  simhw::Mac m{};
  EXPECT_TRUE(simhw::parseMac("00-1f-2b-00-00-02", m));
  EXPECT_EQ(simhw::macText(m), "00-1f-2b-00-00-02");
}

}  // namespace

namespace {

// The serial and the fabric of each adapter (its ports share one), each
// function's MAC, port, node and switch-port names and its targets' names.
size_t NameCount(const simhw::Lab& lab) {
  // Counts by arithmetic what NamesOf() collects, without looking at the names, so any duplicate
  // makes the set smaller than this number.
  size_t n = 0;
  for (const auto& a : lab.adapters) {
    // Fits boards whose ports carry WWNs. A NIC-only board would be counted with a fabric name
    // that NamesOf() never collects.
    n += 2;
    for (const auto& p : a.ports)
      for (const auto& f : p.functions) {
        if (f.kind != FunctionKind::Fc) ++n;
        if (f.kind != FunctionKind::Fc && f.kind != FunctionKind::Fcoe) continue;
        // Three names for the port itself and two for each target: a function with 2 targets adds
        // 3 + 2 x 2 = 7. NVMe subsystems are not counted, so a lab that has them would not match.
        n += 3 + 2 * f.fc.targets.size();
      }
  }
  return n;
}

TEST(Lab, AGeneratedLabOf256BoardsGivesEveryNameOnce) {
  // The values are adapters, ports per adapter, kind, targets and LUNs. This lab has 128 x 2 = 256
  // ports and 128 x 2 + 256 x 7 = 2048 names.
  const simhw::Lab fc = simhw::generatedLab({128, 2, simhw::AdapterKind::Fc, 2, 1}, "HOSTA");
  const simhw::Lab cna = simhw::generatedLab({64, 2, simhw::AdapterKind::Converged, 1, 1}, "HOSTA");
  // Pointers, because a braced list of labs would copy both of them.
  for (const simhw::Lab* lab : {&fc, &cna}) {
    EXPECT_EQ(NamesOf(*lab).size(), NameCount(*lab));
    // It survives its own lab file.
    EXPECT_EQ(simhw::toJson(simhw::labFromJson(simhw::toJson(*lab))), simhw::toJson(*lab));
  }
  const auto& last = fc.adapters.back().ports.back().functions.front();
  // The SCSI ports are numbered from 0 without gaps, so the last of 256 is 255.
  EXPECT_EQ(last.scsiPort, 255);
  EXPECT_EQ(last.fc.targets.size(), 2u);
  // Another host's generated lab shares no name with it.
  const simhw::Lab other = simhw::generatedLab({128, 2, simhw::AdapterKind::Fc, 2, 1}, "HOSTB");
  std::set<std::string> both = NamesOf(fc);
  const std::set<std::string> names = NamesOf(other);
  both.insert(names.begin(), names.end());
  // Both labs have the same shape and so the same number of names. The union reaches twice that
  // number only if not one name is shared.
  EXPECT_EQ(both.size(), 2 * NamesOf(fc).size());
}

TEST(Lab, AGeneratedLabHasAtMost256Boards) {
  // 129 x 2 = 258 boards, just past the limit; 128 adapters are taken in the test above.
  EXPECT_THROW(simhw::generatedLab({129, 2, simhw::AdapterKind::Fc, 0, 1}, "HOSTA"), std::runtime_error);
  // 65 x 2 = 130 converged ports are already too many, while 256 FC ports are not: a converged
  // port uses up two of the 256 boards.
  EXPECT_THROW(simhw::generatedLab({65, 2, simhw::AdapterKind::Converged, 0, 1}, "HOSTA"), std::runtime_error);
}

TEST(Lab, AGeneratedLabIsWrittenAsFourNumbersAndAKind) {
  simhw::GeneratedLab spec;
  // The fields are adapters, ports, kind, targets and LUNs in that order, and "cna" is the word
  // for the converged kind.
  ASSERT_TRUE(simhw::parseGeneratedLab("16:4:cna:3:2", spec));
  EXPECT_EQ(spec.adapters, 16u);
  EXPECT_EQ(spec.ports, 4u);
  EXPECT_EQ(spec.kind, simhw::AdapterKind::Converged);
  EXPECT_EQ(spec.targets, 3u);
  EXPECT_EQ(spec.luns, 2u);
  // The texts cover a field too few, an unknown kind, a letter in place of a number and a field
  // too many: the parser must use up the whole text, not just a valid beginning.
  for (const char* bad : {"16:4:cna:3", "16:4:scsi:3:2", "16:x:fc:3:2", "16:4:fc:3:2:1", ""})
    EXPECT_FALSE(simhw::parseGeneratedLab(bad, spec)) << bad;
}

}  // namespace
