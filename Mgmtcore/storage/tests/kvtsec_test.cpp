// Loading and closing the disk-encryption client library: the folder comes
// from the registry, the library's status is kept, and a library without
// entry points still loads.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "encryption/KvtSecBridge.h"
#include "mgmtcore/rm_api.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "testsupport/TempRoot.h"
#include "KvtsecFolder.h"

namespace {

namespace fs = std::filesystem;
using plat::reg::Hive;
using storage::KvtSecEntry;

using storagetest::kClientFolder;

// Lays the client library out as 'file' in the registry's folder.
void InstallClient(const char* builtIn, const char* file) {
  const fs::path folder = plat::hostPath(kClientFolder);
  fs::create_directories(folder);
  fs::create_symlink(kvttest::testBinDir() / builtIn / file, folder / file);
}

void NameFolder(const std::string& folder) {
  ASSERT_EQ(plat::reg::setString(Hive::LocalMachine, storage::kKvtSecKey, storage::kKvtSecFolderValue, folder), 0u);
}

// Each test starts with the bridge as a process of its own would.
class KvtSecLoad : public ::testing::Test {
 protected:
  void SetUp() override { storage::ForgetKvtSecLibrary(); }
};

TEST_F(KvtSecLoad, WithoutAFolderOrALibraryTheLoadFails) {
  struct Case {
    const char* what;
    bool key;
    bool value;
  } cases[] = {{"no key", false, false}, {"no value", true, false}, {"folder without the library", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kvttest::TempRoot root;
    if (c.key) {
      plat::reg::Key key;
      ASSERT_EQ(plat::reg::createKey(Hive::LocalMachine, storage::kKvtSecKey, plat::reg::kAllAccess, key), 0u);
    }
    if (c.value) NameFolder(kClientFolder);
    EXPECT_EQ(RM_LoadKvtSecLibrary(), 1u);
    EXPECT_EQ(storage::KvtSecEntryPoint(KvtSecEntry::LibraryInitialize), nullptr);
    EXPECT_EQ(storage::KvtSecLibraryStatus(), 0);
    EXPECT_EQ(RM_CloseKvtSecLibrary(), 0u);  // nothing to close
  }
}

TEST_F(KvtSecLoad, TheLibraryAnswersAreKeptAndTheLoadSucceedsWhatever) {
  InstallClient("kvtsec_fake", storage::kKvtSecLibraryFile);
  NameFolder(kClientFolder);
  // Load the stand-in first, from the path the bridge will open, to set its
  // answers and read its call counts.
  void* lib = dlopen((plat::hostPath(kClientFolder) / storage::kKvtSecLibraryFile).c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto answers = reinterpret_cast<void (*)(int32_t, int32_t)>(dlsym(lib, "FakeKvtSecAnswers"));
  auto calls = reinterpret_cast<int (*)(int)>(dlsym(lib, "FakeKvtSecCalls"));
  ASSERT_TRUE(answers && calls);
  answers(storage::kKvtSecNotInitialized, 7);

  EXPECT_EQ(RM_LoadKvtSecLibrary(), 0u);
  EXPECT_EQ(calls(0), 1);
  EXPECT_EQ(storage::KvtSecLibraryStatus(), storage::kKvtSecNotInitialized);
  EXPECT_NE(storage::KvtSecEntryPoint(KvtSecEntry::LibraryClose), nullptr);
  EXPECT_NE(storage::KvtSecEntryPoint(KvtSecEntry::ListEAdapters), nullptr);

  EXPECT_EQ(RM_CloseKvtSecLibrary(), 0u);
  EXPECT_EQ(calls(1), 1);
  EXPECT_EQ(storage::KvtSecLibraryStatus(), 7);
  // The table stays filled after the close.
  EXPECT_NE(storage::KvtSecEntryPoint(KvtSecEntry::LibraryInitialize), nullptr);
  dlclose(lib);
}

// A user of the process that loads again after the folder setting changed
// to one without the library reaches no entry of the library loaded before.
TEST_F(KvtSecLoad, AFailedLoadAfterAGoodOneLeavesNoEntry) {
  InstallClient("kvtsec_fake", storage::kKvtSecLibraryFile);
  NameFolder(kClientFolder);
  ASSERT_EQ(RM_LoadKvtSecLibrary(), 0u);
  ASSERT_NE(storage::KvtSecEntryPoint(KvtSecEntry::ListEAdapters), nullptr);
  NameFolder("C:\\Program Files\\Korvat\\NoClient");
  EXPECT_EQ(RM_LoadKvtSecLibrary(), 1u);
  for (uint32_t i = 0; i < static_cast<uint32_t>(KvtSecEntry::Count); ++i) {
    const auto entry = static_cast<KvtSecEntry>(i);
    EXPECT_EQ(storage::KvtSecEntryPoint(entry), nullptr) << storage::KvtSecEntryName(entry);
  }
}

TEST_F(KvtSecLoad, ALibraryWithoutEntryPointsLoadsUnderTheStagedName) {
  InstallClient("kvtsec_bare", storage::kKvtSecStagedLibraryFile);
  NameFolder(kClientFolder);
  EXPECT_EQ(RM_LoadKvtSecLibrary(), 0u);
  for (uint32_t i = 0; i < static_cast<uint32_t>(KvtSecEntry::Count); ++i)
    EXPECT_EQ(storage::KvtSecEntryPoint(static_cast<KvtSecEntry>(i)), nullptr) << i;
  EXPECT_EQ(storage::KvtSecLibraryStatus(), 0);
  EXPECT_EQ(RM_CloseKvtSecLibrary(), 0u);
}

}  // namespace
