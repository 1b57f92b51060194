#include "nvme/NvmeAdmin.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/Trace.h"
#include "StorageTrace.h"
#include "base/WorkList.h"
#include "core/AdapterFacade.h"
#include "core/LocalAdapterTable.h"
#include "mgmtcore/rm_api.h"
#include "plat/bytes.h"

namespace storage {
namespace {

constexpr uint32_t kOk = 0;
constexpr uint32_t kError = 1;
constexpr uint32_t kNotSupported = 2;
constexpr uint32_t kInvalidHandle = 3;
constexpr uint32_t kInvalidArgument = 4;
constexpr uint32_t kInvalidWwn = 5;
constexpr uint32_t kMoreData = 7;
constexpr uint32_t kBadResponseSize = 170;
constexpr uint32_t kInsufficientBuffer = 191;
constexpr uint32_t kBufferAllocation = 193;
constexpr uint32_t kNotSupportedByHardware = 251;
constexpr uint32_t kNvmeInternal = 800;
constexpr uint32_t kSubsystemNotFound = 821;

constexpr uint8_t kOpIdentify = 0x06;
constexpr uint8_t kOpGetFeatures = 0x0A;
constexpr uint8_t kOpNamespaceManagement = 0x0D;
constexpr uint8_t kOpNamespaceAttachment = 0x15;
constexpr uint32_t kCommandBytes = 96;
constexpr uint32_t kResponseBytes = 32;
constexpr uint32_t kSqeAt = 24;
constexpr uint32_t kNsidAt = 28;
constexpr uint32_t kDword10At = 64;
constexpr uint32_t kCqeAt = 16;
constexpr uint32_t kIdsPerList = 1024;
constexpr uint32_t kSubsystemRoom = 16;
constexpr uint32_t kDriverEntryBytes = sizeof(ZDL_NvmeSubsystemListEntry);
constexpr uint8_t kSourceConfigured = 1;
constexpr uint8_t kSourceDiscovered = 2;

ZDL_Wwn ZdlWwn(Wwn w) {
  ZDL_Wwn out{};
  if (w) std::memcpy(out.wwn, w, 8);
  return out;
}

// ---- completion statuses -----------------------------------------------------

struct RangeRow {
  uint32_t first, last, status;
};
template <size_t N>
uint32_t MapRange(const RangeRow (&rows)[N], uint32_t code) {
  for (const RangeRow& r : rows)
    if (code >= r.first && code <= r.last) return r.status;
  return kError;
}
constexpr RangeRow kGenericStatus[] = {{0, 0, 0},     {1, 1, 802},    {2, 2, 4},      {3, 4, 800},
                                       {5, 5, 803},   {6, 6, 800},    {7, 10, 803},   {11, 11, 804},
                                       {12, 20, 800}, {22, 26, 800},  {128, 132, 801}};
constexpr RangeRow kCommandStatus[] = {{10, 10, 825}, {21, 21, 807}, {22, 22, 808}, {24, 25, 810},
                                       {26, 26, 809}, {27, 27, 812}, {28, 28, 811}};
constexpr RangeRow kDriverStatus[] = {{2, 2, kNotSupportedByHardware}, {3, 3, kMoreData}, {6, 6, 821}, {7, 7, 822}};

// The status field of a completion (dword 3 bits 31:17). Media and path
// errors (types 2 and 3) and the vendor types are failures like any other
// unmapped code.
uint32_t CompletionStatus(uint32_t dword3) {
  const uint32_t code = (dword3 >> 17) & 0xFF;
  const uint32_t type = (dword3 >> 25) & 0x7;
  if (type == 0) {
    TraceLine(core::kLogGeneral, "Generic status=%d", static_cast<int>(code));
    return MapRange(kGenericStatus, code);
  }
  if (type == 1) {
    TraceLine(core::kLogGeneral, "Command specific status=%d", static_cast<int>(code));
    return MapRange(kCommandStatus, code);
  }
  return kError;
}

// Command dwords 10 to 15 of a submission queue entry.
using Dwords = std::array<uint32_t, 6>;

// The NVMe feature of a port off: 2 (a failed read goes on).
bool NvmeOff(Wwn port) {
  uint32_t value = 1;
  return core::_IntGetHBAFeature(port, kFeatureNvme, &value) == 0 && value == 0;
}

uint32_t ControllerByFlag(Wwn port, Wwn target, const char* nqn, uint32_t flags, uint16_t& controllerId) {
  if ((flags & kNvmeFindController) == 0) return kOk;
  return KVT_GetCtrlID(port, target, nqn, &controllerId);
}

// Attach (select 0) or detach (1): the controller id is always looked up.
struct AttachmentTexts {
  const char* entry;
  const char* lookupFailed;
};
uint32_t Attachment(const AttachmentTexts& texts, Wwn port, Wwn target, const char* nqn,
                    const uint8_t* controllers, uint32_t nsid, uint8_t select) {
  TraceLine(core::kLogEntry, texts.entry);
  if (NvmeOff(port)) return kNotSupported;
  uint16_t controllerId = 0;
  if (const uint32_t st = KVT_GetCtrlID(port, target, nqn, &controllerId); st != kOk) {
    TraceOutcome(texts.lookupFailed, "status=%d", static_cast<int>(st));
    return st;
  }
  return SendNvmeNSAttachmentCommand(port, target, nqn, controllerId, nsid, select, controllers, kNvmeIdentifyBytes,
                                     nullptr, nullptr);
}

// The data buffer a feature returns, in bytes (0: none).
uint32_t FeatureDataBytes(uint8_t feature) {
  switch (feature) {
    case 0x03: return 64;
    case 0x0C: return 8;
    case 0x0D: return 4096;
    case 0x81: return 16;
    default: return 0;
  }
}

// One of the two subsystem lists read for a lookup: 16 entries first, and
// once more with the room the first read reported.
struct LookupList {
  uint32_t status = kOk;
  bool enlargedReadFailed = false;  // the answer of the lookup
  core::WorkList bytes;
  uint32_t count() const { return reinterpret_cast<const NvmeListHeader*>(bytes.Data())->count; }
  const NvmeSubsystemEntry* entries() const {
    return reinterpret_cast<const NvmeSubsystemEntry*>(bytes.Data() + kNvmeListHeader);
  }
};

uint32_t ReadListWithRoom(Wwn port, Wwn target, uint8_t source, uint32_t room, LookupList& list) {
  if (!list.bytes.Allocate(kNvmeListHeader + uint64_t{room} * sizeof(NvmeSubsystemEntry))) return kBufferAllocation;
  reinterpret_cast<NvmeListHeader*>(list.bytes.Data())->count = room;
  return KVT_GetNVMeSubsystemList(port, target, list.bytes.Data(), source, 1);
}

LookupList ReadLookupList(Wwn port, Wwn target, uint8_t source, const char* failedText) {
  LookupList list;
  list.status = ReadListWithRoom(port, target, source, kSubsystemRoom, list);
  if (list.status != kOk) TraceOutcome(failedText, "status=%d", static_cast<int>(list.status));
  if (list.status != kMoreData) return list;
  list.status = ReadListWithRoom(port, target, source, list.count(), list);
  if (list.status != kOk) {
    TraceOutcome(failedText, "status=%d", static_cast<int>(list.status));
    list.enlargedReadFailed = true;
  }
  return list;
}

// The entry of the subsystem: its NQN and target WWPN equal the ones asked
// (a prefix of another NQN is another subsystem).
const NvmeSubsystemEntry* FindSubsystem(const LookupList& list, Wwn target, const char* nqn) {
  if (list.status != kOk) return nullptr;
  for (uint32_t i = 0; i < list.count(); ++i) {
    const NvmeSubsystemEntry& e = list.entries()[i];
    if (strncmp(e.nqn, nqn, sizeof e.nqn) == 0 && std::memcmp(e.targetWwpn, target, 8) == 0) return &e;
  }
  return nullptr;
}

}  // namespace

uint32_t SendNvmeAdminCommand(Wwn port, Wwn target, const char* nqn, uint16_t controllerId, uint8_t opcode,
                              uint32_t nsid, const std::array<uint32_t, 6>& dwords, uint32_t* result,
                              const uint8_t* writeData, uint32_t writeLength, uint8_t* readData,
                              uint32_t* readLength) {
  TraceLine(core::kLogEntry, "SendNvmeAdminCommand:");
  const int32_t board = core::GetBoardNumberFromWwn(port);
  if (board < 0) return kInvalidWwn;
  uint8_t block[kCommandBytes] = {};
  uint8_t response[kResponseBytes] = {};
  block[kSqeAt] = opcode;
  plat::StoreU32(block, kNsidAt, nsid);
  for (uint32_t i = 0; i < 6; ++i) plat::StoreU32(block, kDword10At + 4 * i, dwords[i]);
  uint32_t scratch = 0;
  const uint32_t rc = ZDL_SendNvmeAdminCommand(static_cast<uint32_t>(board), ZdlWwn(target), nqn, controllerId, block,
                                               response, writeData, writeLength, readData,
                                               readLength ? readLength : &scratch);
  if (rc != 0) {
    TraceOutcome("[SendNvmeAdminCommand]: ZDL_SendNvmeAdminCommand failed", "status=%d", static_cast<int>(rc));
    return MapRange(kDriverStatus, rc);
  }
  if (result) *result = plat::LoadU32(response, kCqeAt);
  const uint32_t dword3 = plat::LoadU32(response, kCqeAt + 12);
  const uint32_t statusField = dword3 >> 17;
  if (statusField == 0) {
    TraceOutcome("[SendNvmeAdminCommand]: ZDL_SendNvmeAdminCommand success", "status=%d",
                 static_cast<int>(statusField));
    return kOk;
  }
  return CompletionStatus(dword3);
}

uint32_t SendNvmeNSManagementCommand(Wwn port, Wwn target, const char* nqn, uint16_t controllerId, uint32_t* nsid,
                                     uint8_t select, const uint8_t* data, uint32_t length, uint8_t* readData,
                                     uint32_t* readLength) {
  TraceLine(core::kLogEntry, "SendNvmeNSManagementCommand:");
  uint32_t result = 0;
  const uint32_t st = SendNvmeAdminCommand(port, target, nqn, controllerId, kOpNamespaceManagement, *nsid,
                                           Dwords{select & 0xFu}, &result, data, length, readData, readLength);
  if (select == 0) *nsid = result;
  if (st != kOk)
    TraceOutcome("[SendNvmeNSManagementCommand]: SendNvmeAdminCommand failed", "status=%d", static_cast<int>(st));
  return st;
}

uint32_t SendNvmeNSAttachmentCommand(Wwn port, Wwn target, const char* nqn, uint16_t controllerId, uint32_t nsid,
                                     uint8_t select, const uint8_t* controllers, uint32_t length, uint8_t* readData,
                                     uint32_t* readLength) {
  TraceLine(core::kLogEntry, "SendNvmeNSAttachmentCommand:");
  if (controllers == nullptr || length < kNvmeIdentifyBytes) return kInvalidArgument;
  const uint32_t st = SendNvmeAdminCommand(port, target, nqn, controllerId, kOpNamespaceAttachment, nsid,
                                           Dwords{select & 0xFu}, nullptr, controllers, length, readData, readLength);
  if (st != kOk)
    TraceOutcome("[SendNvmeNSAttachmentCommand]: SendNvmeAdminCommand failed", "status=%d", static_cast<int>(st));
  return st;
}

uint32_t SendNvmeIdentifyCommand(Wwn port, Wwn target, const char* nqn, uint16_t controllerId, uint32_t nsid,
                                 uint8_t cns, uint8_t* data, uint32_t* length) {
  TraceLine(core::kLogEntry, "SendNvmeIdentifyCommand:");
  if (data == nullptr || length == nullptr || *length < kNvmeIdentifyBytes) return kInvalidArgument;
  Dwords dwords{cns};
  if (cns == kCnsActiveNamespaces) dwords[0] |= uint32_t{controllerId} << 16;
  const uint32_t st = SendNvmeAdminCommand(port, target, nqn, controllerId, kOpIdentify, nsid, dwords, nullptr,
                                           nullptr, 0, data, length);
  if (st != kOk)
    TraceOutcome("[SendNvmeIdentifyCommand]: SendNvmeAdminCommand failed", "status=%d", static_cast<int>(st));
  return st;
}

uint32_t SendNvmeGetFeatureCommand(Wwn port, Wwn target, const char* nqn, uint16_t controllerId, uint32_t nsid,
                                   uint8_t feature, uint16_t parameter, uint8_t select, uint32_t* result,
                                   uint8_t* data, uint32_t* length) {
  TraceLine(core::kLogEntry, "SendNvmeGetFeatureCommand:");
  if (FeatureDataBytes(feature) != 0 && data == nullptr) return kInvalidArgument;
  Dwords dwords{feature + uint32_t{select} * 256};
  if (feature == 0x04) {
    const uint32_t threshold = (parameter >> 4) & 0x3, sensor = parameter & 0xF;
    if (threshold > 1) {
      TraceOutcome("[SendNvmeGetFeatureCommand]: ERROR: Invalid Threshold select value",
                   "featureID=%d, ThreshSelect=%d", int{feature}, static_cast<int>(threshold));
      return kInvalidArgument;
    }
    if (sensor > 8) {
      TraceOutcome("[SendNvmeGetFeatureCommand]: ERROR: Invalid Temp select value", "featureID=%d, TempSelect=%d",
                   int{feature}, static_cast<int>(sensor));
      return kInvalidArgument;
    }
    dwords[1] = threshold * 0x100000 + sensor * 0x10000;
  } else if (feature == 0x09) {
    dwords[1] = parameter;
  }
  uint32_t value = 0;
  const uint32_t st = SendNvmeAdminCommand(port, target, nqn, controllerId, kOpGetFeatures, nsid, dwords, &value,
                                           nullptr, 0, data, length);
  if (st != kOk) {
    TraceOutcome("[SendNvmeGetFeatureCommand]: SendNvmeAdminCommand failed", "status=%d", static_cast<int>(st));
    return st;
  }
  if (result) *result = value;
  return kOk;
}

uint32_t KVT_GetNVMeSubsystemList(Wwn port, Wwn target, void* list, uint8_t source, uint8_t mergeDuplicates) {
  if (list == nullptr) return kInvalidArgument;
  const int32_t board = core::GetBoardNumberFromWwn(port);
  if (board < 0) return kInvalidHandle;
  auto* head = static_cast<NvmeListHeader*>(list);
  const uint32_t capacity = head->count;
  core::WorkList buffer;
  if (!buffer.Allocate(kNvmeListHeader + uint64_t{std::max(capacity, 1u)} * kDriverEntryBytes))
    return kBufferAllocation;
  auto* driver = reinterpret_cast<ZDL_NvmeSubsystemList*>(buffer.Data());
  driver->version = 1;
  driver->count = capacity;
  const uint32_t rc = ZDL_GetNvmeSubsystemList(static_cast<uint32_t>(board), ZdlWwn(target),
                                          source == kSourceConfigured ? kSourceConfigured : kSourceDiscovered, driver);
  if (rc != 0) {
    TraceLine(core::kLogGeneral, "[KVT_GetNVMeSubsystemList]: ZDL_GetNvmeSubsystemList failed with status %d",
          static_cast<int>(rc));
    switch (rc) {
      case 1: return kError;
      case 2: return kNotSupported;
      case 3: return 824;
      case 7:
        head->count = driver->count;
        TraceLine(core::kLogGeneral,
                  "[KVT_GetNVMeSubsystemList]: ZDL_GetNvmeSubsystemList - More space needed. Number of entries = %d\n",
                  static_cast<int>(driver->count));
        return kMoreData;
      case 35: return 823;
      default: return kNvmeInternal;
    }
  }
  TraceLine(core::kLogGeneral, "[KVT_GetNVMeSubsystemList]: ZDL_GetNvmeSubsystemList - Number of SS Entries = %d\n",
            static_cast<int>(driver->count));
  auto* out = reinterpret_cast<NvmeSubsystemEntry*>(static_cast<uint8_t*>(list) + kNvmeListHeader);
  uint32_t copied = 0;
  for (uint32_t i = 0; i < std::min(driver->count, capacity); ++i) {
    const ZDL_NvmeSubsystemEntry& e = driver->entries[i].entry;
    char nqn[256] = {};
    std::memcpy(nqn, e.subNqn, strnlen(e.subNqn, 255));
    const bool duplicate = mergeDuplicates && std::any_of(out, out + copied, [&](const NvmeSubsystemEntry& c) {
      return std::memcmp(c.nqn, nqn, sizeof nqn) == 0 && std::memcmp(c.targetWwpn, e.targetWwpn, 8) == 0;
    });
    if (duplicate) continue;
    NvmeSubsystemEntry& c = out[copied++];
    std::memcpy(c.nqn, nqn, sizeof nqn);
    std::memcpy(c.targetWwpn, e.targetWwpn, 8);
    std::memcpy(c.targetWwnn, e.targetWwnn, 8);
    c.controllerId = e.cntlId;
  }
  head->version = driver->version;
  head->count = copied;
  return kOk;
}

uint32_t KVT_GetCtrlID(Wwn port, Wwn target, const char* nqn, uint16_t* controllerId) {
  if (nqn == nullptr || target == nullptr || controllerId == nullptr) return kInvalidArgument;
  // A failed first read of the discovered list goes on to the table; a
  // failed read with the room the first one asked for is the answer.
  const LookupList discovered = ReadLookupList(port, target, kSourceDiscovered,
                                               "[KVT_GetCtrlID]: KVT_GetNVMeSubsystemList (discovered) failed");
  if (discovered.enlargedReadFailed) return discovered.status;
  const NvmeSubsystemEntry* found = FindSubsystem(discovered, target, nqn);
  if (found == nullptr) {
    const LookupList configured = ReadLookupList(port, target, kSourceConfigured,
                                                 "[KVT_GetCtrlID]: KVT_GetNVMeSubsystemList (configured) failed");
    if (configured.status != kOk) return configured.status;
    found = FindSubsystem(configured, target, nqn);
    if (found != nullptr) {
      *controllerId = found->controllerId;
      return kOk;
    }
    TraceOutcome("[KVT_GetCtrlID]: ERROR: Subsystem not found",
                 "subsystem NQN=%s, WWPN=%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X", nqn, target[0], target[1], target[2],
                 target[3], target[4], target[5], target[6], target[7]);
    return kSubsystemNotFound;
  }
  *controllerId = found->controllerId;
  return kOk;
}

uint32_t KVT_SetNVMeSubsystemTable(Wwn port, uint8_t action, void* list) {
  TraceLine(core::kLogEntry, "[KVT_SetNVMeSubsystemTable]");
  if (list == nullptr) return kInvalidArgument;
  const int32_t board = core::GetBoardNumberFromWwn(port);
  if (board < 0) return kInvalidHandle;
  const auto* head = static_cast<const NvmeListHeader*>(list);
  auto* entries = reinterpret_cast<NvmeSubsystemEntry*>(static_cast<uint8_t*>(list) + kNvmeListHeader);
  bool anyFailed = false;
  for (uint32_t i = 0; i < head->count; ++i) {
    NvmeSubsystemEntry& e = entries[i];
    ZDL_NvmeSubsystemEntry record{};
    std::memcpy(record.subNqn, e.nqn, strnlen(e.nqn, sizeof e.nqn - 1));
    record.cntlId = e.controllerId;
    record.sqSize = e.adminQueueSize;
    std::memcpy(record.targetWwpn, e.targetWwpn, 8);
    std::memcpy(record.targetWwnn, e.targetWwnn, 8);
    const uint32_t rc = ZDL_ManageNvmeSubsystemTable(static_cast<uint32_t>(board), action, &record);
    uint32_t st = kOk;
    if (rc != 0) {
      TraceLine(core::kLogGeneral, "[KVT_SetNVMeSubsystemTable]: ZDL_ManageNvmeSubsystemTable failed with status %d",
            static_cast<int>(rc));
      switch (rc) {
        case 1: st = kError; break;
        case 2: st = kNotSupported; break;
        case 4: st = 819; break;
        case 5: st = 820; break;
        case 6: st = 821; break;
        default: st = kNvmeInternal; break;
      }
      anyFailed = true;
    }
    e.tableStatus = st;
  }
  return anyFailed ? kError : kOk;
}

uint32_t KVT_GetNvmeControllerList(Wwn port, Wwn target, const char* nqn, uint32_t nsid, void* list) {
  TraceLine(core::kLogEntry, "KVT_GetNvmeControllerList:");
  if (list == nullptr) return kInvalidArgument;
  if (NvmeOff(port)) return kNotSupported;
  uint16_t controllerId = 0;
  if (const uint32_t st = KVT_GetCtrlID(port, target, nqn, &controllerId); st != kOk) return st;
  std::vector<uint8_t> data(kNvmeIdentifyBytes, 0);
  uint32_t length = kNvmeIdentifyBytes;
  const uint8_t cns = nsid != 0 ? kCnsNamespaceControllers : kCnsControllers;
  if (const uint32_t st = SendNvmeIdentifyCommand(port, target, nqn, controllerId, nsid, cns, data.data(), &length);
      st != kOk)
    return st;
  auto* head = static_cast<NvmeListHeader*>(list);
  const uint32_t number = plat::LoadU16(data.data(), 0);
  if (number > head->count) {
    head->count = number;
    return kMoreData;
  }
  uint8_t* out = static_cast<uint8_t*>(list) + kNvmeListHeader;
  uint32_t copied = 0;
  for (uint32_t i = 0; i < std::min<uint32_t>(number, kNvmeIdentifyBytes / 2 - 1); ++i) {
    const uint16_t id = plat::LoadU16(data.data(), 2 + 2 * i);
    if (id == 0) break;
    plat::StoreU32(out, 4 * copied, 0);
    plat::StoreU16(out, 4 * copied, id);
    ++copied;
  }
  head->count = copied;
  return kOk;
}

uint32_t KVT_GetNvmeNamespaceList(Wwn port, Wwn target, const char* nqn, uint16_t controllerId, uint32_t type,
                                  void* list) {
  TraceLine(core::kLogEntry, "KVT_GetNvmeNamespaceList:");
  if (list == nullptr) return kInvalidArgument;
  if (NvmeOff(port)) return kNotSupported;
  auto* head = static_cast<NvmeListHeader*>(list);
  const uint32_t capacity = head->count;
  uint8_t* out = static_cast<uint8_t*>(list) + kNvmeListHeader;
  const uint8_t cns = type == 1 ? kCnsAllocatedNamespaces : kCnsActiveNamespaces;
  std::vector<uint8_t> data(kNvmeIdentifyBytes);
  uint32_t total = 0, last = 0;
  bool fits = true;
  for (bool first = true;; first = false) {
    std::fill(data.begin(), data.end(), 0);
    uint32_t length = kNvmeIdentifyBytes;
    if (const uint32_t st = SendNvmeIdentifyCommand(port, target, nqn, controllerId, last, cns, data.data(), &length);
        st != kOk)
      return st;
    const uint32_t ids = std::min(length, kNvmeIdentifyBytes) / 4;
    uint32_t added = 0;
    bool ended = false;
    for (uint32_t i = 0; i < ids; ++i) {
      const uint32_t id = plat::LoadU32(data.data(), 4 * i);
      if (id == 0) {
        ended = true;
        break;
      }
      // A target that ignores the starting id answers the same ids again:
      // stop rather than ask for ever.
      if (!first && i == 0 && id <= last) {
        head->count = total;
        return kError;
      }
      if (fits && total < capacity) {
        plat::StoreU32(out, 8 * uint64_t{total}, id);
        plat::StoreU32(out, 8 * uint64_t{total} + 4, 0);
      } else {
        fits = false;
      }
      ++total;
      ++added;
      last = id;
    }
    if (ended || added < kIdsPerList) break;
  }
  head->count = total;
  return fits ? kOk : kMoreData;
}

uint32_t KVT_GetNvmeNamespaceAttributes(Wwn port, Wwn target, const char* nqn, uint16_t controllerId,
                                        uint32_t nsid, uint32_t type, void* buffer, uint32_t length,
                                        uint32_t flags) {
  TraceLine(core::kLogEntry, "KVT_GetNvmeNamespaceAttributes:");
  if (NvmeOff(port)) return kNotSupported;
  if (buffer == nullptr || length < kNvmeIdentifyBytes) return kBadResponseSize;
  if (const uint32_t st = ControllerByFlag(port, target, nqn, flags, controllerId); st != kOk) return st;
  std::vector<uint8_t> data(kNvmeIdentifyBytes, 0);
  uint32_t got = kNvmeIdentifyBytes;
  const uint8_t cns = type == 1 ? kCnsAllocatedNamespace : kCnsNamespace;
  if (const uint32_t st = SendNvmeIdentifyCommand(port, target, nqn, controllerId, nsid, cns, data.data(), &got);
      st != kOk)
    return st;
  std::memcpy(buffer, data.data(), std::min(got, kNvmeIdentifyBytes));
  return kOk;
}

uint32_t KVT_GetNvmeControllerAttributes(Wwn port, Wwn target, const char* nqn, uint16_t controllerId,
                                         void* buffer, uint32_t length, uint32_t flags) {
  TraceLine(core::kLogEntry, "KVT_GetNvmeControllerAttributes:");
  if (NvmeOff(port)) return kNotSupported;
  if (buffer == nullptr || length < kNvmeIdentifyBytes) return kInsufficientBuffer;
  if (const uint32_t st = ControllerByFlag(port, target, nqn, flags, controllerId); st != kOk) return st;
  std::memset(buffer, 0, kNvmeIdentifyBytes);
  uint32_t got = kNvmeIdentifyBytes;
  const uint32_t st = SendNvmeIdentifyCommand(port, target, nqn, controllerId, 0, kCnsController,
                                              static_cast<uint8_t*>(buffer), &got);
  if (st != kOk)
    TraceOutcome("[KVT_GetNvmeControllerAttributes]: SendNvmeGetIdentifyCommand failed",
                 "CtrlID=%d, subsystemNQN=%s, status=%d", int{controllerId}, nqn ? nqn : "", static_cast<int>(st));
  return st;
}

uint32_t KVT_GetNvmeFeatures(Wwn port, Wwn target, const char* nqn, uint16_t controllerId, uint32_t nsid,
                             void* list, uint32_t flags) {
  TraceLine(core::kLogEntry, "KVT_GetNvmeFeatures:");
  if (list == nullptr) return kInvalidArgument;
  if (NvmeOff(port)) return kNotSupported;
  if (const uint32_t st = ControllerByFlag(port, target, nqn, flags, controllerId); st != kOk) return st;
  const uint32_t count = plat::LoadU32(list, 4);
  auto* entries = reinterpret_cast<NvmeFeatureEntry*>(static_cast<uint8_t*>(list) + 16);
  uint32_t last = kOk;
  for (uint32_t i = 0; i < count; ++i) {
    NvmeFeatureEntry& e = entries[i];
    std::vector<uint8_t> data(FeatureDataBytes(e.featureId));
    uint32_t length = static_cast<uint32_t>(data.size());
    uint32_t result = 0;
    last = SendNvmeGetFeatureCommand(port, target, nqn, controllerId, nsid, e.featureId, e.parameter, e.select,
                                     &result, data.empty() ? nullptr : data.data(), &length);
    e.status = last;
    if (last != kOk) {
      TraceOutcome("[KVT_GetNvmeFeatures]: SendNvmeGetFeatureCommand failed",
                   "featureID=%d, featureValueTypeSelection=%d, status=%d", int{e.featureId}, int{e.select},
                   static_cast<int>(last));
      continue;
    }
    e.result = result;
    if (!data.empty() && e.data != nullptr) std::memcpy(e.data, data.data(), data.size());
  }
  return last;
}

uint32_t KVT_CreateNamespace(Wwn port, Wwn target, const char* nqn, uint16_t controllerId,
                             const uint8_t* namespaceData, uint32_t* nsid, uint8_t flags) {
  if (nsid == nullptr || namespaceData == nullptr) return kInvalidArgument;
  if (NvmeOff(port)) return kNotSupported;
  if (const uint32_t st = ControllerByFlag(port, target, nqn, flags, controllerId); st != kOk) {
    TraceOutcome("[KVT_CreateNamespace]: KVT_GetCtrlID failed", "status=%d", static_cast<int>(st));
    return st;
  }
  return SendNvmeNSManagementCommand(port, target, nqn, controllerId, nsid, 0, namespaceData, kNvmeIdentifyBytes,
                                     nullptr, nullptr);
}

uint32_t KVT_DeleteNamespace(Wwn port, Wwn target, const char* nqn, uint16_t controllerId, uint32_t nsid,
                             uint8_t flags) {
  if (NvmeOff(port)) return kNotSupported;
  if (const uint32_t st = ControllerByFlag(port, target, nqn, flags, controllerId); st != kOk) {
    TraceOutcome("[KVT_DeleteNamespace]: KVT_GetCtrlID failed", "status=%d", static_cast<int>(st));
    return st;
  }
  return SendNvmeNSManagementCommand(port, target, nqn, controllerId, &nsid, 1, nullptr, 0, nullptr, nullptr);
}

uint32_t KVT_AttachNamespace(Wwn port, Wwn target, const char* nqn, const uint8_t* controllerList, uint32_t nsid) {
  return Attachment({"KVT_AttachNamespace:", "[KVT_AttachNamespace]: KVT_GetCtrlID failed"}, port, target, nqn,
                    controllerList, nsid, 0);
}

uint32_t KVT_DetachNamespace(Wwn port, Wwn target, const char* nqn, const uint8_t* controllerList, uint32_t nsid) {
  return Attachment({"KVT_DetachNamespace:", "[KVT_DetachNamespace]: KVT_GetCtrlID failed"}, port, target, nqn,
                    controllerList, nsid, 1);
}

}  // namespace storage
