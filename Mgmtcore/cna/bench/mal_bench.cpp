// The 256-byte PCI dump through the MAL_ layer against a floor of the same
// four NODA actions and last-status reads called directly, on a small tree
// whose dump action answers as NODA does (64 "%02x " tokens a slice).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "cna/mal/MalReaders.h"
#include "engine/noda_log.h"
#include "engine/noda_tree.h"
#include "static_root.h"

namespace {

int dumpHandler(NODA_Node*, NODA_Node*, char* params) {
  const int offset = std::atoi(params);
  char text[NODA_MESSAGE_SIZE];
  int at = 0;
  for (int i = 0; i < 64; ++i)
    at += std::snprintf(text + at, sizeof text - at, "%s%02x ", i > 0 && i % 16 == 0 ? "\n" : "", (offset + i) & 0xFF);
  NODA_set_last_status(61, text);
  return 0;
}

struct Tree {
  Tree() {
    NODA_set_current_hierarchy_name("");
    nodatest::setUpStaticRoot(h, root, rootData);
    std::memset(&record, 0, sizeof record);
    record.handler = dumpHandler;
    function = NODA_add_group(&root, "NICPhysicalHBA", "f", nullptr);
    pci = NODA_add_group(function, "PCI", "p", nullptr);
    action = NODA_add_action(pci, "DumpNICPCIConfigRegion", "d", &record);
  }
  ~Tree() { NODA_free_hierarchies(); }
  NODA_Hierarchy h;
  NODA_Node root;
  NODA_GroupData rootData;
  NODA_ActionRecord record;
  NODA_Node* function;
  NODA_Node* pci;
  NODA_Node* action;
};

void BM_Floor(benchmark::State& state) {
  Tree t;
  char params[NODA_PARAMS_SIZE];
  int32_t output[4097];
  uint8_t out[256];
  for (auto _ : state) {
    for (int slice = 0; slice < 4; ++slice) {
      std::memset(params, 0, sizeof params);
      std::snprintf(params, 256, "%d", slice * 64);
      std::snprintf(params + 256, 256, "64");
      NODA_do_action(t.pci->tag, t.action->tag, params, output);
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
BENCHMARK(BM_Floor);

void BM_MalDump(benchmark::State& state) {
  Tree t;
  uint8_t out[256];
  for (auto _ : state) {
    mal::MAL_DumpPCIConfigRegion(static_cast<uint32_t>(t.function->tag), "DumpNICPCIConfigRegion", out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_MalDump);

}  // namespace
