// Test programs start in a fresh system root of their own, so that no test
// touches the developer's root or another test's state.
#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "plat/root.h"
#include "testsupport/TempRoot.h"

namespace {

// Product libraries start work when they are loaded (the driver library
// scans the boards), before main() runs and before any test root exists.
// That work gets a root of this process's own as well, never the user's
// root that every test process would share. The program's pre-initialiser
// runs before any library's, but the C library's environment is set up
// only after it: the process runs itself again with the variable added.
// Only the C library may be used here.
constexpr const char kLoadRootEnv[] = "KVT_TEST_LOAD_ROOT";  // "<pid>:<folder>", set for the second start
char gLoadRoot[2048];
pid_t gLoadRootOwner = 0;

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// Only by the process itself: a forked child that exits leaves it alone.
void removeLoadRoot() {
  if (getpid() == gLoadRootOwner && getenv("KVT_KEEP_TEST_ROOTS") == nullptr)
    nftw(gLoadRoot, removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

const char* findEnv(char** envp, const char* name) {
  const size_t n = strlen(name);
  for (char** e = envp; *e != nullptr; ++e)
    if (strncmp(*e, name, n) == 0 && (*e)[n] == '=') return *e + n + 1;
  return nullptr;
}

// The folder TempRoot makes its roots in.
void testRootsFolder(char** envp, char* out, size_t size) {
  if (const char* base = findEnv(envp, "KVT_TEST_ROOTS"); base != nullptr && *base != 0) {
    snprintf(out, size, "%s", base);
    return;
  }
  const char* tmp = "/tmp";
  for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
    if (const char* v = findEnv(envp, name); v != nullptr && *v != 0) {
      tmp = v;
      break;
    }
  }
  snprintf(out, size, "%s/kvt-test-roots", tmp);
}

void makeFolders(char* path) {
  for (char* p = path + 1; *p != 0; ++p) {
    if (*p != '/') continue;
    *p = 0;
    mkdir(path, 0777);
    *p = '/';
  }
  mkdir(path, 0777);
}

void useOwnLoadRoot(int, char** argv, char** envp) {
  char mine[32];
  snprintf(mine, sizeof mine, "%d:", static_cast<int>(getpid()));
  if (const char* made = findEnv(envp, kLoadRootEnv); made != nullptr && strncmp(made, mine, strlen(mine)) == 0) {
    snprintf(gLoadRoot, sizeof gLoadRoot, "%s", made + strlen(mine));
    gLoadRootOwner = getpid();
    // What a library writes at load time without an install folder goes to
    // the current folder (the WWN data file): that is this root too, never
    // the folder the program was started in.
    if (chdir(gLoadRoot) != 0) perror("kvt test main: chdir to the load root");
    atexit(removeLoadRoot);  // registered before every library's exit work, so it runs after it
    return;
  }
  char folder[sizeof gLoadRoot - 64];
  testRootsFolder(envp, folder, sizeof folder);
  makeFolders(folder);
  snprintf(gLoadRoot, sizeof gLoadRoot, "%s/load-%d-XXXXXX", folder, static_cast<int>(getpid()));
  if (mkdtemp(gLoadRoot) == nullptr) return;  // then the load-time work sees the usual root
  // Marked as set up, as every test root is, so the load-time work runs there.
  char mark[sizeof gLoadRoot + 64];
  snprintf(mark, sizeof mark, "%s/%s", gLoadRoot, plat::kRootMarkFile);
  if (const int fd = open(mark, O_WRONLY | O_CREAT | O_TRUNC, 0644); fd >= 0) close(fd);

  static char rootVar[sizeof gLoadRoot + 32], markVar[sizeof gLoadRoot + 64];
  snprintf(rootVar, sizeof rootVar, "%s=%s", plat::kSystemRootEnv, gLoadRoot);
  snprintf(markVar, sizeof markVar, "%s=%s%s", kLoadRootEnv, mine, gLoadRoot);
  size_t count = 0;
  while (envp[count] != nullptr) ++count;
  char** env = static_cast<char**>(calloc(count + 3, sizeof(char*)));
  if (env == nullptr) return;
  size_t used = 0;
  for (size_t i = 0; i < count; ++i) {
    const char* e = envp[i];
    const bool replaced = (strncmp(e, plat::kSystemRootEnv, strlen(plat::kSystemRootEnv)) == 0 &&
                           e[strlen(plat::kSystemRootEnv)] == '=') ||
                          (strncmp(e, kLoadRootEnv, strlen(kLoadRootEnv)) == 0 && e[strlen(kLoadRootEnv)] == '=');
    if (!replaced) env[used++] = envp[i];
  }
  env[used++] = rootVar;
  env[used++] = markVar;
  // The link's target, not the link itself: a tool that runs the program
  // (a debugger, a checker) shows the program there.
  static char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = 0;
    execve(self, argv, env);
  }
  unlink(mark);
  rmdir(gLoadRoot);  // could not start again: carry on with the usual root
}

__attribute__((section(".preinit_array"), used)) void (*const kUseOwnLoadRoot)(int, char**, char**) = useOwnLoadRoot;

// ctest runs each test in a process of its own; a program run whole runs
// them one after the other. Each test gets a fresh root here as well, so
// that what one test leaves in its root (a setting, a log, a file) cannot
// decide the next one's answer: what still carries over is the process's
// own memory, where an order dependence is a fault of the code.
class RootPerTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { root_ = std::make_unique<kvttest::TempRoot>("test"); }
  void OnTestEnd(const ::testing::TestInfo&) override { root_.reset(); }
  std::unique_ptr<kvttest::TempRoot> root_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  auto root = std::make_unique<kvttest::TempRoot>("proc");
  ::testing::UnitTest::GetInstance()->listeners().Append(new RootPerTest);
  int rc = RUN_ALL_TESTS();
  root.reset();
  return rc;
}
