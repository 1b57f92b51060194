// The CIM route of RM_GetHBAAttributes for the stand-in's Fibre Channel
// port (the host resolved in the CIM host table, the wrappers' sessions,
// the list built), the enumeration cache warm, against its floor: the same
// request bytes, captured once from the stand-in's log, each posted bare
// on a connection of its own (the route opens one per CIM operation), the
// replies read whole. BM_RouteHbaAttributes runs both in alternating blocks
// and reports the medians (post_us, method_us) and their ratio.
// Goal: at most 2x.
#include <benchmark/benchmark.h>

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
    cim::GetCimInstanceCache().Clear();
    host.server.setKeepBodies(true);
    ok = call();
    host.server.clearRequests();
    ok = ok && call();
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
    return cim::RouteCimGetHBAAttributes(handle, wwn, reinterpret_cast<RM_AttributeList*>(list.data()), &size) == 0;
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
  bool ok = false;
};

void BM_RouteHbaAttributes(benchmark::State& state) {
  RouteBench b;
  kvtbench::RunAlternating(state, b.ok, 4, [&] { return b.bare(); }, [&] { return b.call(); });
  state.counters["requests"] = static_cast<double>(b.posts.size());
}

BENCHMARK(BM_RouteHbaAttributes)->UseRealTime()->Iterations(16);

}  // namespace
}  // namespace routesbench
