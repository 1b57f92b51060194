// NODA_refresh_route_table over 999 unchanged routes (the most one
// 64,000-byte answer holds) against a floor measured in the same run.
// Goal: at most 2x the floor.
//
//   build/bench/noda_route_table_bench --benchmark_repetitions=3
//
// BM_RefreshUnchangedRoutes: the refresh while RouteTable holds the 999
// entries of the last pass; floor: the same (2, 10) read and the 999
// entries created with their three stores into an empty RouteTable.
// Matching every entry against every route through property reads shows
// as a larger ratio.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_host.h"

#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "iscsi/noda_iscsi_bytes.h"
#include "iscsi/noda_iscsi_tree.h"
#include "iscsi/noda_routes.h"
#include "schema/noda_schema.h"
#include "simhw/Cna.h"
#include "tests/maint_labs.h"

namespace {

constexpr uint32_t kRoutes = 999;

// The library started over one controller whose first iSCSI function
// reports 999 routes.
class RouteHost : public nodabench::StartedHost {
 public:
  RouteHost() : StartedHost("route", nodatest::carrierNicLab(), shape) {}
  bool ok() const { return started() && tcpip(); }
  static NODA_Node* tcpip() {
    NODA_Node* n = NODA_node_by_tag(0);
    for (const char* name : {"Vandrel0", "iSCSIPhysicalHBA0", "Network", "TCPIPConfiguration"})
      n = n ? NODA_find_child(n, name, NODA_KIND_GROUP) : nullptr;
    return n;
  }
  static NODA_Node* routeTable() { return NODA_find_child(tcpip(), "RouteTable", NODA_KIND_GROUP); }

 private:
  static void shape() {
    std::vector<simhw::cna::IscsiRoute> routes;
    for (uint32_t i = 0; i < kRoutes; ++i)
      routes.push_back({0, "10." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ".0", "255.255.255.0",
                        "192.168.10.1"});
    simhw::cna::setIscsiRoutes("cna0", routes);
  }
};

bool refresh() {
  const NODA_Route r = NODA_route_of(RouteHost::tcpip());
  return NODA_refresh_route_table(r.device_index, r.domain, r.port, RouteHost::tcpip()) == 0;
}

size_t entries() {
  size_t n = 0;
  for (NODA_Node* e = NODA_find_first_instance(RouteHost::routeTable(), "RouteTableEntry"); e; e = NODA_next_instance(e))
    ++n;
  return n;
}

// The read and the entries with their values, on an empty RouteTable.
bool floorPass(std::vector<uint8_t>& table) {
  NODA_Node* routes = RouteHost::routeTable();
  if (NODA_delete_group_instances(routes, "RouteTableEntry") != 0) return false;
  const NODA_Route r = NODA_route_of(RouteHost::tcpip());
  std::fill(table.begin(), table.end(), 0);
  if (ioctl_get_route_table(r.device_index, table.data(), NODA_ROUTE_TABLE_SIZE, r.domain, r.port, NODA_PATH_ISCSI) !=
      0)
    return false;
  const uint32_t n = NODA_le32(table.data(), 0);
  for (uint32_t i = 0; i < n; ++i) {
    NODA_Node* entry = create_RouteTableEntry(routes, nullptr, nullptr, nullptr);
    if (!entry) return false;
    static const char* const k_names[] = {"Destination", "SubnetMask", "Gateway"};
    static const size_t k_at[] = {NODA_ROUTE_DESTINATION, NODA_ROUTE_MASK, NODA_ROUTE_GATEWAY};
    for (int f = 0; f < 3; ++f) {
      const uint8_t* b = table.data() + k_at[f] + NODA_ROUTE_STRIDE * i;
      NODA_set_child_value(entry, k_names[f], "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    }
  }
  return n == kRoutes;
}

void BM_RefreshUnchangedRoutes(benchmark::State& state) {
  RouteHost host;
  if (!host.ok()) return state.SkipWithError("no host");
  std::vector<uint8_t> table(NODA_ROUTE_TABLE_SIZE);
  std::vector<double> floor, run;
  for (auto _ : state) {
    floor.push_back(nodabench::timedMs([&] { return floorPass(table); }, state));
    // The floor's entries stand in for the last refresh's: nothing changes.
    run.push_back(nodabench::timedMs(refresh, state));
    if (entries() != kRoutes) state.SkipWithError("the refresh changed the entries");
  }
  nodabench::reportRatio(state, floor, run);
}
BENCHMARK(BM_RefreshUnchangedRoutes)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
