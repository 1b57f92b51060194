// The persistent bindings of a local port for a remote client: the
// bindings in the driver or in the binding store in chunks (0x0171), set
// and remove them (0x0172, 0x0173), remove all (0x0174), the binding
// capability and support flags (0x0175-0x0177), the binding ranges
// (0x0179) and the automatic binding service (0x017A, 0x017B).
//
// Binding lists travel as a count, a reserved word and 568-byte entries;
// the entry's status (set and remove) or node state (get) is its word at
// 560. Every reject here has reason 0xFF and the status' low byte as the
// vendor-unique code.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "access/DriverBindings.h"
#include "api/LocalBindings.h"
#include "api/LocalGates.h"
#include "api/LocalHelpers.h"
#include "api/PortCore.h"
#include "base/Trace.h"
#include "handlers/EntryPages.h"
#include "handlers/Handlers.h"
#include "handlers/TracedList.h"
#include "plat/bytes.h"

namespace agent {
namespace {

constexpr uint32_t kEntryBytes = sizeof(RM_NodeInfoEntry);
static_assert(kEntryBytes == 568, "binding entry");
constexpr uint32_t kListHeader = 8;
constexpr uint32_t kEntryStatusOffset = 560;

// Entry fields as they lie in a binding entry.
constexpr uint32_t kEntryType = 0;
constexpr uint32_t kEntryName = 4;
constexpr uint32_t kEntryNameBytes = 256;
constexpr uint32_t kEntryBus = 260;
constexpr uint32_t kEntryTarget = 264;
constexpr uint32_t kEntryOsLun = 268;
constexpr uint32_t kEntryFcId = 272;
constexpr uint32_t kEntryNames = 276;  // node and port WWN
constexpr uint32_t kEntryFcpLun = 296;

constexpr uint8_t kVendorBadCount = 4;
constexpr uint8_t kVendorNoMemory = 254;
constexpr uint8_t kVendorSetNoMemory = 193;
constexpr uint8_t kVendorFeatureOff = 251;

// 0x0171: the bindings are read into one 1 MiB list of room for 1845;
// after a 7 the driver's list is asked once more only for at most 27.
constexpr uint32_t kReadListBytes = 1048576;
constexpr uint32_t kReadListCapacity = (kReadListBytes - kListHeader) / kEntryBytes;  // 1845
constexpr uint32_t kLiveRetryMostEntries = 27;
constexpr int kGpbListId = 4, kSpbImmediateListId = 5, kSpbPermanentListId = 6;
constexpr uint32_t kGpbReplyHeader = kPageHeader;
constexpr uint32_t kGpbCountReplySize = kPageCountReplySize;
constexpr uint32_t kGpbRejectSize = kPageRejectSize;
constexpr WordField kGpbControl{4};
constexpr WordField kGpbFirst{8};
constexpr WwnField kGpbWwn{16};
constexpr BytesField kGpbHost{24, 1};
constexpr uint32_t kControlEntries = 0x1;
constexpr uint32_t kControlDriver = 0x2;
constexpr ReplyWordField kLastFlag{108};
constexpr ReplyWordField kEntriesInReply{112};
constexpr ReplyNetworkWordField kTotal{120};

// 0x0172 and 0x0173: the mode, the port, the list in network order.
constexpr WordField kSpbMode{4};
constexpr WwnField kChangeWwn{8};
constexpr uint32_t kChangeListOffset = 24;  // payload offset (block 128)
constexpr NetworkWordField kChangeCount{kChangeListOffset};
constexpr uint32_t kReplyListOffset = 108;
constexpr uint32_t kModePermanent = 0x1;
constexpr uint32_t kModeImmediate = 0x2;

// The port-only requests: the WWN at payload 8.
constexpr WwnField kPortWwn{8};
constexpr WordField kGbsMode{4};
constexpr uint32_t kGbsModeDriver = 0x1;
constexpr NetworkWordField kSbsFlags{8};
constexpr WordField kSbsFlagsAsReceived{8};
constexpr WwnField kSbsWwn{12};
constexpr NetworkWordField kApbcFlags{8};
constexpr WordField kApbcFlagsAsReceived{8};
constexpr ReplyNetworkWordField kReplyFlags{108};
constexpr uint32_t kWordReplySize = 112;
constexpr uint32_t kRangeWords = 7;
constexpr uint32_t kRangeReplySize = 136;

bool LogGeneral() { return core::LogOn(core::kLogGeneral); }
unsigned long Address(const void* p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)); }
unsigned long Word(uint32_t w) { return static_cast<unsigned long>(w); }
template <class... Args>
void TraceDetail(const char* format, Args... args) {
  if (LogGeneral()) core::LogPrintf(core::RmLogFile.load(), format, args...);
}

