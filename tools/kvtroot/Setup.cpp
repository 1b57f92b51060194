// Prepares a system root: the product key with the install folder, the
// install folder itself with the staged programs and libraries linked into
// it, and the host facts a fresh host starts with.
#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/Settings.h"
#include "kvtroot/Root.h"
#include "plat/host.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/regularfile.h"
#include "plat/root.h"
#include "plat/service.h"
#include "plat/text.h"
#include "simhw/Host.h"

namespace kvtroot {

namespace fs = std::filesystem;
using plat::reg::Hive;

fs::path stageDir() { return plat::executablePath().parent_path(); }

namespace {

// The install folder's folder of the mode tool and the launcher, and the
// program of the same name that lives in it.
constexpr const char* kToolsFolder = "SVManager";

// Link 'target' to 'from', replacing a stale link; a real file put there on
// purpose stays unless 'force'.
void linkFile(const fs::path& from, const fs::path& target, bool force) {
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    if (!force && fs::read_symlink(target, ec) == from) return;
    fs::remove(target, ec);
  } else if (fs::exists(target, ec)) {
    if (!force) return;
    fs::remove(target, ec);
  }
  fs::create_symlink(from, target, ec);
}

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
    // Programs of a folder of their own there (Windows tells "x.exe" from "x").
    if (entry.path().filename() == kToolsFolder) continue;
    linkFile(entry.path(), to / entry.path().filename(), force);
  }
}

// The trace settings files an installed product carries, every trace off:
// the management library's RM.INI and the driver library's LIBZDL.ini
// (whose reader takes every line with a "=" for a setting).
constexpr const char kRmIniText[] =
    "/ Trace and maintenance settings of the management library.\n"
    "/ LOG_MODE selects the traces written to RM.LOG; DBG_MODE the maintenance switches.\n"
    "LOG_MODE=0x0\n"
    "DBG_MODE=0x0\n";
constexpr const char kZdlIniText[] = "DBG_PRINT=0\nKD_PRINT=0\n";

