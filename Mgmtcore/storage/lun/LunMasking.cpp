#include "lun/LunMasking.h"

#include <algorithm>
#include <cstring>

#include "base/ServiceSeam.h"
#include "base/Trace.h"
#include "base/WorkList.h"
#include "core/AdapterFacade.h"
#include "core/LocalAdapterTable.h"
#include "lun/OasSetCalls.h"
#include "mgmtcore/rm_api.h"
#include "plat/bytes.h"
#include "zdl/zdl.h"

namespace storage {
namespace {

// Management statuses these routines answer.
constexpr uint32_t kOk = 0;
constexpr uint32_t kError = 1;
constexpr uint32_t kNotSupported = 2;
constexpr uint32_t kInvalidArgument = 4;
constexpr uint32_t kInvalidWwn = 5;
constexpr uint32_t kMoreData = 7;
constexpr uint32_t kInitiatorNotFound = 22;
constexpr uint32_t kOasStoreFailed = 23;
constexpr uint32_t kTargetNotFound = 27;
constexpr uint32_t kNoMemory = 35;
constexpr uint32_t kLunNotFound = 45;
constexpr uint32_t kInsufficientBuffer = 191;
constexpr uint32_t kBufferAllocation = 193;
constexpr uint32_t kNotSupportedByHardware = 251;
constexpr uint32_t kMaskAndOas = 375;

constexpr uint64_t kDriverFeatureOas = 0x2000;
constexpr uint32_t kOptionBoth = 2;

constexpr uint32_t kLunListHeader = 8;
constexpr uint32_t kOasListHeader = 4;
constexpr uint32_t kOasListV2Header = 8;
constexpr uint32_t kDriverLunHeader = 4;
constexpr uint32_t kDriverOasHeader = 8;

// ---- status tables ----------------------------------------------------------

struct StatusRow {
  uint32_t driver, status;
};
template <size_t N>
uint32_t Map(const StatusRow (&rows)[N], uint32_t driver) {
  for (const StatusRow& r : rows)
    if (r.driver == driver) return r.status;
  return kError;
}
constexpr StatusRow kLunListStatus[] = {{0, 0}, {1, 1}, {2, 2}, {3, 67}, {4, 1}, {5, 5}, {6, 68}, {7, 7}};
constexpr StatusRow kMaskStatus[] = {{0, 0}, {1, 1}, {2, 2}, {3, 67}, {4, 69}, {5, 5}, {6, 68}};
constexpr StatusRow kRescanStatus[] = {{0, 0}, {2, 2}, {3, 67}};
constexpr StatusRow kOasListStatus[] = {{0, 0}, {3, 7}, {7, 7}, {5, kTargetNotFound}, {15, kInitiatorNotFound},
                                        {33, kOasStoreFailed}};
constexpr StatusRow kOasSetStatus[] = {{0, 0}, {5, kTargetNotFound}, {15, kInitiatorNotFound}, {33, kOasStoreFailed}};
constexpr StatusRow kOasInfoStatus[] = {{0, 0},  {5, kTargetNotFound},   {18, kTargetNotFound},
                                        {15, kInitiatorNotFound}, {17, kInitiatorNotFound}, {33, kOasStoreFailed}};

// ---- the driver library's OAS setters ----------------------------------------

OasSetCalls DefaultSetters() {
  OasSetCalls c;
  c.setOasLun = ZDL_SetOASLun;
  c.setOasLunV2 = ZDL_SetOASLunV2;
  return c;
}
using SetterSeam = core::ServiceSeam<OasSetCalls, &OasSetCalls::setOasLun, &OasSetCalls::setOasLunV2>;
SetterSeam& Setters() {
  static SetterSeam seam(DefaultSetters);
  return seam;
}

// ---- common start ------------------------------------------------------------

void Trace(uint32_t bit, const char* text) {
  if (core::LogOn(bit)) core::LogLine(core::RmLogFile.load(), text);
}
void TraceStatus(const char* text, const char* format, uint32_t status) {
  if (!core::LogOn(core::kLogGeneral)) return;
  core::LogLine(core::RmLogFile.load(), text);
  core::LogPrintf(core::RmLogFile.load(), format, static_cast<int>(status));
}

// The board of a local port, or the refusal: 5 for a port of no board, 251
// when the port reads the LUN masking feature off (a failed read goes on).
uint32_t LunMaskingBoard(Wwn port, uint32_t& board) {
  const int32_t b = core::GetBoardNumberFromWwn(port);
  if (b < 0) return kInvalidWwn;
  board = static_cast<uint32_t>(b);
  uint32_t value = 1;
  if (core::_IntGetHBAFeature(port, kFeatureLunMasking, &value) == 0 && value == 0) return kNotSupportedByHardware;
  return kOk;
}

// The board of a local port whose driver offers optimized-access LUNs: 1
// when its driver information cannot be read, 251 when it lacks the OAS bit.
uint32_t OasBoard(Wwn port, uint32_t& board) {
  const int32_t b = core::GetBoardNumberFromWwn(port);
  if (b < 0) return kInvalidWwn;
  board = static_cast<uint32_t>(b);
  ZDL_DriverInfo info{};
  info.version = 4;
  if (ZDL_GetDrvInfo(board, &info) != 0) return kError;
  if (info.version < 4 || (info.featureList & kDriverFeatureOas) == 0) return kNotSupportedByHardware;
  return kOk;
}

ZDL_Wwn ZdlWwn(Wwn w) {
  ZDL_Wwn out{};
  std::memcpy(out.wwn, w, 8);
  return out;
}

// ---- whole lists for the set routines ---------------------------------------

// A list read whole: first with room for one entry, then, when the list
// says it holds more, once more with room for all of them. Entries are
// those of a successful read only.
struct WholeList {
  uint32_t status = kError;
  core::WorkList buffer;
  uint32_t entries = 0;
};

template <class Read>
WholeList ReadWhole(uint32_t header, uint32_t entrySize, uint32_t countAt, Read read) {
  WholeList out;
  uint32_t capacity = 1;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!out.buffer.Allocate(header + uint64_t{capacity} * entrySize)) {
      out.status = kNoMemory;
      return out;
    }
    plat::StoreU32(out.buffer.Data(), countAt, capacity);
    out.status = read(out.buffer.Data());
    if (out.status != kMoreData && out.status != kInsufficientBuffer) break;
    capacity = plat::LoadU32(out.buffer.Data(), countAt);
  }
  if (out.status == kOk) {
    const uint32_t room = static_cast<uint32_t>((out.buffer.Size() - header) / entrySize);
    out.entries = std::min(plat::LoadU32(out.buffer.Data(), countAt), room);
  }
  return out;
}