void Reject(ReplyWriter& reply, uint32_t status, uint32_t size = kPresetReplySize) {
  reply.Reject(remote::kCtRejectVendor, 0, static_cast<uint8_t>(status));
  reply.SetSize(size);
}

bool BindingsOff(const uint8_t* wwn) { return api::FeatureOff(wwn, kFeatureTargetMap); }

// A zeroed list of room for 'capacity' entries (and 'extraBytes'), its
// count word 'capacity'; false when it cannot be had.
bool MakeList(TracedList& list, uint32_t capacity, size_t extraBytes = 0) {
  if (!list.Allocate(kListHeader + size_t{kEntryBytes} * capacity + extraBytes)) return false;
  plat::StoreU32(list.data(), 0, capacity);
  return true;
}

// A list's bytes (a traced list, or a plain one) as the binding store's list.
template <class List>
RM_NodeInfoList* AsList(List& list) {
  return reinterpret_cast<RM_NodeInfoList*>(list.data());
}

uint32_t Swapped(const uint8_t* p, uint32_t offset) { return __builtin_bswap32(plat::LoadU32(p, offset)); }

// Stored entries for a reply: the numbers to network order, the FCP LUN
// reversed, the names copied; no LUN identifier and a zero status word. A
// length of no whole number of entries converts nothing.
bool SwapConfGpbData(uint8_t* out, const uint8_t* in, uint32_t length) {
  if (core::LogOn(core::kLogEntry))
    core::DebugPrintf("\nEPT: SwapConfGpbData: d=%08lx, s=%08lx, len=%08lx", Address(out), Address(in), Word(length));
  if (length % kEntryBytes != 0) {
    core::DebugPrintf("\nSwapConfGpbData: Bad Buffer Length. Aborting");
    return false;
  }
  for (uint32_t i = 0; i < length / kEntryBytes; ++i, out += kEntryBytes, in += kEntryBytes) {
    std::memset(out, 0, kEntryBytes);
    for (uint32_t field : {kEntryType, kEntryBus, kEntryTarget, kEntryOsLun, kEntryFcId})
      plat::StoreU32(out, field, Swapped(in, field));
    std::memcpy(out + kEntryName, in + kEntryName, kEntryNameBytes);
    std::memcpy(out + kEntryNames, in + kEntryNames, 16);
    for (int b = 0; b < 8; ++b) out[kEntryFcpLun + b] = in[kEntryFcpLun + 7 - b];
  }
  return true;
}

// A received list for the binding store: the binding's own fields to host
// order, everything else zero.
void SwapRpbData(uint8_t* list, const uint8_t* wire, uint32_t count) {
  TraceDetail("\nEPT: SwapRpbData: d=%08lx, s=%08lx, len=%ld, sizeof(HBA_FCPBINDINGENTRY2) = %d, "
              "sizeof(RM_FCPBINDING2) = %d\n",
              Address(list), Address(wire), static_cast<long>(kListHeader + kEntryBytes * count),
              static_cast<int>(kEntryBytes), static_cast<int>(kListHeader + kEntryBytes));
  plat::StoreU32(list, 0, count);
  uint8_t* out = list + kListHeader;
  const uint8_t* in = wire + kListHeader;
  TraceDetail("\nSwapRpbData: s1_entries=%08lx, d1_Entries=%08lx, NumEntries=%08lx, s=%08lx", Address(in),
              Address(out), Word(count), Address(wire));
  for (uint32_t i = 0; i < count; ++i, out += kEntryBytes, in += kEntryBytes) {
    for (uint32_t field : {kEntryType, kEntryBus, kEntryTarget, kEntryFcId})
      plat::StoreU32(out, field, Swapped(in, field));
    std::memcpy(out + kEntryNames, in + kEntryNames, 16);
  }
}

