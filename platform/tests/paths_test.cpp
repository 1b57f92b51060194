// Windows path texts as host paths below the system root.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "plat/paths.h"
#include "plat/root.h"

namespace {

namespace fs = std::filesystem;

// A parent step never climbs above the drive (or the network folder) the
// text names, as on the host the product was made for: "C:\.." is "C:\".
TEST(HostPath, ParentStepsStayWithinTheirDrive) {
  const fs::path root = plat::systemRoot();
  const struct {
    const char* text;
    fs::path host;
  } rows[] = {
      {"C:\\..\\..\\..\\..\\..\\etc\\shadow", root / "drives/c/etc/shadow"},
      {"c:/../etc/hostname", root / "drives/c/etc/hostname"},
      {"C:\\Program Files\\..\\..\\..\\x", root / "drives/c/x"},
      {"C:\\a\\.\\b\\..\\c", root / "drives/c/a/c"},
      {"D:\\..", root / "drives/d"},
      {"\\..\\..\\etc\\shadow", root / "drives/c/etc/shadow"},
      {"\\\\server\\share\\..\\..\\..\\x", root / "unc/x"},
      {"\\\\?\\C:\\..\\..\\x", root / "drives/c/x"},
  };
  for (const auto& row : rows) EXPECT_EQ(plat::hostPath(std::string(row.text)), row.host) << row.text;
}

}  // namespace
