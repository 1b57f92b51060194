// Fixture of the Portcmd tests: a root whose install folder holds the
// recording double as Common/libMgmtcore.so, the double's state, and runs
// of the program's entry function with captured output.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "CliRun.h"
#include "base/CimScramble.h"
#include "cli/RunState.h"
#include "double/RmDouble.h"

namespace portcmdtest {

// An attribute list built for the double's answers.
class ListBuilder {
 public:
  ListBuilder& u32(uint16_t id, uint32_t value);
  ListBuilder& u64(uint16_t id, uint64_t value);
  ListBuilder& text(uint16_t id, const std::string& value);
  ListBuilder& wide(uint16_t id, const std::u16string& value);
  ListBuilder& bytes(uint16_t id, std::initializer_list<uint8_t> value);
  std::vector<uint8_t> build() const;

 private:
  struct Entry {
    uint16_t id;
    std::vector<uint8_t> value;
  };
  std::vector<Entry> entries_;
};

HBA_WWN Wwn(std::initializer_list<uint8_t> bytes);

// The local FC port of the attribute and statistics tests, as typed and as
// a WWN.
inline constexpr const char* kPortText = "10:00:00:1f:2b:aa:bb:01";
inline const HBA_WWN kPort = Wwn({0x10, 0x00, 0x00, 0x1f, 0x2b, 0xaa, 0xbb, 0x01});
// The storage target of the NVMe and LUN priority tests, as typed.
inline constexpr const char* kTargetText = "50:00:00:1f:2b:00:00:09";

// The WWN forms a command lists when it cannot read a WWN argument.
inline constexpr const char* kValidFormats =
    "Valid formats are: \n\n  Fibre Channel WWN:  xx:xx:xx:xx:xx:xx:xx:xx or \"xx xx xx xx xx xx xx xx\"\n"
    "        MAC Address:  xx-xx-xx-xx-xx-xx \n\n\nwhere \"x\" is hexadecimal and \"n\" is a logical HBA number.\n";

// A password as the CIM host files store it.
inline std::string Scrambled(std::string text) {
  core::ScramblePassword(text.data(), text.size(), text.data());
  return text;
}

// One printed row: the label left-aligned in 'width' columns, ": ", the
// value and the line end.
std::string LabelRow(int width, const char* label, const std::string& value);

// Captures what a helper prints.
class Capture {
 public:
  Capture() { portcmd::Con().out = open_memstream(&text_, &size_); }
  ~Capture() {
    if (portcmd::Con().out != stdout) std::fclose(portcmd::Con().out);
    portcmd::Con().out = stdout;
    std::free(text_);
  }
  std::string text() {
    std::fflush(portcmd::Con().out);
    return std::string(text_, size_);
  }

 private:
  char* text_ = nullptr;
  size_t size_ = 0;
};

class PortcmdTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  rmdouble::State& lib() { return *state_; }
  // Runs the entry function with "Portcmd" and 'args'; 'input' feeds the
  // shell and password prompts.
  RunResult run(std::vector<std::string> args, const std::string& input = "");

  // Registry settings of the product key (LocalModeOnly, Appro, ...).
  void setSetting(const char* name, uint32_t value);
  void removeSetting(const char* name);
  void setAdministrator(bool admin);
  // Host path of a file in the install folder.
  std::string installFile(const std::string& name) const;

  // A local FC port with the lists the attribute commands read.
  rmdouble::Port& addPort(HBA_WWN wwn, const std::string& host = "");

  // Whether the double recorded a call that begins with 'prefix'.
  bool called(const std::string& prefix) const;

 private:
  rmdouble::State* state_ = nullptr;
  std::string install_;
};

}  // namespace portcmdtest