template <class List>
uint32_t EntryStatus(const List& list, uint32_t i) {
  return plat::LoadU32(list.data(), kListHeader + size_t{kEntryBytes} * i + kEntryStatusOffset);
}

// The status word of entry i of the reply's list, in network order.
uint32_t ReplyStatusOffset(uint32_t i) { return kReplyListOffset + kListHeader + kEntryBytes * i + kEntryStatusOffset; }
const uint8_t* ReplyStatusWord(ReplyWriter& reply, uint32_t i) { return reply.At(ReplyStatusOffset(i), 4); }
uint32_t ReplyStatus(ReplyWriter& reply, uint32_t i) {
  const uint8_t* p = ReplyStatusWord(reply, i);
  return p != nullptr ? Swapped(p, 0) : 0;
}
void PutReplyStatus(ReplyWriter& reply, uint32_t i, uint32_t status) {
  reply.Put(ReplyNetworkWordField{ReplyStatusOffset(i)}, status);
}

// A failure of the driver or the store is 228, unless the driver type
// takes no bindings at all.
uint32_t WriteOutcome(uint32_t status) {
  return status == 0 || status == kStatusTargetMode ? status : kStatusSetPBindFailed;
}

// The list of a set or remove request: its count must fit both what the
// request carries (the client does not send the last entry's final
// padding word) and the reply's list at 108.
struct ChangeList {
  uint32_t count = 0;
  std::vector<uint8_t> wire;  // the list as received, padded with zeros
};

bool ReadChangeList(const AgentRequest& request, ReplyWriter& reply, ChangeList* list) {
  const RequestView& p = request.payload();
  list->count = p.Read(kChangeCount).value_or(0);
  const uint64_t bytes = kListHeader + uint64_t{kEntryBytes} * list->count;
  const uint64_t carried = request.size() > remote::kCtPayloadOffset + kChangeListOffset
                               ? request.size() - remote::kCtPayloadOffset - kChangeListOffset
                               : 0;
  if (bytes > carried + 4 || bytes > reply.Capacity() - kReplyListOffset) return false;
  list->wire.assign(static_cast<size_t>(bytes), 0);
  const uint32_t present = static_cast<uint32_t>(std::min<uint64_t>(bytes, carried));
  if (const uint8_t* in = p.Read(BytesField{kChangeListOffset, present})) std::memcpy(list->wire.data(), in, present);
  return true;
}

void CopyListToReply(ReplyWriter& reply, const ChangeList& list, bool* copied) {
  if (*copied) return;
  reply.PutBytes(kReplyListOffset, list.wire.data(), static_cast<uint32_t>(list.wire.size()));
  *copied = true;
}

// The requests of one port: its handle opened by WWN (none: 5), the
// binding feature asked when 'gated', then 'call' with the handle, which is
// closed before the reply; a failure is a reject with its status.
template <class Call>
void OnPort(ReplyWriter& reply, const uint8_t* wwn, bool gated, Call call) {
  if (wwn == nullptr) return Reject(reply, kStatusInvalidWwn);
  api::AdapterHandle adapter(wwn);
  if (!adapter.Opened()) return Reject(reply, kStatusInvalidWwn);
  if (gated && BindingsOff(wwn)) return Reject(reply, kVendorFeatureOff);
  const uint32_t status = call(adapter.Get());
  adapter.Close();
  if (status != 0) Reject(reply, status);
}

void PutFlags(ReplyWriter& reply, uint32_t flags) {
  reply.Put(kReplyFlags, flags);
  reply.SetSize(kWordReplySize);
}

}  // namespace

