// What the command-line benchmarks share: a command line through the
// dispatcher, timed blocks and their median, and a root set up with the
// staged kvtroot.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/Dispatch.h"
#include "plat/paths.h"
#include "plat/process.h"
#include "plat/root.h"

namespace portcmdbench {

inline std::filesystem::path Stage() { return plat::executablePath().parent_path().parent_path() / "stage"; }

// One command line through the dispatcher; true when it ended with 'expect'.
inline bool Command(std::vector<std::string> words, int32_t expect = 0) {
  words.insert(words.begin(), "Portcmd");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  return portcmd::DispatchCommand(static_cast<int>(argv.size()), argv.data()) == expect;
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// 'count' calls, each timed in microseconds into 'out'; false at the first failure.
inline bool TimedBlock(int count, const std::function<bool()>& call, std::vector<double>& out) {
  for (int i = 0; i < count; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!call()) return false;
    out.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  return true;
}

inline bool PrepareRoot(const std::filesystem::path& root) {
  plat::SpawnOptions options;
  options.extraEnv[plat::kSystemRootEnv] = root.string();
  options.stdoutPath = (root / "kvtroot.out").string();
  options.stderrToStdout = true;
  const int pid = plat::spawnProcess({(Stage() / "kvtroot").string(), "setup"}, options);
  int code = -1;
  return pid > 0 && plat::waitProcess(pid, 60000, &code) && code == 0;
}

}  // namespace portcmdbench
