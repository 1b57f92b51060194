// Remote configuration of converged adapters: port protocols,
// personalities, single adapter attributes, VN-Tag provisioning, virtual
// functions, the discovery start, the fabric's priority levels, channel
// management, the adapter port configuration, profiles, link
// reconfiguration and the ARI function count.
//
// All but the ARI count travel in the extended block form (payload at
// block byte 240) and are answered in it: a reject with reason 0xFF
// carries the agent's status as the word at block byte 112. Every count a
// reply brings is held to the room of the record it lands in.
#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "plat/bytes.h"
#include "plat/paths.h"
#include "remote/RemoteTrace.h"
#include "remote/ops/CnaConfigWire.h"
#include "remote/ops/IscsiWire.h"
#include "remote/ops/RemoteFrame.h"
#include "remote/ops/RemoteOps.h"

namespace remote::ops {
namespace {

namespace cw = remote::wire::cna;

constexpr uint8_t kGs4Variant = 5;
constexpr uint32_t kGs4 = kCtSecurePayloadOffset - kCtPayloadOffset;  // writer offset of payload 0
constexpr uint32_t kPrefixBytes = kCtSecurePayloadOffset + 24;        // 264: the prefix alone
constexpr uint32_t kReplyStatusOffset = 112;
constexpr uint32_t kReplyWord8 = kCtSecurePayloadOffset + 8;  // block 248: a read record's offset 0
constexpr uint32_t kRequestRecord = 24;                        // payload offset of a written record

constexpr uint32_t kMoreData = 7;
constexpr uint32_t kInternalCallFailed = 28;
constexpr uint32_t kPathLength = 31;
constexpr uint32_t kErrorOpeningResource = 200;
constexpr uint32_t kRebootRequired = 247;
constexpr uint8_t kRebootRequiredVendor = 24;
constexpr uint32_t kLinkDown = 351;
constexpr uint32_t kNoLevelPrioritisation = 376;
constexpr uint32_t kAttributeReply = 248;

constexpr uint32_t kSetPortChannelsTimeoutSec = 45;
constexpr uint32_t kSetPortProtocolsTimeoutSec = 60;

// The extended form: the prefix (201, 0, the WWN, the host) at payload 0.
class Gs4Request : public RemoteRequest {
 public:
  Gs4Request(const ClientOperation& op, uint32_t requestSize, uint32_t replyCapacity)
      : RemoteRequest(op, requestSize, replyCapacity, kGs4Variant) {}
  void prefix(const uint8_t* wwn, const RM_HostAddr& host) {
    word(kGs4, kCtPayloadMark);
    bytes(kGs4 + 8, wwn, 8);
    bytes(kGs4 + 16, &host, sizeof host);
  }
  uint8_t* payload() { return block() + kCtSecurePayloadOffset; }
  void networkWord(uint32_t payloadOffset, uint32_t value) { bigEndianWord(kGs4 + payloadOffset, value); }
};

bool ExtendedForm(const ReplyView& reply) {
  return reply.hasHeader() && CtGetByte(reply.at(0), kCtRevisionByte) == kCtRevisionGs4 &&
         (CtGetByte(reply.at(0), kCtOptionsByte) & kCtOptionSecurityPreamble) != 0;
}

uint32_t StatusWord(const ReplyView& reply) {
  return reply.has(kReplyStatusOffset, 4) ? CtGetWord(reply.at(0), kReplyStatusOffset) : kError;
}

// A reject without the not-supported rule: reason 0xFF the agent's status,
// anything else 1.
uint32_t Gs4Reject(const ReplyView& reply) {
  return reply.rejected() && reply.reason() == kCtRejectVendor ? StatusWord(reply) : kError;
}
// ... with it: reason 1 (an agent without the command) is 2.
uint32_t Gs4RejectOrUnsupported(const ReplyView& reply, const char* name) {
  if (reply.rejected() && reply.reason() == kCtRejectUnsupported) {
    Trace(kLogRemote, "%s: Got a reject - not supported on remote host", name);
    return kNotSupported;
  }
  return Gs4Reject(reply);
}
// An accept with reason 0xFF and vendor code 24 says the change waits for
// a reboot.
uint32_t AttributeRule(const ReplyView& reply, const char* name) {
  if (reply.accepted())
    return reply.reason() == kCtRejectVendor && reply.vendor() == kRebootRequiredVendor ? kRebootRequired : kOk;
  return Gs4RejectOrUnsupported(reply, name);
}

uint32_t ReplyBigEndian(const ReplyView& reply, uint32_t offset) {
  return reply.has(offset, 4) ? reply.bigEndianWord(offset) : 0;
}

// Sends the prefix and what 'fill' adds; answers what 'read' makes of the
// reply.
template <class Fill, class Read>
uint32_t Exchange(const ClientOperation& op, RM_HostAddr host, const uint8_t* wwn, uint32_t requestSize,
                  uint32_t replyCapacity, Fill fill, Read read, uint32_t timeoutSec = kOperationTimeoutSec) {
  Gs4Request request(op, requestSize, replyCapacity);
  if (request.allocStatus()) return request.allocStatus();
  request.prefix(wwn, host);
  fill(request);
  if (const uint32_t s = request.issue(host, wwn, timeoutSec); s != 0) return s;
  return read(request.reply());
}
uint32_t PrefixOnly(const ClientOperation& op, RM_HostAddr host, const uint8_t* wwn, uint32_t replyCapacity,
                    auto read) {
  return Exchange(op, host, wwn, kPrefixBytes, replyCapacity, [](Gs4Request&) {}, read);
}
// A setter whose accept carries nothing.
uint32_t AcceptOrReject(const ReplyView& reply) { return reply.accepted() ? kOk : Gs4Reject(reply); }

}  // namespace
}  // namespace remote::ops

