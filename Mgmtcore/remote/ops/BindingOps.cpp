// Remote persistent-binding, boot and older FCoE chip operations of a port
// on another host: binding changes and their per-entry statuses, binding
// support and capability, the binding ranges, the automatic binding
// service, the boot BIOS switch, network boot, the boot-parameter records
// and the chip's parameters and tests. Each refusal of the agent carries
// its status in the reject's vendor-unique byte.
#include <algorithm>
#include <cstring>
#include <vector>

#include "access/BootParams.h"
#include "access/DriverBindings.h"
#include "plat/bytes.h"
#include "remote/RemoteTrace.h"
#include "remote/ops/RemoteFrame.h"
#include "remote/ops/RemoteOps.h"

namespace remote::ops {
namespace {

constexpr uint32_t kEntryBytes = 568;
constexpr uint32_t kListHeader = 8;
// The largest block the transport frames.
constexpr uint64_t kMaxFrameBytes = 65535;
constexpr uint32_t kWordReply = 112;
constexpr uint32_t kDoneReply = 108;
constexpr uint32_t kReplyWord = 108;  // payload 4 of a reply
constexpr uint32_t kRangeWords = 7;
constexpr uint32_t kRangeFullData = 28;
constexpr uint32_t kNetbootTextField = 16;
// The boot and chip requests: the selector at 4, the value at 8, the port
// at 16, the host at 24 and a record at 32 (block 136 of the reply too).
constexpr uint32_t kBootRequest = 136;
constexpr uint32_t kBootRecordOffset = 32;
constexpr uint32_t kBootReplyRecord = 136;
constexpr uint32_t kChipParamsBytes = 72;

uint32_t Vendor(const ReplyView& reply) { return reply.accepted() ? kOk : VendorStatus(reply); }
uint32_t AcceptedOrOne(const ReplyView& reply) { return reply.accepted() ? kOk : kError; }

// Sends the prefix (201, 'argument', the WWN, the host) in 128 bytes and
// answers what 'read' makes of the reply.
template <class Read>
uint32_t PrefixExchange(const ClientOperation& op, const RM_HostAddr& host, const uint8_t* wwn, uint32_t argument,
                        uint32_t capacity, Read read) {
  TraceLine(kLogEntry, "%s:", op.name);
  RemoteRequest request(op, 128, capacity);
  if (request.allocStatus()) return request.allocStatus();
  request.prefix(wwn, host, argument);
  if (const uint32_t s = request.issue(host, wwn); s != 0) return s;
  return read(request.reply());
}

// A flags word the exchange does not convert: 0 at 4, the flags at 8, the
// WWN at 12 and the host at 20, in 132 bytes.
template <class Read>
uint32_t FlagsExchange(const ClientOperation& op, const RM_HostAddr& host, const uint8_t* wwn, uint32_t flags,
                       Read read) {
  TraceLine(kLogEntry, "%s:", op.name);
  RemoteRequest request(op, 132, kDoneReply);
  if (request.allocStatus()) return request.allocStatus();
  request.word(0, kCtPayloadMark);
  request.word(4, 0);
  request.bigEndianWord(8, flags);
  request.bytes(12, wwn, 8);
  request.bytes(20, &host, sizeof host);
  if (const uint32_t s = request.issue(host, wwn); s != 0) return s;
  return read(request.reply());
}

// A word of an accepted reply at 108, big-endian.
uint32_t ReadWord(const ReplyView& reply, uint32_t* out, uint32_t (*rule)(const ReplyView&)) {
  if (const uint32_t s = rule(reply); s != kOk) return s;
  if (out == nullptr) return kError;
  *out = reply.bigEndianWord(kReplyWord);
  return kOk;
}

// Set and remove: the list's count and entries in network order, the last
// entry's padding word not sent; an accept brings the list back from 108
// with every entry's status.
uint32_t ChangeBindings(const ClientOperation& op, const RM_HostAddr& host, const uint8_t* wwn, uint32_t type,
                        void* list) {
  TraceLine(kLogEntry, "%s:", op.name);
  if (list == nullptr) return kNullBuffer;
  auto* bytes = static_cast<uint8_t*>(list);
  const uint32_t count = plat::LoadU32(bytes, 0);
  const uint64_t requestSize = 132 + uint64_t{kEntryBytes} * count;
  if (requestSize > kMaxFrameBytes) return kInvalidArgument;
  const uint32_t entryBytes = kEntryBytes * count;
  RemoteRequest request(op, static_cast<uint32_t>(requestSize), kWordReply + entryBytes);
  if (request.allocStatus()) return request.allocStatus();
  request.word(0, kCtPayloadMark);
  request.word(4, type);
  request.bytes(8, wwn, 8);
  request.bytes(16, &host, sizeof host);
  request.bigEndianWord(24, count);
  request.word(28, 0);
  if (count > 0) {
    std::vector<uint8_t> wire(entryBytes);
    kvtaccess::SwapBindingData(wire.data(), bytes + kListHeader, entryBytes);
    request.bytes(32, wire.data(), entryBytes - 4);
  }
  if (const uint32_t s = request.issue(host, wwn); s != 0) return s;
  const ReplyView reply = request.reply();
  if (!reply.accepted()) return VendorStatus(reply);
  // The reply's room ends 4 bytes short of the agent's list (the last
  // entry's padding word): an entry counts when it arrived up to that word.
  constexpr uint32_t kReplyEntries = kCtReplyDataOffset + kListHeader;
  const uint32_t arrived = reply.effective() > kReplyEntries ? reply.effective() - kReplyEntries : 0;
  const uint32_t whole = (arrived + 4) / kEntryBytes;
  const uint32_t back = whole < count ? whole : count;
  if (back > 0) {
    std::vector<uint8_t> entries(size_t{kEntryBytes} * back, 0);
    std::memcpy(entries.data(), reply.at(kReplyEntries), std::min<size_t>(arrived, entries.size()));
    kvtaccess::SwapBindingData(bytes + kListHeader, entries.data(), back * kEntryBytes);
  }
  return kOk;
}

uint32_t BootRecordSize(uint32_t type) {
  switch (type) {
    case BOOT_PARAMS_TYPE_X86: return BOOT_PARAMS_X86_SIZE;
    case BOOT_PARAMS_TYPE_EFI: return BOOT_PARAMS_EFI_SIZE;
    case BOOT_PARAMS_TYPE_OB: return BOOT_PARAMS_OB_SIZE;
    default: return 0;
  }
}

// The boot and chip requests in 136 bytes (and a record after them).
template <class Fill, class Read>
uint32_t BootExchange(const ClientOperation& op, const RM_HostAddr& host, const uint8_t* wwn, uint32_t extraBytes,
                      uint32_t capacity, Fill fill, Read read) {
  TraceLine(kLogEntry, "%s:", op.name);
  RemoteRequest request(op, kBootRequest + extraBytes, capacity);
  if (request.allocStatus()) return request.allocStatus();
  request.word(0, kCtPayloadMark);
  request.bytes(16, wwn, 8);
  request.bytes(24, &host, sizeof host);
  fill(request);
  if (const uint32_t s = request.issue(host, wwn); s != 0) return s;
  return read(request.reply());
}

}  // namespace
}  // namespace remote::ops

