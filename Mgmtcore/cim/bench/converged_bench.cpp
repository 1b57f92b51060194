// The converged settings methods over a host of many FCFs: GetFCFList of
// an FCoE port that discovered 1,000 FCFs and SetPGBitmaps of a port, each
// after InvalidateCimCacheForHost (so it reads the host every time),
// against bare POSTs of the same request bodies over one kept connection.
// Goal: at most 1.5x.
#include <benchmark/benchmark.h>

#include "CimBenchHttp.h"
#include "cimsim/Fixtures.h"
#include "simhw/Lab.h"

namespace convergedbench {
namespace {

constexpr uint32_t kFcfs = 1000;

nlohmann::json convergedHost(uint32_t fcfs, std::string& fcoe) {
  nlohmann::json fixture =
      cimsim::baseFixture(cimsim::BaseHost::Converged, kvtbench::kBenchUser, kvtbench::kBenchPassword);
  const simhw::Lab lab = cimsim::baseLab(cimsim::BaseHost::Converged);
  fcoe = cimsim::wwnHex(lab.adapters.at(0).ports.at(0).functions.at(2).fc.wwpn);
  cimsim::appendFcfData(fixture["instances"], fcoe, fcfs - 1, 1);
  return fixture;
}

void BM_FcfList1000(benchmark::State& state) {
  std::string fcoe;
  const nlohmann::json fixture = convergedHost(kFcfs, fcoe);
  kvtbench::BodiesBench b(
      [&](cim::CimClientApi& s) {
        kvtcim::Array<kvtcim::CIMInstance> fcfs;
        return s.GetFCFList(kvtcim::String(fcoe), fcfs) == 0 && fcfs.size() == kFcfs;
      },
      fixture);
  kvtbench::RunBodies(state, b);
}

BENCHMARK(BM_FcfList1000)->UseRealTime()->Iterations(16);

void BM_PgBitmaps(benchmark::State& state) {
  std::string fcoe;
  const nlohmann::json fixture = convergedHost(1, fcoe);
  const int32_t bitmaps[8] = {0x01, 0x06, 0, 0, 0, 0, 0, static_cast<int32_t>(0xF8)};
  kvtbench::BodiesBench b(
      [&](cim::CimClientApi& s) { return s.SetPGBitmaps(kvtcim::String(fcoe), bitmaps) == 0; }, fixture);
  kvtbench::RunBodies(state, b);
}

BENCHMARK(BM_PgBitmaps)->UseRealTime()->Iterations(64);

}  // namespace
}  // namespace convergedbench
