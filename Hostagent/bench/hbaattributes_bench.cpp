// The HBA attribute list of one port, asked three ways in one run:
//   raw     a raw TCP request/reply of 156/1500 bytes on loopback (the
//           sizes of the remote exchange below, frame headers included)
//   local   RM_GetHBAAttributes of a port of this host (the default lab)
//   remote  RM_GetHBAAttributes of a port of an agent on 127.0.0.2 in a
//           system root of its own (its own computer name and lab), over
//           the connection the library keeps
//   reject  the same exchange for a WWN that agent does not have
// Goals: remote at most 3x raw; local as fast as the simulated host allows.
//
//   build/bench/hbaattributes_bench --benchmark_filter=BM_HbaAttributes --benchmark_repetitions=5
//
// BM_Local, BM_Remote and BM_Reject run one kind alone (for a profiler).
//
// The cost of a thread wake-up drifts by several times within seconds on a
// shared machine, so one loop runs the kinds in alternating blocks of 64
// and reports the median of each (raw_us, local_us, remote_us, reject_us)
// and remote_ratio = remote_us / raw_us, local_ratio = local_us / raw_us.
//
// The program makes both roots in a temporary folder (removed at the end),
// sets them up with the staged kvtroot and runs the staged Hostagent
// (TwoHosts.h).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "LoopbackPair.h"
#include "TwoHosts.h"

namespace {

using kvtbench::TwoHosts;

constexpr size_t kRequestBytes = 156;
constexpr size_t kReplyBytes = 1500;

TwoHosts* g_hosts = nullptr;

void BM_HbaAttributes(benchmark::State& state) {
  constexpr int kBlock = 64;
  kvtbench::RawPair raw(kRequestBytes, kReplyBytes);
  std::vector<double> rawUs, localUs, remoteUs, rejectUs;
  for (auto _ : state) {
    if (!kvtbench::timedBlock(kBlock, [&] { return raw.exchange(); }, rawUs) ||
        !kvtbench::timedBlock(kBlock, [&] { return g_hosts->local(); }, localUs) ||
        !kvtbench::timedBlock(kBlock, [&] { return g_hosts->remote(); }, remoteUs) ||
        !kvtbench::timedBlock(kBlock, [&] { return g_hosts->reject(); }, rejectUs)) {
      state.SkipWithError("an exchange failed");
      break;
    }
  }
  const double r = kvtbench::median(rawUs);
  state.counters["raw_us"] = r;
  state.counters["local_us"] = kvtbench::median(localUs);
  state.counters["remote_us"] = kvtbench::median(remoteUs);
  state.counters["reject_us"] = kvtbench::median(rejectUs);
  state.counters["remote_ratio"] = r > 0 ? kvtbench::median(remoteUs) / r : 0;
  state.counters["local_ratio"] = r > 0 ? kvtbench::median(localUs) / r : 0;
}

// Each kind on its own, for a profiler.
void BM_Local(benchmark::State& state) {
  for (auto _ : state)
    if (!g_hosts->local()) state.SkipWithError("the local list was refused");
}
void BM_Remote(benchmark::State& state) {
  for (auto _ : state)
    if (!g_hosts->remote()) state.SkipWithError("the remote list was refused");
}
void BM_Reject(benchmark::State& state) {
  for (auto _ : state)
    if (!g_hosts->reject()) state.SkipWithError("the agent answered a WWN it does not have");
}

}  // namespace

BENCHMARK(BM_HbaAttributes)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Local)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Remote)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Reject)->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  return kvtbench::runWithTwoHosts(argc, argv, "hbaattributes_bench", g_hosts, [](TwoHosts& hosts) {
    return hosts.local() && hosts.remote() ? std::string() : std::string("the attribute list was refused");
  });
}