void writeDefaultSettingsFile(const fs::path& path, const char* text) {
  // Made new only: the user's own settings stay, and whatever else stands
  // at the name (a link, dangling or not, a pipe) is neither written
  // through nor waited on.
  const int fd = plat::openRegularFile(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t n = ::write(fd, text, std::strlen(text));
  ::close(fd);
}

// --fresh: everything below the root goes, so that set-up starts from an
// empty host. Only a root is emptied: a folder named by mistake stays whole.
bool startOver(const fs::path& root, plat::RootState state) {
  std::error_code ec;
  // A root set up before the set-up mark existed holds its registry.
  const bool olderRoot = fs::exists(root / "registry", ec);
  if (state == plat::RootState::NotSetUp && !olderRoot && !fs::is_empty(root, ec)) {
    std::fprintf(stderr, "kvtroot: %s is not a system root set up by kvtroot setup: --fresh empties a system root only\n",
                 root.c_str());
    return false;
  }
  if (state == plat::RootState::Absent) return true;
  for (const auto& entry : fs::directory_iterator(root, ec)) {
    fs::remove_all(entry.path(), ec);
    if (ec) {
      std::fprintf(stderr, "kvtroot: cannot empty %s: %s: %s\n", root.c_str(), entry.path().c_str(), ec.message().c_str());
      return false;
    }
  }
  plat::setSystemRoot(root);  // what this process read of the root is gone with it
  std::printf("System root %s emptied: set-up starts over\n", root.c_str());
  return true;
}

// --serve ADDRESS [--port PORT]: an address literal and a port of the
// agent's setting.
bool serveOptions(const SetupOptions& options, uint16_t* port) {
  in6_addr bytes{};
  if (inet_pton(AF_INET, options.serveAddress.c_str(), &bytes) != 1 &&
      inet_pton(AF_INET6, options.serveAddress.c_str(), &bytes) != 1) {
    std::fprintf(stderr, "kvtroot: --serve %s: an IPv4 or IPv6 address was expected\n", options.serveAddress.c_str());
    return false;
  }
  const core::SettingRow& row = core::RowOf(core::Setting::AgentPort);
  *port = core::ReadDword(core::Setting::AgentPort).value;
  if (options.agentPort.empty()) return true;
  unsigned value = 0;
  const char* last = options.agentPort.data() + options.agentPort.size();
  const auto [end, ec] = std::from_chars(options.agentPort.data(), last, value);
  // The agent starts no server below 1024.
  if (ec != std::errc() || end != last || value < 1024 || value > row.maximum) {
    std::fprintf(stderr, "kvtroot: --port %s: a port from 1024 to %u was expected\n", options.agentPort.c_str(), row.maximum);
    return false;
  }
  *port = static_cast<uint16_t>(value);
  return true;
}

// The host's agent serves the remote requests of other hosts on its own
// address, as the host this root stands for.
void serveRemoteRequests(plat::reg::Batch& batch, const std::string& address, uint16_t port) {
  batch.setDword(plat::kProductKey, core::RowOf(core::Setting::RemoteRequestMode).name, 1);
  batch.setDword(plat::kProductKey, core::RowOf(core::Setting::AgentPort).name, port);
  batch.setMultiString(plat::kHostFactsKey, core::RowOf(core::Setting::HostAddresses).name, {address});
  batch.setDword(plat::kHostFactsKey, core::RowOf(core::Setting::BindToHostAddress).name, 1);
}

// The adapters of a root set up before stay as they are.
void keptLab() {
  const simhw::Lab lab = simhw::currentLab();
  std::printf("Lab \"%s\" kept: %zu adapters\n", lab.name.c_str(), lab.adapters.size());
}

// The Java runtime of this machine: JAVA_HOME, else the home of the "java"
// found on PATH (a folder holding lib/server/libjvm.so); empty when none.
fs::path javaHome() {
  std::error_code ec;
  auto isHome = [&](const fs::path& home) { return fs::exists(home / "lib" / "server" / "libjvm.so", ec); };
  if (const char* env = std::getenv("JAVA_HOME"); env && *env && isHome(env)) return env;
  const char* path = std::getenv("PATH");
  for (std::string_view rest = path ? path : ""; !rest.empty();) {
    const size_t colon = rest.find(':');
    const fs::path java = fs::path(std::string(rest.substr(0, colon))) / "java";
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (!fs::exists(java, ec)) continue;
    const fs::path home = fs::canonical(java, ec).parent_path().parent_path();
    if (!ec && isHome(home)) return home;
  }
  return {};
}

// The major version a runtime's "release" file names ("17" by default).
std::string javaMajorVersion(const fs::path& home) {
  std::FILE* f = std::fopen((home / "release").c_str(), "r");
  std::string major = "17";
  if (!f) return major;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    unsigned v = 0;
    if (std::sscanf(line, "JAVA_VERSION=\"%u", &v) == 1) major = std::to_string(v);
  }
  std::fclose(f);
  return major;
}

// The machine's Java runtime as this host's registered one: its home linked
// below the root, and the JavaSoft values that name it (values already
// there stay).
void registerJavaRuntime(plat::reg::Batch& batch) {
  const fs::path home = javaHome();
  if (home.empty() || plat::reg::keyExists(Hive::LocalMachine, core::kJavaRuntimeKey)) return;
  const std::string version = javaMajorVersion(home);
  const std::string windowsHome = "C:\\Program Files\\Java\\jdk-" + version;
  std::error_code ec;
  const fs::path link = plat::hostPath(windowsHome);
  fs::create_directories(link.parent_path(), ec);
  if (!fs::exists(fs::symlink_status(link, ec))) fs::create_directory_symlink(home, link, ec);
  batch.setString(core::kJavaRuntimeKey, "CurrentVersion", version);
  batch.setString(std::string(core::kJavaRuntimeKey) + "\\" + version, "JavaHome", windowsHome);
}

// The tools the installer and the mode action find in the install folder's
// "SVManager" folder.
void linkTools(const fs::path& installHost, bool force) {
  std::error_code ec;
  const fs::path folder = installHost / kToolsFolder;
  if (fs::is_symlink(fs::symlink_status(folder, ec))) fs::remove(folder, ec);  // the program's link of an older set-up
  fs::create_directories(folder, ec);
  for (const char* program : {"Modeset", "SVManager"}) {
    const fs::path from = stageDir() / program;
    if (fs::exists(from, ec)) linkFile(from, folder / program, force);
  }
}

// The converged-adapter interface service, which the installation registers
// with the suite's programs; the agent starts it when the host has converged
// adapters (its name is the agent's and the device watch's).
constexpr const char* kInterfaceServiceName = "Korvat Management Interface Library v2";

