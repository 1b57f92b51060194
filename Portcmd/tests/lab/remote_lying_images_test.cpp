// download to another host's port of image files that lie about what they
// hold: this host's verification refuses them, so nothing crosses to that
// host and nothing is flashed there.
#include <string>
#include <vector>

#include "AgentOfAnotherHost.h"
#include "imagegen/ImageGen.h"
#include "plat/paths.h"
#include "simhw/RequestLog.h"

namespace portcmdtest {
namespace {

using nlohmann::json;

constexpr const char* kRepositoryFolder = "drives/c/Program Files/Korvat/SVManager/Korvat Repository";

// The other host: one 0xF100 adapter whose port is kAgentPort0.
class RemoteLyingImages : public AgentOfAnotherHost {
 protected:
  void SetUp() override {
    PortcmdLab::SetUp();
    StartOnePortAgent();
  }
  // Flash writes the other host's board was sent (its answers to this
  // host's queries aside), and the repository files that host received.
  std::pair<size_t, size_t> OtherHostReceived() {
    agentRoot_->activate();
    size_t requests = 0;
    for (const simhw::LoggedRequest& r : simhw::readRequestLog()) {
      const json command = r.fields.value("command", json());
      requests += command.is_number() && (command == 0x01 || command == 0x1C || command == 0x81);
    }
    size_t files = 0;
    const std::filesystem::path repository = agentRoot_->path() / kRepositoryFolder;
    if (std::filesystem::exists(repository))
      for ([[maybe_unused]] const auto& f : std::filesystem::directory_iterator(repository)) ++files;
    plat::setSystemRoot(client_);
    return {requests, files};
  }
};

TEST_F(RemoteLyingImages, AreRefusedHereAndNeverReachTheOtherHost) {
  imagegen::Program firmware = imagegen::ProgramOf(2, 0x09);
  firmware.bodyBytes = 200;
  imagegen::Bytes cutProgram = imagegen::BuildProgram(firmware);
  cutProgram.resize(cutProgram.size() - 8);
  const struct {
    const char* what;
    const char* name;
    imagegen::Bytes image;
    int code;
    const char* error;
  } rows[] = {
      {"a DWC file that also carries another family's AWC", "C:\\images\\two.dwc",
       imagegen::BuildCombined({imagegen::DwcArea({firmware}), imagegen::AwcArea(224)}, 1), 194,
       "\nERROR: <194>: Incompatible Image\n"},
      {"a program file cut short", "C:\\images\\cut.prg", cutProgram, 197, "\nERROR: <197>: Short FW Image\n"},
  };
  for (const auto& r : rows) {
    const std::filesystem::path file = plat::hostPath(r.name);
    std::filesystem::create_directories(file.parent_path());
    ASSERT_TRUE(imagegen::WriteFile(file.string(), r.image));
    agentRoot_->activate();
    simhw::clearRequestLog();
    plat::setSystemRoot(client_);
    const RunResult run_ = run({target(), "download", kAgentPort0, r.name});
    EXPECT_EQ(run_.code, r.code) << r.what << "\n" << run_.out;
    EXPECT_EQ(run_.out, std::string("\nDownloading ") + r.name + " to hba " + kAgentPort0 + "\n\n" + r.error) << r.what;
    EXPECT_EQ(OtherHostReceived(), (std::pair<size_t, size_t>{0, 0})) << r.what << ": no flash write, no file";
  }
}

}  // namespace
}  // namespace portcmdtest
