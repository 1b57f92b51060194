// The file faults the callers' failure paths are tested with: a read that
// reaches the failing byte ends there with an error; the end of a file
// before that byte is no error.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "plat/filewrite.h"
#include "plat/registry.h"
#include "plat/root.h"

namespace {

namespace fs = std::filesystem;

TEST(FileFaults, AReadStopsWithAnErrorAtTheFailingByte) {
  const fs::path file = plat::systemRoot() / "faults.bin";
  std::ofstream(file, std::ios::binary) << std::string(100, 'x');
  const struct {
    const char* what;
    uint32_t errorAt;
    size_t first;  // bytes read before the read under test
    size_t asked;
    size_t read;
    bool failed;
  } rows[] = {
      {"no fault", 0, 0, 150, 100, false},
      {"the read reaches the byte", 40, 0, 64, 40, true},
      {"a read before the byte", 40, 0, 40, 40, false},
      {"the next read at the byte", 40, 40, 10, 0, true},
      {"the file ends before the byte", 100, 0, 150, 100, false},
      {"the byte is the file's last", 99, 0, 150, 99, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kFileWriteSettingsKey, "ReadErrorAtByte",
                                  row.errorAt),
              0u);
    const plat::FileFaults faults = plat::fileFaults();
    EXPECT_EQ(faults.readErrorAtByte, row.errorAt);
    std::FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buffer[200];
    bool failed = true;
    if (row.first != 0) {
      ASSERT_EQ(plat::readFileBytes(f, buffer, row.first, faults, failed), row.first);
      EXPECT_FALSE(failed);
    }
    EXPECT_EQ(plat::readFileBytes(f, buffer, row.asked, faults, failed), row.read);
    EXPECT_EQ(failed, row.failed);
    std::fclose(f);
  }
  plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kFileWriteSettingsKey, "ReadErrorAtByte", 0);
}

}  // namespace
