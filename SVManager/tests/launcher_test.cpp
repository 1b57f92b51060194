// The launcher in-process: its words, the single-instance lock, the search
// for a VM and the archive file. The runs that create a VM are in
// vm_runs_test.cpp.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/Archives.h"
#include "launcher/Launcher.h"
#include "launcher/Splash.h"
#include "plat/filelock.h"
#include "plat/filewrite.h"
#include "plat/findfiles.h"
#include "plat/handles.h"
#include "plat/msgbox.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/text.h"
#include "plat/version.h"
#include "testsupport/TempRoot.h"

namespace {

namespace fs = std::filesystem;
namespace reg = plat::reg;
namespace ui = plat::ui;

std::vector<ui::JournalEntry> Boxes() {
  std::vector<ui::JournalEntry> out;
  for (const ui::JournalEntry& e : ui::journal())
    if (e.kind == "messagebox") out.push_back(e);
  return out;
}

TEST(LauncherWords, SplitAsTheLauncherReadsThem) {
  struct Row {
    const char* line;
    std::vector<std::string> words;
  };
  const std::vector<Row> rows = {
      {"svmanager a \"b c\"d \"\"", {"svmanager", "a", "b c", "d", ""}},
      {"  \"C:\\Program Files\\x.exe\"\tone\t two  ", {"C:\\Program Files\\x.exe", "one", "two"}},
      {"a\"b c", {"a\"b", "c"}},  // a quote inside a word is a character
      {"", {}},
  };
  for (const Row& row : rows) {
    std::vector<std::string> words;
    ASSERT_TRUE(svm::SplitCommandLine(row.line, words)) << row.line;
    EXPECT_EQ(words, row.words) << row.line;
  }
  std::string many = "svmanager";
  for (int i = 1; i < 300; ++i) many += " w" + std::to_string(i);
  std::vector<std::string> words;
  ASSERT_TRUE(svm::SplitCommandLine(many, words));
  ASSERT_EQ(words.size(), svm::kMaxWords);
  EXPECT_EQ(words.back(), "w255");
  EXPECT_TRUE(Boxes().empty());
}

TEST(LauncherStart, AnUnclosedQuoteEndsWithMinusOneBeforeTheLockExists) {
  EXPECT_EQ(svm::RunLauncher("svmanager ok \"never closed", {"C:\\SVM\\SVManager.exe", &svm::kRecordArchive}),
            svm::kExitMisquoted);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "ERROR: misquoted argument in command line - (\"never closed)");
  EXPECT_EQ(boxes[0].title, "Solvanta Manager\u2122");
  EXPECT_EQ(boxes[0].style, ui::kMbIconError | ui::kMbSetForeground);
  EXPECT_EQ(plat::openMutex(svm::kSingleInstanceMutex), plat::kNullHandle);
}

TEST(LauncherStart, ASecondLauncherOfTheSessionEndsWithMinus100) {
  plat::Handle first = plat::createMutex(svm::kSingleInstanceMutex, true);
  ASSERT_NE(first, plat::kNullHandle);
  EXPECT_EQ(svm::RunLauncher("svmanager", {"C:\\SVM\\SVManager.exe", &svm::kRecordArchive}), svm::kExitAlreadyRunning);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "Solvanta Manager\u2122 is already running on this session.\nOnly one instance of Solvanta Manager\u2122 "
            "can be running at a time in a session.");
  // The lock of the first is still there, and no splash was shown.
  EXPECT_EQ(plat::waitForSingleObject(first, 0), plat::kWaitObject0);
  EXPECT_EQ(ui::journal().size(), 1u);
}

TEST(LauncherStart, WithoutAnInstallFolderEndsWithOne) {
  EXPECT_EQ(svm::RunLauncher("svmanager", {"C:\\SVM\\SVManager.exe", &svm::kRecordArchive}), svm::kExitNoInstallFolder);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "ERROR: Unable to determine Solvanta Manager\u2122\ninstallation directory. Please re-install the application.");
}

