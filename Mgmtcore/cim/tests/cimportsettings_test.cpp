// One setting of a port over CIM: enabled, the FCoE PFC throttle, FEC,
// VEPA, VN-tag, a converged port's PHY speed and an FC port's speed.
#include <tuple>

#include "CimPortMethodTest.h"

using namespace cimtest;
using cim::CimClientApi;
using kvtcim::CIMInstance;

namespace portsettingstest {
namespace {

// Returns a reference into the caller's fixture, so assigning or erasing through it edits the JSON
// itself. Edit before a MethodHost is built from that fixture, as the tests here do.
json& throttleOf(json& fixture, const std::string& wwpn) {
  // The lab's tail: the WWPN's last 12 digits, dashed.
  std::string tail;
  // Takes digits 4 to 15 in pairs, with a dash before each pair but the first: 1000001F2BABCDEF
  // gives 00-1F-2B-AB-CD-EF.
  for (size_t i = 4; i < 16; i += 2) tail += (i > 4 ? "-" : "") + wwpn.substr(i, 2);
  return instanceWith(fixture, "VIVOVUZ_PFCThrottle", "InstanceID", "VIVOVUZ_PFCThrottle:" + tail)["properties"];
}

// Builds a bare throttle instance with just its key and its state, so a test can add ones whose
// address tail fits no port.
json throttle(const std::string& id, const std::string& state) {
  return {{"class", "VIVOVUZ_PFCThrottle"}, {"properties", {{"InstanceID", id}, {"PFCThrottle", state}}}};
}

// Runs one call in both directions: a nonzero write argument sends the caller's state to the host,
// zero reads the host's state into it. On reading, 1 stands for disabled and 2 for enabled, in
// whatever letter case the host spells it.
TEST(CimTxThrottle, ReadAndWritten) {
  const ConvergedPorts cna = convergedPorts();
  struct Row {
    std::string current;
    uint32_t write;
    uint8_t in;
    uint8_t out;
    const char* written;  // null: no modification
  };
  // Writing a state the host already has sends nothing, even when the spelling differs: "ENABLED"
  // with 2 gives no modification. A 0 is written as "disabled" and stays 0 in the caller's byte.
  // Reading an unknown word such as "paused" still returns 0 but leaves the caller's 9 alone.
  const std::vector<Row> rows = {{"ENABLED", 1, 2, 2, nullptr}, {"enabled", 1, 0, 0, "disabled"},
                                 {"Disabled", 1, 1, 1, nullptr}, {"disabled", 1, 2, 2, "enabled"},
                                 {"Enabled", 0, 9, 2, nullptr},  {"DISABLED", 0, 9, 1, nullptr},
                                 {"paused", 0, 9, 9, nullptr}};
  for (const Row& row : rows) {
    json fixture = baseHost(cimsim::BaseHost::Converged);
    // Each row starts from a fresh base host and sets the word before the host is built, so no row
    // sees an earlier row's write.
    throttleOf(fixture, cna.fcoe0)["PFCThrottle"] = row.current;
    MethodHost h(fixture);
    CimClientApi s = h.Session();
    uint8_t state = row.in;
    ASSERT_EQ(s.TxThrottle(str(cna.fcoe0), row.write, state), 0u) << row.current;
    EXPECT_EQ(state, row.out) << row.current;
    const std::vector<json> modified = h.Requests("ModifyInstance");
    ASSERT_EQ(modified.size(), row.written ? 1u : 0u) << row.current;
    if (row.written) {
      EXPECT_EQ(modified[0]["properties"]["PFCThrottle"], row.written);
    }
  }
  // A NIC port is turned away with 2 before the throttle class is even queried, and the caller's 7
  // survives.
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  CimClientApi s = h.Session();
  uint8_t state = 7;
  EXPECT_EQ(s.TxThrottle(str(cna.nic0), 0, state), 2u) << "not an FCoE port";
  EXPECT_EQ(h.Count("EnumerateInstances", "VIVOVUZ_PFCThrottle"), 0u);
  EXPECT_EQ(state, 7);
}

// Shows how a port finds its throttle: the dashes are dropped from the InstanceID's tail, and what
// is left must be a full address contained in the port's text. The three decoys say enabled and
// the match says disabled, so a wrong pick would read 2 instead of 1.
TEST(CimTxThrottle, TheInstanceByItsAddressTail) {
  const ConvergedPorts cna = convergedPorts();
  json fixture = baseHost(cimsim::BaseHost::Converged);
  // With this DeviceID the address 020000654321 is the first 12 digits, not the last 12 as in the
  // lab's ports, so a lookup fixed to the end would miss it. The decoy 65-43 also occurs in it, as
  // 6543, but is too short to count.
  instanceWith(fixture, "VIVOVUZ_FCPort", "DeviceID", cna.fcoe0)["properties"]["DeviceID"] = "0200006543210000";
  removeInstancesOf(fixture, "VIVOVUZ_PFCThrottle");
  // An empty and a short tail would be in every port text.
  for (const json& t : {throttle("VIVOVUZ_PFCThrottle:", "enabled"), throttle("VIVOVUZ_PFCThrottle:65-43", "enabled"),
                        throttle("VIVOVUZ_PFCThrottle:02-00-00-12-34-56", "enabled"),
                        throttle("VIVOVUZ_PFCThrottle:02-00-00-65-43-21", "disabled")})
    fixture["instances"].push_back(t);
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  uint8_t state = 0;
  ASSERT_EQ(s.TxThrottle("0200006543210000", 0, state), 0u);
  EXPECT_EQ(state, 1) << "the second address's";
  // With the match gone just the decoys remain, and the next host has to answer 426 instead of
  // settling for one of them.
  removeInstances(fixture, [](const json& i) {
    return i["properties"].value("InstanceID", "") == "VIVOVUZ_PFCThrottle:02-00-00-65-43-21";
  });
  MethodHost u(fixture);
  CimClientApi t = u.Session();
  EXPECT_EQ(t.TxThrottle("0200006543210000", 0, state), 426u);
  // A throttle without its property.
  json bare = baseHost(cimsim::BaseHost::Converged);
  // Here the instance is found but has no state to read, which gives 1 and not the 426 of a
  // missing instance.
  throttleOf(bare, cna.fcoe0).erase("PFCThrottle");
  MethodHost b(bare);
  CimClientApi v = b.Session();
  EXPECT_EQ(v.TxThrottle(str(cna.fcoe0), 0, state), 1u);
}

// The second argument picks the operation and with it the meaning of the pointer: 2 reads the
// state into a byte, 0 writes the state from a byte, 1 sets the provisioning file name from text.
// Another value, such as 9, gives 4.
TEST(CimVnTag, StateAndProvisioningFile) {
  const ConvergedPorts cna = convergedPorts();
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  CimClientApi s = h.Session();
  uint8_t state = 9;
  ASSERT_EQ(s.SetVNTag(str(cna.nic0), 2, &state), 0u);
  EXPECT_EQ(state, 0) << "disabled";
  // State 1 is sent as the word "enabled". The read further down starts from the same 1, so it is
  // the modification's text that proves the write.
  state = 1;
  ASSERT_EQ(s.SetVNTag(str(cna.nic0), 0, &state), 0u);
  ASSERT_EQ(h.Count("ModifyInstance"), 1u);
  EXPECT_EQ(h.Requests("ModifyInstance")[0]["properties"]["VNTagState"], "enabled");
  ASSERT_EQ(s.SetVNTag(str(cna.nic0), 2, &state), 0u) << "read again from the host";
  EXPECT_EQ(state, 1);
  char file[] = "vntag-0.xml";
  // Drops the requests recorded so far, so the count of 1 below belongs to the file name alone and
  // not to the state written before.
  h.Forget();
  ASSERT_EQ(s.SetVNTag(str(cna.nic0), 1, file), 0u);
  ASSERT_EQ(h.Count("ModifyInstance"), 1u);
  EXPECT_EQ(h.Requests("ModifyInstance")[0]["properties"]["VNTagProvFileName"], "vntag-0.xml");
  h.Forget();
  EXPECT_EQ(s.SetVNTag(str(cna.nic0), 9, &state), 4u);
  EXPECT_EQ(s.SetVNTag(str(cna.fcoe0), 2, &state), 2u) << "not a NIC port";
  EXPECT_EQ(h.Count("ModifyInstance"), 0u);

  json fixture = baseHost(cimsim::BaseHost::Converged);
  // The property is taken from each VN-tag instance, so whichever one the port leads to has no
  // file name. Setting one then gives 1 and sends nothing, instead of adding the property.
  for (json* tag : instancesOf(fixture, "VIVOVUZ_VNTag")) (*tag)["properties"].erase("VNTagProvFileName");
  MethodHost u(fixture);
  CimClientApi t = u.Session();
  EXPECT_EQ(t.SetVNTag(str(cna.nic0), 1, file), 1u) << "no file name to set";
  EXPECT_EQ(u.Count("ModifyInstance"), 0u);
}

// Checks which service is invoked, which port it is told about and how its answer comes back. An
// FCoE function is switched through the NIC function of the same adapter port, so the port asked
// for and the port sent can differ.
TEST(CimPortEnabled, ThroughTheProvidersService) {
  const ConvergedPorts cna = convergedPorts();
  const FcPorts fc = fcPorts();
  struct Row {
    cimsim::BaseHost host;
    // The port given to the call, the port expected in the first parameter, and the class prefix
    // of the provider's service.
    std::string port, target, service;
    json returned;
    json out;  // the first out-parameter
    uint32_t status;
    uint8_t result;
  };
  // The out-parameter counts only as a uint8: a uint16 5 gives result 0 although the call
  // succeeds. When the method itself returns 40004, the status is 4 and the result byte keeps its
  // 0xEE.
  const std::vector<Row> rows = {
      {cimsim::BaseHost::Converged, cna.nic0, cna.nic0, "VIVOVUZ_", 0, {{"uint8", 5}}, 0, 5},
      {cimsim::BaseHost::Converged, cna.fcoe0, cna.nic0, "VIVOVUZ_", 0, {{"uint16", 5}}, 0, 0},
      {cimsim::BaseHost::Converged, cna.nic0, cna.nic0, "VIVOVUZ_", 40004, {{"uint8", 5}}, 4, 0xEE},
      {cimsim::BaseHost::Fc, fc.port0, fc.port0, "REDIVU_", 0, {{"uint8", 1}}, 0, 1},
  };
  for (const Row& row : rows) {
    json fixture = baseHost(row.host);
    const std::string cls = row.service + "SoftwareInstallationService";
    // Scripts the simulated provider's return value and out-parameter before the host is built
    // from the fixture.
    methodScript(fixture, cls, "SetPortEnabled")["return"] = row.returned;
    methodScript(fixture, cls, "SetPortEnabled")["out"] = {{"PortStatus", row.out}};
    MethodHost h(fixture);
    CimClientApi s = h.Session();
    uint8_t result = 0xEE;
    // 0x100 is nonzero, but its low byte is 0x00. Testing the whole number would send TRUE, while
    // the call is expected to send FALSE.
    EXPECT_EQ(s.SetPortEnabled(str(row.port), 0x100, result), row.status) << row.port;
    EXPECT_EQ(result, row.result) << row.port;
    const std::vector<json> calls = h.Requests("InvokeMethod", "SetPortEnabled");
    ASSERT_EQ(calls.size(), 1u);
    // The service's class name has to begin at offset 12 of the path; a match elsewhere in the
    // text is not enough.
    EXPECT_EQ(calls[0].value("path", "").find(row.service), 12u);
    const std::vector<std::pair<std::string, std::string>> params = paramsOf(calls[0]);
    ASSERT_EQ(params.size(), 2u);
    EXPECT_NE(params[0].second.find(row.target), std::string::npos) << params[0].second;
    EXPECT_EQ(params[1], (std::pair<std::string, std::string>{"PortEnabled", "\"FALSE\""})) << "the low byte is 0";
  }
  // An FCoE port whose adapter port has no NIC function.
  json fixture = baseHost(cimsim::BaseHost::Converged);
  // The NIC functions keep their instances but lose the identity element that marks them. The FCoE
  // port then has no function to switch through and the call ends with 1 before any method is
  // invoked.
  for (json* port : instancesOf(fixture, "VIVOVUZ_EthernetPort"))
    if ((*port)["properties"].value("Name", "") == "nic") (*port)["properties"]["OtherIdentifyingInfo"]["string[]"][0] = "OTHER";
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  uint8_t result = 0xEE;
  EXPECT_EQ(s.SetPortEnabled(str(cna.fcoe0), 1, result), 1u);
  EXPECT_EQ(h.Count("InvokeMethod"), 0u);
  MethodHost refusing(baseHost(cimsim::BaseHost::Converged));
  // A server that refuses connections gives 429, and the result byte stays as the caller left it.
  refusing.host.server.setRefusing(true);
  CimClientApi r = refusing.Session();
  EXPECT_EQ(r.SetPortEnabled(str(cna.nic0), 1, result), 429u);
  EXPECT_EQ(result, 0xEE);
}

// Covers two switches with different rules: FEC belongs to Fibre Channel ports and can be read
// back, VEPA belongs to Ethernet ports and goes through the channel management service.
TEST(CimFecAndVepa, ReadAndSwitched) {
  const FcPorts fc = fcPorts();
  const ConvergedPorts cna = convergedPorts();
  // A state is taken over only if it is a uint8 of 0 or 1. Both a 3 and a uint16 1 read as 255,
  // still with status 0, so a caller has to look at the byte as well as the status.
  for (const auto& [value, read] : std::vector<std::pair<json, uint8_t>>{
           {{{"uint8", 1}}, 1}, {{{"uint8", 0}}, 0}, {{{"uint8", 3}}, 255}, {{{"uint16", 1}}, 255}}) {
    json fixture = baseHost(cimsim::BaseHost::Fc);
    instanceWith(fixture, "REDIVU_FCPort", "DeviceID", fc.port0)["properties"]["FECState"] = value;
    MethodHost h(fixture);
    CimClientApi s = h.Session();
    uint8_t state = 7;
    EXPECT_EQ(s.GetFECState(str(fc.port0), state), 0u);
    EXPECT_EQ(state, read) << value.dump();
  }
  MethodHost h(baseHost(cimsim::BaseHost::Fc));
  CimClientApi s = h.Session();
  uint8_t state = 7;
  // For an unknown port the byte is overwritten too: 7 becomes 255, so no stale state is left
  // beside the 412.
  EXPECT_EQ(s.GetFECState("FFFFFFFFFFFFFFFF", state), 412u);
  EXPECT_EQ(state, 255);
  // Of the three bytes tried, 1 alone sends TRUE; 2 sends FALSE just as 0 does. The last column is
  // what a fresh read then finds on the simulated host.
  for (const auto& [byte, flag, after] : std::vector<std::tuple<uint8_t, std::string, uint8_t>>{
           {1, "\"TRUE\"", 1}, {2, "\"FALSE\"", 0}, {0, "\"FALSE\"", 0}}) {
    h.Forget();
    ASSERT_EQ(s.SetFECState(str(fc.port0), byte), 0u);
    const std::vector<json> calls = h.Requests("InvokeMethod", "SetFECState");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(paramsOf(calls[0])[1], (std::pair<std::string, std::string>{"EnableFlag", flag})) << int(byte);
    ASSERT_EQ(s.GetFECState(str(fc.port0), state), 0u) << "read again: the invoke dropped the cache";
    EXPECT_EQ(state, after);
  }
  EXPECT_EQ(s.SetFECState("FFFFFFFFFFFFFFFF", 1), 412u);

  MethodHost c(baseHost(cimsim::BaseHost::Converged));
  CimClientApi t = c.Session();
  ASSERT_EQ(t.SetVEPAState(str(cna.nic0), 1), 0u);
  const std::vector<json> calls = c.Requests("InvokeMethod", "SetVEPAState");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].value("path", "").find("VIVOVUZ_ChannelMgmtService"), 12u);
  EXPECT_EQ(paramsOf(calls[0])[1], (std::pair<std::string, std::string>{"EnableState", "\"TRUE\""}));
  EXPECT_EQ(t.SetVEPAState(str(cna.fcoe0), 1), 412u) << "only an Ethernet port";
  json serviceless = baseHost(cimsim::BaseHost::Converged);
  // A missing service is reported differently from a wrong port: the call throws, where the FCoE
  // port above got a status of 412.
  removeInstancesOf(serviceless, "VIVOVUZ_ChannelMgmtService");
  MethodHost u(serviceless);
  CimClientApi v = u.Session();
  throwsFailed([&] { v.SetVEPAState(str(cna.nic0), 1); });
}

