// Four PCI loopback tests on each of 16 simulated adapters: queued through
// the diagnostics manager (its 8 workers), against the same test bodies run
// directly on 8 threads, interleaved in blocks in one run.
// Goal: "ratio" (manager / direct, medians of the blocks) at most 1.5.
//
//   build/bench/diag_manager_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "access/CoreServices.h"
#include "access/MiniportBoards.h"
#include "core/AdapterFacade.h"
#include "core/HbaApiLibrary.h"
#include "core/HbaSemaphores.h"
#include "core/LocalAdapterTable.h"
#include "maint/diag/DiagBodies.h"
#include "maint/diag/DiagManager.h"
#include "plat/root.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"

namespace {

constexpr int32_t kAdapters = 16;
constexpr int kTestsPerAdapter = 4;
constexpr uint32_t kCycles = 20;
constexpr int kThreads = 8;

using Wwn = std::array<uint8_t, 8>;
std::vector<Wwn> gWwns;

diag::CKvtDiagnostics& Manager() {
  static diag::CKvtDiagnostics manager;
  return manager;
}

double ManagerOnce() {
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::pair<int32_t, uint32_t>> ids;
  for (int n = 0; n < kTestsPerAdapter; ++n)
    for (int32_t board = 0; board < kAdapters; ++board) {
      uint32_t id = 0;
      if (Manager().StartPciLoopbackTest(gWwns[board].data(), kCycles, 0, &id, 0, nullptr) == 0)
        ids.emplace_back(board, id);
    }
  for (const auto& [board, id] : ids) {
    RM_DiagResults r{};
    while (Manager().GetResults(gWwns[board].data(), id, &r) == kStatusTestInProgress)
      std::this_thread::yield();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double DirectOnce() {
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int32_t board = t * kAdapters / kThreads; board < (t + 1) * kAdapters / kThreads; ++board)
        for (int n = 0; n < kTestsPerAdapter; ++n) {
          RM_DiagResults r{};
          diag::Diag_RunPCILoopbackTest(board, kCycles, 0, &r, 0, nullptr);
        }
    });
  for (auto& th : threads) th.join();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_Paired(benchmark::State& state) {
  std::vector<double> managed, direct;
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) managed.push_back(ManagerOnce());
    for (int i = 0; i < 3; ++i) direct.push_back(DirectOnce());
  }
  state.counters["manager_ms"] = Median(managed) * 1e3;
  state.counters["direct_ms"] = Median(direct) * 1e3;
  state.counters["ratio"] = Median(managed) / Median(direct);
}
BENCHMARK(BM_Paired)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  char pattern[] = "/tmp/kvt-diagbench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  plat::setSystemRoot(pattern);
  simhw::LabBuilder lab;
  for (int32_t i = 0; i < kAdapters; ++i) lab.fcAdapter("fc" + std::to_string(i), 0xE200, 1);
  simhw::prepareRoot(lab.build());
  const uint32_t boards = kvtaccess::OpenMiniportBoards();
  core::InstallAccessCoreServices();
  core::HbaApiLoadLibrary();
  core::InitBoardNumberMap(boards);
  core::createHbaSemaphore(0);
  for (int32_t board = 0; board < kAdapters; ++board) {
    Wwn w{};
    core::KvtGetWwpn(board, w.data());
    gWwns.push_back(w);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(pattern, ec);
  return 0;
}
