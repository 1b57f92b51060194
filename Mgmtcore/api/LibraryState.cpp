// The folders of a started library (api/LibraryState.h), set by the start
// of either management library and read by operations at any time.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "api/LibraryState.h"
#include "base/Settings.h"
#include "plat/paths.h"
#include "plat/registry.h"

namespace api {
namespace {

constexpr size_t kRepositoryFolderChars = 255;
constexpr const char* kRepositoryName = "Korvat Repository\\";
constexpr const char* kDefaultInstallTail = "\\Program Files\\Korvat\\Util\\";

std::mutex gFoldersMu;
std::string gInstallFolder;
std::string gRepositoryFolder;

std::string FindInstallFolder(size_t installBytes) {
  plat::reg::Key key;
  if (plat::reg::createKey(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::reg::kAllAccess, key) ==
      plat::err::kSuccess)
    key.close();
  const std::optional<std::string> setting = core::InstallFolderSetting();
  if (setting && setting->size() < installBytes) return *setting;
  return plat::windowsFolder().substr(0, 2) + kDefaultInstallTail;
}

}  // namespace

void SetUpLibraryFolders(size_t installBytes) {
  const std::string install = FindInstallFolder(installBytes);
  const std::string repository = (install + kRepositoryName).substr(0, kRepositoryFolderChars);
  {
    std::lock_guard<std::mutex> lock(gFoldersMu);
    gInstallFolder = install;
    gRepositoryFolder = repository;
  }
  std::error_code ec;
  std::filesystem::create_directory(plat::hostPath(repository), ec);  // exists already, or no rights
}

std::string InstallFolder() {
  std::lock_guard<std::mutex> lock(gFoldersMu);
  return gInstallFolder;
}

std::string RepositoryFolder() {
  std::lock_guard<std::mutex> lock(gFoldersMu);
  return gRepositoryFolder;
}

}  // namespace api
