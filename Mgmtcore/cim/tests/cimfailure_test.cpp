// Failures as statuses (the exception classes, CIM codes and provider
// return values), the text conversions, and the CIM trace lines: off
// unless their bits are set, never a password.
#include <cstring>
#include <functional>
#include <memory>

#include "CimSessionTest.h"
#include "cim/CimFailure.h"
#include "cim/CimText.h"
#include "cim/CimTrace.h"

using namespace cimtest;
using namespace kvtcim;

namespace {

// These tests feed failures and texts into the cim helpers and compare the results with literal
// tables. The mapping tests turn exceptions, CIM codes and provider returns into statuses, and the
// text tests check bytes and buffers against guard values. The trace tests open an RmLog with
// chosen bits, cause lines, then read them back from that log. The last test runs real sessions
// against a TLS host and searches the log and the served requests for both passwords. Each log has
// to be opened before the calls whose lines it is to hold.
TEST(CimFailureMapping, ExceptionClassesAndCodes) {
  struct Row {
    const char* what;
    std::function<std::unique_ptr<Exception>()> make;
    uint32_t status;
    const char* line;  // the class's debug line
  };
  // The code is cast without a check, so a value such as 99 that names no CIM status can be thrown
  // as well.
  auto cim = [](Uint32 code) {
    return [code] { return std::unique_ptr<Exception>(new CIMException(static_cast<CIMStatusCode>(code), "m")); };
  };
  const std::vector<Row> rows = {
      {"time-out", [] { return std::unique_ptr<Exception>(new ConnectionTimeoutException("no answer")); }, 407,
       "ConnectionTimeoutException Exception"},
      {"already connected", [] { return std::unique_ptr<Exception>(new AlreadyConnectedException("twice")); }, 0,
       "AlreadyConnectedException Exception"},
      {"malformed name", [] { return std::unique_ptr<Exception>(new MalformedObjectNameException("x")); }, 406,
       "MalformedObjectNameException Exception"},
      {"cannot connect", [] { return std::unique_ptr<Exception>(new CannotConnectException("x")); }, 405,
       "CannotConnectException Exception"},
      {"TLS", [] { return std::unique_ptr<Exception>(new SSLException("x")); }, 401, "SSLException Exception"},
      {"the base class", [] { return std::unique_ptr<Exception>(new Exception("x")); }, 401, "Unknown Exception"},
      {"CIM code 6", cim(6), 412, "CIMException"},
      {"CIM code 1", cim(1), 401, "CIMException"},
      {"CIM code 99", cim(99), 1, "CIMException"},
  };
  // Each row opens its own log, so the two lines counted below belong to that row's one
  // conversion.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RmLog log(core::kLogCimDebug);
    // The factories hand back a base pointer, so the conversion gets an Exception and has to find
    // the derived class at run time.
    const std::unique_ptr<Exception> e = row.make();
    EXPECT_EQ(cim::ConvertCIMExceptionToRMStatus(*e), row.status);
    const std::vector<std::string> lines = log.lines("CIM_DEBUG@ConvertCIMExceptionToRMStatus:");
    ASSERT_EQ(lines.size(), 2u) << log.text();
    EXPECT_NE(lines[0].find(" CIMClient Exception : " + text(e->getMessage())), std::string::npos) << lines[0];
    // The leading space is part of the comparison, so a longer class name that merely ends in the
    // same text does not match.
    EXPECT_EQ(lines[1].substr(lines[1].size() - std::strlen(row.line) - 1), std::string(" ") + row.line);
  }
}

TEST(CimFailureMapping, CimCodesAndProviderReturns) {
  // The table stands on both sides of the last mapped code: 17 gives 423, while 18 and the largest
  // value give the general 1.
  const std::vector<std::pair<uint32_t, uint32_t>> codes = {{0, 0}, {1, 401}, {2, 408}, {5, 411}, {6, 412},
                                                            {17, 423}, {18, 1}, {0xFFFFFFFF, 1}};
  for (auto [code, status] : codes) EXPECT_EQ(cim::MapCimStatusToRmStatus(code), status) << code;
  // From 40000 up the status is the distance from 40000, so 40191 gives 191. 32968 gives 4, while
  // 32967 and 39999, just outside, give 1.
  const std::vector<std::pair<uint32_t, uint32_t>> returns = {{0, 0},     {40000, 0}, {40191, 191},
                                                              {32968, 4}, {32967, 1}, {39999, 1}};
  for (auto [value, status] : returns) EXPECT_EQ(cim::MapProviderReturn(value), status) << value;
}

