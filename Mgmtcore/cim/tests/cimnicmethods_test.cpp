// The NIC functions of converged adapters: the NIC port's instance with its
// port count and network-boot setting, a vNIC's settings, SR-IOV (state,
// virtual functions, switching it) and the NIC ports that are down; on the
// four-NIC method host and the converged base host.
#include "CimMethodTest.h"

using namespace cimtest;
using cim::CimClientApi;

namespace {

// The count is carried by the NIC port's own instance as a uint32, so the checks below need no
// second query.
uint32_t portCount(const kvtcim::CIMInstance& i) {
  return cim::GetUint32Property(&i, "NumOfPortInstances");
}

// Counts go by adapter and not by host: the four 001F2BCD ports give 4 to one another, 001F2BEF
// stands alone with 1, and a port without a serial still gets 1. The network-boot setting is then
// looked for on one port of the four and shown to be missing from its neighbour.
TEST(CimNicPort, CountsThePortsOfItsAdapterAndAddsTheNetworkBoot) {
  MethodHost h(methodHost("fourNics"));
  CimClientApi s = h.Session();
  for (const char* port : {"001F2BCD00000000", "001F2BCD00010000", "001F2BCD00020000", "001F2BCD00030000"}) {
    kvtcim::CIMInstance nic;
    ASSERT_EQ(s.GetNicPortInformation(port, nic), 0u) << port;
    EXPECT_EQ(prop(nic, "DeviceID"), port);
    EXPECT_EQ(portCount(nic), 4u) << port << ": the other adapter's port and the one without serial are not counted";
  }
  kvtcim::CIMInstance other, bare;
  ASSERT_EQ(s.GetNicPortInformation("001F2BEF", other), 0u);
  EXPECT_EQ(portCount(other), 1u);
  ASSERT_EQ(s.GetNicPortInformation("001F2B000000FFFF", bare), 0u);
  EXPECT_EQ(portCount(bare), 1u) << "a port without serial text counts itself alone";

  // The network boot of port 1 rides on its instance; the others have none.
  kvtcim::CIMInstance booted, plain;
  ASSERT_EQ(s.GetNicPortInformation("001F2BCD00010000", booted), 0u);
  EXPECT_EQ(prop(booted, "NB_BootMethod"), "PXE");
  EXPECT_EQ(prop(booted, "NB_AvailableMethods"), "PXE");
  EXPECT_EQ(cim::GetUint32Property(&booted, "NB_Value"), 4u) << "the setting's type kept";
  // Port 2 shares its adapter and count with port 1, so a boot setting matched by adapter instead
  // of by port would show up here.
  ASSERT_EQ(s.GetNicPortInformation("001F2BCD00020000", plain), 0u);
  EXPECT_FALSE(cim::HasProperty(plain, "NB_BootMethod"));

  kvtcim::CIMInstance none;
  // An unknown port answers 249 and must leave the caller's instance uninitialized.
  EXPECT_EQ(s.GetNicPortInformation("FFFFFFFFFFFF", none), 249u);
  EXPECT_TRUE(none.isUninitialized());
  // Nine calls were made on this session: four in the loop, two for the lone ports, two for the
  // boot check and the failed one. One enumeration per call makes 9, so even a miss asks the host.
  EXPECT_EQ(h.Count("EnumerateInstances", "VIVOVUZ_EthernetPort"), 9u) << "never served from the cache";

  // No SystemName: counted as 0.
  json fixture = methodHost("fourNics");
  // The property is erased before the host is built. The port is still found and the call still
  // answers 0; the count alone shows the gap.
  instanceWith(fixture, "VIVOVUZ_EthernetPort", "DeviceID", "001F2BCD00000000")["properties"].erase("SystemName");
  MethodHost n(fixture);
  CimClientApi t = n.Session();
  kvtcim::CIMInstance unnamed;
  ASSERT_EQ(t.GetNicPortInformation("001F2BCD00000000", unnamed), 0u);
  EXPECT_EQ(portCount(unnamed), 0u);
}

TEST(CimNicPort, VNicSettingsByItsKeyInAnyCase) {
  MethodHost h(methodHost("fourNics"));
  CimClientApi s = h.Session();
  kvtcim::CIMInstance vnic;
  EXPECT_EQ(s.GetVNicPortInformation(0x563412000002ull, "ABC", vnic), 0u);
  EXPECT_EQ(cim::GetUint16Property(&vnic, "AccessVLAN"), 12u);
  kvtcim::CIMInstance none;
  // ABD differs from the key above in its last letter, so a match on the address alone would
  // wrongly answer 0 here.
  EXPECT_EQ(s.GetVNicPortInformation(0x563412000002ull, "ABD", none), 412u);
  EXPECT_TRUE(none.isUninitialized());
  // The hit and the miss share one enumeration, so the second call is answered from the cache,
  // unlike the NIC port lookups above.
  EXPECT_EQ(h.Requests("EnumerateInstances", "VIVOVUZ_VLANEndpointSettingData").size(), 1u);
}

TEST(CimNicPort, DeadNicPorts) {
  MethodHost h(methodHost("fourNics"));
  CimClientApi s = h.Session();
  kvtcim::Array<kvtcim::CIMInstance> dead;
  EXPECT_EQ(s.ListDeadNicPorts(dead), 0u);
  // Stops the test before dead[0] is read from an empty array.
  ASSERT_EQ(dead.size(), 1u);
  EXPECT_EQ(prop(dead[0], "DeviceID"), "00-1F-2B-CD-00-09");
  json fixture = methodHost("fourNics");
  removeClass(fixture, "VIVOVUZ_DownEthernetPort");
  MethodHost n(fixture);
  CimClientApi t = n.Session();
  // The missing class is reported as 411 and not as an empty list with status 0.
  EXPECT_EQ(t.ListDeadNicPorts(dead), 411u);
}

// The converged base host with every port's SR-IOV off ('width' the type
// SRIOVState is published with).
json sriovOffHost(const char* width = "uint16") {
  json fixture = baseHost(cimsim::BaseHost::Converged);
  // The pointers lead into the fixture, so the assignment changes it in place. The braces make a
  // one-entry object with the CIM type as key and the state as value, {"uint16": 0} for the
  // default width.
  for (json* port : instancesOf(fixture, "VIVOVUZ_EthernetPort")) port->at("properties")["SRIOVState"] = {{width, 0}};
  return fixture;
}

TEST(CimSriov, SwitchingItOnSendsTheStateThenTheNicAndDropsTheCache) {
  const ConvergedPorts p = convergedPorts();
  json fixture = sriovOffHost();
  // The method is scripted to report 40005, yet the state still changes, as the second read below
  // shows.
  methodScript(fixture, "VIVOVUZ_SoftwareInstallationService", "SetSRIOVState")["return"] = 40005;
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  // 7 is neither on nor off, so the 0 expected below proves that the call wrote its output.
  uint32_t enabled = 7;
  EXPECT_EQ(s.IsAdapterSRIOVEnabled(str(p.nic0), enabled), 0u);
  EXPECT_EQ(enabled, 0u);
  // State 2 is sent as TRUE and, further down, 0 as FALSE: the method is given a switch and not
  // the number.
  EXPECT_EQ(s.SetSRIOVState(str(p.nic0), 2), 5u) << "40005 maps to 5";
  const std::vector<json> calls = h.Requests("InvokeMethod", "SetSRIOVState");
  ASSERT_EQ(calls.size(), 1u);
  const auto params = paramsOf(calls[0]);
  ASSERT_EQ(params.size(), 2u);
  EXPECT_EQ(params[0].first, "EnableState");
  EXPECT_EQ(params[0].second, "\"TRUE\"");
  EXPECT_EQ(params[1].first, "Target");
  EXPECT_NE(params[1].second.find(p.nic0), std::string::npos) << params[1].second;
  EXPECT_NE(params[1].second.find("VIVOVUZ_EthernetPort"), std::string::npos) << params[1].second;
  // The first read left state 0 in the cache. This one sees 1 although the switch answered 5, so
  // the ports are dropped after a failing invoke too.
  EXPECT_EQ(s.IsAdapterSRIOVEnabled(str(p.nic0), enabled), 0u);
  EXPECT_EQ(enabled, 1u) << "the invoke dropped the cached ports";
  EXPECT_EQ(s.SetSRIOVState(str(p.nic0), 0), 5u);
  EXPECT_EQ(paramsOf(h.Requests("InvokeMethod", "SetSRIOVState")[1])[0].second, "\"FALSE\"");
  // Another return value and one that is no uint32.
  methodScript(fixture, "VIVOVUZ_SoftwareInstallationService", "SetSRIOVState")["return"] = 32968;
  MethodHost four(fixture);
  CimClientApi t = four.Session();
  // Taking 40000 off explains 40005 but not 32968, which has to come out as 4 by a case of its
  // own.
  EXPECT_EQ(t.SetSRIOVState(str(p.nic0), 1), 4u);
  methodScript(fixture, "VIVOVUZ_SoftwareInstallationService", "SetSRIOVState")["returnType"] = "string";
  methodScript(fixture, "VIVOVUZ_SoftwareInstallationService", "SetSRIOVState")["return"] = "0";
  MethodHost text(fixture);
  CimClientApi u = text.Session();
  // The text "0" looks like success, but a return value of type string gives 1: its type decides,
  // not its text.
  EXPECT_EQ(u.SetSRIOVState(str(p.nic0), 1), 1u);
}

TEST(CimSriov, WithoutServiceOrPort) {
  const ConvergedPorts p = convergedPorts();
  json fixture = baseHost(cimsim::BaseHost::Converged);
  removeInstancesOf(fixture, "VIVOVUZ_SoftwareInstallationService");
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  // Here the port exists and the service does not, giving 426. With both missing the next call
  // gives 249, so the port is looked up first.
  EXPECT_EQ(s.SetSRIOVState(str(p.nic0), 1), 426u);
  EXPECT_EQ(s.SetSRIOVState("FFFFFFFFFFFF", 1), 249u);
  EXPECT_EQ(h.Count("InvokeMethod"), 0u);
  uint32_t enabled = 7;
  EXPECT_EQ(s.IsAdapterSRIOVEnabled("FFFFFFFFFFFF", enabled), 1u) << "no serial for it";
  // The output is set to 0 even when the call fails; the 7 does not survive.
  EXPECT_EQ(enabled, 0u);
}

// Either provider's width reads 1 and 3 (the getters stay strict).
TEST(CimSriov, EitherWidthOfTheState) {
  const ConvergedPorts p = convergedPorts();
  for (const char* width : {"uint16", "uint32"}) {
    json fixture = sriovOffHost(width);
    // Port 1 alone is switched on and port 0 is then asked about: one port with state 1 makes the
    // adapter count as enabled.
    instanceWith(fixture, "VIVOVUZ_EthernetPort", "DeviceID", p.nic1)["properties"]["SRIOVState"] = {{width, 1}};
    MethodHost h(fixture);
    CimClientApi s = h.Session();
    uint32_t enabled = 0;
    EXPECT_EQ(s.IsAdapterSRIOVEnabled(str(p.nic0), enabled), 0u) << width;
    EXPECT_EQ(enabled, 1u) << width << ": port 1 of the same adapter";

    // State 3 on the port asked about ends GetVFs with 251 before the logical devices are listed.
    instanceWith(fixture, "VIVOVUZ_EthernetPort", "DeviceID", p.nic0)["properties"]["SRIOVState"] = {{width, 3}};
    MethodHost u(fixture);
    CimClientApi t = u.Session();
    kvtcim::Array<kvtcim::CIMInstance> vfs;
    EXPECT_EQ(t.GetVFs(str(p.nic0), vfs), 251u) << width;
    EXPECT_EQ(u.Count("EnumerateInstances", "VIVOVUZ_NICLogicalDevice"), 0u) << "nothing enumerated";
  }
}

TEST(CimSriov, VirtualFunctions) {
  const ConvergedPorts p = convergedPorts();
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  CimClientApi s = h.Session();
  kvtcim::Array<kvtcim::CIMInstance> vfs;
  EXPECT_EQ(s.GetVFs(str(p.nic0), vfs), 0u);
  EXPECT_EQ(vfs.size(), 4u) << "every NIC logical device of the host";
  kvtcim::Array<kvtcim::CIMInstance> none;
  // An unknown port gives 412 here, where the NIC port lookup and the SR-IOV switch give 249.
  EXPECT_EQ(s.GetVFs("FFFFFFFFFFFF", none), 412u) << "no such port";

  struct Row {
    const char* what;
    uint32_t state;
    bool withClass;
    uint32_t status;
  };
  // With the class there but empty, the port's state decides: 1 gives 426, while 0 gives status 0.
  // A missing class gives 251 with SR-IOV on.
  for (const Row& row : {Row{"no NIC logical device class", 1, false, 251}, Row{"none, SR-IOV on", 1, true, 426},
                         Row{"none, SR-IOV off", 0, true, 0}}) {
    json fixture = baseHost(cimsim::BaseHost::Converged);
    // Dropping the instances leaves a class that enumerates to nothing; dropping the class makes
    // the enumeration itself fail.
    if (row.withClass)
      removeInstancesOf(fixture, "VIVOVUZ_NICLogicalDevice");
    else
      removeClass(fixture, "VIVOVUZ_NICLogicalDevice");
    instanceWith(fixture, "VIVOVUZ_EthernetPort", "DeviceID", p.nic0)["properties"]["SRIOVState"] = {
        {"uint16", row.state}};
    MethodHost n(fixture);
    CimClientApi t = n.Session();
    kvtcim::Array<kvtcim::CIMInstance> out;
    EXPECT_EQ(t.GetVFs(str(p.nic0), out), row.status) << row.what;
  }
}

}  // namespace
