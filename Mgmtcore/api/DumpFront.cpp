// The RM_ operations of the dump, boot-parameter and older FCoE chip
// families: one row each, the legs beside it, and the steps of their own:
// the dump settings serve the host the address names (all-zero: this
// host), a dump on another host and a chip download wait for the adapter
// to answer again, a dump file is fetched only under a plain name into
// this host's dump folder, the core dump falls back to a stopped converged
// controller, and a boot record is checked before it goes to another host.
// Every wait goes through the platform clock.
#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "access/BootParams.h"
#include "api/Branches.h"
#include "api/DumpRoutines.h"
#include "api/FileNames.h"
#include "api/FrontTable.h"
#include "api/FrontWaits.h"
#include "api/LibraryState.h"
#include "api/LocalHelpers.h"
#include "api/Status.h"
#include "base/FileNames.h"
#include "cna/bridge/OstrelFirmware.h"
#include "base/RmSettings.h"
#include "base/Trace.h"
#include "mgmtcore/rm_api.h"
#include "plat/clock.h"
#include "plat/export.h"
#include "plat/paths.h"
#include "plat/text.h"

using namespace api;

namespace {

constexpr uint32_t kInstallFolderBytes = 256;
constexpr uint32_t kPollPauseMs = 5000;
constexpr uint32_t kDumpWaitMs = 90000;
constexpr uint32_t kLocalChipWaitMs = 30000;
constexpr uint32_t kRemoteChipWaitMs = 120000;
constexpr uint32_t kCimChipRestartMs = 15000;
constexpr uint32_t kChipNoWait = 0x4;
constexpr uint32_t kChipRepositoryName = 0x8;
enum BootKind : uint32_t { kBootX86 = 1, kBootEfi = 2, kBootOpenBoot = 3 };

constexpr FrontRow kRows[] = {
    {"RM_GetDumpRetentionCount", Variant::Host},
    {"RM_SetDumpRetentionCount", Variant::Host},
    {"RM_GetDumpDirectoryA", Variant::Host},
    {"RM_GetDumpDirectoryW", Variant::Host},
    {"RM_SetDumpDirectory", Variant::Host},
    {"RM_GetDumpFileNames", Variant::Host},
    {"RM_DeleteDumpFiles", Variant::Full},
    {"RM_GenerateDump", Variant::Full},
    {"RM_GetDumpFile", Variant::Host},  // by host kind: this host 2, a TCP host its agent
    {"RM_GenerateEfdDump", Variant::Full},
    {"RM_GenerateCoreDump", Variant::Full},  // another host: 122
    {"RM_RetrieveFATDump", Variant::HostWithoutRemote},
    {"RM_RetrieveFATDump2", Variant::Full},  // another host: 122
    {"RM_GetBootParamsX86", Variant::WithoutCim},
    {"RM_GetBootParamsEFI", Variant::WithoutCim},
    {"RM_GetBootParamsOB", Variant::WithoutCim},
    {"RM_SetBootParamsX86", Variant::WithoutCim},
    {"RM_SetBootParamsEFI", Variant::WithoutCim},
    {"RM_SetBootParamsOB", Variant::WithoutCim},
    {"RM_GetOstrelParams", Variant::Full},
    {"RM_SetOstrelParam", Variant::Full},
    {"RM_OstrelDownloadA", Variant::Full},
    {"RM_OstrelTest", Variant::WithoutCim},
};

consteval const FrontRow& Row(std::string_view name) { return FindRow(kRows, name); }

constexpr uint32_t LocalOnlyRefusal() { return kStatusLocalOnly; }

// A boot record for another host is checked here; a local port's record is
// checked by the local operation.
template <class Record>
uint32_t SetRemoteBootRecord(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, const Record* record,
                             int (*validate)(uint64_t, const Record*)) {
  if (record == nullptr) return kStatusInvalidArgument;
  if (const int status = validate(WwnValue(wwn), record); status != 0) return static_cast<uint32_t>(status);
  return Remote().SetBootParams(host, wwn, kind, record);
}

// The dump folder of this host for a CIM host's dump file: 0, 30 when the
// install folder cannot be read, 33 when the folder is missing and cannot
// be created.
uint32_t PrepareLocalDumpFolder(std::string& folder) {
  char install[kInstallFolderBytes] = {};
  if (core::GetAppInstallDirA(install, sizeof install) != core::kInstallDirOk) return kStatusInstallDirNotFound;
  folder = std::string(install) + "Dump";
  const std::filesystem::path path = plat::hostPath(folder);
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) return kStatusOk;
  if (!std::filesystem::create_directory(path, ec) || ec) return kStatusDumpFolderNotCreated;
  return kStatusOk;
}

