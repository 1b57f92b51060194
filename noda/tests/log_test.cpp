// The log, its level file, the last status, the bounded formatter and the
// data-file lock.
#include <gtest/gtest.h>

#include <string>

#include "engine/noda_log.h"
#include "noda/noda.h"
#include "noda_fixture.h"

namespace {

using nodatest::DataFolderTest;
namespace fs = std::filesystem;

// Ends right after the setting's name, without a value or a line break; the tests append the digit
// to get the whole file.
const char kLevelFileHead[] =
    "#NODALogLevel: Control the number of messages logged to the noda2d.log file.\n"
    "#Possible values are 0 - Disabled, 1 - FATAL, 2 - CRITICAL, 3 - ERROR, 4 - WARNING, 5 - INFORMATION, 6 - "
    "DEBUG.\n"
    "NODALogLevel ";

class LogTest : public DataFolderTest {};

// Runs at the level the fixture leaves: ERROR (3) gets through and INFO (5) does not, so that
// level is 3 or 4.
TEST_F(LogTest, LevelAndCategoryFilterLines) {
  ASSERT_EQ(NODA_log_open(), 0);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "info line\n");
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_FATAL, "%s: fatal line\n", "caller");
  NODA_log(NODA_LOG_INTERFACE, NODA_LOG_ERROR, "error line\n");
  // Even the most severe level does not help a category that is not enabled.
  NODA_log(0x4, NODA_LOG_FATAL, "foreign category\n");
  // Level 0 needs a check of its own: a bare "level <= limit" would let it through.
  NODA_log(NODA_LOG_INTERNAL, 0, "level zero\n");
  std::string log = readData("noda2d.log");
  EXPECT_EQ(log.find("info line"), std::string::npos);
  EXPECT_EQ(log.find("foreign category"), std::string::npos);
  EXPECT_EQ(log.find("level zero"), std::string::npos);
  EXPECT_NE(log.find(",   FATAL:caller: fatal line\n"), std::string::npos) << log;
  EXPECT_NE(log.find(",   ERROR:error line\n"), std::string::npos) << log;
  // "<ctime text>,<pid>,   " before the prefix.
  std::string pidField = "," + std::to_string(getpid()) + ",   FATAL:";
  EXPECT_NE(log.find(pidField), std::string::npos) << log;
}

TEST_F(LogTest, ClosedLogDropsLines) {
  // NODA_log_open has not been called. The line is dropped, and the attempt must not create the
  // file either.
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_FATAL, "nowhere\n");
  EXPECT_FALSE(NODA_log_is_open());
  EXPECT_FALSE(fs::exists(dataPath("noda2d.log")));
}

// 'rewritten' expects the file to end up as the standard text with level 3; otherwise it has to
// stay byte for byte as it was.
struct LevelFileCase {
  const char* name;
  bool present;
  std::string content;
  int expectedLevel;
  bool rewritten;
};

// GoogleTest finds this by argument-dependent lookup and names the case in its output; without it,
// it would print the raw bytes of the struct.
void PrintTo(const LevelFileCase& c, std::ostream* os) { *os << c.name; }

class LevelFileTest : public DataFolderTest, public ::testing::WithParamInterface<LevelFileCase> {};

TEST_P(LevelFileTest, LoadReadsOrRewrites) {
  const LevelFileCase& c = GetParam();
  if (c.present) writeData("nodadll.ini", c.content);
  NODA_load_log_level();
  EXPECT_EQ(NODA_get_log_level(), c.expectedLevel);
  std::string after = readData("nodadll.ini");
  if (c.rewritten)
    EXPECT_EQ(after, std::string(kLevelFileHead) + "3");
  else
    EXPECT_EQ(after, c.content);
}

