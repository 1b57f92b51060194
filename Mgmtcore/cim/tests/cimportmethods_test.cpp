// Port classification, the provider's version and the lookups from a port
// to its adapter against the stand-in: the base and mixed hosts, and the
// method hosts whose DeviceIDs and serial keys nest.
#include <cstring>

#include "CimMethodTest.h"

using namespace cimtest;
using cim::CimClientApi;

namespace {

constexpr uint32_t kUnset = 0xABCD;

TEST(CimPortType, ClassifiesByTheFirstPortWhoseClassDecides) {
  const simhw::Lab lab = mixedLab();
  const ConvergedPorts cna = convergedPorts(lab, 1);
  const std::string fc = cimsim::wwnHex(lab.adapters[0].ports[0].functions[0].fc.wwpn);
  MethodHost h(mixedHost());
  CimClientApi s = h.Session();
  struct Row {
    std::string port;
    uint32_t status, type;
  };
  const std::vector<Row> rows = {
      {fc, 0, 0},
      {cna.fcoe0, 0, 2},
      {cna.nic0Mac, 0, 3},
      {cna.nic0, 0, 3},
      {cna.iscsi0Mac, 1, kUnset},  // only the iSCSI function holds it
      {"02" + cna.nic0Mac.substr(2, 8), 1, kUnset},  // only virtual functions hold it
      {"FFFFFFFFFFFFFFFF", 1, kUnset},
      {"", 1, kUnset},
  };
  for (const Row& row : rows) {
    uint32_t type = kUnset;
    EXPECT_EQ(s.GetPortType(str(row.port), type), row.status) << row.port;
    EXPECT_EQ(type, row.type) << row.port;
  }
  // Upper-case digits only: the lower-case text of an FC port is no match.
  std::string lower = fc;
  for (char& c : lower) c = static_cast<char>(std::tolower(c));
  uint32_t type = kUnset;
  EXPECT_EQ(s.GetPortType(str(lower), type), 1u);
  EXPECT_EQ(type, kUnset);
  EXPECT_EQ(h.Count("EnumerateInstances", "CIM_LogicalPort"), 1u) << "every classification served by one enumeration";
}

TEST(CimPortType, NestedDeviceIdsAndTheCache) {
  json fixture = methodHost("classify");
  fixture["instances"].push_back({{"class", "REDIVU_BootBIOSService"},
                                  {"properties",
                                   {{"SystemCreationClassName", "OMC_UnitaryComputerSystem"},
                                    {"SystemName", "classify-host"},
                                    {"CreationClassName", "REDIVU_BootBIOSService"},
                                    {"Name", "REDIVU_BootBIOSService"}}}});
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  uint32_t type = kUnset;
  EXPECT_EQ(s.GetPortType("SHARED0001", type), 0u);
  EXPECT_EQ(type, 3u) << "the iSCSI function listed first is passed over";
  EXPECT_EQ(s.GetPortType("10000000AA000001", type), 0u);
  EXPECT_EQ(type, 2u) << "the FCoE port listed before the FC port decides";
  type = kUnset;
  EXPECT_EQ(s.GetPortType("ONLYVF0001", type), 1u) << "an SR-IOV function, its Description in lower case";
  EXPECT_EQ(s.GetPortType("10000000AA000002", type), 1u) << "a port without CreationClassName";
  EXPECT_EQ(type, kUnset);
  EXPECT_EQ(h.Count("EnumerateInstances", "CIM_LogicalPort"), 1u);
  // A provider method that changes the host drops its cached ports.
  kvtcim::Array<kvtcim::CIMParamValue> in, out;
  kvtcim::CIMValue rc;
  kvtcim::CIMInstance service;
  ASSERT_EQ(s.FirstInstanceOf("REDIVU_BootBIOSService", service), 0u);
  EXPECT_NE(s.CIMInvokeMethod(service.getPath(), "Missing", in, out, rc, 20000, cim::kCimCacheInvalidate), 0u);
  EXPECT_EQ(s.GetPortType("SHARED0001", type), 0u);
  EXPECT_EQ(h.Count("EnumerateInstances", "CIM_LogicalPort"), 1u) << "a failed invoke keeps the cache";
  ASSERT_EQ(s.CIMInvokeMethod(service.getPath(), "GetBootBIOSStatus", in, out, rc, 20000, cim::kCimCacheInvalidate),
            0u);
  EXPECT_EQ(s.GetPortType("SHARED0001", type), 0u);
  EXPECT_EQ(h.Count("EnumerateInstances", "CIM_LogicalPort"), 2u);
}

TEST(CimPortType, RefusedHostGives429) {
  MethodHost h(baseHost(cimsim::BaseHost::Fc));
  h.host.server.setRefusing(true);
  CimClientApi s = h.Session();
  uint32_t type = kUnset;
  EXPECT_EQ(s.GetPortType(str(fcPorts().port0), type), 429u);
  EXPECT_EQ(type, kUnset);
}

TEST(CimProviderVersion, TheConvergedProviderWinsAndReportsThreeZeroZero) {
  json fixture = methodHost("identities");
  for (bool reversed : {false, true}) {
    if (reversed) std::swap(instanceWith(fixture, "REDIVU_SoftwareIdentity", "VersionString", "3.0.0.1"),
                            instanceWith(fixture, "VIVOVUZ_SoftwareIdentity", "VersionString", "11.2.1.7"));
    MethodHost h(fixture);
    CimClientApi s = h.Session();
    cim::CimProviderVersion v{};
    ASSERT_EQ(s.GetProviderVersion(v), 0u);
    EXPECT_EQ(v.isDovaProvider, 1) << reversed;
    EXPECT_EQ(v.major, 11u);
    EXPECT_EQ(v.minor, 2u);
    EXPECT_EQ(v.revision, 1u);
    EXPECT_EQ(v.build, 7u);
    uint16_t major = 0, minor = 0, revision = 0, build = 0;
    ASSERT_EQ(s.GetProviderVersionNumbers(major, minor, revision, build), 0u);
    EXPECT_EQ(std::vector<uint16_t>({major, minor, revision, build}), std::vector<uint16_t>({3, 0, 0, 7}));
  }
  // Two providers, neither converged: the last one's numbers.
  json two = methodHost("identities");
  instanceWith(two, "VIVOVUZ_SoftwareIdentity", "VersionString", "11.2.1.7")["properties"]["InstanceID"] =
      "REDIVU:Korvat CMPI HBA Provider 2";
  MethodHost h(two);
  CimClientApi s = h.Session();
  cim::CimProviderVersion v{};
  ASSERT_EQ(s.GetProviderVersion(v), 0u);
  EXPECT_EQ(v.isDovaProvider, 0);
  EXPECT_EQ(v.major, 11u);
  uint16_t major = 0, minor = 0, revision = 0, build = 0;
  ASSERT_EQ(s.GetProviderVersionNumbers(major, minor, revision, build), 0u);
  EXPECT_EQ(major, 11u);
}

TEST(CimProviderVersion, NoProviderIdentityGives301AndLeavesTheRecord) {
  MethodHost h(methodHost("noIdentity"));
  CimClientApi s = h.Session();
  cim::CimProviderVersion v{9, 9, 9, 9, 9};
  EXPECT_EQ(s.GetProviderVersion(v), 301u);
  EXPECT_EQ(v.major, 9u);
  uint16_t major = 5, minor = 5, revision = 5, build = 5;
  EXPECT_EQ(s.GetProviderVersionNumbers(major, minor, revision, build), 301u);
  EXPECT_EQ(major, 5u);
  // A provider without numbers reads 0xFFFF.
  json bare = methodHost("noIdentity");
  bare["instances"].push_back({{"class", "REDIVU_SoftwareIdentity"}, {"properties", {{"InstanceID", "Provider"}}}});
  MethodHost b(bare);
  CimClientApi t = b.Session();
  ASSERT_EQ(t.GetProviderVersion(v), 0u);
  EXPECT_EQ(v.major, 0xFFFFu);
  EXPECT_EQ(v.build, 0xFFFFu);
}

// The NIC port of the same adapter and physical port as an FCoE port, and
// the adapter serial key, into buffers of the callers' sizes.
TEST(CimAdapterLookups, EthernetMacAndSerialByAdapterPortKey) {
  MethodHost h(methodHost("ethernetKeys"));
  CimClientApi s = h.Session();
  char mac[32];
  std::memset(mac, 0, sizeof mac);
  EXPECT_EQ(s.GetEthernetMac("10000000AB000001", mac, sizeof mac), 0u);
  EXPECT_STREQ(mac, "001F2BAB00010000") << "the NIC function of ABC:1, not the iSCSI one";
  std::strcpy(mac, "unchanged");
  EXPECT_EQ(s.GetEthernetMac("10000000AB000003", mac, sizeof mac), 1u) << "only :0, :1 and :2";
  EXPECT_STREQ(mac, "unchanged");
  EXPECT_EQ(s.GetEthernetMac("FFFFFFFFFFFFFFFF", mac, sizeof mac), 249u);
  EXPECT_EQ(s.GetEthernetMac("10000000AB000001", nullptr, 32), 1u);
  char small[16];
  std::strcpy(small, "unchanged");
  EXPECT_EQ(s.GetEthernetMac("10000000AB000001", small, sizeof small), 1u) << "16 digits do not fit 16 bytes";
  EXPECT_STREQ(small, "unchanged");

  char serial[64];
  std::memset(serial, 0, sizeof serial);
  EXPECT_EQ(s.GetAdapterSerialNo("10000000AB000001", serial, sizeof serial), 0u);
  EXPECT_STREQ(serial, "ABC");
  EXPECT_EQ(s.GetAdapterSerialNo("10000000AB000003", serial, sizeof serial), 0u) << "from VPD:SERIAL_NUMBER alone";
  EXPECT_EQ(s.GetAdapterSerialNo("FFFFFFFFFFFFFFFF", serial, sizeof serial), 1u);
  char three[3] = "ab";
  EXPECT_EQ(s.GetAdapterSerialNo("10000000AB000001", three, sizeof three), 1u);
  EXPECT_STREQ(three, "ab");
  EXPECT_EQ(h.Count("EnumerateInstances", "CIM_LogicalPort"), 1u);
}

TEST(CimAdapterLookups, AnEthernetPortWithoutSerialStopsTheWalk) {
  json fixture = methodHost("ethernetKeys");
  json& first = instanceWith(fixture, "VIVOVUZ_EthernetPort", "DeviceID", "001F2BAB00000000");
  first["properties"].erase("IdentifyingDescriptions");
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  char mac[32] = "unchanged";
  EXPECT_EQ(s.GetEthernetMac("10000000AB000001", mac, sizeof mac), 1u);
  EXPECT_STREQ(mac, "unchanged");
  char serial[64] = "";
  EXPECT_EQ(s.GetAdapterSerialNo("001F2BAB00000000", serial, sizeof serial), 1u) << "its own port has none";
  // The host cannot be reached: 1 as well.
  h.host.server.setRefusing(true);
  cim::GetCimInstanceCache().Clear();
  EXPECT_EQ(s.GetAdapterSerialNo("10000000AB000001", serial, sizeof serial), 1u);
}

// The base converged host: the FCoE port's NIC and the serial key.
TEST(CimAdapterLookups, ConvergedBaseHost) {
  const ConvergedPorts p = convergedPorts();
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  CimClientApi s = h.Session();
  char mac[32] = {};
  EXPECT_EQ(s.GetEthernetMac(str(p.fcoe1), mac, sizeof mac), 0u);
  EXPECT_EQ(bufferText(mac), p.nic1);
  char serial[64] = {};
  EXPECT_EQ(s.GetAdapterSerialNo(str(p.nic0Mac), serial, sizeof serial), 0u);
  EXPECT_EQ(bufferText(serial), p.serial);
}

}  // namespace