using namespace remote;
using namespace remote::ops;
namespace cw = remote::wire::cna;

// ---- protocols and personalities ----------------------------------------------

uint32_t RRM_SetPortProtocols(RM_HostAddr host, const uint8_t* wwn, const void* protocols, uint32_t value) {
  constexpr uint32_t kProtocolRecordBytes = 1092, kValueAt = 1116, kRequestBytes = 1360;
  // An agent's refusal comes back as its status, not as a success.
  return Exchange(
      sends::RRM_SetPortProtocols, host, wwn, kRequestBytes, MaxReply(host),
      [&](Gs4Request& r) {
        if (protocols)
          r.bytes(kGs4 + kRequestRecord, protocols, kProtocolRecordBytes);
        else
          r.networkWord(kRequestRecord, 0xFFFFFFFF);
        r.networkWord(kValueAt, value);
      },
      AcceptOrReject, kSetPortProtocolsTimeoutSec);
}

uint32_t RRM_GetProtocolInfo(RM_HostAddr host, const uint8_t* wwn, void* info) {
  constexpr uint32_t kRecordBytes = 2456, kPlainFormReply = 2564;
  if (info == nullptr) return kInvalidArgument;
  return PrefixOnly(sends::RRM_GetProtocolInfo, host, wwn, MaxReply(host), [&](const ReplyView& reply) {
    // A reply of the plain form's size is another layout, whatever its code.
    if (reply.reported() == kPlainFormReply) return kBadData;
    if (!reply.accepted()) return reply.rejected() && reply.vendor() != 0 ? uint32_t{reply.vendor()} : kError;
    if (!reply.has(kReplyWord8, kRecordBytes)) return kBadData;
    std::memcpy(info, reply.at(kReplyWord8), kRecordBytes);
    return kOk;
  });
}

