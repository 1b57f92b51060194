// The paged lists of a remote host's port: the FCP target mapping, the
// node information (two versions) and the persistent bindings, each read
// as its total and then pages of entries from a start index; and the
// mapping entries' wire form.
#include <cstdio>
#include <cstring>

#include "access/DriverBindings.h"
#include "plat/bytes.h"
#include "remote/RemoteTrace.h"
#include "remote/address/AddressTable.h"
#include "remote/ops/LunRecords.h"
#include "remote/ops/RemoteFrame.h"
#include "remote/ops/RemoteOps.h"

namespace remote::ops {

namespace {

// Entry layout (the HBA API's FCP SCSI entry).
constexpr uint32_t kNameBytes = 256;
constexpr uint32_t kSwappedWords[] = {256, 260, 264, 272};  // bus, target, OS LUN, FC id
constexpr uint32_t kNodeWwnAt = 276;
constexpr uint32_t kPortWwnAt = 284;
constexpr uint32_t kFcpLunAt = 296;

}  // namespace

int SwapGftmData(void* destination, const void* source, uint32_t length) {
  Trace(kLogEntry, "\n\nSwapRcvdGftmData:");
  if (length % kMappingEntryBytes != 0) {
    std::fputs("\nSwapGftmData: Bad Buffer Length. Aborting", stdout);
    std::fflush(stdout);
    return 0;
  }
  auto* to = static_cast<uint8_t*>(destination);
  const auto* from = static_cast<const uint8_t*>(source);
  for (uint32_t at = 0; at < length; at += kMappingEntryBytes) {
    uint8_t* d = to + at;
    const uint8_t* s = from + at;
    const size_t name = strnlen(reinterpret_cast<const char*>(s), kNameBytes);
    std::memcpy(d, s, name);
    if (name < kNameBytes) d[name] = 0;
    for (uint32_t w : kSwappedWords)
      for (int i = 0; i < 4; ++i) d[w + i] = s[w + 3 - i];
    std::memcpy(d + kNodeWwnAt, s + kNodeWwnAt, 8);
    std::memcpy(d + kPortWwnAt, s + kPortWwnAt, 8);
    for (int i = 0; i < 8; ++i) d[kFcpLunAt + i] = s[kFcpLunAt + 7 - i];
  }
  return 1;
}

}  // namespace remote::ops

