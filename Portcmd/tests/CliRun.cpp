#include "CliRun.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/RunState.h"
#include "cli/Start.h"

namespace portcmdtest {

RunResult RunCli(std::vector<std::string> args, const std::string& input) {
  args.insert(args.begin(), "Portcmd");
  std::vector<std::vector<char>> storage;
  std::vector<char*> argv;
  for (const std::string& arg : args) {
    storage.emplace_back(arg.begin(), arg.end());
    storage.back().push_back('\0');
  }
  for (auto& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);

  char* outText = nullptr;
  size_t outSize = 0;
  char* errText = nullptr;
  size_t errSize = 0;
  std::string inputCopy = input;
  portcmd::Console& console = portcmd::Con();
  console.out = open_memstream(&outText, &outSize);
  console.err = open_memstream(&errText, &errSize);
  console.in = inputCopy.empty() ? std::fopen("/dev/null", "r") : fmemopen(inputCopy.data(), inputCopy.size(), "r");
  RunResult result;
  result.code = portcmd::CliMain(static_cast<int>(argv.size() - 1), argv.data());
  std::fclose(console.out);
  std::fclose(console.err);
  std::fclose(console.in);
  console = portcmd::Console{};
  // The input may carry a password: overwritten, so that a search of the
  // memory given back finds only what the program left.
  explicit_bzero(inputCopy.data(), inputCopy.size());
  for (auto& arg : storage) result.argsAfter.emplace_back(arg.data());
  result.out.assign(outText, outSize);
  result.err.assign(errText, errSize);
  std::free(outText);
  std::free(errText);
  return result;
}

}  // namespace portcmdtest