uint32_t RRM_GetAdapterPersonalityInfo(RM_HostAddr host, const uint8_t* wwn, void* info, uint32_t* index) {
  constexpr uint32_t kRequestBytes = 268, kCarriedAt = 248, kTotalAt = 252, kCurrentAt = 256, kConfiguredAt = 260;
  constexpr uint32_t kEntriesAt = 268, kEntryBytes = 64, kRecordEntriesAt = 16;
  if (info == nullptr || index == nullptr) return kInvalidArgument;
  auto* record = static_cast<uint8_t*>(info);
  TraceLine(kLogRemote, "RRM_GetAdapterPersonalityInfo: Before call IssueMgmtCmd: offset %d, rSize=%08lx",
            static_cast<int>(*index), static_cast<unsigned long>(MaxReply(host)));
  const uint32_t status = Exchange(
      sends::RRM_GetAdapterPersonalityInfo, host, wwn, kRequestBytes, MaxReply(host),
      [&](Gs4Request& r) { r.networkWord(24, *index); },
      [&](const ReplyView& reply) {
        if (!ExtendedForm(reply)) return kNotSupported;
        if (!reply.accepted()) return Gs4RejectOrUnsupported(reply, "RRM_GetAdapterPersonalityInfo");
        const uint32_t capacity = plat::LoadU32(record, 0);
        const uint32_t total = ReplyBigEndian(reply, kTotalAt);
        plat::StoreU32(record, 0, total);
        if (capacity < total) return kMoreData;
        plat::StoreU32(record, 8, ReplyBigEndian(reply, kConfiguredAt));
        plat::StoreU32(record, 4, ReplyBigEndian(reply, kCurrentAt));
        const uint32_t carried = reply.has(kCarriedAt, 4) ? CtGetWord(reply.at(0), kCarriedAt) : 0;
        // Entries land only inside the caller's room and the reply.
        for (uint32_t i = 0; i < carried && *index < total; ++i, ++*index) {
          const uint32_t from = kEntriesAt + i * kEntryBytes;
          if (!reply.has(from, kEntryBytes)) return kBadData;
          std::memcpy(record + kRecordEntriesAt + *index * kEntryBytes, reply.at(from), kEntryBytes);
        }
        Trace(kLogRemote, "RRM_GetAdapterPersonalityInfo returned OK.\n");
        return kOk;
      });
  if (status != kOk && status != kMoreData)
    Trace(kLogRemote, "RRM_GetAdapterPersonalityInfo failed. Status=%d\n", static_cast<int>(status));
  return status;
}

uint32_t RRM_ChangeAdapterPersonality(RM_HostAddr host, const uint8_t* wwn, const char* personality) {
  if (personality == nullptr) return kInvalidArgument;
  const uint32_t length = static_cast<uint32_t>(std::strlen(personality));
  return Exchange(
      sends::RRM_ChangeAdapterPersonality, host, wwn, 269 + length, kAttributeReply,
      [&](Gs4Request& r) {
        r.networkWord(24, length);
        r.bytes(kGs4 + 28, personality, length + 1);
      },
      [&](const ReplyView& reply) {
        if (!ExtendedForm(reply)) return kNotSupported;
        return reply.accepted() ? kOk : Gs4RejectOrUnsupported(reply, "RRM_ChangeAdapterPersonality");
      });
}

// ---- adapter attributes and VN-Tag ----------------------------------------------

namespace {
// Attributes whose value the agent reads as a number in network order;
// every other value travels as its bytes lie.
bool ConvertedAttribute(uint16_t id) { return id == 0x0248 || id == 0x0337 || id == 0x0356 || id == 0x0360; }
}  // namespace

uint32_t RRM_SetAdapterAttribute(RM_HostAddr host, const uint8_t* wwn, uint16_t id, const void* value,
                                 uint32_t length) {
  // The longest value an agent takes is the 256-byte speed text; a longer
  // length would also wrap the request's size.
  constexpr uint32_t kLongestValue = 256;
  if ((value == nullptr && length != 0) || length > kLongestValue) return kInvalidArgument;
  return Exchange(
      sends::RRM_SetAdapterAttribute, host, wwn, 272 + length, kAttributeReply,
      [&](Gs4Request& r) {
        r.networkWord(24, id);
        r.networkWord(28, length);
        if (ConvertedAttribute(id) && length >= 4)
          r.networkWord(32, plat::LoadU32(value, 0));
        else
          r.bytes(kGs4 + 32, value, length);
      },
      [&](const ReplyView& reply) { return AttributeRule(reply, "RRM_SetAdapterAttribute"); });
}

