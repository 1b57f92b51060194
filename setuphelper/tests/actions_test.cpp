// The installer actions through the staged library, loaded as an installer
// loads it and called by name.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plat/clock.h"
#include "plat/dialog.h"
#include "plat/fileattributes.h"
#include "plat/handles.h"
#include "plat/host.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "plat/service.h"
#include "plat/versionblock.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "testsupport/TempRoot.h"

namespace {

namespace fs = std::filesystem;
namespace reg = plat::reg;
namespace svc = plat::svc;
constexpr reg::Hive kHklm = reg::Hive::LocalMachine;

class Actions : public testing::Test {
 protected:
  void SetUp() override {
    library_ = ::dlopen((kvttest::stageDir() / "Common" / "libSetuphelper.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << ::dlerror();
    recorderLog_ = plat::rootPath("recorder.log");
    ::setenv("KVT_RECORDER_LOG", recorderLog_.c_str(), 1);
  }
  void TearDown() override {
    if (library_) ::dlclose(library_);
  }
  template <class F>
  F* Export(const char* name) {
    void* symbol = ::dlsym(library_, name);
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<F*>(symbol);
  }
  uint32_t Call(const char* name) { return Export<uint32_t()>(name)(); }
  uint32_t Call(const char* name, const char* a) { return Export<uint32_t(const char*)>(name)(a); }
  uint32_t Call(const char* name, const char* a, uint32_t n) { return Export<uint32_t(const char*, uint32_t)>(name)(a, n); }
  uint32_t Call(const char* name, const char* a, const char* b) {
    return Export<uint32_t(const char*, const char*)>(name)(a, b);
  }
  uint32_t Call(const char* name, const char* a, const char* b, const char* c) {
    return Export<uint32_t(const char*, const char*, const char*)>(name)(a, b, c);
  }
  uint32_t Call(const char* name, const char* a, const char* b, uint32_t n) {
    return Export<uint32_t(const char*, const char*, uint32_t)>(name)(a, b, n);
  }
  // A Windows program path that runs the recorder.
  static void LinkRecorder(const std::string& windowsPath) {
    const fs::path link = plat::hostPath(windowsPath);
    fs::create_directories(link.parent_path());
    fs::create_symlink(kvttest::helperPath("setuphelper_recorder"), link);
  }
  std::string Recorded() const { return kvttest::readFile(recorderLog_); }

  void* library_ = nullptr;
  fs::path recorderLog_;
};

TEST_F(Actions, TheLibraryHasItsTwentyFiveExportsAndItsVersionBlock) {
  for (const char* name :
       {"CheckDriverVersion", "DeleteDirectory", "GetAdapterCount", "InitPing", "InstallService", "IsQuentaMgrRunning",
        "IsFerrowMgrRunning", "IsZelvaportRunning", "IsDrosselRunning", "OkToInstallHbaApiInSystemDir",
        "QueryUserForMgmtMode", "RegisterComServer", "RemoveLocMacKey", "RemoveRegistryKey", "RemoveRegistryValue",
        "SetLocMacRegistryString", "SetLocMacRegistryValue", "SetPing", "SetRegistryString", "SetRegistryValue",
        "StartStopService", "UninitInstallSettings", "UninstallService", "UninstallWindowsWebLaunch",
        "UnregisterComServer"})
    EXPECT_NE(::dlsym(library_, name), nullptr) << name;
  const auto blocks = plat::readVersionBlocks(kvttest::stageDir() / "Common" / "libSetuphelper.so");
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].fileDescription, "Solvanta Manager Installer Helper");
  EXPECT_EQ(blocks[0].companyName, "Korvat");
}

TEST_F(Actions, RegistryActionsAnswerTheirWritesError) {
  EXPECT_EQ(Call("SetRegistryString", "SVManager", "Empty", ""), 0u);
  reg::Key key;
  ASSERT_EQ(reg::openKey(kHklm, "SOFTWARE\\Korvat\\SVManager", reg::kRead, key), 0u);
  uint32_t type = 0, size = 99;
  ASSERT_EQ(reg::queryValue(key, "Empty", &type, nullptr, &size), 0u);
  EXPECT_EQ(type, reg::kSz);
  EXPECT_EQ(size, 1u);  // the narrow view's terminator: nothing stored
  EXPECT_EQ(Call("SetRegistryValue", "SVManager", "Number", 7u), 0u);
  EXPECT_EQ(reg::getDword(kHklm, "SOFTWARE\\Korvat\\SVManager", "Number"), 7u);
  EXPECT_EQ(Call("SetLocMacRegistryString", "SOFTWARE\\Other\\Key", "Text", "abc"), 0u);
  EXPECT_EQ(reg::getString(kHklm, "SOFTWARE\\Other\\Key", "Text"), "abc");
  EXPECT_EQ(Call("SetLocMacRegistryValue", "SOFTWARE\\Other\\Key", "N", 9u), 0u);
  EXPECT_EQ(Call("InitPing"), 0u);
  EXPECT_EQ(Export<uint32_t(uint32_t)>("SetPing")(3), 0u);
  EXPECT_EQ(reg::getDword(kHklm, "SOFTWARE\\Korvat\\SVManager\\Ping", "MaxPingCount"), 100u);
  EXPECT_EQ(reg::getDword(kHklm, "SOFTWARE\\Korvat\\SVManager\\Ping", "PingCount"), 3u);

  // A refused write, a missing value, a key with subkeys.
  ASSERT_EQ(reg::injectWriteFault("Refused", plat::err::kAccessDenied), 0u);
  EXPECT_EQ(Call("SetRegistryValue", "SVManager", "Refused", 1u), plat::err::kAccessDenied);
  EXPECT_EQ(Call("SetRegistryString", "SVManager", "Refused", "x"), plat::err::kAccessDenied);
  EXPECT_EQ(Call("RemoveRegistryValue", "SVManager", "Number"), 0u);
  EXPECT_EQ(Call("RemoveRegistryValue", "SVManager", "Number"), plat::err::kFileNotFound);
  EXPECT_EQ(Call("RemoveRegistryValue", "Nowhere", "Number"), plat::err::kFileNotFound);
  EXPECT_EQ(Call("RemoveRegistryKey", "SVManager"), plat::err::kAccessDenied);
  EXPECT_EQ(Call("RemoveRegistryKey", "SVManager\\Ping"), 0u);
  EXPECT_FALSE(reg::keyExists(kHklm, "SOFTWARE\\Korvat\\SVManager\\Ping"));
  EXPECT_EQ(Call("RemoveLocMacKey", "SOFTWARE\\Other", "Key"), 0u);
  EXPECT_FALSE(reg::keyExists(kHklm, "SOFTWARE\\Other\\Key"));
}

svc::Config Dummy(const char* name, uint32_t startType, uint32_t delayMs) {
  svc::Config c;
  c.name = name;
  c.commandLine = "dummy.exe";
  c.startType = startType;
  c.dummy = {true, delayMs, 0};
  return c;
}

TEST_F(Actions, AServiceInstalledSecondsLaterIsFound) {
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  const uint64_t start = clock.tickMs();
  bool installed = false;
  const uint64_t hook = plat::onClockAdvance([&] {
    if (!installed && clock.tickMs() >= start + 3000) installed = svc::install(Dummy("Late", svc::kAutoStart, 0)) == 0;
  });
  EXPECT_EQ(Call("StartStopService", "Late", 0u), 0u);
  plat::removeClockAdvance(hook);
  EXPECT_TRUE(installed);
  svc::StatusInfo status;
  ASSERT_EQ(svc::queryStatus("Late", status), 0u);
  EXPECT_NE(status.state, svc::kStopped);
  // Never there: the error after the 41st look, 20 s of waits.
  const uint64_t before = clock.tickMs();
  EXPECT_EQ(Call("StartStopService", "Never", 0u), plat::err::kServiceDoesNotExist);
  EXPECT_EQ(clock.tickMs() - before, 40u * 500u);
}

TEST_F(Actions, AStopSeenOnTheLastLookCounts) {
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  for (const auto& [delay, result] : std::vector<std::pair<uint32_t, uint32_t>>{{15000, 0}, {15001, 1}}) {
    const std::string name = "Slow" + std::to_string(delay);
    ASSERT_EQ(svc::install(Dummy(name.c_str(), svc::kDemandStart, delay)), 0u);
    ASSERT_EQ(svc::start(name), 0u);
    clock.advance(delay);
    EXPECT_EQ(Call("StartStopService", name.c_str(), 1u), result) << delay;
  }
  // A demand-start service is not started.
  ASSERT_EQ(svc::install(Dummy("OnDemand", svc::kDemandStart, 0)), 0u);
  EXPECT_EQ(Call("StartStopService", "OnDemand", 0u), 0u);
  svc::StatusInfo status;
  ASSERT_EQ(svc::queryStatus("OnDemand", status), 0u);
  EXPECT_EQ(status.state, svc::kStopped);
}

TEST_F(Actions, ProgramsRunWithTheirOptionsAndTheirExitCodesAreNotLookedAt) {
  LinkRecorder("C:\\Svc\\agent");
  EXPECT_EQ(Call("InstallService", "C:\\Svc\\agent.exe", 1u), 0u);
  EXPECT_EQ(Call("InstallService", "C:\\Svc\\agent.exe", 0u), 0u);
  EXPECT_EQ(Call("UninstallService", "C:\\Svc\\agent.exe"), 0u);
  EXPECT_EQ(Call("RegisterComServer", "C:\\Svc\\AGENT.EXE"), 0u);
  EXPECT_EQ(Call("UnregisterComServer", "C:\\Svc\\agent.exe"), 0u);
  const std::string cwd = fs::current_path().string();
  EXPECT_EQ(Recorded(), "/install /auto | " + cwd + "\n/install | " + cwd + "\n/remove | " + cwd + "\n/regserver | " +
                            cwd + "\n/unregserver | " + cwd + "\n");
  EXPECT_EQ(Call("InstallService", "C:\\Svc\\missing.exe", 0u), plat::err::kFileNotFound);
}

TEST_F(Actions, ComLibrariesAreCalledByTheirExports) {
  fs::create_directories(plat::hostPath("C:\\Com"));
  fs::create_symlink(kvttest::testBinDir() / "libsetuphelper_comserver.so", plat::hostPath("C:\\Com\\server.dll"));
  fs::create_symlink(kvttest::stageDir() / "Common" / "libkvtplatform.so", plat::hostPath("C:\\Com\\plain.dll"));
  EXPECT_EQ(Call("RegisterComServer", "C:\\Com\\control.ocx"), 1u);
  EXPECT_EQ(Call("RegisterComServer", "C:\\Com\\missing.dll"), 2u);
  EXPECT_EQ(Call("RegisterComServer", "C:\\Com\\plain.dll"), 3u);
  EXPECT_EQ(Call("RegisterComServer", "C:\\Com\\server.dll"), 0u);
  EXPECT_STREQ(::getenv("KVT_COMSERVER_REGISTERED"), "1");
  EXPECT_EQ(Call("UnregisterComServer", "C:\\Com\\server.dll"), 0x80004005u);
}

TEST_F(Actions, TheModeToolRunsInTheInstallFolderAndIsWaitedFor) {
  EXPECT_EQ(Call("QueryUserForMgmtMode"), 2u);  // the key is made, the folder is not there
  EXPECT_TRUE(reg::keyExists(kHklm, plat::kProductKey));
  EXPECT_EQ(Call("UninstallWindowsWebLaunch"), 2u);
  ASSERT_EQ(reg::setString(kHklm, plat::kProductKey, "SVManagerDir", plat::kDefaultInstallFolder), 0u);
  LinkRecorder(std::string(plat::kDefaultInstallFolder) + "SVManager\\modeset");
  LinkRecorder(std::string(plat::kDefaultInstallFolder) + "WebLaunch\\WSUninstall");
  EXPECT_EQ(Call("QueryUserForMgmtMode"), 0u);
  EXPECT_EQ(Call("UninstallWindowsWebLaunch"), 0u);
  const std::string install = plat::hostPath("C:\\Program Files\\Korvat\\SVManager").string();
  EXPECT_EQ(Recorded(), "-zelvaport | " + install + "\nsilent | " + fs::current_path().string() + "\n");
}

TEST_F(Actions, TheWebLaunchUninstallerNeedsTheProductKey) { EXPECT_EQ(Call("UninstallWindowsWebLaunch"), 1u); }

TEST_F(Actions, DriversOlderThanTheirRuleAreReported) {
  struct Row {
    const char* driver;
    const char* version;
    uint32_t result;
  };
  const Row rows[] = {
      {"kvtstor", "x-1.1a7", 1},       {"KVTSTOR", "x-1.1a8", 0},  {"kvtstor", "x-1.2a0", 0},
      {"kvtsli2", "a-b-2.20a7", 3},    {"kvtsli2", "a-b-2.20x8", 0}, {"gn6nds35", "d-5.10a5", 2},
      {"kvtstor", "", 0},              {"kvtfc", "x-0.1a1", 0},
  };
  for (const Row& row : rows) {
    simhw::Lab lab = simhw::defaultLab();
    for (simhw::Adapter& adapter : lab.adapters)
      for (simhw::Port& port : adapter.ports)
        for (simhw::Function& f : port.functions)
          if (f.kind == simhw::FunctionKind::Fc) {
            f.driver = row.driver;
            f.driverVersion = row.version;
          }
    simhw::prepareRoot(lab);
    EXPECT_EQ(Call("CheckDriverVersion"), row.result) << row.driver << " " << row.version;
  }
}

TEST_F(Actions, TheAdapterCountIsThePortsAnsweringTheProbe) {
  simhw::prepareRoot(simhw::defaultLab());
  uint32_t fcPorts = 0;
  for (const simhw::Adapter& adapter : simhw::currentLab().adapters)
    for (const simhw::Port& port : adapter.ports)
      for (const simhw::Function& f : port.functions)
        fcPorts += f.kind == simhw::FunctionKind::Fc || f.kind == simhw::FunctionKind::Fcoe;
  ASSERT_GT(fcPorts, 0u);
  EXPECT_EQ(Call("GetAdapterCount"), fcPorts);
}

TEST_F(Actions, TheHbaApiLibraryMayReplaceOnlyTheMakersOwn) {
  const fs::path file = plat::hostPath(plat::systemFolder() + "\\hbaapi.dll");
  EXPECT_EQ(Call("OkToInstallHbaApiInSystemDir"), 1u);  // none there
  fs::create_directories(file.parent_path());
  struct Row {
    std::vector<std::string> companies;  // one block each
    uint32_t result;
  };
  const Row rows[] = {{{}, 1}, {{"KORVAT Inc"}, 1}, {{"Other Co", "korvat"}, 1}, {{"Other Co"}, 0}, {{"Korva"}, 0}};
  for (const Row& row : rows) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "library bytes";
    for (const std::string& company : row.companies) out << plat::versionBlockText({"040904b0", "HBA API", "HBA API", company, "", ""});
    out.close();
    EXPECT_EQ(Call("OkToInstallHbaApiInSystemDir"), row.result) << row.companies.size();
  }
}

