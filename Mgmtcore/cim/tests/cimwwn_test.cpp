// WWN management over CIM: the WWNs of each kind with the provider's
// operation status, the capability word, a change and a restore with their
// bounded wait and the session's time-out put back, and the failures.
#include "CimManualClock.h"
#include "CimPortMethodTest.h"

using namespace cimtest;
using cim::CimClientApi;

namespace wwntest {
namespace {

// A session whose client's time-out a test can read.
class PeekSession : public CimClientApi {
 public:
  explicit PeekSession(const cimsim::TestHost& host)
      : CimClientApi(str(kUser), str(kPassword), str(host.server.address()), host.httpPort, str(kNs)) {}
  uint32_t timeout() { return Client()->getTimeout(); }
};

std::vector<uint8_t> bytesOf(const std::string& hex16) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < 16; i += 2) out.push_back(static_cast<uint8_t>(std::stoul(hex16.substr(i, 2), nullptr, 16)));
  return out;
}

// A caller's WWN, every byte 0xEE, and a WWN's bytes.
HBA_WWN untouchedWwn() {
  HBA_WWN w;
  std::memset(w.wwn, 0xEE, sizeof w.wwn);
  return w;
}
std::vector<uint8_t> bytesOf(const HBA_WWN& w) { return std::vector<uint8_t>(w.wwn, w.wwn + 8); }
HBA_WWN wwnOf(std::initializer_list<uint8_t> b) {
  HBA_WWN w{};
  std::copy(b.begin(), b.end(), w.wwn);
  return w;
}

json& readCase(json& fixture, const char* cls, const char* type) {
  return methodScript(fixture, cls, "ReadWWN")["outBy"]["cases"][type];
}

TEST(CimWwn, ReadEachKindWithItsOperationStatus) {
  const FcPorts fc = fcPorts();
  const simhw::Lab lab = cimsim::baseLab(cimsim::BaseHost::Fc);
  const std::string wwpn = cimsim::wwnHex(lab.adapters[0].ports[0].functions[0].fc.wwpn);
  const std::string wwnn = cimsim::wwnHex(lab.adapters[0].ports[0].functions[0].fc.wwnn);
  json fixture = baseHost(cimsim::BaseHost::Fc);
  // Kind 3 as the provider may write it with colons and small letters; kind
  // 4 with its status as a uint32 (not read).
  readCase(fixture, "REDIVU_FCHBAWWNService", "3")["out"]["WWPN"] = "10:00:00:12:34:ab:cd:ef";
  readCase(fixture, "REDIVU_FCHBAWWNService", "4")["out"]["WWNOperationStatus"] = {{"uint32", 5}};
  struct Row {
    uint32_t kind;
    uint32_t status;
    std::string wwpn, wwnn;  // bytes expected; empty: untouched (0xEE)
    uint32_t opStatus;       // 77: the caller's value kept
  };
  const std::vector<Row> rows = {
      {0, 0, "0000000000000000", "0000000000000000", 9},  // provider 1 with status 9: 0
      {1, 0, wwpn, wwnn, 4},                              // "10:00:..." in small letters
      {2, 0, wwpn, wwnn, 77},                             // 0xFFFF: not reported
      {3, 0, "1000001234ABCDEF", wwnn, 4},
      {4, 0, wwpn, wwnn, 77},  // a uint32 status
      {7, 0, "", "", 77},      // a kind the provider has no answer for
  };
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  for (const Row& row : rows) {
    HBA_WWN p = untouchedWwn(), n = untouchedWwn();
    uint32_t op = 77;
    EXPECT_EQ(s.ReadWWN(str(fc.port0), row.kind, p, n, op), row.status) << row.kind;
    EXPECT_EQ(bytesOf(p), row.wwpn.empty() ? std::vector<uint8_t>(8, 0xEE) : bytesOf(row.wwpn)) << row.kind;
    EXPECT_EQ(bytesOf(n), row.wwnn.empty() ? std::vector<uint8_t>(8, 0xEE) : bytesOf(row.wwnn)) << row.kind;
    EXPECT_EQ(op, row.opStatus) << row.kind;
  }
  const std::vector<json> reads = h.Requests("InvokeMethod", "ReadWWN");
  ASSERT_EQ(reads.size(), rows.size());
  const auto params = paramsOf(reads[1]);
  ASSERT_EQ(params.size(), 2u);
  EXPECT_EQ(params[0].first, "Target");
  EXPECT_NE(params[0].second.find(fc.port0), std::string::npos);
  EXPECT_EQ(params[1], (std::pair<std::string, std::string>{"Type", "\"1\""}));
  EXPECT_EQ(reads[1]["params"][1]["type"], "uint16");
  EXPECT_EQ(reads[1].value("path", "").rfind("root/korvat:REDIVU_FCHBAWWNService.", 0), 0u) << reads[1].dump();

  // The FCoE port reads through the converged provider's service; the
  // configured kind's status is the port's: a host just booted has no
  // change pending (4), one whose profile says so has (6).
  const ConvergedPorts cna = convergedPorts();
  for (const bool pending : {false, true}) {
    cimsim::HostProfile profile;
    profile.user = kUser;
    profile.password = kPassword;
    profile.wwnChangePending = pending;
    MethodHost c(cimsim::fixtureFromLab(cimsim::baseLab(cimsim::BaseHost::Converged), profile));
    CimClientApi t = c.Session();
    HBA_WWN p{}, n{};
    uint32_t op = 0;
    ASSERT_EQ(t.ReadWWN(str(cna.fcoe0), 4, p, n, op), 0u);
    EXPECT_EQ(op, pending ? 6u : 4u);
    const std::vector<json> converged = c.Requests("InvokeMethod", "ReadWWN");
    ASSERT_EQ(converged.size(), 1u);
    EXPECT_EQ(converged[0].value("path", "").rfind("root/korvat:VIVOVUZ_FCWWNService.", 0), 0u) << converged[0].dump();
  }
}

