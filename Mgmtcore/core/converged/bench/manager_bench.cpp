// Building the converged-adapter manager for 16 simulated controllers of
// four functions each (an iSCSI and an FCoE function on each of two
// ports), against a floor of the same MAL_ reads called directly: the
// controller enumeration and properties, the ports with their groups and
// speed settings, the iSCSI functions with their logical HBAs and the NIC
// functions. Goal: the manager within 1.5x of the floor.
//
//   build/bench/coremodel_manager_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "LabHost.h"
#include "cna/mal/MalOperations.h"
#include "cna/mal/MalReaders.h"
#include "cna/mal/MalValues.h"
#include "core/converged/CnaMgmt.h"

namespace {

constexpr int kControllers = 16;

// NODA is started over the lab for the whole run, so each manager's start
// only joins it.
cnabench::Host& host() {
  static cnabench::Host h([] {
    simhw::LabBuilder lab;
    for (int i = 0; i < kControllers; ++i) lab.convergedAdapter("cna" + std::to_string(i), 2);
    return lab.build();
  }());
  return h;
}

std::vector<int32_t> Enumerate(uint32_t parent, uint32_t selector) {
  std::vector<int32_t> tags(mal::kMalTagArrayMin);
  uint32_t count = mal::kMalTagArrayMin;
  if (mal::MAL_EnumerateHbas(parent, selector, &count, tags.data()) != 0) count = 0;
  tags.resize(count);
  return tags;
}

// The reads the manager's build makes, without its objects and maps.
size_t ReadDirectly() {
  std::vector<int32_t> controllers(mal::kMalTagArrayMin);
  uint32_t count = mal::kMalTagArrayMin;
  if (mal::MAL_EnumerateVandrels(&count, controllers.data()) != 0) return 0;
  size_t functions = 0;
  for (uint32_t c = 0; c < count; ++c) {
    const uint32_t controller = static_cast<uint32_t>(controllers[c]);
    mal::MAL_IsControllerAlive(controller);
    auto vk = std::make_unique<mal::MalVKProperties>();
    mal::MAL_GetVKProperties(controller, vk.get());
    for (int32_t port : Enumerate(controller, mal::kMalPorts)) {
      mal::MalPortProperties p{};
      mal::MAL_GetGroup_PortDiscoveryAndConfiguration(static_cast<uint32_t>(port), &p);
      mal::MalPortSpeedSettings s{};
      mal::MAL_GetPhyPortSpeedSettings(static_cast<uint32_t>(port), &s);
    }
    int32_t loopback = 0;
    mal::MAL_Diagnostics_GetAttributes(controller, &loopback);
    for (int32_t f : Enumerate(controller, mal::kMalIscsiFunctions)) {
      auto p = std::make_unique<mal::MaliSCSIPhysicalProperties>();
      mal::MAL_GetiSCSIPhysicalProperties(static_cast<uint32_t>(f), p.get());
      auto n = std::make_unique<mal::MalNicConfig>();
      mal::MAL_GetNicConfigProperties(static_cast<uint32_t>(f), n.get());
      functions += 1 + Enumerate(static_cast<uint32_t>(f), mal::kMalLogicalHbas).size();
    }
    for (int32_t f : Enumerate(controller, mal::kMalNicFunctions)) {
      auto p = std::make_unique<mal::MalNicProperties>();
      mal::MAL_GetNicPropertiesAndPciIds(static_cast<uint32_t>(f), p.get());
      ++functions;
    }
  }
  return functions;
}

void BM_Floor(benchmark::State& state) {
  if (!host().ok() || ReadDirectly() == 0) return state.SkipWithError("the lab did not start");
  for (auto _ : state) benchmark::DoNotOptimize(ReadDirectly());
}
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond);

void BM_BuildManager(benchmark::State& state) {
  if (!host().ok()) return state.SkipWithError("the lab did not start");
  for (auto _ : state) {
    coremodel::CKvtCNAMgmt manager(nullptr, std::filesystem::path());
    if (manager.AdapterCount() != kControllers) return state.SkipWithError("not every controller was built");
    benchmark::DoNotOptimize(manager.IscsiCount());
  }
}
BENCHMARK(BM_BuildManager)->Unit(benchmark::kMillisecond);

}  // namespace
