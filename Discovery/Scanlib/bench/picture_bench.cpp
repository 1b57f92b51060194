// The picture at scale: a list of 10,000 ports (4 targets and 1 virtual
// port each). Against a deep copy of the list (the floor), an equal merge
// into the main list and a whole HBADisc_GetFirstHbaV3/GetNextHbaV3 walk
// with HBADisc_GetTargetMappings per port. Goal: each at most 1.5x the copy.
//
//   build/bench/scanlib_bench --benchmark_filter=BM_Picture --benchmark_repetitions=5
//
// BM_Picture runs one of each kind in every iteration, interleaved (the
// machine's load drifts), and reports the median of each (copy_ms, merge_ms,
// walk_ms) with merge_ratio and walk_ratio against the copy.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "scan/Engine.h"
#include "scan/RmCalls.h"
#include "scanlib/scanlib.h"

namespace {

constexpr uint32_t kPorts = 10000;
constexpr uint32_t kHosts = 250;

scan::CHbaEntry Port(uint32_t i) {
  HBA_info2_V4 info{};
  info.PortWWN = scan::WwnOfKey(0x1000001f2b000000ull | i);
  std::snprintf(info.cName, sizeof info.cName, "HOST%u", i % kHosts);
  std::snprintf(info.cModel_ID, sizeof info.cModel_ID, "KVF-16202");
  const RM_HostAddr handle{RM_HOSTADDR_KIND_TCP, RM_HOSTADDR_TABLE_FORM, 0, {0, 0, 0, static_cast<uint8_t>(i % kHosts)}};
  scan::CHbaEntry e(info, 0, &handle, 1, nullptr);
  for (uint32_t t = 0; t < 4; ++t) {
    RM_NodeInfoEntry node{};
    node.FcpId.PortWWN = scan::WwnOfKey(0x3000000000000000ull | uint64_t{i} << 8 | t);
    node.NodeState = 0x22;
    e.AddFcTarget(node);
  }
  uint8_t record[scan::kVPortRecordBytes] = {};
  const HBA_WWN vport = scan::WwnOfKey(0x2400001f2b000000ull | i);
  std::memcpy(record, vport.wwn, 8);
  e.AddVPort(scan::CVPortEntry(record));
  return e;
}

void Fill(scan::CHostroster& list) {
  scan::ListLock g(list);
  for (uint32_t i = 0; i < kPorts; ++i) list.AddEntry(Port(i));
}

std::unique_ptr<scan::CHostroster> DeepCopy(scan::CHostroster& from) {
  auto copy = std::make_unique<scan::CHostroster>();
  scan::ListLock g(from);
  from.ForEach([&](const scan::CHbaEntry& e) { copy->AddEntry(e); });
  return copy;
}

bool Walk() {
  hba_discovery_info_V3 record{};
  RM_NodeInfoEntry targets[4];
  uint32_t walked = 0;
  for (uint32_t more = HBADisc_GetFirstHbaV3(&record); more != 0; more = HBADisc_GetNextHbaV3(&record)) {
    uint32_t count = 4;
    HBADisc_GetTargetMappings(record.HbaInfo.PortWWN, targets, &count);
    if (count != 4) return false;
    ++walked;
  }
  return walked == kPorts;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <class Body>
double TimedUs(Body&& body) {
  const auto begin = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count();
}

void BM_Picture(benchmark::State& state) {
  scan::CHostroster* main = scan::Engine().MainList();
  if (main == nullptr) {
    state.SkipWithError("the engine did not start");
    return;
  }
  auto equal = DeepCopy(*main);
  std::vector<double> copyUs, mergeUs, walkUs;
  for (auto _ : state) {
    std::unique_ptr<scan::CHostroster> copy;
    copyUs.push_back(TimedUs([&] { copy = DeepCopy(*main); }));
    copy.reset();
    int changed = 1;
    mergeUs.push_back(TimedUs([&] { changed = main->MergeLists(*equal, 1, 0); }));
    bool walked = false;
    walkUs.push_back(TimedUs([&] { walked = Walk(); }));
    if (changed != 0 || !walked) {
      state.SkipWithError("the merge changed the list or the walk was short");
      break;
    }
  }
  const double c = Median(copyUs), m = Median(mergeUs), w = Median(walkUs);
  state.counters["ports"] = kPorts;
  state.counters["copy_ms"] = c / 1000;
  state.counters["merge_ms"] = m / 1000;
  state.counters["walk_ms"] = w / 1000;
  state.counters["merge_ratio"] = c > 0 ? m / c : 0;
  state.counters["walk_ratio"] = c > 0 ? w / c : 0;
}

// A management library that answers for a host without adapters.
scan::RmCalls EmptyHost() {
  scan::RmCalls c = scan::ExportedRmCalls();
  c.InitLib = [] { return RM_STATUS{0}; };
  c.ExitLib = [] { return RM_STATUS{0}; };
  c.GetAllLocalHBAInstances = [](uint32_t* count, uint32_t*) {
    *count = 0;
    return RM_STATUS{0};
  };
  c.GetSecureMgmtConfig = [](uint32_t* mode) {
    *mode = 0;
    return RM_STATUS{0};
  };
  return c;
}

}  // namespace

BENCHMARK(BM_Picture)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // A root of its own, so the settings and files of no host are touched.
  char folder[] = "/tmp/scanlib-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  setenv("KVT_SYSTEM_ROOT", folder, 1);
  scan::InstallRmCalls(EmptyHost());
  struct Ended {
    static void Callback(uint32_t, void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); }
  };
  std::atomic<bool> ended{false};
  HBADisc_RegisterCallBack(&Ended::Callback, HBADISC_FILTER_ALL, &ended);
  HBADisc_StartupEx(0, 0xFFFFFFFF, 1);
  while (!ended.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (scan::CHostroster* main = scan::Engine().MainList()) Fill(*main);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  HBADisc_Terminate();
  std::filesystem::remove_all(folder);
  return 0;
}
