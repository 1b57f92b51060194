// Speed goal: the image summary of a 4 MiB combined image (area walk,
// program walks, the whole-file checksum) costs at most twice a plain pass
// that reads the same file and sums its words. Both kinds run in one
// benchmark, interleaved, and report their medians and the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "imagegen/ImageGen.h"
#include "verify/ImageSummary.h"

namespace {

std::string MakeImage() {
  std::vector<imagegen::Program> programs;
  for (int i = 0; i < 64; ++i) {
    imagegen::Program p;
    p.type = i % 2 == 0 ? 2 : 3;
    p.id = i % 2 == 0 ? 0xC1 : 0xC5;
    p.bodyBytes = 64 * 1024;
    programs.push_back(p);
  }
  const auto image = imagegen::BuildCombined({imagegen::AwcArea(0xCA), imagegen::DwcArea(programs)}, 1);
  const std::string path = (std::filesystem::temp_directory_path() / "kvt_verify_bench.all").string();
  imagegen::WriteFile(path, image);
  return path;
}

uint32_t PlainReadAndSum(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::vector<uint8_t> block(65536);
  uint32_t sum = 0;
  size_t n;
  while ((n = std::fread(block.data(), 1, block.size(), f)) > 0)
    for (size_t i = 0; i + 4 <= n; i += 4)
      sum = (sum << 1 | sum >> 31) ^ (uint32_t(block[i]) << 24 | uint32_t(block[i + 1]) << 16 |
                                      uint32_t(block[i + 2]) << 8 | block[i + 3]);
  std::fclose(f);
  return sum;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_Paired(benchmark::State& state) {
  static const std::string path = MakeImage();
  std::vector<double> plain, verify;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(PlainReadAndSum(path));
    auto t1 = std::chrono::steady_clock::now();
    maint::Sra sra{};
    uint8_t fVerified = 0;
    const uint32_t status = maint::RM_GetSra(path.c_str(), nullptr, 0xFD00, &sra, "", &fVerified);
    auto t2 = std::chrono::steady_clock::now();
    if (status != 0) state.SkipWithError("the image did not verify");
    plain.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    verify.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
  }
  state.counters["plain_us"] = Median(plain);
  state.counters["verify_us"] = Median(verify);
  state.counters["ratio"] = Median(verify) / std::max(Median(plain), 1e-9);
}
BENCHMARK(BM_Paired)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace
