#include "encryption/KvtSecOperations.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "base/Trace.h"
#include "encryption/KvtSecBridge.h"
#include "plat/bytes.h"

namespace storage {
namespace {

constexpr uint32_t kOk = 0;
constexpr uint32_t kMoreData = 7;
constexpr uint32_t kBadArgument = 21;
constexpr uint32_t kInternalCallFailed = 28;
constexpr uint32_t kNoMemory = 35;
constexpr uint32_t kLibraryFailed = 500;
constexpr uint32_t kEntryMissing = 501;

constexpr uint32_t kCryptoCodes[kCryptoIndexCount] = {0,         0x10210,   0x10220,   0x1010210, 0x1010220,
                                                      0x10010,   0x10020,   0x10120,   0x10140,   0x2010010,
                                                      0x2010020, 0x2010120, 0x2010140};
constexpr uint32_t kCodeMask = 0xFFFFFF;

// Library-side records.
constexpr uint32_t kLibId = 132;          // u32 length, text 128
constexpr uint32_t kLibAdapterId = 1032;  // u32 0, u32 length, text 1024
constexpr uint32_t kEAdapterIdText = 1024;
constexpr uint32_t kLibEAdapter = 1548;   // u32, u32 id length, id, u32 port at 1032, path at 1036
constexpr uint32_t kLibRange = 152;       // u64 offset, u64 size, 4 bytes, physical id at 20
constexpr uint32_t kLibVersion = 104;     // u32, text 100
constexpr uint32_t kLibInfo = 268;        // text 256, three u32
constexpr uint32_t kLibKey = 1028;        // u32 length, text at 4
constexpr uint32_t kLibAttribute = 520;   // u32 name length, name at 4, u32 value length at 68, value at 72
constexpr uint32_t kLibMigration = 184;
constexpr uint32_t kOsPathText = 256;
constexpr uint32_t kRangeCountOffset = 292;

using Bytes = std::vector<uint8_t>;

// An identifier record of a caller's text; false when it does not fit.
bool IdRecord(const char* text, Bytes* record) {
  const size_t n = std::strlen(text);
  if (n > kELunIdRecord) return false;
  record->assign(kLibId, 0);
  plat::StoreU32(record->data(), 0, static_cast<uint32_t>(n));
  std::memcpy(record->data() + 4, text, n);
  return true;
}

bool Empty(const char* text) { return text == nullptr || text[0] == '\0'; }

// Copies a text of 'length' bytes (bounded by both sides) and ends it.
void CopyCounted(char* to, uint32_t room, const uint8_t* from, uint32_t length, uint32_t fromRoom) {
  const uint32_t n = std::min({length, fromRoom, room - 1});
  std::memcpy(to, from, n);
  to[n] = '\0';
}
// Copies a text up to its terminator (bounded by both sides) and ends it.
void CopyText(char* to, uint32_t room, const uint8_t* from, uint32_t fromRoom) {
  CopyCounted(to, room, from, static_cast<uint32_t>(strnlen(reinterpret_cast<const char*>(from), fromRoom)), fromRoom);
}

template <class Fn>
Fn Entry(KvtSecEntry entry) {
  return reinterpret_cast<Fn>(KvtSecEntryPoint(entry));
}

// Steps 1 and 2 of every operation; no value when it may go on.
std::optional<uint32_t> Refusal(KvtSecEntry entry, bool list) {
  const int32_t kept = KvtSecLibraryStatus();
  if (kept != 0 && !(list && kept == kKvtSecMoreEntries)) return static_cast<uint32_t>(kept);
  if (KvtSecEntryPoint(entry) == nullptr) return kEntryMissing;
  return std::nullopt;
}

// Runs the library call with its traces; its result becomes the kept status.
template <class Call>
int32_t Invoke(KvtSecEntry entry, Call&& call) {
  if (core::LogOn(core::kLogEncryption))
    core::LogPrintf(core::RmLogFile.load(), "\nCalling %s: ", KvtSecEntryName(entry));
  const int32_t result = call();
  if (core::LogOn(core::kLogEncryption)) core::LogPrintf(core::RmLogFile.load(), "eStatus=%d", result);
  SetKvtSecLibraryStatus(result);
  return result;
}

uint32_t Answer(int32_t result) {
  if (result == 0) return kOk;
  return result == kKvtSecMoreEntries ? kMoreData : kLibraryFailed;
}

using Lock = std::lock_guard<std::recursive_mutex>;

// One call on one identifier record (provision, shred, unprovision,
// migration steps).
uint32_t OnIdentifier(KvtSecEntry entry, const char* lun) {
  Lock lock(KvtSecLock());
  if (auto refused = Refusal(entry, false)) return *refused;
  Bytes id;
  if (Empty(lun) || !IdRecord(lun, &id)) return kBadArgument;
  auto fn = Entry<int32_t (*)(const void*)>(entry);
  return Answer(Invoke(entry, [&] { return fn(id.data()); }));
}

// One call on a file path or another text the library takes as it is.
uint32_t OnText(KvtSecEntry entry, const char* text) {
  Lock lock(KvtSecLock());
  if (auto refused = Refusal(entry, false)) return *refused;
  if (Empty(text)) return kBadArgument;
  auto fn = Entry<int32_t (*)(const char*)>(entry);
  return Answer(Invoke(entry, [&] { return fn(text); }));
}

// The list pattern: the library fills 'records' of 'size' bytes for the
// caller's capacity; 'convert' copies entry i on success.
template <class Call, class Convert>
uint32_t OnList(KvtSecEntry entry, int32_t* count, void* list, uint32_t size, Call&& call, Convert&& convert) {
  if (count == nullptr || list == nullptr || *count <= 0) return kBadArgument;
  Bytes records;
  try {
    records.assign(static_cast<size_t>(*count) * size, 0);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  uint32_t n = static_cast<uint32_t>(*count);
  const int32_t result = Invoke(entry, [&] { return call(&n, records.data()); });
  if (result == 0) {
    n = std::min<uint32_t>(n, static_cast<uint32_t>(*count));
    for (uint32_t i = 0; i < n; ++i) convert(i, records.data() + static_cast<size_t>(i) * size);
    *count = static_cast<int32_t>(n);
  } else {
    *count = result == kKvtSecMoreEntries ? static_cast<int32_t>(n) : 0;
  }
  return Answer(result);
}

template <class Convert>
uint32_t SimpleList(KvtSecEntry entry, int32_t* count, void* list, uint32_t size, Convert&& convert) {
  Lock lock(KvtSecLock());
  if (auto refused = Refusal(entry, true)) return *refused;
  auto fn = Entry<int32_t (*)(uint32_t*, void*)>(entry);
  return OnList(entry, count, list, size, [&](uint32_t* n, void* records) { return fn(n, records); }, convert);
}

uint8_t* At(void* list, uint32_t i, uint32_t size) { return static_cast<uint8_t*>(list) + static_cast<size_t>(i) * size; }

}  // namespace

uint32_t CryptoCodeOfIndex(int32_t index) {
  return index >= 0 && index < kCryptoIndexCount ? kCryptoCodes[index] : 0;
}

// The whole code first: in their low 24 bits the hybrid and no-increment
// codes equal the plain ones, so only a code matching none whole is read by
// those bits.
int32_t CryptoIndexOfCode(uint32_t code) {
  for (int32_t i = 0; i < kCryptoIndexCount; ++i)
    if (kCryptoCodes[i] == code) return i;
  for (int32_t i = 0; i < kCryptoIndexCount; ++i)
    if ((kCryptoCodes[i] & kCodeMask) == (code & kCodeMask)) return i;
  return -1;
}

uint32_t _IntListEAdapters(int32_t* count, void* list) {
  return SimpleList(KvtSecEntry::ListEAdapters, count, list, kLibEAdapter, [&](uint32_t i, const uint8_t* from) {
    uint8_t* to = At(list, i, kEAdapterRecord);
    std::memset(to, 0, kEAdapterRecord);
    CopyCounted(reinterpret_cast<char*>(to), kEAdapterIdText, from + 8, plat::LoadU32(from, 4), kEAdapterIdText);
    plat::StoreU32(to, 1024, plat::LoadU32(from, 1032));
    CopyText(reinterpret_cast<char*>(to + 1028), kOsPathText, from + 1036, kLibEAdapter - 1036);
  });
}

uint32_t _IntSetSoftwareEncryption(const char* adapter, int32_t option) {
  Lock lock(KvtSecLock());
  const KvtSecEntry entry = KvtSecEntry::SetSoftwareEncryption;
  if (auto refused = Refusal(entry, false)) return *refused;
  if (Empty(adapter) || (option != 0 && option != 1) || std::strlen(adapter) > kEAdapterIdText) return kBadArgument;
  Bytes identity(kLibAdapterId, 0);
  const size_t n = std::strlen(adapter);
  plat::StoreU32(identity.data(), 4, static_cast<uint32_t>(n));
  std::memcpy(identity.data() + 8, adapter, n);
  auto fn = Entry<int32_t (*)(const void*, uint32_t)>(entry);
  return Answer(Invoke(entry, [&] { return fn(identity.data(), option == 1 ? 1u : 0u); }));
}

uint32_t _IntAssociateELun(const char* lun, const char* file) {
  Lock lock(KvtSecLock());
  const KvtSecEntry entry = KvtSecEntry::AssociateELun;
  if (auto refused = Refusal(entry, false)) return *refused;
  if (Empty(file)) return kBadArgument;
  Bytes id;
  if (!Empty(lun) && !IdRecord(lun, &id)) return kBadArgument;
  auto fn = Entry<int32_t (*)(const char*, const void*)>(entry);
  // No identifier: the library takes the LUN from the association file.
  return Answer(Invoke(entry, [&] { return fn(file, id.empty() ? nullptr : id.data()); }));
}

uint32_t _IntExportELunAssociation(const char* lun, const char* file) {
  Lock lock(KvtSecLock());
  const KvtSecEntry entry = KvtSecEntry::ExportELunAssociation;
  if (auto refused = Refusal(entry, false)) return *refused;
  Bytes id;
  if (Empty(lun) || Empty(file) || !IdRecord(lun, &id)) return kBadArgument;
  auto fn = Entry<int32_t (*)(const void*, const char*)>(entry);
  return Answer(Invoke(entry, [&] { return fn(id.data(), file); }));
}

uint32_t _IntGetELunInformation(const char* lun, void* information) {
  Lock lock(KvtSecLock());
  const KvtSecEntry entry = KvtSecEntry::GetELunInformation;
  if (auto refused = Refusal(entry, false)) return *refused;
  Bytes id;
  if (Empty(lun) || information == nullptr || !IdRecord(lun, &id)) return kBadArgument;
  uint8_t* info = static_cast<uint8_t*>(information);
  const uint32_t capacity = plat::LoadU32(info, kRangeCountOffset);
  Bytes record;
  try {
    record.assign(kELunInfoHeader + (static_cast<size_t>(capacity) + 1) * kLibRange, 0);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  plat::StoreU32(record.data(), kRangeCountOffset, capacity);
  auto fn = Entry<int32_t (*)(const void*, void*)>(entry);
  const int32_t result = Invoke(entry, [&] { return fn(id.data(), record.data()); });
  if (result == 0) {
    const uint32_t ranges = std::min(plat::LoadU32(record.data(), kRangeCountOffset), capacity);
    std::memcpy(info, record.data(), kRangeCountOffset);  // status, device path, the eight values
    info[4 + kOsPathText - 1] = '\0';
    plat::StoreU32(info, kRangeCountOffset, ranges);
    for (uint32_t i = 0; i < ranges; ++i) {
      const uint8_t* from = record.data() + kELunInfoHeader + static_cast<size_t>(i) * kLibRange;
      uint8_t* to = info + kELunInfoHeader + static_cast<size_t>(i) * kELunRangeRecord;
      std::memset(to, 0, kELunRangeRecord);
      plat::StoreU64(to, 0, plat::LoadU64(from, 0));
      plat::StoreU64(to, 8, plat::LoadU64(from, 8));
      CopyText(reinterpret_cast<char*>(to + 16), kELunIdRecord, from + 20, kLibRange - 20);
    }
  } else {
    plat::StoreU32(info, kRangeCountOffset,
                   result == kKvtSecMoreEntries ? plat::LoadU32(record.data(), kRangeCountOffset) : 0);
  }
  return Answer(result);
}

uint32_t _IntListELuns(int32_t* count, void* list) {
  return SimpleList(KvtSecEntry::ListAvailableELuns, count, list, kLibId, [&](uint32_t i, const uint8_t* from) {
    CopyCounted(reinterpret_cast<char*>(At(list, i, kELunIdRecord)), kELunIdRecord, from + 4, plat::LoadU32(from, 0),
                kELunIdRecord);
  });
}

uint32_t _IntProvisionELun(const char* lun) { return OnIdentifier(KvtSecEntry::ProvisionELun, lun); }

uint32_t _IntGetCryptoParams(int32_t* index) {
  Lock lock(KvtSecLock());
  const KvtSecEntry entry = KvtSecEntry::GetCurrentCryptoParameters;
  if (auto refused = Refusal(entry, false)) return *refused;
  if (index == nullptr) return kBadArgument;
  uint32_t code = 0;
  auto fn = Entry<int32_t (*)(uint32_t*)>(entry);
  const int32_t result = Invoke(entry, [&] { return fn(&code); });
  if (result != 0) return Answer(result);
  const int32_t found = CryptoIndexOfCode(code);
  if (found < 0) return kInternalCallFailed;
  *index = found;
  return kOk;
}

uint32_t _IntSetCryptoParams(int32_t index) {
  Lock lock(KvtSecLock());
  const KvtSecEntry entry = KvtSecEntry::SetCryptoParameters;
  if (auto refused = Refusal(entry, false)) return *refused;
  if (index < 0 || index >= kCryptoIndexCount) return kBadArgument;
  auto fn = Entry<int32_t (*)(uint32_t)>(entry);
  return Answer(Invoke(entry, [&] { return fn(kCryptoCodes[index]); }));
}

uint32_t _IntListCryptoParams(int32_t* count, void* list) {
  return SimpleList(KvtSecEntry::ListSupportedCryptoParameters, count, list, 4, [&](uint32_t i, const uint8_t* from) {
    // A code outside the table leaves its slot as it was.
    const int32_t index = CryptoIndexOfCode(plat::LoadU32(from, 0));
    if (index >= 0) plat::StoreU32(At(list, i, 4), 0, static_cast<uint32_t>(index));
  });
}

uint32_t _IntShredELun(const char* lun) { return OnIdentifier(KvtSecEntry::ShredELun, lun); }
uint32_t _IntUnprovisionELun(const char* lun) { return OnIdentifier(KvtSecEntry::UnprovisionELun, lun); }
uint32_t _IntConfigureKeyManagerClient(const char* file) { return OnText(KvtSecEntry::ConfigureKeyManagerClient, file); }
uint32_t _IntGetKeyManagerClientParamsFile(const char* file) {
  return OnText(KvtSecEntry::GetKeyManagerClientParameters, file);
}

uint32_t _IntGetKeyManagerVersion(char* version) {
  Lock lock(KvtSecLock());
  const KvtSecEntry entry = KvtSecEntry::GetKeyManagerVersion;
  if (auto refused = Refusal(entry, false)) return *refused;
  if (version == nullptr) return kBadArgument;
  Bytes record(kLibVersion, 0);
  auto fn = Entry<int32_t (*)(void*)>(entry);
  const int32_t result = Invoke(entry, [&] { return fn(record.data()); });
  if (result == 0) CopyText(version, kKeyManagerVersionText, record.data() + 4, kKeyManagerVersionText);
  return Answer(result);
}

uint32_t _IntGetSelectedKeyManagerClient(char* client) {
  Lock lock(KvtSecLock());
  const KvtSecEntry entry = KvtSecEntry::GetSelectedKeyManagerClient;
  if (auto refused = Refusal(entry, false)) return *refused;
  if (client == nullptr) return kBadArgument;
  Bytes name(kClientNameRecord, 0);
  auto fn = Entry<int32_t (*)(void*)>(entry);
  const int32_t result = Invoke(entry, [&] { return fn(name.data()); });
  if (result == 0) CopyText(client, kClientNameRecord, name.data(), kClientNameRecord);
  return Answer(result);
}

uint32_t _IntInitializeKeyManagerClient() {
  Lock lock(KvtSecLock());
  const KvtSecEntry entry = KvtSecEntry::InitializeKeyManagerClient;
  if (auto refused = Refusal(entry, false)) return *refused;
  auto fn = Entry<int32_t (*)()>(entry);
  return Answer(Invoke(entry, [&] { return fn(); }));
}

uint32_t _IntListKeyManagerClients(int32_t* count, void* list) {
  return SimpleList(KvtSecEntry::ListKeyManagerClients, count, list, kClientNameRecord,
                    [&](uint32_t i, const uint8_t* from) {
                      CopyText(reinterpret_cast<char*>(At(list, i, kClientNameRecord)), kClientNameRecord, from,
                               kClientNameRecord);
                    });
}

uint32_t _IntSelectKeyManagerClient(const char* client) {
  Lock lock(KvtSecLock());
  const KvtSecEntry entry = KvtSecEntry::ChooseKeyManagerClient;
  if (auto refused = Refusal(entry, false)) return *refused;
  if (Empty(client) || std::strlen(client) >= kClientNameRecord) return kBadArgument;
  Bytes name(kClientNameRecord, 0);
  std::memcpy(name.data(), client, std::strlen(client));
  auto fn = Entry<int32_t (*)(const void*)>(entry);
  return Answer(Invoke(entry, [&] { return fn(name.data()); }));
}

uint32_t _IntGetKvtSecInfo(char* text, uint32_t* values) {
  Lock lock(KvtSecLock());
  const KvtSecEntry entry = KvtSecEntry::GetInfo;
  if (auto refused = Refusal(entry, false)) return *refused;
  if (text == nullptr || values == nullptr) return kBadArgument;
  Bytes record(kLibInfo, 0);
  auto fn = Entry<int32_t (*)(void*)>(entry);
  const int32_t result = Invoke(entry, [&] { return fn(record.data()); });
  if (result == 0) {
    CopyText(text, kKvtSecInfoText, record.data(), kKvtSecInfoText);
    for (int i = 0; i < 3; ++i) values[i] = plat::LoadU32(record.data(), kKvtSecInfoText + 4 * i);
  }
  return Answer(result);
}

uint32_t _IntApplyPolicy(const char* file) { return OnText(KvtSecEntry::ApplyPolicies, file); }
uint32_t _IntGetPolicyFile(const char* file) { return OnText(KvtSecEntry::ListCurrentPolicies, file); }

uint32_t _IntCreateServerKey(int32_t keySize, char* key) {
  Lock lock(KvtSecLock());
  const KvtSecEntry entry = KvtSecEntry::CreateKey;
  if (auto refused = Refusal(entry, false)) return *refused;
  if (key == nullptr || (keySize != 128 && keySize != 256 && keySize != 512)) return kBadArgument;
  Bytes record(kLibId, 0);
  auto fn = Entry<int32_t (*)(void*, uint32_t)>(entry);
  const int32_t result = Invoke(entry, [&] { return fn(record.data(), static_cast<uint32_t>(keySize)); });
  if (result == 0) CopyCounted(key, kELunIdRecord, record.data() + 4, plat::LoadU32(record.data(), 0), kELunIdRecord);
  return Answer(result);
}

uint32_t _IntInstallServerKeys(const char* file) { return OnText(KvtSecEntry::InstallKey, file); }

uint32_t _IntListServerKeys(int32_t* count, void* list) {
  return SimpleList(KvtSecEntry::ListKeys, count, list, kLibKey, [&](uint32_t i, const uint8_t* from) {
    CopyCounted(reinterpret_cast<char*>(At(list, i, kServerKeyRecord) + 4), kServerKeyRecord - 4, from + 4,
                plat::LoadU32(from, 0), kLibKey - 4);
  });
}

uint32_t _IntListServerKeyAttributes(const char* key, int32_t* count, void* list) {
  Lock lock(KvtSecLock());
  const KvtSecEntry entry = KvtSecEntry::ListKeyAttributes;
  if (auto refused = Refusal(entry, true)) return *refused;
  Bytes id;
  if (Empty(key) || !IdRecord(key, &id)) return kBadArgument;
  auto fn = Entry<int32_t (*)(const void*, uint32_t*, void*)>(entry);
  return OnList(
      entry, count, list, kLibAttribute, [&](uint32_t* n, void* records) { return fn(id.data(), n, records); },
      [&](uint32_t i, const uint8_t* from) {
        uint8_t* to = At(list, i, kKeyAttributeRecord);
        CopyCounted(reinterpret_cast<char*>(to + 4), 64, from + 4, plat::LoadU32(from, 0), 64);
        CopyCounted(reinterpret_cast<char*>(to + 72), kKeyAttributeRecord - 72, from + 72, plat::LoadU32(from, 68),
                    kLibAttribute - 72);
      });
}

uint32_t _IntGetELunMigrationStatus(const char* lun, int32_t* count, void* list) {
  Lock lock(KvtSecLock());
  const KvtSecEntry entry = KvtSecEntry::ListELunMigrationStatus;
  if (auto refused = Refusal(entry, true)) return *refused;
  Bytes id;
  if (!Empty(lun) && !IdRecord(lun, &id)) return kBadArgument;
  auto fn = Entry<int32_t (*)(const void*, uint32_t*, void*)>(entry);
  return OnList(
      entry, count, list, kLibMigration,
      [&](uint32_t* n, void* records) { return fn(id.empty() ? nullptr : id.data(), n, records); },
      [&](uint32_t i, const uint8_t* from) {
        uint8_t* to = At(list, i, kMigrationRecord);
        std::memset(to, 0, kMigrationRecord);
        CopyCounted(reinterpret_cast<char*>(to), kELunIdRecord, from + 4, plat::LoadU32(from, 0), kELunIdRecord);
        plat::StoreU32(to, 128, plat::LoadU32(from, 132));
        plat::StoreU32(to, 132, plat::LoadU32(from, 136));
        plat::StoreU64(to, 136, plat::LoadU64(from, 144));
        plat::StoreU64(to, 144, plat::LoadU64(from, 152));
        plat::StoreU32(to, 152, plat::LoadU32(from, 160));
        plat::StoreU32(to, 156, plat::LoadU32(from, 164));
        std::memcpy(to + 160, from + 168, 16);  // start and end times as packed
      });
}

uint32_t _IntPauseELunMigration(const char* lun) { return OnIdentifier(KvtSecEntry::PauseELunMigration, lun); }
uint32_t _IntResumeELunMigration(const char* lun) { return OnIdentifier(KvtSecEntry::ResumeELunMigration, lun); }
uint32_t _IntStartELunMigration(const char* lun) { return OnIdentifier(KvtSecEntry::StartELunMigration, lun); }
uint32_t _IntStopELunMigration(const char* lun) { return OnIdentifier(KvtSecEntry::StopELunMigration, lun); }

const char* _IntGetKvtSecErrorString() {
  Lock lock(KvtSecLock());
  auto fn = Entry<const char* (*)(int32_t)>(KvtSecEntry::GetErrorString);
  if (fn == nullptr) return "KvtSec library load failed";
  const int32_t kept = KvtSecLibraryStatus();
  if (kept == kKvtSecNotInitialized) return "KvtSec library initialization failed.";
  const char* text = fn(kept);
  return text != nullptr ? text : "";
}

}  // namespace storage
