#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/FileNames.h"

namespace {

struct NameCase {
  std::string_view name;
  bool plain;
};

TEST(PlainFileNames, OnlyANameOfOneFolderPasses) {
  using namespace std::string_view_literals;
  const NameCase cases[] = {
      {"fw.bin", true},       {"a.b.c", true},       {"name with spaces", true}, {".hidden", true},
      {"", false},            {".", false},          {"..", false},              {"a..b", false},
      {"..\\x.bin", false},   {"a\\b.bin", false},   {"a/b.bin", false},         {"/etc/passwd", false},
      {"C:x.bin", false},     {"tab\there", false},  {"line\nend", false},       {"nul\0byte"sv, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.plain, core::IsPlainFileName(c.name)) << std::string(c.name);
  EXPECT_TRUE(core::IsPlainFileName(std::string(255, 'n')));
  EXPECT_FALSE(core::IsPlainFileName(std::string(256, 'n')));
}

}  // namespace
