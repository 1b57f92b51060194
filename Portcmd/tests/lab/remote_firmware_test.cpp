// download and reset of another host's port through its agent: the image
// goes from this host's file to that host's repository and flash, the
// reset reaches that host's adapter; this host's boards see none of it.
#include <string>
#include <vector>

#include "AgentOfAnotherHost.h"
#include "imagegen/ImageGen.h"
#include "plat/paths.h"
#include "simhw/Faults.h"
#include "simhw/RequestLog.h"

namespace portcmdtest {
namespace {

using nlohmann::json;

constexpr uint32_t kMbxDownload = 0x1C, kMbxLoadArea = 0x81;
constexpr const char* kImagePath = "C:\\images\\fw.all";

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
  void StartHost(const std::string& name, const std::string& address) {
    simhw::LabBuilder lab;
    lab.fcAdapter("fc-" + name, 0xF100, 1);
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
    const std::filesystem::path file = plat::hostPath(kImagePath);
    std::filesystem::create_directories(file.parent_path());
    ASSERT_TRUE(imagegen::WriteFile(file.string(), FamilyImage()));
  }
  std::string Banner() const { return std::string("\nDownloading ") + kImagePath + " to hba " + kAgentPort0 + "\n\n"; }
};

TEST_F(RemoteFirmware, DownloadFlashesTheOtherHostsAdapterOnly) {
  StartHost(kAgentHostName, kAgentAddress);
  PrepareFlash();
  WriteImage();
  simhw::clearRequestLog();
  const RunResult r = run({target(), "download", kAgentPort0, kImagePath});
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
  const RunResult r = run({target(), "download", kAgentPort0, kImagePath});
  EXPECT_EQ(r.code, 148);
  EXPECT_EQ(r.out.rfind(Banner() + "\nERROR: RM_DownloadFirmware: Mailbox failed; Internal Driver Error.\n", 0), 0u)
      << r.out;
}

// A missing file is reported before anything is sent.
TEST_F(RemoteFirmware, AMissingFileSendsNothing) {
  StartHost(kAgentHostName, kAgentAddress);
  const RunResult r = run({target(), "download", kAgentPort0, "C:\\images\\none.all"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, std::string("\nDownloading C:\\images\\none.all to hba ") + kAgentPort0 +
                       "\n\n\nERROR: Firmware file \"C:\\images\\none.all\" not found\n");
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

}  // namespace
}  // namespace portcmdtest
