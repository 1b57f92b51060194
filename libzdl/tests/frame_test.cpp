// The library frame: version text, request header, settings file, trace
// lines, hex dumps and the cross-process log lock.
#include "Frame.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <thread>

#include "LogLock.h"
#include "plat/handles.h"
#include "Settings.h"
#include "Trace.h"
#include "plat/clock.h"
#include "plat/process.h"
#include "plat/root.h"
#include "testsupport/Accounts.h"
#include "testsupport/Bounded.h"
#include "testsupport/TempRoot.h"
#include "zdl/zdl.h"

namespace fs = std::filesystem;

namespace {

// Trace into a log of a fresh folder for one test.
class TraceLog : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = plat::rootPath("zdl-trace");
    fs::create_directories(folder_);
    log_ = folder_ / "LIBZDL.LOG";
    fs::remove(log_);
    zdl::setTraceConfig({true, false, log_});
  }
  void TearDown() override { zdl::setTraceConfig({}); }
  fs::path folder_;
  fs::path log_;
};

}  // namespace

TEST(Frame, LibraryVersionIsVersionTextThenPlatformTag) {
  char text[32];
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(ZDL_GetLibVer(text), text);
  EXPECT_STREQ(text, "11.4.204.8   X86");
  EXPECT_EQ(std::strlen(text), 16u);
}

TEST(Frame, RequestHeaderFieldsAndSignature) {
  uint8_t buf[64] = {};
  zdl::InitSrbHeader(sizeof buf, 0x80000135, buf);
  zdl::setSignature(buf, zdl::srb::kAdapterSignature);
  EXPECT_EQ(plat::LoadU32(buf, 0), 28u);
  EXPECT_EQ(std::memcmp(buf + 4, "ZK7300\0\0", 8), 0);
  EXPECT_EQ(plat::LoadU32(buf, 12), 20u);
  EXPECT_EQ(plat::LoadU32(buf, 16), 0x80000135u);
  EXPECT_EQ(plat::LoadU32(buf, 20), 0u);
  EXPECT_EQ(plat::LoadU32(buf, 24), 36u);
}

struct SettingsRow {
  const char* text;
  uint32_t dbgPrint;
  uint32_t kdPrint;
};

class SettingsFile : public ::testing::TestWithParam<SettingsRow> {};

TEST_P(SettingsFile, ParsesKeysAsTheLoaderDoes) {
  zdl::TraceSettings s = zdl::parseSettings(GetParam().text);
  EXPECT_EQ(s.dbgPrint, GetParam().dbgPrint);
  EXPECT_EQ(s.kdPrint, GetParam().kdPrint);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SettingsFile,
    ::testing::Values(SettingsRow{"DBG_PRINT=1\n", 1, 0}, SettingsRow{"DBG_PRINT=1\r\nKD_PRINT=2\r\n", 1, 2},
                      // a blank before "=" makes another key
                      SettingsRow{"DBG_PRINT =1\n", 0, 0},
                      // the value ends at a blank or a tab
                      SettingsRow{"DBG_PRINT=1 and more\n", 1, 0}, SettingsRow{"KD_PRINT=7\tx\n", 0, 7},
                      // keys are case-sensitive; lines without "=" are skipped
                      SettingsRow{"dbg_print=1\nDBG_PRINT\nKD_PRINT=3", 0, 3}, SettingsRow{"DBG_PRINT=abc\n", 0, 0},
                      SettingsRow{"", 0, 0},
                      // a line is read 80 characters at a time: the tail is a line of its own
                      SettingsRow{"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX"
                                  "DBG_PRINT=1\n",
                                  1, 0}));