uint32_t RRM_SetVNTagConfigInfo(RM_HostAddr host, const uint8_t* wwn, void* record,
                                const RepositoryTransfer& repository) {
  constexpr uint32_t kSourceFile = 1, kPathAt = 4, kPathEnd = 515;
  constexpr uint64_t kMinBytes = 120, kMaxBytes = 16320;
  constexpr uint32_t kFileSize = 428;
  if (record == nullptr) return kInvalidArgument;
  auto* bytes = static_cast<uint8_t*>(record);
  bytes[kPathEnd] = 0;
  const std::string path(reinterpret_cast<const char*>(bytes + kPathAt));
  if (bytes[0] != kSourceFile || path.empty()) return kInvalidArgument;
  {
    std::ifstream file(plat::hostPath(path), std::ios::binary | std::ios::ate);
    if (!file.is_open()) return kErrorOpeningResource;
    const auto size = static_cast<uint64_t>(file.tellg());
    if (size < kMinBytes || size > kMaxBytes) return kFileSize;
  }
  Trace(kLogRemote, "RRM_SetVNTagConfigInfo: Copying local file to local repository");
  std::string copy = path;
  if (!repository.import || !repository.send) return kError;
  if (uint32_t s = repository.import(copy); s != 0) return s;
  // The copy goes to the agent's repository under its own name, which then
  // names the file to the agent.
  const size_t slash = copy.find_last_of("\\/");
  const std::string name = slash == std::string::npos ? copy : copy.substr(slash + 1);
  if (uint32_t s = repository.send(name); s != 0) return s;
  if (name.size() >= 256) return kPathLength;
  const uint32_t length = static_cast<uint32_t>(name.size()) + 1;
  return Exchange(
      sends::RRM_SetVNTagConfigInfo, host, wwn, 276 + length, kAttributeReply,
      [&](Gs4Request& r) {
        r.networkWord(28, length);
        r.bytes(kGs4 + 32, name.c_str(), length);
      },
      [&](const ReplyView& reply) { return AttributeRule(reply, "RRM_SetVNTagConfigInfo"); });
}

// ---- virtual functions ------------------------------------------------------------

uint32_t RRM_GetVirtualFunctionList(RM_HostAddr host, const uint8_t* wwn, void* list) {
  constexpr uint32_t kCountAt = 248, kEntriesAt = 252, kEntryBytes = 8;
  if (list == nullptr) return kInvalidArgument;
  auto* record = static_cast<uint8_t*>(list);
  const uint32_t capacity = plat::LoadU32(record, 0);
  if (capacity < 1) return kInvalidArgument;
  const uint64_t replyBytes = kEntriesAt + uint64_t{kEntryBytes} * capacity;
  return Exchange(
      sends::RRM_GetVirtualFunctionList, host, wwn, 268,
      static_cast<uint32_t>(std::min<uint64_t>(replyBytes, MaxReply(host))),
      [&](Gs4Request& r) { r.networkWord(24, capacity); },
      [&](const ReplyView& reply) {
        if (reply.rejected() && reply.reason() == kCtRejectVendor) {
          const uint32_t status = StatusWord(reply);
          if (status == kMoreData && reply.has(kCountAt, 4)) plat::StoreU32(record, 0, reply.bigEndianWord(kCountAt));
          return status;
        }
        if (!reply.accepted()) return Gs4RejectOrUnsupported(reply, "RRM_GetVirtualFunctionList");
        if (!reply.has(kCountAt, 4)) return kBadData;
        const uint32_t count = reply.bigEndianWord(kCountAt);
        // The caller's list holds 'capacity' entries: a longer list answers
        // 7 with the number needed, as the agent's reject and this host's
        // own list do, so that the caller can make room for it.
        if (count > capacity) {
          plat::StoreU32(record, 0, count);
          return kMoreData;
        }
        if (!reply.has(kEntriesAt, uint64_t{kEntryBytes} * count)) return kBadData;
        plat::StoreU32(record, 0, count);
        std::memcpy(record + 4, reply.at(kEntriesAt), size_t{kEntryBytes} * count);
        return kOk;
      });
}

uint32_t RRM_GetVirtualFunctionProperties(RM_HostAddr host, const uint8_t* wwn, uint64_t function, void* properties) {
  constexpr uint32_t kSelectorAt = 248, kWordsAt = 252, kTextAt = 264, kTextBytes = 32, kReplyBytes = 296;
  if (properties == nullptr) return kInvalidArgument;
  auto* record = static_cast<uint8_t*>(properties);
  return Exchange(
      sends::RRM_GetVirtualFunctionProperties, host, wwn, 276, kReplyBytes,
      [&](Gs4Request& r) {
        r.bytes(kGs4 + 24, &function, sizeof function);
        r.bytes(kGs4 + 32, record, 1);
      },
      [&](const ReplyView& reply) {
        if (!reply.accepted()) return Gs4RejectOrUnsupported(reply, "RRM_GetVirtualFunctionProperties");
        if (!reply.has(kTextAt, kTextBytes)) return kBadData;
        record[0] = *reply.at(kSelectorAt);
        for (uint32_t k = 0; k < 3; ++k) plat::StoreU32(record, 4 + 4 * k, reply.bigEndianWord(kWordsAt + 4 * k));
        std::memcpy(record + 16, reply.at(kTextAt), kTextBytes);
        return kOk;
      });
}