TEST(CimWwn, PortsThatCannotBeServed) {
  const ConvergedPorts cna = convergedPorts();
  const FcPorts fc = fcPorts();
  {
    MethodHost h(baseHost(cimsim::BaseHost::Converged));
    CimClientApi s = h.Session();
    HBA_WWN p = untouchedWwn(), n = untouchedWwn();
    uint32_t op = 77, capability = 77;
    EXPECT_EQ(s.ReadWWN(str(cna.nic0), 1, p, n, op), 251u);
    EXPECT_EQ(s.GetWWNCapability(str(cna.nic0), capability), 251u);
    EXPECT_EQ(s.RestoreWWN(str(cna.nic0), 0, op), 251u);
    EXPECT_EQ(s.ChangeWWN(str(cna.nic0), p, n, 0, op), 251u);
    EXPECT_EQ(op, 77u);
    EXPECT_EQ(capability, 77u);
    EXPECT_EQ(bytesOf(p), std::vector<uint8_t>(8, 0xEE));
    EXPECT_EQ(h.Count("EnumerateInstances", "VIVOVUZ_FCWWNService"), 0u);
    EXPECT_EQ(h.Count("EnumerateInstances", "CIM_FCPort"), 0u);
    EXPECT_EQ(s.ReadWWN("FFFFFFFFFFFFFFFF", 1, p, n, op), 1u) << "no port holds the text";
  }
  // The port classifies as FC, but its CIM_FCPort holds the WWN in small
  // letters: no target, 301.
  json fixture = baseHost(cimsim::BaseHost::Fc);
  instanceWith(fixture, "REDIVU_FCPort", "DeviceID", fc.port0)["properties"]["DeviceID"] = lower(fc.port0);
  fixture["instances"].push_back({{"class", "CIM_NetworkPort"},
                                  {"properties",
                                   {{"SystemCreationClassName", "OMC_UnitaryComputerSystem"},
                                    {"SystemName", "fc-host"},
                                    {"CreationClassName", "REDIVU_FCPort"},
                                    {"DeviceID", fc.port0}}}});
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  uint32_t capability = 77;
  EXPECT_EQ(s.GetWWNCapability(str(fc.port0), capability), 301u);
  EXPECT_EQ(capability, 77u);
  EXPECT_EQ(h.Count("InvokeMethod"), 0u);
  // No service instance: the frame's catch-all.
  json serviceless = baseHost(cimsim::BaseHost::Fc);
  removeInstancesOf(serviceless, "REDIVU_FCHBAWWNService");
  MethodHost g(serviceless);
  CimClientApi u = g.Session();
  throwsFailed([&] { u.GetWWNCapability(str(fc.port1), capability); });
}