using namespace remote;
using namespace remote::ops;

uint32_t RRM_SetPersistentBinding(RM_HostAddr host, const uint8_t* wwn, uint32_t type, void* list) {
  const uint32_t sent = type >= 1 && type <= 3 ? type : 0;
  return ChangeBindings(sends::RRM_SetPersistentBinding, host, wwn, sent, list);
}

uint32_t RRM_RemovePersistentBinding(RM_HostAddr host, const uint8_t* wwn, void* list) {
  return ChangeBindings(sends::RRM_RemovePersistentBinding, host, wwn, 0, list);
}

uint32_t RRM_RemoveAllPersistentBindings(RM_HostAddr host, const uint8_t* wwn) {
  return PrefixExchange(sends::RRM_RemoveAllPersistentBindings, host, wwn, 0, kDoneReply, Vendor);
}

uint32_t RRM_GetBindingCapability(RM_HostAddr host, const uint8_t* wwn, uint32_t* capability) {
  return PrefixExchange(sends::RRM_GetBindingCapability, host, wwn, 0, kWordReply,
                        [&](const ReplyView& reply) { return ReadWord(reply, capability, Vendor); });
}

uint32_t RRM_GetBindingSupport(RM_HostAddr host, const uint8_t* wwn, uint32_t mode, uint32_t* support) {
  return PrefixExchange(sends::RRM_GetBindingSupport, host, wwn, mode == 1 ? 1 : 0, kWordReply,
                        [&](const ReplyView& reply) { return ReadWord(reply, support, Vendor); });
}

uint32_t RRM_SetBindingSupport(RM_HostAddr host, const uint8_t* wwn, uint32_t support) {
  return FlagsExchange(sends::RRM_SetBindingSupport, host, wwn, support, Vendor);
}

uint32_t RRM_AutoPBState(RM_HostAddr host, const uint8_t* wwn, uint32_t* state) {
  return PrefixExchange(sends::RRM_AutoPBState, host, wwn, 0, kWordReply,
                        [&](const ReplyView& reply) { return ReadWord(reply, state, AcceptedOrOne); });
}

uint32_t RRM_AutoPBConfigure(RM_HostAddr host, const uint8_t* wwn, uint32_t flags) {
  return FlagsExchange(sends::RRM_AutoPBConfigure, host, wwn, flags, AcceptedOrOne);
}