namespace remote::ops {

namespace {

// The paged lists' request and reply payloads: the first layout (port at
// 16, host at 24) and the node list's second one (level at 12, port at 20,
// host at 28).
struct RequestLayout {
  uint32_t size;
  uint32_t portAt;
  uint32_t hostAt;
  bool hasLevel;
};
constexpr RequestLayout kFirstLayout{136, 16, 24, false};
constexpr RequestLayout kSecondLayout{140, 20, 28, true};
constexpr uint32_t kFlagEntries = 0x1;
constexpr uint32_t kFlagBindingsInEffect = 0x2;
constexpr uint32_t kNodeEntryBytes = 568;
constexpr uint32_t kReplyLastFlag = 0x1;
constexpr uint32_t kReplyLastAt = kCtPayloadOffset + 4;
constexpr uint32_t kReplyDataAt = 120;
constexpr uint32_t kListHead = 8;

// What differs between the paged lists.
struct PagedForm {
  const ClientOperation& operation;
  RequestLayout layout;
  uint32_t entrySize;
  // Converts 'length' bytes of entries; false when they are not whole.
  bool (*convert)(uint8_t* to, const uint8_t* from, uint32_t length);
  // The status of a rejected count request.
  uint32_t (*countRejected)(const ReplyView& reply);
  uint32_t tooSmall;    // the status of a list too small for the total
  bool readsLastFlag;   // a last flag with entries still due is bad data
};

uint32_t MappingCountRejected(const ReplyView& reply) {
  const uint8_t vendor = reply.vendor();
  return vendor == kInvalidWwn || vendor == 9 || vendor == kNotSupportedByHardware ? vendor : kError;
}
bool ConvertMapping(uint8_t* to, const uint8_t* from, uint32_t length) {
  return SwapGftmData(to, from, length) == 1;
}
const PagedForm kMappingForm{sends::RRM_GetFcpTargetMapping, kFirstLayout, kMappingEntryBytes, ConvertMapping,
                             MappingCountRejected, kInsufficientBuffer, false};

bool ConvertNodes(uint8_t* to, const uint8_t* from, uint32_t length) {
  if (length % kNodeEntryBytes != 0) return false;
  kvtaccess::SwapBindingData(to, from, length);
  return true;
}
const PagedForm kNodeForm{sends::RRM_GetAllNodeInfo, kFirstLayout, kNodeEntryBytes, ConvertNodes, VendorStatus,
                          kInsufficientBuffer, true};
const PagedForm kNodeFormV2{sends::RRM_GetAllNodeInfoV2, kSecondLayout, kNodeEntryBytes, ConvertNodes, VendorStatus,
                            kInsufficientBuffer, true};
constexpr uint32_t kBindingsTooSmall = 7;
const PagedForm kBindingForm{sends::RRM_GetPersistentBinding, kFirstLayout, kNodeEntryBytes, ConvertNodes,
                             VendorStatus, kBindingsTooSmall, false};

// What one list asks besides the pages: flag bits both requests carry and
// the level of the entry requests.
struct ListAsk {
  uint32_t flags = 0;
  uint32_t level = 0;
};

// One request of the transfer: the count (flags 0) or the entries from
// 'start'. Its status, the reply left in 'request'.
uint32_t AskPage(RemoteRequest& request, const RequestLayout& layout, RM_HostAddr host, const uint8_t* port,
                 uint32_t flags, uint32_t start, uint32_t level) {
  if (request.allocStatus()) return request.allocStatus();
  request.word(0, kCtPayloadMark);
  request.word(4, flags);
  request.word(8, start);
  request.word(12, layout.hasLevel ? level : 0);
  if (layout.hasLevel) request.word(16, 0);
  request.bytes(layout.portAt, port, 8);
  request.bytes(layout.hostAt, &host, sizeof host);
  return request.issue(host, port);
}

// A reply whose length is none or more than its buffer, or that holds no
// data after its head.
bool ReplyLengthBad(const ReplyView& reply, uint32_t capacity) {
  return reply.reported() == 0 || reply.reported() > capacity || reply.reported() <= kReplyDataAt;
}

uint32_t PagedList(const PagedForm& form, RM_HostAddr host, const uint8_t* port, void* list, ListAsk ask = {}) {
  TraceLine(kLogEntry, "%s:", form.operation.name);
  if (list == nullptr) return kNullBuffer;
  auto* caller = static_cast<uint8_t*>(list);
  const uint32_t capacity = plat::LoadU32(caller, 0);
  const uint32_t replyCapacity = MaxReply(host);
  uint32_t total = 0;
  {
    RemoteRequest request(form.operation, form.layout.size, replyCapacity);
    if (const uint32_t s = AskPage(request, form.layout, host, port, ask.flags, 0, 0); s != 0) return s;
    const ReplyView reply = request.reply();
    if (!reply.accepted()) return form.countRejected(reply);
    if (ReplyLengthBad(reply, replyCapacity) || !reply.has(kReplyDataAt, 4)) {
      TraceLine(kLogGeneral, "%s: count reply of %u bytes from host %s", form.operation.name, reply.reported(),
                HostAddrText(host).c_str());
      return kBadData;
    }
    total = reply.bigEndianWord(kReplyDataAt);
  }
  plat::StoreU32(caller, 0, total);
  if (total == 0) return kOk;
  if (capacity < total) return form.tooSmall;
  plat::StoreU32(caller, 4, 0);

  uint64_t bytesDue = uint64_t{total} * form.entrySize;
  uint32_t start = 0;
  uint8_t* out = caller + kListHead;
  for (uint32_t pass = 1; bytesDue > 0; ++pass) {
    RemoteRequest request(form.operation, form.layout.size, replyCapacity);
    if (const uint32_t s = AskPage(request, form.layout, host, port, ask.flags | kFlagEntries, start, ask.level);
        s != 0)
      return s;
    const ReplyView reply = request.reply();
    if (reply.reported() == 0 || reply.reported() > replyCapacity) return kBadData;
    if (!reply.accepted()) return kError;
    const uint32_t length = reply.reported() > kReplyDataAt ? reply.reported() - kReplyDataAt : 0;
    if (length == 0 || length > bytesDue || !reply.has(kReplyDataAt, length) ||
        !form.convert(out, reply.at(kReplyDataAt), length)) {
      TraceLine(kLogGeneral, "%s: pass %u brought %u data bytes, %llu due, from host %s", form.operation.name, pass,
                length, static_cast<unsigned long long>(bytesDue), HostAddrText(host).c_str());
      return kBadData;
    }
    out += length;
    start += length / form.entrySize;
    bytesDue -= length;
    // The flag is among the words the exchange converted to host order.
    const bool last = reply.has(kReplyLastAt, 4) && (plat::LoadU32(reply.at(kReplyLastAt), 0) & kReplyLastFlag) != 0;
    if (form.readsLastFlag && last && bytesDue > 0) {
      TraceLine(kLogGeneral, "%s: pass %u set the last-entries flag with %llu bytes due, from host %s",
                form.operation.name, pass, static_cast<unsigned long long>(bytesDue), HostAddrText(host).c_str());
      return kBadData;
    }
  }
  return kOk;
}

}  // namespace

}  // namespace remote::ops

using namespace remote::ops;

uint32_t RRM_GetFcpTargetMapping(RM_HostAddr host, const uint8_t* port, void* mapping) {
  return PagedList(kMappingForm, host, port, mapping);
}

uint32_t RRM_GetAllNodeInfo(RM_HostAddr host, const uint8_t* port, void* list) {
  return PagedList(kNodeForm, host, port, list);
}

uint32_t RRM_GetAllNodeInfoV2(RM_HostAddr host, const uint8_t* port, uint32_t level, void* list) {
  return PagedList(kNodeFormV2, host, port, list, {0, level & 0xFF});
}

uint32_t RRM_GetPersistentBinding(RM_HostAddr host, const uint8_t* port, uint32_t mode, void* list) {
  return PagedList(kBindingForm, host, port, list, {mode == 1 ? kFlagBindingsInEffect : 0, 0});
}