// The peak memory of this process from now on (VmHWM after a reset).
struct PeakMemory {
  PeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }
  static size_t Kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6));
    return 0;
  }
  const size_t before = Kib();
};

// A library of any size is read in pieces: its block at the end of 256 MiB
// (a sparse file) costs no more memory than a small one.
TEST_F(Actions, TheHbaApiLibraryIsReadInPieces) {
  const fs::path file = plat::hostPath(plat::systemFolder() + "\\hbaapi.dll");
  fs::create_directories(file.parent_path());
  for (const auto& [company, result] : std::vector<std::pair<std::string, uint32_t>>{{"Korvat", 1}, {"Other Co", 0}}) {
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.seekp((256 << 20) - 1);
      out << plat::versionBlockText({"040904b0", "HBA API", "HBA API", company, "", ""});
    }
    const PeakMemory peak;
    EXPECT_EQ(Call("OkToInstallHbaApiInSystemDir"), result) << company;
    EXPECT_LT(PeakMemory::Kib(), peak.before + 32 * 1024) << company;
  }
}

TEST_F(Actions, ConflictingProgramsAreSeenByTheirWindowOrMutex) {
  EXPECT_EQ(Call("IsZelvaportRunning"), 0u);
  plat::ui::registerTopLevelWindow("KORVAT SVManager Utility");
  EXPECT_EQ(Call("IsZelvaportRunning"), 1u);
  EXPECT_EQ(Call("IsQuentaMgrRunning"), 0u);
  plat::ui::registerTopLevelWindow("KORVAT Quenta Manager");
  EXPECT_EQ(Call("IsQuentaMgrRunning"), 1u);
  EXPECT_EQ(Call("IsFerrowMgrRunning"), 0u);
  EXPECT_EQ(Call("IsDrosselRunning"), 0u);
  plat::Handle mutex = plat::createMutex("Global\\DROSSEL_STARTUP_MUTEX", false);
  EXPECT_EQ(Call("IsDrosselRunning"), 1u);
  plat::closeHandle(mutex);
}