TEST(CimText, HexTextToBytes) {
  struct Row {
    const char* text;
    uint32_t count;
    std::vector<uint8_t> bytes;
  };
  // The count is of characters, two to a byte. "10:00" splits into "10", ":0" and "0": the colon
  // counts as a zero half, and the lone last digit is a high half, which makes three bytes.
  const std::vector<Row> rows = {
      {"1000A1B2C3D4E5F6", 16, {0x10, 0x00, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}},
      {"10:00", 5, {0x10, 0x00, 0x00}},        // the ':' takes a place
      {"0211223344a", 11, {0x02, 0x11, 0x22, 0x33, 0x44, 0xA0}},  // an odd count: the high half
  };
  for (const Row& row : rows) {
    // One byte more than the result needs, set to 0xEE, shows a write past (count + 1) / 2.
    std::vector<uint8_t> out(row.bytes.size() + 1, 0xEE);
    cim::ConvertStrToWWPN(row.text, row.count, out.data());
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end() - 1), row.bytes) << row.text;
    EXPECT_EQ(out.back(), 0xEE) << row.text << ": (count + 1) / 2 bytes only";
    std::vector<uint8_t> mac(row.bytes.size(), 0);
    cim::ConvertStrToMAC(row.text, row.count, mac.data());
    EXPECT_EQ(mac, row.bytes) << row.text;
  }
}

// Provider texts are outside input: the writers keep to the buffer.
TEST(CimText, ComparisonFormsStayInsideTheirBuffer) {
  char out[64];
  cim::NormalizeCimString(String("10:00:A1:B2:C3:D4:E5:F6"), out, sizeof out);
  EXPECT_STREQ(out, "1000a1b2c3d4e5f6");
  cim::NormalizeCimString(String("02-11-22-33-44-55"), out, sizeof out);
  EXPECT_STREQ(out, "021122334455");
  cim::RemoveColons("10:00:A1:B2:C3:D4:E5:F6", out, sizeof out);
  EXPECT_STREQ(out, "1000A1B2C3D4E5F6");

  const std::string longText(300, 'Q');
  // The writers are told 64 bytes; the 16 after them hold 'G' and must still do so afterwards. A
  // text of 300 characters leaves 63 and the closing null.
  char guarded[64 + 16];
  for (auto write : std::vector<std::function<void(char*)>>{
           [&](char* b) { cim::NormalizeCimString(String(longText), b, 64); },
           [&](char* b) { cim::RemoveColons(longText.c_str(), b, 64); }}) {
    std::memset(guarded, 'G', sizeof guarded);
    write(guarded);
    EXPECT_EQ(std::strlen(guarded), 63u);
    EXPECT_EQ(std::string(guarded + 64, 16), std::string(16, 'G'));
  }
  // RemoveColons ran last and keeps the letter case; NormalizeCimString would have left a 'q'
  // here.
  EXPECT_EQ(guarded[0], 'Q');
}

// Lines are cut at their 1,024-byte buffer.
TEST(CimTrace, DebugLinesAreCutAtTheirBuffer) {
  RmLog log(core::kLogCimDebug);
  cim::CimDebugTrace("CimTest::Long", 7, std::string(3000, 'x').c_str());
  const std::vector<std::string> lines = log.lines("CIM_DEBUG@CimTest::Long:7 ");
  ASSERT_EQ(lines.size(), 1u);
  // What the log puts before the tag does not count against the buffer, so the length is taken
  // from the tag on. One byte of the buffer goes to the closing null.
  const std::string body = lines[0].substr(lines[0].find("CIM_DEBUG@"));
  EXPECT_EQ(body.size(), cim::kCimDebugLineBytes - 1);
}

