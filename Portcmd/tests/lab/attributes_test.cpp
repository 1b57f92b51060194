// hbaattributes, serverattributes and version over the real library and the
// default lab: the rows each kind of port shows in order, the temperature
// lines for the words the simulated boards answer, and the version lines
// with the mode suffixes. Hex rows end with a blank.
#include <filesystem>

#include "PortcmdLab.h"
#include "plat/clock.h"
#include "plat/version.h"
#include "simhw/Cna.h"
#include "simhw/Faults.h"
#include "testsupport/TempRoot.h"

namespace portcmdtest {
namespace {

// fc0: an 8Gb board on SLI-3 (function type 0, the older firmware texts and
// the option ROM). fc1: a 16Gb SLI-4 board (function type 4: the boot texts
// of the controller, no option ROM line). cna0: an FCoE function (a
// converged function: failed rows are silent).
const char* const kFc0Attributes = R"(
HBA Attributes for <wwpn:0>

Host Name                     : KVTHOST
Manufacturer                  : Korvat
Serial Number                 : <serial:0>
Model                         : KVF-8202
Model Desc                    : Korvat 8Gb Dual-Port Fibre Channel Adapter
Node WWN                      : <wwnn bytes:0>
Node Symname                  : KVF-8202 FV2.02A1 DV14.2.0.4
HW Version                    : 2057706d
Opt ROM Version               : 5.12a2
FW Version                    : 2.02A1
Vendor Spec ID                : 1F2B
Number of Ports               : 1
Driver Name                   : kvtstor
Driver Version                : 14.2.0.4
Device ID                     : F100
HBA Type                      : KVF-8202
Operational FW                : SLI-3 Overlay
SLI1 FW                       : SLI-1 Overlay 2.02a1
SLI2 FW                       : SLI-2 Overlay 2.02a1
SLI3 FW                       : SLI-3 Overlay 2.02a1
IEEE Address                  : <ieee bytes:0>
Boot Code                     : Enabled
Boot Version                  : 5.12a2
Kernel Version                : 2.02a1
Board Temperature             : Normal
Function Type                 : FC
Sub Device ID                 : F100
PCI Bus Number                : 4
PCI Func Number               : 0
Sub Vendor ID                 : 1F2B
)";
const char* const kFc1Attributes = R"(
HBA Attributes for <wwpn:2>

Host Name                     : KVTHOST
Manufacturer                  : Korvat
Serial Number                 : <serial:2>
Model                         : KVF-16202
Model Desc                    : Korvat 16Gb Dual-Port Fibre Channel Adapter
Node WWN                      : <wwnn bytes:2>
Node Symname                  : KVF-16202 FV12.8.340.8 DV14.2.0.4
HW Version                    : 0000000b
FW Version                    : 12.8.340.8
Vendor Spec ID                : 1F2B
Number of Ports               : 1
Driver Name                   : kvtfc
Driver Version                : 14.2.0.4
Device ID                     : E200
HBA Type                      : KVF-16202
Operational FW                : 12.8.340.8
IEEE Address                  : <ieee bytes:2>
Boot Code                     : Enabled
Boot Version                  : 12.8.340.8
Board Temperature             : Normal
Function Type                 : FC
Sub Device ID                 : E200
PCI Bus Number                : 5
PCI Func Number               : 0
Sub Vendor ID                 : 1F2B
IPL Filename                  : KVF16202.IPL
Service Processor FW Name     : 12.8.340.8
ULP FW Name                   : 12.8.340.8
FC Universal BIOS Version     : 12.8.340.8
FC x86 BIOS Version           : 12.8.340.8
FC EFI BIOS Version           : 12.8.340.8
FC FCODE Version              : 12.8.340.8
Flash Firmware Version        : 12.8.340.8
)";
const char* const kFcoeAttributes = R"(
HBA Attributes for <wwpn:4>

