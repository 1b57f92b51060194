// The launcher of the graphical front end: one front end per session, a
// splash while it starts, a Java VM created in this process with the front
// end's archive (carried inside the program) as its class path, and the
// front end's main called with the launcher's command-line words.
//
// Results: 0 when main returned and the VM is gone; the failures of the
// table below, each shown in a box first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace svm {

inline constexpr int kExitMisquoted = -1;
inline constexpr int kExitAlreadyRunning = -100;
inline constexpr int kExitNoInstallFolder = 1;
inline constexpr int kExitNoJre = 2;
inline constexpr int kExitNoJvmProc = 3;
inline constexpr int kExitNoMainClass = 4;
inline constexpr int kExtractNotCreated = -101;
inline constexpr int kExtractNotLocked = -102;
inline constexpr int kExtractShortWrite = -103;
inline constexpr int kExtractCorrupted = -104;
inline constexpr int kExtractWritten = 0;
inline constexpr int kExtractKept = 1;

inline constexpr size_t kMaxWords = 256;
inline constexpr const char* kSingleInstanceMutex = "svm_single_user_lock";
inline constexpr const char* kArchiveName = "_svm";
// Every box's title.
inline constexpr const char* kTitle = "Solvanta Manager\u2122";

// The front end's archive as the program carries it: its bytes and the
// size and SHA-256 stamped at build time. No data: the program has none.
struct Archive {
  const uint8_t* data = nullptr;
  size_t size = 0;
  uint8_t sha256[32] = {};
};

struct LaunchSetup {
  std::string programFile;  // the program file's path (Windows or host)
  const Archive* archive = nullptr;
};

// Splits the command line into its words (program path first); false after
// the misquote box.
bool SplitCommandLine(const std::string& line, std::vector<std::string>& words);
// Loads the VM library; 0 with *module set, or 1 or 2 after their box.
int FindJvm(void** module);
// Writes the archive to 'path' (which a fresh name may replace).
int ExtractJar(std::string& path, const Archive* archive);
int StartJavaMain(void* module, const std::string& archivePath, const std::vector<std::string>& words);
int RunLauncher(const std::string& commandLine, const LaunchSetup& setup);

// A box of the launcher (error icon, brought to the front); closes the
// splash once dismissed.
void ShowLauncherMessage(const std::string& text);

// The VM library of a runtime's "bin" folder (Windows path, ending with a
// backslash): "<home>\bin\Server\jvm.dll" stands for <home>/lib/server/libjvm.so.
std::string JvmLibraryFile(const std::string& binFolder);

}  // namespace svm