void ProcessCmdGpb(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdGpb: ");
  ReplyWriter& reply = request.Accept();
  const RequestView& p = request.payload();
  const uint32_t control = p.Read(kGpbControl).value_or(0);
  const uint32_t first = p.Read(kGpbFirst).value_or(0);
  const uint8_t* wwn = p.Read(kGpbWwn);
  const uint8_t* host = p.Read(kGpbHost);
  TracedList list(kGpbListId, "GPB");
  if (!list.Allocate(kReadListBytes)) return Reject(reply, kVendorNoMemory, kGpbRejectSize);
  if (wwn == nullptr) return;
  api::AdapterHandle adapter(wwn);
  if (!adapter.Opened()) return;  // an accept without data
  if (BindingsOff(wwn)) return Reject(reply, kVendorFeatureOff, kGpbRejectSize);

  const bool driver = (control & kControlDriver) != 0;
  const api::PortCore& core = api::Core();
  uint32_t status = 0;
  if (driver) {
    // The driver's list is offered the whole list's room, and asked once
    // more only when it answers 7 for a list of at most 27 bindings.
    TraceDetail("\nProcessCmdGpb: Active Persistent Binding: ccw=%08lx", Word(control));
    plat::StoreU32(list.data(), 0, kReadListCapacity);
    status = core.getCurrentBindings(wwn, adapter.Get(), AsList(list));
    if (status == kStatusMoreData && plat::LoadU32(list.data(), 0) <= kLiveRetryMostEntries)
      status = core.getCurrentBindings(wwn, adapter.Get(), AsList(list));
  } else {
    TraceDetail("\nProcessCmdGpb: Configured Persistent Binding: ccw=%08lx", Word(control));
    plat::StoreU32(list.data(), 0, kReadListCapacity);
    for (int attempt = 0; attempt < 2; ++attempt) {
      status = core.getStoredBindings(wwn, adapter.Get(), AsList(list));
      TraceDetail("\nProcessCmdGpb: Back from HBA_GetPB status=%08lx, #of entries = %08lx", Word(status),
                  Word(plat::LoadU32(list.data(), 0)));
      if (status != kStatusMoreData || plat::LoadU32(list.data(), 0) > kReadListCapacity) break;
    }
  }
  adapter.Close();
  if (status != 0) return Reject(reply, driver ? status : kVendorNoMemory, kGpbRejectSize);

  const uint32_t total = std::min(plat::LoadU32(list.data(), 0), kReadListCapacity);
  const bool countOnly = driver ? (control & ~kControlDriver) == 0 : (control & kControlEntries) == 0;
  if (countOnly) {
    reply.Put(kTotal, total);
    reply.Put(kEntriesInReply, 0);
    reply.Put(kLastFlag, total == 0 ? 1 : 0);
    reply.SetSize(kGpbCountReplySize);
    return;
  }
  const uint32_t returned = EntriesInPage(total, first, host, reply.Capacity(), kEntryBytes);
  if (!driver)
    TraceDetail("\nProcessCmdGpb: Configured Persistent Binding: nNumMappingEntries=%08lx, nEntryCount=%08lx, "
                "mappingIndex=%08lx,GPB_HBAAPI_ENTRY_SIZE=%08lx",
                Word(total), Word(returned), Word(first), Word(kEntryBytes));
  // 'first' is the client's: the entries are addressed only when some are sent.
  uint8_t* out = returned > 0 ? reply.At(kGpbReplyHeader, returned * kEntryBytes) : nullptr;
  if (out != nullptr) {
    const uint8_t* from = list.data() + kListHeader + size_t{kEntryBytes} * first;
    if (driver)
      kvtaccess::SwapBindingData(out, from, returned * kEntryBytes);
    else
      SwapConfGpbData(out, from, returned * kEntryBytes);
  }
  reply.Put(kEntriesInReply, returned);
  reply.Put(kLastFlag, first + returned >= total ? 1 : 0);
  reply.SetSize(kGpbReplyHeader + returned * kEntryBytes);
}

