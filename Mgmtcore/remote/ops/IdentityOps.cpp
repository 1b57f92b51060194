// Remote WWN management, VPD, feature-list and dump operations (retention,
// folder, deletion, ordinary and EFD dumps) of a port on another host. Where the agent's status comes back differs by
// group: the WWN, VPD and feature replies carry it in the reject's
// explanation byte, the dump replies in the vendor-unique byte.
#include <algorithm>
#include <cstring>
#include <string>

#include "plat/bytes.h"
#include "remote/RemoteTrace.h"
#include "remote/ops/RemoteFrame.h"
#include "remote/ops/RemoteOps.h"

namespace remote::ops {
namespace {

constexpr uint32_t kMoreData = 7;
constexpr uint32_t kWordReply = 112;
constexpr uint32_t kReadWwnReply = 128;
constexpr uint32_t kVpdReply = 1644;
constexpr uint32_t kTagListReplySize = 620;
constexpr uint32_t kDumpReply = 108;
constexpr uint32_t kGenerateDumpTimeoutSec = 30;
constexpr uint32_t kFolderReply = 876;
constexpr uint32_t kFolderTextMax = 767;  // the reply's bytes after payload 4, less the terminator
constexpr uint32_t kFolderField = 256;
constexpr uint32_t kSetFolderRequest = 380;
constexpr uint32_t kEfdDumpMark = 0xEFD00000;
constexpr uint8_t kGs4HeaderVariant = 5;
// Reply fields (block offsets).
constexpr uint32_t kReplyWord = 108;   // payload 4: a converted word
constexpr uint32_t kReplyWwpn = 112;
constexpr uint32_t kReplyWwnn = 120;

uint32_t ReplyWord(const ReplyView& reply) {
  return reply.has(kReplyWord, 4) ? plat::LoadU32(reply.at(kReplyWord), 0) : 0;
}

// An accept 0; a reject with reason 0xFF its explanation (1 when it is 0:
// a reject is never a success, and no names are read out of it), and the
// WWN status the reply still carries; anything else 1.
uint32_t WwnRule(const ReplyView& reply, uint32_t* wwnStatus) {
  if (reply.accepted()) return kOk;
  if (reply.rejected() && reply.reason() == kCtRejectVendor) {
    if (wwnStatus != nullptr) *wwnStatus = ReplyWord(reply);
    return ExplanationStatus(reply);
  }
  return kError;
}

// An accept 0; reason 1 (an agent without the command) 2; otherwise the
// explanation byte, 1 when it is 0.
uint32_t FeatureRule(const ReplyView& reply) {
  if (reply.accepted()) return kOk;
  if (reply.rejected() && reply.reason() == kCtRejectUnsupported) return kNotSupported;
  return ExplanationStatus(reply);
}

// An accept 0; any other reply its vendor-unique byte, 1 when that is 0
// (a refused dump must not read as done).
uint32_t DumpRule(const ReplyView& reply) { return reply.accepted() ? kOk : VendorStatus(reply); }

// The folder text of a dump-folder reply, bounded by what arrived.
std::string FolderText(const ReplyView& reply) {
  const uint32_t room = reply.effective() > kReplyWord ? reply.effective() - kReplyWord : 0;
  const auto* text = reinterpret_cast<const char*>(reply.at(kReplyWord));
  return std::string(text, strnlen(text, std::min(room, kFolderTextMax)));
}

// Sends the prefix (201, 'argument', the WWN, the host) and answers what
// 'read' makes of the reply.
template <class Read>
uint32_t PrefixExchange(const ClientOperation& op, RM_HostAddr host, const uint8_t* wwn, uint32_t argument,
                        uint32_t replyCapacity, Read read, uint32_t timeoutSec = kOperationTimeoutSec) {
  TraceLine(kLogEntry, "%s:", op.name);
  RemoteRequest request(op, 128, replyCapacity);
  if (request.allocStatus()) return request.allocStatus();
  request.prefix(wwn, host, argument);
  if (const uint32_t s = request.issue(host, wwn, timeoutSec); s != 0) return s;
  return read(request.reply());
}

// The VPD bytes after the reply's first 108: 188 without any, 7 when the
// caller's size is short (nothing copied); the size is the data length.
uint32_t DeliverVpd(const ReplyView& reply, uint8_t* out, uint32_t* size) {
  const uint32_t length = reply.effective() > kCtReplyDataOffset ? reply.effective() - kCtReplyDataOffset : 0;
  const uint32_t room = *size;
  *size = length;
  if (length == 0) return kBadData;
  if (room < length) return kMoreData;
  std::memcpy(out, reply.at(kCtReplyDataOffset), length);
  return kOk;
}

// An accept hands the data over; a reject gives its explanation (1 for 0),
// and an adapter stopped for its operating range still sends its VPD.
uint32_t ReadVpdReply(const ReplyView& reply, void* vpd, uint32_t* size) {
  auto* out = static_cast<uint8_t*>(vpd);
  if (reply.accepted()) return DeliverVpd(reply, out, size);
  const uint32_t status = ExplanationStatus(reply);
  if (status != kHbaOverheat) return status;
  const uint32_t delivered = DeliverVpd(reply, out, size);
  return delivered == kOk ? kHbaOverheat : delivered;
}

}  // namespace
}  // namespace remote::ops