// ---- the iSCSI boot session -----------------------------------------------------

uint32_t RRM_iSCSI_SetBootSession(RM_HostAddr host, const uint8_t* wwn, const char* targetName, const void* session,
                                  uint32_t boot) {
  constexpr uint32_t kSessionAt = 12, kNameAt = 44, kNameField = 256, kWwnAt = 300, kHostAt = 308;
  constexpr uint32_t kRequestBytes = 556;
  if (targetName == nullptr || session == nullptr) return kInvalidArgument;
  // The name travels without its terminator; the agent reads it up to the
  // field's last byte, so a longer name is refused here.
  const size_t length = std::strlen(targetName);
  if (length >= kNameField) return kInvalidArgument;
  Gs4Request request(sends::RRM_iSCSI_SetBootSession, kRequestBytes, kAttributeReply);
  if (request.allocStatus()) return request.allocStatus();
  request.word(kGs4, kCtPayloadMark);
  request.word(kGs4 + 8, boot);
  remote::wire::SwapSessionIdData(request.payload() + kSessionAt, session);
  request.bytes(kGs4 + kNameAt, targetName, static_cast<uint32_t>(length));
  request.bytes(kGs4 + kWwnAt, wwn, 8);
  request.bytes(kGs4 + kHostAt, &host, sizeof host);
  if (const uint32_t s = request.issue(host, wwn); s != 0) return s;
  return AcceptOrReject(request.reply());
}

// ---- discovery start and priority levels ---------------------------------------

uint32_t RRM_StartDiscoveryDaemon(RM_HostAddr host, const uint8_t* wwn) {
  return PrefixOnly(sends::RRM_StartDiscoveryDaemon, host, wwn, 256, AcceptOrReject);
}

uint32_t RRM_GetPriorityLevelList(RM_HostAddr host, const uint8_t* wwn, void* list) {
  constexpr uint32_t kWord0At = 248, kCountAt = 252, kPairsAt = 264, kMaxPairs = 4, kReplyBytes = 272;
  if (list == nullptr) return kInvalidArgument;
  auto* record = static_cast<uint8_t*>(list);
  return PrefixOnly(sends::RRM_GetPriorityLevelList, host, wwn, kReplyBytes, [&](const ReplyView& reply) {
    if (!ExtendedForm(reply)) return kNotSupported;
    if (reply.rejected()) {
      const uint32_t status = Gs4RejectOrUnsupported(reply, "RRM_GetPriorityLevelList");
      if ((status == kLinkDown || status == kNoLevelPrioritisation) && reply.has(kWord0At, 4))
        plat::StoreU32(record, 0, reply.bigEndianWord(kWord0At));
      return status;
    }
    if (reply.reported() == kCtSecurePayloadOffset || !reply.has(kCountAt, 4)) return kBadData;
    const uint32_t count = std::min(reply.bigEndianWord(kCountAt), kMaxPairs);
    if (!reply.has(kPairsAt, 2 * count)) return kBadData;
    plat::StoreU32(record, 0, reply.bigEndianWord(kWord0At));
    plat::StoreU32(record, 4, count);
    std::memcpy(record + 16, reply.at(kPairsAt), 2 * count);
    return kOk;
  });
}

// ---- channel management ---------------------------------------------------------

uint32_t RRM_GetChannelMgmtCNAInfo(RM_HostAddr host, const uint8_t* wwn, void* info) {
  if (info == nullptr) return kInvalidArgument;
  return PrefixOnly(sends::RRM_GetChannelMgmtCNAInfo, host, wwn, 280, [&](const ReplyView& reply) {
    if (!reply.accepted()) return Gs4Reject(reply);
    if (!reply.has(kReplyWord8, 20)) return kBadData;
    for (uint32_t k = 0; k < 5; ++k) plat::StoreU32(info, 4 * k, reply.bigEndianWord(kReplyWord8 + 4 * k));
    return kOk;
  });
}

