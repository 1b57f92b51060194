// The SCSI data and target mapping methods over a host of many devices:
// ScsiReportLUNs over 1,000 storage devices and GetFcpTargetMapping of a
// port with 1,000 targets, each call after InvalidateCimCacheForHost (so
// it reads the host every time), against bare POSTs of the same request
// bodies, in order, over one kept connection to the same stand-in.
// BM_ReportLuns1000 and BM_TargetMapping1000 run both in alternating
// blocks and report the medians (post_us, method_us) and their ratio.
// Goal: at most 1.5x.
#include <benchmark/benchmark.h>

#include <vector>

#include "CimBenchHttp.h"
#include "cim/CimClientApi.h"
#include "cimsim/StorageFixtures.h"

namespace storagebench {
namespace {

constexpr uint32_t kMany = 1000;

void BM_ReportLuns1000(benchmark::State& state) {
  cimsim::StorageHostSpec spec;
  spec.devices = kMany;
  spec.matching = kMany;
  std::vector<uint8_t> buffer(8 * kMany + 8);
  kvtbench::BodiesBench b(
      [&](cim::CimClientApi& s) {
        return s.ScsiReportLUNs(spec.port.c_str(), spec.target.c_str(), buffer.data(),
                                static_cast<uint32_t>(buffer.size())) == 0 &&
               buffer[2] == ((8 * kMany) >> 8 & 0xFF);
      },
      cimsim::storageFixture(spec, kvtbench::kBenchUser, kvtbench::kBenchPassword));
  kvtbench::RunBodies(state, b);
}

BENCHMARK(BM_ReportLuns1000)->UseRealTime()->Iterations(16);

void BM_TargetMapping1000(benchmark::State& state) {
  cimsim::StorageHostSpec spec;
  spec.devices = 0;
  spec.matching = 0;
  spec.targets = kMany;
  std::vector<uint8_t> bytes(sizeof(RM_TargetMappingList) + kMany * sizeof(RM_TargetMappingEntry));
  auto* list = reinterpret_cast<RM_TargetMappingList*>(bytes.data());
  kvtbench::BodiesBench b(
      [&](cim::CimClientApi& s) {
        list->NumberOfEntries = kMany;
        return s.GetFcpTargetMapping(kvtcim::String(spec.port), list) == 0 && list->NumberOfEntries == kMany;
      },
      cimsim::storageFixture(spec, kvtbench::kBenchUser, kvtbench::kBenchPassword));
  kvtbench::RunBodies(state, b);
}

BENCHMARK(BM_TargetMapping1000)->UseRealTime()->Iterations(16);

}  // namespace
}  // namespace storagebench
