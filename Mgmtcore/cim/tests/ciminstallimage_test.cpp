// Firmware installs carried in the call (byte stream) and the older FCoE
// chip's installs: the delivery the provider's version calls for, the
// service and target of each path, the image and its file name, the
// provider's answers, the capped wait, and the flash load list.
#include <fstream>

#include "CimManualClock.h"
#include "CimPortMethodTest.h"
#include "plat/paths.h"
#include "plat/root.h"

using namespace cimtest;
using cim::CimClientApi;

namespace installimagetest {
namespace {

// A lab whose FC board carries the older FCoE chip (its second
// installation service), one port.
json bridgeChipHost() {
  cimsim::HostProfile p;
  p.hostName = "cee-host";
  p.user = kUser;
  p.password = kPassword;
  return cimsim::fixtureFromLab(simhw::LabBuilder().fcAdapter("fc0", 0xFE05, 1).build(), p);
}
std::string bridgeChipPort() {
  return cimsim::wwnHex(simhw::LabBuilder().fcAdapter("fc0", 0xFE05, 1).build().adapters[0].ports[0].functions[0].fc.wwpn);
}

// An image file of 'size' bytes at a Windows or host path; its SHA-256 as
// the stand-in logs it.
void writeImage(const std::string& path, size_t size) {
  const std::filesystem::path file = plat::hostPath(path);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  for (size_t i = 0; i < size; ++i) out.put(static_cast<char>(i * 7 + 3));
}

// A session that tells its client's time-out between calls.
struct TimeoutPeek : CimClientApi {
  explicit TimeoutPeek(const cimsim::TestHost& h)
      : CimClientApi(str(kUser), str(kPassword), str(h.server.address()), h.httpPort, str(kNs)) {}
  uint32_t Timeout() { return Client()->getTimeout(); }
};

// The parameters of the one install a host was sent.
std::vector<std::pair<std::string, std::string>> onlyInstall(MethodHost& h, const char* method) {
  const std::vector<json> calls = h.Requests("InvokeMethod", method);
  EXPECT_EQ(calls.size(), 1u);
  return calls.empty() ? std::vector<std::pair<std::string, std::string>>() : paramsOf(calls[0]);
}

TEST(CimFirmwareDelivery, ByTheProviderVersion) {
  struct Row {
    bool converged;
    uint16_t major, minor, revision;
    uint32_t method;
  };
  for (const Row& row : std::vector<Row>{
           {true, 1, 0, 0, 2}, {false, 2, 0, 9, 2}, {false, 2, 9, 8, 1}, {false, 1, 5, 12, 1}, {false, 3, 0, 0, 2}}) {
    cimsim::HostProfile p;
    p.user = kUser;
    p.password = kPassword;
    p.providerMajor = row.major;
    p.providerMinor = row.minor;
    p.providerRevision = row.revision;
    MethodHost h(cimsim::fixtureFromLab(row.converged ? cimsim::baseLab(cimsim::BaseHost::Converged)
                                                      : cimsim::baseLab(cimsim::BaseHost::Fc),
                                        p));
    CimClientApi s = h.Session();
    uint32_t method = 0;
    EXPECT_EQ(s.GetFirmwareDownloadMethod(method), 0u);
    EXPECT_EQ(method, row.method) << row.major << "." << row.minor << "." << row.revision;
  }
  MethodHost bare(methodHost("noIdentity"));
  CimClientApi s = bare.Session();
  uint32_t method = 9;
  EXPECT_EQ(s.GetFirmwareDownloadMethod(method), 301u);
  EXPECT_EQ(method, 9u);
}

TEST(CimByteStreamInstall, TheImageItsNameAndTheFcTarget) {
  const FcPorts ports = fcPorts();
  const std::string hostImage = plat::rootPath("fw/x/image.bin").string();
  for (const std::string& path : {std::string("C:\\fw\\image.bin"), hostImage}) {
    writeImage(path, 100);
    MethodHost h(baseHost(cimsim::BaseHost::Fc));
    CimClientApi s = h.Session();
    EXPECT_EQ(s.UpgradeFirmwareByteStream(str(path), str(ports.port1)), 0u) << path;
    const auto params = onlyInstall(h, "InstallFromByteStream");
    ASSERT_EQ(params.size(), 5u);
    EXPECT_EQ(params[0], std::make_pair(std::string("Job"), std::string("\"TRUE\"")));
    EXPECT_EQ(params[1].first, "Image");
    EXPECT_EQ(json::parse(params[1].second).value("length", 0u), 100u);
    EXPECT_EQ(params[2].first, "Target");
    EXPECT_NE(params[2].second.find("REDIVU_FCPort"), std::string::npos);
    EXPECT_NE(params[2].second.find(ports.port1), std::string::npos);
    EXPECT_EQ(params[3], std::make_pair(std::string("InstallOptions"), std::string("[\"32768\"]")));
    EXPECT_EQ(params[4], std::make_pair(std::string("InstallOptionsValues"), std::string("[\"image.bin\"]")));
    EXPECT_NE(h.Requests("InvokeMethod")[0].value("path", "").find("REDIVU_FCSoftwareInstallationService"),
              std::string::npos)
        << "the first installation service";
  }
  // Two images of one length are told apart by their hash.
  writeImage("C:\\fw\\other.bin", 100);
  std::ofstream(plat::hostPath("C:\\fw\\other.bin"), std::ios::binary | std::ios::in).put('x');
  MethodHost h(baseHost(cimsim::BaseHost::Fc));
  CimClientApi s = h.Session();
  ASSERT_EQ(s.UpgradeFirmwareByteStream(str("C:\\fw\\image.bin"), str(ports.port0)), 0u);
  ASSERT_EQ(s.UpgradeFirmwareByteStream(str("C:\\fw\\other.bin"), str(ports.port0)), 0u);
  const std::vector<json> calls = h.Requests("InvokeMethod", "InstallFromByteStream");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(json::parse(paramsOf(calls[0])[1].second)["sha256"], json::parse(paramsOf(calls[1])[1].second)["sha256"]);
}

TEST(CimByteStreamInstall, ConvergedServiceAnswersAndMissingPieces) {
  writeImage("C:\\fw\\image.bin", 64);
  const ConvergedPorts cna = convergedPorts();
  {
    MethodHost h(baseHost(cimsim::BaseHost::Converged));
    CimClientApi s = h.Session();
    EXPECT_EQ(s.UpgradeFirmwareByteStream(str("C:\\fw\\image.bin"), str(cna.nic0)), 0u);
    const std::vector<json> calls = h.Requests("InvokeMethod", "InstallFromByteStream");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].value("path", "").find("REDIVU_CNASoftwareInstallationService"), std::string::npos);
    EXPECT_NE(paramsOf(calls[0])[2].second.find(cna.nic0), std::string::npos);
  }
  {
    json fixture = baseHost(cimsim::BaseHost::Converged);
    removeInstancesOf(fixture, "REDIVU_CNASoftwareInstallationService");
    MethodHost h(fixture);
    CimClientApi s = h.Session();
    EXPECT_EQ(s.UpgradeFirmwareByteStream(str("C:\\fw\\image.bin"), str(cna.nic0)), 1u);
    EXPECT_EQ(h.Count("InvokeMethod"), 0u);
  }
  // The provider's answers: 4 is a bad image base, the rest mapped; a
  // return that is no uint32 reads 0.
  const FcPorts ports = fcPorts();
  struct Answer {
    json value;
    const char* type;
    uint32_t status;
  };
  for (const Answer& a : std::vector<Answer>{{4, "uint32", 198}, {40245, "uint32", 245}, {32968, "uint32", 4},
                                             {0, "uint16", 0}, {2, "uint32", 1}}) {
    json fixture = baseHost(cimsim::BaseHost::Fc);
    json& script = methodScript(fixture, "REDIVU_FCSoftwareInstallationService", "InstallFromByteStream");
    script["return"] = a.value;
    script["returnType"] = a.type;
    MethodHost h(fixture);
    CimClientApi s = h.Session();
    EXPECT_EQ(s.UpgradeFirmwareByteStream(str("C:\\fw\\image.bin"), str(ports.port0)), a.status) << a.value;
  }
  // A DeviceID in small letters is not the port; a missing image is found
  // out before anything is sent.
  MethodHost h(baseHost(cimsim::BaseHost::Fc));
  CimClientApi s = h.Session();
  EXPECT_EQ(s.UpgradeFirmwareByteStream(str("C:\\fw\\image.bin"), str(lower(ports.port0))), 301u);
  EXPECT_EQ(s.UpgradeFirmwareByteStream(str("C:\\fw\\none.bin"), str(ports.port0)), 200u);
  EXPECT_EQ(h.Count("InvokeMethod"), 0u);
}

