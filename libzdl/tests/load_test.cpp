// The library's load: settings file, log truncation by the first tracer,
// appending by later ones, the banner.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "Boards.h"
#include "LogLock.h"
#include "Trace.h"
#include "ZdlLab.h"
#include "plat/paths.h"
#include "plat/process.h"
#include "plat/root.h"
#include "testsupport/TempRoot.h"

namespace fs = std::filesystem;

namespace {

const std::string kStars(54, '*');
const std::string kBanner = kStars + "\n" + "LibZdl Error and Trace Log File (11.4.204.8    X86 )\n" + kStars + "\n";

// Each line of the log without its "[hh:mm:ss] process: " prefix.
std::string withoutPrefixes(const std::string& log) {
  std::istringstream in(log);
  std::string line, out;
  while (std::getline(in, line)) {
    size_t p = line.find("] ");
    size_t q = p == std::string::npos ? p : line.find(": ", p);
    out += (q == std::string::npos ? line : line.substr(q + 2)) + "\n";
  }
  return out;
}

class Load : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = plat::rootPath(std::string("Common-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
    library_ = folder_ / "libzdl.so";
    log_ = folder_ / "LIBZDL.LOG";
  }
  void TearDown() override {
    for (int pid : helpers_) {
      plat::killProcess(pid);
      int code;
      plat::waitProcess(pid, 5000, &code);
    }
    zdl::freeBoardTable();
    zdl::setTraceConfig({});
    zdl::LogLock::instance().reset();
  }
  void writeIni(const std::string& text) { std::ofstream(folder_ / "LIBZDL.ini") << text; }
  void writeLog(const std::string& text) { std::ofstream(log_) << text; }
  // Another process loads the frame from the same folder and stays.
  void startTracer() {
    fs::path marker = folder_ / ("tracer" + std::to_string(helpers_.size()));
    helpers_.push_back(kvttest::startHelper("zdl_trace_helper", {"init", library_.string(), marker.string()}));
    ASSERT_TRUE(kvttest::waitForFile(marker));
  }

  fs::path folder_, library_, log_;
  std::vector<int> helpers_;
};

}  // namespace

TEST_F(Load, WithoutSettingsTracingIsOffAndTheLogIsEmptied) {
  writeLog("old content\n");
  ASSERT_EQ(zdl::LibZdlInit(library_), 1);
  EXPECT_FALSE(zdl::traceConfig().file);
  EXPECT_TRUE(fs::exists(log_));
  EXPECT_EQ(kvttest::readFile(log_), "");
  ASSERT_NE(zdl::boardTable(), nullptr);
  EXPECT_EQ(zdl::boardCount(), 0u);
}

TEST_F(Load, FirstTracerEmptiesTheLogAndWritesTheBanner) {
  writeIni("DBG_PRINT=1\n");
  writeLog("old content\n");
  ASSERT_EQ(zdl::LibZdlInit(library_), 1);
  EXPECT_TRUE(zdl::traceConfig().file);
  EXPECT_EQ(withoutPrefixes(kvttest::readFile(log_)), kBanner);
}

TEST_F(Load, BlankBeforeTheEqualsSignLeavesTracingOff) {
  writeIni("DBG_PRINT =1\n");
  ASSERT_EQ(zdl::LibZdlInit(library_), 1);
  EXPECT_FALSE(zdl::traceConfig().file);
  zdl::ZdlTrace("not written\n");
  EXPECT_EQ(kvttest::readFile(log_), "");
}

TEST_F(Load, LaterProcessAppendsWhileTheFirstLives) {
  writeIni("DBG_PRINT=1\n");
  writeLog("old content\n");
  startTracer();
  std::string first = withoutPrefixes(kvttest::readFile(log_));
  EXPECT_EQ(first, kBanner + "helper line\n");
  ASSERT_EQ(zdl::LibZdlInit(library_), 1);
  EXPECT_EQ(withoutPrefixes(kvttest::readFile(log_)), kBanner + "helper line\n" + kBanner);
}

TEST_F(Load, LogIsEmptiedAgainOnceEveryTracerHasGone) {
  writeIni("DBG_PRINT=1\n");
  startTracer();
  TearDown();  // the tracer ends
  helpers_.clear();
  ASSERT_EQ(zdl::LibZdlInit(library_), 1);
  EXPECT_EQ(withoutPrefixes(kvttest::readFile(log_)), kBanner);
}

TEST_F(Load, TooLongFolderRefusesTheLoad) {
  fs::path deep = plat::rootPath(std::string(250, 'd'));
  EXPECT_EQ(zdl::LibZdlInit(deep / "libzdl.so"), 0);
}

TEST_F(Load, ShortPathMeansNoFolderAndNoLog) {
  ASSERT_EQ(zdl::LibZdlInit("/lib"), 1);
  EXPECT_TRUE(zdl::traceConfig().logPath.empty());
}

