// The bridge to the outside disk-encryption client library ("Cryptogate"):
// loading it from the folder the registry names, its KvtSec_ entry points
// and the status of its last call. The command-line program loads it at its
// start (RM_LoadKvtSecLibrary) and closes it at its normal end
// (RM_CloseKvtSecLibrary); nothing else loads it, so in any other process
// every encryption operation finds its entry point missing.
//
// The encryption operations of the local layer (E-adapters, E-LUNs, keys,
// policies, migration) build on this table; they come with the storage
// features.
#pragma once
#include <cstdint>
#include <mutex>

#include "base/Settings.h"

namespace storage {

// HKLM key and value naming the folder of the client library (the setting
// EncryptionClientFolder of base/Settings.def).
inline constexpr const char* kKvtSecKey = core::kEncryptionClientKey;
inline constexpr const char* kKvtSecFolderValue = core::RowOf(core::Setting::EncryptionClientFolder).name;
// The library's file in that folder; the staged tree's name for it is
// tried after the Windows one.
inline constexpr const char* kKvtSecLibraryFile = "Cryptogate.DLL";
inline constexpr const char* kKvtSecStagedLibraryFile = "libCryptogate.so";

// Library statuses the system interprets.
inline constexpr int32_t kKvtSecNotInitialized = -10016;
inline constexpr int32_t kKvtSecMoreEntries = -10017;

// Every entry point of the library, in one table; a name the library lacks
// leaves its slot null.
enum class KvtSecEntry : uint32_t {
  LibraryInitialize,
  LibraryClose,
  GetErrorString,
  ListEAdapters,
  SetSoftwareEncryption,
  AssociateELun,
  ExportELunAssociation,
  GetELunInformation,
  ListAvailableELuns,
  ProvisionELun,
  GetCurrentCryptoParameters,
  SetCryptoParameters,
  ListSupportedCryptoParameters,
  ShredELun,
  UnprovisionELun,
  ConfigureKeyManagerClient,
  GetKeyManagerClientParameters,
  GetKeyManagerVersion,
  GetSelectedKeyManagerClient,
  InitializeKeyManagerClient,
  ListKeyManagerClients,
  ChooseKeyManagerClient,
  GetInfo,
  ApplyPolicies,
  ListCurrentPolicies,
  CreateKey,
  InstallKey,
  ListKeys,
  ListKeyAttributes,
  ListELunMigrationStatus,
  PauseELunMigration,
  ResumeELunMigration,
  StartELunMigration,
  StopELunMigration,
  Count
};

// The exported name of an entry ("KvtSec_ListEAdapters").
const char* KvtSecEntryName(KvtSecEntry entry);
// Its address in the loaded library, or null.
void* KvtSecEntryPoint(KvtSecEntry entry);

// 0 once the library is loaded (whatever its initialisation answered), 1
// when the registry names no folder or the library does not load (the
// table is then empty, whatever an earlier load filled it with).
uint32_t LoadKvtSecLibrary();
// Calls the library's close entry when it has one; always 0. The library
// stays loaded and its table filled.
uint32_t CloseKvtSecLibrary();

// Held around the load, the close and every call of the library.
std::recursive_mutex& KvtSecLock();

// The status of the library's last call (0 at process start).
int32_t KvtSecLibraryStatus();
void SetKvtSecLibraryStatus(int32_t status);

// Tests: the table empty and the status 0, as at process start (a library
// an earlier test loaded stays loaded in the process).
void ForgetKvtSecLibrary();

}  // namespace storage
