// Building the converged-adapter manager for 16 simulated controllers of
// four functions each (an iSCSI and an FCoE function on each of two
// ports), against a floor of the same MAL_ reads called directly: the
// controller enumeration and properties, the ports with their groups and
// speed settings, the iSCSI functions with their logical HBAs and the NIC
// functions. Goal: the manager within 1.5x of the floor.
//
//   build/bench/coremodel_manager_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cna/mal/MalOperations.h"
#include "cna/mal/MalReaders.h"
#include "cna/mal/MalValues.h"
#include "cna/mal/NodaAccess.h"
#include "core/converged/CnaMgmt.h"
#include "plat/host.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "shim/noda_plat.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"

namespace {

namespace fs = std::filesystem;

constexpr int kControllers = 16;

// A root of its own with the lab laid out and NODA started over it (held
// for the whole run, so each manager's start only joins it).
class Host {
 public:
  Host() {
    char pattern[] = "/tmp/coremodel-bench-XXXXXX";
    if (!mkdtemp(pattern)) return;
    root_ = pattern;
    plat::setSystemRoot(root_);
    simhw::LabBuilder lab;
    for (int i = 0; i < kControllers; ++i) lab.convergedAdapter("cna" + std::to_string(i), 2);
    simhw::prepareRoot(lab.build());
    const char* names[3] = {"OsMajor", "OsMinor", "OsProductType"};
    const uint32_t values[3] = {10, 0, plat::kWorkstation};
    for (int i = 0; i < 3; ++i)
      plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kHostFactsKey, names[i], values[i]);
    fs::create_directories(root_ / "lib");
    noda_plat_set_module_folder((root_ / "lib").c_str());
    char service[256];
    char hierarchy[256];
    ok_ = mal::MAL_NODA_init(service, hierarchy) == 0;
  }
  ~Host() {
    mal::MAL_NODA_exit();
    noda_plat_set_module_folder(nullptr);
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }
  bool ok() const { return ok_; }

 private:
  fs::path root_;
  bool ok_ = false;
};

Host& host() {
  static Host h;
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
    coremodel::CKvtCNAMgmt manager(nullptr, fs::path());
    if (manager.AdapterCount() != kControllers) return state.SkipWithError("not every controller was built");
    benchmark::DoNotOptimize(manager.IscsiCount());
  }
}
BENCHMARK(BM_BuildManager)->Unit(benchmark::kMillisecond);

}  // namespace
