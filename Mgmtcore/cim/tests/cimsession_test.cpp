// Connecting a CIM session: which listener each port reaches and over
// what, what every failure answers (each after a disconnect), the plain
// HTTP rule and its one warning per host, and a session without a client.
#include <functional>

#include "CimSessionTest.h"
#include "cim/CimWrappers.h"
#include "hostfiles/Readers.h"
#include "plat/clock.h"

using namespace cimtest;
using cim::CimClientApi;

namespace {

nlohmann::json sessionHost() { return cimsim::sessionFixture(cimsim::SessionHost::Session, kUser, kPassword); }

// The debug line of a session's disconnect (each failed connect has one).
std::string disconnectLine(const std::string& host) { return "Init. Disconnecting from '" + host + "'"; }

uint32_t enumerateSystems(CimClientApi& s) {
  kvtcim::Array<kvtcim::CIMInstance> out;
  return s.EnumerateInstances("OMC_UnitaryComputersystem", out, "root/cimv2", 0);
}

// Port 5989 is HTTPS with the CaBundle's CA: the session works on a host
// that has no plain listener at all.
TEST(CimConnect, HttpsPortWithTheTestCa) {
  cimsim::TestHost host(sessionHost(), cimsim::Listeners{"", {}, true, 5989});
  setCaBundle(host.caFile);
  CimClientApi s = session(host.server.address(), 5989);
  EXPECT_EQ(s.Connect(), 0u);
  EXPECT_EQ(s.Disconnect(), 0u);
  EXPECT_EQ(enumerateSystems(s), 0u);
  ASSERT_EQ(cimRequests(host).size(), 1u);
  EXPECT_EQ(cimRequests(host)[0]["operation"], "EnumerateInstances");
  EXPECT_EQ(host.server.connections(), 2u);
}

// Every other port is plain HTTP; a process's first plain connect to a
// host writes one RM.LOG line for it whatever LOG_MODE says.
TEST(CimConnect, OtherPortsArePlainHttpWithOneWarningPerHost) {
  cim::ForgetPlainHttpWarnings();  // an earlier test of this process may have met the same address
  RmLog log(0);
  cimsim::TestHost a(sessionHost(), cimsim::Listeners{"", {5988, 443, 1234}, false, 0});
  cimsim::TestHost b(sessionHost(), cimsim::Listeners{"", {5988}, false, 0});
  for (uint16_t port : {5988, 443, 1234}) {
    CimClientApi s = session(a.server.address(), port);
    EXPECT_EQ(s.Connect(), 0u) << port;
    EXPECT_EQ(s.Disconnect(), 0u);
    EXPECT_EQ(enumerateSystems(s), 0u) << port;
  }
  CimClientApi sb = session(b.server.address(), 5988);
  EXPECT_EQ(enumerateSystems(sb), 0u);
  EXPECT_EQ(cimRequests(a).size(), 3u);
  EXPECT_EQ(cimRequests(b).size(), 1u);
  const std::vector<std::string> warnings = log.lines("plain HTTP to");
  ASSERT_EQ(warnings.size(), 2u) << log.text();
  EXPECT_NE(warnings[0].find("'" + a.server.address() + "':'5988'"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[1].find("'" + b.server.address() + "':'5988'"), std::string::npos) << warnings[1];
  EXPECT_EQ(log.lines(kPassword).size(), 0u);
}

TEST(CimConnect, RefusePlainHttpSendsNoByte) {
  setCimDword("CimRefusePlainHttp", 1);
  cimsim::TestHost host(sessionHost(), cimsim::Listeners{"", {5988}, true, 5989});
  setCaBundle(host.caFile);
  CimClientApi plain = session(host.server.address(), 5988);
  EXPECT_EQ(plain.Connect(), 406u);
  EXPECT_EQ(enumerateSystems(plain), 406u);
  EXPECT_EQ(host.server.connections(), 0u);
  CimClientApi tls = session(host.server.address(), 5989);
  EXPECT_EQ(enumerateSystems(tls), 0u) << "HTTPS stays open";
}

// A CIM host file line without a port is a host on 5988, plain HTTP: with
// the setting its node list (what the SAN report asks a CIM host first) is
// refused before a connection is made; without it the line's host is asked
// over plain HTTP.
TEST(CimConnect, AHostLineWithoutAPortIsPlainHttpAndRefusedByTheSetting) {
  cimsim::TestHost host(sessionHost(), cimsim::Listeners{"", {5988}, false, 0});
  CIMCredentials entry;
  bool portGiven = true;
  ASSERT_TRUE(hostfiles::ParseCimHostLine(host.server.address() + "\n", &entry, &portGiven));
  EXPECT_FALSE(portGiven);
  ASSERT_EQ(entry.PortNumber, 5988u);
  std::vector<uint8_t> nodes(8 + 256 * 8, 0);
  auto* list = reinterpret_cast<RM_NodeAddrList*>(nodes.data());
  setCimDword("CimRefusePlainHttp", 1);
  list->Count = 256;
  EXPECT_EQ(cim::CimGetAllNodeAddr(entry, list), 406u);
  EXPECT_EQ(host.server.connections(), 0u);
  setCimDword("CimRefusePlainHttp", 0);
  list->Count = 256;
  cim::CimGetAllNodeAddr(entry, list);
  EXPECT_GT(host.server.connections(), 0u);
}

// The failures of a connect, each after a disconnect and without a request.
TEST(CimConnect, FailuresAnswerTheirStatus) {
  struct Row {
    const char* what;
    std::function<std::string(cimsim::TestHost&)> arrange;  // the host text to connect to
    uint32_t status;
    uint32_t connections;  // the stand-in accepted
    const char* handler;   // how the handler's debug line begins
  };
  cimsim::TestCa foreign("a CA nobody trusts here");
  const std::string foreignFile = plat::rootPath("foreign-ca.pem").string();
  foreign.writeCert(foreignFile);
  const std::vector<Row> rows = {
      {"a CA the session does not trust", [&](cimsim::TestHost& h) {
         setCaBundle(foreignFile);
         return h.server.address();
       }, 406, 1, "Exception for '"},
      {"refused", [](cimsim::TestHost& h) {
         h.server.setRefusing(true);
         return h.server.address();
       }, 405, 0, "CannotConnectException for '"},
      {"a bad address", [](cimsim::TestHost&) { return std::string("[::1"); }, 403, 0, "InvalidLocatorException for '"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RmLog log(core::kLogCimDebug);
    cimsim::TestHost host(sessionHost(), cimsim::Listeners{"", {5988}, true, 5989});
    setCaBundle(host.caFile);
    const std::string address = row.arrange(host);
    CimClientApi s = session(address, 5989);
    EXPECT_EQ(s.Connect(), row.status);
    EXPECT_EQ(host.server.connections(), row.connections);
    EXPECT_TRUE(cimRequests(host).empty()) << "no request, no plain attempt";
    const std::string all = log.text();
    const size_t failed = all.find(row.handler + address + "'", all.find("ssl connect for"));
    ASSERT_NE(failed, std::string::npos) << all;
    EXPECT_NE(all.rfind(disconnectLine(address), failed), std::string::npos) << "disconnected first: " << all;
  }
}

// A listener that accepts and says nothing: the handshake waits out the
// connect time-out on the platform clock.
TEST(CimConnect, SilentListenerTimesOutAfterTenSeconds) {
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  cimsim::TestHost host(sessionHost(), cimsim::Listeners{"", {}, true, 5989});
  setCaBundle(host.caFile);
  cimsim::Fault silent;
  silent.kind = "silent";
  host.server.addFault(silent);
  CimClientApi s = session(host.server.address(), 5989);
  const uint64_t start = clock.tickMs();
  EXPECT_EQ(s.Connect(), 407u);
  EXPECT_GE(clock.tickMs() - start, 10000u);
  EXPECT_LT(clock.tickMs() - start, 11000u);
  EXPECT_EQ(host.server.connections(), 1u);
  host.server.stop();
}

TEST(CimConnect, ConnectingTwiceKeepsTheOneConnection) {
  cimsim::TestHost host(sessionHost());
  CimClientApi s = session(host);
  EXPECT_EQ(s.Connect(), 0u);
  EXPECT_EQ(s.Connect(), 0u);
  // The enumeration's connect finds the session connected too, and its
  // request goes on that connection.
  EXPECT_EQ(enumerateSystems(s), 0u);
  EXPECT_EQ(host.server.connections(), 1u);
}

// A session whose client could not be made answers 1 to everything and
// sends nothing.
TEST(CimConnect, NoClientAnswersOneEverywhere) {
  cimsim::TestHost host(sessionHost());
  cim::CimSessionHooks hooks;
  hooks.makeClient = [] { return std::unique_ptr<kvtcim::CIMClient>(); };
  cim::CimSessionHooksSeam().Install(hooks);
  CimClientApi s = session(host);
  cim::CimSessionHooksSeam().Reset();
  ASSERT_FALSE(s.HasClient());
  kvtcim::Array<kvtcim::CIMInstance> instances;
  kvtcim::Array<kvtcim::CIMObjectPath> paths;
  kvtcim::Array<kvtcim::CIMObject> objects;
  kvtcim::Array<kvtcim::CIMParamValue> in, out;
  kvtcim::CIMValue rc;
  kvtcim::CIMInstance one;
  const kvtcim::CIMInstance port("REDIVU_FCPort");
  const std::vector<std::pair<const char*, std::function<uint32_t()>>> calls = {
      {"Connect", [&] { return s.Connect(); }},
      {"Disconnect", [&] { return s.Disconnect(); }},
      {"EnumerateInstances", [&] { return s.EnumerateInstances("REDIVU_FCPort", instances, kNs, 3); }},
      {"EnumerateInstanceNames", [&] { return s.EnumerateInstanceNames(kNs, "REDIVU_FCPort", paths); }},
      {"GetCimInstanceByProperty",
       [&] { return s.GetCimInstanceByProperty("REDIVU_FCPort", "DeviceID", "1000A1B2C3D4E5F6", one, 3); }},
      {"getPortInstance", [&] { return s.getPortInstance(one, cim::kCimPortFc | cim::kCimPortEthernet); }},
      {"CIMGetAssociators", [&] { return s.CIMGetAssociators("REDIVU_FCPort", objects, "REDIVU_Realizes"); }},
      {"CIMInvokeMethod", [&] { return s.CIMInvokeMethod("REDIVU_FCPort", "ApplySetting", in, out, rc, 20000, 4); }},
      {"CIMModifyInstance", [&] { return s.CIMModifyInstance(port, 4); }},
      {"CIMDeleteInstance", [&] { return s.CIMDeleteInstance(port, 4); }},
      {"CIMCreateInstance", [&] { return s.CIMCreateInstance(port, 4); }},
  };
  for (const auto& [name, call] : calls) EXPECT_EQ(call(), 1u) << name;
  EXPECT_EQ(host.server.connections(), 0u);
}

}  // namespace
