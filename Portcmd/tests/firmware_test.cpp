// reset and download against the recording double: a WWN change that waits
// for a reboot stops both before anything is changed.
#include "PortcmdTest.h"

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

}  // namespace
}  // namespace portcmdtest
