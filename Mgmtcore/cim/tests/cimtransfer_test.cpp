// Files with a CIM host over HTTPS against the stand-in's file service and
// its test CA: the upload's target path and refusals, the dump download
// from the dump directory's datastore, the firmware download by the
// provider's way, the TLS trust, the bounds on the platform clock, and no
// password in any trace.
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "CimWrapperTest.h"
#include "cim/CimFileTransfer.h"
#include "plat/clock.h"
#include "plat/paths.h"
#include "testsupport/TempRoot.h"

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

std::vector<json> MethodRequests(const FileHost& f, const std::string& method) {
  std::vector<json> out;
  for (const json& r : f.host.server.requests())
    if (r.value("operation", "") == "InvokeMethod" && r.value("method", "") == method) out.push_back(r);
  return out;
}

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

// ---- Dump file download ----------------------------------------------------------

constexpr const char* kDumpFolder = "C:\\Program Files\\Korvat\\Dump";

std::string localDump(const std::string& name) {
  return kvttest::readFile(plat::hostPath(std::string(kDumpFolder) + "\\" + name));
}
size_t filesInDumpFolder() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(plat::hostPath(kDumpFolder)),
                                           std::filesystem::directory_iterator()));
}

// The FC host whose dump directory is 'directory' (none: not reported).
json dumpHost(const std::optional<std::string>& directory) {
  json fixture = baseHost(cimsim::BaseHost::Fc);
  json& data = instanceWith(fixture, "REDIVU_DumpData", "InstanceID", "REDIVU:DumpData")["properties"];
  if (directory) data["DumpDirectory"] = *directory;
  else data.erase("DumpDirectory");
  return fixture;
}

TEST(CimDumpDownload, FolderAndStoreFromTheDumpDirectory) {
  std::filesystem::create_directories(plat::hostPath(kDumpFolder));
  const HBA_WWN port = portId(fcPorts().port0);
  struct Row {
    const char* directory;
    const char* stored;  // the file service's path
    const char* sent;    // the request's path and query
  };
  const Row rows[] = {
      {"/vmfs/volumes/datastore1/dumps/hba", "/vmfs/volumes/datastore1/dumps/hba/a.dmp",
       "/folder/dumps/hba/a.dmp?dsName=datastore1"},
      {"//datastore2/x", "/vmfs/volumes/datastore2/x/a.dmp", "/folder/x/a.dmp?dsName=datastore2"},
      {"datastore3", "/vmfs/volumes/datastore3/a.dmp", "/folder/a.dmp?dsName=datastore3"},
      {"datastore3/", "/vmfs/volumes/datastore3/a.dmp", "/folder/a.dmp?dsName=datastore3"},
  };
  for (const Row& row : rows) {
    FileHost f(dumpHost(row.directory));
    f.host.server.putFile(row.stored, std::string("dump of ") + row.directory);
    ASSERT_EQ(DownloadDumpFileFromCimHost(f.entry(), port, kDumpFolder, "a.dmp"), 0u) << row.directory;
    EXPECT_EQ(localDump("a.dmp"), std::string("dump of ") + row.directory);
    const std::vector<json> gets = f.fileRequests("GET");
    ASSERT_EQ(gets.size(), 1u) << row.directory;
    EXPECT_EQ(gets[0]["path"], row.sent);
    EXPECT_EQ(gets[0]["status"], 200);
  }
  EXPECT_EQ(filesInDumpFolder(), 1u) << "no partial file left";
}

