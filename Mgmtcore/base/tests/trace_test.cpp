/*
 * Compares the exact text of the RM log and the console dumps, and the results of the elapsed
 * timer and the dump limits, with values worked out in the tests. The RmLogTest cases write a real
 * RM.LOG in the install folder, which the fixture deletes before each case, and read it back after
 * logging. Where a time stamp or an interval is compared, a fake clock is installed before the
 * first call that reads the time. The two-process case cannot know its text in advance and checks
 * each line against a pattern.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <regex>
#include <set>

#include "CoreTestSupport.h"
#include "base/Trace.h"
#include "plat/clock.h"
#include "plat/handles.h"
#include "plat/process.h"
#include "plat/version.h"
#include "testsupport/TempRoot.h"

namespace {

using namespace coretest;

// 2024-03-05 13:45:07.089 UTC; the test root's local time is UTC.
constexpr int64_t kMorning = 1709646307089000LL;
// 2024-03-05 13:45:59.900 UTC.
constexpr int64_t kEndOfMinute = 1709646359900000LL;

class RmLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setInstallFolder();
    resetSettings();
    // Opening adds a header to what the log holds, so text left by an earlier case would break the
    // comparison of the whole file.
    std::filesystem::remove(installFile("RM.LOG"));
  }
  // Runs also when an ASSERT ends a case early, so no case leaves the log open for the next one.
  void TearDown() override { core::CloseRmLogFile(); }
  std::string Log() { return readFile(installFile("RM.LOG")); }
  static std::string Pid() { return std::to_string(plat::currentProcessId()); }
};

TEST_F(RmLogTest, HeaderAndLinesArePrintedAsData) {
  plat::FakeClock fake(plat::FakeClock::Mode::AutoAdvance, kMorning);
  // The clock must be in place before the log is opened, because the header carries the time too.
  plat::ScopedClock scoped(fake);
  core::OpenRmLogFile();
  core::LogStream* log = core::RmLogFile;
  ASSERT_NE(log, nullptr);
  // LogLine takes its text as data: the percent signs must come out unchanged, while LogLinePrintf
  // below formats its arguments.
  core::LogLine(log, "RM_Op: 100% done %s %n");
  core::LogLinePrintf(log, "%s = %d", "count", 5);
  // LogPrintf adds no time or process id; even the line break comes from the format string.
  core::LogPrintf(log, "\nRM_Op: status = %x.", 0x1f);
  // A null text still writes the head of a line, which is the last head in the expected log.
  core::LogLine(log, nullptr);

  plat::FileVersion v = plat::buildVersion();
  std::string header = "\n\nSVM VERSION:  " + plat::versionText(v) + " (03-05-2024 13:45:07)";
  // The line break stands before each line, not after it, so the log does not end with one.
  std::string head = "\n(13:45:07.089) (" + Pid() + ") ";
  EXPECT_EQ(Log(), header + head + "RM_Op: 100% done %s %n" + head + "count = 5" + "\nRM_Op: status = 1f." + head);

  struct stat st {};
  ASSERT_EQ(stat(installFile("RM.LOG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the log is readable by administrators only";
}

TEST_F(RmLogTest, ReopenWritesAnotherHeaderAndNullStreamIsIgnored) {
  core::OpenRmLogFile();
  core::OpenRmLogFile();
  std::string log = Log();
  size_t first = log.find("SVM VERSION");
  ASSERT_NE(first, std::string::npos);
  // Searching from first + 1 skips the header already found, so only a second one can match.
  EXPECT_NE(log.find("SVM VERSION", first + 1), std::string::npos);
  core::LogLine(nullptr, "x");
  core::LogPrintf(nullptr, "%s", "x");
  core::LogHexDump(nullptr, "abc", 3, "m");
  EXPECT_EQ(Log(), log);
}

// Forty bytes make one full row of 32 and a row of 8 at offset 0x20. A full row's hex is 8 groups
// of 8 digits with 7 spaces between them, 71 characters; two groups take 17, so 54 spaces bring
// the text column into line.
TEST_F(RmLogTest, HexDumpOfFortyBytesPadsTheShortLine) {
  plat::FakeClock fake(plat::FakeClock::Mode::AutoAdvance, kMorning);
  plat::ScopedClock scoped(fake);
  core::OpenRmLogFile();
  core::LogStream* log = core::RmLogFile;
  ASSERT_NE(log, nullptr);
  uint8_t bytes[40];
  for (int i = 0; i < 40; ++i) bytes[i] = static_cast<uint8_t>(0x30 + i);
  bytes[1] = 0x07;  // not printable
  // The log already holds its header; its size here marks where the dump starts.
  std::string before = Log();
  core::LogHexDump(log, bytes, sizeof bytes, "Request:");

  char address[32];
  // The dump's head shows the buffer's address with at least eight hex digits, so it has to be
  // computed at run time.
  std::snprintf(address, sizeof address, " (%08lx)", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(bytes)));
  std::string expected = std::string("\n(13:45:07.089) Request:") + address +
                         "\n  0000: 30073233 34353637 38393a3b 3c3d3e3f 40414243 44454647 48494a4b 4c4d4e4f"
                         " 0.23456789:;<=>?@ABCDEFGHIJKLMNO"
                         "\n  0020: 50515253 54555657" +
                         std::string(54, ' ') + " PQRSTUVW";
  EXPECT_EQ(Log().substr(before.size()), expected);
}

TEST_F(RmLogTest, HexDumpMasksSecretRangesAndEmptyDumpIsHeadOnly) {
  core::OpenRmLogFile();
  core::LogStream* log = core::RmLogFile;
  ASSERT_NE(log, nullptr);
  const char record[] = "user:bob pass:hunter2!";
  // Offset and length in bytes: "user:bob pass:" is 14 characters long, and the 8 after it are
  // masked.
  const core::SecretRange secret[] = {{14, 8}};
  std::string before = Log();
  core::LogHexDump(log, record, 22, "Login:", secret);
  std::string dump = Log().substr(before.size());
  EXPECT_EQ(dump.find("hunter2"), std::string::npos);
  EXPECT_EQ(dump.find("68756e74"), std::string::npos) << "no hex of the secret either";
  EXPECT_NE(dump.find("user:bob pass:********"), std::string::npos);
  // Masking works by byte, not by group: bytes 12 and 13 ("s:") stay readable as 733a while the
  // rest of their group is starred. The last group has only two bytes and is padded with four
  // spaces.
  EXPECT_NE(dump.find(" 733a**** ******** ****    "), std::string::npos);

  before = Log();
  core::LogHexDump(log, record, 0, "Empty:");
  dump = Log().substr(before.size());
  // A data row starts with a line break and two spaces, so finding none means that only the head
  // was written.
  EXPECT_EQ(dump.find("\n  "), std::string::npos);
  EXPECT_NE(dump.find("Empty: ("), std::string::npos);
}

// Two processes appending to one RM.LOG produce whole lines, each with its
// writer's process id.
TEST_F(RmLogTest, TwoProcessesAppendWholeLines) {
  constexpr int kLines = 400;
  int a = kvttest::startHelper("base_log_writer", {"A", std::to_string(kLines)});
  // Both helpers are started before either is waited for, so that their writes can overlap.
  int b = kvttest::startHelper("base_log_writer", {"B", std::to_string(kLines)});
  int codeA = -1, codeB = -1;
  ASSERT_TRUE(plat::waitProcess(a, 60000, &codeA));
  ASSERT_TRUE(plat::waitProcess(b, 60000, &codeB));
  ASSERT_EQ(codeA, 0);
  ASSERT_EQ(codeB, 0);

  std::string log = Log();
  std::regex line(R"(^\(\d\d:\d\d:\d\d\.\d{3}\) \((\d+)\) writer ([AB]) line (\d+) of (\d+) end$)");
  std::map<std::string, std::set<std::string>> pidsOf;
  std::map<std::string, int> linesOf;
  std::stringstream in(log);
  std::string text;
  while (std::getline(in, text)) {
    // Each header brings empty lines and a version line. The rfind from position 0 matches only at
    // the start of the text.
    if (text.empty() || text.rfind("SVM VERSION:", 0) == 0) continue;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, line)) << "torn line: [" << text << "]";
    // The ids are collected as a set, so a size of 1 later proves that all lines of a writer carry
    // the same process id.
    pidsOf[m[2]].insert(m[1]);
    linesOf[m[2]]++;
  }
  EXPECT_EQ(linesOf["A"], kLines);
  EXPECT_EQ(linesOf["B"], kLines);
  // Must stop the test on failure, since begin() of an empty set may not be read below.
  ASSERT_EQ(pidsOf["A"].size(), 1u);
  ASSERT_EQ(pidsOf["B"].size(), 1u);
  EXPECT_EQ(*pidsOf["A"].begin(), std::to_string(a));
  EXPECT_EQ(*pidsOf["B"].begin(), std::to_string(b));
}

struct TimingCase {
  const char* name;
  int64_t start;
  uint64_t elapsedMs;
  uint32_t seconds;
  uint32_t micros;
};
// Makes gtest show a case by its name instead of the bytes of the struct.
void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }

class ElapsedTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(ElapsedTiming, MeasuresStartToStop) {
  const TimingCase& c = GetParam();
  plat::FakeClock fake(plat::FakeClock::Mode::AutoAdvance, c.start);
  plat::ScopedClock scoped(fake);
  core::StartTiming();
  fake.advance(c.elapsedMs);
  core::StopTiming();
  // Starting from 99 shows that the call writes both values, also in the case that expects zeros.
  uint32_t seconds = 99, micros = 99;
  core::GetElapsedTiming(&seconds, &micros);
  EXPECT_EQ(seconds, c.seconds);
  EXPECT_EQ(micros, c.micros);
}

// The microseconds are the remainder after whole seconds: 125250 ms gives 125 and 250000.
// AcrossMinute runs from 59.900 to 00.100 of the next minute, where subtracting only the seconds
// fields would go negative.
INSTANTIATE_TEST_SUITE_P(Cases, ElapsedTiming,
                         ::testing::Values(TimingCase{"AcrossMinute", kEndOfMinute, 200, 0, 200000},
                                           TimingCase{"SecondAndAHalf", kMorning, 1500, 1, 500000},
                                           TimingCase{"Nothing", kMorning, 0, 0, 0},
                                           TimingCase{"AcrossTwoMinutes", kEndOfMinute, 125250, 125, 250000}),
                         [](const auto& info) { return std::string(info.param.name); });

// The stop lies 50 ms before the start. The results are unsigned, so a negative interval has to
// read as zero.
TEST(Timing, StopBeforeStartGivesZero) {
  plat::FakeClock fake(plat::FakeClock::Mode::AutoAdvance, kMorning);
  plat::ScopedClock scoped(fake);
  core::StopTiming();
  fake.advance(50);
  core::StartTiming();
  uint32_t seconds = 99, micros = 99;
  core::GetElapsedTiming(&seconds, &micros);
  EXPECT_EQ(seconds, 0u);
  EXPECT_EQ(micros, 0u);
}

struct DumpLimitCase {
  uint32_t logMode;
  uint32_t outgoing;
  uint32_t incoming;
};

// In the table 0x10 alone gives 32 bytes outgoing and nothing incoming. With 0x30 the 0x20 bit
// decides, giving 256 both ways, and in 0x51 the 0x40 bit overrides 0x10. Bits such as 0x100 give
// no dump.
TEST(HexDumpLimit, LargerBitWinsAndSmallestIsForOutgoingOnly) {
  const DumpLimitCase cases[] = {
      {0, 0, 0},
      {0x10, 32, 0},
      {0x20, 256, 256},
      {0x30, 256, 256},
      {0x40, 0xFFFFFFFF, 0xFFFFFFFF},
      {0x51, 0xFFFFFFFF, 0xFFFFFFFF},
      {0x100, 0, 0},
  };
  for (const DumpLimitCase& c : cases) {
    core::RmIniSettings.LOG_MODE = c.logMode;
    EXPECT_EQ(core::HexDumpLimit(true), c.outgoing) << std::hex << c.logMode;
    EXPECT_EQ(core::HexDumpLimit(false), c.incoming) << std::hex << c.logMode;
  }
  // The settings are global, so the mode is put back for the tests that run later.
  core::RmIniSettings.LOG_MODE = 0;
}

TEST(ConsoleDumps, ByteWordAndAsciiLayouts) {
  uint8_t bytes[18];
  for (int i = 0; i < 18; ++i) bytes[i] = static_cast<uint8_t>(0x41 + i);
  // The text column of PrintByteDumpAscii shows a space as a dot, unlike LogHexDump, which prints
  // it as it is.
  bytes[2] = ' ';
  const core::SecretRange secret[] = {{16, 1}};

  testing::internal::CaptureStdout();
  core::PrintByteDump(bytes, 18, secret);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nByte Dump\n0000: 41 42 20 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50\n0010: ** 52");

  uint32_t words[5] = {0x11223344, 1, 2, 3, 0xdeadbeef};
  // Ranges count bytes here too: byte 17 lies in the fifth word (bytes 16 to 19), and the whole
  // word is masked.
  const core::SecretRange secretWord[] = {{17, 1}};
  testing::internal::CaptureStdout();
  core::PrintWordDump(words, 5, secretWord);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nWord Dump\n0000: 11223344 00000001 00000002 00000003\n0010: ********");

  testing::internal::CaptureStdout();
  core::PrintByteDumpAscii(bytes, 18, secret);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nByte Dump\n0000: 41 42 20 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 AB.DEFGHIJKLMNOP"
            "\n0010: ** 52 " +
                std::string(14 * 3, ' ') + "*R");
}

}  // namespace
