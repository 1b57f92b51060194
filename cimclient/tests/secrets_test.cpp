// No password and no Authorization header reaches the client's trace or the
// stand-in's request log, after sessions that work and sessions that fail.
#include <openssl/evp.h>

#include <fstream>

#include "CimTestSupport.h"
#include "plat/root.h"
#include "testsupport/TempRoot.h"

using namespace kvtcim;
using namespace cimtest;

// Runs sessions over both transports with the right password, a wrong one and a dropped request,
// adds a refused connection, then searches both logs for the password, its Base64 form and the
// header words. The sink and the log file are set before the first session, so its lines are
// included. The last checks need traces of a request, a 401 and a failed connect, so a silent
// trace cannot pass.
TEST(CimSecrets, NoPasswordInTracesOrTheRequestLog) {
  const std::string password = "Pw-5ecret-Words";
  nlohmann::json fixture = cimsim::baseFixture(cimsim::BaseHost::Fc, kUser, password);
  cimsim::TestHost host(fixture, "127.0.0.1", true);
  std::string serverLog = plat::rootPath("cimsim-requests.jsonl").string();
  host.server.setRequestLogFile(serverLog);
  std::string traceFile = plat::rootPath("cim-trace.log").string();
  std::ofstream trace(traceFile);
  auto sink = [&](const std::string& line) { trace << line << "\n"; };

  auto session = [&](bool https, const std::string& pw, bool stall) {
    CIMClient client;
    client.setTraceSink(sink);
    client.setTimeout(stall ? 200 : 20000);
    if (stall) {
      cimsim::Fault f;
      f.kind = "drop";
      host.server.addFault(f);
    }
    // Failures are expected here; only what they leave in the logs matters.
    try {
      connect(client, host, https, pw);
      client.enumerateInstances("root/korvat", "CIM_LogicalPort");
      Array<CIMParamValue> out;
      client.invokeMethod("root/korvat", "REDIVU_FCSoftwareInstallationService", "NoSuchMethod", {}, out);
    } catch (const Exception&) {
    }
    host.server.clearFaults();
  };
  for (bool https : {false, true}) {
    session(https, password, false);
    // The wrong password contains the right one, so the same search finds either.
    session(https, "wrong-" + password, false);
    session(https, password, true);
  }
  {
    CIMClient refused;
    refused.setTraceSink(sink);
    try {
      refused.connect("127.0.0.1", kvttest::freeTcpPort(), kUser, str(password));
    } catch (const Exception&) {
    }
  }
  // Flushes the stream, so that the file is complete when it is read below.
  trace.close();

  std::string plain = std::string(kUser) + ":" + password;
  // EVP_EncodeBlock() also writes a final NUL but does not count it, so 64 bytes take up to 45
  // bytes of plain text (60 characters).
  std::string encoded(64, '\0');
  encoded.resize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                 reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size())));
  for (const std::string& file : {traceFile, serverLog}) {
    std::string content = kvttest::readFile(file);
    EXPECT_FALSE(content.empty()) << file;
    for (const std::string& secret : {password, encoded, std::string("Authorization"), std::string("Basic ")})
      EXPECT_EQ(content.find(secret), std::string::npos) << secret << " in " << file;
  }
  // The trace says what happened.
  std::string traced = kvttest::readFile(traceFile);
  EXPECT_NE(traced.find("request EnumerateInstances root/korvat"), std::string::npos);
  EXPECT_NE(traced.find("reply 401"), std::string::npos);
  EXPECT_NE(traced.find("connect failed"), std::string::npos);
}