TEST(CimDumpDownload, FailuresKeepNoFileAndAnOlderOneIntact) {
  RmLog log(0xFFFFFFFFu);
  std::filesystem::create_directories(plat::hostPath(kDumpFolder));
  const HBA_WWN port = portId(fcPorts().port0);
  cimsim::TestCa foreign("a CA nobody trusts here");
  const std::string foreignFile = plat::rootPath("foreign-ca.pem").string();
  foreign.writeCert(foreignFile);
  struct Row {
    const char* what;
    std::function<void(FileHost&)> arrange;
    size_t gets;
  };
  const Row rows[] = {
      {"404", [](FileHost&) {}, 2},
      {"a 500 page",
       [](FileHost& f) {
         f.host.server.putFile("/vmfs/volumes/d1/a.dmp", "dump");
         cimsim::Fault e = fault("fileStatus", "GET", "", 500);
         e.body = "<html>error</html>";
         f.host.server.addFault(e);
       },
       2},
      {"another CA",
       [&](FileHost& f) {
         f.host.server.putFile("/vmfs/volumes/d1/a.dmp", "dump");
         setCaBundle(foreignFile);
       },
       0},
  };
  for (const Row& row : rows) {
    FileHost f(dumpHost("/vmfs/volumes/d1"));
    row.arrange(f);
    writeLocal(std::string(kDumpFolder) + "\\a.dmp", "older");
    EXPECT_EQ(DownloadDumpFileFromCimHost(f.entry(), port, kDumpFolder, "a.dmp"), 174u) << row.what;
    EXPECT_EQ(f.fileRequests("GET").size(), row.gets) << "two attempts: " << row.what;
    EXPECT_EQ(localDump("a.dmp"), "older") << row.what;
    EXPECT_EQ(filesInDumpFolder(), 1u) << "no partial file left: " << row.what;
  }
  // Refused before any request: a name that is not plain, a local path
  // past 255 characters; a dump directory that cannot be read: 27 at once.
  FileHost f(dumpHost("/vmfs/volumes/d1"));
  f.host.server.putFile("/vmfs/volumes/d1/x.dmp", "dump");
  EXPECT_EQ(DownloadDumpFileFromCimHost(f.entry(), port, kDumpFolder, "../../x.dmp"), 4u);
  EXPECT_EQ(DownloadDumpFileFromCimHost(f.entry(), port, kDumpFolder, std::string(250, 'x').c_str()), 4u);
  EXPECT_TRUE(f.host.server.requests().empty());
  FileHost unread(dumpHost(std::nullopt));
  EXPECT_EQ(DownloadDumpFileFromCimHost(unread.entry(), port, kDumpFolder, "a.dmp"), 27u);
  EXPECT_TRUE(unread.fileRequests("GET").empty());
  EXPECT_TRUE(log.lines(kPassword).empty()) << log.text();
}

// The copy holds what the host's dump holds (raw adapter memory): readable
// by its owner only, whatever the umask, also where an older copy open to
// every account stood.
TEST(CimDumpDownload, TheCopyIsOwnerOnly) {
  std::filesystem::create_directories(plat::hostPath(kDumpFolder));
  const HBA_WWN port = portId(fcPorts().port0);
  const std::filesystem::path copy = plat::hostPath(std::string(kDumpFolder) + "\\a.dmp");
  const mode_t umaskBefore = ::umask(0);
  for (const bool older : {false, true}) {
    SCOPED_TRACE(older ? "over an older copy open to all" : "a new copy");
    std::error_code ec;
    std::filesystem::remove(copy, ec);
    if (older) {
      writeLocal(std::string(kDumpFolder) + "\\a.dmp", "older");
      std::filesystem::permissions(copy, std::filesystem::perms::all);
    }
    FileHost f(dumpHost("/vmfs/volumes/d1"));
    f.host.server.putFile("/vmfs/volumes/d1/a.dmp", "dump");
    ASSERT_EQ(DownloadDumpFileFromCimHost(f.entry(), port, kDumpFolder, "a.dmp"), 0u);
    EXPECT_EQ(localDump("a.dmp"), "dump");
    struct stat st {};
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  ::umask(umaskBefore);
}

TEST(CimDumpDownload, AStallEndsWithinTheBound) {
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  std::filesystem::create_directories(plat::hostPath(kDumpFolder));
  FileHost f(dumpHost("/vmfs/volumes/d1"));
  setCimDword("CimTransferStallTimeout", 3);
  f.host.server.putFile("/vmfs/volumes/d1/a.dmp", "dump");
  f.host.server.addFault(fault("delay", "GET", "", 600000));
  const uint64_t start = clock.tickMs();
  EXPECT_EQ(DownloadDumpFileFromCimHost(f.entry(), portId(fcPorts().port0), kDumpFolder, "a.dmp"), 174u);
  EXPECT_GE(clock.tickMs() - start, 6000u) << "two attempts of 3 s";
  EXPECT_LT(clock.tickMs() - start, 20000u);
  f.host.server.stop();
  setCimDword("CimTransferStallTimeout", 60);
}

// ---- Firmware download -------------------------------------------------------------

TEST(CimFirmwareDownload, UploadedThenInstalledOrStreamed) {
  // The install's wait for the download status runs on the fake clock.
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  const HBA_WWN port = portId(fcPorts().port0);
  for (const char* image : {"C:\\images\\fw.ufi", "/images/fw.ufi"}) {
    writeLocal(image, "image");
    FileHost f(fcHostOfProvider(2, 9));
    ASSERT_EQ(CimDownloadFirmware(f.entry(), image, port), 0u) << image;
    const std::vector<json> puts = f.fileRequests("PUT");
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0]["path"], "/tmp/fw.ufi");
    const std::vector<json> installs = MethodRequests(f, "InstallFromURI");
    ASSERT_EQ(installs.size(), 1u) << image;
    EXPECT_NE(installs[0].dump().find("/tmp/fw.ufi"), std::string::npos);
  }
  {
    FileHost f(fcHostOfProvider(2, 8, 9));
    ASSERT_EQ(CimDownloadFirmware(f.entry(), "C:\\images\\fw.ufi", port), 0u);
    EXPECT_TRUE(f.fileRequests("PUT").empty());
    EXPECT_EQ(MethodRequests(f, "InstallFromByteStream").size(), 1u);
  }
  // A refused upload installs nothing; an unreadable provider version: 1.
  FileHost refused(fcHostOfProvider(2, 9));
  refused.host.server.addFault(fault("http401", "PUT", ""));
  EXPECT_EQ(CimDownloadFirmware(refused.entry(), "C:\\images\\fw.ufi", port), 174u);
  EXPECT_TRUE(MethodRequests(refused, "InstallFromURI").empty());
  FileHost unread(methodHost("noIdentity"));
  EXPECT_EQ(CimDownloadFirmware(unread.entry(), "C:\\images\\fw.ufi", port), 1u);
  EXPECT_TRUE(unread.fileRequests("PUT").empty());
}