WholeList WholeLunList(Wwn port, Wwn target) {
  return ReadWhole(kLunListHeader, sizeof(RM_LunEntry), 0,
                   [&](uint8_t* list) { return KVT_GetLunList(port, target, 0, list); });
}
WholeList WholeOasList(Wwn port, Wwn initiator, Wwn target, uint32_t option) {
  return ReadWhole(kOasListHeader, sizeof(RM_OASLunEntry), 0,
                   [&](uint8_t* list) { return KVT_GetOASLunList(port, initiator, target, option, list); });
}
WholeList WholeOasListV2(Wwn port, Wwn initiator, Wwn target, uint32_t option) {
  return ReadWhole(kOasListV2Header, sizeof(RM_OASLunEntryV2), 4,
                   [&](uint8_t* list) { return KVT_GetOASLunListV2(port, initiator, target, option, list); });
}

const RM_LunEntry& LunAt(const WholeList& l, uint32_t i) {
  return reinterpret_cast<const RM_LunList*>(l.buffer.Data())->entry[i];
}
const RM_OASLunEntry& OasAt(const WholeList& l, uint32_t i) {
  return reinterpret_cast<const RM_OASLunList*>(l.buffer.Data())->entry[i];
}
const RM_OASLunEntryV2& OasV2At(const WholeList& l, uint32_t i) {
  return reinterpret_cast<const RM_OASLunListV2*>(l.buffer.Data())->entry[i];
}

// The usable, unmasked LUN of a target with this number (FCP LUN byte 1):
// 45 when there is none or it is unusable, 375 when it is masked.
uint32_t FindSettableLun(const WholeList& luns, int32_t lun, uint16_t& osLun) {
  for (uint32_t i = 0; i < luns.entries; ++i) {
    const RM_LunEntry& e = LunAt(luns, i);
    if (e.fcpLun[1] != lun) continue;
    if (e.state == 0) return kLunNotFound;
    if (e.unmask == 0) return kMaskAndOas;
    osLun = e.osLun;
    return kOk;
  }
  return kLunNotFound;
}

bool ValidSetOption(uint32_t option) { return option <= kOptionBoth; }

// ---- list copies ---------------------------------------------------------------