uint32_t RRM_SetChannelMgmtCNAInfo(RM_HostAddr host, const uint8_t* wwn, const void* info) {
  if (info == nullptr) return kInvalidArgument;
  return Exchange(
      sends::RRM_SetChannelMgmtCNAInfo, host, wwn, 296, 248,
      [&](Gs4Request& r) {
        // Only the configured enable and type are a caller's to set.
        r.networkWord(kRequestRecord + 8, plat::LoadU32(info, 8));
        r.networkWord(kRequestRecord + 16, plat::LoadU32(info, 16));
      },
      AcceptOrReject);
}

uint32_t RRM_GetChannelMgmtPortInfo(RM_HostAddr host, const uint8_t* wwn, void* info) {
  constexpr uint32_t kReplyBytes = 2372;
  if (info == nullptr) return kInvalidArgument;
  return Exchange(
      sends::RRM_GetChannelMgmtPortInfo, host, wwn, 2388, kReplyBytes, [](Gs4Request&) {},
      [&](const ReplyView& reply) {
        if (!reply.accepted()) return Gs4Reject(reply);
        if (!reply.has(kReplyWord8, cw::kChannelPortInfoBytes)) return kBadData;
        std::vector<uint8_t> wire(reply.at(kReplyWord8), reply.at(kReplyWord8) + cw::kChannelPortInfoBytes);
        const uint32_t entries = std::min(ntohl(plat::LoadU32(wire.data(), cw::kChannelCountAt)), cw::kMaxChannels);
        // The caller's record holds whole entries up to its own size only.
        std::vector<uint8_t> record(cw::kChannelPortInfoBytes);
        std::memcpy(record.data(), info, cw::kLocalChannelPortInfoBytes);
        cw::TakeChannelPortInfo(record.data(), wire.data(), entries);
        plat::StoreU32(record.data(), cw::kChannelCountAt, entries);
        std::memcpy(info, record.data(), cw::kLocalChannelPortInfoBytes);
        return kOk;
      });
}

namespace {

// The traces of a step of the three-step form: its text and the reply
// size before the exchange, its status and the reply size after it.
struct ChannelStepTexts {
  const char* before;
  const char* size;
  const char* after;
};
constexpr ChannelStepTexts kEnableAllChannels = {
    "RRM_SetChannelMgmtPortInfo: Enable all channels: before call IssueMgmtCmd: ", "rSize1=%08lx",
    "status=%08lx, rSize1=%08lx"};
constexpr ChannelStepTexts kReplacingLinkState = {
    "RRM_SetChannelMgmtPortInfo: Replacing link state: before call IssueMgmtCmd: ", "rSize3=%08lx",
    "status=%08lx, rSize3=%08lx"};

uint32_t SendPortChannels(RM_HostAddr host, const uint8_t* wwn, const std::vector<uint8_t>& record,
                          const ChannelStepTexts* step) {
  constexpr uint32_t kRequestBytes = 2388, kReplyBytes = 2372;
  Gs4Request request(sends::RRM_SetChannelMgmtPortInfo, kRequestBytes, kReplyBytes);
  if (request.allocStatus()) return request.allocStatus();
  request.prefix(wwn, host);
  cw::PutChannelPortInfo(request.payload() + kRequestRecord, record.data(), cw::ChannelCount(record.data()), false);
  if (step) {
    request.traceOwnExchange();
    TraceLine(kLogRemote, "%s", step->before);
    Trace(kLogRemote, step->size, static_cast<unsigned long>(request.replyCapacity()));
  }
  const uint32_t status = request.issue(host, wwn, kSetPortChannelsTimeoutSec);
  if (step)
    TraceLine(kLogRemote, step->after, static_cast<unsigned long>(status), static_cast<unsigned long>(request.received()));
  return status != 0 ? status : AcceptOrReject(request.reply());
}

uint32_t& EntryWord(std::vector<uint8_t>& record, uint32_t k, uint32_t offset) {
  return *reinterpret_cast<uint32_t*>(record.data() + cw::kChannelEntriesAt + k * cw::kChannelEntryBytes + offset);
}

}  // namespace