// Bit 0 of the mode writes the binding store, bit 1 the running driver; a
// higher bit asks for both, which fails only when both parts failed.
void ProcessCmdSpb(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdSpb: ");
  ReplyWriter& reply = request.Accept();
  const RequestView& p = request.payload();
  const uint32_t mode = p.Read(kSpbMode).value_or(0);
  const uint8_t* wwn = p.Read(kChangeWwn);
  if (wwn == nullptr) return Reject(reply, kStatusInvalidWwn);
  if (BindingsOff(wwn)) return Reject(reply, kVendorFeatureOff);
  ChangeList wire;
  if (!ReadChangeList(request, reply, &wire)) return Reject(reply, kVendorBadCount);
  const uint32_t count = wire.count;
  const api::PortCore& core = api::Core();
  bool copied = false;
  bool immediateRan = false, permanentRan = false;
  uint32_t immediate = 0, permanent = 0;

  if ((mode & ~kModePermanent) != 0) {
    CopyListToReply(reply, wire, &copied);
    TracedList local(kSpbImmediateListId, "SPB: Set Immediate");
    if (!MakeList(local, count)) return Reject(reply, kVendorSetNoMemory);
    kvtaccess::SwapBindingData(local.data() + kListHeader, wire.wire.data() + kListHeader, count * kEntryBytes);
    immediate = core.setBindingsImmediate(wwn, AsList(local));
    if (immediate == 0)
      for (uint32_t i = 0; i < count; ++i) {
        PutReplyStatus(reply, i, EntryStatus(local, i));
        TraceDetail("\nProcessCmdSpb: Back from SetPersistentBindingImmediate.pBindingentry_status=%08lx, "
                    "pSetBindEntry_stat=%08lx, nTemp=%08lx",
                    Address(ReplyStatusWord(reply, i)), Word(EntryStatus(local, i)), Word(ReplyStatus(reply, i)));
      }
    immediate = WriteOutcome(immediate);
    immediateRan = true;
  }
  if ((mode & ~kModeImmediate) != 0) {
    CopyListToReply(reply, wire, &copied);
    TracedList local(kSpbPermanentListId, "SPB: Set Permanent");
    if (!MakeList(local, count, kEntryBytes)) return Reject(reply, kVendorSetNoMemory);
    SwapRpbData(local.data(), wire.wire.data(), count);
    api::AdapterHandle adapter(wwn);
    if (!adapter.Opened()) {
      permanent = kStatusInvalidWwn;
    } else {
      uint8_t* entries = local.data() + kListHeader;
      TraceDetail("\nProcessCmdSpb: Calling HBA_SetPersistentBinding, pTargets_entries=%08lx, NumberEntries=%08lx",
                  Address(entries), Word(count));
      permanent = core.setStoredBindings(wwn, adapter.Get(), AsList(local));
      adapter.Close();
      TraceDetail("\nProcessCmdSpb: Back from HBA_SetPersistentBinding. status=%08lx, pTargets_Entries=%08lx",
                  Word(permanent), Address(entries));
      if (permanent == 0)
        for (uint32_t i = 0; i < count; ++i) {
          const uint32_t stored = EntryStatus(local, i);
          if (ReplyStatus(reply, i) != 0 && stored == 0) continue;
          PutReplyStatus(reply, i, stored);
          TraceDetail("\nProcessCmdSpb: Back from HBA_SetPersistentBinding. Entry_status=%08lx, "
                      "pBindingentry_status=%08lx, rets1_entries=%08lx",
                      Word(stored), Address(ReplyStatusWord(reply, i)), Address(entries));
        }
      permanent = WriteOutcome(permanent);
    }
    permanentRan = true;
  }

  uint32_t status = 0;
  if (immediate == kStatusTargetMode)
    status = immediate;
  else if (mode == kModeImmediate)
    status = immediate;
  else if (mode == 0 || mode == kModePermanent)
    status = permanent;
  else
    status = immediate != 0 && permanent != 0 ? kStatusSetPBindFailed : 0;
  if (status != 0) return Reject(reply, status);
  reply.SetSize(immediateRan || permanentRan ? kReplyListOffset + kListHeader + kEntryBytes * count
                                             : kPresetReplySize);
}

