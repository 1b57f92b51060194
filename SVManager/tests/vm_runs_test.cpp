// Launchers that create a VM, each in a process of its own, on the JDK the
// build found (linked below the root as the install folder's runtime or as
// the registered one).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "JdkHome.h"
#include "launcher/Launcher.h"
#include "plat/msgbox.h"
#include "plat/paths.h"
#include "plat/process.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "testsupport/TempRoot.h"

namespace {

namespace fs = std::filesystem;
namespace reg = plat::reg;
namespace ui = plat::ui;

constexpr const char* kProgram = "C:\\SVM\\SVManager.exe";

struct Launch {
  int pid = 0;
  fs::path out;  // its standard output and error
};

class VmRuns : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(reg::setString(reg::Hive::LocalMachine, plat::kProductKey, "SVManagerDir", "C:\\SVM\\"), 0u);
    fs::create_directories(plat::hostPath("C:\\SVM"));
  }
  static void LinkRuntime(const char* windowsFolder) {
    const fs::path link = plat::hostPath(windowsFolder);
    fs::create_directories(link.parent_path());
    fs::create_directory_symlink(KVT_TEST_JDK_HOME, link);
  }
  Launch Start(const std::string& archive, const std::string& commandLine,
               std::map<std::string, std::string> env = {}) {
    Launch l;
    const std::string tag = std::to_string(++launches_);
    l.out = plat::rootPath("launch" + tag + ".out");
    plat::SpawnOptions options;
    options.extraEnv = std::move(env);
    options.stdoutPath = l.out.string();
    options.stderrToStdout = true;
    l.pid = plat::spawnProcess({kvttest::helperPath("svmanager_vm").string(), archive, kProgram, commandLine}, options);
    EXPECT_GT(l.pid, 0);
    return l;
  }
  // The launcher's result line.
  static std::string Finish(const Launch& l) {
    int code = -1;
    EXPECT_TRUE(plat::waitProcess(l.pid, 60000, &code));
    EXPECT_EQ(code, 0);
    std::string out = kvttest::readFile(l.out);
    const size_t at = out.rfind("result ");
    return at == std::string::npos ? out : out.substr(at, out.find('\n', at) - at);
  }
  static std::vector<std::string> Lines(const fs::path& file) {
    std::vector<std::string> lines;
    std::istringstream in(kvttest::readFile(file));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  static std::vector<std::string> BoxTexts() {
    std::vector<std::string> out;
    for (const ui::JournalEntry& e : ui::journal())
      if (e.kind == "messagebox") out.push_back(e.text);
    return out;
  }
  int launches_ = 0;
};

TEST_F(VmRuns, MainGetsTheWordsAndOneLauncherRunsPerSession) {
  LinkRuntime("C:\\SVM\\JRE");
  const fs::path first = plat::rootPath("first.args");
  Launch a = Start("record", "svmanager a \"b c\"d \"\"", {{"KVT_SVM_RECORD", first.string()}});
  ASSERT_TRUE(kvttest::waitForFile(first, 60000)) << kvttest::readFile(a.out);
  EXPECT_EQ(Lines(first), (std::vector<std::string>{"svmanager", "a", "b c", "d", ""}));

  // The splash is up while main runs.
  const auto shown = ui::journal();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, "shown");
  EXPECT_EQ(shown[0].pid, a.pid);

  // A second launcher of this session stops; one of another session runs,
  // on the archive the first holds (it is the same).
  EXPECT_EQ(svm::RunLauncher("svmanager", {kProgram, nullptr}), svm::kExitAlreadyRunning);
  const fs::path second = plat::rootPath("second.args");
  Launch b = Start("record", "other x", {{"KVT_SVM_RECORD", second.string()}, {"KVT_SESSION", "7"}});
  ASSERT_TRUE(kvttest::waitForFile(second, 60000)) << kvttest::readFile(b.out);
  EXPECT_EQ(Lines(second), (std::vector<std::string>{"other", "x"}));

  std::ofstream(first.string() + ".go").put('\n');
  std::ofstream(second.string() + ".go").put('\n');
  EXPECT_EQ(Finish(a), "result 0");
  EXPECT_EQ(Finish(b), "result 0");
  size_t closed = 0;
  for (const ui::JournalEntry& e : ui::journal()) closed += e.kind == "closed";
  EXPECT_EQ(closed, 2u);
  EXPECT_EQ(BoxTexts().size(), 1u);  // this process's second launcher only
}

TEST_F(VmRuns, TheRegisteredRuntimeServesWhereTheInstallFolderHasNone) {
  LinkRuntime("C:\\Java\\jdk-17");
  ASSERT_EQ(reg::setString(reg::Hive::LocalMachine, "SOFTWARE\\JavaSoft\\Java Runtime Environment", "CurrentVersion", "17"), 0u);
  ASSERT_EQ(reg::setString(reg::Hive::LocalMachine, "SOFTWARE\\JavaSoft\\Java Runtime Environment\\17", "JavaHome",
                           "C:\\Java\\jdk-17"),
            0u);
  const Launch product = Start("product", "svmanager");
  EXPECT_EQ(Finish(product), "result 0");
  EXPECT_TRUE(BoxTexts().empty());
  // The front end this tree carries says why nothing is shown.
  const std::vector<std::string> lines = Lines(product.out);
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "Solvanta Manager: the graphical front end is not part of this build; nothing to show."),
            1)
      << kvttest::readFile(product.out);
}

TEST_F(VmRuns, FrontEndsThatCannotStartEndWithFour) {
  LinkRuntime("C:\\SVM\\JRE");
  // Each launcher in a session of its own: the lock of a VM's process can
  // outlast the process by a moment (its many threads end one by one).
  EXPECT_EQ(Finish(Start("noclass", "svmanager", {{"KVT_SESSION", "11"}})), "result 4");
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"ERROR: Unable to find main class to start application."}));

  // A main that throws: its trace, no box.
  Launch thrown = Start("throws", "svmanager", {{"KVT_SESSION", "12"}});
  EXPECT_EQ(Finish(thrown), "result 4");
  const std::string trace = kvttest::readFile(thrown.out);
  EXPECT_NE(trace.find("java.lang.IllegalStateException: front end failed to start"), std::string::npos) << trace;
  EXPECT_NE(trace.find("at Zelvaport.main"), std::string::npos) << trace;
  EXPECT_EQ(BoxTexts().size(), 1u);

  EXPECT_EQ(Finish(Start("none", "svmanager", {{"KVT_SESSION", "13"}})), "result -104");
  EXPECT_EQ(BoxTexts().back(), "ERROR: Executable is corrupted.");
}

}  // namespace