TEST_F(Actions, DeleteDirectoryKeepsSystemFilesAndNeverFollowsALink) {
  auto make = [](const char* windowsPath, const char* content = "x") {
    const fs::path p = plat::hostPath(windowsPath);
    fs::create_directories(p.parent_path());
    std::ofstream(p) << content;
  };
  make("C:\\Tree\\a.txt");
  make("C:\\Tree\\Keep\\Deep\\system.dat");
  make("C:\\Tree\\Keep\\other.txt");
  make("C:\\Tree\\Gone\\b.txt");
  make("C:\\Outside\\precious.txt");
  ASSERT_TRUE(plat::setFileAttributes("C:\\Tree\\Keep\\Deep\\system.dat", plat::kAttributeSystem));
  ASSERT_TRUE(plat::setFileAttributes("C:\\Tree\\a.txt", plat::kAttributeReadOnly));
  fs::create_directory_symlink(plat::hostPath("C:\\Outside"), plat::hostPath("C:\\Tree\\Gone\\link"));
  const fs::path cwd = fs::current_path();

  EXPECT_EQ(Call("DeleteDirectory", "C:\\Tree"), 0u);
  EXPECT_TRUE(fs::exists(plat::hostPath("C:\\Tree\\Keep\\Deep\\system.dat")));
  EXPECT_FALSE(fs::exists(plat::hostPath("C:\\Tree\\Keep\\other.txt")));
  EXPECT_FALSE(fs::exists(plat::hostPath("C:\\Tree\\a.txt")));
  EXPECT_FALSE(fs::exists(plat::hostPath("C:\\Tree\\Gone")));
  EXPECT_TRUE(fs::exists(plat::hostPath("C:\\Outside\\precious.txt")));
  EXPECT_EQ(fs::current_path(), cwd);

  make("C:\\Plain.txt");
  fs::create_directories(plat::hostPath("C:\\Sys"));
  ASSERT_TRUE(plat::setFileAttributes("C:\\Sys", plat::kAttributeSystem));
  EXPECT_EQ(Call("DeleteDirectory", "C:\\Missing"), 3u);
  EXPECT_EQ(Call("DeleteDirectory", "C:\\Plain.txt"), 20u);
  EXPECT_EQ(Call("DeleteDirectory", "C:\\Tree\\Gone"), 3u);
  EXPECT_EQ(Call("DeleteDirectory", "C:\\Sys"), 101u);
  EXPECT_EQ(Call("DeleteDirectory", "C:\\"), 100u);
  EXPECT_EQ(fs::current_path(), cwd);
  EXPECT_EQ(Call("DeleteDirectory", "C:\\Plain.txt\\x"), 3u);
}

