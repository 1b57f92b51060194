// Speed goal: a generated 4 MiB image written through the simulated flash
// (its AWC area by LOAD_AREA erase and 64-byte chunks, the functional
// firmware of its DWC area by program blocks, the request log off) costs
// at most three times a plain pass that copies the same bytes and sums
// their words. Both kinds run in one benchmark, interleaved, and report
// their medians and the ratio: BM_PairedImage is the goal; BM_Paired, one
// 4 MiB area by LOAD_AREA alone, shows the chunk path by itself.
//
//   build/bench/maint_download_bench
//
// The program prepares a root of its own (one adapter of family 0xF100) in
// a temporary folder, removed at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/LocalAdapterTable.h"
#include "download/AbsDownload.h"
#include "imagegen/ImageGen.h"
#include "mgmtcore/rm_api.h"
#include "plat/paths.h"
#include "verify/FamilyRules.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "simhw/RequestLog.h"
#include "zdl/zdl.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kFamily = 0xF100;

std::string MakeImage(const fs::path& folder) {
  imagegen::Area awc = imagegen::AwcArea(0);
  awc.content.resize(4u << 20, 0x5A);
  const imagegen::Bytes image = imagegen::BuildCombined({awc}, 2);
  const std::string path = (folder / "bench.aif").string();
  imagegen::WriteFile(path, image);
  return path;
}

// An AWC id byte whose image family the board takes and does not run yet.
uint8_t AwcIdForFamily() {
  for (uint32_t b = 1; b < 256; ++b) {
    const uint32_t imageFamily = maint::ImageFamilyOfIdByte(static_cast<uint8_t>(b));
    const uint8_t special = b == 0xC0 || b == 0xE0 ? static_cast<uint8_t>(b) : 0;
    if (maint::CheckAWC(kFamily, imageFamily, special, 0) == 0 && maint::CompareAwcFamilyCodes(kFamily, imageFamily) == 0)
      return static_cast<uint8_t>(b);
  }
  return 0;
}

// 2 MiB of AWC area, then a DWC area of one 2 MiB functional firmware.
std::string MakeCombinedImage(const fs::path& folder) {
  imagegen::Area awc = imagegen::AwcArea(AwcIdForFamily());
  awc.content.resize(2u << 20, 0x5A);
  const maint::IdList ids = maint::FamilyIdList(kFamily, maint::ListKind::kFuncFw, false);
  imagegen::Program firmware = imagegen::ProgramOf(2, ids != nullptr && ids[0] > 0 ? ids[1] : 0);
  firmware.bodyBytes = (2u << 20) - 64;
  const imagegen::Bytes image = imagegen::BuildCombined({awc, imagegen::DwcArea({firmware})}, 2);
  const std::string path = (folder / "bench.all").string();
  imagegen::WriteFile(path, image);
  return path;
}

// The board as before a download: nothing in its flash, the wakeup
// parameters of a configured adapter.
void FreshFlash() {
  simhw::updateBoardState(0, [](nlohmann::json& s) {
    s.erase("loadList");
    s.erase("flashTop");
    s.erase("areas");
    s["regions"]["4"] = std::string(120, '0');
  });
}

uint32_t PlainCopyAndSum(const std::string& path, std::vector<uint8_t>& copy) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::vector<uint8_t> block(65536);
  uint32_t sum = 0;
  size_t n, at = 0;
  while ((n = std::fread(block.data(), 1, block.size(), f)) > 0) {
    std::copy(block.begin(), block.begin() + static_cast<long>(n), copy.begin() + static_cast<long>(at));
    at += n;
    for (size_t i = 0; i + 4 <= n; i += 4)
      sum = (sum << 1 | sum >> 31) ^ (uint32_t(block[i]) << 24 | uint32_t(block[i + 1]) << 16 |
                                      uint32_t(block[i + 2]) << 8 | block[i + 3]);
  }
  std::fclose(f);
  return sum;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

fs::path gFolder;

// Each iteration: the plain pass, then 'write' (true when the image was
// written) on the file opened at its start; the medians and their ratio.
template <typename Write>
void RunPaired(benchmark::State& state, const std::string& path, Write&& write) {
  std::vector<uint8_t> copy(fs::file_size(path));
  std::vector<double> plain, download;
  for (auto _ : state) {
    FreshFlash();
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(PlainCopyAndSum(path, copy));
    auto t1 = std::chrono::steady_clock::now();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    const bool written = write(f);
    std::fclose(f);
    auto t2 = std::chrono::steady_clock::now();
    if (!written) state.SkipWithError("the image was not written");
    plain.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    download.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
  }
  state.counters["plain_us"] = Median(plain);
  state.counters["download_us"] = Median(download);
  state.counters["ratio"] = Median(download) / std::max(Median(plain), 1e-9);
}

void BM_Paired(benchmark::State& state) {
  static const std::string path = MakeImage(gFolder);
  RunPaired(state, path, [](std::FILE* f) {
    maint::ProgramList list;
    uint8_t clearFlag = 0;
    uint32_t wakeup[15] = {};
    return maint::ProcessLoadAreaAbs2Mb(0, 0, f, 0, 2, wakeup, &list, true, &clearFlag) == 0;
  });
}
BENCHMARK(BM_Paired)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PairedImage(benchmark::State& state) {
  static const std::string path = MakeCombinedImage(gFolder);
  RunPaired(state, path, [](std::FILE* f) {
    maint::ProgramList list;
    uint8_t clearFlag = 0;
    return maint::StartAbsDownload2Mb(0, 1, f, 2, &list, &clearFlag) == 0 && list.count == 1 &&
           simhw::readBoardState(0).value("areas", nlohmann::json::array()).size() == 1;
  });
}
BENCHMARK(BM_PairedImage)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  char pattern[] = "/tmp/kvt-dlbench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  gFolder = pattern;
  plat::setSystemRoot(pattern);
  plat::markRootSetUp();
  simhw::LabBuilder b;
  b.fcAdapter("fc0", kFamily, 1);
  simhw::prepareRoot(b.build());
  ZDL_FreeDiagEnv();
  plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue,
                       plat::kDefaultInstallFolder);
  fs::create_directories(plat::hostPath(plat::kDefaultInstallFolder));
  plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kProductKey, "SecureMgmt", 0);
  plat::reg::setDword(plat::reg::Hive::LocalMachine, "SOFTWARE\\KvtPlatform\\Host", "IsAdministrator", 1);
  if (RM_InitLib() != 0) return 1;
  // The region of the wakeup parameters, as a configured adapter has it.
  simhw::updateBoardState(0, [](nlohmann::json& s) { s["regions"]["4"] = std::string(120, '0'); });
  simhw::setRequestLogEnabled(false);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  RM_ExitLib();
  std::error_code ec;
  fs::remove_all(pattern, ec);
  return 0;
}
