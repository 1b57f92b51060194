// Prepares a system root: the product key with the install folder, the
// install folder itself with the staged programs and libraries linked into
// it, and the host facts a fresh host starts with.
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/Settings.h"
#include "kvtroot/Root.h"
#include "plat/host.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "plat/text.h"

namespace kvtroot {

namespace fs = std::filesystem;
using plat::reg::Hive;

fs::path stageDir() { return plat::executablePath().parent_path(); }

namespace {

// Link every program and library of 'from' into 'to' (replacing stale
// links). Only executable files are linked: a log or settings file a process
// left in the staged folder (LIBZDL.LOG, written beside the library) belongs
// to no host, and a link to it would make every root trace into one shared
// file.
void linkFiles(const fs::path& from, const fs::path& to, bool force) {
  std::error_code ec;
  fs::create_directories(to, ec);
  for (const auto& entry : fs::directory_iterator(from, ec)) {
    if (!entry.is_regular_file()) continue;
    if ((entry.status().permissions() & fs::perms::owner_exec) == fs::perms::none) continue;
    fs::path target = to / entry.path().filename();
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
      if (!force && fs::read_symlink(target, ec) == entry.path()) continue;
      fs::remove(target, ec);
    } else if (fs::exists(target, ec)) {
      if (!force) continue;  // a real file put there on purpose stays
      fs::remove(target, ec);
    }
    fs::create_symlink(entry.path(), target, ec);
  }
}

// The trace settings file an installed product carries: every trace off.
void writeDefaultSettingsFile(const fs::path& path) {
  std::error_code ec;
  if (fs::exists(path, ec)) return;  // the user's own settings stay
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return;
  std::fputs("/ Trace and maintenance settings of the management library.\n"
             "/ LOG_MODE selects the traces written to RM.LOG; DBG_MODE the maintenance switches.\n"
             "LOG_MODE=0x0\n"
             "DBG_MODE=0x0\n",
             f);
  std::fclose(f);
}

}  // namespace

int setup(const SetupOptions& options) {
  fs::path root = plat::systemRoot();
  std::string install = core::InstallFolderSetting().value_or(plat::kDefaultInstallFolder);
  plat::reg::Batch batch(Hive::LocalMachine);
  // A value whose line could not be read is left as it stands: a default
  // written over it would hide what the administrator set.
  std::vector<std::string> leftAlone;
  auto mayWrite = [&](const char* key, const char* name) {
    if (!plat::reg::valueUnreadable(Hive::LocalMachine, key, name)) return true;
    leftAlone.push_back(plat::format("the value \"%s\" of [%s]", name, key));
    return false;
  };
  if (mayWrite(plat::kProductKey, plat::kInstallDirValue)) batch.setString(plat::kProductKey, plat::kInstallDirValue, install);
  std::string name;
  if (!options.computerName.empty()) {
    batch.setString(plat::kHostFactsKey, "ComputerName", options.computerName);
  } else if (!plat::computerName(name) && mayWrite(plat::kHostFactsKey, "ComputerName")) {
    batch.setString(plat::kHostFactsKey, "ComputerName", "KVTHOST");
  }
  // Operating settings of a fresh host: secure management off, remote
  // management and changes allowed. Values already there stay.
  for (const char* name : {"SecureMgmt", "LocalModeOnly", "Appro"}) {
    if (!plat::reg::getDword(Hive::LocalMachine, plat::kProductKey, name) && mayWrite(plat::kProductKey, name)) {
      batch.setDword(plat::kProductKey, name, 0);
    }
  }
  // The defaults the command-line program writes into a missing CIM
  // credentials file (kvtucim.dll); the registry hive is owner-only.
  using core::kCimDefaultsKey;
  if (!plat::reg::keyExists(Hive::LocalMachine, kCimDefaultsKey)) {
    const std::pair<const char*, const char*> defaults[] = {
        {"UserName", "ridu"}, {"Password", "ridu"}, {"NameSpace", "root/korvat"}, {"PortNumber", "5989"}};
    for (const auto& [value, text] : defaults) {
      if (mayWrite(kCimDefaultsKey, value)) batch.setString(kCimDefaultsKey, value, text);
    }
  }
  if (plat::Status s = batch.commit(); s != 0) {
    std::fprintf(stderr, "kvtroot: cannot write the registry of %s (error %u)\n", root.c_str(), s);
    return 1;
  }
  reportRegistryDamage();
  fs::path installHost = plat::hostPath(install);
  linkFiles(stageDir(), installHost, options.force);
  linkFiles(stageDir() / "Common", installHost / "Common", options.force);
  writeDefaultSettingsFile(installHost / "RM.INI");
  std::printf("System root %s prepared; install folder %s\n", root.c_str(), install.c_str());
  int rc = provisionSecureKeys();
  if (rc == 0) rc = setupLab(options.labFile, options.generated);
  for (const std::string& value : leftAlone) {
    std::fprintf(stderr, "kvtroot: %s may stand on a line that could not be read; it is left as it is: mend the line and run kvtroot setup again\n",
                 value.c_str());
  }
  return rc != 0 ? rc : leftAlone.empty() ? 0 : 1;
}

}  // namespace kvtroot
