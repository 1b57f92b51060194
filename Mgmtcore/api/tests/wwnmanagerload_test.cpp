// The WWN manager of a process is made when the library is loaded: a
// program that loads the library and ends before any WWN operation (before
// even the library's start) leaves a WWN log with its header.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ApiTestSupport.h"
#include "testsupport/TempRoot.h"

namespace {

TEST(WwnManagerAtLoad, TheWwnLogIsOpenedWhenTheLibraryIsLoaded) {
  const std::filesystem::path folder = apitest::InstallProduct();
  std::filesystem::create_directories(folder / "Common");
  std::ofstream(folder / "Common" / "RM.INI") << "LOG_MODE=0x00008000\n";
  std::filesystem::remove(folder / "wwnmgmt.log");
  // Without its two arguments the program ends at once.
  ASSERT_EQ(kvttest::runHelper("api_diag_exit", {}), 2);
  const std::string log = kvttest::readFile(folder / "wwnmgmt.log");
  EXPECT_EQ(log.rfind(std::string(51, '~') + "\n World Wide Name Management", 0), 0u) << log;
}

}  // namespace