uint32_t GetOasList(Wwn port, Wwn initiator, Wwn target, uint32_t option, void* list, bool v2) {
  if (list == nullptr) return kInvalidArgument;
  uint32_t board = 0;
  if (const uint32_t st = OasBoard(port, board)) return st;
  auto* out = static_cast<uint8_t*>(list);
  uint8_t* countWord = out + (v2 ? 4 : 0);
  const uint32_t capacity = plat::LoadU32(countWord, 0);
  core::WorkList work;
  if (!work.Allocate(kDriverOasHeader + uint64_t{capacity} * sizeof(ZDL_OASLunEntry))) return kNoMemory;
  auto* driver = reinterpret_cast<ZDL_OASLunList*>(work.Data());
  driver->count = capacity;
  const ZDL_Wwn init = ZdlWwn(initiator), tgt = ZdlWwn(target);
  const uint32_t st = ZDL_GetOASLunList(board, &init, &tgt, option, driver);
  if (st == 0 || st == 7) plat::StoreU32(countWord, 0, driver->count);
  if (st == 0) {
    const uint32_t n = std::min(driver->count, capacity);
    for (uint32_t i = 0; i < n; ++i) {
      const ZDL_OASLunEntry& d = driver->entries[i];
      if (v2) {
        RM_OASLunEntryV2& e = reinterpret_cast<RM_OASLunListV2*>(out)->entry[i];
        std::memcpy(e.fcpLun, &d.fcLun, 8);
        std::memcpy(e.osLun, &d.osLun, 8);
        e.lunState = d.lunState;
        e.oasState = d.oasState;
        e.priority = d.priority;
      } else {
        RM_OASLunEntry& e = reinterpret_cast<RM_OASLunList*>(out)->entry[i];
        std::memcpy(e.fcpLun, &d.fcLun, 8);
        std::memcpy(e.osLun, &d.osLun, 8);
        e.lunState = d.lunState;
        e.oasState = d.oasState;
      }
    }
  }
  return Map(kOasListStatus, st);
}

uint64_t OsLun64(const uint8_t* bytes) { return plat::LoadU64(bytes, 0); }

}  // namespace

void InstallOasSetCalls(const OasSetCalls& calls) { Setters().Install(calls); }
void ResetOasSetCalls() { Setters().Reset(); }
const OasSetCalls& OasSetters() { return Setters().Get(); }

// ---- LUN lists and masks -------------------------------------------------------

uint32_t KVT_GetLunList(Wwn port, Wwn target, uint32_t option, void* list) {
  if (list == nullptr) return kInvalidArgument;
  uint32_t board = 0;
  if (const uint32_t st = LunMaskingBoard(port, board)) return st;
  auto* out = static_cast<RM_LunList*>(list);
  const uint32_t capacity = out->count;
  core::WorkList work;
  if (!work.Allocate(kDriverLunHeader + uint64_t{capacity} * sizeof(ZDL_LunEntry))) return kBufferAllocation;
  auto* driver = reinterpret_cast<ZDL_LunList*>(work.Data());
  driver->count = capacity;
  const uint32_t st = ZDL_GetLunList(board, target, option, driver);
  if (st == 0 || st == 7) out->count = driver->count;
  if (st == 0) {
    out->flags = 1;
    const uint32_t n = std::min(driver->count, capacity);
    for (uint32_t i = 0; i < n; ++i) {
      const ZDL_LunEntry& d = driver->entries[i];
      RM_LunEntry& e = out->entry[i];
      std::memcpy(e.fcpLun, &d.lunWord0, 4);
      std::memcpy(e.fcpLun + 4, &d.lunWord1, 4);
      e.osLun = d.osLun;
      e.state = d.state & 0x1;
      e.unmask = d.unmask;
    }
  }
  return Map(kLunListStatus, st);
}

uint32_t KVT_SetLunMask(Wwn port, Wwn target, uint32_t option, uint32_t firstLun, uint32_t count,
                        uint32_t operation) {
  uint32_t board = 0;
  if (const uint32_t st = LunMaskingBoard(port, board)) return st;
  // A LUN with optimized access is never masked; an OAS list that cannot be
  // read holds no such LUN.
  const WholeList oas = WholeOasList(port, port, target, 0);
  if (oas.status == kNoMemory) return kNoMemory;
  const uint64_t end = uint64_t{firstLun} + count;
  for (uint32_t i = 0; i < oas.entries; ++i) {
    const RM_OASLunEntry& e = OasAt(oas, i);
    const uint8_t low = e.osLun[0];  // host order: the low byte first
    if (e.oasState != 0 && low >= firstLun && low < end) return kMaskAndOas;
  }
  return Map(kMaskStatus, ZDL_SetLunMask(board, target, option, firstLun, count, operation));
}