Host Name                     : KVTHOST
Manufacturer                  : Korvat
Serial Number                 : <serial:4>
Model                         : KVC-10202
Model Desc                    : Korvat 10Gb Dual-Port Converged Network Adapter
Node WWN                      : <wwnn bytes:4>
Node Symname                  : KVC-10202 FV11.4.204.20 DV11.4.204.0
HW Version                    : E4 B0
FW Version                    : 11.4.204.20
Vendor Spec ID                : 1F2B
Number of Ports               : 1
Driver Name                   : gnfcoe
Driver Version                : 11.4.204.0
Device ID                     : 0724
HBA Type                      : KVC-10202
Operational FW                : 11.4.204.20
IEEE Address                  : <ieee bytes:4>
Boot Code                     : Enabled
Boot Version                  : 11.4.204.20
Board Temperature             : Normal
Function Type                 : FCoE
Sub Device ID                 : 0724
Port Number                   : 0
PCI Bus Number                : 6
PCI Func Number               : 4
Sub Vendor ID                 : 1F2B
Firmware Status               : Working
IPL Filename                  : KVC10202.IPL
Service Processor FW Name     : 11.4.204.20
ULP FW Name                   : 11.4.204.20
NCSI Version                  : N/A
Start-up Boot Code Version    : 11.4.204.20
FCoE Universal Version        : 11.4.204.20
FCoE x86 BIOS Version         : 11.4.204.20
FCoE EFI Version              : 11.4.204.20
FCoE FCODE Version            : 11.4.204.20
UEFI NIC Version              : 11.4.204.20
NIC FCODE Version             : 11.4.204.20
UEFI iSCSI Version            : 11.4.204.20
PCI Express Link Speed        : 8 GHz
PCI Express Bus Width         : x8
Flash Firmware Version        : 11.4.204.20
)";

class Attributes : public PortcmdLab {
 protected:
  std::string boardTemperatureLine(uint32_t board);
};

TEST_F(Attributes, EachKindOfPortShowsItsRowsInOrder) {
  struct Case {
    uint32_t board;
    const char* text;
  };
  for (const Case& c : {Case{kFc0Port0, kFc0Attributes}, Case{kFc1Port0, kFc1Attributes},
                        Case{kCna0Fcoe0, kFcoeAttributes}}) {
    SCOPED_TRACE(PortWwn(c.board));
    const RunResult r = run({"hbaattributes", PortWwn(c.board)});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, FromLab(c.text));
  }
}

// The text of the "Board Temperature" row that hbaattributes prints for
// the board's port 0.
std::string Attributes::boardTemperatureLine(uint32_t board) {
  const RunResult r = run({"hbaattributes", PortWwn(board)});
  EXPECT_EQ(r.code, 0);
  const std::string head = "\nBoard Temperature             : ";
  const size_t from = r.out.find(head);
  const size_t to = r.out.find("\nFunction Type ", from);
  if (from == std::string::npos || to == std::string::npos) {
    ADD_FAILURE() << r.out;
    return {};
  }
  return r.out.substr(from + head.size(), to - from - head.size());
}

