// What the NODA benchmarks share: a system root of their own with a lab
// laid out, the firmware's model shaped and the library started (removed
// at the end), and the timing of a floor against a run in the same pass.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/noda_tree.h"
#include "noda/noda.h"
#include "plat/host.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "shim/noda_plat.h"
#include "simhw/Host.h"

namespace nodabench {

class StartedHost {
 public:
  // 'name' names the root folder; 'shape' runs after the lab is laid out.
  StartedHost(const char* name, const simhw::Lab& lab, const std::function<void()>& shape = nullptr) {
    std::string pattern = std::string("/tmp/noda-") + name + "-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    root_ = pattern;
    plat::setSystemRoot(root_);
    simhw::prepareRoot(lab);
    // A Windows 10 host: discovery by the configuration manager.
    const char* names[3] = {"OsMajor", "OsMinor", "OsProductType"};
    const uint32_t values[3] = {10, 0, plat::kWorkstation};
    for (int i = 0; i < 3; ++i) plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kHostFactsKey, names[i], values[i]);
    if (shape) shape();
    std::filesystem::create_directories(root_ / "lib");
    noda_plat_set_module_folder((root_ / "lib").c_str());
    started_ = NODA_init() == 0;
  }
  ~StartedHost() {
    while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
    }
    noda_plat_set_module_folder(nullptr);
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }
  StartedHost(const StartedHost&) = delete;
  StartedHost& operator=(const StartedHost&) = delete;
  bool started() const { return started_; }
  std::filesystem::path path(const char* name) const { return root_ / name; }

 private:
  std::filesystem::path root_;
  bool started_ = false;
};

template <typename Run>
double timedMs(Run run, benchmark::State& state) {
  const auto start = std::chrono::steady_clock::now();
  if (!run()) state.SkipWithError("run failed");
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The medians of both and their ratio, the figure the goals name.
inline void reportRatio(benchmark::State& state, const std::vector<double>& floor, const std::vector<double>& run) {
  const double f = median(floor), r = median(run);
  state.counters["floor_ms"] = f;
  state.counters["run_ms"] = r;
  state.counters["ratio"] = f > 0 ? r / f : 0;
}

}  // namespace nodabench
