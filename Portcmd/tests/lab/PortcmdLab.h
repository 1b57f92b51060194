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
#include "simhw/Lab.h"

namespace portcmdtest {

// The fabric's switch name, and the driver feature bit of DH-CHAP.
constexpr const char* kSwitch = "ff:ff:ff:ff:ff:ff:ff:ff";
constexpr uint64_t kDriverDhchap = 0x4;
// The target port of the labs' bindings and LUN masks.
constexpr const char* kTarget = "50:00:1f:2b:00:00:00:09";

// The boards of the default lab by SCSI port: the two ports of fc0 (8Gb,
// SLI-3), of fc1 (16Gb, SLI-4) and the two FCoE functions of cna0.
enum LabBoard : uint32_t { kFc0Port0 = 0, kFc0Port1, kFc1Port0, kFc1Port1, kCna0Fcoe0, kCna0Fcoe1 };

// The default lab's names follow the root's computer name, so tests take
// them from the root's lab. The port WWN of the board on a SCSI port
// ("10:00:00:1f:2b:..."):
std::string PortWwn(uint32_t scsiPort);
// 'text' with the lab's names put in: "<wwpn:N>", "<wwnn:N>" and
// "<fabric:N>" of the board on SCSI port N as colon texts, "<wwpn bytes:N>",
// "<wwnn bytes:N>" and "<fabric bytes:N>" as the hex rows print them (each
// byte and a blank), "<ieee bytes:N>" the IEEE address (the port WWN's
// last six bytes) likewise, "<serial:N>" its adapter's serial number. The
// lab of the current root, or 'lab'.
std::string FromLab(std::string text);
std::string FromLab(std::string text, const simhw::Lab& lab);

// listhbas of a host whose agent serves the default lab ('lab', under
// 'hostName'), as a client lists it (from each port's discovery
// attributes): the list header and one block per port.
std::string DefaultLabListOfAgent(const std::string& hostName, const simhw::Lab& lab);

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
  // Removes an agent host's address from the library's address table (a
  // process that runs the program many times keeps one table).
  static void forgetHostAddress(const std::string& address);
  // The simulated board behind a SCSI port keeps 'key' = 'value'.
  void setBoardState(uint32_t scsiPort, const char* key, const nlohmann::json& value);
};

}  // namespace portcmdtest
