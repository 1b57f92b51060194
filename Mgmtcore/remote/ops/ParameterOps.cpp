// Remote driver and firmware parameters of a port on another host: the
// driver's tables (the port's and the global one), the set of one driver
// parameter, the firmware parameter table and the set of one firmware
// parameter. A refusal is the reject's vendor-unique byte (0 read as 1).
#include <cstddef>
#include <cstring>
#include <string_view>

#include "access/DriverParams.h"
#include "remote/RemoteTrace.h"
#include "remote/ops/RemoteFrame.h"
#include "remote/ops/RemoteOps.h"

namespace remote::ops {
namespace {

constexpr uint32_t kTableOffset = 112;  // entries of an accepted table reply
constexpr uint32_t kDriverEntryBytes = sizeof(RM_DriverParamEntry);
constexpr uint32_t kFwEntryBytes = sizeof(RM_FwParamEntry);
constexpr uint32_t kDriverTableReply = kTableOffset + 64 * kDriverEntryBytes;  // 8,564
constexpr uint32_t kMaxFrame = 65535;
constexpr uint32_t kNoDataReply = 112;
constexpr uint32_t kSetFwParamRequest = 364;
constexpr uint32_t kSetFwParamReply = 116;
constexpr uint32_t kActivationIn = 108;  // reply byte: the entry's activation word, as it arrives
constexpr uint32_t kActivationAt = offsetof(RM_FwParamEntry, Activation);
constexpr uint32_t kFwEntryAt = 20;      // payload offset of the firmware entry
constexpr uint32_t kAssignmentAt = 24;   // payload offset of a driver parameter's "name=value"

static_assert(sizeof(RM_DriverParamEntry) == sizeof(kvtaccess::DriverParamEntry), "one driver parameter layout");
static_assert(sizeof(RM_FwParamEntry) == 120, "firmware parameter entry");

// The authentication parameters are changed on their own host only, so a
// remote table never lists them.
bool IsAuthenticationParameter(const RM_DriverParamEntry& e) {
  const std::string_view name(e.Name, strnlen(e.Name, sizeof e.Name));
  return name == "enable-auth" || name == "EnableAUTH";
}

// Removes the authentication parameters, the later entries moving up.
uint32_t DropAuthenticationParameters(RM_DriverParamEntry* entries, uint32_t count) {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < count; ++i)
    if (!IsAuthenticationParameter(entries[i])) entries[kept++] = entries[i];
  return kept;
}

void FwEntryToNetworkOrder(RM_FwParamEntry& e) {
  e.LowLimit = __builtin_bswap32(e.LowLimit);
  e.HighLimit = __builtin_bswap32(e.HighLimit);
  e.DefaultValue = __builtin_bswap32(e.DefaultValue);
  e.CurrentValue = __builtin_bswap32(e.CurrentValue);
  e.Activation = __builtin_bswap16(e.Activation);
}

// What a table reply gives: 188 for no entries or a short accept, the
// vendor status of a refusal, 191 with the count the table has when the
// caller's room is short, 1 for less than one entry; else the number of
// whole entries that arrived, each 'entryBytes' long from byte 112.
struct TableReply {
  uint32_t status;
  uint32_t entries;
};
TableReply ReadTableReply(const ReplyView& reply, uint32_t entryBytes, uint32_t* count) {
  const uint32_t length = reply.reported();
  if (length == kTableOffset || (reply.accepted() && length < kTableOffset)) return {kBadData, 0};
  if (!reply.accepted()) return {VendorStatus(reply), 0};
  const uint32_t data = length - kTableOffset;
  if (uint64_t{*count} * entryBytes < data) {
    *count = data / entryBytes;
    return {kInsufficientBuffer, 0};
  }
  const uint32_t arrived = reply.effective() > kTableOffset ? (reply.effective() - kTableOffset) / entryBytes : 0;
  *count = arrived;
  return {arrived == 0 ? kError : kOk, arrived};
}

// Sends the prefix for a table of 'entryBytes' entries and hands the
// entries that arrived to 'copy' (the first entry, their number).
template <class Copy>
uint32_t TableExchange(const ClientOperation& op, RM_HostAddr host, const uint8_t* wwn, uint32_t capacity,
                       uint32_t entryBytes, uint32_t* count, Copy copy) {
  TraceLine(kLogEntry, "%s:", op.name);
  RemoteRequest request(op, 128, capacity);
  if (request.allocStatus()) return request.allocStatus();
  request.prefix(wwn, host);
  if (const uint32_t s = request.issue(host, wwn); s != 0) return s;
  const ReplyView reply = request.reply();
  const TableReply table = ReadTableReply(reply, entryBytes, count);
  if (table.status != kOk) return table.status;
  copy(reply.at(kTableOffset), table.entries);
  return kOk;
}

uint32_t GetDriverTable(const ClientOperation& op, RM_HostAddr host, const uint8_t* wwn, RM_DriverParamEntry* entries,
                        uint32_t* count) {
  if (count == nullptr || entries == nullptr) return kNullBuffer;
  return TableExchange(op, host, wwn, kDriverTableReply, kDriverEntryBytes, count,
                       [&](const uint8_t* first, uint32_t n) {
                         kvtaccess::SwapDriverParamTable(reinterpret_cast<kvtaccess::DriverParamEntry*>(entries),
                                                         reinterpret_cast<const kvtaccess::DriverParamEntry*>(first), n);
                         *count = DropAuthenticationParameters(entries, n);
                       });
}

}  // namespace
}  // namespace remote::ops