TEST(CimCeeInstall, TheSecondServiceFromTheHostsFileOrTheImage) {
  const std::string port = bridgeChipPort();
  MethodHost h(bridgeChipHost());
  CimClientApi s = h.Session();
  // Not uploaded: the provider cannot read it.
  EXPECT_EQ(s.CEEUpgradeFirmware(str("/tmp/cee.bin"), str(port)), 1u);
  h.host.server.putFile("/tmp/cee.bin", "image");
  EXPECT_EQ(s.CEEUpgradeFirmware(str("/tmp/cee.bin"), str(port)), 0u);
  const std::vector<json> calls = h.Requests("InvokeMethod", "InstallFromURI");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(calls[1].value("path", "").find("REDIVU_CEESoftwareInstallationService"), std::string::npos);
  const auto params = paramsOf(calls[1]);
  ASSERT_EQ(params.size(), 4u);
  EXPECT_EQ(params[1], std::make_pair(std::string("URI"), std::string("\"/tmp/cee.bin\"")));
  EXPECT_EQ(params[3], std::make_pair(std::string("InstallOptions"), std::string("[]")));
  writeImage("C:\\fw\\cee.bin", 10);
  EXPECT_EQ(s.CEEUpgradeFirmwareByteStream(str("C:\\fw\\cee.bin"), str(port)), 0u);
  EXPECT_EQ(h.Count("InvokeMethod", "InstallFromByteStream"), 1u);
  // A host with one service of the class: the frame's failure.
  MethodHost one(baseHost(cimsim::BaseHost::Fc));
  CimClientApi t = one.Session();
  throwsFailed([&] { t.CEEUpgradeFirmware(str("/tmp/cee.bin"), str(fcPorts().port0)); });
  EXPECT_EQ(one.Count("InvokeMethod"), 0u);
}