bool IsPlainDumpName(const char* name) { return name != nullptr && core::IsPlainFileName(name); }

// A CIM host answers a narrow text, converted into the caller's size.
uint32_t CimDumpDirectoryW(RM_HostAddr host, HBA_WWN wwn, char16_t* folder, uint32_t sizeChars) {
  std::vector<char> narrow;
  try {
    narrow.assign(size_t{sizeChars} + 1, '\0');
  } catch (const std::bad_alloc&) {
    return kStatusAllocationFailed;
  }
  const uint32_t status = Cim().GetDumpDirectory(host, wwn, narrow.data(), sizeChars);
  narrow.back() = '\0';
  if (folder != nullptr && sizeChars > 0) plat::copyText(folder, sizeChars, plat::toUtf16(narrow.data()));
  return status;
}

// Another host's adapter may still be taking the dump when the exchange
// gives up: ask it every 5 s for up to 90 s.
uint32_t GenerateRemoteDump(RM_HostAddr host, HBA_WWN wwn) {
  uint32_t status = Remote().GenerateDump(host, wwn);
  if (!TimedOutExchange(status)) return status;
  for (uint32_t i = 0; i < kDumpWaitMs / kPollPauseMs; ++i) {
    plat::sleepMs(kPollPauseMs);
    status = RM_QueryHBA(host, wwn);
    if (status == kStatusOk) break;
  }
  return status;
}

}  // namespace

// ---- Dump settings: this host or the host the address names ----------------------

KVT_EXPORT RM_STATUS RM_GetDumpRetentionCount(RM_HostAddr host, HBA_WWN wwn, uint32_t* count) {
  return RouteRow(Row("RM_GetDumpRetentionCount"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().GetDumpRetentionCount(host, wwn, count); },
                   .local = [&] { return LRM_GetDumpRetentionCount(wwn, count); },
                   .remote = [&] { return Remote().GetDumpRetentionCount(host, wwn, count); },
                   .allZeroHost = true});
}

KVT_EXPORT RM_STATUS RM_SetDumpRetentionCount(RM_HostAddr host, HBA_WWN wwn, int32_t count) {
  return RouteRow(Row("RM_SetDumpRetentionCount"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().SetDumpRetentionCount(host, wwn, count); },
                   .local = [&] { return LRM_SetDumpRetentionCount(wwn, count); },
                   .remote = [&] { return Remote().SetDumpRetentionCount(host, wwn, count); },
                   .allZeroHost = true});
}

KVT_EXPORT RM_STATUS RM_GetDumpDirectoryA(RM_HostAddr host, HBA_WWN wwn, char* folder, uint32_t size) {
  return RouteRow(Row("RM_GetDumpDirectoryA"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().GetDumpDirectory(host, wwn, folder, size); },
                   .local = [&] { return LRM_GetDumpDirectoryA(wwn, folder, size); },
                   .remote = [&] { return Remote().GetDumpDirectoryA(host, wwn, folder, size); },
                   .allZeroHost = true});
}


KVT_EXPORT RM_STATUS RM_GetDumpDirectoryW(RM_HostAddr host, HBA_WWN wwn, char16_t* folder, uint32_t sizeChars) {
  return RouteRow(Row("RM_GetDumpDirectoryW"), host, wwn.wwn, {},
                  {.cim = [&] { return CimDumpDirectoryW(host, wwn, folder, sizeChars); },
                   .local = [&] { return LRM_GetDumpDirectoryW(wwn, folder, sizeChars); },
                   .remote = [&] { return Remote().GetDumpDirectoryW(host, wwn, folder, sizeChars); },
                   .allZeroHost = true});
}

