// Hive files as a user or another tool could leave them, mutated, through
// the registry's reads and one write (fixed seed): written and hand-edited
// files cut short, with bits flipped, lines repeated or lost, brackets,
// quotes, escapes and hex lengths that lie, NULs and bytes above 0x7F. Every
// file must read without a fault, and after a write to another key every
// value that read before reads the same: a rewrite keeps what it could not
// read and loses nothing it could.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "RootReread.h"
#include "plat/registry.h"
#include "testsupport/Damage.h"
#include "testsupport/TempRoot.h"

namespace {

using namespace plat::reg;
namespace err = plat::err;

const char* const kSeedHives[] = {
    "; written by the registry\n"
    "[SOFTWARE]\n\n[SOFTWARE\\KvtTest]\n\n[SOFTWARE\\KvtTest\\File]\n"
    "@=sz:\"default\"\n"
    "\"Path\"=sz:\"C:\\\\Program Files\\\\\\\"Q\\\"\\n\\tx\"\n"
    "\"Port\"=dword:00001324\n"
    "\"Big\"=qword:0000000100000000\n"
    "\"Blob\"=hex:01,02,ff\n"
    "\"List\"=multi:\"a\",\"b,c\"\n"
    "\"Exp\"=expand:\"%SystemRoot%\\\\x\"\n"
    "\"Odd\"=hex(5):00,00,00,01\n"
    "\n[SOFTWARE\\KvtTest\\File\\Empty]\n",
    "; a tool's export, then edits by hand\r\n"
    "[Software\\Korvat\\Agent]  [admins only]\r\n"
    "\"Secret\"=hex(1):73,00,65,00\r\n"
    "\"Ports\"=multi:\"23333\",\"\\x41\"\r\n"
    "\t@=\"bare \\\"quoted\\\"\"\r\n"
    "\"Wide\"=qword:1\r\n"
    "[Software\\Korvat\\Agent\\\r\n"
    "\"Lost\"=dword:00000002\r\n"
    "[Software\\Korvat\\Other]\r\n"
    "\"Count\"=dword:0000002a\r\n",
};

std::string MutatedHive(std::string s, std::mt19937& rng) {
  static const std::vector<std::string> kPieces = {
      "[", "]", "\\", "\\\\", "\"", "=", "@=", ":", ",", "\n", "\r\n", "\\x", "\\x4", "hex(", "hex(ffffffff):",
      "hex(7):61,00,00", "dword:", "dword:123456789", "qword:ffffffffffffffffff", "multi:", "multi:\"\",\"", "sz:\"",
      "expand:", "[]", "[\\]", "[SOFTWARE\\\\KvtTest]", "\t", " ", std::string(1, '\0'), "\xFF", "\xC3\xBC",
      std::string(300, 'n'), "; the next line could not be read and is kept as it was\n", " [admins only]"};
  for (uint32_t n = 1 + rng() % 4; n; --n) kvttest::mutateOnce(s, rng, kPieces, 80);
  return s;
}

// Every key below 'path' and every value of each, as the narrow and the
// wide calls give them.
void ReadTree(Hive hive, const std::string& path, std::map<std::string, std::string>& out, int depth = 0) {
  Key key;
  if (depth > 16 || openKey(hive, path, kRead, key) != err::kSuccess) return;
  std::string name;
  for (uint32_t i = 0; enumValue(key, i, name) == err::kSuccess; ++i) {
    uint32_t type = 0, size = 0;
    if (queryValue(key, name, &type, nullptr, &size) != err::kSuccess) continue;
    std::string data(size, '\0');
    if (queryValue(key, name, &type, data.data(), &size) != err::kSuccess) continue;
    data.resize(size);
    uint32_t wideSize = 0;
    std::u16string wideName;
    if (enumValueW(key, i, wideName) == err::kSuccess) (void)queryValueW(key, wideName, nullptr, nullptr, &wideSize);
    out[path + "|" + name] = std::to_string(type) + ":" + data;
  }
  uint32_t subkeys = 0, values = 0;
  (void)queryInfo(key, &subkeys, &values);
  for (const std::string& sub : subkeyNames(hive, path)) ReadTree(hive, path.empty() ? sub : path + "\\" + sub, out, depth + 1);
}

class RegistryFuzz : public ::testing::Test {
  kvttest::TempRoot root_{"regfuzz"};
};

TEST_F(RegistryFuzz, MutatedHiveFilesReadAndSurviveARewrite) {
  const Hive hive = Hive::CurrentUser;
  std::mt19937 rng(173);
  for (int i = 0; i < 250; ++i) {
    const std::string text = MutatedHive(kSeedHives[rng() % std::size(kSeedHives)], rng);
    std::filesystem::create_directories(hiveFile(hive).parent_path());
    std::ofstream(hiveFile(hive), std::ios::binary | std::ios::trunc) << text;
    plattest::rereadFromDisk();
    std::map<std::string, std::string> before;
    ReadTree(hive, "", before);
    for (const DamagedLine& d : damagedLines(hive)) (void)describe(d);
    ASSERT_EQ(setDword(hive, "Software\\KvtFuzzWrite", "N", static_cast<uint32_t>(i)), err::kSuccess) << "case " << i;
    plattest::rereadFromDisk();
    std::map<std::string, std::string> after;
    ReadTree(hive, "", after);
    std::erase_if(after, [](const auto& kv) { return kv.first.ends_with("\\KvtFuzzWrite|N"); });
    EXPECT_EQ(after, before) << "case " << i << ":\n" << text;
  }
}

}  // namespace
