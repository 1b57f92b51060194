// Fixture of the end-to-end runs: a root prepared by the staged kvtroot as
// the README's run command prepares one (registry, install folder with the
// staged programs and libraries, the library's settings file, the default
// lab), and runs of the program over the real management library.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CliRun.h"

namespace portcmdtest {

// Port WWNs of the default lab, by SCSI port: the two ports of fc0 (8Gb,
// SLI-3), of fc1 (16Gb, SLI-4) and the two FCoE functions of cna0.
inline constexpr const char* kFc0Port0 = "10:00:00:1f:2b:00:00:00";
inline constexpr const char* kFc0Port1 = "10:00:00:1f:2b:00:01:00";
inline constexpr const char* kFc1Port0 = "10:00:00:1f:2b:01:00:00";
inline constexpr const char* kFc1Port1 = "10:00:00:1f:2b:01:01:00";
inline constexpr const char* kCna0Fcoe0 = "10:00:00:1f:2b:02:00:03";
inline constexpr const char* kCna0Fcoe1 = "10:00:00:1f:2b:02:01:03";

// listhbas of a host whose agent serves the default lab, as a client lists
// it (from each port's discovery attributes): the list header and one
// block per port, the host's name in each.
std::string DefaultLabListOfAgent(const std::string& hostName);

class PortcmdLab : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A root prepared by the staged kvtroot ("setup" with 'options'); its
  // exit code.
  static int prepareRoot(const std::filesystem::path& root, const std::vector<std::string>& options = {});

  // The entry function in this process.
  RunResult run(std::vector<std::string> args, const std::string& input = "");
  // The staged program as a process of its own ('root': another host's
  // system root; 'env': more environment variables), 'input' as its
  // standard input: its whole standard output and its exit status (0-255).
  RunResult runProgram(const std::vector<std::string>& args, const std::string& input = "",
                       const std::filesystem::path& root = {}, const std::map<std::string, std::string>& env = {});

  // Operating settings of the product key (LocalModeOnly, Appro).
  void setSetting(const char* name, uint32_t value);
  // The simulated board behind a SCSI port keeps 'key' = 'value'.
  void setBoardState(uint32_t scsiPort, const char* key, const nlohmann::json& value);
};

}  // namespace portcmdtest
