// SCSI data over CIM from the storage device instances: REPORT LUNS by
// provider version, INQUIRY with its remembered device list and the LUN
// field rule, the virtual port's INQUIRY and READ CAPACITY, a LUN's
// attributes; and the FCP target mapping from the SCSI protocol endpoints.
#include <thread>

#include "CimPortMethodTest.h"
#include "cimsim/StorageFixtures.h"

using namespace cimtest;
using cim::CimClientApi;
using kvtcim::CIMInstance;

namespace scsitest {
namespace {

// Names are in capitals, as in the fixture's device ids. Tests pass lower(kPort) to show where
// case counts: it does for REPORT LUNS and a LUN's attributes, but not for INQUIRY or the target
// mapping.
constexpr const char* kPort = "1000001F2BA10001";
constexpr const char* kTarget = "5000001F2BB10001";
constexpr const char* kVport = "2801001F2BA10001";

// 'devices' is the number on the host and 'matching' the number among them that belong to kPort
// and kTarget. Without further arguments the provider version is 3.0.
json storageHost(uint32_t devices, uint32_t matching, uint16_t major = 3, uint16_t revision = 0) {
  cimsim::StorageHostSpec spec;
  spec.devices = devices;
  spec.matching = matching;
  spec.providerMajor = major;
  spec.providerRevision = revision;
  return cimsim::storageFixture(spec, kUser, kPassword);
}

// A logical disk of the storage host.
json disk(const std::string& id, const std::string& description = "") {
  json props = {{"SystemCreationClassName", "OMC_UnitaryComputerSystem"},
                {"SystemName", "storage-host"},
                {"CreationClassName", "REDIVU_LogicalDisk"},
                {"DeviceID", id}};
  // An empty description leaves the property out altogether, which is not the same as a property
  // with an empty text.
  if (!description.empty()) props["Description"] = description;
  return {{"class", "REDIVU_LogicalDisk"}, {"properties", props}};
}

// LUN n in the FCP LUN's single-level form (bytes 00 nn 00 ...).
uint64_t lun(unsigned n) { return uint64_t{n & 0xFF} << 8; }

// The first four bytes of a REPORT LUNS reply are the length of the list in bytes, high byte
// first, so the number of LUNs is this value over 8. Widening before the shift keeps a high byte
// of 0x80 or more out of a signed int's sign bit.
uint32_t be32(const std::vector<uint8_t>& b) {
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

TEST(CimReportLuns, CountsByProviderVersion) {
  {
    // 10 devices, 3 of the port and target; each disk is also a storage
    // extent of the deep enumeration and counts once.
    MethodHost h(storageHost(10, 3));
    CimClientApi s = h.Session();
    std::vector<uint8_t> b(100, 0);
    ASSERT_EQ(s.ScsiReportLUNs(kPort, kTarget, b.data(), 100), 0u);
    // Three LUNs of eight bytes are 24, or 0x18. They start at byte 8, behind the length and four
    // more bytes, and the LUN number is in the second byte of each.
    EXPECT_EQ(be32(b), 0x18u);
    for (unsigned i = 0; i < 3; ++i) {
      EXPECT_EQ(b[8 + 8 * i], 0) << i;
      EXPECT_EQ(b[9 + 8 * i], i) << i;
    }
    // The three matching LUNs would need 8 + 24 = 32 bytes and fit into 40. The call still
    // refuses, because it asks for room for all ten devices: 8 + 80 = 88. The length it reports is
    // 80, or 0x50.
    std::vector<uint8_t> small(40, 0);
    EXPECT_EQ(s.ScsiReportLUNs(kPort, kTarget, small.data(), 40), 191u);
    EXPECT_EQ(be32(small), 0x50u) << "room for every device of the host";
    EXPECT_EQ(small[8], 0);
    EXPECT_EQ(s.ScsiReportLUNs(lower(kPort).c_str(), kTarget, b.data(), 100), 0u);
    EXPECT_EQ(be32(b), 0u) << "case counts";
  }
  // Revision 22 accepts 1032 bytes, which is 8 + 128 * 8, and lists 128 LUNs in 1024 bytes
  // although 150 match. Revision 23 wants room for all 200 devices, 8 + 1600 = 1608 bytes. It
  // refuses 1032 with the length 1600, and given 1608 it lists the 150 matches in 1200 bytes.
  struct Row {
    uint16_t revision;
    uint32_t length, status, listLength;
  };
  // 200 devices, 150 of the pair: the older providers answer for 128.
  for (const Row& row : std::vector<Row>{{22, 1032, 0, 1024}, {23, 1032, 191, 1600}, {23, 1608, 0, 1200}}) {
    MethodHost h(storageHost(200, 150, 2, row.revision));
    CimClientApi s = h.Session();
    std::vector<uint8_t> b(row.length, 0);
    EXPECT_EQ(s.ScsiReportLUNs(kPort, kTarget, b.data(), row.length), row.status) << row.revision;
    EXPECT_EQ(be32(b), row.listLength) << row.revision;
  }
  // The version cannot be read: its status, nothing written.
  json unversioned = storageHost(10, 3);
  // An instance without an InstanceID gives the empty default, so it is kept; those whose id
  // contains "Provider" go.
  removeInstances(unversioned, [](const json& i) {
    return i["properties"].value("InstanceID", "").find("Provider") != std::string::npos;
  });
  MethodHost h(unversioned);
  CimClientApi s = h.Session();
  std::vector<uint8_t> b(100, 0xEE);
  EXPECT_EQ(s.ScsiReportLUNs(kPort, kTarget, b.data(), 100), 301u);
  EXPECT_EQ(b[0], 0xEE);
  // The version is read ahead of the devices, so a failure there costs no enumeration of the
  // storage extents.
  EXPECT_EQ(h.Count("EnumerateInstances", "CIM_StorageExtent"), 0u);
}

TEST(CimInquiry, FieldsFromTheDescription) {
  // A device id is the port, the target and the LUN field joined by underscores. The tests vary
  // the last part.
  const std::string base = std::string(kPort) + "_" + kTarget + "_";
  json fixture = storageHost(0, 0);
  // This device comes ahead of the one for LUN 0, so a match that looked for zeros anywhere in the
  // field would take it first.
  fixture["instances"].push_back(disk(base + "0100000000000000", "WRONGLUN ZERO Revision 9.99 Serial 1"));
  fixture["instances"].push_back(disk(base + "0000000000000000", "DISKCO ARRAY9 Revision 1.05 Serial 77"));
  // A decoy for LUN 5: its field contains "05", but not in the place where LUN 5 has it.
  fixture["instances"].push_back(disk(base + "1050000000000000", "NOTFIVE X Revision 1 Serial 1"));
  fixture["instances"].push_back(disk(lower(kPort) + "__" + lower(kTarget) + "__0005000000000000",
                                      "LONGVENDOR5 P Revision 1 Serial 1"));
  // The type belongs to the disk pushed last. Its value is wider than five bits, so the reply
  // shows that just the low five are used: 0x21 gives 1.
  fixture["instances"].back()["properties"]["DeviceType"] = {{"uint16", 0x21}};
  MethodHost h(fixture);
  CimClientApi s = h.Session();

  // One byte more than the size passed to the call, so that a terminator written behind the four
  // revision bytes would show at index 36.
  std::vector<uint8_t> b(37, 0xEE);
  ASSERT_EQ(s.SCSIInquiry(kPort, kTarget, lun(0), b.data(), 36), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[8])), "DISKCO") << "LUN 0 is not 0100...";
  EXPECT_EQ(b[14], 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[16])), "ARRAY9");
  // The revision fills bytes 32 to 35 completely and has no terminator there, so the text is read
  // by length. The vendor and product are shorter than their fields and end with a zero.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[32]), 4), "1.05");
  EXPECT_EQ(b[36], 0xEE) << "nothing at byte 36 of 36";
  EXPECT_EQ(b[0], 0xEE) << "no DeviceType: byte 0 as it was";
  EXPECT_EQ(b[15], 0xEE);

  // LUN 5: not 1050..., but the device in small letters with empty fields;
  // its vendor is too long, so nothing of the description is written.
  std::vector<uint8_t> c(36, 0xEE);
  ASSERT_EQ(s.SCSIInquiry(kPort, kTarget, lun(5), c.data(), 36), 0u);
  // The fill 0xEE keeps its top three bits, 0xE0, and takes 1 from the type: 0xE1.
  EXPECT_EQ(c[0], 0xE1) << "the type's low 5 bits, the qualifier bits kept";
  EXPECT_EQ(c[8], 0xEE);
  std::vector<uint8_t> d(36, 0xEE);
  EXPECT_EQ(s.SCSIInquiry(kPort, kTarget, lun(7), d.data(), 36), 249u) << "no device has the LUN";
  EXPECT_EQ(d, std::vector<uint8_t>(36, 0xEE));
  // Although LUN 0 exists, 35 bytes are refused: the call asks for the full 36 bytes of standard
  // INQUIRY data.
  EXPECT_EQ(s.SCSIInquiry(kPort, kTarget, lun(0), d.data(), 35), 191u);
}