// A provider's text holds what its host puts there: a line feed or a
// terminal escape in it is written escaped, so the text stays in its own
// line and no line can be forged; a format's own line end is the log's.
TEST(CimTrace, HostTextsNeitherBreakNorForgeALine) {
  RmLog log(core::kLogCimDebug | core::kLogCimErrors);
  // The text after the line feed imitates a whole log line with time, number and tag, so a raw
  // copy would read as a line of its own.
  const std::string forged = "ok\n(00:00:00.000) (1) CIM_DEBUG@Forged:1 \x1b[2Jgone";
  cim::CimDebugTracef("CimTest::Forge", 3, "Provider returns %s", forged.c_str());
  cim::TraceException(Exception(String(forged.c_str())), "Exception while reading", "CimTest::Forge");
  cim::CimDebugTracef("CimTest::Forge", 4, "Target Count is %u\n", 3u);
  const std::string shown = "ok\\x0A(00:00:00.000) (1) CIM_DEBUG@Forged:1 \\x1B[2Jgone";
  const std::vector<std::string> lines = log.lines("CimTest::Forge");
  ASSERT_EQ(lines.size(), 3u) << log.text();
  // Skips the two bracketed fields at the start of a line by looking for the second ") ", since
  // their contents change from run to run.
  auto body = [](const std::string& line) { return line.substr(line.find(") ", line.find(") ") + 2) + 2); };
  EXPECT_EQ(body(lines[0]), "CIM_DEBUG@CimTest::Forge:3 Provider returns " + shown);
  EXPECT_EQ(body(lines[1]), "CimTest::Forge - Exception while reading:" + shown);
  EXPECT_EQ(body(lines[2]), "CIM_DEBUG@CimTest::Forge:4 Target Count is 3");
  EXPECT_EQ(log.text().find('\x1b'), std::string::npos);
}

// Sessions of every outcome (a good one, a wrong password, refused, a TLS
// failure, a failing enumeration): with both CIM bits clear no CIM line at
// all; with both set, lines but never the password, in RM.LOG or in the
// stand-in's log.
TEST(CimTrace, BitsDecideAndNoPasswordAnywhere) {
  for (uint32_t bits : {0u, static_cast<uint32_t>(core::kLogCimDebug | core::kLogCimErrors)}) {
    SCOPED_TRACE(bits);
    RmLog log(bits);
    cimsim::TestHost host(cimsim::sessionFixture(cimsim::SessionHost::Session, kUser, kPassword),
                          cimsim::Listeners{"", {}, true, 5989});
    // The host also writes its requests to a file, so the password search covers that as well as
    // the requests held in memory.
    const std::string requestLog = plat::rootPath("requests.jsonl").string();
    host.server.setRequestLogFile(requestLog);
    kvtcim::Array<CIMInstance> out;
    setCaBundle(host.caFile);
    EXPECT_EQ(session(host.server.address(), 5989).EnumerateInstances("REDIVU_FCPort", out, kNs, 0), 0u);
    // A wrong password leaves EnumerateInstances as a CIMException, while the unknown class
    // further down comes back as status 411, the one that CIM code 5 maps to.
    EXPECT_THROW(session(host.server.address(), 5989, "wrong-Pw").EnumerateInstances("REDIVU_FCPort", out, kNs, 0),
                 CIMException);
    EXPECT_EQ(session(host.server.address(), 5989).EnumerateInstances("REDIVU_NoSuchClass", out, kNs, 0), 411u);
    // The host's certificate does not come from this authority, so trusting only its file makes
    // the TLS handshake fail. Connect reports that as 406, not as the 401 which the exception
    // table gives for SSLException.
    cimsim::TestCa other("another CA");
    const std::string otherFile = plat::rootPath("other-ca.pem").string();
    other.writeCert(otherFile);
    setCaBundle(otherFile);
    EXPECT_EQ(session(host.server.address(), 5989).Connect(), 406u);
    // Refusing comes last, because the sessions before it need a host that accepts connections.
    host.server.setRefusing(true);
    EXPECT_EQ(session(host.server.address(), 5989).Connect(), 405u);

    const std::string all = log.text();
    // The error lines carry no CIM_DEBUG tag, so the silent pass also looks for the bare method
    // prefix.
    if (bits == 0) {
      EXPECT_EQ(all.find("CIM_DEBUG@"), std::string::npos) << all;
      EXPECT_EQ(all.find("CimClientApi::"), std::string::npos) << all;
    } else {
      EXPECT_NE(all.find("CIM_DEBUG@CimClientApi::Connect:"), std::string::npos);
      EXPECT_NE(all.find("CimClientApi::EnumerateInstances - " + host.server.address() + ",ridu:"),
                std::string::npos)
          << all;
    }
    std::string served = kvttest::readFile(requestLog);
    for (const nlohmann::json& r : host.server.requests()) served += r.dump();
    // Both the right and the wrong password are looked for, as a failed login could leak the one
    // it tried.
    for (const std::string& secret : {std::string(kPassword), std::string("wrong-Pw")}) {
      EXPECT_EQ(all.find(secret), std::string::npos) << secret;
      EXPECT_EQ(served.find(secret), std::string::npos) << secret;
    }
    host.server.stop();
  }
}

}  // namespace
