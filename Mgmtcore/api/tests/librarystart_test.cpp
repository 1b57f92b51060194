// RM_InitLib and RM_ExitLib over prepared hosts: the secure-management
// setting, the start's failures, the settings and folders it makes, and
// the count that keeps a library started while a user holds it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "ApiTestSupport.h"
#include "api/LibraryState.h"
#include "cim/CimHostTable.h"
#include "base/RmSettings.h"
#include "mgmtcore/rm_api.h"
#include "plat/eventlog.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "remote/secure/SecureKeys.h"
#include "remote/transport/OobCache.h"
#include "simhw/Cna.h"
#include "simhw/Faults.h"

namespace {

namespace fs = std::filesystem;

class LibraryStart : public ::testing::Test {
 protected:
  void SetUp() override {
    apitest::PrepareHost();
    install_ = plat::hostPath(plat::kDefaultInstallFolder);
  }
  void TearDown() override {
    while (api::LibraryStartCount() > 0) RM_ExitLib();
    api::InstallAdapterStartSteps({});
    simhw::faults::clear();
  }
  bool LogWritten() const { return fs::exists(install_ / "RM.LOG"); }
  fs::path install_;
};

struct SettingRow {
  const char* name;
  std::optional<uint32_t> secureMgmt;  // nullopt: no value
  bool administrator;
  bool asText;  // the value written as a text (another registry type)
  uint32_t status;
  bool warned;  // the event log tells that the setting is unreadable
};

void PrintTo(const SettingRow& r, std::ostream* os) { *os << r.name; }

class SecureMgmtSetting : public LibraryStart, public ::testing::WithParamInterface<SettingRow> {};

TEST_P(SecureMgmtSetting, DecidesTheStartStatus) {
  const SettingRow& r = GetParam();
  // The installation's secure-management keys (readable by administrators
  // only), as set-up provisions them.
  ASSERT_EQ(remote::secure::ProvisionSecureKeys(false), 0u);
  if (r.secureMgmt && r.asText)
    plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, "SecureMgmt", std::to_string(*r.secureMgmt));
  else if (r.secureMgmt)
    apitest::SetSecureMgmt(*r.secureMgmt);
  else
    plat::reg::Batch(plat::reg::Hive::LocalMachine).deleteValue(plat::kProductKey, "SecureMgmt").commit();
  apitest::SetAdministrator(r.administrator);

  EXPECT_EQ(RM_InitLib(), r.status);
  if (r.status == 65) {
    EXPECT_EQ(api::LibraryStartCount(), 0) << "a refused start is not counted";
    EXPECT_FALSE(LogWritten()) << "a refused start writes no trace log";
    return;
  }
  EXPECT_EQ(api::LibraryStartCount(), 1);
  EXPECT_TRUE(LogWritten());
  bool warned = false;
  for (const auto& record : plat::evt::readLog())
    warned = warned || record.eventId == api::kEventSecureMgmtUnreadable;
  EXPECT_EQ(warned, r.warned);
  uint32_t mode = 9;
  ASSERT_EQ(RM_GetSecureMgmtConfig(&mode), 0u);
  EXPECT_EQ(mode, r.secureMgmt == 1u && !r.asText ? 1u : 0u) << "the setting read, whatever became of the keys";
}