KVT_EXPORT RM_STATUS RM_SetDumpDirectory(RM_HostAddr host, HBA_WWN wwn, const char* folder) {
  return RouteRow(Row("RM_SetDumpDirectory"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().SetDumpDirectory(host, wwn, folder); },
                   .local = [&] { return LRM_SetDumpDirectory(wwn, folder); },
                   .remote = [&] { return Remote().SetDumpDirectory(host, wwn, folder); },
                   .allZeroHost = true});
}

KVT_EXPORT RM_STATUS RM_GetDumpFileNames(RM_HostAddr host, HBA_WWN wwn, RM_DumpFileList* list) {
  return RouteRow(Row("RM_GetDumpFileNames"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().GetDumpFileNames(host, wwn, list); },
                   .local = [&] { return LRM_GetDumpFileNames(wwn, list); },
                   .remote = [&] { return Remote().GetDumpFileNames(host, wwn, list); },
                   .allZeroHost = true});
}

// ---- Dumps of an adapter ----------------------------------------------------------

KVT_EXPORT RM_STATUS RM_DeleteDumpFiles(RM_HostAddr host, HBA_WWN wwn) {
  return RouteRow(Row("RM_DeleteDumpFiles"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().DeleteDumpFiles(host, wwn); },
                   .local = [&] { return LRM_DeleteDumpFiles(wwn); },
                   .remote = [&] { return Remote().DeleteDumpFiles(host, wwn); }});
}


KVT_EXPORT RM_STATUS RM_GenerateDump(RM_HostAddr host, HBA_WWN wwn) {
  return RouteRow(Row("RM_GenerateDump"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().GenerateDump(host, wwn); },
                   .local = [&] { return LRM_GenerateDump(host, wwn); },
                   .remote = [&] { return GenerateRemoteDump(host, wwn); }});
}

// The file goes into this host's dump folder under the caller's name, so
// only a plain name is fetched (4 otherwise).
KVT_EXPORT RM_STATUS RM_GetDumpFile(RM_HostAddr host, HBA_WWN wwn, const char* fileName) {
  return RouteRow(Row("RM_GetDumpFile"), host, wwn.wwn, {},
                  {.cim = [&] {
                     if (!IsPlainDumpName(fileName)) return kStatusInvalidArgument;
                     std::string folder;
                     if (const uint32_t status = PrepareLocalDumpFolder(folder); status != kStatusOk) return status;
                     return Cim().GetDumpFile(host, wwn, folder.c_str(), fileName);
                   },
                   .local = [] { return kStatusNotSupported; },
                   .remote = [&] {
                     if (host.kind != RM_HOSTADDR_KIND_TCP) return kStatusNotSupported;
                     if (!IsPlainDumpName(fileName)) return kStatusInvalidArgument;
                     return Remote().GetDumpFile(host, wwn, fileName);
                   }});
}

KVT_EXPORT RM_STATUS RM_GenerateEfdDump(RM_HostAddr host, HBA_WWN wwn, int32_t setting1, int32_t setting2) {
  return RouteRow(Row("RM_GenerateEfdDump"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().GenerateEfdDump(host, wwn, setting1, setting2); },
                   .local = [&] { return LRM_GenerateEfdDump(wwn, setting1, setting2); },
                   .remote = [&] { return Remote().GenerateEfdDump(host, wwn, setting1, setting2); }});
}

// The remote client offers no core dump; a WWN that is no port of this
// host may still be a stopped converged controller's.
KVT_EXPORT RM_STATUS RM_GenerateCoreDump(RM_HostAddr host, HBA_WWN wwn, const char* fileName) {
  bool cim = false;
  uint32_t status = RouteRow(Row("RM_GenerateCoreDump"), host, wwn.wwn, {},
                             {.cim = [&] {
                                cim = true;
                                return Cim().GenerateCoreDump(host, wwn, fileName);
                              },
                              .local = [&] { return LRM_GenerateCoreDump(wwn, fileName); },
                              .remote = [&] { return Remote().GenerateCoreDump(host, wwn, fileName); }});
  if (cim || (status != kStatusLocalOnly && status != kStatusInvalidWwnShort)) return status;
  const uint32_t dead = Dumps().retrieveCoreFromDeadBoard(wwn.wwn, fileName);
  return dead != kNoDeadController ? dead : status;
}

