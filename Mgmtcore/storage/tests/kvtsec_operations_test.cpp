// The encryption operations over the stand-in client library: the kept
// status, argument checks before anything is sent, record conversions, and
// calls from several threads.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "encryption/KvtSecBridge.h"
#include "encryption/KvtSecOperations.h"
#include "mgmtcore/rm_api.h"
#include "plat/bytes.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "testsupport/TempRoot.h"
#include "KvtsecFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace storage;

using storagetest::kClientFolder;
constexpr uint32_t kMoreEntriesStatus = static_cast<uint32_t>(kKvtSecMoreEntries);

const char* kState = R"({
  "eadapters": [{"id": "ea-1", "port": 1, "path": "\\\\.\\Scsi1:"},
                {"id": "ea-2", "port": 2, "path": "\\\\.\\Scsi2:"},
                {"id": "ea-3", "port": 3, "path": "\\\\.\\Scsi3:"}],
  "eluns": [{"id": "elun-1", "path": "\\\\.\\PhysicalDrive1",
             "ranges": [{"offset": 0, "size": 4096, "physical": "plun-1"}]}],
  "crypto": 16843296,
  "supported": [0, 66080, 999],
  "migrations": [{"physical": "plun-1", "state": 2, "status": 0, "total": 100, "done": 40}]
})";

// The stand-in loaded as the bridge loads it, with its test controls.
class KvtSecOperations : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path folder = plat::hostPath(kClientFolder);
    fs::create_directories(folder);
    std::error_code ec;
    fs::create_symlink(kvttest::testBinDir() / "kvtsec_fake" / kKvtSecLibraryFile, folder / kKvtSecLibraryFile, ec);
    ASSERT_EQ(plat::reg::setString(plat::reg::Hive::LocalMachine, kKvtSecKey, kKvtSecFolderValue, kClientFolder), 0u);
    lib_ = dlopen((folder / kKvtSecLibraryFile).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr) << dlerror();
    answers_ = Control<void (*)(int32_t, int32_t)>("FakeKvtSecAnswers");
    setState_ = Control<void (*)(const char*)>("FakeKvtSecSetState");
    fail_ = Control<void (*)(const char*, int32_t)>("FakeKvtSecFail");
    calls_ = Control<int (*)(const char*)>("FakeKvtSecEntryCalls");
    lastId_ = Control<const char* (*)(const char*)>("FakeKvtSecLastId");
    answers_(0, 0);
    setState_(kState);
    ASSERT_EQ(LoadKvtSecLibrary(), 0u);
  }
  void TearDown() override {
    if (lib_) dlclose(lib_);
  }
  template <class Fn>
  Fn Control(const char* name) {
    return reinterpret_cast<Fn>(dlsym(lib_, name));
  }

  void* lib_ = nullptr;
  void (*answers_)(int32_t, int32_t) = nullptr;
  void (*setState_)(const char*) = nullptr;
  void (*fail_)(const char*, int32_t) = nullptr;
  int (*calls_)(const char*) = nullptr;
  const char* (*lastId_)(const char*) = nullptr;
};

TEST_F(KvtSecOperations, InitialisationFailureAnswersEveryOperation) {
  answers_(kKvtSecNotInitialized, 0);
  ASSERT_EQ(LoadKvtSecLibrary(), 0u);
  const uint32_t refused = static_cast<uint32_t>(kKvtSecNotInitialized);
  int32_t count = 4;
  std::vector<uint8_t> list(4 * kEAdapterRecord);
  EXPECT_EQ(_IntListEAdapters(&count, list.data()), refused);
  EXPECT_EQ(_IntProvisionELun("elun-1"), refused);
  EXPECT_EQ(_IntSetCryptoParams(13), refused) << "the kept status comes before the argument check";
  EXPECT_EQ(_IntInitializeKeyManagerClient(), refused);
  EXPECT_EQ(calls_("ListEAdapters") + calls_("ProvisionELun") + calls_("InitializeKeyManagerClient"), 0);
  EXPECT_STREQ(_IntGetKvtSecErrorString(), "KvtSec library initialization failed.");
}