TEST(CimInquiry, TheDeviceListIsRememberedPerHostAndTarget) {
  json fixture = storageHost(10, 3);
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  std::vector<uint8_t> b(36, 0);
  // The tape drive enumeration is part of a read of the device list, so its count at the host
  // tells how often the list was read.
  auto drives = [&](MethodHost& m) { return m.Count("EnumerateInstances", "CIM_TapeDrive"); };
  ASSERT_EQ(s.SCSIInquiry(kPort, kTarget, lun(1), b.data(), 36), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[16])), "VOL1");
  // Without the cached enumerations the remembered list still serves.
  cim::GetCimInstanceCache().RemoveMatching(":cim_");
  ASSERT_EQ(s.SCSIInquiry(kPort, kTarget, lun(2), b.data(), 36), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[16])), "VOL2");
  EXPECT_EQ(drives(h), 1u) << "one read for the target";
  // The second target has no devices and answers 249, but it still takes a read of its own. LUNs 1
  // and 2 of the first target shared one read, so the list depends on the target and not on the
  // LUN.
  ASSERT_EQ(s.SCSIInquiry(kPort, "5000001F2B000002", lun(0), b.data(), 36), 249u);
  EXPECT_EQ(drives(h), 2u) << "another target reads again";

  // Another host with the same target reads its own devices.
  json other = storageHost(10, 3);
  // Descriptions are replaced on this host alone, so "OTHER" in the reply below shows that its own
  // list was used and not the first host's.
  for (json& i : other["instances"])
    if (i["properties"].contains("Description"))
      i["properties"]["Description"] = "OTHER VOLX Revision 2.0 Serial 0";
  // Both hosts serve the same port and target names. The separate loopback address is what makes
  // this one another host.
  cimsim::TestHost far(other, cimsim::freeLoopbackAddress({}));
  CimClientApi t = session(far);
  ASSERT_EQ(t.SCSIInquiry(kPort, kTarget, lun(1), b.data(), 36), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[8])), "OTHER");

  // A failed read is not kept: the next call reads again.
  MethodHost f(storageHost(10, 3));
  // The fault hits one enumeration and then stops: CIM error 5 comes out as 411, and the same call
  // then succeeds. Two reads at the host show that the failure was not remembered as an empty
  // list.
  f.host.server.addFault([] {
    cimsim::Fault x = fault("cimError", "EnumerateInstances", "CIM_TapeDrive", 5);
    x.when = "once";
    return x;
  }());
  CimClientApi u = f.Session();
  EXPECT_EQ(u.SCSIInquiry(kPort, kTarget, lun(1), b.data(), 36), 411u);
  EXPECT_EQ(u.SCSIInquiry(kPort, kTarget, lun(1), b.data(), 36), 0u);
  EXPECT_EQ(drives(f), 2u);
}