TEST(CimWwn, CapabilityChangeAndRestore) {
  const FcPorts fc = fcPorts();
  json fixture = baseHost(cimsim::BaseHost::Fc);
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  uint32_t capability = 77;
  ASSERT_EQ(s.GetWWNCapability(str(fc.port0), capability), 0u);
  EXPECT_EQ(capability, 12u);

  const HBA_WWN wwpn = wwnOf({0x20, 0x00, 0x00, 0x12, 0x34, 0x01, 0x02, 0x03});
  const HBA_WWN wwnn = wwnOf({0x20, 0x00, 0x00, 0x12, 0x34, 0xAB, 0xCD, 0xEF});
  uint32_t op = 77;
  ASSERT_EQ(s.ChangeWWN(str(fc.port0), wwpn, wwnn, 1, op), 0u);
  EXPECT_EQ(op, 6u);
  const std::vector<json> changes = h.Requests("InvokeMethod", "ChangeWWN");
  ASSERT_EQ(changes.size(), 1u);
  const auto params = paramsOf(changes[0]);
  ASSERT_EQ(params.size(), 4u);
  EXPECT_EQ(params[1], (std::pair<std::string, std::string>{"Type", "\"1\""}));
  EXPECT_EQ(params[2], (std::pair<std::string, std::string>{"NewWWPN", "\"2000001234010203\""}));
  EXPECT_EQ(params[3], (std::pair<std::string, std::string>{"NewWWNN", "\"2000001234abcdef\""}));
  op = 77;
  ASSERT_EQ(s.RestoreWWN(str(fc.port0), 0, op), 0u);
  EXPECT_EQ(op, 8u);

  struct Row {
    const char* method;
    json returnType, value, capability;
    uint32_t status;
  };
  const std::vector<Row> rows = {
      {"GetWWNCapability", "uint32", 0, "x12", 0},  // no leading digits: 0
      {"ChangeWWN", "uint32", 40092, nullptr, 92},
      {"ChangeWWN", "uint16", 0, nullptr, 1},  // a return value of another type
      {"RestoreWWN", "uint16", 0, nullptr, 0},
      {"RestoreWWN", "uint32", 32968, nullptr, 4},
  };
  for (const Row& row : rows) {
    json edited = baseHost(cimsim::BaseHost::Fc);
    json& script = methodScript(edited, "REDIVU_FCHBAWWNService", row.method);
    script["returnType"] = row.returnType;
    script["return"] = row.value;
    if (!row.capability.is_null()) script["out"]["WWNCapability"] = row.capability;
    MethodHost e(edited);
    CimClientApi t = e.Session();
    capability = 77;
    const uint32_t status = std::string(row.method) == "GetWWNCapability" ? t.GetWWNCapability(str(fc.port0), capability)
                            : std::string(row.method) == "ChangeWWN"      ? t.ChangeWWN(str(fc.port0), wwpn, wwnn, 0, op)
                                                                          : t.RestoreWWN(str(fc.port0), 1, op);
    EXPECT_EQ(status, row.status) << row.method << " " << row.value;
    if (!row.capability.is_null()) {
      EXPECT_EQ(capability, 0u);
    }
  }
}