TEST_F(TraceLog, LineCarriesTimeAndProcessPrefix) {
  zdl::ZdlTrace("ZDL_GetDrvInfo: board=%x requestVer=%x\n", 3u, 5u);
  std::string text = kvttest::readFile(log_);
  std::regex line(R"(\[\d\d:\d\d:\d\d\] zdl_tests: ZDL_GetDrvInfo: board=3 requestVer=5\n)");
  EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST_F(TraceLog, NothingWrittenWhenTracingIsOff) {
  zdl::setTraceConfig({false, false, log_});
  zdl::ZdlTrace("line\n");
  uint8_t b[2] = {1, 2};
  zdl::ZdlTraceDump(b, 2);
  EXPECT_FALSE(fs::exists(log_));
}

TEST_F(TraceLog, LogIsCreatedForOwnerAndGroupOnly) {
  mode_t old = umask(0);
  zdl::ZdlTrace("line\n");
  umask(old);
  struct stat st {};
  ASSERT_EQ(stat(log_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
}

struct DumpRow {
  uint32_t count;
  const char* expected;
};

class HexDump : public TraceLog, public ::testing::WithParamInterface<DumpRow> {};

TEST_P(HexDump, Layout) {
  uint8_t bytes[40];
  for (uint32_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(0xA0 + i);
  zdl::ZdlTraceDump(bytes, GetParam().count);
  EXPECT_EQ(kvttest::readFile(log_), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, HexDump,
    ::testing::Values(
        DumpRow{0, "\n     Dump Bytes\n\n"}, DumpRow{3, "\n     Dump Bytes\n          [0000]  A0 A1 A2 \n"},
        DumpRow{16, "\n     Dump Bytes\n          [0000]  A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF \n"},
        DumpRow{17,
                "\n     Dump Bytes\n"
                "          [0000]  A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF  \n"
                "          [0010]  B0 \n"}));

TEST(LogLock, LockFileIsGroupOnlyWhateverTheUmask) {
  mode_t old = umask(0);
  ASSERT_TRUE(zdl::LogLock::instance().acquire(0));
  zdl::LogLock::instance().release();
  umask(old);
  struct stat st {};
  ASSERT_EQ(stat(zdl::LogLock::lockPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  EXPECT_NE(zdl::LogLock::lockPath().string().find("LibzdlLogFileMutex"), std::string::npos);
}

// The lock's folder is shared by every account: a link (to a file of the
// machine's root account) or a pipe another account plants at the lock's
// name is refused, and the link's target keeps its mode.
TEST(LogLock, APlantedLinkOrPipeIsRefusedAndNeverChanged) {
  const struct {
    const char* what;
    kvttest::Planted planted;
  } plants[] = {{"a link to a file outside the root", kvttest::Planted::Link}, {"a pipe", kvttest::Planted::Pipe}};
  for (const auto& plant : plants) {
    SCOPED_TRACE(plant.what);
    kvttest::TempRoot root("loglock");
    const fs::path outside = root.path().parent_path() / (root.path().filename().string() + "-outside.txt");
    std::ofstream(outside) << "root's own\n";
    fs::permissions(outside, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path lock = zdl::LogLock::lockPath();
    fs::create_directories(lock.parent_path());
    for (fs::path folder = lock.parent_path(); folder != root.path().parent_path(); folder = folder.parent_path())
      ASSERT_TRUE(kvttest::giveToOtherAccount(folder));
    ASSERT_TRUE(kvttest::plantAsOtherAccount(lock, plant.planted, outside));
    // In a child bounded in time: a lock taken on a pipe never ends.
    EXPECT_EQ(kvttest::answerWithin(kvttest::kPlantedFileLimitMs,
                                    [] { return zdl::LogLock::instance().acquire(0) ? 1 : 0; }),
              0);
    EXPECT_EQ(fs::status(outside).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(kvttest::readFile(outside), "root's own\n");
    fs::remove(outside);
  }
}

// Another process of the host holds the log lock.
class LockHeldElsewhere : public TraceLog {
 protected:
  void SetUp() override {
    TraceLog::SetUp();
    fs::path marker = folder_ / "held";
    pid_ = kvttest::startHelper("zdl_trace_helper", {"hold-lock", marker.string()});
    ASSERT_TRUE(kvttest::waitForFile(marker));
  }
  void TearDown() override {
    plat::killProcess(pid_);
    int code;
    plat::waitProcess(pid_, 5000, &code);
    TraceLog::TearDown();
  }
  int pid_ = 0;
};

// Lines wait for the lock at most five seconds and are dropped; a dump
// takes its own mutex and is written.
TEST_F(LockHeldElsewhere, LinesAreDroppedAfterFiveSecondsDumpsTakeTheirOwnMutex) {
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  uint64_t start = clock.tickMs();
  zdl::ZdlTrace("lost line\n");
  EXPECT_GE(clock.tickMs() - start, zdl::kLogLockWaitMs);
  uint8_t b[4] = {1, 2, 3, 4};
  zdl::ZdlTraceDump(b, 4);
  EXPECT_EQ(kvttest::readFile(log_), "\n     Dump Bytes\n          [0000]  01 02 03 04 \n");
}

// A dump waits at most five seconds for the dumps' mutex.
TEST_F(TraceLog, ADumpWhoseMutexIsHeldIsDroppedAfterFiveSeconds) {
  const plat::Handle held = plat::createMutex(zdl::kDumpMutexName, true);
  ASSERT_NE(held, plat::kNullHandle);
  std::thread other([] {
    plat::FakeClock clock;
    plat::ScopedClock scoped(clock);
    const uint64_t start = clock.tickMs();
    uint8_t b[4] = {1, 2, 3, 4};
    zdl::ZdlTraceDump(b, 4);
    EXPECT_EQ(clock.tickMs() - start, zdl::kLogLockWaitMs);
  });
  other.join();
  plat::releaseMutex(held);
  plat::closeHandle(held);
  EXPECT_FALSE(fs::exists(log_) && !kvttest::readFile(log_).empty());
}

TEST_F(LockHeldElsewhere, TracingResumesOnceTheHolderIsGone) {
  plat::killProcess(pid_);
  int code;
  plat::waitProcess(pid_, 5000, &code);
  zdl::ZdlTrace("after\n");
  EXPECT_NE(kvttest::readFile(log_).find("after\n"), std::string::npos);
}
