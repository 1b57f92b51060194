// What a run of a staged program left: the tests of kvtroot share it.
#pragma once
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "plat/process.h"
#include "plat/root.h"
#include "testsupport/TempRoot.h"

namespace kvtroottest {

struct KvtrootRun {
  int code = -1;
  std::string out;  // standard output and error
};

// The staged program 'program' (a path below the staged tree) run to its
// end on 'root', its output kept in 'outputFolder' (by default the root
// itself); 'env' adds to its environment; 'input', when not empty, is its
// standard input. A run that has not ended within a minute is killed: its
// code is then -2.
inline KvtrootRun RunStaged(const std::string& program, const std::filesystem::path& root,
                            const std::vector<std::string>& args, const std::filesystem::path& outputFolder = {},
                            const std::map<std::string, std::string>& env = {}, const std::string& input = {}) {
  static int runs = 0;
  const std::filesystem::path out =
      (outputFolder.empty() ? root : outputFolder) / ("run-" + std::to_string(++runs) + ".out");
  std::vector<std::string> argv = {(kvttest::stageDir() / program).string()};
  argv.insert(argv.end(), args.begin(), args.end());
  plat::SpawnOptions options;
  options.extraEnv = env;
  options.extraEnv[plat::kSystemRootEnv] = root.string();
  options.stdoutPath = out.string();
  options.stderrToStdout = true;
  const std::filesystem::path in = out.string() + ".in";
  if (!input.empty()) {
    std::ofstream(in, std::ios::binary) << input;
    options.stdinPath = in.string();
  }
  KvtrootRun r;
  const int pid = plat::spawnProcess(argv, options);
  if (pid > 0 && !plat::waitProcess(pid, 60000, &r.code)) {
    r.code = -2;  // it did not end: it goes, so that no run outlives its test
    plat::killProcess(pid);
    plat::waitProcess(pid, 60000, nullptr);
  }
  r.out = kvttest::readFile(out);
  std::error_code ec;
  std::filesystem::remove(out, ec);
  std::filesystem::remove(in, ec);
  return r;
}

}  // namespace kvtroottest
