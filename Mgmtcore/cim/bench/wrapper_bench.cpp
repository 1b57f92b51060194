// BM_WrapperPortStatistics: CimGetPortStatistics of an FC port of the
// stand-in (the frame, the statistics, the provider version and the
// conversion) against the bare CimClientApi::GetPortStatistics on a session
// built alike, in alternating blocks; both read through the enumeration
// cache once it is warm, as repeated calls of one process do. version_us:
// the provider-version read the wrapper makes besides (its own session).
// Goal: at most 1.2x.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "CimBenchHttp.h"
#include "LoopbackPair.h"
#include "cim/CimInstanceCache.h"
#include "cim/CimWrappers.h"
#include "cimsim/Fixtures.h"
#include "cimsim/TestHost.h"
#include "simhw/Lab.h"

namespace {

void BM_WrapperPortStatistics(benchmark::State& state) {
  constexpr int kBlock = 32;
  cimsim::TestHost host(cimsim::baseFixture(cimsim::BaseHost::Fc, kvtbench::kBenchUser, kvtbench::kBenchPassword));
  const CIMCredentials entry = kvtbench::hostEntry(host);
  const simhw::Lab lab = cimsim::baseLab(cimsim::BaseHost::Fc);
  const simhw::Wwn& wwn = lab.adapters.at(0).ports.at(0).functions.at(0).fc.wwpn;
  HBA_WWN port{};
  std::copy(wwn.begin(), wwn.end(), port.wwn);
  const kvtcim::String text(cimsim::wwnHex(wwn));
  cim::GetCimInstanceCache().Clear();
  auto wrapper = [&] {
    cim::CimPortStatistics s{};
    return cim::CimGetPortStatistics(entry, port, &s) == 0 && s.TxFrames != 0;
  };
  auto bare = [&] {
    cim::CimClientApi session(entry);
    kvtcim::CIMInstance out;
    return session.GetPortStatistics(text, &out) == 0;
  };
  // The provider-version read the wrapper makes besides the statistics.
  auto version = [&] {
    cim::CimClientApi session(entry);
    uint16_t major = 0, minor = 0, revision = 0, build = 0;
    return session.GetProviderVersionNumbers(major, minor, revision, build) == 0;
  };
  if (!wrapper() || !bare() || !version()) {
    state.SkipWithError("the stand-in did not answer");
    return;
  }
  std::vector<double> bareUs, wrapperUs, versionUs;
  for (auto _ : state) {
    if (!kvtbench::timedBlock(kBlock, bare, bareUs) || !kvtbench::timedBlock(kBlock, wrapper, wrapperUs) ||
        !kvtbench::timedBlock(kBlock, version, versionUs))
      state.SkipWithError("a call failed");
  }
  const double b = kvtbench::median(bareUs), w = kvtbench::median(wrapperUs);
  state.counters["version_us"] = kvtbench::median(versionUs);
  state.counters["bare_us"] = b;
  state.counters["wrapper_us"] = w;
  state.counters["ratio"] = b > 0 ? w / b : 0;
  cim::GetCimInstanceCache().Clear();
}

BENCHMARK(BM_WrapperPortStatistics)->UseRealTime()->Iterations(32);

}  // namespace