void ProcessCmdRpb(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdRpb: ");
  ReplyWriter& reply = request.Accept();
  const uint8_t* wwn = request.payload().Read(kChangeWwn);
  if (wwn == nullptr) return Reject(reply, kStatusInvalidWwn);
  if (BindingsOff(wwn)) return Reject(reply, kVendorFeatureOff);
  ChangeList wire;
  if (!ReadChangeList(request, reply, &wire)) return Reject(reply, kVendorBadCount);
  const uint32_t count = wire.count;
  bool copied = false;
  CopyListToReply(reply, wire, &copied);
  // The remove's list is not one the trace log follows.
  std::vector<uint8_t> local;
  try {
    local.assign(kListHeader + size_t{kEntryBytes} * count + kEntryBytes, 0);
  } catch (const std::bad_alloc&) {
    core::DebugPrintf("\nProcessCmdRpb: Malloc error");
    return Reject(reply, kVendorNoMemory);
  }
  SwapRpbData(local.data(), wire.wire.data(), count);
  api::AdapterHandle adapter(wwn);
  if (!adapter.Opened()) return Reject(reply, kStatusInvalidWwn);
  uint8_t* entries = local.data() + kListHeader;
  TraceDetail("\nProcessCmdRpb: Calling HBA_RemovePersistentBinding, pTargets_entries=%08lx, NumberEntries=%08lx",
              Address(entries), Word(count));
  const uint32_t status = api::Core().removeStoredBindings(wwn, adapter.Get(), AsList(local));
  adapter.Close();
  TraceDetail("\nProcessCmdRpb: Back from HBA_RemovePersistentBinding. status=%08lx, pTargets_Entries=%08lx",
              Word(status), Address(entries));
  if (status != 0) return Reject(reply, status);
  for (uint32_t i = 0; i < count; ++i) {
    PutReplyStatus(reply, i, EntryStatus(local, i));
    TraceDetail("\nProcessCmdRpb: Back from HBA_RemovePersistentBinding. Entry_status=%08lx, "
                "pBindingentry_status=%08lx, rets1_entries=%08lx",
                Word(EntryStatus(local, i)), Address(ReplyStatusWord(reply, i)), Address(entries));
  }
  reply.SetSize(kReplyListOffset + kListHeader + kEntryBytes * count);
}

void ProcessCmdRapb(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdRapb: ");
  ReplyWriter& reply = request.Accept();
  const uint8_t* wwn = request.payload().Read(kPortWwn);
  OnPort(reply, wwn, true, [&](HBA_HANDLE handle) { return api::Core().removeAllStoredBindings(wwn, handle); });
}

void ProcessCmdGbc(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdGbc: ");
  ReplyWriter& reply = request.Accept();
  const uint8_t* wwn = request.payload().Read(kPortWwn);
  OnPort(reply, wwn, false, [&](HBA_HANDLE handle) {
    uint32_t flags = 0;
    const uint32_t status = api::Core().bindingCapability(wwn, handle, &flags);
    if (status == 0) PutFlags(reply, flags);
    return status;
  });
}

// Mode bit 0: the support in effect in the driver; else the stored
// setting, where 0 reads as binding by WWPN.
void ProcessCmdGbs(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdGbs: ");
  TraceDetail("\nProcessCmdGbs: About to memset ");
  ReplyWriter& reply = request.Accept();
  const RequestView& p = request.payload();
  const uint8_t* wwn = p.Read(kPortWwn);
  TraceDetail("\nProcessCmdGbs: Done memset ObjectPort = %08lx", Address(wwn));
  const bool driver = (p.Read(kGbsMode).value_or(0) & kGbsModeDriver) != 0;
  TraceDetail("\nProcessCmdGbs: ObjectPort = %08lx", Address(wwn));
  if (wwn == nullptr) return Reject(reply, kStatusInvalidWwn);
  api::AdapterHandle adapter(wwn);
  TraceDetail("\nProcessCmdGbs: HbaHandle = %04x", static_cast<unsigned>(adapter.Get()));
  if (!adapter.Opened()) return Reject(reply, kStatusInvalidWwn);
  if (BindingsOff(wwn)) return Reject(reply, kVendorFeatureOff);
  uint32_t flags = 0;
  uint32_t status = 0;
  if (driver) {
    status = api::Core().currentBindingSupport(wwn, adapter.Get(), &flags);
  } else {
    TraceDetail("\nProcessCmdGbs: Calling HBA_GetBindingSupport - BindingFlags = %04x", static_cast<unsigned>(flags));
    status = api::Core().readBindingSupport(wwn, adapter.Get(), &flags);
    if (status == 0 && flags == 0) flags = RM_BIND_BY_WWPN;
    TraceDetail("\nProcessCmdGbs: binding_support=%04x, handle=%04x, ObjectPort=%08lx, ", static_cast<unsigned>(flags),
                static_cast<unsigned>(adapter.Get()), Address(wwn));
  }
  adapter.Close();
  if (status != 0) return Reject(reply, status);
  PutFlags(reply, flags);
}