using namespace remote;
using namespace remote::ops;

uint32_t RRM_GetWWNCapability(RM_HostAddr host, const uint8_t* wwn, uint32_t* capability) {
  TraceLine(kLogEntry, "RRM_GetWWNCapability:");
  RemoteRequest request(sends::RRM_GetWWNCapability, 124, kWordReply);
  if (request.allocStatus()) return request.allocStatus();
  request.word(0, kCtPayloadMark);
  request.bytes(4, wwn, 8);
  request.bytes(12, &host, sizeof host);
  if (const uint32_t s = request.issue(host, wwn); s != 0) return s;
  const ReplyView reply = request.reply();
  // A reject leaves the caller's word as it was.
  if (const uint32_t s = WwnRule(reply, nullptr); s != kOk) return s;
  if (capability == nullptr) return kError;
  *capability = ReplyWord(reply);
  return kOk;
}

uint32_t RRM_ReadWWN(RM_HostAddr host, const uint8_t* wwn, uint32_t kind, uint8_t* wwpn, uint8_t* wwnn,
                     uint32_t* wwnStatus) {
  return PrefixExchange(sends::RRM_ReadWWN, host, wwn, kind, kReadWwnReply, [&](const ReplyView& reply) {
    if (const uint32_t s = WwnRule(reply, wwnStatus); s != kOk) return s;
    if (wwpn == nullptr || wwnn == nullptr || wwnStatus == nullptr) return kError;
    if (!reply.has(kReplyWwnn, 8)) return kBadData;
    *wwnStatus = ReplyWord(reply);
    std::memcpy(wwpn, reply.at(kReplyWwpn), 8);
    std::memcpy(wwnn, reply.at(kReplyWwnn), 8);
    return kOk;
  });
}

uint32_t RRM_ChangeWWN(RM_HostAddr host, const uint8_t* wwn, const uint8_t* newWwpn, const uint8_t* newWwnn,
                       uint32_t flags, uint32_t* wwnStatus) {
  TraceLine(kLogEntry, "RRM_ChangeWWN:");
  RemoteRequest request(sends::RRM_ChangeWWN, 144, kWordReply);
  if (request.allocStatus()) return request.allocStatus();
  request.word(0, kCtPayloadMark);
  request.word(4, flags);
  request.bytes(8, newWwpn, 8);
  request.bytes(16, newWwnn, 8);
  request.bytes(24, wwn, 8);
  request.bytes(32, &host, sizeof host);
  if (const uint32_t s = request.issue(host, wwn); s != 0) return s;
  const ReplyView reply = request.reply();
  if (const uint32_t s = WwnRule(reply, wwnStatus); s != kOk) return s;
  if (wwnStatus == nullptr) return kError;
  *wwnStatus = ReplyWord(reply);
  return kOk;
}