INSTANTIATE_TEST_SUITE_P(Values, SecureMgmtSetting,
                         ::testing::Values(SettingRow{"absent", std::nullopt, false, false, 200, true},
                                           SettingRow{"off_administrator", 0u, true, false, 0, false},
                                           SettingRow{"on", 1u, true, false, 0, false},
                                           // The key file is for administrators; only the setting
                                           // decides the start: 0 (the program answers 181).
                                           SettingRow{"on_not_administrator", 1u, false, false, 0, false},
                                           SettingRow{"two_is_unreadable", 2u, false, false, 200, true},
                                           SettingRow{"text_is_unreadable", 1u, true, true, 200, true},
                                           SettingRow{"off_not_administrator", 0u, false, false, 65, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A caller on a folder that is no set-up root (a Java VM started on a
// mistyped KVT_SYSTEM_ROOT) is answered 30, uncounted, and nothing is made
// there; on the host's root the library starts.
TEST_F(LibraryStart, AFolderThatIsNoSetUpRootIsRefusedUncountedAndLeftEmpty) {
  const fs::path host = plat::systemRoot();
  const fs::path folder = host / "not-a-root";
  plat::setSystemRoot(folder);
  EXPECT_EQ(RM_InitLib(), 30u);
  EXPECT_EQ(api::LibraryStartCount(), 0);
  EXPECT_TRUE(fs::is_empty(folder));
  plat::setSystemRoot(host);
  EXPECT_EQ(RM_InitLib(), 0u);
  EXPECT_TRUE(LogWritten());
}

TEST_F(LibraryStart, HbaApiLibraryThatFailsToLoadGivesOneAndTheStartGoesOn) {
  simhw::faults::failOpen("\\\\.\\KvtHbaApi", 5 /* access denied */);
  testing::internal::CaptureStdout();
  EXPECT_EQ(RM_InitLib(), 1u);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("\nRM_InitLib: Error loading HbaApi"), std::string::npos) << out;
  EXPECT_TRUE(CimLookupTableExists()) << "the later steps ran";
}

TEST_F(LibraryStart, SemaphoresThatCannotBeCreatedGiveOne) {
  api::AdapterStartSteps steps;
  steps.createHbaSemaphores = [] { return int32_t{1}; };
  api::InstallAdapterStartSteps(steps);
  testing::internal::CaptureStdout();
  EXPECT_EQ(RM_InitLib(), 1u);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("\nRM_InitLib: Error creating semaphores."),
            std::string::npos);
}

TEST_F(LibraryStart, SettingsFileReplacesTheMailboxSizes) {
  std::ofstream(install_ / "RM.INI") << "// sizes\nINSIZER=0x40\noutsizew=256\nFILLBYTE=0xA5\n";
  ASSERT_EQ(RM_InitLib(), 0u);
  EXPECT_EQ(core::RmIniSettings.INSIZER.load(), 64u);
  EXPECT_EQ(core::RmIniSettings.OUTSIZER.load(), 128u);
  EXPECT_EQ(core::RmIniSettings.INSIZEW.load(), 32u);
  EXPECT_EQ(core::RmIniSettings.OUTSIZEW.load(), 256u);
  EXPECT_EQ(core::RmIniSettings.FILLBYTE.load(), 0xA5);
}

TEST_F(LibraryStart, RepositoryFolderIsCreatedBesideTheInstallFolder) {
  ASSERT_EQ(RM_InitLib(), 0u);
  EXPECT_EQ(api::RepositoryFolder(), std::string(plat::kDefaultInstallFolder) + "Korvat Repository\\");
  EXPECT_TRUE(fs::is_directory(install_ / "Korvat Repository"));
}

TEST_F(LibraryStart, WithoutInstallFolderTheWindowsDriveDefaultIsUsed) {
  plat::reg::Batch(plat::reg::Hive::LocalMachine).deleteValue(plat::kProductKey, plat::kInstallDirValue).commit();
  ASSERT_EQ(RM_InitLib(), 0u);
  EXPECT_EQ(api::RepositoryFolder(), "C:\\Program Files\\Korvat\\Util\\Korvat Repository\\");
}

TEST_F(LibraryStart, ExitWithoutStartGives1011AndChangesNothing) {
  EXPECT_EQ(RM_ExitLib(), 1011u);
  EXPECT_EQ(api::LibraryStartCount(), 0);
  EXPECT_FALSE(CimLookupTableExists());
  ASSERT_EQ(RM_InitLib(), 0u) << "a start after it is a first start";
  EXPECT_TRUE(CimLookupTableExists());
}

// Every exit deletes the CIM host table and stops the client transport;
// only the last one closes the semaphores. Users still holding a start get
// statuses, not a crash.
TEST_F(LibraryStart, EveryExitStopsTheTransportAndTheCimTableTheLastClosesTheSemaphores) {
  int closes = 0;
  api::AdapterStartSteps steps;
  steps.closeHbaSemaphores = [&closes] {
    ++closes;
    return int32_t{0};
  };
  api::InstallAdapterStartSteps(steps);
  ASSERT_EQ(RM_InitLib(), 0u);
  ASSERT_EQ(RM_InitLib(), 0u);
  EXPECT_EQ(api::LibraryStartCount(), 2);

  EXPECT_EQ(RM_ExitLib(), 0u) << "the first exit stops the running transport";
  EXPECT_EQ(api::LibraryStartCount(), 1);
  EXPECT_EQ(closes, 0) << "the semaphores stay open";
  EXPECT_FALSE(CimLookupTableExists());
  CIMCredentials entry{};
  std::strcpy(entry.IpAddress, "10.1.2.3");
  EXPECT_EQ(RM_HandleCimHostEntry(&entry, RM_CIM_ENTRY_ADD), 1u) << "a CIM call fails with a status";
  EXPECT_EQ(InitOOBTransport(), 0u) << "the client transport was stopped";
  EXPECT_EQ(ExitOOBTransport(), 0u);
  ASSERT_EQ(RM_InitLib(), 0u) << "a start while the count is above zero rebuilds nothing";
  EXPECT_FALSE(CimLookupTableExists());

  EXPECT_EQ(RM_ExitLib(), 1011u) << "the transport is no longer running";
  EXPECT_EQ(RM_ExitLib(), 1011u);
  EXPECT_EQ(api::LibraryStartCount(), 0);
  EXPECT_EQ(closes, 1) << "the exit that reaches zero closes them";
  EXPECT_EQ(RM_ExitLib(), 1011u);
  EXPECT_EQ(closes, 1);
}

// A process that exits the library and starts it again sees the hardware
// of the later start: a board added in between is this host's, one removed
// is not, and a converged controller that was dead then live is served.
TEST_F(LibraryStart, AStartAfterTheLastExitFindsTheHardwareAsItIsThen) {
  auto labOf = [](bool secondFc) {
    simhw::LabBuilder b;
    b.convergedAdapter("cna0", 1, false);
    b.function(0, simhw::FunctionKind::Iscsi).ids.deviceId = 0x0722;
    b.function(0, simhw::FunctionKind::Nic).ids.deviceId = 0xE220;
    b.fcAdapter("fc0", 0xE200, 1);
    if (secondFc) b.fcAdapter("fc1", 0xE200, 1);
    return b.build();
  };
  auto wwnOf = [](const simhw::Lab& lab, const std::string& adapter) {
    HBA_WWN w{};
    for (const auto& a : lab.adapters)
      if (a.id == adapter)
        for (const auto& f : a.ports[0].functions) {
          if (f.kind == simhw::FunctionKind::Fc) std::copy(f.fc.wwpn.begin(), f.fc.wwpn.end(), w.wwn);
          if (f.kind == simhw::FunctionKind::Nic) std::copy(f.mac.begin(), f.mac.end(), w.wwn);
        }
    return w;
  };
  auto isLocal = [](const HBA_WWN& w) {
    uint32_t local = 2;
    EXPECT_EQ(RM_IsLocalHBA(w, &local), 0u);
    return local;
  };
  const simhw::Lab withTwo = labOf(true);
  const HBA_WWN fc1 = wwnOf(withTwo, "fc1");

  struct Start {
    bool secondFc;
    bool deadController;
    uint32_t fc1Local;
    uint32_t convergedLocal;
  };
  const Start starts[] = {
      {false, true, 0, 0},  // the dead controller's functions are not served
      {true, false, 1, 1},  // fc1 added, the controller replaced by a live one
      {true, false, 1, 1},  // and again
      {false, false, 0, 1},  // fc1 removed
  };
  for (size_t i = 0; i < std::size(starts); ++i) {
    const Start& s = starts[i];
    const simhw::Lab lab = apitest::PrepareHost(labOf(s.secondFc));
    if (s.deadController)
      simhw::cna::updateControllerState("cna0", [](nlohmann::json& m) { m["coreDump"]["chipState"] = 1; });
    ASSERT_EQ(RM_InitLib(), 0u) << i;
    EXPECT_EQ(isLocal(wwnOf(lab, "fc0")), 1u) << i;
    EXPECT_EQ(isLocal(fc1), s.fc1Local) << i;
    EXPECT_EQ(isLocal(wwnOf(lab, "cna0")), s.convergedLocal) << i;
    ASSERT_EQ(RM_ExitLib(), 0u) << i;
  }
}

TEST_F(LibraryStart, LaterStartsRepeatOnlyTheSettingCheck) {
  plat::reg::Batch(plat::reg::Hive::LocalMachine).deleteValue(plat::kProductKey, "SecureMgmt").commit();
  ASSERT_EQ(RM_InitLib(), 200u);
  EXPECT_EQ(RM_InitLib(), 0u) << "the unreadable setting no longer shows";
  apitest::SetSecureMgmt(0);
  apitest::SetAdministrator(false);
  EXPECT_EQ(RM_InitLib(), 65u) << "refused although the library is started";
  EXPECT_EQ(api::LibraryStartCount(), 2);
}

}  // namespace
