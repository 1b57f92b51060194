// reset and download against the recording double: a WWN change that waits
// for a reboot stops both before anything is changed.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PortcmdTest.h"
#include "plat/paths.h"

namespace portcmdtest {
namespace {

class FirmwareTest : public PortcmdTest {
 protected:
  void SetUp() override {
    PortcmdTest::SetUp();
    port_ = &addPort(kPort);
  }
  rmdouble::Port* port_ = nullptr;
};

TEST_F(FirmwareTest, APendingWwnChangeStopsResetAndDownload) {
  const std::string warning =
      "\nWARNING: WWN Management detected a new name change that requires a sytem reboot.\n";
  for (const uint32_t state : {5u, 6u}) {
    port_->wwnReads[4] = {0, state};
    lib().calls.clear();
    RunResult r = run({"reset", kPortText});
    EXPECT_EQ(r.code, 5) << state;
    EXPECT_EQ(r.out, std::string("\nReset HBA ") + kPortText + "\n\n" + warning +
                         "Please reboot the system. Reset is not allowed at this time.\n\n");
    r = run({"download", kPortText, "fw.all"});
    EXPECT_EQ(r.code, 5) << state;
    EXPECT_EQ(r.out, std::string("\nDownloading fw.all to hba ") + kPortText + "\n\n" + warning +
                         "Please reboot the system. Firmware Download is not allowed at this time.\n\n");
    for (const std::string& call : lib().calls) {
      EXPECT_EQ(call.find("RM_ResetHBA"), std::string::npos) << call;
      EXPECT_EQ(call.find("RM_GetHBAFeature"), std::string::npos) << call;
    }
  }
  // No change pending: the reset runs; its failure is the exit status.
  port_->wwnReads[4] = {0, 0};
  port_->resetHbaStatus = 64;
  const RunResult r = run({"reset", kPortText});
  EXPECT_EQ(r.code, 64);
  EXPECT_EQ(r.out.rfind(std::string("\nReset HBA ") + kPortText + "\n\n\nERROR: RM_ResetHBA call failed (64)\n", 0), 0u)
      << r.out;
}

// The import writes the repository name back into the path buffer, often
// longer than the path typed: the name verified, sent and flashed is the
// repository's, up to the buffer's 259 characters.
TEST_F(FirmwareTest, TheImportedRepositoryNameIsTheOneSentAndFlashed) {
  const std::string typed = "C:\\fw.all";
  const std::filesystem::path file = plat::hostPath(typed);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "image";
  const std::string repository = "C:\\Program Files\\Korvat\\SVManager\\Korvat Repository\\";
  for (const std::string& name : {repository + "fw.all", repository + std::string(259 - repository.size(), 'x')}) {
    SCOPED_TRACE(name.size());
    lib().importedName = name;
    lib().calls.clear();
    const RunResult r = run({"download", kPortText, typed});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "\nDownloading " + typed + " to hba " + kPortText + "\n\n\n\nDownload Complete.\n");
    std::vector<std::string> fileCalls;
    for (const std::string& call : lib().calls)
      if (call.find("File") != std::string::npos || call.find("Firmware") != std::string::npos)
        fileCalls.push_back(call);
    const std::string port = kPortText;
    EXPECT_EQ(fileCalls, (std::vector<std::string>{"RM_ImportHBAFileA(" + typed + ")",
                                                   "RM_VerifyFirmwareA(" + port + "," + name + ")",
                                                   "RM_SendHBAFileA(" + port + "," + name + "," + name + ")",
                                                   "RM_DownloadFirmwareA(" + port + "," + name + ",0)"}));
  }
}

}  // namespace
}  // namespace portcmdtest
