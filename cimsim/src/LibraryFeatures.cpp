/*
 * Builds a throwaway host for a lab and asks the management library there for each port's feature
 * list. The lab is saved to a temporary folder, a kvtroot child process sets up a root in it, and
 * this process then switches to that root, loads the library and queries it port by port. Scoped
 * objects undo the changes in reverse order on every return: standard output comes back first,
 * then the previous root, and the folder is deleted last.
 */
#include "LibraryFeatures.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "cimsim/Fixtures.h"
#include "mgmtcore/rm_api.h"
#include "plat/paths.h"
#include "plat/process.h"
#include "plat/root.h"

namespace cimsim {

namespace fs = std::filesystem;

namespace {

// The entries a provider's list holds.
constexpr uint32_t kListEntries = 512;
constexpr unsigned kSetupWaitMs = 60000;

// A temporary folder removed with the object.
struct TemporaryFolder {
  fs::path path;
  TemporaryFolder() {
    // mkdtemp rewrites the X's in place, so the path is taken from the pattern only after it
    // succeeds; on failure it stays empty, which the caller tests and the destructor skips.
    std::string pattern = (fs::temp_directory_path() / "cimsim-lab-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~TemporaryFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// This process's system root while the object lives.
struct RootSwitch {
  // Initialised before the constructor body runs, so it holds the root from before the switch.
  fs::path previous = plat::systemRoot();
  explicit RootSwitch(const fs::path& root) { plat::setSystemRoot(root); }
  ~RootSwitch() { plat::setSystemRoot(previous); }
};

// The library's console lines are not the program's: standard output goes
// nowhere while the object lives.
struct QuietOutput {
  int saved = -1;
  QuietOutput() {
    // Text already buffered belongs to the program and must reach the real output before the
    // descriptor is redirected.
    std::fflush(stdout);
    saved = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      ::dup2(null, STDOUT_FILENO);
      ::close(null);
    }
  }
  ~QuietOutput() {
    // Pushes the library's buffered text into the redirected descriptor; flushed after the
    // restore, it would appear on the program's output.
    std::fflush(stdout);
    if (saved < 0) return;
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
  }
};

}  // namespace

std::map<std::string, std::vector<uint8_t>> libraryFeatureLists(const simhw::Lab& lab, std::string& problem) {
  std::map<std::string, std::vector<uint8_t>> lists;
  const std::vector<FeatureListPort> ports = featureListPorts(lab);
  // A lab with no such ports is not an error: the map is empty and 'problem' is left untouched.
  if (ports.empty()) return lists;
  const fs::path stage = plat::executablePath().parent_path();
  TemporaryFolder folder;
  if (folder.path.empty()) {
    problem = "no temporary folder for the lab's host";
    return lists;
  }
  // The lab's host: a root of its own, set up as kvtroot sets one up.
  const fs::path root = folder.path / "root";
  const fs::path labFile = folder.path / "lab.json";
  simhw::saveLabFile(lab, labFile.string());
  plat::SpawnOptions setup;
  setup.extraEnv[plat::kSystemRootEnv] = root.string();
  setup.stdoutPath = (folder.path / "setup.out").string();
  setup.stderrToStdout = true;
  const int pid = plat::spawnProcess({(stage / "kvtroot").string(), "setup", "--lab", labFile.string()}, setup);
  int code = -1;
  if (pid <= 0 || !plat::waitProcess(pid, kSetupWaitMs, &code) || code != 0) {
    if (pid > 0 && code == -1) plat::killProcess(pid);
    problem = "kvtroot setup of the lab's host failed";
    return lists;
  }
  RootSwitch in(root);
  QuietOutput quiet;
  // The library stays loaded: its threads have ended with its exit.
  void* library = ::dlopen((stage / "Common" / "libMgmtcore.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  // decltype takes only the function's type from the header, so the call goes through the pointer
  // dlsym finds.
  auto initLib = library ? reinterpret_cast<decltype(&RM_InitLib)>(::dlsym(library, "RM_InitLib")) : nullptr;
  auto exitLib = library ? reinterpret_cast<decltype(&RM_ExitLib)>(::dlsym(library, "RM_ExitLib")) : nullptr;
  auto featureList =
      library ? reinterpret_cast<decltype(&RM_GetHBAFeatureList)>(::dlsym(library, "RM_GetHBAFeatureList")) : nullptr;
  // A failed dlopen leaves all three pointers null, so this one test covers a missing library and
  // a missing symbol.
  if (!initLib || !exitLib || !featureList) {
    problem = "the management library cannot be loaded from " + (stage / "Common").string();
    return lists;
  }
  if (const uint32_t status = initLib(); status != 0) {
    problem = "the management library did not start (" + std::to_string(status) + ")";
    return lists;
  }
  for (const FeatureListPort& port : ports) {
    HBA_WWN wwn{};
    std::copy(port.name.begin(), port.name.end(), wwn.wwn);
    std::vector<uint8_t> list(kListEntries, 0);
    // A port whose query returns nonzero is left out of the map without setting 'problem'.
    if (featureList(RM_HostAddr{}, wwn, kListEntries, list.data()) == 0) lists[port.deviceId] = list;
  }
  exitLib();
  return lists;
}

}  // namespace cimsim
