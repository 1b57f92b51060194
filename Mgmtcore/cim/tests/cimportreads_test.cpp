// Port statistics, the host's node addresses, a port's information and its
// node WWN against the stand-in's lab hosts and their edits.
#include <cstring>

#include "CimPortMethodTest.h"

using namespace cimtest;
using cim::CimClientApi;
using kvtcim::CIMInstance;

namespace {

// A node address list of 'capacity' entries, filled with 0xEE.
struct AddressList {
  explicit AddressList(uint32_t capacity) : bytes(8 + 8 * std::max<uint32_t>(capacity, 1), 0xEE) {
    list()->Count = capacity;
    list()->Reserved = 0;
  }
  RM_NodeAddrList* list() { return reinterpret_cast<RM_NodeAddrList*>(bytes.data()); }
  std::string entry(size_t i) const {
    std::string out;
    char b[4];
    for (size_t k = 0; k < 8; ++k) {
      std::snprintf(b, sizeof b, "%02X", bytes[8 + 8 * i + k]);
      out += b;
    }
    return out;
  }
  std::vector<uint8_t> bytes;
};

TEST(CimPortStatistics, FirstInstanceHoldingTheAddressExactly) {
  const FcPorts ports = fcPorts();
  json fixture = baseHost(cimsim::BaseHost::Fc);
  // A second instance holding port 1's address, after the first.
  json copy = instanceWith(fixture, "REDIVU_FCPortStatistics", "InstanceID", "REDIVU:" + ports.port1);
  copy["properties"]["InstanceID"] = "REDIVU:again:" + ports.port1;
  copy["properties"]["LIPCount"] = {{"uint64", 99}};
  fixture["instances"].push_back(copy);
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  CIMInstance out;
  ASSERT_EQ(s.GetPortStatistics(str(ports.port1), &out), 0u);
  EXPECT_EQ(prop(out, "InstanceID"), "REDIVU:" + ports.port1);
  EXPECT_EQ(prop(out, "LIPCount"), "0");
  EXPECT_EQ(prop(out, "PacketsTransmitted"), "200000") << "SCSI port 1's traffic";
  std::string lower = ports.port0;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  CIMInstance untouched;
  EXPECT_EQ(s.GetPortStatistics(str(lower), &untouched), 5u) << "the address text is matched as it is";
  EXPECT_TRUE(untouched.isUninitialized());
  EXPECT_EQ(s.GetPortStatistics(str(ports.port0), nullptr), 4u);
  EXPECT_EQ(h.Count("EnumerateInstances", "CIM_FCPortStatistics"), 1u) << "one enumeration, then the cache";

  MethodHost w(baseHost(cimsim::BaseHost::Fc));
  w.host.server.addFault(unreadable("CIM_FCPortStatistics", "InstanceID"));
  CimClientApi t = w.Session();
  throwsFailed([&] { t.GetPortStatistics(str(ports.port0), &out); });
}

TEST(CimNodeAddresses, FcPortsFirstThenEthernetAsFarAsTheListHolds) {
  const simhw::Lab lab = mixedLab();
  const std::string fc = cimsim::wwnHex(lab.adapters[0].ports[0].functions[0].fc.wwpn);
  const ConvergedPorts cna = convergedPorts(lab, 1);
  RmLog log(0x40000);
  MethodHost h(mixedHost());
  CimClientApi s = h.Session();
  // The mixed host: one FC port, two FCoE functions, then the Ethernet ports.
  AddressList all(64);
  ASSERT_EQ(s.GetAllNodeAddr(all.list()), 0u);
  ASSERT_GE(all.list()->Count, 5u);
  EXPECT_EQ(all.entry(0), fc);
  EXPECT_EQ(all.entry(1), cna.fcoe0);
  EXPECT_EQ(all.entry(2), cna.fcoe1);
  EXPECT_EQ(all.entry(3), cna.nic0) << "the first Ethernet port's address";
  EXPECT_EQ(all.entry(all.list()->Count), "EEEEEEEEEEEEEEEE") << "nothing past the count";

  // Room for the FC ports only: 0, the Ethernet overflow traced.
  AddressList three(3);
  ASSERT_EQ(s.GetAllNodeAddr(three.list()), 0u);
  EXPECT_EQ(three.list()->Count, 3u);
  EXPECT_EQ(three.entry(2), cna.fcoe1);
  EXPECT_EQ(log.lines("Insufficient buffer size for Ethernetport instances").size(), 1u);

  // Room for fewer FC ports: 191, the count as given.
  AddressList two(2);
  EXPECT_EQ(s.GetAllNodeAddr(two.list()), 191u);
  EXPECT_EQ(two.list()->Count, 2u);
  AddressList none(0);
  EXPECT_EQ(s.GetAllNodeAddr(none.list()), 191u);
  EXPECT_EQ(none.list()->Count, 0u);
  EXPECT_EQ(none.entry(0), "EEEEEEEEEEEEEEEE");
}

TEST(CimNodeAddresses, ShortAndLongDeviceIdsAndAProviderWithoutEthernet) {
  json fixture = baseHost(cimsim::BaseHost::Fc);
  removeClass(fixture, "VIVOVUZ_EthernetPort");
  std::vector<json*> ports = instancesOf(fixture, "REDIVU_FCPort");
  (*ports[0])["properties"]["DeviceID"] = "021122334455";
  (*ports[1])["properties"]["DeviceID"] = "1000001F2BAABBCCDDEEFF00";
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  AddressList list(4);
  ASSERT_EQ(s.GetAllNodeAddr(list.list()), 0u) << "the FC ports alone";
  ASSERT_EQ(list.list()->Count, 2u);
  EXPECT_EQ(list.entry(0), "0211223344550000");
  EXPECT_EQ(list.entry(1), "1000001F2BAABBCC") << "16 characters, the entry alone";
  EXPECT_EQ(list.entry(2), "EEEEEEEEEEEEEEEE");

  MethodHost down(baseHost(cimsim::BaseHost::Fc));
  down.host.server.setRefusing(true);
  CimClientApi t = down.Session();
  AddressList untouched(4);
  EXPECT_EQ(t.GetAllNodeAddr(untouched.list()), 405u);
  EXPECT_EQ(untouched.list()->Count, 4u);

  MethodHost w(baseHost(cimsim::BaseHost::Fc));
  w.host.server.addFault(unreadable("CIM_FCPort", "IdentifyingDescriptions"));
  CimClientApi u = w.Session();
  throwsFailed([&] { u.GetAllNodeAddr(list.list()); });
}

TEST(CimPortInformation, CountsThePortsOfTheAdapterAndAlwaysAsksTheHost) {
  // Two adapters: two ports on the first, one on the second.
  const simhw::Lab lab = simhw::LabBuilder().fcAdapter("fc0", 0xE200, 2).fcAdapter("fc1", 0xE200, 1).build();
  cimsim::HostProfile p;
  p.hostName = "two-host";
  p.user = kUser;
  p.password = kPassword;
  MethodHost h(cimsim::fixtureFromLab(lab, p));
  CimClientApi s = h.Session();
  struct Row {
    const simhw::Function& port;
    const char* count;
  };
  for (const Row& row : std::vector<Row>{{lab.adapters[0].ports[0].functions[0], "2"},
                                         {lab.adapters[0].ports[1].functions[0], "2"},
                                         {lab.adapters[1].ports[0].functions[0], "1"}}) {
    CIMInstance out;
    ASSERT_EQ(s.GetPortInformation(str(cimsim::wwnHex(row.port.fc.wwpn)), &out), 0u);
    EXPECT_EQ(prop(out, "NumOfPortInstances"), row.count);
    EXPECT_EQ(prop(out, "DeviceID"), cimsim::wwnHex(row.port.fc.wwpn));
  }
  EXPECT_EQ(h.Count("EnumerateInstances", "CIM_FCPort"), 3u) << "every call reaches the host";
  CIMInstance untouched("Untouched");
  EXPECT_EQ(s.GetPortInformation("FFFFFFFFFFFFFFFF", &untouched), 249u);
  EXPECT_EQ(untouched.getPropertyCount(), 0u);
  EXPECT_EQ(untouched.getClassName().getString(), str("Untouched"));
  // The refreshed cache entry serves a later read that may use it.
  h.Forget();
  uint32_t type = 9;
  EXPECT_EQ(s.GetPortType(str(cimsim::wwnHex(lab.adapters[1].ports[0].functions[0].fc.wwpn)), type), 0u);

  MethodHost w(baseHost(cimsim::BaseHost::Fc));
  w.host.server.addFault(unreadable("CIM_FCPort", "IdentifyingDescriptions"));
  CimClientApi t = w.Session();
  throwsFailed([&] { t.GetPortInformation(str(fcPorts().port0), &untouched); });
}

TEST(CimNodeWwn, FromTheRealizationsTag) {
  const FcPorts ports = fcPorts();
  MethodHost h(baseHost(cimsim::BaseHost::Fc));
  CimClientApi s = h.Session();
  char wwn[32];
  std::memset(wwn, 0, sizeof wwn);
  ASSERT_EQ(s.GetNodeWWNFromPortWWN(str(ports.port0), wwn, sizeof wwn), 0u);
  EXPECT_STREQ(wwn, ports.name0.c_str()) << "the text in brackets";
  char small[5];
  ASSERT_EQ(s.GetNodeWWNFromPortWWN(str(ports.port0), small, sizeof small), 0u);
  EXPECT_STREQ(small, ports.name0.substr(0, 4).c_str()) << "cut to the buffer";
  std::strcpy(wwn, "unchanged");
  EXPECT_EQ(s.GetNodeWWNFromPortWWN("FFFFFFFFFFFFFFFF", wwn, sizeof wwn), 249u);
  EXPECT_STREQ(wwn, "unchanged");

  // Tags without brackets are taken whole; a NIC port writes nothing.
  json tags = baseHost(cimsim::BaseHost::Fc);
  removeInstances(tags, [](const json& i) {
    const std::string cls = i.value("class", "");
    return cls == "REDIVU_PhysicalConnector" ||
           (cls == "REDIVU_Realizes" && i["properties"]["Antecedent"].dump().find("#connector") != std::string::npos);
  });
  MethodHost t(tags);
  CimClientApi u = t.Session();
  ASSERT_EQ(u.GetNodeWWNFromPortWWN(str(ports.port1), wwn, sizeof wwn), 0u);
  EXPECT_STREQ(wwn, fcPorts().serial.c_str()) << "the package's tag, whole";
  MethodHost c(baseHost(cimsim::BaseHost::Converged));
  CimClientApi v = c.Session();
  std::strcpy(wwn, "unchanged");
  EXPECT_EQ(v.GetNodeWWNFromPortWWN(str(convergedPorts().nic0), wwn, sizeof wwn), 0u);
  EXPECT_STREQ(wwn, "unchanged");
  EXPECT_EQ(c.Count("EnumerateInstances", "REDIVU_Realizes"), 0u);

  MethodHost w(baseHost(cimsim::BaseHost::Fc));
  w.host.server.addFault(unreadable("REDIVU_Realizes", "Antecedent"));
  CimClientApi x = w.Session();
  throwsFailed([&] { x.GetNodeWWNFromPortWWN(str(ports.port0), wwn, sizeof wwn); });
}

}  // namespace
