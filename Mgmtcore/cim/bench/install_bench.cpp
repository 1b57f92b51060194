// Firmware installs on a stand-in host of a board with the older FCoE chip.
// BM_CeeUpgradeUploaded16MiB: a 16 MiB image put by HTTPS PUT to the host's
// /tmp/ and installed from there (CEEUpgradeFirmware), against that PUT
// alone. BM_ByteStream4MiB: UpgradeFirmwareByteStream of a 4 MiB image
// against bare POSTs of the same request bodies (the stand-in keeps them)
// over one kept connection. Both in alternating blocks, their medians
// (post_us, method_us) and ratio. Goal: at most 1.5x each.
#include <curl/curl.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "CimBenchHttp.h"
#include "cim/CimClientApi.h"
#include "cimsim/Fixtures.h"

namespace installbench {
namespace {

nlohmann::json bridgeChipHost() {
  cimsim::HostProfile p;
  p.hostName = "cee-host";
  p.user = kvtbench::kBenchUser;
  p.password = kvtbench::kBenchPassword;
  return cimsim::fixtureFromLab(simhw::LabBuilder().fcAdapter("fc0", 0xFE05, 1).build(), p);
}
std::string bridgeChipPort() {
  return cimsim::wwnHex(simhw::LabBuilder().fcAdapter("fc0", 0xFE05, 1).build().adapters[0].ports[0].functions[0].fc.wwpn);
}

std::string imageBytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + 7);
  return bytes;
}

// One HTTPS PUT of 'bytes' to the host's /tmp/<name>, trusting its CA.
class Uploader {
 public:
  Uploader(const cimsim::TestHost& host, std::string bytes) : bytes_(std::move(bytes)) {
    curl_ = curl_easy_init();
    url_ = "https://127.0.0.1:" + std::to_string(host.httpsPort) + "/tmp/cee.bin";
    curl_easy_setopt(curl_, CURLOPT_CAINFO, host.caFile.c_str());
    curl_easy_setopt(curl_, CURLOPT_USERPWD, (std::string(kvtbench::kBenchUser) + ":" + kvtbench::kBenchPassword).c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_NOPROXY, "*");
  }
  ~Uploader() { curl_easy_cleanup(curl_); }
  bool Put() {
    curl_easy_setopt(curl_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, "PUT");
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, bytes_.data());
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes_.size()));
    long code = 0;
    return curl_easy_perform(curl_) == CURLE_OK && curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK &&
           code == 201;
  }

 private:
  CURL* curl_;
  std::string url_;
  std::string bytes_;
};

void BM_CeeUpgradeUploaded16MiB(benchmark::State& state) {
  cim::GetCimInstanceCache().Clear();
  cimsim::TestHost host(bridgeChipHost(), "127.0.0.1", true);
  Uploader upload(host, imageBytes(16u << 20));
  const std::string port = bridgeChipPort();
  auto install = [&] {
    if (!upload.Put()) return false;
    cim::CimClientApi s(kvtbench::kBenchUser, kvtbench::kBenchPassword, "127.0.0.1", host.httpPort, "root/korvat");
    const bool ok = s.CEEUpgradeFirmware(kvtcim::String("/tmp/cee.bin"), kvtcim::String(port)) == 0;
    host.server.clearRequests();
    return ok;
  };
  kvtbench::RunAlternating(state, install(), 2, [&] { return upload.Put(); }, install);
  cim::GetCimInstanceCache().Clear();
}

BENCHMARK(BM_CeeUpgradeUploaded16MiB)->UseRealTime()->Iterations(8);

void BM_ByteStream4MiB(benchmark::State& state) {
  const std::filesystem::path image = std::filesystem::temp_directory_path() / "kvt-bench-image.bin";
  std::ofstream(image, std::ios::binary) << imageBytes(4u << 20);
  const std::string port = bridgeChipPort();
  kvtbench::BodiesBench b(
      [&](cim::CimClientApi& s) {
        return s.UpgradeFirmwareByteStream(kvtcim::String(image.string()), kvtcim::String(port)) == 0;
      },
      bridgeChipHost());
  kvtbench::RunBodies(state, b, 2);
  std::filesystem::remove(image);
}

BENCHMARK(BM_ByteStream4MiB)->UseRealTime()->Iterations(8);

}  // namespace
}  // namespace installbench