TEST_F(KvtSecOperations, ShortListAnswersSevenAndOnlyListsGoOn) {
  int32_t count = 1;
  std::vector<uint8_t> adapters(3 * kEAdapterRecord);
  EXPECT_EQ(_IntListEAdapters(&count, adapters.data()), 7u);
  EXPECT_EQ(count, 3);
  std::vector<uint8_t> eluns(4 * kELunIdRecord);
  int32_t lunCount = 4;
  EXPECT_EQ(_IntListELuns(&lunCount, eluns.data()), 0u) << "a list runs after -10017";
  EXPECT_EQ(_IntProvisionELun("elun-1"), 0u);

  count = 1;
  EXPECT_EQ(_IntListEAdapters(&count, adapters.data()), 7u);
  EXPECT_EQ(_IntProvisionELun("elun-1"), kMoreEntriesStatus) << "a non-list operation answers the kept status";

  ASSERT_EQ(LoadKvtSecLibrary(), 0u);
  count = 3;
  ASSERT_EQ(_IntListEAdapters(&count, adapters.data()), 0u);
  const uint8_t* second = adapters.data() + kEAdapterRecord;
  EXPECT_STREQ(reinterpret_cast<const char*>(second), "ea-2");
  EXPECT_EQ(plat::LoadU32(second, 1024), 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(second + 1028), "\\\\.\\Scsi2:");
}

TEST_F(KvtSecOperations, BadArgumentsAreRefusedBeforeTheLibraryIsCalled) {
  const std::string tooLong(129, 'x');
  char key[kELunIdRecord] = {};
  struct Case {
    const char* what;
    uint32_t (*call)(const std::string&, char*);
    const char* entry;
  };
  const Case cases[] = {
      {"crypto index 13", [](const std::string&, char*) { return _IntSetCryptoParams(13); }, "SetCryptoParameters"},
      {"key size 192", [](const std::string&, char* k) { return _IntCreateServerKey(192, k); }, "CreateKey"},
      {"129-byte E-LUN id", [](const std::string& id, char*) { return _IntProvisionELun(id.c_str()); },
       "ProvisionELun"},
      {"129-byte key id",
       [](const std::string& id, char*) {
         int32_t count = 2;
         std::vector<uint8_t> list(2 * kKeyAttributeRecord);
         return _IntListServerKeyAttributes(id.c_str(), &count, list.data());
       },
       "ListKeyAttributes"},
      {"empty E-LUN id", [](const std::string&, char*) { return _IntShredELun(""); }, "ShredELun"},
      {"option 2", [](const std::string&, char*) { return _IntSetSoftwareEncryption("ea-1", 2); },
       "SetSoftwareEncryption"},
      {"1025-byte E-adapter id",
       [](const std::string&, char*) { return _IntSetSoftwareEncryption(std::string(1025, 'a').c_str(), 1); },
       "SetSoftwareEncryption"},
      {"129-byte id of an export",
       [](const std::string& id, char*) { return _IntExportELunAssociation(id.c_str(), "C:\\out.xml"); },
       "ExportELunAssociation"},
      {"129-byte id of a migration list",
       [](const std::string& id, char*) {
         int32_t count = 1;
         std::vector<uint8_t> list(kMigrationRecord);
         return _IntGetELunMigrationStatus(id.c_str(), &count, list.data());
       },
       "ListELunMigrationStatus"},
      {"count 0",
       [](const std::string&, char*) {
         int32_t count = 0;
         uint8_t list[kELunIdRecord];
         return _IntListELuns(&count, list);
       },
       "ListAvailableELuns"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(tooLong, key), 21u) << c.what;
    EXPECT_EQ(calls_(c.entry), 0) << c.what;
  }
}

// Texts that just fit their records go whole: the 128-byte E-LUN id and the
// 1,024-byte E-adapter id are the largest the refusals above let through.
TEST_F(KvtSecOperations, TextsThatFillTheirRecordsAreSentWhole) {
  const std::string lun(128, 'l');
  EXPECT_EQ(_IntProvisionELun(lun.c_str()), 500u) << "no such E-LUN in the stand-in";
  EXPECT_EQ(lastId_("ProvisionELun"), lun);
  ASSERT_EQ(LoadKvtSecLibrary(), 0u);
  const std::string adapter(1024, 'a');
  EXPECT_EQ(_IntSetSoftwareEncryption(adapter.c_str(), 1), 500u);
  EXPECT_EQ(lastId_("SetSoftwareEncryption"), adapter);
}

