// A 4 MiB adapter memory dump (64 areas of 64 KiB as port block records)
// written into a ".dmp" file of the dump folder, against a plain buffered
// write of the same bytes to the same folder, interleaved in one run.
// Goal: "ratio" (dump / plain, medians of the blocks) at most 2.
//
//   build/bench/dump_dmpwrite_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "maint/dump/DumpWriter.h"

namespace {

constexpr uint32_t kAreas = 64;
constexpr uint32_t kAreaBytes = 64 * 1024;

std::filesystem::path Folder() {
  static const std::filesystem::path folder = [] {
    auto p = std::filesystem::temp_directory_path() / "kvt_dump_bench";
    std::filesystem::create_directories(p);
    return p;
  }();
  return folder;
}

const std::vector<uint32_t>& Memory() {
  static const std::vector<uint32_t> words = [] {
    std::vector<uint32_t> w(kAreas * kAreaBytes / 4);
    for (size_t i = 0; i < w.size(); ++i) w[i] = static_cast<uint32_t>(i * 2654435761u);
    return w;
  }();
  return words;
}

double DumpOnce() {
  const auto start = std::chrono::steady_clock::now();
  FILE* f = std::fopen((Folder() / "bench.dmp").c_str(), "wb");
  dump::Dump_WriteBufferToDmpFile(f, "\x80\0\0\0", 4, false);
  for (uint32_t a = 0; a < kAreas; ++a) {
    const dump::DumpTableEntry entry{0x05000000u | kAreaBytes, 0x100000u + a * kAreaBytes};
    dump::Dump_WritePortBlockToDmpFile(f, Memory().data() + a * kAreaBytes / 4, kAreaBytes, entry, false);
  }
  dump::Dump_WriteByteToDmpFile(f, dump::kDmpEnd);
  std::fclose(f);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double PlainOnce() {
  const auto start = std::chrono::steady_clock::now();
  FILE* f = std::fopen((Folder() / "plain.bin").c_str(), "wb");
  std::fwrite(Memory().data(), 1, Memory().size() * 4, f);
  std::fflush(f);
  std::fclose(f);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_Paired(benchmark::State& state) {
  std::vector<double> dumps, plains;
  for (auto _ : state) {
    // Blocks of each kind in turn, so drift of the machine hits both.
    for (int i = 0; i < 3; ++i) dumps.push_back(DumpOnce());
    for (int i = 0; i < 3; ++i) plains.push_back(PlainOnce());
  }
  state.counters["dump_ms"] = Median(dumps) * 1e3;
  state.counters["plain_ms"] = Median(plains) * 1e3;
  state.counters["ratio"] = Median(dumps) / Median(plains);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 6 * kAreas * kAreaBytes);
}
BENCHMARK(BM_Paired)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace


