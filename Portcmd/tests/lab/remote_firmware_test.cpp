// download and reset of another host's port through its agent: the image
// goes from this host's file to that host's repository and flash, the
// reset reaches that host's adapter; this host's boards see none of it.
#include <ostream>
#include <string>
#include <vector>

#include "AgentOfAnotherHost.h"
#include "imagegen/ImageGen.h"
#include "plat/eventlog.h"
#include "plat/paths.h"
#include "simhw/Faults.h"
#include "simhw/RequestLog.h"

namespace portcmdtest {
namespace {

using nlohmann::json;

constexpr uint32_t kMbxDownload = 0x1C, kMbxLoadArea = 0x81;
constexpr const char* kFirmwareImagePath = "C:\\images\\fw.all";

// A combined image the 0xF100 family takes: an AWC area of its family
// (id 120) and a DWC area with one function-firmware program (type 2, id 9).
imagegen::Bytes FamilyImage() {
  imagegen::Program firmware = imagegen::ProgramOf(2, 0x09);
  firmware.bodyBytes = 200;
  return imagegen::BuildCombined({imagegen::AwcArea(120), imagegen::DwcArea({firmware})}, 1);
}

// Flash commands in a root's request log.
size_t FlashRequests() {
  size_t n = 0;
  for (const simhw::LoggedRequest& r : simhw::readRequestLog()) {
    // Converged controllers log their commands by name.
    const json command = r.fields.value("command", json());
    if (command.is_number() && (command == kMbxDownload || command == kMbxLoadArea)) ++n;
  }
  return n;
}

// The other host: one 0xF100 adapter whose port is kAgentPort0.
class RemoteFirmware : public AgentOfAnotherHost {
 protected:
  void StartHost(const std::string& name, const std::string& address, uint16_t device = 0xF100) {
    simhw::LabBuilder lab;
    lab.fcAdapter("fc-" + name, device, 1);
    const uint8_t wwpn[8] = {0x10, 0x00, 0x00, 0x1f, 0x2b, 0x0a, 0x00, 0x01};
    std::copy(std::begin(wwpn), std::end(wwpn), lab.function(0, simhw::FunctionKind::Fc).fc.wwpn.begin());
    StartAgent(name, lab.build(), address);
  }
  // Runs 'step' in the agent's root.
  template <typename Step>
  auto OnAgentHost(Step step) {
    agentRoot_->activate();
    auto result = step();
    plat::setSystemRoot(client_);
    return result;
  }
  // The other host's board keeps wakeup parameters (all zero) and an empty
  // flash load list, as a board fresh from the factory does.
  void PrepareFlash() {
    OnAgentHost([] {
      return simhw::updateBoardState(0, [](json& s) {
        s["regions"]["4"] = std::string(15 * 8, '0');
        s["loadList"] = {{"programs", json::array()}};
      });
    });
  }
  void WriteImage() {
    const std::filesystem::path file = plat::hostPath(kFirmwareImagePath);
    std::filesystem::create_directories(file.parent_path());
    ASSERT_TRUE(imagegen::WriteFile(file.string(), FamilyImage()));
  }
  std::string Banner() const { return std::string("\nDownloading ") + kFirmwareImagePath + " to hba " + kAgentPort0 + "\n\n"; }
};

TEST_F(RemoteFirmware, DownloadFlashesTheOtherHostsAdapterOnly) {
  StartHost(kAgentHostName, kAgentAddress);
  PrepareFlash();
  WriteImage();
  simhw::clearRequestLog();
  const RunResult r = run({target(), "download", kAgentPort0, kFirmwareImagePath});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, Banner() + "\n\nDownload Complete.\n");
  EXPECT_EQ(FlashRequests(), 0u) << "nothing flashed on this host";
  const std::string landed = OnAgentHost([&] {
    return kvttest::readFile(agentRoot_->path() / "drives/c/Program Files/Korvat/SVManager/Korvat Repository/fw.all");
  });
  const imagegen::Bytes image = FamilyImage();
  EXPECT_EQ(landed, std::string(image.begin(), image.end())) << "the image crossed whole";
  const json state = OnAgentHost([] { return simhw::readBoardState(0); });
  std::vector<uint32_t> programs;
  for (const json& p : state.value("loadList", json::object()).value("programs", json::array()))
    if (!p.value("free", false)) programs.push_back(p["id"][0].get<uint32_t>());
  EXPECT_EQ(programs, (std::vector<uint32_t>{0x02091200})) << state.dump();
  EXPECT_EQ(state.value("areas", json::array()).size(), 1u) << "the AWC area";
}

// A port without secure-download features whose flash mailbox fails
// reports the mailbox message and the status text.
TEST_F(RemoteFirmware, AFailedFlashMailboxIsReportedWithItsText) {
  StartHost(kAgentHostName, kAgentAddress);
  PrepareFlash();
  WriteImage();
  OnAgentHost([] {
    for (uint32_t command : {kMbxLoadArea, kMbxDownload}) simhw::faults::onMailbox("\\\\.\\Scsi0:", command, {0xFC});
    return 0;
  });
  const RunResult r = run({target(), "download", kAgentPort0, kFirmwareImagePath});
  EXPECT_EQ(r.code, 148);
  EXPECT_EQ(r.out, Banner() + "\nERROR: RM_DownloadFirmware: Mailbox failed; Internal Driver Error.\n" +
                       "\nERROR: <148>: Mailbox failed; Internal Driver Error\n");
}

// A missing file is reported before anything is sent.
TEST_F(RemoteFirmware, AMissingFileSendsNothing) {
  StartHost(kAgentHostName, kAgentAddress);
  const RunResult r = run({target(), "download", kAgentPort0, "C:\\images\\none.all"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, std::string("\nDownloading C:\\images\\none.all to hba ") + kAgentPort0 +
                       "\n\n\nERROR: Firmware file \"C:\\images\\none.all\" not found\n");
  // The system log takes only this host's ports: the failure entry for
  // another host's port is refused and written nowhere.
  for (const plat::evt::Record& e : plat::evt::readLog()) EXPECT_NE(e.eventId, 0xC0000A07u);
  EXPECT_FALSE(OnAgentHost([&] {
    return std::filesystem::exists(agentRoot_->path() / "drives/c/Program Files/Korvat/SVManager/Korvat Repository/none.all");
  }));
}

TEST_F(RemoteFirmware, ResetReachesTheOtherHostsAdapterOnly) {
  StartHost("HOSTB", "127.0.0.3");
  const RunResult r = run({target(), "reset", kAgentPort0});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, std::string("\nReset HBA ") + kAgentPort0 + "\n\n");
  EXPECT_EQ(OnAgentHost([] { return simhw::readBoardState(0).value("resets", 0); }), 1);
  for (uint32_t scsiPort = 0; scsiPort < 6; ++scsiPort)
    EXPECT_EQ(simhw::readBoardState(scsiPort).value("resets", 0), 0) << "this host's board " << scsiPort;

  // An adapter its host cannot open is not reset; the agent's refusal
  // reaches this host as the unknown port.
  OnAgentHost([] {
    simhw::faults::failOpen("\\\\.\\Scsi0:");
    return 0;
  });
  const RunResult refused = run({target(), "reset", kAgentPort0});
  OnAgentHost([] {
    simhw::faults::clear();
    return 0;
  });
  EXPECT_EQ(refused.code, 5) << refused.out;
  EXPECT_EQ(refused.out.rfind(std::string("\nReset HBA ") + kAgentPort0 + "\n\n\nERROR: RM_ResetHBA call failed (5)\n", 0),
            0u)
      << refused.out;
  EXPECT_EQ(OnAgentHost([] { return simhw::readBoardState(0).value("resets", 0); }), 1);
}

// With another host's port: the switch queries answer as on this host;
// maltest always runs on this host; korsittest goes to this host's
// operation, which knows no such port.
TEST_F(RemoteFirmware, SwitchQueriesAndHiddenCommandsWithAnotherHostsPort) {
  StartHost(kAgentHostName, kAgentAddress);
  const struct {
    std::vector<std::string> args;
    int code;
    const char* start;  // of the output
  } cases[] = {
      {{"issesprocess", kAgentPort0}, 0, "\nRM_IsSesProcess: status=FALSE\n"},
      {{"isdefaultsespassword", kAgentPort0}, 0, "\nRM_IsDefaultSesPassword: status=FALSE\n"},
      {{"getswitchconfigparams", kAgentPort0}, 2, "RM_GetSwitchConfigParams call failed (2)\n"},
      {{"maltest", "x", "1"}, 0, "\n\nPortcmd Success\n"},
      {{"korsittest", kAgentPort0, "2", "obj"}, 5, "\n\nERROR: <5>: Invalid WWN detected.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), target());
    const RunResult r = run(args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out.rfind(c.start, 0), 0u) << r.out;
  }
}

// A flash-object adapter of the other host checks the program it receives
// and answers as it finds it; each answer reaches the command as the
// download's status.
struct CheckedProgramRow {
  const char* what;
  uint16_t device;
  const char* programCheck;  // the adapter's finding (board state), null: a sound program
  uint32_t changeStatus;     // what the taken program needs to run
  int code;
  const char* message;  // what follows the banner
  bool reset;           // the adapter is reset (all its firmware) after the download
};

void PrintTo(const CheckedProgramRow& row, std::ostream* out) { *out << row.what; }

class RemoteCheckedProgram : public RemoteFirmware, public ::testing::WithParamInterface<CheckedProgramRow> {};

TEST_P(RemoteCheckedProgram, TheAdaptersAnswerIsTheCommandsOutcome) {
  const CheckedProgramRow& row = GetParam();
  StartHost(kAgentHostName, kAgentAddress, row.device);
  OnAgentHost([&] {
    return simhw::updateBoardState(0, [&](json& s) {
      if (row.programCheck != nullptr) s["programCheck"] = row.programCheck;
      s["changeStatus"] = row.changeStatus;
    });
  });
  const std::string image = "C:\\images\\fw.grp";
  const std::filesystem::path file = plat::hostPath(image);
  std::filesystem::create_directories(file.parent_path());
  ASSERT_TRUE(imagegen::WriteFile(file.string(), imagegen::ImageHeaderFile(0xFEAA0001, 0xF7A2, 4096)));
  OnAgentHost([] {
    simhw::clearRequestLog();
    return 0;
  });
  const RunResult r = run({target(), "download", kAgentPort0, image});
  EXPECT_EQ(r.code, row.code) << r.out;
  EXPECT_EQ(r.out.rfind(std::string("\nDownloading ") + image + " to hba " + kAgentPort0 + "\n\n" + row.message, 0), 0u)
      << r.out;
  const std::vector<uint32_t> resets = OnAgentHost([] {
    std::vector<uint32_t> types;
    for (const simhw::LoggedRequest& q : simhw::readRequestLog())
      if (q.name == "IOCTL_ZKX900_RESET_ADAPTER") types.push_back(q.fields.value("value", 0u));
    return types;
  });
  EXPECT_EQ(resets, row.reset ? std::vector<uint32_t>{3} : std::vector<uint32_t>{});
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RemoteCheckedProgram,
    ::testing::Values(
        CheckedProgramRow{"taken, the adapter to be reset", 0xE200, nullptr, 2, 0, "\n\nDownload Complete.\n", true},
        CheckedProgramRow{"taken, the host to be rebooted", 0xE200, nullptr, 1, 247,
                          "\n\nDownload Complete. Please reboot system to activate new firmware.\n", false},
        CheckedProgramRow{"taken by a board that cannot reset all its firmware", 0xE260, nullptr, 2, 247,
                          "\n\nDownload Complete. Please reboot system to activate new firmware.\n", false},
        CheckedProgramRow{"its signature does not verify", 0xE200, "badSignature", 0, 203,
                          "\n\nERROR: Download failed due to invalid firmware digital signature."
                          "\nPlease contact customer support for additional help.\n",
                          false},
        CheckedProgramRow{"it carries no signature", 0xE200, "missingSignature", 0, 209,
                          "\n\nERROR: Download failed due to missing digital signature in firmware file."
                          "\nPlease contact customer support for additional help.\n",
                          false},
        CheckedProgramRow{"firmware for another model", 0xE200, "otherModel", 0, 24, "\n\nERROR: <24>", false}),
    [](const ::testing::TestParamInfo<CheckedProgramRow>& info) { return std::to_string(info.index); });

}  // namespace
}  // namespace portcmdtest
