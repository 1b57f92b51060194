// The stand-in's own behaviour: fault knobs reach only their targets, the
// file service keeps what is put, the request log and the connection count.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <set>

#include "cimclient/Cim.h"
#include "cimsim/Fixtures.h"
#include "cimsim/TestHost.h"
#include "plat/clock.h"

using namespace kvtcim;

namespace {

constexpr const char* kUser = "ridu";
constexpr const char* kPassword = "Pw-of-the-host";

// The CIM status an enumeration ends with (0 when it works).
int statusOf(const cimsim::TestHost& host, const char* className, const char* op = "ei") {
  // A new client connects for each call, so a connection dropped in one call does not disturb the
  // next. Only a CIMException becomes a status; any other exception escapes and fails the test.
  try {
    CIMClient c;
    c.connect(String(host.server.address()), host.httpPort, kUser, kPassword);
    if (std::string(op) == "ei")
      c.enumerateInstances("root/korvat", className);
    else
      c.enumerateInstanceNames("root/korvat", className);
    return 0;
  } catch (const CIMException& e) {
    return static_cast<int>(e.getCode());
  }
}

TEST(CimSimFaults, EachKnobHitsOnlyItsTarget) {
  cimsim::TestHost host(cimsim::baseFixture(cimsim::BaseHost::Fc, kUser, kPassword));
  struct Row {
    const char* what;
    cimsim::Fault fault;
    // Status of (ei REDIVU_FCPort, ei CIM_SoftwareIdentity, ein REDIVU_FCPort) on
    // three calls in a row.
    std::vector<std::array<int, 3>> calls;
  };
  // Every knob starts as a CIM error with code 7, which is the status the table then expects. An
  // empty operation or class name matches any, and 'nth' is given only for the rows that count
  // calls.
  auto knob = [](const char* op, const char* cls, const char* when, uint32_t nth = 1) {
    cimsim::Fault f;
    f.kind = "cimError";
    f.code = 7;
    f.operation = op;
    f.className = cls;
    f.when = when;
    f.nth = nth;
    return f;
  };
  // Takes a copy of a knob and changes its kind, keeping what it targets and when it strikes.
  auto kind = [](cimsim::Fault f, const char* k) {
    f.kind = k;
    return f;
  };
  // A knob counts only the calls it matches. The malformed row strikes on the third: each round
  // enumerates CIM_SoftwareIdentity once, so the 1 falls in the middle column of round three. A
  // dropped connection and malformed XML both end as status 1, an HTTP 401 as status 2.
  const std::vector<Row> rows = {
      {"always, one class of one operation",
       knob("EnumerateInstances", "REDIVU_FCPort", "always"),
       {{7, 0, 0}, {7, 0, 0}, {7, 0, 0}}},
      {"once", knob("EnumerateInstances", "REDIVU_FCPort", "once"), {{7, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
      {"the second call", knob("EnumerateInstances", "REDIVU_FCPort", "nth", 2), {{0, 0, 0}, {7, 0, 0}, {0, 0, 0}}},
      {"any operation on a class", knob("", "REDIVU_FCPort", "always"), {{7, 0, 7}, {7, 0, 7}, {7, 0, 7}}},
      {"a dropped connection", kind(knob("EnumerateInstances", "REDIVU_FCPort", "once"), "drop"),
       {{1, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
      {"HTTP 401 on names only", kind(knob("EnumerateInstanceNames", "", "always"), "http401"),
       {{0, 0, 2}, {0, 0, 2}, {0, 0, 2}}},
      {"malformed XML for one class", kind(knob("", "CIM_SoftwareIdentity", "nth", 3), "malformed"),
       {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}}},
      {"a method's knob", [&] {
         // The rounds invoke no methods, so a knob bound to one must leave all nine statuses at 0.
         cimsim::Fault f = knob("InvokeMethod", "", "always");
         f.method = "InstallFromURI";
         return f;
       }(), {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
  };
  for (const Row& r : rows) {
    // All rows share one host; without this an "always" knob would go on spoiling the rows after
    // it.
    host.server.clearFaults();
    host.server.addFault(r.fault);
    for (size_t call = 0; call < r.calls.size(); ++call) {
      // A braced list is evaluated from left to right, so the calls go out in the order of the
      // columns.
      std::array<int, 3> got = {statusOf(host, "REDIVU_FCPort"), statusOf(host, "CIM_SoftwareIdentity"),
                                statusOf(host, "REDIVU_FCPort", "ein")};
      EXPECT_EQ(got, r.calls[call]) << r.what << ", call " << call + 1;
    }
  }
}

TEST(CimSimFaults, WrongTypeChangesOnlyTheNamedProperty) {
  cimsim::TestHost host(cimsim::baseFixture(cimsim::BaseHost::Fc, kUser, kPassword));
  cimsim::Fault f;
  f.kind = "wrongType";
  f.className = "REDIVU_FCPort";
  f.property = "PortNumber";
  f.type = "string";
  host.server.addFault(f);
  CIMClient c;
  c.connect("127.0.0.1", host.httpPort, kUser, kPassword);
  Array<CIMInstance> ports = c.enumerateInstances("root/korvat", "REDIVU_FCPort");
  const CIMInstance& port = ports[0];
  // PortNumber arrives as a string, while Speed in the same instance keeps its uint64.
  EXPECT_EQ(port.getProperty(port.findProperty("PortNumber")).getValue().getType(), CIMTYPE_STRING);
  EXPECT_EQ(port.getProperty(port.findProperty("Speed")).getValue().getType(), CIMTYPE_UINT64);
  // Asked for through CIM_LogicalPort, the port number is still a uint16: the fault goes by the
  // class named in the request.
  Array<CIMInstance> ids = c.enumerateInstances("root/korvat", "CIM_LogicalPort");
  EXPECT_EQ(ids[0].getProperty(ids[0].findProperty("PortNumber")).getValue().getType(), CIMTYPE_UINT16);
}

// libcurl's write callback, called once per piece received, so it appends. Returning less than the
// size given would make libcurl abort the transfer.
size_t collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// How far an upload has come; the bytes belong to the caller and must outlive the transfer.
struct Upload {
  const std::string* bytes;
  size_t at = 0;
};
// libcurl's read callback. It copies what fits into the buffer: with 200000 bytes and a 65536-byte
// buffer that is three full pieces and then 3392 bytes. Once nothing is left it returns 0, which
// libcurl takes as the end.
size_t supply(char* buf, size_t size, size_t n, void* in) {
  auto* u = static_cast<Upload*>(in);
  size_t take = std::min(size * n, u->bytes->size() - u->at);
  std::memcpy(buf, u->bytes->data() + u->at, take);
  u->at += take;
  return take;
}

// An HTTPS request to the host's file service; returns the HTTP status.
long transfer(const cimsim::TestHost& host, const std::string& path, const std::string* put, std::string* body,
              const char* password = kPassword) {
  CURL* e = curl_easy_init();
  std::string url = "https://127.0.0.1:" + std::to_string(host.httpsPort) + path;
  std::string credentials = std::string(kUser) + ":" + password;
  Upload up{put};
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  // The host's certificate is checked against its own CA file, not the system's.
  curl_easy_setopt(e, CURLOPT_CAINFO, host.caFile.c_str());
  curl_easy_setopt(e, CURLOPT_USERPWD, credentials.c_str());
  // With Basic as the only method allowed, libcurl sends the credentials in the first request
  // without waiting for a challenge, so each transfer leaves one entry in the log.
  curl_easy_setopt(e, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
  // Turns off any proxy named in the environment, which could not reach this host's loopback
  // address.
  curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
  // A null 'put' makes this a GET; the read callback is then never installed, so the null pointer
  // in 'up' is not touched.
  if (put) {
    curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(e, CURLOPT_READFUNCTION, supply);
    curl_easy_setopt(e, CURLOPT_READDATA, &up);
    curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(put->size()));
  }
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, body);
  // Stays 0 when the transfer itself fails, which no expected HTTP status equals.
  long status = 0;
  if (curl_easy_perform(e) == CURLE_OK) curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(e);
  return status;
}

TEST(CimSimFiles, PutThenGetReturnsTheBytes) {
  cimsim::TestHost host(cimsim::baseFixture(cimsim::BaseHost::Bare, kUser, kPassword), "127.0.0.1", true);
  std::string image(200000, '\0');
  // The bytes run through all 256 values, zero included, so text handling would show: index 37
  // gives 259, stored as 3.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7);
  std::string body;
  EXPECT_EQ(transfer(host, "/tmp/fw.ufi", &image, &body), 201);
  EXPECT_EQ(host.server.file("/tmp/fw.ufi"), image);
  EXPECT_EQ(transfer(host, "/folder/dumps/hba/a.dmp?dsName=datastore1", &image, &body), 201);
  // The write callback appends, so text from the PUT answers must go before the body is compared.
  body.clear();
  EXPECT_EQ(transfer(host, "/folder/dumps/hba/a.dmp?dsName=datastore1", nullptr, &body), 200);
  EXPECT_EQ(body, image);
  // The datastore name and folder path map to one file: /folder/dumps/hba/a.dmp with
  // dsName=datastore1 is held as /vmfs/volumes/datastore1/dumps/hba/a.dmp.
  EXPECT_EQ(host.server.file("/vmfs/volumes/datastore1/dumps/hba/a.dmp"), image);
  body.clear();
  EXPECT_EQ(transfer(host, "/folder/dumps/none.dmp?dsName=datastore1", nullptr, &body), 404);
  EXPECT_EQ(transfer(host, "/folder/../etc/passwd?dsName=datastore1", nullptr, &body), 404);
  EXPECT_EQ(transfer(host, "/tmp/fw.ufi", &image, &body, "wrong"), 401);
  auto log = host.server.requests();
  // One entry per transfer above, the two not found and the one with a wrong password included.
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[0].dump(), R"({"bytes":200000,"connection":1,"operation":"PUT","path":"/tmp/fw.ufi","status":201})");
  EXPECT_EQ(log[5]["status"], 401);
}

}  // namespace

namespace {

// The four base hosts, read through the client: the provider's version,
// the ports by kind, and (on the converged host) FCoE, NIC, iSCSI and
// SR-IOV functions that all carry the one adapter serial.
TEST(CimSimFixtures, BaseHostsOfferWhatTheyAreSaidTo) {
  struct Row {
    cimsim::BaseHost host;
    const char* version;      // the provider identity's VersionString
    size_t fc, fcoe, nic, iscsi, virtualFunctions;
  };
  // A null version skips the exact comparison for the converged host; its major number is still
  // checked.
  const std::vector<Row> rows = {
      {cimsim::BaseHost::Fc, "3.0.0.1", 2, 0, 0, 0, 0},
      {cimsim::BaseHost::OlderFc, "1.2.22.1", 2, 0, 0, 0, 0},
      {cimsim::BaseHost::Converged, nullptr, 0, 2, 2, 2, 4},
      {cimsim::BaseHost::Bare, "3.0.0.1", 0, 0, 0, 0, 0},
  };
  for (const Row& row : rows) {
    const char* name = cimsim::baseHostName(row.host);
    cimsim::TestHost host(cimsim::baseFixture(row.host, kUser, kPassword));
    CIMClient c;
    c.connect(String(host.server.address()), host.httpPort, kUser, kPassword);
    std::vector<CIMInstance> providers;
    // The provider's identity is recognised by "Provider" in its InstanceID, and there must be
    // exactly one.
    for (const CIMInstance& identity : c.enumerateInstances("root/korvat", "CIM_SoftwareIdentity"))
      if (identity.getProperty(identity.findProperty("InstanceID")).getValue().toString().find("Provider") !=
          CIM_NOT_FOUND)
        providers.push_back(identity);
    ASSERT_EQ(providers.size(), 1u) << name;
    const CIMInstance& provider = providers[0];
    std::string version = provider.getProperty(provider.findProperty("VersionString")).getValue().toString().getCString();
    if (row.version) {
      EXPECT_EQ(version, row.version) << name;
    }
    Uint16 major = 0;
    provider.getProperty(provider.findProperty("MajorVersion")).getValue().get(major);
    EXPECT_EQ(std::to_string(major), version.substr(0, version.find('.'))) << name;

    size_t fc = 0, fcoe = 0, nic = 0, iscsi = 0, vfs = 0;
    std::set<std::string> serials;
    for (const CIMInstance& port : c.enumerateInstances("root/korvat", "CIM_LogicalPort")) {
      std::string cls = port.getClassName().getString().getCString();
      // A property the port lacks reads as empty, so the checks on Description and Name below work
      // for every class of port.
      auto text = [&](const char* p) {
        Uint32 at = port.findProperty(p);
        return at == CIM_NOT_FOUND ? std::string() : port.getProperty(at).getValue().toString().getCString();
      };
      // The serial number leads the identifying information.
      const std::string info = text("OtherIdentifyingInfo");
      // Keeps what stands before the first comma, or the whole text when there is none. The set
      // then holds one entry per different serial.
      serials.insert(info.substr(0, info.find(',')));
      // The order matters: the two Fibre Channel classes are settled by class name, and SRIOV is
      // tested before Name, so a virtual function is not also counted as a NIC or iSCSI port.
      if (cls == "REDIVU_FCPort") ++fc;
      else if (cls == "VIVOVUZ_FCPort") ++fcoe;
      else if (text("Description") == "SRIOV") ++vfs;
      else if (text("Name") == "iscsi") ++iscsi;
      else if (text("Name") == "nic") ++nic;
      else ADD_FAILURE() << name << ": a port of class " << cls;
    }
    EXPECT_EQ(fc, row.fc) << name;
    EXPECT_EQ(fcoe, row.fcoe) << name;
    EXPECT_EQ(nic, row.nic) << name;
    EXPECT_EQ(iscsi, row.iscsi) << name;
    EXPECT_EQ(vfs, row.virtualFunctions) << name;
    // At most one rather than exactly one, because the bare host has no ports and leaves the set
    // empty.
    EXPECT_LE(serials.size(), 1u) << name << ": every port is of the one adapter";
    EXPECT_EQ(c.enumerateInstances("root/cimv2", "OMC_UnitaryComputersystem").size(), 1u) << name;
  }
}

}  // namespace

namespace {

// Hosts on the fixed ports of a CIM host: each on an address of its own,
// with or without its plain listener.
TEST(CimSimHosts, FixedPortsOnAnAddressOfItsOwn) {
  const nlohmann::json fixture = cimsim::baseFixture(cimsim::BaseHost::Bare, kUser, kPassword);
  cimsim::TestHost both(fixture, cimsim::Listeners{"", {5988, 443}, true, 5989});
  // Both hosts listen on 5989 at the same time, which works only because their addresses differ.
  cimsim::TestHost tlsOnly(fixture, cimsim::Listeners{"", {}, true, 5989});
  EXPECT_EQ(both.server.address().rfind("127.0.0.", 0), 0u) << both.server.address();
  EXPECT_NE(both.server.address(), tlsOnly.server.address());
  EXPECT_EQ(both.httpPorts, (std::vector<uint16_t>{5988, 443}));
  EXPECT_EQ(both.httpsPort, 5989);
  // A host without a plain listener reports port 0.
  EXPECT_EQ(tlsOnly.httpPort, 0);
  EXPECT_EQ(tlsOnly.httpsPort, 5989);

  // Tries a whole enumeration, not just a connection, and turns any client exception into false.
  // The TLS branch trusts the CA file of the host it is given.
  auto works = [](const cimsim::TestHost& host, uint16_t port, bool tls) {
    try {
      CIMClient c;
      if (tls)
        c.connect(String(host.server.address()), port, SSLContext(String(host.caFile)), kUser, kPassword);
      else
        c.connect(String(host.server.address()), port, kUser, kPassword);
      c.enumerateInstances("root/cimv2", "OMC_UnitaryComputersystem");
      return true;
    } catch (const Exception&) {
      return false;
    }
  };
  EXPECT_TRUE(works(both, 5988, false));
  // Port 443 speaks plain HTTP here, despite its usual use for HTTPS.
  EXPECT_TRUE(works(both, 443, false));
  EXPECT_TRUE(works(both, 5989, true));
  EXPECT_TRUE(works(tlsOnly, 5989, true));
  EXPECT_FALSE(works(tlsOnly, 5988, false)) << "no plain listener";
}

// A silent connection: accepted, then not a byte, so a TLS handshake waits
// for the client's time-out on the platform clock; no request reaches the
// log. 'once' lets the next connection through.
TEST(CimSimFaults, SilentConnectionStallsTheHandshake) {
  // This clock is not in manual mode: the test never advances it, yet the client's time-out passes
  // on it.
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  cimsim::TestHost host(cimsim::baseFixture(cimsim::BaseHost::Bare, kUser, kPassword), "127.0.0.1", true);
  cimsim::Fault silent;
  silent.kind = "silent";
  silent.when = "once";
  host.server.addFault(silent);
  CIMClient c;
  c.setTimeout(10000);
  const uint64_t start = clock.tickMs();
  EXPECT_THROW(c.connect(String("127.0.0.1"), host.httpsPort, SSLContext(String(host.caFile)), kUser, kPassword),
               ConnectionTimeoutException);
  // Measured on the fake clock, this shows that the client waited out its full 10000 ms and did
  // not fail early.
  EXPECT_GE(clock.tickMs() - start, 10000u);
  // The silent connection is counted although it carried no request, so the log stays empty.
  EXPECT_EQ(host.server.connections(), 1u);
  EXPECT_TRUE(host.server.requests().empty());
  // The same client connects again after its time-out; the fault was spent on the first
  // connection.
  c.connect(String("127.0.0.1"), host.httpsPort, SSLContext(String(host.caFile)), kUser, kPassword);
  EXPECT_EQ(c.enumerateInstances("root/cimv2", "OMC_UnitaryComputersystem").size(), 1u);
  host.server.stop();
}

// The session hosts load, with the classes both share.
TEST(CimSimFixtures, SessionHostsLoad) {
  for (cimsim::SessionHost which : {cimsim::SessionHost::Session, cimsim::SessionHost::EthernetOnly}) {
    cimsim::TestHost host(cimsim::sessionFixture(which, kUser, kPassword));
    CIMClient c;
    c.connect(String("127.0.0.1"), host.httpPort, kUser, kPassword);
    // The Ethernet-only host must still answer for REDIVU_FCPort. A failed enumeration would throw
    // and end the test, so 0 means that the class is known and has no instances.
    const bool session = which == cimsim::SessionHost::Session;
    EXPECT_EQ(c.enumerateInstances("root/korvat", "REDIVU_FCPort").size(), session ? 3u : 0u);
    EXPECT_EQ(c.enumerateInstances("root/korvat", "VIVOVUZ_EthernetPort").size(), 2u);
    EXPECT_EQ(c.enumerateInstances("root/korvat", "REDIVU_VirtualFCPort").size(), 0u);
  }
}

}  // namespace
