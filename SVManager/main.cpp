// The launcher of the graphical front end.
#include <filesystem>
#include <string>

#include "launcher/Archives.h"
#include "plat/paths.h"
#include "plat/process.h"
#include "plat/root.h"
#include "plat/versionblock.h"

KVT_VERSION_BLOCK(kvt_version_block, "040904b0", "Solvanta Manager Application", "Solvanta Manager", "Korvat", "", "");

namespace {

// The command line as Windows gives it to a program: words holding a blank
// (or none at all) in quotes.
std::string CommandLine(int argc, char** argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    const std::string word = argv[i];
    if (i) line += ' ';
    line += word.empty() || word.find_first_of(" \t") != std::string::npos ? "\"" + word + "\"" : word;
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  plat::requireSetUpRoot();
  // The program file as it was started (a root's link is that root's copy).
  const std::string started = argc > 0 ? argv[0] : "";
  const std::filesystem::path program =
      started.find('/') != std::string::npos ? std::filesystem::absolute(started) : plat::executablePath();
  const int rc = svm::RunLauncher(CommandLine(argc, argv), {plat::windowsPath(program), &svm::kProductArchive});
  plat::exitProcessWithCode(static_cast<uint32_t>(rc));
}