namespace {
// 3 from the stored configuration means no mask is stored there: unmasked.
// From the driver it is a refusal, which says nothing of the mask.
uint32_t UnmaskStatus(uint32_t st, uint32_t option, uint32_t* flag) {
  if (st == 0) return kOk;
  if (st == 2) return kNotSupported;
  if (st == 3 && option == 1) {
    if (flag != nullptr) *flag = 1;
    return kOk;
  }
  return kError;
}
}  // namespace

uint32_t KVT_GetLunUnMaskByHba(Wwn port, uint32_t option, uint32_t* flag) {
  uint32_t board = 0;
  if (const uint32_t st = LunMaskingBoard(port, board)) return st;
  return UnmaskStatus(ZDL_GetLunUnMaskbyHBA(board, option, flag), option, flag);
}

uint32_t KVT_GetLunUnMaskByTarget(Wwn port, Wwn target, uint32_t option, uint32_t* flag) {
  uint32_t board = 0;
  if (const uint32_t st = LunMaskingBoard(port, board)) return st;
  return UnmaskStatus(ZDL_GetLunUnMaskbyTarget(board, target, option, flag), option, flag);
}

uint32_t KVT_RescanLuns(Wwn port, Wwn /*target: the driver rescans the whole bus*/) {
  uint32_t board = 0;
  if (const uint32_t st = LunMaskingBoard(port, board)) return st;
  return Map(kRescanStatus, ZDL_RescanLUNs(board));
}

// ---- optimized-access LUNs ------------------------------------------------------

uint32_t KVT_GetOASLunList(Wwn port, Wwn initiator, Wwn target, uint32_t option, void* list) {
  return GetOasList(port, initiator, target, option, list, false);
}

uint32_t KVT_GetOASLunListV2(Wwn port, Wwn initiator, Wwn target, uint32_t option, void* list) {
  return GetOasList(port, initiator, target, option, list, true);
}

uint32_t KVT_SetOASLunState(Wwn port, Wwn initiator, Wwn target, int32_t lun, uint32_t state, uint32_t option) {
  uint32_t board = 0;
  if (const uint32_t st = OasBoard(port, board)) return st;
  // An option the routine cannot carry out is refused, never answered as done.
  if (!ValidSetOption(option)) return kInvalidArgument;
  if (lun == -1 && state != 0) return kInvalidArgument;
  const ZDL_Wwn init = ZdlWwn(initiator), tgt = ZdlWwn(target);
  const OasSetCalls& set = OasSetters();

  if (lun == -1) {
    // Optimized access off on every LUN of the pair, in the driver, the
    // stored configuration or both; one failure does not stop the others.
    uint32_t last = 0;
    bool anyFailed = false;
    auto clearAll = [&](uint32_t source) {
      const WholeList l = WholeOasList(port, initiator, target, source);
      for (uint32_t i = 0; i < l.entries; ++i) {
        const RM_OASLunEntry& e = OasAt(l, i);
        if (e.oasState == 0) continue;
        last = set.setOasLun(board, &init, &tgt, OsLun64(e.osLun), source, 0);
        anyFailed |= last != 0;
      }
    };
    if (option != 1) clearAll(0);
    if (option != 0) clearAll(1);
    if (last == 0 && anyFailed) return kError;
    return Map(kOasSetStatus, last);
  }

  const WholeList luns = WholeLunList(port, target);
  if (luns.status == kNoMemory) return kNoMemory;
  uint16_t osLun = 0;
  if (const uint32_t st = FindSettableLun(luns, lun, osLun)) return st;

  const WholeList oas = WholeOasList(port, initiator, target, 0);
  if (oas.status == kNoMemory) return kNoMemory;
  const RM_OASLunEntry* entry = nullptr;
  for (uint32_t i = 0; i < oas.entries && entry == nullptr; ++i)
    if (OasAt(oas, i).fcpLun[1] == lun) entry = &OasAt(oas, i);
  if (entry == nullptr) return kError;
  const uint8_t previous = entry->oasState != 0 ? 1 : 0;
  const uint8_t wanted = static_cast<uint8_t>(state);

  uint32_t st = 0;
  if (option != kOptionBoth) {
    st = set.setOasLun(board, &init, &tgt, osLun, option, wanted);
  } else {
    st = set.setOasLun(board, &init, &tgt, osLun, 0, wanted);
    if (st == 0) {
      st = set.setOasLun(board, &init, &tgt, osLun, 1, wanted);
      // The driver goes back to the state it had, which is the opposite of
      // the request only when the request changed it.
      if (st != 0) set.setOasLun(board, &init, &tgt, osLun, 0, previous);
    }
  }
  return Map(kOasSetStatus, st);
}