TEST(CimInquiry, ConcurrentCallsShareTheList) {
  MethodHost h(storageHost(10, 3));
  std::vector<std::thread> threads;
  // Threads count their wrong answers in an atomic, and the total is checked after all of them
  // have ended.
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      CimClientApi s = h.Session();
      for (int i = 0; i < 6; ++i) {
        std::vector<uint8_t> b(36, 0);
        // The sum modulo 3 stays within LUNs 0 to 2, the three that kTarget has, and makes the
        // threads ask for different LUNs in the same round.
        const unsigned n = static_cast<unsigned>((t + i) % 3);
        const char* target = i % 2 ? kTarget : "5000001F2B000002";
        const uint32_t status = s.SCSIInquiry(kPort, target, lun(n), b.data(), 36);
        // Odd rounds use the target with devices and expect the volume named after the LUN; even
        // rounds use the one without and expect 249. Both lists are therefore read and used at the
        // same time, and a mix-up between them counts as wrong.
        const bool right = i % 2 ? status == 0 && std::string(reinterpret_cast<char*>(&b[16])) == "VOL" + std::to_string(n)
                                 : status == 249;
        if (!right) ++wrong;
      }
    });
  // The threads use h and wrong by reference, so they have to end before either is read or
  // destroyed.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(CimLunAttributes, FirstHalfOfTheLunField) {
  const std::string base = std::string(kPort) + "_" + kTarget + "_";
  json fixture = storageHost(0, 0);
  // The field of LUN 5 starts with "0005". This decoy holds "05" one place further left and stands
  // ahead of the real device.
  fixture["instances"].push_back(disk(base + "10500000"));
  fixture["instances"].push_back(disk(base + "00050000"));
  fixture["instances"].push_back(disk(lower(kPort) + "_" + kTarget + "_00060000"));
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  CIMInstance out;
  ASSERT_EQ(s.GetLunAttributes(kPort, kTarget, lun(5), out), 0u);
  EXPECT_EQ(prop(out, "DeviceID"), base + "00050000");
  CIMInstance none;
  EXPECT_EQ(s.GetLunAttributes(kPort, kTarget, lun(6), none), 249u) << "case counts here";
  // A lookup that finds no device leaves the caller's instance as it was.
  EXPECT_TRUE(none.isUninitialized());
  // An older provider's two-digit text in the field it writes.
  json older = storageHost(0, 0, 2, 10);
  // storageLunField writes the field as a provider of that major version would, so the test does
  // not repeat the format.
  older["instances"].push_back(disk(base + cimsim::storageLunField(2, 5)));
  MethodHost o(older);
  CimClientApi t = o.Session();
  EXPECT_EQ(t.GetLunAttributes(kPort, kTarget, lun(5), out), 0u);
  // The two-digit text inside an eight-digit field's first half ("0005").
  json eight = storageHost(0, 0, 2, 10);
  eight["instances"].push_back(disk(base + "00050000"));
  MethodHost e(eight);
  CimClientApi u = e.Session();
  CIMInstance found;
  ASSERT_EQ(u.GetLunAttributes(kPort, kTarget, lun(5), found), 0u);
  EXPECT_EQ(prop(found, "DeviceID"), base + "00050000");
  CIMInstance zero;
  // The text for LUN 0 is "00", and the first half "0005" starts with it. Finding the text
  // somewhere in the half is therefore not enough for a match.
  EXPECT_EQ(u.GetLunAttributes(kPort, kTarget, lun(0), zero), 249u) << "LUN 0 does not take LUN 5's field";
}

