#include "encryption/KvtSecBridge.h"

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <utility>
#include <filesystem>
#include <mutex>
#include <string>

#include "mgmtcore/rm_api.h"
#include "plat/export.h"
#include "plat/paths.h"

namespace storage {
namespace {

constexpr size_t kEntryCount = static_cast<size_t>(KvtSecEntry::Count);

// One row per entry, in the order of KvtSecEntry.
constexpr std::array<const char*, kEntryCount> kEntryNames = {
    "KvtSec_LibraryInitialize",
    "KvtSec_LibraryClose",
    "KvtSec_GetErrorString",
    "KvtSec_ListEAdapters",
    "KvtSec_SetSoftwareEncryption",
    "KvtSec_AssociateELun",
    "KvtSec_ExportELunAssociation",
    "KvtSec_GetELunInformation",
    "KvtSec_ListAvailableELuns",
    "KvtSec_ProvisionELun",
    "KvtSec_GetCurrentCryptoParameters",
    "KvtSec_SetCryptoParameters",
    "KvtSec_ListSupportedCryptoParameters",
    "KvtSec_ShredELun",
    "KvtSec_UnprovisionELun",
    "KvtSec_ConfigureKeyManagerClient",
    "KvtSec_GetKeyManagerClientParameters",
    "KvtSec_GetKeyManagerVersion",
    "KvtSec_GetSelectedKeyManagerClient",
    "KvtSec_InitializeKeyManagerClient",
    "KvtSec_ListKeyManagerClients",
    "KvtSec_ChooseKeyManagerClient",
    "KvtSec_GetInfo",
    "KvtSec_ApplyPolicies",
    "KvtSec_ListCurrentPolicies",
    "KvtSec_CreateKey",
    "KvtSec_InstallKey",
    "KvtSec_ListKeys",
    "KvtSec_ListKeyAttributes",
    "KvtSec_ListELunMigrationStatus",
    "KvtSec_PauseELunMigration",
    "KvtSec_ResumeELunMigration",
    "KvtSec_StartELunMigration",
    "KvtSec_StopELunMigration",
};

using StatusCall = int32_t (*)();

std::array<std::atomic<void*>, kEntryCount> g_entries{};
std::atomic<int32_t> g_status{0};

// The folder from its setting, a Windows path text.
bool LibraryFolder(std::string& folder) {
  core::SettingValue<std::string> value = core::ReadText(core::Setting::EncryptionClientFolder);
  if (!value.stored()) return false;
  folder = std::move(value.value);
  return true;
}

void* OpenLibrary(const std::string& folder) {
  for (const char* file : {kKvtSecLibraryFile, kKvtSecStagedLibraryFile}) {
    const std::filesystem::path path = plat::hostPath(folder + "\\" + file);
    if (void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return lib;
  }
  return nullptr;
}

StatusCall StatusEntry(KvtSecEntry entry) { return reinterpret_cast<StatusCall>(KvtSecEntryPoint(entry)); }

}  // namespace

const char* KvtSecEntryName(KvtSecEntry entry) {
  const auto i = static_cast<size_t>(entry);
  return i < kEntryCount ? kEntryNames[i] : "";
}

void* KvtSecEntryPoint(KvtSecEntry entry) {
  const auto i = static_cast<size_t>(entry);
  return i < kEntryCount ? g_entries[i].load() : nullptr;
}

uint32_t LoadKvtSecLibrary() {
  std::lock_guard<std::recursive_mutex> lock(KvtSecLock());
  std::string folder;
  void* lib = LibraryFolder(folder) ? OpenLibrary(folder) : nullptr;
  if (lib == nullptr) {
    // A load that fails leaves no library answering, also after an earlier
    // one that worked (the folder setting changed since).
    for (auto& entry : g_entries) entry.store(nullptr);
    return 1;
  }
  for (size_t i = 0; i < kEntryCount; ++i) g_entries[i].store(dlsym(lib, kEntryNames[i]));
  if (StatusCall init = StatusEntry(KvtSecEntry::LibraryInitialize)) g_status.store(init());
  return 0;
}

std::recursive_mutex& KvtSecLock() {
  static std::recursive_mutex lock;
  return lock;
}

uint32_t CloseKvtSecLibrary() {
  std::lock_guard<std::recursive_mutex> lock(KvtSecLock());
  if (StatusCall close = StatusEntry(KvtSecEntry::LibraryClose)) g_status.store(close());
  return 0;
}

int32_t KvtSecLibraryStatus() { return g_status.load(); }
void SetKvtSecLibraryStatus(int32_t status) { g_status.store(status); }

void ForgetKvtSecLibrary() {
  std::lock_guard<std::recursive_mutex> lock(KvtSecLock());
  for (auto& entry : g_entries) entry.store(nullptr);
  g_status.store(0);
}

}  // namespace storage

KVT_EXPORT RM_STATUS RM_LoadKvtSecLibrary(void) { return storage::LoadKvtSecLibrary(); }

KVT_EXPORT RM_STATUS RM_CloseKvtSecLibrary(void) { return storage::CloseKvtSecLibrary(); }