// Registered once: a root set up again keeps the service as it is.
void registerInterfaceService(const std::string& install) {
  if (plat::svc::exists(kInterfaceServiceName)) return;
  plat::svc::Config c;
  c.name = kInterfaceServiceName;
  c.displayName = kInterfaceServiceName;
  c.commandLine = "\"" + install + "Common\\NODA2Service.exe\"";
  c.startType = plat::svc::kDemandStart;
  if (const plat::Status s = plat::svc::install(c); s != plat::err::kSuccess)
    std::fprintf(stderr, "kvtroot: cannot register the service \"%s\" (error %u)\n", kInterfaceServiceName, s);
}

}  // namespace

int setup(const SetupOptions& options) {
  const fs::path root = plat::systemRoot();
  const plat::RootState state = plat::rootState(root);
  // A mark that is no plain file (a link to a file elsewhere, a folder, a
  // pipe) is refused before anything is written: set-up would otherwise
  // write the mark through it, or hang on the pipe.
  if (state == plat::RootState::Unreadable || state == plat::RootState::MarkNotFile) {
    std::fprintf(stderr, "%s\n", plat::rootRefusal("kvtroot", root, state).c_str());
    return plat::kRootRefusedExitCode;
  }
  // A lab the set-up cannot lay out leaves the root as it was.
  std::optional<simhw::Lab> fileLab;
  if (const int rc = checkNamedLab(options, &fileLab); rc != 0) return rc;
  if (options.fresh && !startOver(root, state)) return 1;
  std::error_code ec;
  fs::create_directories(root, ec);
  uint16_t agentPort = 0;
  if (!options.serveAddress.empty() && !serveOptions(options, &agentPort)) return 2;
  // A root set up before keeps its adapters (their settings, virtual
  // ports, firmware), the settings and every file; set-up adds only what is
  // missing. A lab named on the command line replaces the adapters.
  const bool setUpBefore = simhw::hasLab();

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
  if (!options.serveAddress.empty()) serveRemoteRequests(batch, options.serveAddress, agentPort);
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
  registerJavaRuntime(batch);
  if (plat::Status s = batch.commit(); s != 0) {
    std::fprintf(stderr, "kvtroot: cannot write the registry of %s (error %u)\n", root.c_str(), s);
    return 1;
  }
  reportRegistryDamage();
  fs::path installHost = plat::hostPath(install);
  linkFiles(stageDir(), installHost, options.force);
  linkFiles(stageDir() / "Common", installHost / "Common", options.force);
  linkTools(installHost, options.force);
  registerInterfaceService(install);
  writeDefaultSettingsFile(installHost / "RM.INI", kRmIniText);
  writeDefaultSettingsFile(installHost / "Common" / "LIBZDL.ini", kZdlIniText);
  if (setUpBefore)
    std::printf("System root %s was set up before: its adapters, settings and files are kept, only what was missing "
                "is added (kvtroot setup --fresh starts over); install folder %s\n",
                root.c_str(), install.c_str());
  else
    std::printf("System root %s prepared; install folder %s\n", root.c_str(), install.c_str());
  int rc = provisionSecureKeys();
  if (rc == 0) {
    const bool labNamed = !options.labFile.empty() || !options.generated.empty();
    const std::string problem = setUpBefore ? simhw::labProblem() : std::string();
    if (setUpBefore && !labNamed && problem.empty()) {
      keptLab();
    } else {
      if (!problem.empty() && !labNamed) std::printf("%s: the built-in lab is laid out again\n", problem.c_str());
      rc = setupLab(fileLab, options.generated);
    }
  }
  // Only a complete host is one the programs run on.
  std::string markError;
  if (rc == 0 && !plat::markRootSetUp(&markError)) {
    std::fprintf(stderr, "kvtroot: cannot mark the root as set up: %s\n", markError.c_str());
    rc = 1;
  }
  if (rc == 0 && !options.serveAddress.empty())
    std::printf("Its agent serves remote management on %s port %u: start it with KVT_SYSTEM_ROOT=%s Hostagent -debug\n",
                options.serveAddress.c_str(), agentPort, root.c_str());
  for (const std::string& value : leftAlone) {
    std::fprintf(stderr, "kvtroot: %s may stand on a line that could not be read; it is left as it is: mend the line and run kvtroot setup again\n",
                 value.c_str());
  }
  return rc != 0 ? rc : leftAlone.empty() ? 0 : 1;
}

}  // namespace kvtroot
