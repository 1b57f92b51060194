// The storage wrappers over CIM: the attempt rules of the pass-through
// wrappers, the texts they make of their WWNs, the boot BIOS switch by
// port type, the LUN attributes from a LUN's storage device, and the link,
// priority and virtual-port REPORT LUNS wrappers.
#include "CimWrapperTest.h"
#include "cimsim/StorageFixtures.h"

using namespace cimtest;
using namespace cim;

namespace storagewrapperstest {
namespace {

constexpr const char* kVportsPort = "1000001F2BA00001";
constexpr const char* kVportOne = "2801001F2BA00001";

TEST(CimStorageWrappers, AttemptRules) {
  const FcPorts ports = fcPorts();
  {
    // Two targets for a list of one: 7 is final.
    MethodHost h(baseHost(cimsim::BaseHost::Fc));
    ListBuffer<RM_NodeInfoEntry> room(1);
    EXPECT_EQ(CimGetAllNodeInfo(entryOf(h), portId(ports.port0), room.as<RM_NodeInfoList>()), 7u);
    EXPECT_EQ(h.Count("EnumerateInstances", "REDIVU_SCSIProtocolEndpoint"), 1u);
  }
  {
    // Another failure is tried once more.
    MethodHost h(baseHost(cimsim::BaseHost::Fc));
    cimsim::Fault f = fault("cimError", "EnumerateInstances", "REDIVU_SCSIProtocolEndpoint", 6);
    f.when = "once";
    h.host.server.addFault(f);
    ListBuffer<RM_NodeInfoEntry> room(4);
    EXPECT_EQ(CimGetAllNodeInfo(entryOf(h), portId(ports.port0), room.as<RM_NodeInfoList>()), 0u);
    EXPECT_EQ(room.count(), 2u);
    EXPECT_EQ(h.Count("EnumerateInstances", "REDIVU_SCSIProtocolEndpoint"), 2u);
  }
  {
    // A single attempt: the association's CIM error 6 is the answer.
    MethodHost h(methodHost("vports"));
    h.host.server.addFault(fault("cimError", "Associators", "", 6));
    ListBuffer<RM_VirtualPortEntry> room(4, 4);
    EXPECT_EQ(CimVPList(entryOf(h), portId(kVportsPort), room.as<RM_VirtualPortList>()), 412u);
    EXPECT_EQ(h.Count("Associators"), 1u);
  }
  {
    // REPORT LUNS: 191 ends the attempts, with a length that has room for
    // every device of the host; the list then holds the pair's LUNs, as
    // many as the LUN list counts.
    MethodHost h(baseHost(cimsim::BaseHost::Fc));
    const simhw::Lab lab = cimsim::baseLab(cimsim::BaseHost::Fc);
    const HBA_WWN target = portId(cimsim::wwnHex(lab.adapters[0].ports[0].functions[0].fc.targets[0].wwpn));
    std::vector<uint8_t> small(12, 0);
    EXPECT_EQ(CimScsiReportLUNs(entryOf(h), portId(ports.port0), target, small.data(), 12), 191u);
    const uint32_t needed = uint32_t{small[2]} << 8 | small[3];
    std::vector<uint8_t> whole(8 + needed, 0);
    ASSERT_EQ(CimScsiReportLUNs(entryOf(h), portId(ports.port0), target, whole.data(), 8 + needed), 0u);
    ListBuffer<RM_LunEntry> luns(1);
    EXPECT_EQ(CimGetLunList(entryOf(h), portId(ports.port0), target, luns.as<RM_LunList>()), 191u);
    EXPECT_EQ(luns.count(), 2u);
    EXPECT_EQ(whole[3], 8 * luns.count());
    EXPECT_GT(needed, 8 * luns.count()) << "the host has devices of other pairs";
  }
}

TEST(CimStorageWrappers, VirtualPortCommandsTakeEachWwnsText) {
  // The volume names port, virtual port and target by their own WWNs.
  json fixture = cimsim::storageFixture({}, kUser, kPassword);
  fixture["instances"].push_back(
      {{"class", "REDIVU_VirtualStorageVolume"},
       {"properties",
        {{"SystemCreationClassName", "OMC_UnitaryComputerSystem"},
         {"SystemName", "storage-host"},
         {"CreationClassName", "REDIVU_VirtualStorageVolume"},
         {"DeviceID", "1000000000000001_2000000000000002_5000000000000003_0005000000000000:1280"},
         {"DeviceType", {{"uint16", 0}}},
         {"VendorID", "VVENDOR"},
         {"BlockSize", {{"uint64", 512}}},
         {"NumberOfBlocks", {{"uint64", 77}}}}}});
  MethodHost h(fixture);
  const HBA_WWN port = portId("1000000000000001"), vport = portId("2000000000000002"),
                target = portId("5000000000000003");
  std::vector<uint8_t> inquiry(36, 0);
  ASSERT_EQ(CimVpScsiInquiry(entryOf(h), port, vport, target, 0x0500, inquiry.data(), 36), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&inquiry[8]), 7), "VVENDOR");
  std::vector<uint8_t> capacity(16, 0);
  ASSERT_EQ(CimVpScsiReadCapacity(entryOf(h), port, vport, target, 0x0500, capacity.data(), 16), 0u);
  EXPECT_EQ(plat::LoadU32(capacity.data(), 0), 77u);
  // Another target's text names no volume.
  EXPECT_EQ(CimVpScsiInquiry(entryOf(h), port, vport, portId("5000000000000009"), 0x0500, inquiry.data(), 36), 412u);
}

