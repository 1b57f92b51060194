// nvme-list through the command line's dispatcher on this host's fc1 port 0
// with 64 discovered NVMe subsystems behind it (the library started once,
// the output thrown away), against the same library calls made bare (the
// two subsystem lists and 64 Identify Controller), interleaved in blocks in
// one run. Goal: nvme-list_ratio (command / bare, medians of the blocks) at
// most 1.2.
//
//   build/bench/portcmd_nvme_bench --benchmark_repetitions=3
//
// The program makes a root in a temporary folder (removed at the end) and
// sets it up with the staged kvtroot (portcmdbench::RunInLabRoot).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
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

constexpr uint32_t kSubsystems = 64;
constexpr size_t kEntry = 284, kHeader = 12;

std::string gPort;
HBA_WWN gWwn{};
const HBA_WWN kEveryTarget = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};

// The calls nvme-list makes: both lists (with room for every subsystem),
// an Identify Controller per subsystem.
bool BareList() {
  std::vector<uint8_t> list(kHeader + kSubsystems * kEntry, 0);
  list[0] = 1;
  std::memcpy(list.data() + 4, &kSubsystems, 4);
  if (RMCALL(RM_GetNvmeSubsystemList)(RM_HostAddr{}, gWwn, kEveryTarget, list.data(), 2, 1) != 0) return false;
  std::vector<uint8_t> configured(kHeader + kEntry, 0);
  configured[0] = configured[4] = 1;
  RMCALL(RM_GetNvmeSubsystemList)(RM_HostAddr{}, gWwn, kEveryTarget, configured.data(), 1, 1);
  std::vector<uint8_t> identify(4096, 0);
  for (uint32_t i = 0; i < kSubsystems; ++i) {
    const uint8_t* e = list.data() + kHeader + i * kEntry;
    HBA_WWN target{};
    std::memcpy(target.wwn, e + 256, 8);
    uint16_t controller;
    std::memcpy(&controller, e + 272, 2);
    if (RMCALL(RM_GetNvmeControllerAttributes)(RM_HostAddr{}, gWwn, target, reinterpret_cast<const char*>(e),
                                               controller, identify.data(), 4096, 0) != 0)
      return false;
  }
  return true;
}

void BM_NvmeList(benchmark::State& state) {
  constexpr int kBlock = 8;
  std::vector<double> commandUs, bareUs;
  // No configured subsystem: the listing ends with 823.
  auto command = [] { return Command({"nvme-list", gPort}, 823); };
  for (auto _ : state) {
    if (!TimedBlock(kBlock, BareList, bareUs) || !TimedBlock(kBlock, command, commandUs)) {
      state.SkipWithError("nvme-list failed");
      return;
    }
  }
  ReportAgainstBare(state, "nvme-list", commandUs, bareUs);
}
BENCHMARK(BM_NvmeList)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return portcmdbench::RunInLabRoot(argc, argv, [] {
    // The 16Gb board's first port behind 64 subsystems.
    simhw::Lab lab = simhw::currentLab();
    simhw::FcPort& fc = lab.adapters[1].ports[0].functions[0].fc;
    while (fc.nvme.size() < kSubsystems) {
      simhw::NvmeSubsystem s;
      s.nqn = "nqn.2024-01.com.korvat:bench-" + std::to_string(fc.nvme.size());
      fc.nvme.push_back(s);
    }
    simhw::changeLab(lab);
    const simhw::Function& fc1 = simhw::currentLab().adapters[1].ports[0].functions[0];
    gPort = simhw::wwnText(fc1.fc.wwpn);
    std::copy(fc1.fc.wwpn.begin(), fc1.fc.wwpn.end(), gWwn.wwn);
  });
}
