// LRM_InitLib and LRM_ExitLib over prepared hosts: the administrator check
// before anything is counted, the start that goes on after the HBA API
// library failed, the count that keeps the semaphores open, the folders,
// the trace log's header, and a start after the last exit that finds the
// adapters again.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "LocalcoreTestSupport.h"
#include "mgmtcore/rm_api.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "simhw/Faults.h"
#include "testsupport/TempRoot.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kFirstSemaphore = "Global\\KvtHbaSem_000";

class LocalStart : public ::testing::Test {
 protected:
  void SetUp() override { lab_ = localtest::PrepareHost(); }
  void TearDown() override { simhw::faults::clear(); }
  static fs::path Log() { return plat::hostPath(std::string(plat::kDefaultInstallFolder) + "RM.LOG"); }
  bool IsLocal(const HBA_WWN& wwn) {
    uint32_t local = 2;
    EXPECT_EQ(RM_IsLocalHBA(wwn, &local), 0u);
    return local == 1;
  }
  // What a second process of the host finds: 0 the semaphore exists, 2 not.
  static int SemaphoreSeenElsewhere() { return kvttest::runHelper("handles_helper", {"0", "open-sem", kFirstSemaphore}); }
  simhw::Lab lab_;
};

// The count is left alone: the administrator's next start does every step.
TEST_F(LocalStart, ACallerWhoIsNoAdministratorIsRefusedUncounted) {
  // The HBA API library stays loaded past an exit: an earlier start of this
  // process leaves its count, a refused start must not change it.
  const uint32_t adapters = RM_GetNumberOfLocalAdapters();
  localtest::SetAdministrator(false);
  EXPECT_EQ(LRM_InitLib(), 65u);
  EXPECT_FALSE(fs::exists(Log()));
  EXPECT_EQ(RM_GetNumberOfLocalAdapters(), adapters);

  localtest::SetAdministrator(true);
  EXPECT_EQ(LRM_InitLib(), 0u);
  EXPECT_TRUE(fs::exists(Log()));
  EXPECT_TRUE(IsLocal(localtest::FcPort(lab_, 0xF100).wwn));
  EXPECT_EQ(LRM_ExitLib(), 0u);
}

// A folder that is no set-up root is no host the product is on: answered
// 30, uncounted, and nothing is made there.
TEST_F(LocalStart, AFolderThatIsNoSetUpRootIsRefusedUncountedAndLeftEmpty) {
  const fs::path host = plat::systemRoot();
  plat::setSystemRoot(host / "not-a-root");
  EXPECT_EQ(LRM_InitLib(), 30u);
  EXPECT_TRUE(fs::is_empty(host / "not-a-root"));
  plat::setSystemRoot(host);
  EXPECT_EQ(LRM_InitLib(), 0u);
  EXPECT_TRUE(fs::exists(Log()));
  EXPECT_EQ(LRM_ExitLib(), 0u);
}

TEST_F(LocalStart, AnHbaApiLibraryThatFailsToLoadGivesOneOnceAndTheStartGoesOn) {
  simhw::faults::failOpen("\\\\.\\KvtHbaApi", 5 /* access denied */);
  testing::internal::CaptureStdout();
  EXPECT_EQ(LRM_InitLib(), 1u);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("\nLRM_InitLib: Error loading HbaApi"), std::string::npos) << out;
  const std::string log = kvttest::readFile(Log());
  EXPECT_NE(log.find(" (Mgmtcore.DLL)"), std::string::npos) << "the later steps ran";

  simhw::faults::clear();
  testing::internal::CaptureStdout();
  EXPECT_EQ(LRM_InitLib(), 0u) << "no second try";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(kvttest::readFile(Log()), log) << "nothing done";
  EXPECT_EQ(RM_GetNumberOfLocalAdapters(), 0u);
  EXPECT_EQ(LRM_ExitLib(), 0u);
  EXPECT_EQ(LRM_ExitLib(), 0u);
}

TEST_F(LocalStart, OnlyTheLastExitClosesTheSemaphores) {
  EXPECT_EQ(LRM_ExitLib(), 0u) << "an exit before any start";
  EXPECT_EQ(SemaphoreSeenElsewhere(), 2);

  ASSERT_EQ(LRM_InitLib(), 0u);
  ASSERT_EQ(LRM_InitLib(), 0u);
  EXPECT_EQ(SemaphoreSeenElsewhere(), 0);
  EXPECT_EQ(LRM_ExitLib(), 0u);
  EXPECT_EQ(SemaphoreSeenElsewhere(), 0) << "one start still holds the library";
  EXPECT_EQ(LRM_ExitLib(), 0u);
  EXPECT_EQ(SemaphoreSeenElsewhere(), 2);
  EXPECT_EQ(LRM_ExitLib(), 0u);
}