uint32_t RRM_RestoreWWN(RM_HostAddr host, const uint8_t* wwn, uint32_t kind, uint32_t* wwnStatus) {
  return PrefixExchange(sends::RRM_RestoreWWN, host, wwn, kind, kWordReply, [&](const ReplyView& reply) {
    if (const uint32_t s = WwnRule(reply, wwnStatus); s != kOk) return s;
    if (wwnStatus == nullptr) return kError;
    *wwnStatus = ReplyWord(reply);
    return kOk;
  });
}

uint32_t RRM_GetVPD(RM_HostAddr host, const uint8_t* wwn, void* vpd, uint32_t* size) {
  TraceLine(kLogEntry, "RRM_GetVPD:");
  if (vpd == nullptr || size == nullptr) return kNullBuffer;
  RemoteRequest request(sends::RRM_GetVPD, 124, kVpdReply);
  if (request.allocStatus()) return request.allocStatus();
  request.word(0, kCtPayloadMark);
  request.bytes(4, wwn, 8);
  request.bytes(12, &host, sizeof host);
  if (const uint32_t s = request.issue(host, wwn); s != 0) return s;
  return ReadVpdReply(request.reply(), vpd, size);
}

// The request of the second form travels in the GS-4 layout (payload from
// block byte 240). No agent of this system knows its code.
uint32_t RRM_GetVPDV2(RM_HostAddr host, const uint8_t* wwn, uint32_t selector, void* vpd, uint32_t* size) {
  TraceLine(kLogEntry, "RRM_GetVPDV2:");
  if (vpd == nullptr || size == nullptr) return kNullBuffer;
  constexpr uint32_t kGs4Payload = kCtSecurePayloadOffset - kCtPayloadOffset;
  RemoteRequest request(sends::RRM_GetVPDV2, kCtSecurePayloadOffset + 32, kVpdReply, kGs4HeaderVariant);
  if (request.allocStatus()) return request.allocStatus();
  request.word(kGs4Payload, kCtPayloadMark);
  request.word(kGs4Payload + 4, selector);
  request.bytes(kGs4Payload + 8, wwn, 8);
  request.bytes(kGs4Payload + 16, &host, sizeof host);
  if (const uint32_t s = request.issue(host, wwn); s != 0) return s;
  return ReadVpdReply(request.reply(), vpd, size);
}

uint32_t RRM_GetHBAFeature(RM_HostAddr host, const uint8_t* wwn, uint32_t tag, uint32_t* value) {
  if (value == nullptr) return kNullBuffer;
  return PrefixExchange(sends::RRM_GetHBAFeature, host, wwn, tag, kWordReply, [&](const ReplyView& reply) {
    if (const uint32_t s = FeatureRule(reply); s != kOk) return s;
    *value = ReplyWord(reply);
    return kOk;
  });
}

uint32_t RRM_GetHBAFeatureList(RM_HostAddr host, const uint8_t* wwn, uint32_t size, uint8_t* features) {
  if (features == nullptr) return kNullBuffer;
  return PrefixExchange(sends::RRM_GetHBAFeatureList, host, wwn, size, kTagListReplySize,
                        [&](const ReplyView& reply) {
                          if (const uint32_t s = FeatureRule(reply); s != kOk) return s;
                          const uint32_t held = reply.effective() > kReplyWord ? reply.effective() - kReplyWord : 0;
                          std::memcpy(features, reply.at(kReplyWord), std::min(size, held));
                          return kOk;
                        });
}

uint32_t RRM_DeleteDumpFiles(RM_HostAddr host, const uint8_t* wwn) {
  return PrefixExchange(sends::RRM_DeleteDumpFiles, host, wwn, 0, kDumpReply, DumpRule);
}

uint32_t RRM_GenerateDump(RM_HostAddr host, const uint8_t* wwn) {
  return PrefixExchange(sends::RRM_GenerateDump, host, wwn, 0, kDumpReply, DumpRule,
                        kGenerateDumpTimeoutSec);
}