// Every address but a CIM host's retrieves this host's FAT dumps.
KVT_EXPORT RM_STATUS RM_RetrieveFATDump(RM_HostAddr host) {
  const HBA_WWN everyAdapter{};
  return RouteRow(Row("RM_RetrieveFATDump"), host, everyAdapter.wwn, {},
                  {.cim = [&] { return Cim().RetrieveFATDump(host, everyAdapter); },
                   .local = [] { return LRM_RetrieveFATDump(); }});
}

KVT_EXPORT RM_STATUS RM_RetrieveFATDump2(RM_HostAddr host, HBA_WWN wwn) {
  return RouteRow(Row("RM_RetrieveFATDump2"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().RetrieveFATDump(host, wwn); },
                   .local = [&] { return LRM_RetrieveFATDump2(wwn); },
                   .remote = [] { return LocalOnlyRefusal(); }});
}

// ---- Boot parameters ----------------------------------------------------------------

KVT_EXPORT RM_STATUS RM_GetBootParamsX86(RM_HostAddr host, HBA_WWN wwn, BootParamsX86* record) {
  return RouteRow(Row("RM_GetBootParamsX86"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_GetBootParamsX86(wwn, record); },
                   .remote = [&] { return Remote().GetBootParams(host, wwn, kBootX86, record); }});
}

KVT_EXPORT RM_STATUS RM_GetBootParamsEFI(RM_HostAddr host, HBA_WWN wwn, BootParamsEFI* record) {
  return RouteRow(Row("RM_GetBootParamsEFI"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_GetBootParamsEFI(wwn, record); },
                   .remote = [&] { return Remote().GetBootParams(host, wwn, kBootEfi, record); }});
}

KVT_EXPORT RM_STATUS RM_GetBootParamsOB(RM_HostAddr host, HBA_WWN wwn, BootParamsOB* record) {
  return RouteRow(Row("RM_GetBootParamsOB"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_GetBootParamsOB(wwn, record); },
                   .remote = [&] { return Remote().GetBootParams(host, wwn, kBootOpenBoot, record); }});
}

KVT_EXPORT RM_STATUS RM_SetBootParamsX86(RM_HostAddr host, HBA_WWN wwn, const BootParamsX86* record) {
  return RouteRow(
      Row("RM_SetBootParamsX86"), host, wwn.wwn, {},
      {.local = [&] { return LRM_SetBootParamsX86(wwn, record); },
       .remote = [&] { return SetRemoteBootRecord(host, wwn, kBootX86, record, kvtaccess::ValidateBootParamsX86); }});
}

KVT_EXPORT RM_STATUS RM_SetBootParamsEFI(RM_HostAddr host, HBA_WWN wwn, const BootParamsEFI* record) {
  return RouteRow(
      Row("RM_SetBootParamsEFI"), host, wwn.wwn, {},
      {.local = [&] { return LRM_SetBootParamsEFI(wwn, record); },
       .remote = [&] { return SetRemoteBootRecord(host, wwn, kBootEfi, record, kvtaccess::ValidateBootParamsEFI); }});
}

KVT_EXPORT RM_STATUS RM_SetBootParamsOB(RM_HostAddr host, HBA_WWN wwn, const BootParamsOB* record) {
  return RouteRow(Row("RM_SetBootParamsOB"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_SetBootParamsOB(wwn, record); },
                   .remote = [&] {
                     return SetRemoteBootRecord(host, wwn, kBootOpenBoot, record, kvtaccess::ValidateBootParamsOB);
                   }});
}

// ---- Older FCoE chip -------------------------------------------------------------------

