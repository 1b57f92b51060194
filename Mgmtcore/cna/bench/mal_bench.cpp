// The 256-byte PCI dump of the default lab's first iSCSI function through
// the MAL_ layer, against a floor of the same four NODA actions and
// last-status reads called directly and parsed the same way (no lock, no
// name lookups).
//
//   build/bench/cna_mal_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "LabHost.h"
#include "cna/mal/MalReaders.h"
#include "cna/mal/MalValues.h"
#include "noda/noda.h"

namespace {

using cnabench::host;

constexpr const char* kDumpAction = "DumpiSCSIPCIConfigRegion";

// The function, its PCI group and the dump action; false when missing.
struct DumpNodes {
  uint32_t function = 0;
  int32_t pci = 0;
  int32_t action = 0;
};

bool findDumpNodes(DumpNodes* n) {
  std::vector<int32_t> tags(mal::kMalTagArrayMin);
  uint32_t count = mal::kMalTagArrayMin;
  if (mal::MAL_EnumerateVandrels(&count, tags.data()) != 0 || count == 0) return false;
  const uint32_t controller = static_cast<uint32_t>(tags[0]);
  count = mal::kMalTagArrayMin;
  if (mal::MAL_EnumerateHbas(controller, mal::kMalIscsiFunctions, &count, tags.data()) != 0 || count == 0) return false;
  n->function = static_cast<uint32_t>(tags[0]);
  return NODA_get_node_tag(static_cast<int32_t>(n->function), "PCI", &n->pci, NODA_KIND_GROUP) == 0 &&
         NODA_get_node_tag(n->pci, kDumpAction, &n->action, NODA_KIND_ACTION) == 0;
}

void BM_Floor(benchmark::State& state) {
  DumpNodes n;
  if (!host().ok() || !findDumpNodes(&n)) return state.SkipWithError("the lab did not start");
  std::vector<char> params(NODA_PARAMS_SIZE);
  std::vector<int32_t> output(4097);
  uint8_t out[256];
  for (auto _ : state) {
    for (int slice = 0; slice < 4; ++slice) {
      std::memset(params.data(), 0, params.size());
      std::snprintf(params.data(), 256, "%d", slice * 64);
      std::snprintf(params.data() + 256, 256, "64");
      NODA_do_action(n.pci, n.action, params.data(), output.data());
      uint32_t code = 0;
      char text[NODA_MESSAGE_SIZE];
      NODA_get_last_status(&code, text);
      char* save = nullptr;
      int i = 0;
      for (char* tok = strtok_r(text, " ", &save); tok && i < 64; tok = strtok_r(nullptr, " ", &save), ++i) {
        unsigned int b = 0;
        std::sscanf(tok, "%2x", &b);
        out[slice * 64 + i] = static_cast<uint8_t>(b);
      }
    }
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Floor)->Unit(benchmark::kMicrosecond);

void BM_MalDump(benchmark::State& state) {
  DumpNodes n;
  if (!host().ok() || !findDumpNodes(&n)) return state.SkipWithError("the lab did not start");
  uint8_t out[256];
  for (auto _ : state) {
    if (mal::MAL_DumpPCIConfigRegion(n.function, kDumpAction, out) != 0) return state.SkipWithError("the dump failed");
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_MalDump)->Unit(benchmark::kMicrosecond);

}  // namespace