// Each provider's LUN field names its own LUN: LUN 5 of a major-2 provider
// ("0005000000000000", text "05") is found, and LUN 0x50's field ahead of
// it ("0050000000000000", which holds "05" too) is not taken for it.
class CimLunFieldsByProvider : public testing::TestWithParam<uint16_t> {};

TEST_P(CimLunFieldsByProvider, InquiryAndAttributesTakeTheLunsOwnDevice) {
  const uint16_t major = GetParam();
  const std::string base = std::string(kPort) + "_" + kTarget + "_";
  json fixture = storageHost(0, 0, major, 10);
  // LUN 0x50 goes in first, so taking the first device whose field contains "05" would give the
  // wrong one.
  for (unsigned n : {0x50u, 5u})
    fixture["instances"].push_back(disk(base + cimsim::storageLunField(major, n),
                                        "KVTDISK LUN" + std::to_string(n) + " Revision 1.0 Serial " + std::to_string(n)));
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  for (unsigned n : {5u, 0x50u}) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> b(36, 0);
    ASSERT_EQ(s.SCSIInquiry(kPort, kTarget, lun(n), b.data(), 36), 0u);
    // The product names use decimal numbers: LUN 0x50 is "LUN80" and LUN 5 is "LUN5".
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[16])), "LUN" + std::to_string(n));
    CIMInstance out;
    ASSERT_EQ(s.GetLunAttributes(kPort, kTarget, lun(n), out), 0u);
    EXPECT_EQ(prop(out, "DeviceID"), base + cimsim::storageLunField(major, n));
  }
  std::vector<uint8_t> b(36, 0);
  EXPECT_EQ(s.SCSIInquiry(kPort, kTarget, lun(0x0A), b.data(), 36), 249u) << "no device has LUN 10";
}