// The staged library loaded by name by separate processes, from a folder
// that holds its settings file and its log.
class LoadedLibrary : public Load {
 protected:
  void SetUp() override {
    Load::SetUp();
    simhw::prepareRoot(zdltest::threePortLab());
    for (const char* lib : {"libzdl.so", "libkvtplatform.so", "libkvtsimhw.so"})
      fs::create_symlink(fs::absolute(kvttest::stageDir() / "Common" / lib), folder_ / lib);
  }
  // Runs a loading process to its end; returns its output.
  std::string runLoader() {
    fs::path out = folder_ / "loader.out";
    int pid = plat::spawnProcess({kvttest::helperPath("zdl_load_helper").string(), folder_.string()},
                                 plat::SpawnOptions{{}, out.string(), "", false});
    int code = -1;
    EXPECT_TRUE(plat::waitProcess(pid, 30000, &code));
    EXPECT_EQ(code, 0);
    return kvttest::readFile(out);
  }
  void startLoader() {
    fs::path marker = folder_ / ("loader" + std::to_string(helpers_.size()));
    helpers_.push_back(kvttest::startHelper("zdl_load_helper", {folder_.string(), marker.string()}));
    ASSERT_TRUE(kvttest::waitForFile(marker));
  }
  static size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

TEST_F(LoadedLibrary, FreshLoadStartsTheLogWithTheBannerAndScans) {
  writeIni("DBG_PRINT=1\n");
  writeLog("old content\n");
  EXPECT_EQ(runLoader(), "boards=2\n");
  std::string log = withoutPrefixes(kvttest::readFile(log_));
  ASSERT_EQ(log.rfind(kBanner, 0), 0u) << log;
  EXPECT_EQ(log.find("old content"), std::string::npos);
  EXPECT_NE(log.find("InitHBAResources: Validated board has completed\n"), std::string::npos);
  EXPECT_NE(log.find("DLL_PROCESS_ATTACH: [EXIT]\n"), std::string::npos);
  // The process ended without releasing: the unload did it.
  EXPECT_NE(log.find("LibZDLFreeLibrary: user did not close the resources, do it now\n"), std::string::npos);
  EXPECT_NE(log.find("DLL_PROCESS_DETACH: [EXIT]\n"), std::string::npos);
}

TEST_F(LoadedLibrary, SecondProcessAppendsWhileTheFirstLives) {
  writeIni("DBG_PRINT=1\n");
  startLoader();
  std::string first = kvttest::readFile(log_);
  EXPECT_EQ(runLoader(), "boards=2\n");
  std::string both = kvttest::readFile(log_);
  EXPECT_EQ(both.rfind(first, 0), 0u);  // nothing of the first process's lines was lost
  EXPECT_EQ(count(withoutPrefixes(both), kBanner), 2u);
}

TEST_F(LoadedLibrary, BlankBeforeEqualsLeavesTracingOffAndEmptiesTheLog) {
  writeIni("DBG_PRINT =1\n");
  writeLog("old content\n");
  EXPECT_EQ(runLoader(), "boards=2\n");
  EXPECT_TRUE(fs::exists(log_));
  EXPECT_EQ(kvttest::readFile(log_), "");
}

// A process that ends holding RSCN registrations: the unload releases them
// after the process's static objects are gone, so the delivery state it
// frees must still stand (under the sanitizer build a use after free
// aborts the helper).
TEST_F(LoadedLibrary, ExitWithRscnRegistrationsHeldReleasesThemCleanly) {
  writeIni("DBG_PRINT=1\n");
  const simhw::Lab lab = simhw::currentLab();
  const simhw::Function* port = zdltest::labFunction(lab, 0);
  ASSERT_NE(port, nullptr);
  fs::path out = folder_ / "holder.out";
  int pid = plat::spawnProcess(
      {kvttest::helperPath("zdl_load_helper").string(), folder_.string(), "hold", zdltest::wwnHex(port->fc.wwpn)},
      plat::SpawnOptions{{}, out.string(), "", false});
  int code = -1;
  ASSERT_TRUE(plat::waitProcess(pid, 30000, &code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(kvttest::readFile(out), "boards=2\nregistered\n");
  std::string log = withoutPrefixes(kvttest::readFile(log_));
  EXPECT_NE(log.find("LibZDLFreeLibrary: user did not close the resources, do it now\n"), std::string::npos);
  EXPECT_NE(log.find("ReleaseHBAResources: Free RegEvtInfo 0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("DLL_PROCESS_DETACH: [EXIT]\n"), std::string::npos);
}

// The staged library, which every root on the machine loads, stands for the
// copy in the root's install folder: its settings file and its log are the
// root's own, never files beside the staged library that all roots share.
TEST_F(LoadedLibrary, TheStagedLibraryKeepsItsLogAndSettingsInTheRootsInstallFolder) {
  const fs::path common = plat::hostPath(std::string(plat::kDefaultInstallFolder) + "Common");
  fs::create_directories(common);
  std::ofstream(common / "LIBZDL.ini") << "DBG_PRINT=1\n";
  const fs::path staged = kvttest::stageDir() / "Common";
  const fs::path out = folder_ / "staged-loader.out";
  const int pid = plat::spawnProcess({kvttest::helperPath("zdl_load_helper").string(), staged.string()},
                                     plat::SpawnOptions{{}, out.string(), "", false});
  int code = -1;
  ASSERT_TRUE(plat::waitProcess(pid, 30000, &code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(kvttest::readFile(out), "boards=2\n");
  const std::string log = withoutPrefixes(kvttest::readFile(common / "LIBZDL.LOG"));
  EXPECT_EQ(log.rfind(kBanner, 0), 0u) << log;
  EXPECT_NE(log.find("DLL_PROCESS_ATTACH: [EXIT]\n"), std::string::npos) << log;
  EXPECT_NE(kvttest::readFile(common / "LIBZDL.LOG").find("] zdl_load_helper: "), std::string::npos);
}