TEST(CimWwn, ChangesWaitBoundedAndPutTheTimeoutBack) {
  const FcPorts fc = fcPorts();
  const HBA_WWN wwn = wwnOf({0x20, 0, 0, 0x12, 0x34, 1, 2, 3});
  {
    // 1000 times the session's 20 s, capped by CimWwnTimeout (300 s).
    TimeoutsSeen seen;
    MethodHost h(baseHost(cimsim::BaseHost::Fc));
    PeekSession s(h.host);
    uint32_t op = 0;
    ASSERT_EQ(s.RestoreWWN(str(fc.port0), 0, op), 0u);
    EXPECT_EQ(seen.invoke(), 300000u);
    EXPECT_EQ(s.timeout(), 20000u) << "the time-out before the call";
    // The ports and the service come from the cache now: the client's
    // time-out is still the one put back.
    setCimDword("CimWwnTimeout", 86400);
    ASSERT_EQ(s.ChangeWWN(str(fc.port0), wwn, wwn, 0, op), 0u);
    EXPECT_EQ(seen.invoke(), 20000000u) << "1000 times 20 s, under a cap of a day";
    EXPECT_EQ(s.timeout(), 20000u);
  }
  // A provider that answers after the cap (3 s here, to keep the run short)
  // ends as the invoke's time-out; one within it answers; the time-out is
  // put back after both. The clock moves only when the test moves it, once
  // the stand-in holds the invoke.
  setCimDword("CimWwnTimeout", 3);
  ManualClock clock;
  struct DelayCase {
    uint32_t delayMs;
    std::vector<uint64_t> steps;
    uint32_t status;
    uint64_t elapsedMs;
  };
  for (const DelayCase& c : {DelayCase{400000, {2999, 1}, 407, 3000}, DelayCase{2500, {2500}, 0, 2500}}) {
    MethodHost h(baseHost(cimsim::BaseHost::Fc));
    h.host.server.addFault(fault("delay", "InvokeMethod", "RestoreWWN", c.delayMs));
    PeekSession s(h.host);
    uint32_t op = 77;
    EXPECT_EQ(clock.Run([&] { return s.RestoreWWN(str(fc.port0), 1, op); }, c.steps), c.status) << c.delayMs;
    EXPECT_EQ(clock.elapsedMs(), c.elapsedMs) << c.delayMs;
    EXPECT_EQ(s.timeout(), 20000u) << c.delayMs;
    EXPECT_EQ(op, c.status == 0 ? 8u : 77u);
    h.host.server.stop();
  }
}

TEST(CimWwn, BadAnswers) {
  const FcPorts fc = fcPorts();
  HBA_WWN p = untouchedWwn(), n = untouchedWwn();
  {
    MethodHost h(baseHost(cimsim::BaseHost::Fc));
    h.host.server.setRefusing(true);
    CimClientApi s = h.Session();
    uint32_t op = 77;
    EXPECT_EQ(s.ReadWWN(str(fc.port0), 1, p, n, op), 429u);
    EXPECT_EQ(h.Count("InvokeMethod"), 0u);
  }
  struct Row {
    const char* kind;
    uint32_t code;
    uint32_t status;
  };
  for (const Row& row : std::vector<Row>{{"cimError", 6, 412}, {"http401", 0, 408}}) {
    MethodHost h(baseHost(cimsim::BaseHost::Fc));
    h.host.server.addFault(fault(row.kind, "InvokeMethod", "ReadWWN", row.code));
    CimClientApi s = h.Session();
    uint32_t op = 77;
    EXPECT_EQ(s.ReadWWN(str(fc.port0), 1, p, n, op), row.status) << row.kind;
    EXPECT_EQ(op, 77u);
    EXPECT_EQ(bytesOf(p), std::vector<uint8_t>(8, 0xEE));
  }
  MethodHost h(baseHost(cimsim::BaseHost::Fc));
  h.host.server.addFault(unreadable("CIM_FCPort", "DeviceID"));
  CimClientApi s = h.Session();
  uint32_t op = 77;
  // The port type reads CIM_LogicalPort, unharmed; the port lookup fails.
  throwsFailed([&] { s.ReadWWN(str(fc.port0), 1, p, n, op); });
  EXPECT_EQ(h.Count("InvokeMethod"), 0u);
  EXPECT_EQ(op, 77u);
}

}  // namespace
}  // namespace wwntest
