// The target mapping of a port with 1,000 entries (250 targets of 4 LUNs:
// a driver numbers at most 256 targets) from a real agent on 127.0.0.2
// (RM_GetFcpTargetMapping: a count request, then 36 pages of up to 28
// entries), against 36 exchanges of the same request answered with a
// fixed 9,216-byte accept by the scripted test agent in this process (the
// transport and the client's request handling without an agent behind
// them). Goal: the mapping at most 2x the fixed exchanges.
//
//   build/bench/targetmapping_bench --benchmark_filter=BM_TargetMapping --benchmark_repetitions=5
//
// BM_TargetMapping alternates one run of each kind in every iteration (the
// cost of a thread wake-up drifts on a shared machine) and reports the
// median of each (fixed_ms, mapping_ms) and ratio = mapping_ms / fixed_ms.
// BM_MappingOnly runs the mapping alone, for a profiler.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "LoopbackPair.h"
#include "TwoHosts.h"
#include "remote/exchange/ClientOperations.h"
#include "remote/ops/RemoteFrame.h"
#include "remote/secure/SecureMgmt.h"
#include "remote/testing/ScriptedAgent.h"
#include "remote/transport/OobCache.h"

namespace {

using kvtbench::TwoHosts;
using remote::testing::AgentReply;
using remote::testing::ScriptedAgent;

constexpr uint32_t kTargets = 1000;  // mapping entries
constexpr uint32_t kLabTargets = 250, kLunsEach = 4;
constexpr uint32_t kPages = (kTargets + 27) / 28;
constexpr uint32_t kEntryBytes = 304;
constexpr uint32_t kMappingRequest = 136;
constexpr uint32_t kReplyBytes = 9216;

// The agent's host: one adapter whose first port sees 250 targets of four
// LUNs each.
simhw::Lab MappingHostLab() {
  simhw::LabBuilder b;
  b.fcAdapter("fc-map", 0xE200, 1).targets(0, kLabTargets, kLunsEach);
  simhw::Lab lab = b.build();
  lab.name = "mapping";
  return lab;
}

TwoHosts* g_hosts = nullptr;

// The scripted agent answering every request with the same fixed accept,
// and this process's own client of it.
class FixedReplies {
 public:
  FixedReplies() {
    agent_.setHandler([](const remote::testing::AgentRequest&) { return AgentReply::accept().size(kReplyBytes); });
    ok_ = InitOOBTransport() == 0 && agent_.start() == 0;
    remote::secure::SecureClient::process().setMode(false);
  }
  ~FixedReplies() {
    agent_.stop();
    ExitOOBTransport();
  }
  bool run() {
    if (!ok_) return false;
    const RM_HostAddr host = agent_.handle();
    const HBA_WWN& port = g_hosts->agentPort();
    for (uint32_t page = 0; page < kPages; ++page) {
      remote::ops::RemoteRequest request(remote::sends::RRM_GetFcpTargetMapping, kMappingRequest, kReplyBytes);
      request.word(4, 1);
      request.word(8, page * 28);
      request.bytes(16, port.wwn, 8);
      if (request.issue(host, port.wwn) != 0 || request.reply().reported() != kReplyBytes) return false;
    }
    return true;
  }

 private:
  ScriptedAgent agent_;
  bool ok_ = false;
};

bool Mapping() {
  std::vector<uint8_t> list(8 + kEntryBytes * kTargets, 0);
  const uint32_t room = kTargets;
  std::memcpy(list.data(), &room, 4);
  if (g_hosts->targetMapping(g_hosts->agentHost(), g_hosts->agentPort(), list) != 0) return false;
  uint32_t count = 0;
  std::memcpy(&count, list.data(), 4);
  return count == kTargets;
}

void BM_TargetMapping(benchmark::State& state) {
  FixedReplies fixed;
  std::vector<double> fixedUs, mappingUs;
  for (auto _ : state) {
    if (!kvtbench::timedBlock(1, [&] { return fixed.run(); }, fixedUs) ||
        !kvtbench::timedBlock(1, Mapping, mappingUs)) {
      state.SkipWithError("an exchange failed");
      break;
    }
  }
  const double f = kvtbench::median(fixedUs), m = kvtbench::median(mappingUs);
  state.counters["pages"] = kPages;
  state.counters["fixed_ms"] = f / 1000;
  state.counters["mapping_ms"] = m / 1000;
  state.counters["ratio"] = f > 0 ? m / f : 0;
}

void BM_MappingOnly(benchmark::State& state) {
  for (auto _ : state)
    if (!Mapping()) state.SkipWithError("the mapping was refused");
}

}  // namespace

BENCHMARK(BM_TargetMapping)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MappingOnly)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  return kvtbench::runWithTwoHosts(
      argc, argv, "targetmapping_bench", g_hosts,
      [](TwoHosts& hosts) {
        g_hosts = &hosts;
        return Mapping() ? std::string() : std::string("the mapping was refused or short");
      },
      MappingHostLab());
}