// The last exit lets the boards and their join go: the next start scans
// and joins the hardware as it is then, a board added in between is this
// host's, one removed is not.
TEST_F(LocalStart, AStartAfterTheLastExitFindsTheAdaptersAsTheyAreThen) {
  auto labOf = [](bool third) {
    simhw::LabBuilder b;
    b.fcAdapter("fc0", 0xF100, 2);
    b.fcAdapter("fc1", 0xE200, 1);
    if (third) b.fcAdapter("fc2", 0xE200, 1);
    return b.build();
  };
  const HBA_WWN fc0 = localtest::FcPort(labOf(false), 0xF100).wwn;
  HBA_WWN fc2{};
  for (const auto& a : labOf(true).adapters)
    if (a.id == "fc2") std::copy(a.ports[0].functions[0].fc.wwpn.begin(), a.ports[0].functions[0].fc.wwpn.end(), fc2.wwn);
  const struct {
    bool third;
    bool fc2Local;
  } starts[] = {{false, false}, {false, false}, {true, true}, {false, false}};
  for (size_t i = 0; i < std::size(starts); ++i) {
    localtest::PrepareHost(labOf(starts[i].third));
    ASSERT_EQ(LRM_InitLib(), 0u) << i;
    EXPECT_TRUE(IsLocal(fc0)) << i;
    EXPECT_EQ(IsLocal(fc2), starts[i].fc2Local) << i;
    EXPECT_EQ(SemaphoreSeenElsewhere(), 0) << i;
    ASSERT_EQ(LRM_ExitLib(), 0u) << i;
  }
}

// A diagnostic that runs until it is cancelled is cancelled by the last
// exit, before the boards go; a later start reads its results.
TEST_F(LocalStart, TheLastExitStopsTheDiagnosticsThatRun) {
  const HBA_WWN wwn = localtest::FcPort(lab_, 0xF100).wwn;
  ASSERT_EQ(LRM_InitLib(), 0u);
  int32_t id = 0;
  ASSERT_EQ(LRM_DiagLoopBackTestV2(wwn, 1, 1, 0, &id, 1 /* until cancelled */, nullptr), 0u);
  RM_DiagResults results{};
  EXPECT_EQ(LRM_DiagGetResults(wwn, id, &results), 60u) << "the test runs";
  ASSERT_EQ(LRM_ExitLib(), 0u);

  ASSERT_EQ(LRM_InitLib(), 0u);
  EXPECT_EQ(LRM_DiagGetResults(wwn, id, &results), 0u);
  EXPECT_EQ(results.State, 5u) << "cancelled";
  EXPECT_EQ(LRM_ExitLib(), 0u);
}

// RM.INI is read after the adapters are found: the first start's discovery
// writes nothing, the log begins with its header.
TEST_F(LocalStart, TheTraceLogBeginsWithItsHeaderAndTheLibrarysName) {
  std::ofstream(plat::hostPath(std::string(plat::kDefaultInstallFolder) + "RM.INI")) << "LOG_MODE=0xFFFFFFFF\n";
  ASSERT_EQ(LRM_InitLib(), 0u);
  const std::string log = kvttest::readFile(Log());
  static const std::regex kHeader(
      "\n\nSVM VERSION:  [0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+ \\([0-9]{2}-[0-9]{2}-[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\\)"
      " \\(Mgmtcore\\.DLL\\)");
  std::smatch header;
  ASSERT_TRUE(std::regex_search(log, header, kHeader)) << log.substr(0, 200);
  EXPECT_EQ(header.position(0), 0) << log.substr(0, 200);
  EXPECT_EQ(LRM_ExitLib(), 0u);
}

// Where the repository folder is: the import of a file names it.
struct FolderRow {
  const char* what;
  std::string setting;  // empty: no SVManagerDir value
  std::string repository;
};

void PrintTo(const FolderRow& r, std::ostream* os) { *os << r.what; }

class RepositoryFolder : public LocalStart, public ::testing::WithParamInterface<FolderRow> {};

TEST_P(RepositoryFolder, IsTheInstallFolderFollowedByTheRepositoryName) {
  const FolderRow& r = GetParam();
  if (r.setting.empty())
    plat::reg::Batch(plat::reg::Hive::LocalMachine).deleteValue(plat::kProductKey, plat::kInstallDirValue).commit();
  else
    localtest::SetInstallFolder(r.setting);
  const std::string installed = r.repository.substr(0, r.repository.size() - std::strlen(localtest::kRepositoryName));
  fs::create_directories(plat::hostPath(installed));
  std::ofstream(plat::hostPath("C:\\source file.bin")) << "image";

  ASSERT_EQ(LRM_InitLib(), 0u);
  EXPECT_TRUE(fs::is_directory(plat::hostPath(r.repository)));
  char path[260] = "C:\\source file.bin";
  ASSERT_EQ(RM_ImportHBAFileA(path), 0u);
  EXPECT_EQ(std::string(path), r.repository + "source_file.bin");
  EXPECT_EQ(kvttest::readFile(plat::hostPath(std::string(path))), "image");
  EXPECT_EQ(LRM_ExitLib(), 0u);
}

std::string FolderOf(size_t characters) {
  std::string folder = "C:\\";
  folder += std::string(characters - folder.size() - 1, 'k');
  return folder + "\\";
}

INSTANTIATE_TEST_SUITE_P(
    Settings, RepositoryFolder,
    ::testing::Values(FolderRow{"no_setting", "", "C:\\Program Files\\Korvat\\Util\\Korvat Repository\\"},
                      FolderRow{"installed", plat::kDefaultInstallFolder,
                                std::string(plat::kDefaultInstallFolder) + "Korvat Repository\\"},
                      FolderRow{"199_characters", FolderOf(199), FolderOf(199) + "Korvat Repository\\"},
                      FolderRow{"200_characters_do_not_fit", FolderOf(200),
                                "C:\\Program Files\\Korvat\\Util\\Korvat Repository\\"}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