uint32_t RRM_SetChannelMgmtPortInfo(RM_HostAddr host, const uint8_t* wwn, const void* info) {
  constexpr uint32_t kBandwidthSettable = 0x8, kLinkFeature = 438;
  if (info == nullptr) return kInvalidArgument;
  std::vector<uint8_t> record(cw::kChannelPortInfoBytes);
  std::memcpy(record.data(), info, cw::kLocalChannelPortInfoBytes);
  const uint32_t entries = cw::ChannelCount(record.data());
  uint32_t feature = 0;
  const bool threeSteps = RRM_GetHBAFeature(host, wwn, kLinkFeature, &feature) == 0 && feature != 1 &&
                          (plat::LoadU32(record.data(), 0) & kBandwidthSettable) != 0;
  bool someLinkDown = false;
  if (threeSteps) {
    // Every channel enabled first, so that the bandwidths can be set.
    std::vector<uint8_t> enableAll = record;
    plat::StoreU32(enableAll.data(), 0, 1);
    for (uint32_t k = 0; k < entries; ++k) {
      EntryWord(enableAll, k, cw::kChannelEnableAt) = 1;
      someLinkDown |= EntryWord(record, k, cw::kChannelLinkStateAt) == 0;
    }
    (void)SendPortChannels(host, wwn, enableAll, &kEnableAllChannels);
  }
  const uint32_t status = SendPortChannels(host, wwn, record, nullptr);
  if (someLinkDown) {
    // Then the channels whose link the caller has down are disabled again.
    std::vector<uint8_t> replace = record;
    plat::StoreU32(replace.data(), 0, 1);
    for (uint32_t k = 0; k < entries; ++k)
      EntryWord(replace, k, cw::kChannelEnableAt) = EntryWord(record, k, cw::kChannelLinkStateAt) != 0 ? 1 : 0;
    (void)SendPortChannels(host, wwn, replace, &kReplacingLinkState);
  }
  return status;
}

// ---- adapter port configuration -------------------------------------------------

uint32_t RRM_GetAdapterPortConfig(RM_HostAddr host, const uint8_t* wwn, void* config) {
  constexpr uint32_t kReplyBytes = 11180;
  if (config == nullptr) return kInvalidArgument;
  return PrefixOnly(sends::RRM_GetAdapterPortConfig, host, wwn, kReplyBytes, [&](const ReplyView& reply) {
    if (!reply.accepted()) {
      const uint32_t status = Gs4Reject(reply);
      Trace(kLogRemote, "RRM_GetAdapterPortConfig failed. Status=%d\n", static_cast<int>(status));
      return status;
    }
    if (!reply.has(kReplyWord8, cw::kActivePortsAt)) return kBadData;
    std::vector<uint8_t> wire(cw::kPortConfigBytes);
    const uint32_t room = std::min(reply.effective() - kReplyWord8, cw::kPortConfigBytes);
    std::memcpy(wire.data(), reply.at(kReplyWord8), room);
    cw::TakePortConfig(static_cast<uint8_t*>(config), wire.data(), room);
    return kOk;
  });
}

namespace {
// The prefix and the configured half of the record in its wire form.
void BuildAdapterPortConfigRequest(Gs4Request& request, RM_HostAddr host, const uint8_t* wwn, const uint8_t* record) {
  request.prefix(wwn, host);
  cw::PutPortConfigSet(request.payload() + kRequestRecord, record);
}
}  // namespace

uint32_t RRM_SetAdapterPortConfig(RM_HostAddr host, const uint8_t* wwn, const void* config) {
  constexpr uint32_t kRequestBytes = kCtSecurePayloadOffset + kRequestRecord + cw::kPortConfigBytes;  // 11,196
  if (config == nullptr) return kInvalidArgument;
  const auto* record = static_cast<const uint8_t*>(config);
  auto send = [&](uint32_t* exchangeStatus) {
    Gs4Request request(sends::RRM_SetAdapterPortConfig, kRequestBytes, 248);
    if (request.allocStatus()) return *exchangeStatus = request.allocStatus();
    BuildAdapterPortConfigRequest(request, host, wwn, record);
    if ((*exchangeStatus = request.issue(host, wwn)) != 0) return *exchangeStatus;
    const uint32_t status = AcceptOrReject(request.reply());
    if (status != kOk) Trace(kLogRemote, "RRM_SetAdapterPortConfig failed. Status=%d\n", static_cast<int>(status));
    return status;
  };
  uint32_t exchange = 0;
  uint32_t status = send(&exchange);
  // Records before version 4 are sent twice, as their adapters expect.
  if (exchange == 0 && plat::LoadU32(record, 0) < 4) status = send(&exchange);
  return status;
}

