// Targets and LUNs over CIM: the targets a port's endpoints name, the LUN
// list between a port and a target with its mask bytes and the providers'
// LUN fields, and the volumes seen through a virtual port.
#include "CimPortMethodTest.h"

using namespace cimtest;
using cim::CimClientApi;
using kvtcim::Array;
using kvtcim::CIMInstance;

namespace {

using NodeBuffer = ListBuffer<RM_NodeInfoEntry>;
using LunBuffer = ListBuffer<RM_LunEntry>;

json endpoint(const std::string& name, const std::string& targetNode = "") {
  json props = {{"SystemCreationClassName", "OMC_UnitaryComputerSystem"},
                {"SystemName", "fc-host"},
                {"CreationClassName", "REDIVU_SCSIProtocolEndpoint"},
                {"Name", name}};
  if (!targetNode.empty()) props["TargetWWNN"] = targetNode;
  return {{"class", "REDIVU_SCSIProtocolEndpoint"}, {"properties", props}};
}

TEST(CimTargets, OneEntryPerTargetOfThePort) {
  const FcPorts ports = fcPorts();
  const simhw::Lab lab = cimsim::baseLab(cimsim::BaseHost::Fc);
  const simhw::Target& t0 = lab.adapters[0].ports[0].functions[0].fc.targets[0];
  json fixture = baseHost(cimsim::BaseHost::Fc);
  // A second path to the first target (in small letters), another port's,
  // a ':'-less name; four more targets without a device name or node WWN.
  fixture["instances"].push_back(endpoint(lower(ports.port0) + ":" + lower(cimsim::wwnHex(t0.wwpn)) + ":1"));
  fixture["instances"].push_back(endpoint(ports.port1 + ":5000001F2BF00001"));
  fixture["instances"].push_back(endpoint(ports.port0));
  for (int i = 1; i <= 4; ++i)
    fixture["instances"].push_back(endpoint(ports.port0 + ":5000001F2BF0000" + std::to_string(i) + ":lun"));
  MethodHost h(fixture);
  CimClientApi s = h.Session();

  NodeBuffer four(4);
  ASSERT_EQ(s.GetTargetInfo(str(ports.port0), four.as<RM_NodeInfoList>()), 0u);
  EXPECT_EQ(four.count(), 6u) << "two lab targets and four more, each once";
  const RM_NodeInfoEntry first = four.entry(0);
  EXPECT_EQ(hex8(first.FcpId.PortWWN.wwn), cimsim::wwnHex(t0.wwpn));
  EXPECT_EQ(hex8(first.FcpId.NodeWWN.wwn), cimsim::wwnHex(t0.wwnn));
  EXPECT_EQ(first.FcpId.nFcpId, t0.portId);
  EXPECT_EQ(first.ScsiId.nSCSITargetNumber, t0.scsiTarget);
  EXPECT_STREQ(first.ScsiId.cOSDeviceName, "vmhba0");
  EXPECT_EQ(first.NodeState, 2u);
  EXPECT_EQ(first.Type, 0u);
  const RM_NodeInfoEntry bare = four.entry(2);
  EXPECT_EQ(hex8(bare.FcpId.PortWWN.wwn), "5000001F2BF00001");
  EXPECT_STREQ(bare.ScsiId.cOSDeviceName, "Not Available");
  EXPECT_EQ(hex8(bare.FcpId.NodeWWN.wwn), "0000000000000000");
  EXPECT_EQ(four.bytes[8 + 4 * sizeof(RM_NodeInfoEntry)], 0xEE) << "nothing past the buffer";

  NodeBuffer one(1);
  EXPECT_EQ(s.GetTargetInfo(str(ports.port0), one.as<RM_NodeInfoList>()), 7u);
  EXPECT_EQ(one.count(), 6u);
  EXPECT_EQ(hex8(one.entry(0).FcpId.PortWWN.wwn), cimsim::wwnHex(t0.wwpn));

  NodeBuffer other(4);
  ASSERT_EQ(s.GetTargetInfo(str(ports.port1), other.as<RM_NodeInfoList>()), 0u);
  EXPECT_EQ(other.count(), 2u) << "its lab target and the added one";
  EXPECT_EQ(s.GetTargetInfo("FFFFFFFFFFFFFFFF", other.as<RM_NodeInfoList>()), 1u) << "no such port";

  MethodHost w(baseHost(cimsim::BaseHost::Fc));
  w.host.server.addFault(unreadable("REDIVU_SCSIProtocolEndpoint", "TargetWWNN"));
  CimClientApi u = w.Session();
  throwsFailed([&] { u.GetTargetInfo(str(ports.port0), four.as<RM_NodeInfoList>()); });
}

TEST(CimLuns, EachLunOnceWithTheProvidersFieldAndItsMaskBytes) {
  struct Row {
    const char* what;
    json fixture;
    cimsim::BaseHost lab;
    size_t function;
    uint8_t secondLun;  // byte 1 of the second entry's FCP LUN (LUN 1)
  };
  const std::vector<Row> rows = {
      {"2.0.10: four digits", fcHostOfProvider(2, 10), cimsim::BaseHost::Fc, 0, 1},
      {"3.0.0: three of sixteen", baseHost(cimsim::BaseHost::Fc), cimsim::BaseHost::Fc, 0, 0},
      {"1.2.22: three of sixteen", baseHost(cimsim::BaseHost::OlderFc), cimsim::BaseHost::OlderFc, 0, 0},
      {"converged: four digits", baseHost(cimsim::BaseHost::Converged), cimsim::BaseHost::Converged, 2, 1},
  };
  for (Row row : rows) {
    const simhw::Lab lab = cimsim::baseLab(row.lab);
    const simhw::Function& f = lab.adapters[0].ports[0].functions[row.function];
    const simhw::Target& t = f.fc.targets.at(0);
    const std::string port = cimsim::wwnHex(f.fc.wwpn), target = cimsim::wwnHex(t.wwpn);
    // The second LUN is masked.
    for (json& i : row.fixture["instances"]) {
      json& props = i["properties"];
      if (props.contains("DeviceID") && props["DeviceID"] == port + "_" + target + "_0001000000000000")
        props["MaskingState"] = "1";
    }
    MethodHost h(row.fixture);
    CimClientApi s = h.Session();
    LunBuffer luns(8);
    ASSERT_EQ(s.GetLunList(port.c_str(), target.c_str(), luns.as<RM_LunList>()), 0u) << row.what;
    EXPECT_EQ(luns.count(), t.luns.size()) << row.what << ": a disk is also a storage extent, counted once";
    EXPECT_EQ(plat::LoadU32(luns.bytes.data(), 4), 0u) << "flags";
    const RM_LunEntry e0 = luns.entry(0);
    EXPECT_EQ(std::vector<uint8_t>(e0.fcpLun, e0.fcpLun + 8), std::vector<uint8_t>(8, 0)) << row.what;
    EXPECT_EQ(e0.state, 1);
    EXPECT_EQ(e0.unmask, 1);
    EXPECT_EQ(luns.bytes[8 + t.luns.size() * sizeof(RM_LunEntry)], 0) << "the caller's entries cleared";
    if (t.luns.size() < 2) continue;
    const RM_LunEntry e1 = luns.entry(1);
    EXPECT_EQ(e1.fcpLun[1], row.secondLun) << row.what;
    EXPECT_EQ(e1.state, 0) << "masked";
    EXPECT_EQ(e1.unmask, 0);
  }
}

TEST(CimLuns, FieldWidthsStatusesAndTheOldProvidersCap) {
  const FcPorts ports = fcPorts();
  const simhw::Lab lab = cimsim::baseLab(cimsim::BaseHost::Fc);
  const std::string t0 = cimsim::wwnHex(lab.adapters[0].ports[0].functions[0].fc.targets[0].wwpn);
  const std::string t1 = cimsim::wwnHex(lab.adapters[0].ports[1].functions[0].fc.targets[0].wwpn);
  json fixture = fcHostOfProvider(2, 10);
  // A virtual port's volume between them, never listed; a tape drive LUN.
  fixture["instances"].push_back({{"class", "REDIVU_VirtualStorageVolume"},
                                  {"properties",
                                   {{"CreationClassName", "REDIVU_VirtualStorageVolume"},
                                    {"DeviceID", ports.port0 + "_" + t0 + "_0009000000000000"},
                                    {"MaskingState", "0"}}}});
  fixture["instances"].push_back({{"class", "CIM_TapeDrive"},
                                  {"properties",
                                   {{"CreationClassName", "CIM_TapeDrive"},
                                    {"DeviceID", ports.port0 + "_" + t0 + "_0004000000000000"},
                                    {"MaskingState", "0"}}}});
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  LunBuffer two(2);
  EXPECT_EQ(s.GetLunList(ports.port0.c_str(), t0.c_str(), two.as<RM_LunList>()), 191u);
  EXPECT_EQ(two.count(), 3u) << "two disks and the tape, not the virtual volume";
  EXPECT_EQ(two.entry(1).fcpLun[1], 1);
  LunBuffer room(8);
  struct Status {
    std::string port, target;
    uint32_t status;
  };
  for (const Status& row : std::vector<Status>{
           {ports.port0, "5000001F2BFFFFFF", 27}, {"1000001F2BFFFFFF", t0, 22}, {ports.port0, t1, 38}}) {
    EXPECT_EQ(s.GetLunList(row.port.c_str(), row.target.c_str(), room.as<RM_LunList>()), row.status) << row.target;
    EXPECT_EQ(room.count(), 0u);
  }
  EXPECT_EQ(h.Count("EnumerateInstances", "CIM_StorageExtent"), 1u) << "the cache serves the later lists";

  // An old provider (2.x.22) with 200 LUNs behind one target: 128 of them.
  const simhw::Lab big = simhw::LabBuilder().fcAdapter("fc0", 0xE200, 1).targets(0, 1, 200).build();
  cimsim::HostProfile p;
  p.hostName = "big-host";
  p.user = kUser;
  p.password = kPassword;
  p.providerMajor = 2;
  p.providerRevision = 22;
  for (const auto& [revision, count] : std::vector<std::pair<uint16_t, uint32_t>>{{22, 128}, {23, 200}}) {
    p.providerRevision = revision;
    MethodHost b(cimsim::fixtureFromLab(big, p));
    CimClientApi t = b.Session();
    LunBuffer all(200);
    const std::string port = cimsim::wwnHex(big.adapters[0].ports[0].functions[0].fc.wwpn);
    const std::string target = cimsim::wwnHex(big.adapters[0].ports[0].functions[0].fc.targets[0].wwpn);
    ASSERT_EQ(t.GetLunList(port.c_str(), target.c_str(), all.as<RM_LunList>()), 0u);
    EXPECT_EQ(all.count(), count) << revision;
    EXPECT_EQ(all.entry(199).fcpLun[1], 199) << "every entry written";
  }

  MethodHost w(baseHost(cimsim::BaseHost::Fc));
  w.host.server.addFault(unreadable("CIM_StorageExtent", "DeviceID"));
  CimClientApi u = w.Session();
  throwsFailed([&] { u.GetLunList(ports.port0.c_str(), t0.c_str(), room.as<RM_LunList>()); });
}

TEST(CimLuns, StorageDevicesAndTheVirtualPortsVolumes) {
  // Without a tape drive class the last enumeration fails, and so does the
  // whole (the disks were read).
  json tapeless = baseHost(cimsim::BaseHost::Fc);
  removeClass(tapeless, "CIM_TapeDrive");
  MethodHost h(tapeless);
  CimClientApi s = h.Session();
  Array<CIMInstance> devices;
  EXPECT_EQ(s.EnumerateAllStorageDevices(devices), 411u);
  EXPECT_EQ(devices.size(), 2u * 5u) << "every disk as an extent and as a disk";
  LunBuffer luns(8);
  const FcPorts ports = fcPorts();
  EXPECT_EQ(s.GetLunList(ports.port0.c_str(), ports.port1.c_str(), luns.as<RM_LunList>()), 411u);
  EXPECT_EQ(luns.count(), 8u) << "untouched";

  MethodHost v(methodHost("vports"));
  CimClientApi t = v.Session();
  Array<CIMInstance> volumes;
  ASSERT_EQ(t.VpScsiReportLUNs("1000001F2BA00001", "5000001F2BE00001", "2801001F2BA00001", volumes), 0u);
  ASSERT_EQ(volumes.size(), 1u);
  EXPECT_NE(prop(volumes[0], "DeviceID").find("_0001000000000000"), std::string::npos);
  EXPECT_EQ(t.VpScsiReportLUNs("1000001F2BA00001", "5000001F2BE00001", "2803001F2BA00001", volumes), 0u);
  EXPECT_EQ(volumes.size(), 1u) << "nothing for another virtual port";
  v.host.server.addFault(unreadable("REDIVU_VirtualStorageVolume", "DeviceID"));
  cim::GetCimInstanceCache().Clear();
  throwsFailed([&] { t.VpScsiReportLUNs("1000001F2BA00001", "5000001F2BE00001", "2801001F2BA00001", volumes); });

  EXPECT_EQ(CimClientApi::Swap2(0x0102), 0x0201);
  EXPECT_EQ(CimClientApi::Swap4(0x01020304u), 0x04030201u);
}

}  // namespace