// The parameter is the provider's major version; the revision stays 10 for all three.
INSTANTIATE_TEST_SUITE_P(Majors, CimLunFieldsByProvider, testing::Values(1, 2, 3));

// A virtual port's volume of the storage host.
json volume(const std::string& id, bool vendor = true) {
  json props = {{"SystemCreationClassName", "OMC_UnitaryComputerSystem"},
                {"SystemName", "storage-host"},
                {"CreationClassName", "REDIVU_VirtualStorageVolume"},
                {"DeviceID", id},
                {"DeviceType", {{"uint16", 0x0C}}},
                {"ProductID", "VPRODUCT-LONGER-THAN-16"},
                {"ProductVer", "2.1"},
                {"BlockSize", {{"uint64", 4096}}},
                {"NumberOfBlocks", {{"uint64", 0x100000002ull}}},
                {"LargeNumberOfBlocks", {{"uint64", 0x100000002ull}}}};
  // Leaving the vendor out lets the INQUIRY test see what stands in the field of a volume without
  // one.
  if (vendor) props["VendorID"] = "VVENDOR";
  return {{"class", "REDIVU_VirtualStorageVolume"}, {"properties", props}};
}

TEST(CimVirtualPortScsi, InquiryAndReadCapacity) {
  const std::string ids = std::string(kPort) + "_" + kVport + "_" + kTarget + "_";
  json fixture = storageHost(0, 0);
  // A volume's id names the port, the virtual port and the target, then the LUN field, and ends
  // with the LUN as a decimal number: lun(5) is 5 * 256 = 1280, lun(6) is 1536.
  fixture["instances"].push_back(volume(ids + "0005000000000000:1280", false));
  fixture["instances"].push_back(volume(ids + "0006000000000000:1536"));
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  std::vector<uint8_t> b(36, 0xEE);
  ASSERT_EQ(s.VpSCSIInquiry(kPort, kVport, kTarget, lun(5), b.data(), 36), 0u);
  // The type 0x0C goes into the low five bits and the fill's top three stay: 0xE0 + 0x0C = 0xEC.
  EXPECT_EQ(b[0], 0xEC);
  // "Not Available" is cut to the eight bytes of the vendor field, just as the product below is
  // cut to 16.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[8]), 8), "Not Avai");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[16]), 16), "VPRODUCT-LONGER-");
  // The revision has three characters, so the fourth byte is a zero and not the 0xEE of the fill.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[32]), 4), std::string("2.1\0", 4));
  EXPECT_EQ(b[1], 0xEE);
  std::vector<uint8_t> none(36, 0xEE);
  // A LUN that is not found gives 412 on a virtual port, where SCSIInquiry gives 249.
  EXPECT_EQ(s.VpSCSIInquiry(kPort, kVport, kTarget, lun(7), none.data(), 36), 412u);
  EXPECT_EQ(none, std::vector<uint8_t>(36, 0xEE));
  EXPECT_EQ(s.VpSCSIInquiry(kPort, kVport, kTarget, lun(5), none.data(), 35), 191u);

  std::vector<uint8_t> c(16, 0xEE);
  ASSERT_EQ(s.VpScsiReadCapacity(kPort, kVport, kTarget, lun(5), c.data(), 16), 0u) << "found by 1280";
  // The volume has 0x100000002 blocks. The first word holds 2, the second the block size of 4096,
  // and the eight bytes from offset 8 the whole count.
  EXPECT_EQ(plat::LoadU32(c.data(), 0), 2u) << "the low 32 bits";
  EXPECT_EQ(plat::LoadU32(c.data(), 4), 4096u);
  EXPECT_EQ(plat::LoadU64(c.data(), 8), 0x100000002ull);
  EXPECT_EQ(s.VpScsiReadCapacity(kPort, kVport, kTarget, lun(9), c.data(), 16), 412u);
  EXPECT_EQ(s.VpScsiReadCapacity(kPort, kVport, kTarget, lun(5), c.data(), 15), 191u);
  // A reply the client cannot read: 1, not a thrown failure.
  h.host.server.addFault(unreadable("REDIVU_VirtualStorageVolume", "DeviceID"));
  // The calls above may have left the volumes in the cache. Without this the next call could be
  // served from there and would not meet the unreadable reply.
  cim::GetCimInstanceCache().Clear();
  EXPECT_EQ(s.VpSCSIInquiry(kPort, kVport, kTarget, lun(5), b.data(), 36), 1u);
}