// A folder outside the root, gone with the test.
struct OutsideFolder {
  OutsideFolder() : path(plat::systemRoot().parent_path() / (plat::systemRoot().filename().string() + "-outside")) {
    fs::create_directories(path);
  }
  ~OutsideFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path Make(const std::string& relative) const {
    const fs::path file = path / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "outside";
    return file;
  }
  fs::path path;
};

void Link(const fs::path& target, const std::string& windowsPath) {
  const fs::path link = plat::hostPath(windowsPath);
  fs::create_directories(link.parent_path());
  fs::create_symlink(target, link);
}

// A link anywhere on the way to the folder named leads nowhere: nothing
// outside the tree is deleted, and the link itself stays.
TEST_F(Actions, DeleteDirectoryFollowsNoLinkOnTheWay) {
  struct Row {
    const char* path;
    const char* link;    // a link to the outside folder
    const char* inside;  // the outside file the path would reach
  };
  const Row rows[] = {
      {"C:\\parentlink\\sub", "C:\\parentlink", "sub/file.txt"},
      {"C:\\a\\b\\parentlink\\sub\\deeper", "C:\\a\\b\\parentlink", "sub/deeper/file.txt"},
      {"C:\\dirlink", "C:\\dirlink", "file.txt"},
  };
  for (const Row& row : rows) {
    OutsideFolder outside;
    const fs::path file = outside.Make(row.inside);
    Link(outside.path, row.link);
    EXPECT_EQ(Call("DeleteDirectory", row.path), 20u) << row.path;
    EXPECT_TRUE(fs::exists(file)) << row.path;
    EXPECT_TRUE(fs::is_symlink(plat::hostPath(row.link))) << row.path;
    fs::remove(plat::hostPath(row.link));
  }
}

