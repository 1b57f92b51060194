// The maintenance reads and the firmware pages in a VM: against the fake
// library, and against the real library with a lab on this host.
#include <gtest/gtest.h>

#include <filesystem>

#include "JvmRun.h"
#include "imagegen/ImageGen.h"
#include "plat/paths.h"
#include "simhw/Host.h"

namespace {

using jnitest::ClassPath;
using jnitest::Library;

// For the firmware cases, in this host's repository: a function firmware
// program the family of the port takes (version 0x2310 runs as "2.30A0"),
// and the same program with a bit of its header flipped. The lab's board
// holds no wakeup parameters yet, which the download rewrites: it gets a
// factory board's (all zero).
bool PrepareFirmwareDownload(uint32_t scsiPort) {
  if (!simhw::updateBoardState(scsiPort, [](nlohmann::json& s) { s["regions"]["4"] = std::string(15 * 8, '0'); }))
    return false;
  imagegen::Program program = imagegen::ProgramOf(2, 0x09);
  program.version = 0x2310;
  program.bodyBytes = 200;
  const imagegen::Bytes image = imagegen::BuildProgram(program);
  imagegen::Bytes flipped = image;
  imagegen::FlipBit(flipped, 20, 0);
  const std::filesystem::path folder = plat::hostPath("C:\\Program Files\\Korvat\\SVManager\\Korvat Repository");
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return imagegen::WriteFile((folder / "jni_fw.prg").string(), image) &&
         imagegen::WriteFile((folder / "jni_flipped.prg").string(), flipped);
}

TEST(JniMaintenance, AgainstTheFakeLibrary) {
  jnitest::ExpectClean(jnitest::RunCases(Library::Fake, ClassPath::Fixtures, {"MaintenanceCases"}));
}

TEST(JniMaintenance, AgainstTheRealLibraryOnThisHostAndThroughAnAgent) {
  jnitest::LabHosts hosts;
  ASSERT_TRUE(hosts.Ready()) << hosts.Why();
  ASSERT_TRUE(PrepareFirmwareDownload(hosts.LocalScsiPort()));
  jnitest::ExpectClean(
      jnitest::RunCases(Library::Real, ClassPath::Fixtures, {"MaintenanceLabCases"}, hosts.Properties()));
}

}  // namespace
