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

// A name from the wire lands by its base name; names without a plain base
// name are refused.
TEST(PlainFileNames, RemoteNamesReduceToTheirBaseName) {
  const struct {
    std::string_view name;
    const char* base;  // null: refused
  } cases[] = {
      {"fw.all", "fw.all"}, {"C:\\images\\fw.all", "fw.all"}, {"..\\x", "x"}, {"a/x", "x"},
      {"/etc/passwd", "passwd"}, {"", nullptr}, {"dir\\", nullptr}, {"a/..", nullptr},
      {"..", nullptr}, {".", nullptr}, {"C:fw.all", nullptr}, {"a\\b\x01" "c", nullptr},
  };
  for (const auto& c : cases) {
    const auto base = core::PlainBaseName(c.name);
    if (c.base == nullptr)
      EXPECT_FALSE(base.has_value()) << std::string(c.name);
    else
      EXPECT_EQ(base.value_or("<refused>"), c.base) << std::string(c.name);
  }
}

// Refused names from the wire are logged; what the log shows must stay one
// line and tell an escaped byte from the same text sent literally.
TEST(PlainFileNames, LoggedNamesShowControlBytesEscaped) {
  using namespace std::string_view_literals;
  const struct {
    std::string_view name;
    std::string_view shown;
  } cases[] = {
      {"fw.all", "fw.all"},
      {"C:\\images\\fw.all", "C:\\images\\fw.all"},
      {"a\nFile Create OK: file=b", "a\\x0AFile Create OK: file=b"},
      {"tab\tnul\0end"sv, "tab\\x09nul\\x00end"},
      {"del\x7f", "del\\x7F"},
      {"a\\x0A", "a\\x5Cx0A"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      // C1 controls: a lone byte (CSI as an 8-bit terminal reads it), the
      // UTF-8 form of U+009B; a character past them and the euro sign,
      // whose UTF-8 form holds a byte of that range, stay as they are.
      {"a\x9b" "31mred", "a\\x9B31mred"},
      {"a\xc2\x9b" "2J", "a\\xC2\\x9B2J"},
      {"\xc2\xa0nbsp \xe2\x82\xac", "\xc2\xa0nbsp \xe2\x82\xac"},
      {"cut\xe2\x82", "cut\xe2\\x82"},
  };
  for (const auto& c : cases) EXPECT_EQ(core::LoggableName(c.name), c.shown) << std::string(c.name);
}

}  // namespace