TEST_F(KvtSecOperations, RecordsAreConverted) {
  int32_t index = -1;
  EXPECT_EQ(_IntGetCryptoParams(&index), 0u);
  EXPECT_EQ(index, 4) << "0x1010220";
  EXPECT_EQ(_IntSetCryptoParams(12), 0u);
  EXPECT_EQ(Control<uint32_t (*)()>("FakeKvtSecCryptoCode")(), 0x2010140u);

  std::vector<uint32_t> supported(3, 77);
  int32_t count = 3;
  EXPECT_EQ(_IntListCryptoParams(&count, supported.data()), 0u);
  EXPECT_EQ(supported, (std::vector<uint32_t>{0, 2, 77})) << "a code outside the table leaves its slot";

  EXPECT_EQ(_IntAssociateELun("", "C:\\assoc.xml"), 0u);
  EXPECT_STREQ(lastId_("AssociateELun"), "") << "no identifier record for an empty id";
  EXPECT_EQ(_IntAssociateELun("elun-1", "C:\\assoc.xml"), 0u);
  EXPECT_STREQ(lastId_("AssociateELun"), "id:elun-1");

  std::vector<uint8_t> info(kELunInfoHeader + 2 * kELunRangeRecord, 0);
  plat::StoreU32(info.data(), 292, 0);
  EXPECT_EQ(_IntGetELunInformation("elun-1", info.data()), 7u);
  EXPECT_EQ(plat::LoadU32(info.data(), 292), 1u) << "the ranges needed";
  ASSERT_EQ(LoadKvtSecLibrary(), 0u);
  plat::StoreU32(info.data(), 292, 2);
  ASSERT_EQ(_IntGetELunInformation("elun-1", info.data()), 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(info.data() + 4), "\\\\.\\PhysicalDrive1");
  EXPECT_EQ(plat::LoadU32(info.data(), 292), 1u);
  EXPECT_EQ(plat::LoadU64(info.data(), 296 + 8), 4096u);
  EXPECT_STREQ(reinterpret_cast<const char*>(info.data() + 296 + 16), "plun-1");

  std::vector<uint8_t> migration(2 * kMigrationRecord);
  count = 2;
  ASSERT_EQ(_IntGetELunMigrationStatus("", &count, migration.data()), 0u);
  EXPECT_EQ(count, 1);
  EXPECT_STREQ(lastId_("ListELunMigrationStatus"), "");
  EXPECT_STREQ(reinterpret_cast<const char*>(migration.data()), "plun-1");
  EXPECT_EQ(plat::LoadU32(migration.data(), 128), 2u);
  EXPECT_EQ(plat::LoadU64(migration.data(), 136), 100u);
  EXPECT_EQ(plat::LoadU64(migration.data(), 144), 40u);

  char key[kELunIdRecord] = {};
  ASSERT_EQ(_IntCreateServerKey(256, key), 0u);
  EXPECT_STREQ(key, "key-256-1");
}

TEST_F(KvtSecOperations, LibraryFailureAnswers500AndKeepsItsText) {
  fail_("ProvisionELun", -10001);
  EXPECT_EQ(_IntProvisionELun("elun-1"), 500u);
  EXPECT_STREQ(_IntGetKvtSecErrorString(), "Not found");
  EXPECT_EQ(_IntShredELun("elun-1"), static_cast<uint32_t>(-10001));
}

TEST_F(KvtSecOperations, ThreadsShareTheLibrary) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i) {
        int32_t count = 3;
        std::vector<uint8_t> adapters(3 * kEAdapterRecord);
        EXPECT_EQ(_IntListEAdapters(&count, adapters.data()), 0u);
        EXPECT_EQ(_IntSetCryptoParams(t % kCryptoIndexCount), 0u);
        if (i % 10 == 0) { EXPECT_EQ(LoadKvtSecLibrary(), 0u); }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
}

TEST(KvtSecMissing, WithoutTheLibraryEveryOperationAnswers501) {
  ForgetKvtSecLibrary();  // as in a process that never loaded it
  kvttest::TempRoot root;
  EXPECT_EQ(LoadKvtSecLibrary(), 1u);
  int32_t count = 2;
  uint8_t list[2 * kELunIdRecord];
  EXPECT_EQ(_IntListELuns(&count, list), 501u);
  EXPECT_STREQ(_IntGetKvtSecErrorString(), "KvtSec library load failed");
}

}  // namespace