using namespace remote;
using namespace remote::ops;

uint32_t RRM_GetDriverParams(RM_HostAddr host, const uint8_t* wwn, RM_DriverParamEntry* entries, uint32_t* count) {
  return GetDriverTable(sends::RRM_GetDriverParams, host, wwn, entries, count);
}

uint32_t RRM_GetDriverParamsGlobal(RM_HostAddr host, const uint8_t* wwn, RM_DriverParamEntry* entries,
                                   uint32_t* count) {
  return GetDriverTable(sends::RRM_GetDriverParamsGlobal, host, wwn, entries, count);
}

uint32_t RRM_SetDriverParam(RM_HostAddr host, const uint8_t* wwn, const char* text, uint32_t flags) {
  TraceLine(kLogEntry, "RRM_SetDriverParam:");
  if (text == nullptr) return kInvalidArgument;
  const uint64_t length = std::strlen(text);
  const uint64_t size = length + 132;
  if (size > kMaxFrame) return kInvalidArgument;
  RemoteRequest request(sends::RRM_SetDriverParam, static_cast<uint32_t>(size), kNoDataReply);
  if (request.allocStatus()) return request.allocStatus();
  request.prefix(wwn, host, flags);
  request.bytes(kAssignmentAt, text, static_cast<uint32_t>(length) + 1);
  if (const uint32_t s = request.issue(host, wwn); s != 0) return s;
  const ReplyView reply = request.reply();
  return reply.accepted() ? kOk : VendorStatus(reply);
}

uint32_t RRM_GetFwParams(RM_HostAddr host, const uint8_t* wwn, RM_FwParamEntry* entries, uint32_t* count) {
  if (count == nullptr || entries == nullptr) return kNullBuffer;
  // The reply's room follows the caller's count; a count beyond one frame
  // is refused before anything is sent.
  const uint64_t capacity = uint64_t{*count} * kFwEntryBytes + kTableOffset;
  if (capacity > kMaxFrame) return kInvalidArgument;
  return TableExchange(sends::RRM_GetFwParams, host, wwn, static_cast<uint32_t>(capacity), kFwEntryBytes, count,
                       [&](const uint8_t* first, uint32_t n) {
                         for (uint32_t i = 0; i < n; ++i) {
                           RM_FwParamEntry e;
                           std::memcpy(&e, first + i * kFwEntryBytes, kFwEntryBytes);
                           FwEntryToNetworkOrder(e);  // the same swap back to host order
                           entries[i] = e;
                         }
                       });
}

uint32_t RRM_SetFwParam(RM_HostAddr host, const uint8_t* wwn, RM_FwParamEntry* entry) {
  TraceLine(kLogEntry, "RRM_SetFwParam:");
  if (entry == nullptr) return kNullBuffer;
  RemoteRequest request(sends::RRM_SetFwParam, kSetFwParamRequest, kSetFwParamReply);
  if (request.allocStatus()) return request.allocStatus();
  request.word(0, kCtPayloadMark);
  request.bytes(4, wwn, 8);
  request.bytes(12, &host, sizeof host);
  request.bytes(kFwEntryAt, entry, kFwEntryBytes);
  request.bigEndianWord(kFwEntryAt + offsetof(RM_FwParamEntry, CurrentValue), entry->CurrentValue);
  if (const uint32_t s = request.issue(host, wwn); s != 0) return s;
  const ReplyView reply = request.reply();
  // The activation word is the caller's whatever the answer (it means
  // something only after an accept).
  uint8_t activation[4] = {};
  if (reply.has(kActivationIn, 4)) std::memcpy(activation, reply.at(kActivationIn), 4);
  std::memcpy(reinterpret_cast<uint8_t*>(entry) + kActivationAt, activation, 4);
  if (TraceEnabled(kLogRemote)) {
    uint32_t word;
    std::memcpy(&word, activation, 4);
    TraceLine(kLogRemote, "RRM_SetFwParam: Activation requirememt: ");
    Trace(kLogRemote, "dynamic=%08lx", static_cast<unsigned long>(word));
  }
  if (reply.accepted()) return kOk;
  if (!reply.rejected()) return kError;
  if (reply.reason() == kCtRejectUnsupported) {
    TraceLine(kLogRemote, "RRM_SetFwParam: Got a reject - not supported on remote host");
    return kNotSupported;
  }
  return VendorStatus(reply);
}