// The speed of a converged port is kept on its port controller and that of an FC port on the port
// itself, so each call modifies another class and turns down ports of the other sort in its own
// way.
TEST(CimSpeedSettings, PhyAndConfiguredSpeed) {
  const ConvergedPorts cna = convergedPorts();
  const FcPorts fc = fcPorts();
  struct Row {
    std::string speed;
    uint32_t mode, cable;
    // Mode and cable length are numbers in the call but text in the request, so 3 is expected as
    // "3".
    json expected;  // of the modification, as sent
  };
  // A cable length of 0xFFFFFFFF is sent as "0", not as 4294967295. It is also the value the NIC
  // attributes give when the controller has no cable length.
  const std::vector<Row> rows = {
      {"1Gb", 3, 5, {{"ConfiguredPortSpeed", "1Gb"}, {"PortSpeedMode", "3"}, {"DACCableLength", "5"}}},
      {"1Gb", 3, 0xFFFFFFFF, {{"ConfiguredPortSpeed", "1Gb"}, {"PortSpeedMode", "3"}, {"DACCableLength", "0"}}},
      {"10Gb", 1, 0, {{"ConfiguredPortSpeed", "10Gb"}, {"PortSpeedMode", "1"}, {"DACCableLength", "0"}}},
  };
  for (const Row& row : rows) {
    MethodHost h(baseHost(cimsim::BaseHost::Converged));
    CimClientApi s = h.Session();
    ASSERT_EQ(s.SetPhyPortSpeedSettings(str(cna.nic0), row.speed.c_str(), row.mode, row.cable), 0u) << row.speed;
    const std::vector<json> modified = h.Requests("ModifyInstance");
    // The last row repeats the base host's own settings (10Gb, mode 1, length 0) and still has to
    // send one modification.
    ASSERT_EQ(modified.size(), 1u) << "also when nothing changed";
    EXPECT_NE(modified[0].value("path", "").find("VIVOVUZ_PortController"), std::string::npos);
    for (const auto& [name, value] : row.expected.items())
      EXPECT_EQ(modified[0]["properties"][name], value) << name << " " << row.speed;
  }
  MethodHost h(baseHost(cimsim::BaseHost::Fc));
  CimClientApi s = h.Session();
  // An FC port is recognised by a single enumeration and refused with 249, before any controller
  // is looked for.
  EXPECT_EQ(s.SetPhyPortSpeedSettings(str(fc.port0), "10Gb", 1, 0), 249u);
  EXPECT_EQ(h.Count("EnumerateInstances"), 1u) << "the classification only";
  ASSERT_EQ(s.SetConfigSpeed(str(fc.port0), "16 Gb"), 0u);
  EXPECT_EQ(h.Requests("ModifyInstance").at(0)["properties"]["ConfigSpeed"], "16 Gb");

  json fixture = baseHost(cimsim::BaseHost::Fc);
  instanceWith(fixture, "REDIVU_FCPort", "DeviceID", fc.port0)["properties"].erase("ConfigSpeed");
  MethodHost u(fixture);
  CimClientApi t = u.Session();
  // A known port without the property gives 1, an unknown port 412. The count of 0 below covers
  // both calls.
  EXPECT_EQ(t.SetConfigSpeed(str(fc.port0), "16 Gb"), 1u);
  EXPECT_EQ(t.SetConfigSpeed("FFFFFFFFFFFFFFFF", "16 Gb"), 412u);
  EXPECT_EQ(u.Count("ModifyInstance"), 0u);
  MethodHost c(baseHost(cimsim::BaseHost::Converged));
  // CIM error 4 on the modification comes back as 410. The port is the FCoE function, so this also
  // shows that its speed goes to the port controller.
  c.host.server.addFault(fault("cimError", "ModifyInstance", "VIVOVUZ_PortController", 4));
  CimClientApi v = c.Session();
  EXPECT_EQ(v.SetPhyPortSpeedSettings(str(cna.fcoe0), "1Gb", 2, 1), 410u);
}

}  // namespace
}  // namespace portsettingstest