TEST(CimStorageWrappers, BootBiosByPortType) {
  const ConvergedPorts cna = convergedPorts();
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  ASSERT_EQ(CimSetBootBiosState(entryOf(h), portId(cna.nic0Mac), 1), 0u);
  std::vector<json> calls = h.Requests("InvokeMethod", "EnableBootBIOS");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].dump().find(cna.nic0), std::string::npos) << "the NIC port, found by its 12 digits";

  const FcPorts fc = fcPorts();
  MethodHost f(baseHost(cimsim::BaseHost::Fc));
  ASSERT_EQ(CimSetBootBiosState(entryOf(f), portId(fc.port0), 0), 0u);
  calls = f.Requests("InvokeMethod", "DisableBootBIOS");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].dump().find(fc.port0), std::string::npos);
}

// ---- LUN attributes -------------------------------------------------------------

struct LunHost {
  explicit LunHost(const std::function<void(json&)>& edit) : fixture(cimsim::storageFixture({}, kUser, kPassword)) {
    for (json* d : instancesOf(fixture, "REDIVU_LogicalDisk"))
      if ((*d)["properties"].value("DeviceID", "").find("_0001000000000000") != std::string::npos)
        edit((*d)["properties"]);
  }
  uint32_t read(RM_LunAttributes& r) {
    MethodHost h(fixture);
    cimsim::StorageHostSpec spec;
    return CimGetLunAttributes(entryOf(h), portId(spec.port), portId(spec.target), 0x0100, &r);
  }
  json fixture;
};

TEST(CimLunAttributesWrapper, DescriptionTypeCapacityMaskingAndName) {
  struct Row {
    const char* description;
    std::string inquiry;  // bytes 8-35 as text, NULs as '.'
  };
  const Row rows[] = {
      {"VENDOR01  PRODUCT-SIXTEEN! Revision 1234 Serial 99", "VENDOR01PRODUCT-SIXTEEN!1234"},
      {"VENDOR123 PRODUCT Revision 1 Serial 9", std::string(28, '.')},
      {"KVT DISK Revision 1.0", "KVT.....DISK................"},  // no " Serial": no revision
      {"KVT DISK Revision 1.0 Serial 5", "KVT.....DISK............1.0."},
      {"KVT PRODUCT-SEVENTEEN Revision 1 Serial 9", "KVT....................."},
  };
  for (const Row& row : rows) {
    LunHost host([&](json& p) { p["Description"] = row.description; });
    RM_LunAttributes r;
    std::memset(&r, 0xEE, sizeof r);
    ASSERT_EQ(host.read(r), 0u) << row.description;
    std::string text(reinterpret_cast<char*>(&r.InquiryData[8]), 28);
    for (char& c : text)
      if (c == '\0') c = '.';
    EXPECT_EQ(text, row.inquiry.substr(0, 28) + std::string(28 - std::min<size_t>(28, row.inquiry.size()), '.'))
        << row.description;
  }

  LunHost host([](json& p) {
    p["MaskingState"] = {{"uint8", 0}};
    p["Capacity"] = "512 MB";
    p["DeviceType"] = {{"uint16", 13}};
    p["IdentifyingDescriptions"] = {{"string[]", {"Other", "os device NAME", "SCSI inquiry"}}};
    p["OtherIdentifyingInfo"] = {{"string[]", {"x", "vmhba3:C0:T1:L1", "y"}}};
  });
  RM_LunAttributes r;
  ASSERT_EQ(host.read(r), 0u);
  EXPECT_EQ(r.Unmasked, 1);
  EXPECT_EQ(field(r.Capacity), "512 MB");
  EXPECT_EQ(r.InquiryData[0], 13);
  EXPECT_EQ(r.BlockSize, 512u);
  EXPECT_EQ(r.NumberOfBlocks, 1000001u);
  EXPECT_EQ(field(r.OSDeviceName), "vmhba3:C0:T1:L1");

  LunHost masked([](json& p) {
    p["MaskingState"] = {{"uint8", 1}};
    p["DeviceType"] = {{"uint32", 13}};
    p.erase("BlockSize");
  });
  ASSERT_EQ(masked.read(r), 0u);
  EXPECT_EQ(r.Unmasked, 0);
  EXPECT_EQ(r.InquiryData[0], 31) << "a DeviceType of another type";
  EXPECT_EQ(r.BlockSize, 0u);
  EXPECT_EQ(field(r.OSDeviceName), "Not Available");

  LunHost wrong([](json& p) { p["NumberOfBlocks"] = "1000"; });
  EXPECT_EQ(wrong.read(r), 1u) << "a property of another type";
  LunHost none([](json& p) { p["DeviceID"] = "1000001F2BA1FFFF_5000001F2BB1FFFF_0001000000000000"; });
  EXPECT_EQ(none.read(r), 249u);
}