// The board's temperature words (current, alarm and warning limits; the
// simulated firmware's limits are 95 and 85 unless the words are given)
// and the line they print.
TEST_F(Attributes, BoardTemperatureLineFollowsTheBoardsWords) {
  const std::string stopped = "Exceeded operational range - Adapter stopped\nSee the product documentation.";
  struct Case {
    uint32_t board;
    const char* key;
    nlohmann::json value;
    std::string line;
  };
  const Case cases[] = {
      {kFc0Port0, "temperature", 40, "Normal"},
      {kFc0Port0, "temperature", 84, "Normal"},
      {kFc0Port0, "temperature", 85, "Warning - See the product documentation."},
      {kFc0Port0, "temperature", 94, "Warning - See the product documentation."},
      {kFc0Port0, "temperature", 95, stopped},
      // Limits of the board's own: warning 70, alarm 80.
      {kFc0Port0, "temperatureWords", {75, 80, 70, 50, 45}, "Warning - See the product documentation."},
      {kFc1Port0, "temperatureWords", {40, 80, 70, 50, 45}, "Normal"},
      {kFc1Port0, "temperatureWords", {85, 80, 70, 50, 45}, stopped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(PortWwn(c.board) + " " + c.key + "=" + c.value.dump());
    setBoardState(c.board, c.key, c.value);
    EXPECT_EQ(boardTemperatureLine(c.board), c.line);
  }
}

// An FCoE function of a converged adapter shows its controller's on-die
// reading against the limits the converged manager gave the adapter: warning
// 100 and alarm 105 (its first functions are iSCSI ones). The manager reads the
// controller again once its last reading is three seconds old.
TEST_F(Attributes, ConvergedBoardTemperatureLineFollowsTheControllersReading) {
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  struct Case {
    int degrees;
    const char* line;
  };
  const Case cases[] = {
      {45, "Normal"},
      {99, "Normal"},
      {100, "Warning - See the product documentation."},
      {104, "Warning - See the product documentation."},
      {105, "Exceeding operational range - Adapter should be stopped\nSee the product documentation."},
      {45, "Normal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    simhw::cna::updateControllerState("cna0", [&](nlohmann::json& s) { s["temperature"] = c.degrees; });
    clock.advance(3000);
    EXPECT_EQ(boardTemperatureLine(kCna0Fcoe0), c.line);
  }
}

TEST_F(Attributes, AnAdapterStoppedForTemperatureEndsTheCommandWithItsStatus) {
  // Every temperature query of the board answers the firmware's overheat
  // status.
  simhw::faults::onMailbox("\\\\.\\Scsi0:", 0x17, std::vector<uint32_t>(64, 0xFA));
  const RunResult r = run({"hbaattributes", PortWwn(kFc0Port0)});
  EXPECT_EQ(r.code, 231);
  EXPECT_EQ(r.out, "\nHBA Attributes for " + PortWwn(kFc0Port0) +
                       "\n\n\nERROR: RM_GetHBAAttributes call failed (231)\n"
                       "\nERROR: <231>: Exceeded operational range - Adapter stopped. See the product "
                       "documentation.\n");
}

TEST_F(Attributes, APortOfNoLocalBoardIsRefused) {
  const RunResult r = run({"hbaattributes", "10:00:00:1f:2b:00:00:99"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out,
            "\nThe specified port does not exist on the local host.\n"
            "The 'h=' option must be specified to access remote ports\n");
}

// The shell with a piped script: the port set once serves hbaattributes,
// and with the timer off no run time follows the command.
TEST_F(Attributes, ShellRunsAScriptOnTheSetPort) {
  const std::string script = "setport " + PortWwn(kFc0Port0) + "\ntimer off\nhbaattributes\nexit\n";
  const std::string prompt = "\nPORTCMD " + PortWwn(kFc0Port0) + ">";
  const std::string expected = "\nSolvanta Manager Command Shell Version " +
                               plat::versionText(plat::buildVersion()) + "\nPORTCMD>" + prompt + prompt +
                               FromLab(kFc0Attributes) + prompt;
  const RunResult r = run({"shell"}, script);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, expected);

  // The program itself reading the same script from a pipe; the library's
  // exit adds its empty line.
  const RunResult piped = runProgram({"shell"}, script);
  EXPECT_EQ(piped.code, 0);
  EXPECT_EQ(piped.out, expected + "\n");
  EXPECT_EQ(piped.out.find("Execute Time"), std::string::npos);
}

TEST_F(Attributes, ServerAttributesAreTheSameWithOrWithoutAPort) {
  std::string expected = R"(
Host Name                   : KVTHOST
FW Resource Path            : C:\Program Files\Korvat\SVManager\Korvat Repository
DR Resource Path            : C:\Program Files\Korvat\SVManager\Korvat Repository
Solvanta Mgr. Server Ver.   : 14.2.0.31
Host OS Version             : Windows Server 2016
)";
  // The server version is the build's own.
  const std::string stamp = "14.2.0.31";
  expected.replace(expected.find(stamp), stamp.size(), plat::versionText(plat::buildVersion()));
  EXPECT_EQ(run({"serverattributes"}).out, expected);
  const RunResult r = run({"serverattributes", PortWwn(kFc1Port0)});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, expected);
}

TEST_F(Attributes, VersionLinesCarryTheModeSuffixes) {
  std::string versions = R"(
Solvanta Manager Library Versions:

Command Line Interface        : 11.4.204.11
MGMTCORE                      : 11.4.204.11
Discovery                     : 11.4.204.11
ZDL Library                   : 11.4.204.8   X86
NODA Library                  : 11.4.138.0
Remote Management Agent       : @AGENT@
)";
  // The agent's version is its file's once the agent is staged.
  const bool agentStaged = std::filesystem::exists(kvttest::stageDir() / "Hostagent");
  versions.replace(versions.find("@AGENT@"), 7, agentStaged ? plat::versionText(plat::buildVersion()) : "Not Available");
  const std::string first = "Command Line Interface        : 11.4.204.11";
  struct Case {
    uint32_t localOnly;
    uint32_t readOnly;
    std::string suffix;
  };
  const Case cases[] = {{0, 0, ""},
                        {1, 0, " (Local-only mode)"},
                        {0, 1, " (Read-only mode)"},
                        {1, 1, " (Local-only mode) (Read-only mode)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix);
    setSetting("LocalModeOnly", c.localOnly);
    setSetting("Appro", c.readOnly);
    std::string expected = versions;
    expected.replace(expected.find(first), first.size(), first + c.suffix);
    const RunResult r = run({"version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, expected);
  }
}

}  // namespace
}  // namespace portcmdtest
