#include "PortcmdLab.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "core/RunState.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "simhw/Host.h"
#include "testsupport/TempRoot.h"

namespace portcmdtest {

namespace fs = std::filesystem;

namespace {

// A word for the shell: the text in single quotes.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

void PortcmdLab::SetUp() {
  portcmd::ResetRunState();
  // The child inherits this test's root (KVT_SYSTEM_ROOT).
  const fs::path kvtroot = kvttest::stageDir() / "kvtroot";
  ASSERT_EQ(std::system((Quoted(kvtroot.string()) + " setup >/dev/null").c_str()), 0) << "kvtroot setup failed";
}

void PortcmdLab::TearDown() { portcmd::Con() = portcmd::Console{}; }

RunResult PortcmdLab::run(std::vector<std::string> args, const std::string& input) {
  return RunCli(std::move(args), input);
}

RunResult PortcmdLab::runProgram(const std::vector<std::string>& args, const std::string& input) {
  const fs::path inputFile = fs::temp_directory_path() / ("portcmd-lab-input-" + std::to_string(getpid()));
  if (FILE* f = std::fopen(inputFile.c_str(), "w")) {
    std::fwrite(input.data(), 1, input.size(), f);
    std::fclose(f);
  }
  std::string command = "cat " + Quoted(inputFile.string()) + " | " + Quoted((kvttest::stageDir() / "Portcmd").string());
  for (const std::string& arg : args) command += " " + Quoted(arg);
  command += " 2>/dev/null";
  RunResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot start " << command;
    return result;
  }
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  const int status = pclose(pipe);
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::error_code ec;
  fs::remove(inputFile, ec);
  return result;
}

void PortcmdLab::setSetting(const char* name, uint32_t value) {
  ASSERT_EQ(plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kProductKey, name, value), 0u);
}

void PortcmdLab::setBoardState(uint32_t scsiPort, const char* key, const nlohmann::json& value) {
  ASSERT_TRUE(simhw::updateBoardState(scsiPort, [&](nlohmann::json& state) { state[key] = value; }));
}

}  // namespace portcmdtest
