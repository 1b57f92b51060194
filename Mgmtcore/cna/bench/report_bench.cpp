// The node-tree report of the default lab's two simulated controllers into
// a memory stream, against a floor measured in the same run: the same walk
// of child tags, names and values through the NODA exports, without the
// lock, formatting or output. Goal: within 1.5x of the floor.
//
//   build/bench/cna_report_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "LabHost.h"
#include "cna/maltest/NodaReport.h"
#include "engine/noda_tree.h"
#include "noda/noda.h"

namespace {

using cnabench::host;

// The floor: every group's property names and values, then its children.
uint32_t walk(int32_t tag, std::vector<int32_t>& scratch, size_t depth) {
  if (scratch.size() < (depth + 1) * NODA_MAX_CHILD_TAGS) scratch.resize((depth + 1) * NODA_MAX_CHILD_TAGS);
  int32_t* tags = scratch.data() + depth * NODA_MAX_CHILD_TAGS;
  uint32_t count = 1;
  int32_t n = 0;
  if (NODA_get_child_tags(tag, tags, &n, NODA_KIND_PROPERTY) == 0)
    for (int32_t i = 0; i < n; ++i) {
      char name[NODA_NAME_SIZE];
      char value[512];
      if (NODA_get_node_name(tags[i], name, NODA_KIND_PROPERTY) != 0) continue;
      NODA_get_property_val(tag, tags[i], value, NODA_VALUE_SIZE);
      ++count;
    }
  if (NODA_get_child_tags(tag, tags, &n, NODA_KIND_GROUP) == 0)
    for (int32_t i = 0; i < n; ++i) {
      char name[NODA_NAME_SIZE];
      tags = scratch.data() + depth * NODA_MAX_CHILD_TAGS;  // the vector may have moved
      if (NODA_get_node_name(tags[i], name, NODA_KIND_GROUP) != 0) continue;
      count += walk(tags[i], scratch, depth + 1);
    }
  return count;
}

void BM_Floor(benchmark::State& state) {
  if (!host().ok()) return state.SkipWithError("the lab did not start");
  std::vector<int32_t> scratch;
  uint32_t nodes = 0;
  for (auto _ : state) benchmark::DoNotOptimize(nodes = walk(0, scratch, 0));
  state.counters["nodes"] = nodes;
}

void BM_Report(benchmark::State& state) {
  if (!host().ok()) return state.SkipWithError("the lab did not start");
  uint32_t nodes = 0;
  for (auto _ : state) {
    char* data = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&data, &size);
    benchmark::DoNotOptimize(nodes = mal::Dump_NodaTree(0, stream));
    std::fclose(stream);
    std::free(data);
  }
  state.counters["nodes"] = nodes;
}

BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Report)->Unit(benchmark::kMillisecond);

}  // namespace