// The seventh word came later: an agent that sends six leaves it 0.
uint32_t RRM_GetRangeValue(RM_HostAddr host, const uint8_t* wwn, void* range) {
  return PrefixExchange(sends::RRM_GetRangeValue, host, wwn, 0, MaxReply(host), [&](const ReplyView& reply) {
    if (!reply.accepted()) return kError;
    if (range == nullptr) return kNullBuffer;
    const uint32_t data = reply.effective() > kCtReplyDataOffset ? reply.effective() - kCtReplyDataOffset : 0;
    for (uint32_t i = 0; i < kRangeWords; ++i) {
      const bool present = i + 1 < kRangeWords || data >= kRangeFullData;
      plat::StoreU32(range, 4 * i, present ? reply.bigEndianWord(kCtReplyDataOffset + 4 * i) : 0);
    }
    return kOk;
  });
}

uint32_t RRM_SetBootBiosState(RM_HostAddr host, const uint8_t* wwn, uint32_t state) {
  return PrefixExchange(sends::RRM_SetBootBiosState, host, wwn, state, kWordReply, Vendor);
}

// The value travels as the caller holds it (the exchange converts only the
// first word); a text longer than the field holds is refused.
uint32_t RRM_SetNetbootParams(RM_HostAddr host, const uint8_t* wwn, uint32_t value, const char* text) {
  TraceLine(kLogEntry, "RRM_SetNetbootParams:");
  char field[kNetbootTextField] = {};
  if (text != nullptr) {
    const size_t length = std::strlen(text);
    if (length >= kNetbootTextField) return kInvalidArgument;
    std::memcpy(field, text, length);
  }
  RemoteRequest request(sends::RRM_SetNetbootParams, 144, kDoneReply);
  if (request.allocStatus()) return request.allocStatus();
  request.word(0, kCtPayloadMark);
  uint8_t raw[4];
  plat::StoreU32(raw, 0, value);
  request.bytes(4, raw, 4);
  request.bytes(8, field, kNetbootTextField);
  request.bytes(24, wwn, 8);
  request.bytes(32, &host, sizeof host);
  if (const uint32_t s = request.issue(host, wwn); s != 0) return s;
  return Vendor(request.reply());
}

uint32_t RRM_GetBootParams(RM_HostAddr host, const uint8_t* wwn, void* record, uint32_t type) {
  const uint32_t size = BootRecordSize(type);
  if (size == 0) return kInvalidArgument;
  return BootExchange(
      sends::RRM_GetBootParams, host, wwn, 0, MaxReply(host), [&](RemoteRequest& r) { r.word(4, type); },
      [&](const ReplyView& reply) {
        if (!reply.accepted()) return VendorStatus(reply);
        if (record == nullptr) return kNullBuffer;
        if (!reply.has(kBootReplyRecord, size)) return kBadData;
        kvtaccess::ConvertBootParamsByteOrder(record, reply.at(kBootReplyRecord), type, 1);
        return kOk;
      });
}

uint32_t RRM_SetBootParams(RM_HostAddr host, const uint8_t* wwn, const void* record, uint32_t type) {
  const uint32_t size = BootRecordSize(type);
  if (size == 0) return kInvalidArgument;
  if (record == nullptr) return kNullBuffer;
  std::vector<uint8_t> wire(size);
  kvtaccess::ConvertBootParamsByteOrder(wire.data(), record, type, 1);
  return BootExchange(
      sends::RRM_SetBootParams, host, wwn, size, kBootRequest,
      [&](RemoteRequest& r) {
        r.word(4, type);
        r.bytes(kBootRecordOffset, wire.data(), size);
      },
      Vendor);
}

uint32_t RRM_GetOstrelParams(RM_HostAddr host, const uint8_t* wwn, void* params) {
  return BootExchange(
      sends::RRM_GetOstrelParams, host, wwn, 0, MaxReply(host), [](RemoteRequest&) {},
      [&](const ReplyView& reply) {
        if (!reply.accepted()) return VendorStatus(reply);
        if (params == nullptr) return kNullBuffer;
        if (!reply.has(kBootReplyRecord, kChipParamsBytes)) return kBadData;
        for (uint32_t i = 0; i < kChipParamsBytes; i += 4)
          plat::StoreU32(params, i, __builtin_bswap32(plat::LoadU32(reply.at(kBootReplyRecord), i)));
        return kOk;
      });
}

uint32_t RRM_SetOstrelParam(RM_HostAddr host, const uint8_t* wwn, uint32_t id, uint32_t value) {
  return BootExchange(
      sends::RRM_SetOstrelParam, host, wwn, 0, kBootRequest,
      [&](RemoteRequest& r) {
        r.word(4, id);
        r.word(8, value);
      },
      Vendor);
}

uint32_t RRM_OstrelTest(RM_HostAddr host, const uint8_t* wwn, uint32_t test) {
  return BootExchange(
      sends::RRM_OstrelTest, host, wwn, 0, kBootRequest, [&](RemoteRequest& r) { r.word(4, test); }, Vendor);
}

// The chip's firmware goes through the remote firmware download.
uint32_t RRM_OstrelDownload(RM_HostAddr host, const uint8_t* wwn, const char* fileName, uint32_t flags) {
  return RRM_DownloadFirmware(host, wwn, fileName, flags);
}
