// The CIM route of RM_GetHBAAttributes for the stand-in's Fibre Channel
// port: the host resolved in the CIM host table, the wrappers' sessions,
// the list built.
//
// BM_RouteHbaAttributes: each call reads the host afresh (the enumeration
// cache emptied first), against its floor: the same request bytes,
// captured once from the stand-in's log, each posted bare on a connection
// of its own (a session opens one per CIM operation), the replies read
// whole; both in alternating blocks, their medians (post_us, method_us)
// and ratio. Goal: at most 2x.
//
// BM_RouteHbaAttributesWarm: the call repeated with the cache warm, which
// answers every read of this route without a request (requests and
// connections per call are counted).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "CimBenchHttp.h"
#include "cim/CimHostTable.h"
#include "cim/CimInstanceCache.h"
#include "cim/CimRouteLists.h"
#include "cimsim/Fixtures.h"
#include "cimsim/TestHost.h"

namespace routesbench {
namespace {

HBA_WWN WwnOf(const std::string& hex) {
  HBA_WWN w{};
  for (size_t i = 0; i < 8 && 2 * i + 1 < hex.size(); ++i)
    w.wwn[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  return w;
}

struct RouteBench {
  RouteBench() : host(cimsim::baseFixture(cimsim::BaseHost::Fc, kvtbench::kBenchUser, kvtbench::kBenchPassword)) {
    const simhw::Lab lab = cimsim::baseLab(cimsim::BaseHost::Fc);
    wwn = WwnOf(cimsim::wwnHex(lab.adapters.at(0).ports.at(0).functions.at(0).fc.wwpn));
    handle = RM_HostAddr{0xFE, 0, host.httpPort, {127, 0, 0, 1}};
    InitCimLookupTable();
    CIMCredentials entry{};
    std::snprintf(entry.IpAddress, sizeof entry.IpAddress, "127.0.0.1");
    entry.PortNumber = host.httpPort;
    std::snprintf(entry.UserName, sizeof entry.UserName, "%s", kvtbench::kBenchUser);
    std::snprintf(entry.Password, sizeof entry.Password, "%s", kvtbench::kBenchPassword);
    std::snprintf(entry.NameSpace, sizeof entry.NameSpace, "root/korvat");
    HandleCimHostEntry(&entry, RM_CIM_ENTRY_ADD);
    host.server.setKeepBodies(true);
    ok = cold();
    host.server.clearRequests();
    ok = ok && cold();
    posts = kvtbench::CapturedPosts(host.server.requests());
    host.server.setKeepBodies(false);
    host.server.clearRequests();
    ok = ok && !posts.empty();
  }
  ~RouteBench() {
    DeleteCimLookupTable();
    cim::GetCimInstanceCache().Clear();
  }
  bool call() {
    uint32_t size = static_cast<uint32_t>(list.size());
    status = cim::RouteCimGetHBAAttributes(handle, wwn, reinterpret_cast<RM_AttributeList*>(list.data()), &size);
    return status == 0;
  }
  bool cold() {
    cim::GetCimInstanceCache().Clear();
    return call();
  }
  bool bare() {
    for (const std::string& post : posts) {
      const int fd = kvtbench::connectLoopback(host.httpPort);
      const bool answered = fd >= 0 && kvtbench::barePost(fd, post);
      if (fd >= 0) ::close(fd);
      if (!answered) return false;
    }
    return true;
  }

  cimsim::TestHost host;
  HBA_WWN wwn{};
  RM_HostAddr handle{};
  std::vector<uint8_t> list = std::vector<uint8_t>(65535);
  std::vector<std::string> posts;
  uint32_t status = 0;  // the last call's
  bool ok = false;
};

void BM_RouteHbaAttributes(benchmark::State& state) {
  RouteBench b;
  if (!b.ok) {
    state.SkipWithError(("the route answered " + std::to_string(b.status) + " while capturing").c_str());
    return;
  }
  kvtbench::RunAlternating(state, b.ok, 4, [&] { return b.bare(); }, [&] { return b.cold(); });
  state.counters["requests"] = static_cast<double>(b.posts.size());
}

void BM_RouteHbaAttributesWarm(benchmark::State& state) {
  RouteBench b;
  if (!b.ok || !b.call()) {
    state.SkipWithError(("the route answered " + std::to_string(b.status)).c_str());
    return;
  }
  b.host.server.clearRequests();
  const uint32_t connectionsBefore = b.host.server.connections();
  std::vector<double> us;
  uint32_t calls = 0;
  for (auto _ : state) {
    if (!kvtbench::timedBlock(4, [&] { return b.call(); }, us)) state.SkipWithError("a call failed");
    calls += 4;
  }
  state.counters["call_us"] = kvtbench::median(us);
  state.counters["requests_per_call"] = static_cast<double>(b.host.server.requests().size()) / calls;
  state.counters["connections_per_call"] =
      static_cast<double>(b.host.server.connections() - connectionsBefore) / calls;
}

BENCHMARK(BM_RouteHbaAttributes)->UseRealTime()->Iterations(16);
BENCHMARK(BM_RouteHbaAttributesWarm)->UseRealTime()->Iterations(16);

}  // namespace
}  // namespace routesbench
