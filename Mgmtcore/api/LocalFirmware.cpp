// The local operations that change how a port's adapter starts and runs:
// firmware download and reset, firmware and driver parameters, the boot
// records, the older FCoE chip of some boards, and the hidden maintenance
// commands. Each applies its gates, calls one core routine and copies the
// result into the caller's buffers.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "access/AdapterDumps.h"
#include "access/BootParams.h"
#include "access/DriverParams.h"
#include "access/FlashObjectCommand.h"
#include "api/FileNames.h"
#include "api/LocalGates.h"
#include "api/LocalHelpers.h"
#include "api/PortCore.h"
#include "api/Status.h"
#include "base/Trace.h"
#include "lun/LunScsi.h"
#include "mgmtcore/rm_api.h"
#include "plat/export.h"
#include "plat/text.h"

using namespace api;

static_assert(sizeof(RM_DriverParamEntry) == sizeof(kvtaccess::DriverParamEntry), "one driver parameter layout");

namespace {

constexpr uint32_t kFwParamCount = 3;

bool IsMiniportFamily(uint32_t type) { return type == 1 || type == 2 || type == 11 || type == 12 || type == 14; }

// The driver types that have global parameters.
bool HasGlobalParameters(uint32_t type) { return type != 0 && type != 10 && type < 15; }

// The driver-parameter list of a port into the caller's table: counts and
// copies on the calling thread (the count fills the thread's own list), so
// readers of other ports never see a half-filled table.
uint32_t ReadDriverParams(const uint8_t* wwn, RM_DriverParamEntry* entries, uint32_t* count, bool global) {
  if (count == nullptr) return kStatusInvalidArgument;
  if (FeatureOff(wwn, kFeatureDriverParams)) return kStatusHardwareOrFirmwareNotSupported;
  uint32_t type = 0;
  {
    AdapterHandle adapter(wwn);
    if (!adapter.Opened()) return kStatusInvalidWwn;
    if (GetDriverTypeByWwn(wwn, &type) != kStatusOk) return kStatusDriverTypeUnavailable;
  }
  if (global && !HasGlobalParameters(type)) return kStatusError;
  const uint32_t capacity = *count;
  const uint32_t status =
      global ? kvtaccess::GetGlobalDriverParams(wwn, count) : kvtaccess::GetDriverParamCount(wwn, count);
  if (status != kStatusOk) return status;
  if (capacity < *count) return kStatusInsufficientBuffer;
  if (*count > 0 && entries == nullptr) return kStatusInvalidArgument;
  auto* out = reinterpret_cast<kvtaccess::DriverParamEntry*>(entries);
  const kvtaccess::DriverParamList& list = kvtaccess::ThreadDriverParamList();
  if (IsMiniportFamily(type)) {
    if (list.miniport.size() < *count) return kStatusError;
    return kvtaccess::ConvertDriverParamTable(out, list.miniport.data(), *count);
  }
  if (list.port.size() < *count) return kStatusError;
  return kvtaccess::CopyDriverParamTable(out, list.port.data(), *count);
}

int32_t BoardOf(const HBA_WWN& wwn) { return core::GetBoardNumberFromWwn(wwn.wwn); }

// The chip records and the target statistics need a board of the table.
uint32_t TableBoard(const HBA_WWN& wwn, int32_t* board) {
  *board = BoardOf(wwn);
  return *board < 0 || *board > 255 ? kStatusInvalidHandle : kStatusOk;
}

uint32_t ChipRecord(const HBA_WWN& wwn, void* record, PortCore::ChipRecord which) {
  if (record == nullptr) return kStatusInvalidArgument;
  int32_t board = -1;
  if (uint32_t status = TableBoard(wwn, &board); status != kStatusOk) return status;
  return Core().chipRecord(which, board, record);
}

// A boot record is checked before it is written; none restores the
// default boot regions.
template <class Record>
uint32_t SetBootRecord(const HBA_WWN& wwn, const Record* record, int (*validate)(uint64_t, const Record*),
                       int (*set)(uint32_t, const Record*)) {
  if (record != nullptr) {
    if (const int status = validate(WwnValue(wwn), record); status != 0) return static_cast<uint32_t>(status);
  }
  return static_cast<uint32_t>(set(static_cast<uint32_t>(BoardOf(wwn)), record));
}

void PrintReport(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

// ---- firmware ---------------------------------------------------------------

// The narrow LRM_DownloadFirmware and LRM_OstrelDownload differ between the
// management libraries: FrontLocalDownloads.cpp, Localcore/LocalDownloads.cpp.
KVT_EXPORT RM_STATUS LRM_DownloadFirmwareW(HBA_WWN wwn, const char16_t* fileName, int32_t flags) {
  TraceCall("LRM_DownloadFirmwareW:");
  char narrow[kNarrowNameBytes];
  if (uint32_t status = NarrowFileName(fileName, narrow); status != kStatusOk) return status;
  if (core::LogOn(core::kLogFirmware)) {
    const std::string wide = plat::toUtf8(plat::u16view(fileName));
    core::LogPrintf(core::RmLogFile.load(), "[LRM_DownloadFirmwareW] pFileName: %s, mbsFileName: %s\n", wide.c_str(),
                    narrow);
    core::LogPrintf(core::RmLogFile.load(), "[LRM_DownloadFirmwareW] bytesConverted: %d, fileNameLen: %d\n",
                    static_cast<int>(std::strlen(narrow)), static_cast<int>(plat::u16len(fileName)));
  }
  return LRM_DownloadFirmware(wwn, narrow, flags);
}

KVT_EXPORT RM_STATUS LRM_ResetHBA(HBA_WWN wwn, uint32_t kind) {
  TraceCall("LRM_ResetHBA:");
  return Core().resetHba(wwn.wwn, kind);
}

KVT_EXPORT RM_STATUS LRM_GetFwParams(HBA_WWN wwn, RM_FwParamEntry* entries, uint32_t* count) {
  TraceCall("LRM_GetFwParams:");
  if (entries == nullptr || count == nullptr) return kStatusInvalidArgument;
  if (*count < kFwParamCount) {
    *count = kFwParamCount;
    return kStatusInsufficientBuffer;
  }
  return Core().getFwParams(wwn.wwn, entries, count);
}

KVT_EXPORT RM_STATUS LRM_SetFwParam(HBA_WWN wwn, RM_FwParamEntry* entry) {
  TraceCall("LRM_SetFwParam:");
  if (entry == nullptr) return kStatusInvalidArgument;
  return Core().setFwParam(wwn.wwn, entry);
}

// ---- driver parameters ------------------------------------------------------

KVT_EXPORT RM_STATUS LRM_GetDriverParams(HBA_WWN wwn, RM_DriverParamEntry* entries, uint32_t* count) {
  TraceCall("LRM_GetDriverParams:");
  return ReadDriverParams(wwn.wwn, entries, count, false);
}

KVT_EXPORT RM_STATUS LRM_GetDriverParamsGlobal(HBA_WWN wwn, RM_DriverParamEntry* entries, uint32_t* count) {
  TraceCall("LRM_GetDriverParamsGlobal:");
  return ReadDriverParams(wwn.wwn, entries, count, true);
}

// The setter may rewrite the name in place: it gets a copy.
KVT_EXPORT RM_STATUS LRM_SetDriverParam(HBA_WWN wwn, const char* text, int32_t scope) {
  TraceCall("LRM_SetDriverParam:");
  if (text == nullptr) return kStatusInvalidArgument;
  std::vector<char> copy(text, text + std::strlen(text) + 1);
  return kvtaccess::SetLocalDriverParam(wwn.wwn, copy.data(), scope);
}

// ---- boot -------------------------------------------------------------------

KVT_EXPORT RM_STATUS LRM_GetBootParamsX86(HBA_WWN wwn, BootParamsX86* record) {
  TraceCall("LRM_GetBootParamsX86:");
  return static_cast<uint32_t>(kvtaccess::GetBootParamsX86(static_cast<uint32_t>(BoardOf(wwn)), record));
}

KVT_EXPORT RM_STATUS LRM_GetBootParamsEFI(HBA_WWN wwn, BootParamsEFI* record) {
  TraceCall("LRM_GetBootParamsEFI:");
  return static_cast<uint32_t>(kvtaccess::GetBootParamsEFI(static_cast<uint32_t>(BoardOf(wwn)), record));
}

KVT_EXPORT RM_STATUS LRM_GetBootParamsOB(HBA_WWN wwn, BootParamsOB* record) {
  TraceCall("LRM_GetBootParamsOB:");
  return static_cast<uint32_t>(kvtaccess::GetBootParamsOB(static_cast<uint32_t>(BoardOf(wwn)), record));
}

KVT_EXPORT RM_STATUS LRM_SetBootParamsX86(HBA_WWN wwn, const BootParamsX86* record) {
  TraceCall("LRM_SetBootParamsX86:");
  return SetBootRecord(wwn, record, kvtaccess::ValidateBootParamsX86, kvtaccess::SetBootParamsX86);
}

KVT_EXPORT RM_STATUS LRM_SetBootParamsEFI(HBA_WWN wwn, const BootParamsEFI* record) {
  TraceCall("LRM_SetBootParamsEFI:");
  return SetBootRecord(wwn, record, kvtaccess::ValidateBootParamsEFI, kvtaccess::SetBootParamsEFI);
}

KVT_EXPORT RM_STATUS LRM_SetBootParamsOB(HBA_WWN wwn, const BootParamsOB* record) {
  TraceCall("LRM_SetBootParamsOB:");
  return SetBootRecord(wwn, record, kvtaccess::ValidateBootParamsOB, kvtaccess::SetBootParamsOB);
}

KVT_EXPORT RM_STATUS LRM_SetBootBiosState(HBA_WWN wwn, int32_t state) {
  TraceCall("LRM_SetBootBiosState:");
  if (core::IsWwnInTargetMode(wwn.wwn)) return kStatusTargetMode;
  return SetBootBiosState(wwn.wwn, static_cast<uint32_t>(state));
}

KVT_EXPORT RM_STATUS LRM_SetNetbootParams(HBA_WWN wwn, int32_t kind, const char* text) {
  TraceCall("LRM_SetNetbootParams:");
  return SetNetbootParams(wwn.wwn, static_cast<uint32_t>(kind), text);
}

// ---- the older FCoE chip ------------------------------------------------------

KVT_EXPORT RM_STATUS LRM_GetOstrelParams(HBA_WWN wwn, void* record) {
  TraceCall("LRM_GetOstrelParams:");
  return Core().getOstrelParams(BoardOf(wwn), record, 1);
}

KVT_EXPORT RM_STATUS LRM_SetOstrelParam(HBA_WWN wwn, int32_t id, int32_t value) {
  TraceCall("LRM_SetOstrelParam:");
  return Core().setOstrelParam(BoardOf(wwn), id, value);
}

KVT_EXPORT RM_STATUS LRM_OstrelDownloadW(HBA_WWN wwn, const char16_t* fileName, int32_t flags) {
  TraceCall("LRM_OstrelDownloadW:");
  char narrow[kNarrowNameBytes];
  if (uint32_t status = NarrowFileName(fileName, narrow); status != kStatusOk) return status;
  return LRM_OstrelDownload(wwn, narrow, flags);
}

KVT_EXPORT RM_STATUS LRM_OstrelTest(HBA_WWN wwn, int32_t test, int32_t port, int32_t words, int32_t v1, int32_t v2,
                                    int32_t v3, int32_t v4) {
  TraceCall("LRM_OstrelTest:");
  const int32_t values[4] = {v1, v2, v3, v4};
  return Core().ostrelTest(BoardOf(wwn), test, port, words, values);
}

KVT_EXPORT RM_STATUS LRM_CEE_GetAddlParams(HBA_WWN wwn, void* record) {
  TraceCall("LRM_CEE_GetAddlParams:");
  return ChipRecord(wwn, record, PortCore::ChipRecord::CeeAddl);
}

KVT_EXPORT RM_STATUS LRM_GetEtsPgInfo(HBA_WWN wwn, void* record) {
  TraceCall("LRM_GetEtsPgInfo:");
  return ChipRecord(wwn, record, PortCore::ChipRecord::GetEts);
}

KVT_EXPORT RM_STATUS LRM_SetEtsPgInfo(HBA_WWN wwn, void* record) {
  TraceCall("LRM_SetEtsPgInfo:");
  return ChipRecord(wwn, record, PortCore::ChipRecord::SetEts);
}

KVT_EXPORT RM_STATUS LRM_GetFcoeFipParams(HBA_WWN wwn, void* record) {
  TraceCall("LRM_GetFcoeFipParams:");
  return ChipRecord(wwn, record, PortCore::ChipRecord::GetFip);
}

KVT_EXPORT RM_STATUS LRM_SetFcoeFipParams(HBA_WWN wwn, void* record) {
  TraceCall("LRM_SetFcoeFipParams:");
  return ChipRecord(wwn, record, PortCore::ChipRecord::SetFip);
}

KVT_EXPORT RM_STATUS LRM_GetFcfList(HBA_WWN wwn, void* list) {
  TraceCall("LRM_GetFcfList:");
  return ChipRecord(wwn, list, PortCore::ChipRecord::FcfList);
}

KVT_EXPORT RM_STATUS LRM_GetComstarPortStatistics(HBA_WWN wwn, ComstarPortStatistics* statistics) {
  TraceCall("LRM_GetComstarPortStatistics:");
  if (statistics == nullptr) return kStatusInvalidArgument;
  int32_t board = -1;
  if (uint32_t status = TableBoard(wwn, &board); status != kStatusOk) return status;
  return storage::_IntGetComstarPortStatistics(static_cast<uint32_t>(board), statistics);
}

// ---- hidden maintenance commands ------------------------------------------------

KVT_EXPORT RM_STATUS LRM_KorsitTest(HBA_WWN wwn, int32_t subCommand, const char* p1, const char* p2, const char* p3,
                                    const char* p4, const char* p5, const char* /*p6*/) {
  TraceCall("LRM_KorsitTest:");
  if (BoardOf(wwn) < 0) return kStatusInvalidWwn;
  std::string report;
  const uint32_t status =
      kvtaccess::DoObjectTestCommand(wwn.wwn, static_cast<uint32_t>(subCommand), p1, p2, p3, p4, p5, report);
  PrintReport(report);
  return status;
}

KVT_EXPORT RM_STATUS LRM_SecretCommand(HBA_WWN wwn, int32_t type, int32_t v1, int32_t v2, int32_t v3) {
  TraceCall("LRM_SecretCommand:");
  std::string report;
  const int status = kvtaccess::DoSecretCommand(static_cast<uint32_t>(BoardOf(wwn)), static_cast<uint32_t>(type),
                                                static_cast<uint32_t>(v1), static_cast<uint32_t>(v2),
                                                static_cast<uint32_t>(v3), report);
  PrintReport(report);
  return static_cast<uint32_t>(status);
}
