// The library's load and unload: settings, the trace log, the board table
// and the scan that runs while the library is attached.
#include <cstdio>
#include <optional>
#include <string>

#include "Boards.h"
#include "LogLock.h"
#include "Settings.h"
#include "Trace.h"
#include "plat/paths.h"
#include "plat/regularfile.h"
#include "plat/root.h"
#include "plat/types.h"

namespace zdl {

namespace {

constexpr size_t kMinFolderLength = 5;
constexpr size_t kFileNameRoom = 12;  // "\LIBZDL.ini" and its terminating zero
constexpr const char kSettingsFile[] = "LIBZDL.ini";
constexpr const char kLogFile[] = "LIBZDL.LOG";
constexpr const char kBannerTitle[] = "LibZdl Error and Trace Log File";

void writeBanner() {
  const std::string stars(54, '*');
  ZdlTrace("%s\n", stars.c_str());
  ZdlTrace("%s (%s %s %s)\n", kBannerTitle, kLibVersion, kPlatformTag, "");
  ZdlTrace("%s\n", stars.c_str());
}

}  // namespace

int LibZdlInit(const std::filesystem::path& libraryFile) {
  // The folder is the library file's path cut at its last separator.
  std::string file = libraryFile.string();
  size_t cut = file.find_last_of("/\\");
  std::string folder = cut == std::string::npos ? std::string() : file.substr(0, cut);
  if (folder.size() < kMinFolderLength) folder.clear();

  TraceConfig config;
  if (folder.size() + kFileNameRoom > plat::kMaxPath) return 0;
  std::filesystem::path settingsPath =
      folder.empty() ? std::filesystem::path(kSettingsFile) : std::filesystem::path(folder) / kSettingsFile;
  // A regular file only: a pipe or a link to a device under the settings
  // file's name would hold the library's load.
  if (const std::optional<std::string> text = plat::readRegularFile(settingsPath)) {
    TraceSettings settings = parseSettings(*text);
    config.file = settings.dbgPrint != 0;
    config.debugger = settings.kdPrint != 0;
  }
  if (!folder.empty()) config.logPath = std::filesystem::path(folder) / kLogFile;

  if (config.file) {
    // The first process to trace empties the log; later ones append to it
    // while an earlier tracer lives.
    switch (LogLock::instance().announce(kLogLockWaitMs)) {
      case LogLock::Presence::First:
        truncateLog(config.logPath);
        break;
      case LogLock::Presence::Others:
        break;
      case LogLock::Presence::Failed:
        std::printf("CreateMutex error: %d\n", static_cast<int>(plat::lastError()));
        std::fflush(stdout);
        break;
    }
  } else {
    truncateLog(config.logPath);
  }
  setTraceConfig(config);
  writeBanner();

  // A fresh table holds no board and no in-band object.
  setBoardCount(0);
  if (!allocateBoardTable()) {
    ZdlTrace("failed to allocate ZDL Adapter array\n");
    return 0;
  }
  return 1;
}

int processAttach(const std::filesystem::path& libraryFile) {
  // A folder that is no set-up root is no host: the library starts with no
  // log and scans no driver, so that nothing is created there.
  if (plat::rootState(plat::systemRoot()) != plat::RootState::SetUp) {
    setBoardCount(0);
    return allocateBoardTable() ? 1 : 0;
  }
  // The library's folder as the root's host sees it: the staged library
  // every root loads stands for the root's installed copy, so its log and
  // settings file are the root's own.
  int result = LibZdlInit(plat::hostModuleFolder(libraryFile) / libraryFile.filename());
  ZDL_InitDiagEnv(nullptr, kMaxBoards);
  ZdlTrace("DLL_PROCESS_ATTACH: [EXIT]\n");
  return result;
}

void processDetach() {
  ZdlTrace("DLL_PROCESS_DETACH: [ENTER]\n");
  LibZDLFreeLibrary();
  ZdlTrace("DLL_PROCESS_DETACH: [EXIT]\n");
}

}  // namespace zdl