// ---- FCP target mapping ------------------------------------------------------

using MappingBuffer = ListBuffer<RM_TargetMappingEntry>;

json endpoint(const std::string& name, json extra = json::object()) {
  json props = {{"SystemCreationClassName", "OMC_UnitaryComputerSystem"},
                {"SystemName", "storage-host"},
                {"CreationClassName", "REDIVU_SCSIProtocolEndpoint"},
                {"Name", name}};
  // Properties in 'extra' are added to these and replace those of the same name.
  props.update(extra);
  return {{"class", "REDIVU_SCSIProtocolEndpoint"}, {"properties", props}};
}

TEST(CimTargetMapping, OneEntryPerTargetAsTheCountAllows) {
  json fixture = storageHost(0, 0);
  const std::string a = "5000001F2BA0000A", b = "5000001F2BB0000B";
  auto full = [](unsigned fcid, unsigned target, const char* wwnn, const char* device) {
    return json{{"FCID", {{"uint64", fcid}}},
                {"SCSIBusNumber", {{"uint32", 1}}},
                {"SCSITargetNumber", {{"uint32", target}}},
                {"TargetWWNN", wwnn},
                {"IdentifyingDescriptions", {{"string[]", {"os device name"}}}},
                {"OtherIdentifyingInfo", {{"string[]", {device}}}}};
  };
  // An endpoint's name is the port, the target and sometimes a further field, split by colons.
  // These three name one target with the case varied, so they make one entry, filled from the
  // first. The differing FCIDs show which endpoint was used.
  fixture["instances"].push_back(endpoint(lower(kPort) + ":" + a + ":1", full(0x10, 4, "2000001F2BA0000A", "sda")));
  fixture["instances"].push_back(endpoint(std::string(kPort) + ":" + lower(a) + ":2", full(0x11, 5, "0", "sdb")));
  fixture["instances"].push_back(endpoint(std::string(kPort) + ":" + a + ":3", full(0x12, 6, "0", "sdc")));
  // The same target behind another port must not add an entry.
  fixture["instances"].push_back(endpoint("1000001F2BFFFFFF:" + a));
  fixture["instances"].push_back(endpoint(std::string(kPort) + ":" + b));  // no further field, nothing else
  fixture["instances"].push_back(endpoint(kPort));                         // no ':'
  MethodHost h(fixture);
  CimClientApi s = h.Session();

  MappingBuffer four(4);
  ASSERT_EQ(s.GetFcpTargetMapping(str(kPort), four.as<RM_TargetMappingList>()), 0u);
  EXPECT_EQ(four.count(), 2u);
  const RM_TargetMappingEntry first = four.entry(0);
  EXPECT_EQ(first.FcpId.nFcpId, 0x10u) << "the target's first endpoint";
  EXPECT_EQ(first.ScsiId.nSCSIBusNumber, 1u);
  EXPECT_EQ(first.ScsiId.nSCSITargetNumber, 4u);
  EXPECT_STREQ(first.ScsiId.cOSDeviceName, "sda");
  EXPECT_EQ(hex8(first.FcpId.NodeWWN.wwn), "2000001F2BA0000A");
  EXPECT_EQ(hex8(first.FcpId.PortWWN.wwn), a);
  EXPECT_EQ(first.FcpId.FcpLun, 0u);
  // An endpoint without the optional properties still makes an entry. Missing numbers read as all
  // ones, except the FCID, which reads 0xFFFFFFFE; the node name is eight 0xFF bytes and the
  // device name a text.
  const RM_TargetMappingEntry bare = four.entry(1);
  EXPECT_EQ(bare.FcpId.nFcpId, 0xFFFFFFFEu);
  EXPECT_EQ(bare.ScsiId.nSCSIBusNumber, 0xFFFFFFFFu);
  EXPECT_EQ(bare.ScsiId.nSCSITargetNumber, 0xFFFFFFFFu);
  EXPECT_EQ(hex8(bare.FcpId.NodeWWN.wwn), "FFFFFFFFFFFFFFFF");
  EXPECT_STREQ(bare.ScsiId.cOSDeviceName, "Not Available");
  EXPECT_TRUE(four.untouched(2));

  struct Row {
    uint32_t count, status, stored;
  };
  // The count goes in as the room and comes out as the number of targets found, 2 in all three
  // rows. With room for one the first entry is stored and the status is 7; with room for none
  // nothing is stored.
  for (const Row& row : std::vector<Row>{{1, 7, 1}, {2, 0, 2}, {0, 7, 0}}) {
    MappingBuffer list(row.count);
    EXPECT_EQ(s.GetFcpTargetMapping(str(kPort), list.as<RM_TargetMappingList>()), row.status) << row.count;
    EXPECT_EQ(list.count(), 2u) << row.count;
    // The loop goes one entry beyond the caller's count, so a write past the end of the list would
    // show too.
    for (uint32_t i = 0; i <= row.count; ++i) EXPECT_EQ(list.untouched(i), i >= row.stored) << row.count << " " << i;
  }

  // A NIC port: the converged endpoints name none of it.
  const ConvergedPorts cna = convergedPorts();
  MethodHost c(baseHost(cimsim::BaseHost::Converged));
  CimClientApi t = c.Session();
  MappingBuffer nic(2);
  EXPECT_EQ(t.GetFcpTargetMapping(str(cna.nic0), nic.as<RM_TargetMappingList>()), 0u);
  // The count went in as 2, so the zero was written by the call. Finding no target is a success
  // here, not an error.
  EXPECT_EQ(nic.count(), 0u);
  EXPECT_EQ(c.Count("EnumerateInstances", "VIVOVUZ_SCSIProtocolEndpoint"), 1u);
}