// The older FCoE chip's firmware: the same choice of way, through the
// chip's own installation service (the second REDIVU one).
TEST(CimFirmwareDownload, TheOlderChipsImageThroughItsOwnService) {
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  const simhw::Lab lab = simhw::LabBuilder().fcAdapter("fc0", 0xFE05, 1).build();
  const HBA_WWN port = portId(cimsim::wwnHex(lab.adapters[0].ports[0].functions[0].fc.wwpn));
  auto chipHost = [&](uint16_t revision) {
    cimsim::HostProfile p;
    p.hostName = "cee-host";
    p.user = kUser;
    p.password = kPassword;
    p.providerMajor = 2;
    p.providerRevision = revision;
    return cimsim::fixtureFromLab(lab, p);
  };
  auto onCeeService = [](const json& call) {
    return call.value("path", "").find("REDIVU_CEESoftwareInstallationService") != std::string::npos;
  };
  writeLocal("C:\\images\\cee.bin", "chip image");
  {
    FileHost f(chipHost(9));
    ASSERT_EQ(CimOstrelDownload(f.entry(), "C:\\images\\cee.bin", port), 0u);
    EXPECT_EQ(f.host.server.file("/tmp/cee.bin").value_or(""), "chip image");
    const std::vector<json> installs = MethodRequests(f, "InstallFromURI");
    ASSERT_EQ(installs.size(), 1u);
    EXPECT_TRUE(onCeeService(installs[0])) << installs[0].dump();
    EXPECT_EQ(paramsOf(installs[0])[1], std::make_pair(std::string("URI"), std::string("\"/tmp/cee.bin\"")));
    EXPECT_TRUE(MethodRequests(f, "InstallFromByteStream").empty());
  }
  {
    FileHost f(chipHost(8));
    ASSERT_EQ(CimOstrelDownload(f.entry(), "C:\\images\\cee.bin", port), 0u);
    EXPECT_TRUE(f.fileRequests("PUT").empty());
    const std::vector<json> streams = MethodRequests(f, "InstallFromByteStream");
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_TRUE(onCeeService(streams[0])) << streams[0].dump();
    EXPECT_TRUE(MethodRequests(f, "InstallFromURI").empty());
  }
  // A refused upload installs nothing.
  FileHost refused(chipHost(9));
  refused.host.server.addFault(fault("http401", "PUT", ""));
  EXPECT_EQ(CimOstrelDownload(refused.entry(), "C:\\images\\cee.bin", port), 174u);
  EXPECT_TRUE(MethodRequests(refused, "InstallFromURI").empty());
}

}  // namespace
}  // namespace transfertest
