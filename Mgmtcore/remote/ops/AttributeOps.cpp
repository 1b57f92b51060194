// Remote attribute, statistics, reset and firmware-upgrade operations.
#include <cstring>

#include "base/AttributeWire.h"
#include "remote/RemoteTrace.h"
#include "remote/exchange/Exchange.h"
#include "remote/ops/RemoteFrame.h"
#include "remote/ops/RemoteOps.h"

namespace remote::ops {

namespace {

constexpr uint32_t kPrefixRequest = 128;  // header, preamble and the 24-byte prefix

// How an attribute read lays out its request and reads a refusal.
enum class Layout : uint8_t { Prefix, ServerNoHost, Lun };
enum class Refusal : uint8_t {
  Explanation,           // the explanation byte (0 -> 1)
  ExplanationOverheat,   // ... and 231 still delivers the data
  AnyIsOne,              // any reply but an accept gives 1
};

struct AttributeRead {
  const ClientOperation& operation;
  Layout layout;
  Refusal refusal;
  bool exchangeFailureIsOne;
  bool unsupportedIsTwo;  // reason 0x01: the agent does not know it
};

constexpr AttributeRead kHbaAttributes{sends::RRM_GetHbaAttributes, Layout::Prefix, Refusal::ExplanationOverheat, false,
                                       false};
constexpr AttributeRead kDiscoveryAttributes{sends::RRM_GetDiscoveryAttributes, Layout::Prefix,
                                             Refusal::ExplanationOverheat, true, true};
constexpr AttributeRead kPortAttributes{sends::RRM_GetPortAttributes, Layout::Prefix, Refusal::Explanation, false, false};
constexpr AttributeRead kServerAttributes{sends::RRM_GetServerAttributes, Layout::ServerNoHost, Refusal::AnyIsOne, false,
                                          false};
constexpr AttributeRead kLunAttributes{sends::RRM_GetLunAttributes, Layout::Lun, Refusal::AnyIsOne, false, false};

uint32_t requestSize(Layout layout) {
  switch (layout) {
    case Layout::ServerNoHost: return 120;
    case Layout::Lun: return 136;
    default: return kPrefixRequest;
  }
}

// The list of an accepted (or overheat) reply into the caller's buffer;
// the caller's size becomes the reported data length.
uint32_t deliverList(const ReplyView& reply, void* buffer, uint32_t* size) {
  uint32_t length = reply.reportedData();
  uint32_t capacity = *size;
  *size = length;
  if (length == 0) return kBadData;
  if (length > capacity) return kInsufficientBuffer;
  if (!reply.has(kCtReplyDataOffset, length)) return kBadData;
  std::memcpy(buffer, reply.at(kCtReplyDataOffset), length);
  core::SwapAttributeList(buffer, static_cast<uint16_t>(length), core::kWireToHost);
  return AttributeListFits(static_cast<const uint8_t*>(buffer), length) ? kOk : kBadData;
}

uint32_t readAttributes(const AttributeRead& op, RM_HostAddr host, const uint8_t* wwn, const uint8_t* target,
                        uint64_t lun, void* buffer, uint32_t* size) {
  TraceLine(kLogEntry, "%s:", op.operation.name);
  if (!buffer || !size) return kNullBuffer;
  RemoteRequest request(op.operation, requestSize(op.layout), ReplyCapacity(host, *size));
  if (request.allocStatus()) return request.allocStatus();
  switch (op.layout) {
    case Layout::Prefix:
      request.prefix(wwn, host);
      break;
    case Layout::ServerNoHost:
      request.word(0, kCtPayloadMark);
      request.bytes(8, wwn, 8);
      break;
    case Layout::Lun:
      request.word(0, kCtPayloadMark);
      request.bytes(8, &lun, 8);
      request.bytes(16, wwn, 8);
      request.bytes(24, target, 8);
      break;
  }
  uint32_t s = request.issue(host, wwn);
  if (s != 0) return op.exchangeFailureIsOne ? kError : s;
  ReplyView reply = request.reply();
  if (reply.accepted()) return deliverList(reply, buffer, size);
  if (op.refusal == Refusal::AnyIsOne) return kError;
  if (op.unsupportedIsTwo && reply.reason() == kCtRejectUnsupported) {
    TraceLine(kLogRemote, "%s: Got a reject - not supported on remote host", op.operation.name);
    return kNotSupported;
  }
  uint32_t status = ExplanationStatus(reply);
  if (status == kHbaOverheat && op.refusal == Refusal::ExplanationOverheat) {
    TraceLine(kLogRemote, "%s: Got a reject (RM_STATUS_ERROR_HBA_OVERHEAT rmStatus=%08lx", op.operation.name,
          static_cast<unsigned long>(status));
    uint32_t d = deliverList(reply, buffer, size);
    return d == kOk ? status : d;
  }
  return status;
}

// The statistics lists: the caller's size stays as given.
uint32_t readStatistics(const ClientOperation& op, RM_HostAddr host, const uint8_t* wwn, void* buffer, uint32_t* size,
                        bool* unknownCommand) {
  TraceLine(kLogEntry, "%s:", op.name);
  if (!buffer || !size) return kNullBuffer;
  RemoteRequest request(op, kPrefixRequest, ReplyCapacity(host, *size));
  if (request.allocStatus()) return request.allocStatus();
  request.prefix(wwn, host);
  if (request.issue(host, wwn) != 0) return kError;
  ReplyView reply = request.reply();
  if (reply.accepted()) {
    uint32_t length = reply.reportedData();
    if (length == 0) return kBadData;
    if (length > *size) return kInsufficientBuffer;
    if (!reply.has(kCtReplyDataOffset, length)) return kBadData;
    std::memcpy(buffer, reply.at(kCtReplyDataOffset), length);
    core::SwapAttributeList(buffer, static_cast<uint16_t>(length), core::kWireToHost);
    return AttributeListFits(static_cast<const uint8_t*>(buffer), length) ? kOk : kBadData;
  }
  if (unknownCommand) *unknownCommand = reply.rejected() && reply.reason() == kCtRejectUnsupported;
  if (reply.rejected() && reply.reason() == kCtRejectVendor) return VendorStatus(reply);
  return kError;
}

// The version-2 requests carry only the WWN; the exchange is given no host.
uint32_t version2(const ClientOperation& op, const uint8_t* wwn, void* buffer, uint32_t* size) {
  TraceLine(kLogEntry, "%s:", op.name);
  if (!buffer || !size) return kNullBuffer;
  RM_HostAddr none{};
  RemoteRequest request(op, 112, ReplyCapacity(none, *size), 3);
  if (request.allocStatus()) return request.allocStatus();
  request.bytes(0, wwn, 8);
  return request.issue(none, wwn);
}

}  // namespace

}  // namespace remote::ops