// A value out of range or not a number is treated like a missing file: level 3 and a rewrite. A
// file with no setting line also gives 3 but is left alone, and 0 is a valid level, not a failed
// parse. The names become part of the test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, LevelFileTest,
    ::testing::Values(LevelFileCase{"missing", false, "", 3, true},
                      LevelFileCase{"level9", true, "NODALogLevel 9\n", 3, true},
                      LevelFileCase{"notANumber", true, "NODALogLevel high\n", 3, true},
                      LevelFileCase{"level5", true, std::string(kLevelFileHead) + "5", 5, false},
                      LevelFileCase{"disabled", true, "# comment\nNODALogLevel 0\n", 0, false},
                      LevelFileCase{"noSetting", true, "something else\n", 3, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogTest, DebugLevelPropertyReadsAndWritesTheLevelFile) {
  // A node built on the stack, with just a kind and a payload, is enough for the accessor; no tree
  // is needed.
  NODA_Node node{};
  NODA_PropertyData data{};
  node.kind = NODA_KIND_PROPERTY;
  node.payload = &data;
  char value[NODA_VALUE_SIZE] = "5";
  EXPECT_EQ(NODA_debug_level_accessor(&node, value, NODA_ACCESS_SET), 0);
  EXPECT_EQ(NODA_get_log_level(), 5);
  EXPECT_EQ(readData("nodadll.ini"), std::string(kLevelFileHead) + "5");
  EXPECT_STREQ(data.value, "5");

  // Another process changed the file: a read loads it again.
  writeData("nodadll.ini", "NODALogLevel 2\n");
  // 'value' still holds "5" from the set, so "2" can only come from the file.
  EXPECT_EQ(NODA_debug_level_accessor(&node, value, NODA_ACCESS_GET), 0);
  EXPECT_STREQ(value, "2");
  EXPECT_STREQ(data.value, "2");
  EXPECT_EQ(NODA_debug_level_accessor(nullptr, value, NODA_ACCESS_GET), 1);
}

TEST(LastStatus, KeepsCodeAndAtMost599Characters) {
  std::string longText(700, 'x');
  NODA_set_last_status(74, longText.c_str());
  uint32_t code = 0;
  // Eight bytes more than the library may fill, all set to '#', so that a terminator written at
  // index 600 would show.
  char message[NODA_MESSAGE_SIZE + 8];
  std::memset(message, '#', sizeof message);
  EXPECT_EQ(NODA_get_last_status(&code, message), 0u);
  EXPECT_EQ(code, 74u);
  EXPECT_EQ(std::strlen(message), 599u);
  EXPECT_EQ(message[NODA_MESSAGE_SIZE], '#') << "wrote past the 600-byte message";
  NODA_reset_last_status();
  // The buffer still holds 599 characters, so the empty text shows that the terminator is written
  // even when there is no message.
  NODA_get_last_status(&code, message);
  EXPECT_EQ(code, 0u);
  EXPECT_STREQ(message, "");
}

struct FormatCase {
  int length;
  std::string text;
  int expectedReturn;
  std::string expectedBuffer;
};

// The length counts the terminator: 30 characters fit into 31, while a length of 30 keeps 29. With
// length 0 not even a terminator is written, so the old content stays. The result is 30 each time,
// which lets a caller detect the cut.
TEST(Snprintf, BoundsTheCopyAndReturnsTheFullLength) {
  const std::string thirty(30, 'a');
  const std::vector<FormatCase> cases = {
      {10, thirty, 30, std::string(9, 'a')},
      {31, thirty, 30, thirty},
      {30, thirty, 30, std::string(29, 'a')},
      {1, thirty, 30, ""},
      {0, thirty, 30, "untouched"},
  };
  for (const FormatCase& c : cases) {
    char buffer[64] = "untouched";
    EXPECT_EQ(NODA_snprintf(buffer, c.length, "%s", c.text.c_str()), c.expectedReturn) << c.length;
    EXPECT_EQ(std::string(buffer), c.expectedBuffer) << c.length;
  }
}

TEST(Memory, AllocationsAreZeroedAndCounted) {
  // The counter covers the whole process, so only the difference counts.
  long before = NODA_allocation_count();
  auto* p = static_cast<unsigned char*>(NODA_malloc(64));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(p[i], 0);
  EXPECT_EQ(NODA_allocation_count(), before + 1);
  NODA_free(p);
  // Freeing null must not lower the counter, or it would end one below 'before'.
  NODA_free(nullptr);
  EXPECT_EQ(NODA_allocation_count(), before);
}

TEST_F(LogTest, FileLockExcludesAnotherHandleOfTheSameProcess) {
  FILE* first = NODA_file_open("savetgt.txt", "a+");
  FILE* second = NODA_file_open("savetgt.txt", "a+");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(noda_lock_file(first), 0);
  // The lock has to belong to the open file and not to the process: POSIX fcntl record locks, for
  // one, would let the second handle in. It must also fail at once, since waiting here would hang
  // the only thread that can unlock.
  EXPECT_EQ(noda_lock_file(second), 1);
  EXPECT_EQ(noda_unlock_file(first), 0);
  EXPECT_EQ(noda_lock_file(second), 0);
  EXPECT_EQ(noda_unlock_file(second), 0);
  EXPECT_EQ(noda_lock_file(nullptr), 1);
  EXPECT_EQ(noda_unlock_file(nullptr), 1);
  NODA_file_close(first);
  NODA_file_close(second);
}

}  // namespace
