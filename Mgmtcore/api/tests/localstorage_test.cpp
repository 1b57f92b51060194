// The local dump operations over doubles of the dump layer's routines (the
// wide folder, the core dump's fallback; dumplayer_test runs the list over
// the dump layer itself) and the disk-encryption pass-throughs over the
// absent library and a recording bridge.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "api/DumpRoutines.h"
#include "api/EncryptionBridge.h"
#include "base/RmSettings.h"
#include "base/Trace.h"
#include "plat/registry.h"
#include "testsupport/TempRoot.h"

namespace {

constexpr HBA_WWN kStoragePort{{0x10, 0, 0, 0x1f, 0x2b, 0x01, 0x01, 0x01}};

class LocalDumps : public ::testing::Test {
 protected:
  void TearDown() override { api::ResetDumpRoutines(); }
};

TEST_F(LocalDumps, FixedFolderStubsAndDefaults) {
  EXPECT_EQ(LRM_SetDumpDirectory(kStoragePort, "D:\\Elsewhere"), 2u);
  EXPECT_EQ(LRM_SetDumpDirectory(kStoragePort, nullptr), 2u);
  EXPECT_EQ(LRM_RetrieveFATDump(), 0u) << "no converged controller";
  EXPECT_EQ(LRM_Get_VK_EventLogConfigDataAll(kStoragePort, nullptr), 4u);
  EXPECT_EQ(LRM_Set_VK_EventLogConfigDataModule(kStoragePort, nullptr), 4u);
}

TEST_F(LocalDumps, WideFolderFallsBackAndRefusesWhatDoesNotFit) {
  const std::u16string fallback = u"\\Program Files\\Korvat\\Util\\Dump";
  char16_t small[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(LRM_GetDumpDirectoryW(kStoragePort, small, 4), 191u);
  EXPECT_EQ(std::u16string(small, 4), u"xxxx");

  char16_t folder[300] = {};
  plat::reg::Batch(plat::reg::Hive::LocalMachine).deleteValue(plat::kProductKey, plat::kInstallDirValue).commit();
  EXPECT_EQ(LRM_GetDumpDirectoryW(kStoragePort, folder, 300), 0u) << "no install folder";
  EXPECT_EQ(std::u16string(folder), fallback);

  apitest::InstallProduct();
  const std::u16string installed = u"C:\\Program Files\\Korvat\\SVManager\\Dump";
  EXPECT_EQ(LRM_GetDumpDirectoryW(kStoragePort, folder, 300), 0u);
  EXPECT_EQ(std::u16string(folder), installed);
  // Too small for the install folder, large enough for the fixed one.
  EXPECT_EQ(LRM_GetDumpDirectoryW(kStoragePort, folder, static_cast<uint32_t>(installed.size())), 0u);
  EXPECT_EQ(std::u16string(folder), fallback);
}

TEST_F(LocalDumps, CoreDumpOfAPortThatIsNotLocalTakesTheDeadControllerPath) {
  struct Row {
    uint32_t core, dead, result;
    bool deadAsked;
  };
  for (const Row& r : {Row{190, 0, 0, true}, Row{190, 249, 249, true}, Row{0, 7, 0, false}, Row{9, 0, 9, false}}) {
    bool asked = false;
    api::DumpRoutines d;
    d.generateCoreDump = [&](const uint8_t*, const char*) { return r.core; };
    d.retrieveCoreFromDeadBoard = [&](const uint8_t*, const char* name) {
      asked = std::string(name) == "core.dmp";
      return r.dead;
    };
    api::InstallDumpRoutines(d);
    EXPECT_EQ(LRM_GenerateCoreDump(kStoragePort, "core.dmp"), r.result) << r.core;
    EXPECT_EQ(asked, r.deadAsked) << r.core;
  }
}

// ---- encryption ----------------------------------------------------------------

// Calls an RM_ encryption operation with null and zero arguments.
template <class... Args>
uint32_t CallWith(RM_STATUS (*op)(RM_HostAddr, HBA_WWN, Args...), RM_HostAddr host) {
  return op(host, HBA_WWN{}, Args{}...);
}

struct EncryptionRow {
  const char* name;
  api::EncryptionOperation op;
  uint32_t (*call)(RM_HostAddr);
};

const std::vector<EncryptionRow>& EncryptionRows() {
  static const std::vector<EncryptionRow> rows = {
#define KVT_ENCRYPTION_OPERATION(name, parameters, arguments, fields) \
  {#name, api::EncryptionOperation::name, [](RM_HostAddr h) { return CallWith(RM_##name, h); }},
#include "api/EncryptionOperations.def"
#undef KVT_ENCRYPTION_OPERATION
      {"InitializeKeyManagerClient", api::EncryptionOperation::InitializeKeyManagerClient,
       [](RM_HostAddr h) { return CallWith(RM_InitializeKeyManagerClient, h); }},
  };
  return rows;
}

constexpr RM_HostAddr kStorageCim{0xFE, 0, 5988, {10, 0, 0, 7}};
constexpr RM_HostAddr kStorageTcp{0xFF, 0, 23333, {10, 0, 0, 2}};
constexpr RM_HostAddr kStorageThisHost{};

TEST(Encryption, EveryOperationIsServedHereWhateverTheAddress) {
  ASSERT_EQ(EncryptionRows().size(), 31u);
  for (const auto& row : EncryptionRows())
    for (const RM_HostAddr& host : {kStorageCim, kStorageTcp, kStorageThisHost}) EXPECT_EQ(row.call(host), 501u) << row.name;
  EXPECT_STREQ(RM_GetKvtSecErrorString(kStorageTcp, kStoragePort), "KvtSec library load failed");
  EXPECT_STREQ(RM_GetKvtSecErrorString(kStorageCim, kStoragePort), "KvtSec library load failed");

  // Each operation reaches the bridge routine of its own name.
  std::vector<api::EncryptionOperation> reached;
  api::EncryptionBridge bridge;
  bridge.run = [&](const api::EncryptionCall& call) {
    reached.push_back(call.op);
    return 0u;
  };
  api::InstallEncryptionBridge(bridge);
  for (const auto& row : EncryptionRows()) {
    reached.clear();
    EXPECT_EQ(row.call(kStorageCim), 0u) << row.name;
    EXPECT_EQ(reached, std::vector<api::EncryptionOperation>{row.op}) << row.name;
    EXPECT_STREQ(api::EncryptionOperationName(row.op), row.name);
  }
  api::ResetEncryptionBridge();
}

TEST(Encryption, ArgumentsReachTheBridgeAsGiven) {
  api::EncryptionCall seen;
  api::EncryptionBridge bridge;
  bridge.run = [&](const api::EncryptionCall& call) {
    seen = call;
    return 7u;
  };
  api::InstallEncryptionBridge(bridge);
  int32_t count = 2;
  char list[16];
  EXPECT_EQ(RM_ListServerKeyAttributes(kStorageTcp, kStoragePort, "key-1", &count, list), 7u);
  EXPECT_EQ(seen.op, api::EncryptionOperation::ListServerKeyAttributes);
  EXPECT_STREQ(seen.text, "key-1");
  EXPECT_EQ(seen.count, &count);
  EXPECT_EQ(seen.record, list);
  EXPECT_EQ(RM_CreateServerKey(kStorageCim, kStoragePort, 3, "label"), 7u);
  EXPECT_EQ(seen.value, 3);
  EXPECT_STREQ(seen.text, "label");
  api::ResetEncryptionBridge();
}

class EncryptionTrace : public apitest::StartedLibrary {};

TEST_F(EncryptionTrace, TheTraceHoldsOnlyTheOperationsName) {
  const auto folder = apitest::InstallProduct();
  core::OpenRmLogFile();
  core::RmIniSettings.LOG_MODE = core::kLogEntry;
  RM_ApplyPolicy(kStorageTcp, kStoragePort, "C:\\keys\\policy-secret.xml");
  RM_CreateServerKey(kStorageTcp, kStoragePort, 1, "KEY-TEXT-SECRET");
  RM_InstallServerKeys(kStorageThisHost, kStoragePort, "C:\\keys\\server-secret.pem");
  core::RmIniSettings.LOG_MODE = 0;
  core::CloseRmLogFile();
  const std::string log = kvttest::readFile(folder / "RM.LOG");
  for (const char* name : {"RM_ApplyPolicy", "RM_CreateServerKey", "RM_InstallServerKeys"})
    EXPECT_NE(log.find(name), std::string::npos) << log;
  EXPECT_EQ(log.find("secret"), std::string::npos) << log;
  EXPECT_EQ(log.find("SECRET"), std::string::npos) << log;
  EXPECT_EQ(log.find("RM_ApplyPolicy:"), std::string::npos) << "the bare name, no colon";
}

}  // namespace