// ---- Priority levels ---------------------------------------------------------------

struct PriorityHost {
  PriorityHost() : fixture(baseHost(cimsim::BaseHost::Fc)), port(fcPorts().port0) {}
  json& setting() { return instanceWith(fixture, "REDIVU_PriorityLevelSettingData", "ElementName", "Priority " + port)["properties"]; }
  json& fcPort() { return instanceWith(fixture, "REDIVU_FCPort", "DeviceID", port)["properties"]; }
  json fixture;
  std::string port;
};

TEST(CimPriorityLevels, ListedLevels) {
  PriorityHost p;
  p.setting()["PriorityValue"] = {{"uint32", 50}};
  MethodHost h(p.fixture);
  RM_PriorityLevelList list;
  std::memset(&list, 0xEE, sizeof list);
  ASSERT_EQ(CimGetPriorityLevelList(entryOf(h), portId(p.port), &list), 0u);
  EXPECT_EQ(list.CurrentPriority, 50u);
  EXPECT_EQ(list.Count, 3u);
  EXPECT_EQ(hexBytes(list.Ranges[0], 6), "2A01552B7F56");
  EXPECT_EQ(list.Reserved8[0], 0xEEEEEEEEu) << "bytes 8-15 are not written";
  EXPECT_EQ(list.Ranges[3][0], 0xEE);

  // Five levels and a shorter high array: at most four, the shorter array.
  PriorityHost q;
  q.setting()["LowRangeVal"] = {{"uint8[]", {1, 10, 20, 30, 40}}};
  q.setting()["HighRangeVal"] = {{"uint8[]", {9, 19, 29, 39, 49}}};
  MethodHost j(q.fixture);
  std::memset(&list, 0xEE, sizeof list);
  ASSERT_EQ(CimGetPriorityLevelList(entryOf(j), portId(q.port), &list), 0u);
  EXPECT_EQ(list.Count, 4u);
  EXPECT_EQ(list.Ranges[4][0], 0xEE);
  q.setting()["HighRangeVal"] = {{"uint8[]", {9, 19}}};
  MethodHost k(q.fixture);
  ASSERT_EQ(CimGetPriorityLevelList(entryOf(k), portId(q.port), &list), 0u);
  EXPECT_EQ(list.Count, 2u);

  // The link down first, whatever the setting data.
  PriorityHost down;
  down.fcPort()["OperationalStatus"] = {{"uint16[]", {3, 2}}};
  MethodHost d(down.fixture);
  std::memset(&list, 0xEE, sizeof list);
  EXPECT_EQ(CimGetPriorityLevelList(entryOf(d), portId(down.port), &list), 351u);

  // No setting data: the frame-call status when it is a failure, else 412;
  // the list untouched.
  struct Row {
    json frameCallStatus;
    uint32_t status;
  };
  for (const Row& row : {Row{{{"uint32", 376}}, 376u}, Row{{{"uint32", 0}}, 412u}, Row{nullptr, 412u}}) {
    PriorityHost none;
    removeInstancesOf(none.fixture, "REDIVU_PriorityLevelSettingData");
    if (!row.frameCallStatus.is_null()) none.fcPort()["LunLevelFrameCallStatus"] = row.frameCallStatus;
    MethodHost n(none.fixture);
    std::memset(&list, 0xEE, sizeof list);
    EXPECT_EQ(CimGetPriorityLevelList(entryOf(n), portId(none.port), &list), row.status);
    EXPECT_EQ(list.CurrentPriority, 0xEEEEEEEEu);
  }
}