KVT_EXPORT RM_STATUS RM_GetOstrelParams(RM_HostAddr host, HBA_WWN wwn, void* record) {
  if (core::LogOn(core::kLogOstrel)) core::DebugPrintf("\nEPT: RM_GetOstrelParams:");
  return RouteRow(Row("RM_GetOstrelParams"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().GetOstrelParams(host, wwn, record); },
                   .local = [&] { return LRM_GetOstrelParams(wwn, record); },
                   .remote = [&] { return Remote().GetOstrelParams(host, wwn, record); }});
}

KVT_EXPORT RM_STATUS RM_SetOstrelParam(RM_HostAddr host, HBA_WWN wwn, uint32_t id, uint32_t value) {
  return RouteRow(
      Row("RM_SetOstrelParam"), host, wwn.wwn, {},
      {.cim = [&] { return Cim().SetOstrelParam(host, wwn, id, value); },
       .local = [&] { return LRM_SetOstrelParam(wwn, static_cast<int32_t>(id), static_cast<int32_t>(value)); },
       .remote = [&] { return Remote().SetOstrelParam(host, wwn, id, value); }});
}

// The chip restarts after a download, so the request may fail or time out
// although the image went in: the wait asks for the chip's parameters
// until it answers.
KVT_EXPORT RM_STATUS RM_OstrelDownloadA(RM_HostAddr host, HBA_WWN wwn, const char* fileName, uint32_t flags) {
  enum class Side { None, Cim, Local, Remote } side = Side::None;
  char full[plat::kMaxPath] = {};
  const auto repositoryName = [&] {
    return fileName != nullptr ? MakeRepositoryFileName(fileName, full, sizeof full) : kStatusInvalidArgument;
  };
  const uint32_t chipFlags = flags | kChipRepositoryName;
  uint32_t status = RouteRow(
      Row("RM_OstrelDownloadA"), host, wwn.wwn, {},
      {.cim = [&] {
         side = Side::Cim;
         return Cim().OstrelDownload(host, wwn, fileName);
       },
       .local = [&] {
         side = Side::Local;
         if (const uint32_t s = repositoryName(); s != kStatusOk) return s;
         return LRM_OstrelDownload(wwn, full, static_cast<int32_t>(chipFlags));
       },
       .remote = [&] {
         side = Side::Remote;
         if (const uint32_t s = repositoryName(); s != kStatusOk) return s;
         return Remote().OstrelDownload(host, wwn, full + RepositoryFolder().size(), chipFlags);
       }});
  if (side == Side::Cim) {
    if (status == kStatusOk) plat::sleepMs(kCimChipRestartMs);
    return status;
  }
  if (side == Side::None || (flags & kChipNoWait) != 0) return status;
  if (TimedOutExchange(status) || status == kStatusError) status = kStatusOk;
  if (status == kStatusOk) {
    std::array<uint8_t, RM_OSTREL_PARAMS_SIZE> record{};
    const uint32_t tries = (side == Side::Local ? kLocalChipWaitMs : kRemoteChipWaitMs) / kPollPauseMs;
    for (uint32_t i = 0; i < tries; ++i) {
      status = RM_GetOstrelParams(host, wwn, record.data());
      if (status == kStatusOk) break;
      plat::sleepMs(kPollPauseMs);
    }
  }
  return bridge::MapOstrelVerifyStatus(status);
}

// A name without a narrow form is refused (4).
KVT_EXPORT RM_STATUS RM_OstrelDownloadW(RM_HostAddr host, HBA_WWN wwn, const char16_t* fileName, uint32_t flags) {
  char narrow[kNarrowNameBytes];
  if (const uint32_t status = NarrowFileName(fileName, narrow); status != kStatusOk) return status;
  return RM_OstrelDownloadA(host, wwn, narrow, flags);
}

// Another host's agent takes the test number alone.
KVT_EXPORT RM_STATUS RM_OstrelTest(RM_HostAddr host, HBA_WWN wwn, uint32_t test, uint32_t port, uint32_t words,
                                   uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4) {
  const auto s = [](uint32_t v) { return static_cast<int32_t>(v); };
  return RouteRow(Row("RM_OstrelTest"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_OstrelTest(wwn, s(test), s(port), s(words), s(v1), s(v2), s(v3), s(v4)); },
                   .remote = [&] { return Remote().OstrelTest(host, wwn, test); }});
}
