// The registering host's side of management-host registration: enrol this
// host with (or remove it from) a management host's host list, and fetch
// the management host's own addresses. Both requests use the extended
// block form (payload at byte 240) and reach the management host through
// the address table, with a WWN of eight zero bytes.
#include <algorithm>
#include <cstring>

#include "remote/RemoteTrace.h"
#include "remote/address/AddressTable.h"
#include "remote/ops/RemoteFrame.h"
#include "remote/ops/RemoteOps.h"

namespace remote::ops {
namespace {

constexpr uint8_t kExtendedVariant = 5;
constexpr uint32_t kRegisterRequestSize = 316;
constexpr uint32_t kAddressRequestSize = 248;
constexpr uint32_t kTimeoutSec = 30;

// Payload fields, from block byte 240.
constexpr uint32_t kUnregisterFlagOffset = kCtSecurePayloadOffset + 8;
constexpr uint32_t kHostNameOffset = kCtSecurePayloadOffset + 12;
constexpr uint32_t kHostNameField = 64;
constexpr uint32_t kCountOffset = kCtSecurePayloadOffset + 8;
constexpr uint32_t kRecordsOffset = kCtSecurePayloadOffset + 12;
constexpr uint32_t kExtendedStatusOffset = 112;

constexpr uint32_t kMoreData = 7;
constexpr uint8_t kZeroWwn[8] = {};

// The texts an operation traces its exchange with.
struct ExchangeTexts {
  const char* before;       // bit 0x100, the reply capacity
  const char* after;        // bit 0x2, the reply bytes received
  const char* issueFailed;  // bit 0x100, the exchange's status
  const char* failed;       // bit 0x100, the reject's status
};
constexpr ExchangeTexts kRegisterTexts = {
    "\nRRM_RegisterWithManagementHost: Before call IssueMgmtCmd: rSize=%08lx",
    "\nRRM_RegisterWithManagementHost:  After call IssueMgmtCmd: rSize=%08lx",
    "\nRRM_RegisterWithManagementHost: IssueMgmtCmd status error: rmStatus=%08lx",
    "\nRRM_RegisterWithManagementHost failed. Status=%d\n"};
constexpr ExchangeTexts kAddressTexts = {
    "\nRRM_GetHostIpAddrs: Before call IssueMgmtCmd: rSize=%08lx",
    "\nRRM_GetHostIpAddrs:  After call IssueMgmtCmd: rSize=%08lx",
    "\nRRM_GetHostIpAddrs: IssueMgmtCmd status error: rmStatus=%08lx",
    "\nRRM_GetHostIpAddrs failed. Status=%d\n"};

// Reject reason 1: the agent does not know the command (2); 0xFF: the
// status word of the extended reject; any other: 1.
uint32_t RejectStatus(const ReplyView& reply) {
  if (reply.reason() == kCtRejectUnsupported) return kNotSupported;
  if (reply.reason() == kCtRejectVendor && reply.has(kExtendedStatusOffset, 4))
    return CtGetWord(reply.at(0), kExtendedStatusOffset);
  return kError;
}

// Runs the request against the management host; the exchange's status,
// the reject's, or 0 for any other reply.
uint32_t IssueToManagementHost(RemoteRequest& request, const RM_HostAddrV2& managementHost,
                               const ExchangeTexts& texts) {
  RM_HostAddr handle{};
  AddOOBAddressToTable(&handle, managementHost);  // no handle: kind 0, which the exchange refuses
  request.traceOwnExchange();
  Trace(kLogRemote, texts.before, static_cast<unsigned long>(request.replyCapacity()));
  const uint32_t s = request.issue(handle, kZeroWwn, kTimeoutSec);
  Trace(kLogGeneral, texts.after, static_cast<unsigned long>(request.received()));
  if (s != 0) {
    Trace(kLogRemote, texts.issueFailed, static_cast<unsigned long>(s));
    return s;
  }
  const ReplyView reply = request.reply();
  if (!reply.rejected()) return kOk;
  const uint32_t status = RejectStatus(reply);
  Trace(kLogRemote, texts.failed, static_cast<int>(status));
  return status;
}

}  // namespace
}  // namespace remote::ops

using namespace remote;
using namespace remote::ops;

uint32_t RRM_RegisterWithManagementHost(const RM_HostAddrV2* managementHost, const char* hostName,
                                        uint8_t unregister) {
  Trace(kLogEntry, "\nRRM_RegisterWithManagementHost %s ", unregister ? "(unregister):" : ":");
  if (!managementHost) return kInvalidArgument;
  RemoteRequest request(sends::RRM_RegisterWithManagementHost, kRegisterRequestSize, kMaxReplyTcp, kExtendedVariant);
  if (request.allocStatus()) return request.allocStatus();
  uint8_t* block = request.block();
  CtSetWord(block, kCtSecurePayloadOffset, kCtPayloadMark);
  // Not converted: the flag travels in this host's order (01 00 00 00).
  block[kUnregisterFlagOffset] = unregister ? 1 : 0;
  // At most 63 characters, so that the name always ends in the field.
  if (hostName) std::memcpy(block + kHostNameOffset, hostName, std::min<size_t>(std::strlen(hostName), kHostNameField - 1));
  return IssueToManagementHost(request, *managementHost, kRegisterTexts);
}

uint32_t RRM_GetHostIpAddrs(const RM_HostAddrV2* managementHost, uint32_t* count, RM_HostAddrV2* addresses) {
  Trace(kLogEntry, "\nRRM_GetHostIpAddrs");
  if (!managementHost) return kInvalidArgument;
  RemoteRequest request(sends::RRM_GetHostIpAddrs, kAddressRequestSize, kMaxReplyTcp, kExtendedVariant);
  if (request.allocStatus()) return request.allocStatus();
  CtSetWord(request.block(), kCtSecurePayloadOffset, kCtPayloadMark);
  if (uint32_t s = IssueToManagementHost(request, *managementHost, kAddressTexts); s != kOk) return s;
  if (!count || !addresses) return kOk;
  const ReplyView reply = request.reply();
  if (!reply.has(kCountOffset, 4)) return kBadData;
  const uint32_t n = reply.bigEndianWord(kCountOffset);
  const uint64_t bytes = static_cast<uint64_t>(n) * sizeof(RM_HostAddrV2);
  const uint32_t capacity = *count;
  *count = n;
  if (capacity < n) return kMoreData;
  if (!reply.has(kRecordsOffset, bytes)) return kBadData;
  std::memcpy(addresses, reply.at(kRecordsOffset), static_cast<size_t>(bytes));
  return kOk;
}