TEST(LauncherStart, WithoutARuntimeEndsWithTwoAndTheSplashGoesAfterTheBox) {
  ASSERT_EQ(reg::setString(reg::Hive::LocalMachine, plat::kProductKey, "SVManagerDir", "C:\\SVM\\"), 0u);
  // A registered runtime whose home holds no VM either.
  ASSERT_EQ(reg::setString(reg::Hive::LocalMachine, "SOFTWARE\\JavaSoft\\Java Runtime Environment", "CurrentVersion", "17"), 0u);
  ASSERT_EQ(reg::setString(reg::Hive::LocalMachine, "SOFTWARE\\JavaSoft\\Java Runtime Environment\\17", "JavaHome",
                           "C:\\NoJava"),
            0u);
  EXPECT_EQ(svm::RunLauncher("svmanager", {"C:\\SVM\\SVManager.exe", &svm::kRecordArchive}), svm::kExitNoJre);
  const auto journal = ui::journal();
  ASSERT_EQ(journal.size(), 3u);
  EXPECT_EQ(journal[0].kind, "shown");
  EXPECT_EQ(journal[1].kind, "messagebox");
  EXPECT_EQ(journal[1].text, "There is no JRE installed on this host to run Solvanta Manager\u2122.\nPlease re-install the application.");
  EXPECT_EQ(journal[2].kind, "closed");
  // 606 x 406 pixels, centred and 16 above.
  const std::string version = "Version: " + plat::versionText(plat::buildVersion());
  EXPECT_EQ(journal[0].title, "Solvanta\u2122 Manager");
  EXPECT_EQ(journal[0].text.substr(0, journal[0].text.find('\n')), "dialog \"Solvanta\u2122 Manager\" at 657,321 size 606x406");
  EXPECT_NE(journal[0].text.find("1005 static \"" + version + "\""), std::string::npos) << journal[0].text;
  EXPECT_FALSE(svm::SplashShown());
}

TEST(LauncherVmLibrary, IsTheRuntimesServerLibrary) {
  EXPECT_EQ(svm::JvmLibraryFile("C:\\Java\\jdk\\bin\\"), (plat::hostPath("C:\\Java\\jdk") / "lib/server/libjvm.so").string());
}

class LauncherArchive : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(plat::hostPath("C:\\SVM"));
    path_ = "C:\\SVM\\_svm";
  }
  std::string Content(const std::string& path) const { return kvttest::readFile(plat::hostPath(path)); }
  static std::string Bytes(const svm::Archive& a) { return std::string(reinterpret_cast<const char*>(a.data), a.size); }
  void Leftover(const std::string& content) const { std::ofstream(plat::hostPath(path_), std::ios::binary) << content; }
  // Keeps the leftover open as a running front end of another session does.
  int HoldLeftover() const {
    int fd = ::open(plat::hostPath(path_).c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_TRUE(fd >= 0 && plat::holdFileInUse(fd));
    return fd;
  }
  std::string path_;
};

TEST_F(LauncherArchive, IsWrittenWhole) {
  std::string path = path_;
  EXPECT_EQ(svm::ExtractJar(path, &svm::kRecordArchive), svm::kExtractWritten);
  EXPECT_EQ(path, path_);
  EXPECT_EQ(Content(path), Bytes(svm::kRecordArchive));
}

TEST_F(LauncherArchive, AReadOnlyLeftoverIsReplaced) {
  Leftover("old front end");
  ASSERT_TRUE(plat::setReadOnlyFile(path_, true));
  std::string path = path_;
  EXPECT_EQ(svm::ExtractJar(path, &svm::kRecordArchive), svm::kExtractWritten);
  EXPECT_EQ(path, path_);
  EXPECT_EQ(Content(path), Bytes(svm::kRecordArchive));
}

TEST_F(LauncherArchive, ALeftoverInUseIsUsedOnlyWhenItIsThisProgramsArchive) {
  Leftover(Bytes(svm::kRecordArchive));
  int held = HoldLeftover();
  std::string path = path_;
  EXPECT_EQ(svm::ExtractJar(path, &svm::kRecordArchive), svm::kExtractKept);
  EXPECT_EQ(path, path_);
  ::close(held);

  Leftover("another program's classes");
  held = HoldLeftover();
  path = path_;
  EXPECT_EQ(svm::ExtractJar(path, &svm::kRecordArchive), svm::kExtractWritten);
  EXPECT_NE(path, path_);
  EXPECT_EQ(plat::hostPath(path).parent_path(), plat::hostPath(path_).parent_path());
  EXPECT_EQ(Content(path), Bytes(svm::kRecordArchive));
  EXPECT_EQ(Content(path_), "another program's classes");
  ::close(held);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(LauncherArchive, FailuresShowTheirBox) {
  struct Row {
    std::string path;
    const svm::Archive* archive;
    uint32_t shortWrite;
    int result;
    const char* box;
  };
  const std::vector<Row> rows = {
      {path_, nullptr, 0, svm::kExtractCorrupted, "ERROR: Executable is corrupted."},
      {"C:\\Missing\\_svm", &svm::kRecordArchive, 0, svm::kExtractNotCreated, "ERROR: Unable to load application (1)."},
      {path_, &svm::kRecordArchive, 10, svm::kExtractShortWrite, "ERROR: Unable to load application (3)."},
  };
  for (const Row& row : rows) {
    ASSERT_EQ(reg::setDword(reg::Hive::LocalMachine, plat::kFileWriteSettingsKey, "ShortWriteBytes", row.shortWrite), 0u);
    std::string path = row.path;
    EXPECT_EQ(svm::ExtractJar(path, row.archive), row.result) << row.box;
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(Boxes().back().text, row.box);
  }
}

}  // namespace