uint32_t KVT_SetOASLunInfo(Wwn port, Wwn initiator, Wwn target, uint32_t option, const void* info) {
  Trace(core::kLogEntry, "KVT_SetOASLunInfo:");
  if (info == nullptr) return kInvalidArgument;
  uint32_t board = 0;
  if (const uint32_t st = OasBoard(port, board)) return st;
  if (!ValidSetOption(option)) return kInvalidArgument;
  RM_OASLunInfo request;
  std::memcpy(&request, info, sizeof request);
  if (request.osLun == -1 && request.oasState != 0) return kInvalidArgument;
  const ZDL_Wwn init = ZdlWwn(initiator), tgt = ZdlWwn(target);
  const OasSetCalls& set = OasSetters();

  if (request.osLun == -1) {
    uint32_t last = 0;
    bool anyFailed = false;
    auto clearAll = [&](uint32_t source) {
      const WholeList l = WholeOasListV2(port, initiator, target, source);
      for (uint32_t i = 0; i < l.entries; ++i) {
        const RM_OASLunEntryV2& e = OasV2At(l, i);
        if (e.oasState == 0) continue;
        ZDL_OASLunInfo off{};
        off.version = 1;
        off.lun = OsLun64(e.osLun);
        last = set.setOasLunV2(board, &init, &tgt, source, &off);
        anyFailed |= last != 0;
      }
    };
    if (option != 1) clearAll(0);
    if (option != 0) clearAll(1);
    if (last == 0 && anyFailed) return kError;
    return Map(kOasInfoStatus, last);
  }

  const WholeList luns = WholeLunList(port, target);
  if (luns.status != kOk) {
    TraceStatus("KVT_SetOASLunInfo: KVT_GetLunList failed:", "error=%d", luns.status);
    return luns.status;
  }
  uint16_t osLun = 0;
  if (const uint32_t st = FindSettableLun(luns, request.osLun, osLun)) return st;

  const WholeList oas = WholeOasListV2(port, initiator, target, 0);
  if (oas.status != kOk) {
    TraceStatus("KVT_SetOASLunInfo: KVT_GetOASLunListV2 failed:", "error=%d", oas.status);
    return oas.status;
  }
  const RM_OASLunEntryV2* entry = nullptr;
  for (uint32_t i = 0; i < oas.entries && entry == nullptr; ++i)
    if (OasV2At(oas, i).fcpLun[1] == request.osLun) entry = &OasV2At(oas, i);
  if (entry == nullptr) return kError;
  const uint8_t previousState = entry->oasState, previousPriority = entry->priority;

  ZDL_OASLunInfo config{};
  config.version = 1;
  config.oasState = static_cast<uint8_t>(request.oasState);
  config.priority = request.priority;
  config.lun = osLun;
  auto backOut = [&] {
    ZDL_OASLunInfo before = config;
    before.oasState = previousState;
    before.priority = previousPriority;
    Trace(core::kLogGeneral, "KVT_SetOASLunInfo: ZDL_SetOASLunV2: Backing out changes from driver");
    const uint32_t st = set.setOasLunV2(board, &init, &tgt, 0, &before);
    if (core::LogOn(core::kLogGeneral)) core::LogPrintf(core::RmLogFile.load(), "backOutStatus=%d", static_cast<int>(st));
  };

  uint32_t st = 0;
  if (option != kOptionBoth) {
    st = set.setOasLunV2(board, &init, &tgt, option, &config);
  } else {
    st = set.setOasLunV2(board, &init, &tgt, 0, &config);
    TraceStatus("KVT_SetOASLunInfo: ZDL_SetOASLunV2 Option 2 - driver call:", "status=%d", st);
    if (st == 17 || st == 18) {
      backOut();
    } else if (st == 0) {
      ZDL_OASLunInfo stored = config;
      st = set.setOasLunV2(board, &init, &tgt, 1, &stored);
      TraceStatus("KVT_SetOASLunInfo: ZDL_SetOASLunV2 Option 2 - config call:", "status=%d", st);
      if (st != 0) backOut();
    }
  }
  return Map(kOasInfoStatus, st);
}

}  // namespace storage
