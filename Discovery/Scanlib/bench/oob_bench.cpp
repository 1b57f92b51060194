// BM_OobCycle: one forced out-of-band cycle over a fleet of agents, timed
// from HBADisc_StartDiscoveryCycle to its forced callback. 250 agents on
// 127.0.1.1-250, each a generated lab of one 2-port Fibre Channel adapter
// (2 targets a port) whose device requests answer 2 ms later, on 32 port
// threads: T1 is the slowest host's own cycle (each host alone listed), T32
// and T250 the cycles of the first 32 and of all hosts, in the same run.
// Goals: T32 <= 1.5 x T1 and T250 <= 1.5 x ceil(250 / 32) x T1.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "../tests/Fleet.h"
#include "base/Settings.h"
#include "plat/host.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "scanlib/scanlib.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "testsupport/TempRoot.h"

namespace {

constexpr uint32_t kHosts = 250;
constexpr uint32_t kWorkers = 32;
constexpr uint32_t kLatencyMs = 2;

struct Callbacks {
  std::mutex mu;
  std::condition_variable cv;
  uint32_t forced = 0;
  static void Callback(uint32_t reason, void* self) {
    auto* c = static_cast<Callbacks*>(self);
    if ((reason & HBADISC_REASON_FORCED) == 0) return;
    std::lock_guard<std::mutex> g(c->mu);
    ++c->forced;
    c->cv.notify_all();
  }
};

void ListHosts(const std::string& text) {
  std::ofstream(plat::hostPath(std::string(plat::kDefaultInstallFolder) + "hbahosts.lst"), std::ios::binary) << text;
}

// Seconds of one forced cycle.
double Cycle(Callbacks& callbacks) {
  std::unique_lock<std::mutex> lock(callbacks.mu);
  const uint32_t before = callbacks.forced;
  lock.unlock();
  const auto start = std::chrono::steady_clock::now();
  HBADisc_StartDiscoveryCycle();
  lock.lock();
  callbacks.cv.wait(lock, [&] { return callbacks.forced > before; });
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_OobCycle(benchmark::State& state) {
  if (std::getenv("KVT_STAGE") == nullptr) setenv("KVT_STAGE", (plat::executablePath().parent_path().parent_path() / "stage").c_str(), 1);
  kvttest::TempRoot client("oobbench");
  client.activate();
  plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue, plat::kDefaultInstallFolder);
  std::filesystem::create_directories(plat::hostPath(plat::kDefaultInstallFolder));
  plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kProductKey, "SecureMgmt", 0);
  plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", 1);
  plat::reg::setDword(plat::reg::Hive::LocalMachine, core::kDiscoveryKey, "MaxOOBThreads", kWorkers);
  simhw::prepareRoot(simhw::LabBuilder().build());
  scantest::Fleet fleet(kvttest::freeTcpPort());
  for (uint32_t i = 1; i <= kHosts; ++i) fleet.Add(256 + i, simhw::GeneratedLab{1, 2, simhw::AdapterKind::Fc, 2, 1}, kLatencyMs);
  if (!fleet.AllServing()) {
    state.SkipWithError("the agents did not start");
    return;
  }
  Callbacks callbacks;
  HBADisc_RegisterCallBack(&Callbacks::Callback, HBADISC_FILTER_FORCED, &callbacks);
  ListHosts("");
  HBADisc_StartupEx(0, 0, 0);
  for (auto _ : state) {
    double t1 = 0;
    for (size_t i = 0; i < fleet.Size(); ++i) {
      std::string line = fleet.HostList(i + 1);
      ListHosts(line.substr(line.rfind('\n', line.size() - 2) + 1));
      t1 = std::max(t1, Cycle(callbacks));
    }
    ListHosts(fleet.HostList(kWorkers));
    const double t32 = Cycle(callbacks);
    ListHosts(fleet.HostList());
    const double t250 = Cycle(callbacks);
    state.counters["T1_ms"] = t1 * 1000;
    state.counters["T32_ms"] = t32 * 1000;
    state.counters["T250_ms"] = t250 * 1000;
    state.counters["T32_per_T1"] = t32 / t1;                                        // goal <= 1.5
    state.counters["T250_per_rounds_T1"] = t250 / (((kHosts + kWorkers - 1) / kWorkers) * t1);  // goal <= 1.5
  }
  HBADisc_Terminate();
}

BENCHMARK(BM_OobCycle)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