// No path names no folder: the current one is not emptied.
TEST_F(Actions, DeleteDirectoryWithoutAPathDeletesNothing) {
  const fs::path folder = plat::hostPath("C:\\Work");
  fs::create_directories(folder / "sub");
  std::ofstream(folder / "sub" / "file.txt") << "x";
  const fs::path cwd = fs::current_path();
  fs::current_path(folder);
  EXPECT_EQ(Call("DeleteDirectory", nullptr), 3u);
  EXPECT_EQ(Call("DeleteDirectory", ""), 3u);
  fs::current_path(cwd);
  EXPECT_TRUE(fs::exists(folder / "sub" / "file.txt"));
}

TEST_F(Actions, TheOldSettingsFileOfTheSystemFolderIsRemoved) {
  EXPECT_EQ(Call("UninitInstallSettings"), 2u);
  const fs::path file = plat::hostPath(plat::systemFolder() + "\\win_os\\win_osrm.dll");
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "x";
  EXPECT_EQ(Call("UninitInstallSettings"), 0u);
  EXPECT_FALSE(fs::exists(file));
}

// The file of this system folder only: one reached through a link is left.
TEST_F(Actions, TheOldSettingsFileIsNeverReachedThroughALink) {
  struct Row {
    std::string link;    // below the system folder, to the outside folder
    std::string inside;  // the outside file it would reach
  };
  const std::string system = plat::systemFolder();
  const Row rows[] = {
      {system + "\\win_os", "win_osrm.dll"},
      {system, "win_os/win_osrm.dll"},
      {system + "\\win_os\\win_osrm.dll", "file.dll"},
  };
  for (const Row& row : rows) {
    OutsideFolder outside;
    const fs::path file = outside.Make(row.inside);
    fs::remove_all(plat::hostPath(system));
    Link(row.inside == "file.dll" ? file : outside.path, row.link);
    EXPECT_EQ(Call("UninitInstallSettings"), 2u) << row.link;
    EXPECT_TRUE(fs::exists(file)) << row.link;
  }
}

}  // namespace