TEST(CimInstallWaits, CappedAndTheTimeoutPutBack) {
  writeImage("C:\\fw\\image.bin", 16);
  const FcPorts ports = fcPorts();
  {
    // 10000 times the names' 10 s, capped at 3,600 s.
    setCimDword("CimInstallTimeout", 3600);
    TimeoutsSeen seen;
    MethodHost h(baseHost(cimsim::BaseHost::Fc));
    CimClientApi s = h.Session();
    ASSERT_EQ(s.UpgradeFirmwareByteStream(str("C:\\fw\\image.bin"), str(ports.port0)), 0u);
    EXPECT_EQ(seen.invoke(), 3600000u);
  }
  // A provider that runs past the bound: 407, the session's time-out back.
  setCimDword("CimInstallTimeout", 5);
  ManualClock clock;
  json fixture = bridgeChipHost();
  methodScript(fixture, "REDIVU_CEESoftwareInstallationService", "InstallFromByteStream")["runMs"] = 5001;
  MethodHost h(fixture);
  TimeoutPeek s(h.host);
  writeImage("C:\\fw\\cee.bin", 10);
  EXPECT_EQ(clock.Run([&] { return s.CEEUpgradeFirmwareByteStream(str("C:\\fw\\cee.bin"), str(bridgeChipPort())); },
                      {4999, 1}),
            407u);
  EXPECT_EQ(clock.elapsedMs(), 5000u);
  EXPECT_EQ(s.Timeout(), 10000u) << "the instance names' time-out";
  h.host.server.stop();
  setCimDword("CimInstallTimeout", 3600);
}

TEST(CimLoadList, TheFlashImagesOfThePort) {
  const FcPorts ports = fcPorts();
  json fixture = baseHost(cimsim::BaseHost::Fc);
  // Its words in small letters, or the port in small letters: not taken.
  json odd = instanceWith(fixture, "REDIVU_FlashImageSoftwareIdentity", "InstanceID",
                          "REDIVU:FC HBA Flash:" + ports.port0 + ":0");
  odd["properties"]["InstanceID"] = "REDIVU:fc hba flash:" + ports.port0;
  fixture["instances"].push_back(odd);
  odd["properties"]["InstanceID"] = "REDIVU:FC HBA Flash:" + lower(ports.port0);
  fixture["instances"].push_back(odd);
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  kvtcim::Array<kvtcim::CIMInstance> list;
  ASSERT_EQ(s.GetLoadListParams(str(ports.port0), list), 0u);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(prop(list[0], "InstanceID"), "REDIVU:FC HBA Flash:" + ports.port0 + ":0");
  EXPECT_EQ(prop(list[1], "Description"), "Wakeup parameters");
  kvtcim::Array<kvtcim::CIMInstance> none;
  EXPECT_EQ(s.GetLoadListParams(str("1000FFFFFFFFFFFF"), none), 249u);
  EXPECT_EQ(none.size(), 0u);
}

}  // namespace
}  // namespace installimagetest