TEST(CimPriorityLevels, SetByLevelOrValue) {
  struct Row {
    const char* text;
    std::vector<unsigned> low, high;
    uint32_t status;
    const char* level;  // the PriorityLevel written, or null
    int value;          // the PriorityValue written, or -1
  };
  const Row rows[] = {
      {"BwayPriority=50", {1, 43, 86}, {42, 85, 127}, 0, "Medium", -1},
      {"BwayPriority=127", {1, 43, 86}, {42, 85, 127}, 0, "High", -1},
      {"BwayPriority=0", {1, 43, 86}, {42, 85, 127}, 4, nullptr, -1},
      {"BwayPriority=100", {1, 64}, {63, 127}, 0, "High", -1},
      {"BwayPriority=10", {1, 64}, {63, 127}, 0, "Low", -1},
      {"BwayPriority=0x40", {1}, {127}, 0, nullptr, 64},
      {"BwayPriority=200", {}, {}, 0, nullptr, 200},
      {"BwayPriority=", {1, 43, 86}, {42, 85, 127}, 4, nullptr, -1},
  };
  for (const Row& row : rows) {
    PriorityHost p;
    p.setting()["LowRangeVal"] = {{"uint8[]", row.low}};
    p.setting()["HighRangeVal"] = {{"uint8[]", row.high}};
    MethodHost h(p.fixture);
    EXPECT_EQ(CimSetBwayPriority(entryOf(h), portId(p.port), row.text), row.status) << row.text;
    const std::vector<json> modified = h.Requests("ModifyInstance");
    ASSERT_EQ(modified.size(), row.level || row.value >= 0 ? 1u : 0u) << row.text;
    if (modified.empty()) continue;
    const json& sent = modified[0]["properties"];
    if (row.level)
      EXPECT_EQ(sent["PriorityLevel"], row.level) << row.text << sent.dump();
    else
      EXPECT_EQ(sent["PriorityValue"], std::to_string(row.value)) << row.text << sent.dump();
  }
}

// ---- Virtual-port REPORT LUNS and link reconfiguration ------------------------------

TEST(CimVirtualPortReportLuns, LengthFirstThenTheLuns) {
  MethodHost h(methodHost("vports"));
  const HBA_WWN port = portId(kVportsPort), vport = portId(kVportOne), target = portId("5000001F2BE00002");
  std::vector<uint8_t> b(32, 0);
  ASSERT_EQ(CimVpScsiReportLUNs(entryOf(h), port, target, vport, b.data(), 32), 0u);
  EXPECT_EQ(hexBytes(b.data(), 32), "00000018000000000000000000000000000100000000000000020000000000" "00");
  std::vector<uint8_t> small(24, 0);
  EXPECT_EQ(CimVpScsiReportLUNs(entryOf(h), port, vport, target, small.data(), 24), 191u) << "either order";
  EXPECT_EQ(hexBytes(small.data(), 24), "00000018" + std::string(40, '0'));
  h.host.server.addFault(unreadable("REDIVU_VirtualStorageVolume", "DeviceID"));
  GetCimInstanceCache().Clear();
  EXPECT_EQ(CimVpScsiReportLUNs(entryOf(h), port, vport, target, small.data(), 24), 1u);
}

TEST(CimLinkReConfigWrappers, ReadAndSetThrough) {
  const ConvergedPorts cna = convergedPorts();
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  RM_PortLinkReConfigInfo info{};
  ASSERT_EQ(CimGetPortLinkReConfigInfo(entryOf(h), portId(cna.nic0), &info), 0u);
  EXPECT_EQ(info.ActiveId, 1u);
  EXPECT_EQ(info.ConfiguredId, 2u);
  EXPECT_EQ(info.Count, 3u);
  EXPECT_EQ(field(info.Configs[2].Description), "1 x 100G");
  ASSERT_EQ(CimSetPortLinkReConfigInfo(entryOf(h), portId(cna.nic0), 4, 0x100), 0u) << "only the low byte counts";
  const std::vector<json> modified = h.Requests("ModifyInstance");
  ASSERT_EQ(modified.size(), 1u);
  EXPECT_EQ(modified[0]["properties"]["LinkID"], "4") << modified[0].dump();
}

}  // namespace
}  // namespace storagewrapperstest
