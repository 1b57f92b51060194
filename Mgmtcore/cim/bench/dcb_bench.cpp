// BM_CeeParams: CimCNA_GetCEE_Params of an FCoE port of the stand-in (the
// frame, three reads, the conversions into the 1,520-byte block) against
// the same three CimClientApi reads (GetDCBXLLDP, GetPGInfo active and
// configured) made bare on one session, in alternating blocks; both read
// through the warm enumeration cache, as repeated calls of one process do.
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

void BM_CeeParams(benchmark::State& state) {
  constexpr int kBlock = 32;
  cimsim::TestHost host(cimsim::baseFixture(cimsim::BaseHost::Converged, kvtbench::kBenchUser, kvtbench::kBenchPassword));
  const CIMCredentials entry = kvtbench::hostEntry(host);
  const simhw::Lab lab = cimsim::baseLab(cimsim::BaseHost::Converged);
  const simhw::Wwn& wwn = lab.adapters.at(0).ports.at(0).functions.at(2).fc.wwpn;
  HBA_WWN port{};
  std::copy(wwn.begin(), wwn.end(), port.wwn);
  const kvtcim::String text(cimsim::wwnHex(wwn));
  cim::GetCimInstanceCache().Clear();
  auto wrapper = [&] {
    dcb::CnaCeeParams p{};
    return cim::CimCNA_GetCEE_Params(entry, port, &p) == 0;
  };
  auto bare = [&] {
    cim::CimClientApi session(entry);
    kvtcim::CIMInstance dcbx, active, configured;
    return session.GetDCBXLLDP(text, dcbx) == 0 && session.GetPGInfo(text, active, 0) == 0 &&
           session.GetPGInfo(text, configured, 1) == 0;
  };
  if (!wrapper() || !bare()) {
    state.SkipWithError("the stand-in did not answer");
    return;
  }
  std::vector<double> bareUs, wrapperUs;
  for (auto _ : state) {
    if (!kvtbench::timedBlock(kBlock, bare, bareUs) || !kvtbench::timedBlock(kBlock, wrapper, wrapperUs))
      state.SkipWithError("a call failed");
  }
  const double b = kvtbench::median(bareUs), w = kvtbench::median(wrapperUs);
  state.counters["bare_us"] = b;
  state.counters["wrapper_us"] = w;
  state.counters["ratio"] = b > 0 ? w / b : 0;
  cim::GetCimInstanceCache().Clear();
}

BENCHMARK(BM_CeeParams)->UseRealTime()->Iterations(32);

}  // namespace