uint32_t RRM_GetDumpRetentionCount(RM_HostAddr host, const uint8_t* wwn, uint32_t* count) {
  return PrefixExchange(sends::RRM_GetDumpRetentionCount, host, wwn, 0, kWordReply, [&](const ReplyView& reply) {
    if (!reply.accepted()) return kError;
    if (count == nullptr || !reply.has(kReplyWord, 4)) return kError;
    *count = ReplyWord(reply);
    return kOk;
  });
}

uint32_t RRM_SetDumpRetentionCount(RM_HostAddr host, const uint8_t* wwn, uint32_t count) {
  return PrefixExchange(sends::RRM_SetDumpRetentionCount, host, wwn, count, kDumpReply,
                        [](const ReplyView& reply) { return reply.accepted() ? kOk : kError; });
}

uint32_t RRM_GetDumpDirectoryA(RM_HostAddr host, const uint8_t* wwn, char* folder, uint32_t size) {
  if (folder == nullptr || size == 0) return kInvalidArgument;
  return PrefixExchange(sends::RRM_GetDumpDirectoryA, host, wwn, 0, kFolderReply, [&](const ReplyView& reply) {
    if (const uint32_t s = DumpRule(reply); s != kOk) return s;
    const std::string text = FolderText(reply);
    const size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(folder, text.data(), n);
    folder[n] = '\0';
    return kOk;
  });
}

// The agent's narrow text, widened character by character.
uint32_t RRM_GetDumpDirectoryW(RM_HostAddr host, const uint8_t* wwn, char16_t* folder, uint32_t sizeChars) {
  if (folder == nullptr || sizeChars == 0) return kInvalidArgument;
  return PrefixExchange(sends::RRM_GetDumpDirectoryW, host, wwn, 0, kFolderReply, [&](const ReplyView& reply) {
    if (const uint32_t s = DumpRule(reply); s != kOk) return s;
    const std::string text = FolderText(reply);
    const size_t n = std::min<size_t>(text.size(), sizeChars - 1);
    for (size_t i = 0; i < n; ++i) folder[i] = static_cast<unsigned char>(text[i]);
    folder[n] = u'\0';
    return kOk;
  });
}

uint32_t RRM_SetDumpDirectory(RM_HostAddr host, const uint8_t* wwn, const char* folder) {
  TraceLine(kLogEntry, "RRM_SetDumpDirectory:");
  if (folder == nullptr) return kInvalidArgument;
  const size_t length = std::strlen(folder);
  if (length >= kFolderField) return kInvalidArgument;
  RemoteRequest request(sends::RRM_SetDumpDirectory, kSetFolderRequest, kDumpReply);
  if (request.allocStatus()) return request.allocStatus();
  request.word(0, kCtPayloadMark);
  request.bytes(4, folder, static_cast<uint32_t>(length));
  request.bytes(4 + kFolderField, wwn, 8);
  request.bytes(4 + kFolderField + 8, &host, sizeof host);
  if (const uint32_t s = request.issue(host, wwn); s != 0) return s;
  return DumpRule(request.reply());
}

// The dump word carries the EFD mark and the caller's option byte. An
// agent that does not know the request (reason 1) must not read as done.
uint32_t RRM_GenerateEfdDump(RM_HostAddr host, const uint8_t* wwn, uint32_t option) {
  return PrefixExchange(sends::RRM_GenerateEfdDump, host, wwn, kEfdDumpMark | (option & 0xFF), kDumpReply,
                        [](const ReplyView& reply) {
                          if (reply.accepted()) return static_cast<uint32_t>(reply.vendor());
                          if (reply.rejected() && reply.reason() == kCtRejectUnsupported) return kNotSupported;
                          return VendorStatus(reply);
                        },
                        kGenerateDumpTimeoutSec);
}

uint32_t RRM_GenerateCoreDump(RM_HostAddr, const uint8_t*, const char*) { return kStatusLocalOnly; }