void ProcessCmdSbs(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdSbs: ");
  ReplyWriter& reply = request.Accept();
  const RequestView& p = request.payload();
  const uint8_t* wwn = p.Read(kSbsWwn);
  const uint32_t received = p.Read(kSbsFlagsAsReceived).value_or(0);
  const uint32_t flags = p.Read(kSbsFlags).value_or(0);
  if (wwn == nullptr) return Reject(reply, kStatusInvalidWwn);
  api::AdapterHandle adapter(wwn);
  TraceDetail("\nProcessCmdSbs: binding_support=%04x, handle=%04x, ObjectPort=%08lx, ", static_cast<unsigned>(received),
              static_cast<unsigned>(adapter.Get()), Address(wwn));
  if (!adapter.Opened()) return Reject(reply, kStatusInvalidWwn);
  if (BindingsOff(wwn)) return Reject(reply, kVendorFeatureOff);
  uint32_t status = 0;
  uint32_t type = 0;
  uint32_t stored = 0;
  if (api::GetDriverTypeByWwn(wwn, &type) != 0) {
    status = kStatusDriverTypeUnavailable;
  } else if (api::BindingSupportToStore(type, flags, &stored)) {
    status = api::Core().storeBindingSupport(wwn, adapter.Get(), stored);
    TraceDetail("\nProcessCmdSbs: Back from HBA_SetBindingSupport - Status=%04x, ", static_cast<unsigned>(status));
  }
  adapter.Close();
  if (status != 0) Reject(reply, status);
}

void ProcessCmdGrv(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdGrv: ");
  ReplyWriter& reply = request.Accept();
  const uint8_t* wwn = request.payload().Read(kPortWwn);
  if (wwn == nullptr) return;
  api::AdapterHandle adapter(wwn);
  if (!adapter.Opened()) return;  // an accept without data
  uint32_t range[kRangeWords] = {};
  const uint32_t status = api::Core().rangeValue(wwn, adapter.Get(), range);
  if (core::LogOn(core::kLogEntry)) core::DebugPrintf("\nBack from GetRangeValue, Status=%08lx", Word(status));
  adapter.Close();
  if (status != 0) return Reject(reply, status);
  for (uint32_t i = 0; i < kRangeWords; ++i) reply.Put(ReplyNetworkWordField{kReplyListOffset + 4 * i}, range[i]);
  reply.SetSize(kRangeReplySize);
}

void ProcessCmdGapbs(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdGapbs: ");
  ReplyWriter& reply = request.Accept();
  uint32_t state = 0;
  if (const uint32_t status = api::Core().autoPBState(&state); status != 0) return Reject(reply, status);
  reply.Put(kReplyFlags, state);
  reply.SetSize(kWordReplySize);
}

void ProcessCmdApbc(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdApbc: ");
  ReplyWriter& reply = request.Accept();
  TraceDetail("\nProcessCmdApbc: ActionFlag=%04x ",
              static_cast<unsigned>(request.payload().Read(kApbcFlagsAsReceived).value_or(0)));
  const uint32_t flags = request.payload().Read(kApbcFlags).value_or(0);
  if (const uint32_t status = api::Core().configureAutoPB(flags); status != 0) return Reject(reply, status);
}

}  // namespace agent
