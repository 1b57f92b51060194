// The schema tree of 4 controllers, each with 8 iSCSI functions (and their
// LogicalHBA0), 8 NIC functions and 4 ports, built with the builders
// alone, against a floor measured in the same run: NODA_new_node and
// NODA_insert_node of as many nodes under one parent. Goal: the builders
// within 3x the floor. Per-node costs beyond allocating and inserting (a
// callback looked up by name, an insertion that walks the siblings) show
// as a larger ratio.
//
//   build/bench/noda_schema_bench --benchmark_repetitions=5
//
// BM_Paired alternates a floor and a schema build in each iteration and
// reports the median of each (floor_ms, schema_ms) and their ratio: the
// figure to compare with the goal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "engine/noda_tree.h"
#include "schema/noda_schema.h"
#include "tests/static_root.h"

namespace {

constexpr int kControllers = 4;
constexpr int kFunctionsOfEachKind = 8;
constexpr int kPorts = 4;

// A hierarchy of its own with a static ROOT, freed whole afterwards.
class Tree {
 public:
  Tree() { ok_ = nodatest::setUpStaticRoot(h_, root_, rootData_) == 0; }
  ~Tree() { NODA_free_hierarchies(); }
  bool ok() const { return ok_; }
  NODA_Node* root() { return &root_; }
  NODA_Hierarchy* hierarchy() { return &h_; }
  int32_t nodes() const {
    int32_t used = 0;
    for (int32_t t = 0; t < h_.capacity; ++t) used += h_.nodes[t] != nullptr;
    return used - 1;
  }

 private:
  NODA_Hierarchy h_;
  NODA_Node root_;
  NODA_GroupData rootData_;
  bool ok_ = false;
};

bool buildSchema(NODA_Node* root) {
  for (int c = 0; c < kControllers; ++c) {
    NODA_Node* controller = create_Vandrel(root, nullptr, nullptr, nullptr);
    if (!controller) return false;
    for (int f = 0; f < kFunctionsOfEachKind; ++f) {
      NODA_Node* iscsi = create_iSCSIPhysicalHBA(controller, nullptr, nullptr, nullptr);
      if (!iscsi || !create_LogicalHBA(iscsi, nullptr, nullptr, nullptr)) return false;
      if (!create_NICPhysicalHBA(controller, nullptr, nullptr, nullptr)) return false;
    }
    for (int p = 0; p < kPorts; ++p)
      if (!create_PortDiscoveryAndConfiguration(controller, nullptr, nullptr, nullptr)) return false;
  }
  return true;
}

bool buildFloor(NODA_Node* root, NODA_Hierarchy* h, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    NODA_Node* node = NODA_new_node(NODA_KIND_PROPERTY, "Property", "A property of a group of the tree.", root);
    if (!node || NODA_insert_node(node, h) < 0) return false;
  }
  return true;
}

int32_t schemaNodeCount() {
  Tree tree;
  return tree.ok() && buildSchema(tree.root()) ? tree.nodes() : 0;
}

template <typename Build>
double timedMs(Build build, benchmark::State& state) {
  Tree tree;
  auto start = std::chrono::steady_clock::now();
  bool built = tree.ok() && build(tree);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!built) state.SkipWithError("build failed");
  return ms;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The time of each build alone (set up and tear-down are not counted).
void BM_Floor(benchmark::State& state) {
  int32_t count = schemaNodeCount();
  for (auto _ : state)
    state.SetIterationTime(timedMs([count](Tree& t) { return buildFloor(t.root(), t.hierarchy(), count); }, state) / 1e3);
  state.counters["nodes"] = count;
}
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_Schema(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(timedMs([](Tree& t) { return buildSchema(t.root()); }, state) / 1e3);
}
BENCHMARK(BM_Schema)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_Paired(benchmark::State& state) {
  int32_t count = schemaNodeCount();
  std::vector<double> floor, schema;
  for (auto _ : state) {
    floor.push_back(timedMs([count](Tree& t) { return buildFloor(t.root(), t.hierarchy(), count); }, state));
    schema.push_back(timedMs([](Tree& t) { return buildSchema(t.root()); }, state));
  }
  double f = median(floor), s = median(schema);
  state.counters["nodes"] = count;
  state.counters["floor_ms"] = f;
  state.counters["schema_ms"] = s;
  state.counters["ratio"] = f > 0 ? s / f : 0;
}
BENCHMARK(BM_Paired)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