using namespace remote;
using namespace remote::ops;

uint32_t RRM_GetHbaAttributes(RM_HostAddr host, const uint8_t* wwn, void* buffer, uint32_t* size) {
  return readAttributes(kHbaAttributes, host, wwn, nullptr, 0, buffer, size);
}

uint32_t RRM_GetDiscoveryAttributes(RM_HostAddr host, const uint8_t* wwn, void* buffer, uint32_t* size) {
  return readAttributes(kDiscoveryAttributes, host, wwn, nullptr, 0, buffer, size);
}

uint32_t RRM_GetPortAttributes(RM_HostAddr host, const uint8_t* wwn, void* buffer, uint32_t* size) {
  return readAttributes(kPortAttributes, host, wwn, nullptr, 0, buffer, size);
}

uint32_t RRM_GetServerAttributes(RM_HostAddr host, const uint8_t* wwn, void* buffer, uint32_t* size) {
  return readAttributes(kServerAttributes, host, wwn, nullptr, 0, buffer, size);
}

uint32_t RRM_GetLunAttributes(RM_HostAddr host, const uint8_t* portWwn, const uint8_t* targetWwn, uint64_t lun,
                              void* buffer, uint32_t* size) {
  return readAttributes(kLunAttributes, host, portWwn, targetWwn, lun, buffer, size);
}

uint32_t RRM_GetOriginalPortStatistics(RM_HostAddr host, const uint8_t* wwn, void* buffer, uint32_t* size) {
  return readStatistics(sends::RRM_GetOriginalPortStatistics, host, wwn, buffer, size, nullptr);
}

uint32_t RRM_GetPortStatistics(RM_HostAddr host, const uint8_t* wwn, void* buffer, uint32_t* size) {
  bool unknown = false;
  uint32_t s = readStatistics(sends::RRM_GetPortStatistics, host, wwn, buffer, size, &unknown);
  // An agent that does not know the extended statistics answers the older request.
  if (unknown) return RRM_GetOriginalPortStatistics(host, wwn, buffer, size);
  return s;
}

uint32_t RRM_GetHbaAttributes2(const uint8_t* wwn, void* buffer, uint32_t* size) {
  return version2(sends::RRM_GetHbaAttributes2, wwn, buffer, size);
}

