// BM_DumpDownload4MiB: DownloadDumpFileFromCimHost of a 4 MiB dump from an
// HTTPS stand-in (the dump directory read over CIM, then the file by HTTPS
// GET into a local folder, written apart and renamed) against a plain
// libcurl GET of the same URL into a file plus bare POSTs of the directory
// read's requests (the stand-in keeps their bodies), in alternating blocks;
// each GET on a new handle and TLS connection, as the wrapper's. Every call
// reads the host again (its cache dropped). Goal: at most 1.5x.
#include <curl/curl.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "CimBenchHttp.h"
#include "base/Settings.h"
#include "cim/CimFileTransfer.h"
#include "cim/CimWrappers.h"
#include "cimsim/Fixtures.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "testsupport/TempRoot.h"

namespace transferbench {
namespace {

constexpr const char* kDirectory = "/vmfs/volumes/datastore1/dumps";
constexpr const char* kLocalFolder = "C:\\Dump";

nlohmann::json dumpHost() {
  nlohmann::json fixture = cimsim::baseFixture(cimsim::BaseHost::Fc, kvtbench::kBenchUser, kvtbench::kBenchPassword);
  for (nlohmann::json& i : fixture["instances"])
    if (i.value("class", "") == "REDIVU_DumpData") i["properties"]["DumpDirectory"] = kDirectory;
  return fixture;
}

CIMCredentials entryOf(const cimsim::TestHost& host) {
  CIMCredentials e{};
  std::snprintf(e.IpAddress, sizeof e.IpAddress, "%s", "127.0.0.1");
  e.PortNumber = host.httpPort;
  std::snprintf(e.UserName, sizeof e.UserName, "%s", kvtbench::kBenchUser);
  std::snprintf(e.Password, sizeof e.Password, "%s", kvtbench::kBenchPassword);
  std::snprintf(e.NameSpace, sizeof e.NameSpace, "%s", "root/korvat");
  return e;
}

size_t writeToFile(char* data, size_t size, size_t count, void* file) {
  return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}

// A plain libcurl GET of 'url' into 'path', trusting the stand-in's CA.
bool plainGet(const std::string& url, const std::string& caFile, const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_USERPWD, (std::string(kvtbench::kBenchUser) + ":" + kvtbench::kBenchPassword).c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &writeToFile);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
  long code = 0;
  const bool ok = curl_easy_perform(curl) == CURLE_OK &&
                  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK && code == 200;
  curl_easy_cleanup(curl);
  return std::fclose(file) == 0 && ok;
}

void BM_DumpDownload4MiB(benchmark::State& state) {
  kvttest::TempRoot root("dump-bench");
  std::filesystem::create_directories(plat::hostPath(kLocalFolder));
  std::string dump(4u << 20, '\0');
  for (size_t i = 0; i < dump.size(); ++i) dump[i] = static_cast<char>(i * 131 + 7);

  HBA_WWN port{};
  const simhw::Wwn& wwn = cimsim::baseLab(cimsim::BaseHost::Fc).adapters.at(0).ports.at(0).functions.at(0).fc.wwpn;
  std::copy(wwn.begin(), wwn.end(), port.wwn);
  CIMCredentials entry{};
  char folder[256] = {};
  // The host is up before the first call: its entry is made there.
  kvtbench::BodiesBench directory(
      [&](cim::CimClientApi&) {
        entry = entryOf(directory.host);
        return cim::CimGetDumpDirectory(entry, port, folder, sizeof folder) == 0;
      },
      dumpHost(), true);
  plat::reg::setDword(plat::reg::Hive::LocalMachine, core::kCimClientKey, "CimFilePort", directory.host.httpsPort);
  plat::reg::setString(plat::reg::Hive::LocalMachine, core::kCimClientKey, "CaBundle", directory.host.caFile);
  directory.host.server.putFile(std::string(kDirectory) + "/a.dmp", dump);
  const std::string url = "https://127.0.0.1:" + std::to_string(directory.host.httpsPort) +
                          "/folder/dumps/a.dmp?dsName=datastore1";
  const std::filesystem::path plainFile = plat::hostPath(std::string(kLocalFolder) + "\\plain.dmp");
  const std::filesystem::path wrapperFile = plat::hostPath(std::string(kLocalFolder) + "\\a.dmp");

  auto bare = [&] { return directory.bare() && plainGet(url, directory.host.caFile, plainFile); };
  auto wrapper = [&] {
    cim::CimClientApi s(kvtbench::kBenchUser, kvtbench::kBenchPassword, "127.0.0.1", directory.host.httpPort,
                        "root/korvat");
    s.InvalidateCimCacheForHost();
    const bool ok = cim::DownloadDumpFileFromCimHost(entry, port, kLocalFolder, "a.dmp") == 0;
    directory.host.server.clearRequests();
    return ok;
  };
  const bool ok = directory.ok && bare() && wrapper() && std::filesystem::file_size(wrapperFile) == dump.size() &&
                  std::filesystem::file_size(plainFile) == dump.size();
  kvtbench::RunAlternating(state, ok, 2, bare, wrapper);
  state.counters["requests"] = static_cast<double>(directory.requests.size());
}

BENCHMARK(BM_DumpDownload4MiB)->UseRealTime()->Iterations(8);

}  // namespace
}  // namespace transferbench