TEST(CimTargetMapping, BadAnswers) {
  {
    MethodHost h(storageHost(0, 0));
    h.host.server.setRefusing(true);
    CimClientApi s = h.Session();
    MappingBuffer list(2);
    EXPECT_EQ(s.GetFcpTargetMapping(str(kPort), list.as<RM_TargetMappingList>()), 429u);
    // A host that refuses the connection leaves the count at the caller's value, so the count
    // means something only after the mapping itself was read.
    EXPECT_EQ(list.count(), 2u);
    EXPECT_TRUE(list.untouched(0));
  }
  json fixture = storageHost(0, 0);
  fixture["instances"].push_back(endpoint(std::string(kPort) + ":5000001F2BA0000A"));
  // The first endpoint has no FCID and is handled without trouble; this one has it, and the fault
  // below changes its type from uint64 to uint32. The failure thus comes when one entry is already
  // stored.
  fixture["instances"].push_back(endpoint(std::string(kPort) + ":5000001F2BB0000B", {{"FCID", {{"uint64", 1}}}}));
  MethodHost h(fixture);
  h.host.server.addFault([] {
    cimsim::Fault f = fault("wrongType", "EnumerateInstances", "REDIVU_SCSIProtocolEndpoint");
    f.property = "FCID";
    f.type = "uint32";
    return f;
  }());
  CimClientApi s = h.Session();
  MappingBuffer list(4);
  // Unlike VpSCSIInquiry, which turns an unreadable reply into status 1, this call lets the
  // exception through. ADD_FAILURE reports a call that returns normally, and the exception's code
  // has to map to 401.
  try {
    s.GetFcpTargetMapping(str(kPort), list.as<RM_TargetMappingList>());
    ADD_FAILURE() << "no exception";
  } catch (const kvtcim::CIMException& e) {
    EXPECT_EQ(cim::MapCimStatusToRmStatus(e.getCode()), 401u);
  }
  // The number of targets is written after the endpoints have been gone through, so an exception
  // on the way leaves the 4 that went in.
  EXPECT_EQ(list.count(), 4u) << "the count keeps its value";
  EXPECT_FALSE(list.untouched(0)) << "the entry stored before stays";
  EXPECT_TRUE(list.untouched(1));
}

}  // namespace
}  // namespace scsitest
