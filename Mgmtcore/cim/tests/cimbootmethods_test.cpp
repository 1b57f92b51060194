// A port's boot settings, transceiver and reset, the additional adapter
// information and the discovery check, against the base hosts.
#include "CimManualClock.h"
#include "CimMethodTest.h"
#include "plat/clock.h"

using namespace cimtest;
using cim::CimClientApi;

namespace {

// The class of the instance an invoke went to.
std::string pathClass(const json& request) {
  // Cutting at the first dot comes first, because the key values behind it may hold colons of
  // their own. "root/korvat:X_Service.Name=..." becomes "root/korvat:X_Service" and then
  // "X_Service". Without a colon, npos + 1 wraps to 0 and the whole text is returned.
  std::string path = request.value("path", "");
  path = path.substr(0, path.find('.'));
  return path.substr(path.find(':') + 1);
}

// Gives "" when the invoke carried no Target, so a search for a port address in it fails the test.
std::string targetOf(const json& request) {
  for (const auto& [name, value] : paramsOf(request))
    if (name == "Target") return value;
  return "";
}

TEST(CimBootBios, ReadFromThePortOrThroughTheService) {
  const FcPorts p = fcPorts();
  json fixture = baseHost(cimsim::BaseHost::Fc);
  methodScript(fixture, "REDIVU_BootBIOSService", "GetBootBIOSStatus")["out"] = {{"nBootBIOSStatus", {{"uint32", 5}}}};
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  // 9 is a value that no answer here gives. It is set again before the reads that follow, so a
  // state left by an earlier call cannot pass for a new one.
  uint32_t state = 9;
  EXPECT_EQ(s.GetBootBiosState(str(p.port0), state), 0u);
  EXPECT_EQ(state, 1u) << "port 0 publishes it";
  EXPECT_EQ(h.Count("InvokeMethod"), 0u);
  // Port 1 does not publish its state, so the service is asked. Both passes must invoke it, as the
  // count of 2 below shows: the service's answer is not cached, though the port enumeration is.
  for (int call = 0; call < 2; ++call) {
    state = 9;
    EXPECT_EQ(s.GetBootBiosState(str(p.port1), state), 0u);
    EXPECT_EQ(state, 5u);
  }
  const std::vector<json> calls = h.Requests("InvokeMethod", "GetBootBIOSStatus");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(targetOf(calls[0]).find(p.port1), std::string::npos) << targetOf(calls[0]);
  EXPECT_EQ(h.Count("EnumerateInstances", "REDIVU_FCPort"), 1u) << "the read drops no cached enumeration";

  uint32_t kept = 9;
  // An unknown port leaves the caller's state alone. A provider failure, further down, overwrites
  // it with all ones, so callers must look at the status before the state.
  EXPECT_EQ(s.GetBootBiosState("FFFFFFFFFFFFFFFF", kept), 412u);
  EXPECT_EQ(kept, 9u);
  // A provider answer that is no success: mapped, the state as read (all ones).
  methodScript(fixture, "REDIVU_BootBIOSService", "GetBootBIOSStatus")["return"] = 40003;
  MethodHost f(fixture);
  CimClientApi t = f.Session();
  // 40003 comes out as 3, the part above 40000, just as 40064 comes out as 64 in the reset test.
  EXPECT_EQ(t.GetBootBiosState(str(p.port1), state), 3u);
  EXPECT_EQ(state, 0xFFFFFFFFu);
}

TEST(CimBootBios, TheReadIgnoresCaseTheSwitchDoesNot) {
  const FcPorts p = fcPorts();
  std::string lower = p.port1;
  for (char& c : lower) c = static_cast<char>(std::tolower(c));
  json fixture = baseHost(cimsim::BaseHost::Fc);
  // Only the stored DeviceID is in small letters; the calls below pass the address as fcPorts()
  // gives it.
  instanceWith(fixture, "REDIVU_FCPort", "DeviceID", p.port1)["properties"]["DeviceID"] = lower;
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  uint32_t state = 9;
  EXPECT_EQ(s.GetBootBiosState(str(p.port1), state), 0u);
  EXPECT_EQ(h.Count("InvokeMethod", "GetBootBIOSStatus"), 1u);
  // Empties the request log. The read has already made one invoke, which would otherwise spoil the
  // count of 0 below.
  h.Forget();
  EXPECT_EQ(s.SetBootBiosState(str(p.port1), 1), 1u) << "the classification is case-sensitive";
  EXPECT_EQ(h.Count("InvokeMethod"), 0u);
}

TEST(CimBootBios, SwitchedThroughTheServiceOfThePortType) {
  const FcPorts fc = fcPorts();
  {
    MethodHost h(baseHost(cimsim::BaseHost::Fc));
    CimClientApi s = h.Session();
    // Any value but 0 goes to EnableBootBIOS here, and 0 to DisableBootBIOS. The 2 is not kept:
    // the state read back is 1.
    EXPECT_EQ(s.SetBootBiosState(str(fc.port1), 2), 0u);
    const std::vector<json> calls = h.Requests("InvokeMethod", "EnableBootBIOS");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(pathClass(calls[0]), "REDIVU_BootBIOSService");
    uint32_t state = 9;
    EXPECT_EQ(s.GetBootBiosState(str(fc.port1), state), 0u);
    EXPECT_EQ(state, 1u) << "a later read shows it";
    EXPECT_EQ(h.Count("InvokeMethod", "GetBootBIOSStatus"), 0u);
    EXPECT_EQ(s.SetBootBiosState(str(fc.port1), 0), 0u);
    EXPECT_EQ(h.Count("InvokeMethod", "DisableBootBIOS"), 1u);
    // The read before this switch left port data with state 1 in the cache. Reading 0 now requires
    // that the switch dropped it.
    EXPECT_EQ(s.GetBootBiosState(str(fc.port1), state), 0u);
    EXPECT_EQ(state, 0u);
  }
  const ConvergedPorts c = convergedPorts();
  struct Row {
    std::string port;
    const char* service;
  };
  // The port's kind picks the service, not the host's: on the same converged host the NIC goes to
  // the VIVOVUZ service and the FCoE port to the REDIVU one. A host for each row keeps the
  // expected count at one invoke.
  for (const Row& row : {Row{c.nic0Mac, "VIVOVUZ_BootBIOSService"}, Row{c.fcoe0, "REDIVU_BootBIOSService"}}) {
    MethodHost h(baseHost(cimsim::BaseHost::Converged));
    CimClientApi s = h.Session();
    EXPECT_EQ(s.SetBootBiosState(str(row.port), 1), 0u) << row.port;
    const std::vector<json> calls = h.Requests("InvokeMethod", "EnableBootBIOS");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(pathClass(calls[0]), row.service);
    EXPECT_NE(targetOf(calls[0]).find(row.port), std::string::npos) << targetOf(calls[0]);
  }
}

TEST(CimNetworkBoot, WritesTheMethodAndValue) {
  const ConvergedPorts c = convergedPorts();
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  CimClientApi s = h.Session();
  // A null method is written as the text "None", while the value 3 is stored as given.
  EXPECT_EQ(s.SetNetbootMethod(str(c.nic0), 3, nullptr), 0u);
  EXPECT_EQ(h.Count("ModifyInstance"), 1u);
  kvtcim::CIMInstance setting;
  const std::string key = "KVT:NICNetworkboot:" + c.nic0;
  // Reading through the cache matters here: this lookup stores the settings, so the same lookup
  // after the next write would still show "None" if the modify did not drop them.
  ASSERT_EQ(s.GetCimInstanceByProperty("CIM_SettingData", "InstanceID", key.c_str(), setting, cim::kCimCacheReadStore),
            0u);
  EXPECT_EQ(prop(setting, "BootMethod"), "None");
  EXPECT_EQ(cim::GetUint32Property(&setting, "Value"), 3u);
  EXPECT_EQ(s.SetNetbootMethod(str(c.nic0), 1, "UEFI"), 0u);
  EXPECT_EQ(s.GetCimInstanceByProperty("CIM_SettingData", "InstanceID", key.c_str(), setting, cim::kCimCacheReadStore),
            0u);
  EXPECT_EQ(prop(setting, "BootMethod"), "UEFI") << "the modify dropped the cached settings";
  EXPECT_EQ(s.SetNetbootMethod("FFFFFFFFFFFF", 1, "PXE"), 412u);

  json fixture = baseHost(cimsim::BaseHost::Converged);
  // A setting without a Value property cannot take the change. The method gives 1 before it sends
  // any ModifyInstance, so BootMethod is not written on its own.
  instanceWith(fixture, "CIM_SettingData", "InstanceID", key)["properties"].erase("Value");
  MethodHost n(fixture);
  CimClientApi t = n.Session();
  EXPECT_EQ(t.SetNetbootMethod(str(c.nic0), 1, "PXE"), 1u);
  EXPECT_EQ(n.Count("ModifyInstance"), 0u);
}

TEST(CimTransceiver, ByPortOrByTheNicOfAConvergedPort) {
  const FcPorts fc = fcPorts();
  MethodHost h(baseHost(cimsim::BaseHost::Fc));
  CimClientApi s = h.Session();
  kvtcim::CIMInstance sfp;
  EXPECT_EQ(s.GetSffData(str(fc.port0), sfp), 0u);
  EXPECT_EQ(prop(sfp, "Name"), fc.port0);
  kvtcim::CIMInstance none;
  // Transceivers exist but none belongs to this address: 249, with the output left uninitialized.
  // A host with no transceiver instances at all gives 412, as the last case shows.
  EXPECT_EQ(s.GetSffData("FFFFFFFFFFFFFFFF", none), 249u);
  EXPECT_TRUE(none.isUninitialized());

  const ConvergedPorts c = convergedPorts();
  MethodHost v(baseHost(cimsim::BaseHost::Converged));
  CimClientApi t = v.Session();
  // The transceiver is named after the NIC port, so the FCoE address has to be led to the NIC on
  // the same physical port. sfp still holds the FC host's transceiver, so the Name check also
  // proves that it was replaced.
  EXPECT_EQ(t.GetSffData(str(c.fcoe1), sfp), 0u);
  EXPECT_EQ(prop(sfp, "Name"), c.nic1) << "the NIC port of the same physical port";
  // Trying first the port and then its NIC must not cost a second enumeration.
  EXPECT_EQ(v.Count("EnumerateInstances", "VIVOVUZ_Transceiver"), 1u);

  json fixture = baseHost(cimsim::BaseHost::Fc);
  removeInstancesOf(fixture, "REDIVU_Transceiver");
  MethodHost e(fixture);
  CimClientApi u = e.Session();
  EXPECT_EQ(u.GetSffData(str(fc.port0), none), 412u);
}

TEST(CimResetHba, ByTheServiceOfThePortType) {
  const ConvergedPorts c = convergedPorts();
  {
    MethodHost h(baseHost(cimsim::BaseHost::Converged));
    CimClientApi s = h.Session();
    // Unlike the boot BIOS switch, which uses the REDIVU service for this same port, the reset
    // goes to the VIVOVUZ service and names a VIVOVUZ_FCPort as its target.
    EXPECT_EQ(s.ResetHBA(str(c.fcoe0)), 0u);
    const std::vector<json> calls = h.Requests("InvokeMethod", "Reset");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(pathClass(calls[0]), "VIVOVUZ_SoftwareInstallationService");
    EXPECT_NE(targetOf(calls[0]).find("VIVOVUZ_FCPort"), std::string::npos) << targetOf(calls[0]);
    EXPECT_NE(targetOf(calls[0]).find(c.fcoe0), std::string::npos);
    EXPECT_EQ(s.ResetHBA("FFFFFFFFFFFFFFFF"), 301u) << "no port holds the text";
  }
  {
    // The ports cannot be classified (their enumeration fails): the FC reset.
    const FcPorts fc = fcPorts();
    MethodHost h(baseHost(cimsim::BaseHost::Fc));
    // A failed enumeration is not the same as an unknown port: it leads to the FC service and its
    // differently spelled method "Resethba", while a text that no port holds gives 301.
    h.host.server.addFault(fault("cimError", "EnumerateInstances", "CIM_LogicalPort", 5));
    CimClientApi s = h.Session();
    EXPECT_EQ(s.ResetHBA(str(fc.port0)), 0u);
    const std::vector<json> calls = h.Requests("InvokeMethod", "Resethba");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(pathClass(calls[0]), "REDIVU_FCSoftwareInstallationService");
  }
  json fixture = baseHost(cimsim::BaseHost::Converged);
  removeInstancesOf(fixture, "VIVOVUZ_SoftwareInstallationService");
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  // Without an installation service there is nothing to invoke, so the call ends with 426 and no
  // request to a provider.
  EXPECT_EQ(s.ResetHBA(str(c.fcoe0)), 426u);
  EXPECT_EQ(h.Count("InvokeMethod"), 0u);
}

TEST(CimResetHba, ProviderReturnsAndTheCappedWait) {
  const ConvergedPorts c = convergedPorts();
  // A return above 40000 loses that base, so 40064 gives 64. 32968 and 2 lie below it and come out
  // as 4 and 1.
  for (const auto& [returned, status] : std::vector<std::pair<uint32_t, uint32_t>>{
           {0, 0}, {40064, 64}, {32968, 4}, {2, 1}}) {
    json fixture = baseHost(cimsim::BaseHost::Converged);
    methodScript(fixture, "VIVOVUZ_SoftwareInstallationService", "Reset")["return"] = returned;
    MethodHost h(fixture);
    CimClientApi s = h.Session();
    EXPECT_EQ(s.ResetHBA(str(c.fcoe0)), status) << returned;
  }
  // The provider is given 1000 times the client's 20 s, capped by
  // CimResetTimeout (300 s); one that never answers ends as the invoke's
  // time-out at the cap (3 s here, to keep the fake clock's run short).
  {
    RmLog log(core::kLogCimDebug);
    MethodHost h(baseHost(cimsim::BaseHost::Converged));
    CimClientApi s = h.Session();
    EXPECT_EQ(s.ResetHBA(str(c.fcoe0)), 0u);
    EXPECT_EQ(log.lines("Invoking Reset on").size(), 1u) << log.text();
    // 1000 times 20 s would be 20,000,000 ms, so the traced wait must be the cap.
    EXPECT_EQ(log.lines("(300000 ms)").size(), 1u) << log.text();
  }
  // The clock moves only when the test moves it, once the stand-in holds
  // the invoke: to just short of the cap (the call still waits), then to it.
  setCimDword("CimResetTimeout", 3);
  // Declared before the host and the session, so it outlives both when the scope ends.
  ManualClock clock;
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  // The delay is far longer than the cap, so the call can end only by its time-out and not by a
  // late answer.
  h.host.server.addFault(fault("delay", "InvokeMethod", "Reset", 400000));
  CimClientApi s = h.Session();
  // The steps add up to 3000 ms, exactly the cap. The call must still be waiting after 2999 and
  // give 407 on the last millisecond; the elapsed time below confirms that no further step was
  // needed.
  EXPECT_EQ(clock.Run([&] { return s.ResetHBA(str(c.fcoe0)); }, {2999, 1}), 407u);
  EXPECT_EQ(clock.elapsedMs(), 3000u);
  // The delayed invoke is still unanswered when the client gives up, so the server is stopped
  // while the clock still exists.
  h.host.server.stop();
}

TEST(CimAdditionalAdapterInformation, ThePortWithItsCountAndBootState) {
  const FcPorts p = fcPorts();
  json fixture = baseHost(cimsim::BaseHost::Fc);
  // Port 1 gets its state from this service, so the 6 expected below shows that the value was
  // asked for and added to the port's instance.
  methodScript(fixture, "REDIVU_BootBIOSService", "GetBootBIOSStatus")["out"] = {{"nBootBIOSStatus", {{"uint32", 6}}}};
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  kvtcim::CIMInstance info;
  EXPECT_EQ(s.GetAdditionalAdapterInformation(str(p.port1), info), 0u);
  EXPECT_EQ(cim::GetUint32Property(&info, "NumOfPortInstances"), 1u);
  EXPECT_EQ(cim::GetUint32Property(&info, "nBootBIOSStatus"), 6u);
  kvtcim::CIMInstance none;
  // The unknown address gives 301 here, though GetBootBiosState gives 412 for the same text.
  EXPECT_EQ(s.GetAdditionalAdapterInformation("FFFFFFFFFFFFFFFF", none), 301u);
  EXPECT_TRUE(none.isUninitialized());

  // The boot BIOS service answers a failure: all ones, the port still given.
  methodScript(fixture, "REDIVU_BootBIOSService", "GetBootBIOSStatus")["return"] = 7;
  MethodHost f(fixture);
  CimClientApi t = f.Session();
  // The service's failure shows only in the value, not in the status. info still holds the 6 of
  // the first host, so all ones can come only from this call.
  EXPECT_EQ(t.GetAdditionalAdapterInformation(str(p.port1), info), 0u);
  EXPECT_EQ(cim::GetUint32Property(&info, "nBootBIOSStatus"), 0xFFFFFFFFu);
}

// The discovery check: one connection with a short time-out, no request.
TEST(CimDiscoveryCheck, AnswersWhetherTheServerTakesAConnection) {
  // Lives across all the rows, so the password search after the loop covers the traces of the
  // failed connections as well as the good ones.
  RmLog log(core::kLogCimDebug | core::kLogCimErrors);
  cimsim::TestCa foreign("a CA nobody trusts here");
  const std::string foreignFile = plat::rootPath("foreign-ca.pem").string();
  foreign.writeCert(foreignFile);
  struct Row {
    const char* what;
    std::function<std::string(cimsim::TestHost&)> arrange;  // the host text
    uint32_t port;
    uint32_t status;
  };
  const std::vector<Row> rows = {
      {"plain HTTP", [](cimsim::TestHost& h) { return h.server.address(); }, 5988, 0},
      {"HTTPS with the test CA", [](cimsim::TestHost& h) { return h.server.address(); }, 5989, 0},
      {"a foreign CA",
       [&](cimsim::TestHost& h) {
         // Replaces the bundle that the loop has just set, so the server's certificate has no
         // issuer the client knows: 406. A refused connection is 405, and the address without its
         // closing bracket is 403.
         setCaBundle(foreignFile);
         return h.server.address();
       },
       5989, 406},
      {"closed",
       [](cimsim::TestHost& h) {
         h.server.setRefusing(true);
         return h.server.address();
       },
       5989, 405},
      {"a bad address", [](cimsim::TestHost&) { return std::string("[::1"); }, 5989, 403},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    cimsim::TestHost host(baseHost(cimsim::BaseHost::Bare), cimsim::Listeners{"", {5988}, true, 5989});
    // Has to come before row.arrange, which may set another bundle. It also puts the right one
    // back for the row after the foreign CA.
    setCaBundle(host.caFile);
    CimClientApi s = session(row.arrange(host), row.port);
    EXPECT_EQ(s.DiscoveryCheck(), row.status);
    // cimRequests leaves out the log's TLS entries, so the failed handshake of the foreign CA does
    // not count as a request.
    EXPECT_TRUE(cimRequests(host).empty());
    if (row.status == 0) {
      // Disconnected again: the next connect opens a new connection.
      kvtcim::Array<kvtcim::CIMInstance> systems;
      EXPECT_EQ(s.EnumerateInstances("OMC_UnitaryComputersystem", systems, "root/cimv2", 0), 0u);
      EXPECT_EQ(host.server.connections(), 2u);
    }
  }
  EXPECT_EQ(log.text().find(kPassword), std::string::npos) << "no trace holds the password";

  // A server that takes the connection and says nothing: 407 after 2 s.
  plat::FakeClock clock;
  // Covers only this last case. The test never moves the clock itself, so the time measured below
  // comes from the waits made through it.
  plat::ScopedClock scoped(clock);
  cimsim::TestHost host(baseHost(cimsim::BaseHost::Bare), cimsim::Listeners{"", {}, true, 5989});
  setCaBundle(host.caFile);
  cimsim::Fault silent;
  silent.kind = "silent";
  host.server.addFault(silent);
  CimClientApi s = session(host.server.address(), 5989);
  const uint64_t start = clock.tickMs();
  EXPECT_EQ(s.DiscoveryCheck(), 407u);
  EXPECT_GE(clock.tickMs() - start, 2000u);
  // The upper bound tells the check's own 2 s limit from the client's usual 20 s.
  EXPECT_LT(clock.tickMs() - start, 3000u);
  host.server.stop();
}

}  // namespace