uint32_t RRM_GetPortAttributes2(const uint8_t* wwn, void* buffer, uint32_t* size) {
  return version2(sends::RRM_GetPortAttributes2, wwn, buffer, size);
}

uint32_t RRM_GetPortStatistics2(const uint8_t* wwn, void* buffer, uint32_t* size) {
  uint32_t s = version2(sends::RRM_GetPortStatistics2, wwn, buffer, size);
  return s == kNullBuffer || s == 0 ? s : kError;
}

uint32_t RRM_Clear10GBaseTCounter(RM_HostAddr host, const uint8_t* wwn) {
  TraceLine(kLogEntry, "RRM_Clear10GBaseTCounter:");
  RemoteRequest request(sends::RRM_Clear10GBaseTCounter, 124, kCtReplyDataOffset);
  if (request.allocStatus()) return request.allocStatus();
  request.word(0, kCtPayloadMark);
  request.bytes(4, wwn, 8);
  request.bytes(12, &host, sizeof host);
  if (uint32_t s = request.issue(host, wwn); s != 0) return s;
  ReplyView reply = request.reply();
  return reply.accepted() ? kOk : VendorStatus(reply);
}

uint32_t RRM_ResetHBA(RM_HostAddr host, const uint8_t* wwn, uint32_t resetType) {
  TraceLine(kLogEntry, "RRM_ResetHBA:");
  RemoteRequest request(sends::RRM_ResetHBA, kPrefixRequest, MaxReply(host));
  if (request.allocStatus()) return request.allocStatus();
  request.prefix(wwn, host, resetType);
  if (uint32_t s = request.issue(host, wwn); s != 0) return s;
  ReplyView reply = request.reply();
  if (reply.accepted()) return kOk;
  uint32_t vendor = VendorStatus(reply);
  return vendor == 16 ? kInvalidWwn : vendor;
}

uint32_t RRM_UpgradeFirmware(RM_HostAddr host, const uint8_t* value, const uint8_t* wwn, const char* fileName,
                             uint32_t flag) {
  TraceLine(kLogEntry, "RRM_UpgradeFirmware:");
  constexpr size_t kMaxName = 1024;
  if (!fileName) return kInvalidArgument;
  size_t nameLength = strnlen(fileName, kMaxName + 1);
  if (nameLength > kMaxName) return kInvalidArgument;
  const uint32_t length = static_cast<uint32_t>(nameLength);
  RemoteRequest request(sends::RRM_UpgradeFirmware, length + 169, MaxReply(host));
  if (request.allocStatus()) return request.allocStatus();
  request.word(0, kCtPayloadMark);
  request.word(4, flag);
  request.bytes(8, value, 8);
  request.bytes(16, wwn, 8);
  request.bytes(24, &host, sizeof host);
  request.bigEndianWord(32, length + 33);
  request.bytes(64, fileName, length);  // the terminator and the rest stay 0
  static const uint8_t kNoWwn[8] = {};
  if (uint32_t s = request.issue(host, kNoWwn, 60); s != 0) {
    Trace(kLogGeneral, "\nRRM_UpgradeFirmware:IssueMgmtCmd status error: rmStatus=%08lx", static_cast<unsigned long>(s));
    return s;
  }
  ReplyView reply = request.reply();
  if (reply.accepted()) return kOk;
  if (reply.rejected() && reply.reason() == kCtRejectVendor && reply.explanation() == 0) {
    switch (reply.vendor()) {
      case 21: return 148;  // "Mailbox failed; Internal Driver Error"
      case 19: return 150;  // "Mailbox Busy Retry"
      case 20: return 149;  // "Mailbox Timed Out"
      default: break;
    }
  }
  return kError;
}

uint32_t RRM_ResetPortStatistics(RM_HostAddr, const uint8_t*) { return kNotSupportedByHardware; }

// A remote host offers no remote form of these setters: they send nothing
// and say so (2) rather than report a change that did not happen.
uint32_t RRM_SetHBAAttributes(RM_HostAddr, const uint8_t*, const void*, uint32_t) { return kNotSupported; }
uint32_t RRM_SetPortAttributes(RM_HostAddr, const uint8_t*, const void*, uint32_t) { return kNotSupported; }
uint32_t RRM_SetServerAttributes(RM_HostAddr, const uint8_t*, const void*, uint32_t) { return kNotSupported; }
uint32_t RRM_CreateSoftwareResource(RM_HostAddr, const uint8_t*, const void*, uint32_t) { return kNotSupported; }
