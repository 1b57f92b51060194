// What the command-line benchmarks share: a command line through the
// dispatcher, timed blocks and their median, the counters of a command
// against its bare library calls, and the program's run in a root set up
// with the staged kvtroot.
#pragma once
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "cli/CommandTable.h"
#include "cli/Dispatch.h"
#include "cli/MgmtLib.h"
#include "cli/RunState.h"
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

// <name>_us and <name>_bare_us, the medians of the timed blocks, and
// <name>_ratio, the command's against the bare calls'.
inline void ReportAgainstBare(benchmark::State& state, const std::string& name, const std::vector<double>& commandUs,
                              const std::vector<double>& bareUs) {
  const double bare = Median(bareUs), command = Median(commandUs);
  state.counters[name + "_us"] = command;
  state.counters[name + "_bare_us"] = bare;
  state.counters[name + "_ratio"] = bare > 0 ? command / bare : 0;
}

// The benchmark program's main: a root in a temporary folder (removed at the
// end) set up with the staged kvtroot, 'setUpLab' on it, the command line's
// state reset, its output thrown away (without a system call per buffer),
// and the benchmarks run between the library's start and exit.
inline int RunInLabRoot(int argc, char** argv, const std::function<void()>& setUpLab) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  char pattern[] = "/tmp/kvt-portcmdbench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::filesystem::path root = pattern;
  int code = 1;
  if (PrepareRoot(root)) {
    plat::setSystemRoot(root);
    setUpLab();
    portcmd::ResetRunState();
    portcmd::SortCommandTable();
    cookie_io_functions_t discard{};
    discard.write = [](void*, const char*, size_t size) -> ssize_t { return static_cast<ssize_t>(size); };
    std::FILE* null = fopencookie(nullptr, "w", discard);
    portcmd::Con().out = null;
    if (RMCALL(RM_InitLib)() == 0) {
      benchmark::RunSpecifiedBenchmarks();
      code = 0;
    }
    RMCALL(RM_ExitLib)();
    portcmd::Con().out = stdout;
    std::fclose(null);
  } else {
    std::fprintf(stderr, "kvtroot setup failed\n");
  }
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return code;
}

}  // namespace portcmdbench
