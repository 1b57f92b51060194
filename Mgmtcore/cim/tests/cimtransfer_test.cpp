// Files with a CIM host over HTTPS against the stand-in's file service and
// its test CA: the upload's target path and refusals, the TLS trust, the
// bounds on the platform clock, and no password in any trace.
#include "CimWrapperTest.h"
#include "cim/CimFileTransfer.h"
#include "plat/clock.h"

using namespace cimtest;
using namespace cim;

namespace transfertest {
namespace {

// A stand-in host with its HTTPS file service, trusted through CaBundle and
// named by CimFilePort.
struct FileHost {
  explicit FileHost(const json& fixture = baseHost(cimsim::BaseHost::Fc), const std::string& address = "")
      : host(fixture, cimsim::Listeners{address, {0}, true, 0}) {
    GetCimInstanceCache().Clear();
    setCaBundle(host.caFile);
    setCimDword("CimFilePort", host.httpsPort);
  }
  ~FileHost() { GetCimInstanceCache().Clear(); }
  CIMCredentials entry() const { return entryOf(host); }
  std::vector<json> fileRequests(const std::string& method) const {
    std::vector<json> out;
    for (const json& r : host.server.requests())
      if (r.value("operation", "") == method) out.push_back(r);
    return out;
  }
  cimsim::TestHost host;
};

void writeLocal(const std::string& windowsPath, const std::string& bytes) {
  const std::filesystem::path p = plat::hostPath(windowsPath);
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

TEST(CimUpload, TargetPathsFromEitherSeparator) {
  FileHost f;
  struct Row {
    std::string local;
    std::string target;
  };
  const std::string n250(250, 'n'), n251(251, 'n');
  const Row rows[] = {
      {"C:\\images\\fw.ufi", "/tmp/fw.ufi"},
      {"/images/fw.ufi", "/tmp/fw.ufi"},
      {"C:\\images\\fw image#1.ufi", "/tmp/fw image#1.ufi"},
      {"C:\\images\\" + n250, "/tmp/" + n250},
      {"C:\\images\\" + n251, "/tmp/fwupgradefile"},
  };
  for (const Row& row : rows) {
    writeLocal(row.local, "image " + row.local);
    char target[kCimTargetPathBytes] = {};
    ASSERT_EQ(UploadFileToCimHost(f.entry(), row.local.c_str(), target), 0u) << row.local;
    EXPECT_EQ(std::string(target), row.target);
    EXPECT_EQ(f.host.server.file(row.target).value_or(""), "image " + row.local);
  }
  const std::vector<json> puts = f.fileRequests("PUT");
  ASSERT_EQ(puts.size(), 5u);
  EXPECT_EQ(puts[2]["path"], "/tmp/fw image#1.ufi") << "sent percent-encoded";
  EXPECT_EQ(puts[0]["status"], 201);
  char target[kCimTargetPathBytes] = {};
  EXPECT_EQ(UploadFileToCimHost(f.entry(), "C:\\images\\missing.ufi", target), 200u);
  EXPECT_EQ(f.fileRequests("PUT").size(), 5u) << "nothing sent";
}

TEST(CimUpload, AnIpv6HostIsBracketed) {
  FileHost f(baseHost(cimsim::BaseHost::Fc), "::1");
  writeLocal("C:\\images\\fw.ufi", "image");
  char target[kCimTargetPathBytes] = {};
  ASSERT_EQ(UploadFileToCimHost(f.entry(), "C:\\images\\fw.ufi", target), 0u);
  EXPECT_EQ(f.host.server.file("/tmp/fw.ufi").value_or(""), "image");
}

TEST(CimUpload, RefusalsAndTrust) {
  RmLog log(0xFFFFFFFFu);
  writeLocal("C:\\images\\fw.ufi", "image");
  char target[kCimTargetPathBytes] = {};
  struct Row {
    const char* what;
    std::function<void(FileHost&)> arrange;
  };
  cimsim::TestCa foreign("a CA nobody trusts here");
  const std::string foreignFile = plat::rootPath("foreign-ca.pem").string();
  foreign.writeCert(foreignFile);
  const Row rows[] = {
      {"401", [](FileHost& f) { f.host.server.addFault(fault("http401", "PUT", "")); }},
      {"a 500 page",
       [](FileHost& f) {
         cimsim::Fault e = fault("fileStatus", "PUT", "", 500);
         e.body = "<html>no</html>";
         f.host.server.addFault(e);
       }},
      {"dropped", [](FileHost& f) { f.host.server.addFault(fault("drop", "PUT", "")); }},
      {"another CA", [&](FileHost&) { setCaBundle(foreignFile); }},
  };
  for (const Row& row : rows) {
    FileHost f;
    row.arrange(f);
    EXPECT_EQ(UploadFileToCimHost(f.entry(), "C:\\images\\fw.ufi", target), 174u) << row.what;
    EXPECT_FALSE(f.host.server.file("/tmp/fw.ufi")) << row.what;
  }
  EXPECT_TRUE(log.lines(kPassword).empty()) << log.text();
  EXPECT_FALSE(log.lines("code").empty()) << "the transfer library's code is traced";
}

TEST(CimUpload, BoundedOnThePlatformClock) {
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  writeLocal("C:\\images\\fw.ufi", "image");
  char target[kCimTargetPathBytes] = {};
  {
    // The host never answers: the stall bound ends the upload.
    FileHost f;
    setCimDword("CimTransferStallTimeout", 3);
    f.host.server.addFault(fault("delay", "PUT", "", 600000));
    const uint64_t start = clock.tickMs();
    EXPECT_EQ(UploadFileToCimHost(f.entry(), "C:\\images\\fw.ufi", target), 174u);
    EXPECT_GE(clock.tickMs() - start, 3000u);
    EXPECT_LT(clock.tickMs() - start, 10000u);
    f.host.server.stop();
  }
  {
    // The whole upload's bound.
    FileHost f;
    setCimDword("CimUploadTimeout", 2);
    f.host.server.addFault(fault("delay", "PUT", "", 600000));
    const uint64_t start = clock.tickMs();
    EXPECT_EQ(UploadFileToCimHost(f.entry(), "C:\\images\\fw.ufi", target), 174u);
    EXPECT_LT(clock.tickMs() - start, 3000u);
    f.host.server.stop();
  }
}

}  // namespace
}  // namespace transfertest
