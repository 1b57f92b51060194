#include "cli/MgmtLib.h"

#include <dlfcn.h>

#include <mutex>
#include <unordered_map>

#include "base/Settings.h"
#include "base/Trace.h"
#include "cli/RunState.h"
#include "plat/paths.h"

namespace portcmd::mgmt {

namespace fs = std::filesystem;

namespace {

struct Loaded {
  std::mutex mu;
  void* handle = nullptr;
  std::string file;  // path the library was loaded from
  std::unordered_map<std::string, void*> functions;
};

Loaded& State() {
  static Loaded loaded;
  return loaded;
}

std::string ProgramName() { return plat::executablePath().filename().string(); }

// The product shows a message box here; a console program on this system
// writes the same text to standard error (standard output stays the
// command's own).
[[noreturn]] void Fail(const std::string& text) {
  std::fprintf(Con().err, "%s: %s\n", ProgramName().c_str(), text.c_str());
  std::fflush(Con().err);
  throw ProgramExit{-1};
}

void* LoadLibrary(Loaded& state) {
  for (const fs::path& folder : LibrarySearchFolders()) {
    fs::path candidate = folder / kLibraryFile;
    std::error_code ec;
    if (!fs::exists(candidate, ec)) continue;
    void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle) {
      state.file = candidate.string();
      return handle;
    }
  }
  return nullptr;
}

}  // namespace

std::vector<fs::path> LibrarySearchFolders() {
  std::vector<fs::path> folders;
  if (auto install = core::InstallFolderSetting()) folders.push_back(plat::hostPath(*install) / "Common");
  fs::path programFolder = plat::executablePath().parent_path();
  folders.push_back(programFolder);
  folders.push_back(programFolder / "Common");
  return folders;
}

void* Resolve(const char* name) {
  Loaded& state = State();
  std::unique_lock lock(state.mu);
  if (!state.handle) {
    state.handle = LoadLibrary(state);
    if (!state.handle) {
      lock.unlock();
      std::string text;
      core::AppendPrintf(text,
                         "Unable to load '%s'.  Either it or one of the libraries it needs could not be found.\n"
                         "Check your installation.  Re-installing the application may fix the problem.\n\n"
                         "This application will exit now.",
                         kLibraryFile);
      Fail(text);
    }
  }
  auto it = state.functions.find(name);
  if (it != state.functions.end()) return it->second;
  void* function = dlsym(state.handle, name);
  if (!function) {
    lock.unlock();
    std::string text;
    core::AppendPrintf(text,
                       "Unable to find function '%s' in '%s'.  Check your installation.\n"
                       "Re-installing the application may fix the problem.\n\nThis application will exit now.",
                       std::string(name).substr(0, 256).c_str(), kLibraryFile);
    Fail(text);
  }
  state.functions.emplace(name, function);
  return function;
}

namespace {
std::atomic<uint64_t> gLoading{1};
}  // namespace

uint64_t LoadingNumber() { return gLoading.load(std::memory_order_acquire); }

void Unload() {
  Loaded& state = State();
  std::lock_guard lock(state.mu);
  gLoading.fetch_add(1, std::memory_order_acq_rel);
  state.functions.clear();
  if (state.handle) dlclose(state.handle);
  state.handle = nullptr;
  state.file.clear();
}

}  // namespace portcmd::mgmt