uint32_t RRM_SetAdapterPortConfigDefaults(RM_HostAddr host, const uint8_t* wwn) {
  return PrefixOnly(sends::RRM_SetAdapterPortConfigDefaults, host, wwn, 248, AcceptOrReject);
}

// ---- profiles, link reconfiguration, ARI ----------------------------------------

uint32_t RRM_ListProfiles(RM_HostAddr host, const uint8_t* wwn, void* list) {
  if (list == nullptr) return kInvalidArgument;
  const uint32_t room = plat::LoadU32(list, 8);
  return PrefixOnly(sends::RRM_ListProfiles, host, wwn, 2564, [&](const ReplyView& reply) {
    if (!reply.accepted()) return Gs4Reject(reply);
    if (!reply.has(kReplyWord8, 12)) return kBadData;
    const uint32_t count = std::min(reply.bigEndianWord(kReplyWord8 + 8), cw::kMaxProfiles);
    // The caller's list holds 'room' profiles: more answer 7 with their
    // count, as this host's own list does.
    if (count > room) {
      plat::StoreU32(list, 8, count);
      return kMoreData;
    }
    if (!reply.has(kReplyWord8, 12 + uint64_t{cw::kProfileEntryBytes} * count)) return kBadData;
    cw::TakeProfileList(static_cast<uint8_t*>(list), reply.at(kReplyWord8), count);
    plat::StoreU32(list, 8, count);
    return kOk;
  });
}

uint32_t RRM_GetPortLinkReConfigInfo(RM_HostAddr host, const uint8_t* wwn, void* info) {
  constexpr uint32_t kOlderFormReply = 1272;
  if (info == nullptr) return kInvalidArgument;
  return PrefixOnly(sends::RRM_GetPortLinkReConfigInfo, host, wwn, 1412, [&](const ReplyView& reply) {
    if (!ExtendedForm(reply)) return kNotSupported;
    if (!reply.accepted()) return Gs4RejectOrUnsupported(reply, "RRM_GetPortLinkReConfigInfo");
    if (reply.reported() == kOlderFormReply || !reply.has(kReplyWord8, 12)) return kBadData;
    const uint32_t count = std::min(reply.bigEndianWord(kReplyWord8 + 8), cw::kMaxLinkConfigs);
    if (!reply.has(kReplyWord8, 12 + uint64_t{cw::kLinkConfigEntryBytes} * count)) return kBadData;
    cw::TakeLinkConfigList(static_cast<uint8_t*>(info), reply.at(kReplyWord8), count);
    plat::StoreU32(info, 8, count);
    return kOk;
  });
}

uint32_t RRM_SetPortLinkReConfigInfo(RM_HostAddr host, const uint8_t* wwn, uint32_t configuration, uint8_t flag) {
  return Exchange(
      sends::RRM_SetPortLinkReConfigInfo, host, wwn, 272, 248,
      [&](Gs4Request& r) {
        r.networkWord(24, configuration);
        r.networkWord(28, flag);
      },
      [&](const ReplyView& reply) {
        if (!ExtendedForm(reply)) return kNotSupported;
        return reply.accepted() ? kOk : Gs4RejectOrUnsupported(reply, "RRM_SetPortLinkReConfigInfo");
      });
}

uint32_t RRM_SetAriFuncs(RM_HostAddr host, const uint8_t* wwn, uint32_t count) {
  RemoteRequest request(sends::RRM_SetAriFuncs, 128, 108);
  if (request.allocStatus()) return request.allocStatus();
  request.prefix(wwn, host, count);
  if (const uint32_t s = request.issue(host, wwn); s != 0) return s;
  const ReplyView reply = request.reply();
  if (reply.accepted()) return kOk;
  // A reject is never a success: its status byte 0 reads as 1.
  return reply.rejected() && reply.reason() == kCtRejectVendor ? VendorStatus(reply) : kInternalCallFailed;
}
