// Three inspection commands through the command line's dispatcher on a port
// of this host's default lab (the library started once, the output thrown
// away), against the same library reads made bare, interleaved in blocks
// in one run:
//   pcidata      DispatchCommand "pcidata <port>"      vs RM_DiagReadPCIRegistersV2
//   loadlist     DispatchCommand "loadlist <port>"     vs RM_DiagGetLoadListParams
//   getxcvrdata  DispatchCommand "getxcvrdata <port> 2" vs RM_GetSffData
// Goal: each *_ratio (command / bare, medians of the blocks) at most 1.5.
//
//   build/bench/portcmd_inspection_bench --benchmark_repetitions=3
//
// The program makes a root in a temporary folder (removed at the end) and
// sets it up with the staged kvtroot (portcmdbench::RunInLabRoot).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "CommandBench.h"
#include "cli/MgmtLib.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"

namespace {

using portcmdbench::Command;
using portcmdbench::ReportAgainstBare;
using portcmdbench::TimedBlock;

std::string gPort;
HBA_WWN gWwn{};

bool BarePci() {
  RM_PciRegistersV2 registers{};
  return RMCALL(RM_DiagReadPCIRegistersV2)(RM_HostAddr{}, gWwn, &registers) == 0;
}
bool BareLoadList() {
  std::vector<uint8_t> list(4 + 64 * 100, 0);
  return RMCALL(RM_DiagGetLoadListParams)(RM_HostAddr{}, gWwn, list.data()) == 0;
}
bool BareSff() {
  std::vector<uint8_t> record(948, 0);
  uint32_t size = 948;
  return RMCALL(RM_GetSffData)(RM_HostAddr{}, gWwn, record.data(), &size) == 0;
}

struct Pair {
  const char* name;
  std::function<bool()> command, bare;
  std::vector<double> commandUs, bareUs;
};

void BM_Paired(benchmark::State& state) {
  constexpr int kBlock = 16;
  std::vector<Pair> pairs = {
      {"pcidata", [] { return Command({"pcidata", gPort}); }, BarePci, {}, {}},
      {"loadlist", [] { return Command({"loadlist", gPort}); }, BareLoadList, {}, {}},
      {"getxcvrdata", [] { return Command({"getxcvrdata", gPort, "2"}); }, BareSff, {}, {}},
  };
  for (auto _ : state) {
    for (Pair& p : pairs) {
      if (!TimedBlock(kBlock, p.bare, p.bareUs) || !TimedBlock(kBlock, p.command, p.commandUs)) {
        state.SkipWithError((std::string(p.name) + " failed").c_str());
        return;
      }
    }
  }
  for (const Pair& p : pairs) ReportAgainstBare(state, p.name, p.commandUs, p.bareUs);
}
BENCHMARK(BM_Paired)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return portcmdbench::RunInLabRoot(argc, argv, [] {
    // The 8Gb board's first port, with a load list of two programs.
    const simhw::Function& fc0 = simhw::currentLab().adapters[0].ports[0].functions[0];
    gPort = simhw::wwnText(fc0.fc.wwpn);
    std::copy(fc0.fc.wwpn.begin(), fc0.fc.wwpn.end(), gWwn.wwn);
    auto program = [](uint32_t id0, const char* version, uint32_t flash) {
      return nlohmann::json{{"id", {id0, 1}}, {"flash", flash}, {"size", 0x4000}, {"header3", 0},
                            {"linkBase", 0x2000}, {"version", version}, {"pointerLowBits", 3}};
    };
    simhw::updateBoardState(static_cast<uint32_t>(fc0.scsiPort), [&](nlohmann::json& s) {
      s["loadList"] = {{"programs", {program(0x02C11200, "2.01a1", 0x100000), program(0x07C31200, "SLI2", 0x200000)}}};
    });
  });
}
