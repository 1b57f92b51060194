// The firmware event log of a converged adapter on another host (read page
// by page, cleared), the firmware event-log configuration of its
// controller, and the target-mode port statistics. Records travel in the
// forms of remote/ops/LogWire.h.
//
// Every count a reply brings is checked against what arrived before
// anything is copied (else 188), and never more than the caller's
// capacity is written.
#include <algorithm>
#include <cstring>

#include "plat/bytes.h"
#include "remote/RemoteTrace.h"
#include "remote/ops/LogWire.h"
#include "remote/ops/RemoteFrame.h"
#include "remote/ops/RemoteOps.h"

namespace remote::ops {
namespace {

using namespace remote::wire;

constexpr uint32_t kSetterTimeoutSec = 30;

// The event log: the caller's record is a count and 524-byte entries.
constexpr uint32_t kEventBytes = 524;
constexpr uint32_t kLogHead = 4;
constexpr uint32_t kEventLogRequest = 28;
constexpr uint32_t kEventLogMinimumReply = 1172;
constexpr uint32_t kTotalEvents = 108;   // converted by the exchange
constexpr uint32_t kEventsLeft = 112;    // converted by the exchange
constexpr uint32_t kPageEvents = 116;    // network order
constexpr uint32_t kPageEventsAt = 120;
constexpr uint32_t kClearRequest = 20;

constexpr uint32_t kLogPrefixRequest = 24;  // 201, 0, the WWN at 8, the host at 16
constexpr uint32_t kConfigReply = kCtReplyDataOffset + 4 + kLogConfigBytes;  // 7332
constexpr uint32_t kConfigAt = 112;
constexpr uint32_t kModuleAt = 24;
constexpr uint32_t kTraceLevelRequest = 44;
constexpr uint32_t kTraceLevelWwnAt = 28;
constexpr uint32_t kTraceLevelHostAt = 36;
constexpr uint32_t kSetterReply = 112;

constexpr uint32_t kStatisticsRequest = 32;
constexpr uint32_t kStatisticsAt = 136;

bool TcpHost(const RM_HostAddr& host) { return host.kind == RM_HOSTADDR_KIND_TCP; }

// Rule of the firmware-logging setters: 0 for an accept, the status of a
// reject that names one, else 1. The agent refuses them with reason 9 (not
// 0xFF) and its status in the vendor-unique byte, which is taken too: a
// missing adapter feature or a refused value is so reported as itself.
uint32_t SetterStatus(RemoteRequest& request, const RM_HostAddr& host, const uint8_t* wwn) {
  if (uint32_t s = request.issue(host, wwn, kSetterTimeoutSec); s != 0) return s;
  const ReplyView reply = request.reply();
  if (reply.rejected() && reply.reason() == kCtRejectCannotPerform) return VendorStatus(reply);
  if (!reply.accepted()) return VendorRejectStatus(reply);
  Trace(kLogGeneral, "%s: accepted\n", request.name());
  return kOk;
}

}  // namespace

}  // namespace remote::ops

using namespace remote;
using namespace remote::ops;
using namespace remote::wire;

uint32_t RRM_CNA_GetEventLog(RM_HostAddr host, const uint8_t* wwn, void* log) {
  TraceLine(kLogEntry, "%s:", sends::RRM_CNA_GetEventLog.name);
  if (!TcpHost(host)) return kNotSupported;
  if (log == nullptr) return kNullBuffer;
  auto* out = static_cast<uint8_t*>(log);
  const uint32_t capacity = plat::LoadU32(out, 0);
  uint32_t count = 0;
  plat::StoreU32(out, 0, 0);
  for (;;) {
    RemoteRequest request(sends::RRM_CNA_GetEventLog, kCtPayloadOffset + kEventLogRequest, kMaxReplyTcp);
    if (request.allocStatus()) return request.allocStatus();
    request.word(0, kCtPayloadMark);
    request.word(8, count);
    request.bytes(12, wwn, 8);
    request.bytes(20, &host, sizeof host);
    const uint32_t status = request.issue(host, wwn, kOperationTimeoutSec);
    const ReplyView reply = request.reply();
    const auto fail = [&](uint32_t s) {
      plat::StoreU32(out, 0, 0);
      return s;
    };
    if (status != 0) return fail(status);
    if (!reply.accepted()) return fail(VendorRejectStatus(reply));
    if (!reply.has(0, kEventLogMinimumReply)) return fail(kBadData);
    const uint32_t total = plat::LoadU32(reply.at(0), kTotalEvents);
    const uint32_t left = plat::LoadU32(reply.at(0), kEventsLeft);
    const uint32_t page = reply.bigEndianWord(kPageEvents);
    if (capacity < total) {
      plat::StoreU32(out, 0, total);
      return kStatusMoreData;
    }
    if (!reply.has(kPageEventsAt, uint64_t{page} * kEventBytes)) return fail(kBadData);
    const uint32_t taken = std::min(page, capacity - count);
    std::memcpy(out + kLogHead + size_t{kEventBytes} * count, reply.at(kPageEventsAt), size_t{kEventBytes} * taken);
    count += taken;
    plat::StoreU32(out, 0, count);
    if (left == 0 || count >= capacity) return kOk;
    // A page without events would be asked again for ever.
    if (page == 0) return fail(kError);
  }
}

uint32_t RRM_CNA_ClearEventLog(RM_HostAddr host, const uint8_t* wwn) {
  TraceLine(kLogEntry, "%s:", sends::RRM_CNA_ClearEventLog.name);
  if (!TcpHost(host)) return kNotSupported;
  RemoteRequest request(sends::RRM_CNA_ClearEventLog, kCtPayloadOffset + kClearRequest, kCtReplyDataOffset);
  if (request.allocStatus()) return request.allocStatus();
  request.word(0, kCtPayloadMark);
  request.bytes(4, wwn, 8);
  request.bytes(12, &host, sizeof host);
  if (request.issue(host, wwn, kOperationTimeoutSec) != 0) return kError;
  const ReplyView reply = request.reply();
  return reply.accepted() ? kOk : VendorRejectStatus(reply);
}

uint32_t RRM_Get_VK_EventLogConfigDataAll(RM_HostAddr host, const uint8_t* wwn, void* configuration) {
  TraceLine(kLogEntry, "%s:", sends::RRM_Get_VK_EventLogConfigDataAll.name);
  if (configuration == nullptr) return kNullBuffer;
  RemoteRequest request(sends::RRM_Get_VK_EventLogConfigDataAll, kCtPayloadOffset + kLogPrefixRequest,
                        TcpHost(host) ? kMaxReplyTcp : kConfigReply);
  if (request.allocStatus()) return request.allocStatus();
  request.prefix(wwn, host);
  if (uint32_t s = request.issue(host, wwn, kOperationTimeoutSec); s != 0) return s;
  const ReplyView reply = request.reply();
  if (!reply.accepted()) return VendorStatus(reply);
  if (!reply.has(kConfigAt, kLogConfigBytes)) return kBadData;
  SwapEventLogConfigAllData(configuration, reply.at(kConfigAt));
  return kOk;
}

uint32_t RRM_Set_VK_EventLogConfigDataModule(RM_HostAddr host, const uint8_t* wwn, const void* module) {
  TraceLine(kLogEntry, "%s:", sends::RRM_Set_VK_EventLogConfigDataModule.name);
  if (!TcpHost(host)) return kStatusIllegalMac;
  if (module == nullptr) return kNullBuffer;
  RemoteRequest request(sends::RRM_Set_VK_EventLogConfigDataModule,
                        kCtPayloadOffset + kModuleAt + kLogModuleBytes, kSetterReply);
  if (request.allocStatus()) return request.allocStatus();
  request.prefix(wwn, host);
  SwapLogModuleConfigData(request.block() + kCtPayloadOffset + kModuleAt, module);
  return SetterStatus(request, host, wwn);
}

uint32_t RRM_Set_VK_EventLogTraceLevel(RM_HostAddr host, const uint8_t* wwn, const uint32_t values[5]) {
  TraceLine(kLogEntry, "%s:", sends::RRM_Set_VK_EventLogTraceLevel.name);
  if (!TcpHost(host)) return kStatusIllegalMac;
  RemoteRequest request(sends::RRM_Set_VK_EventLogTraceLevel, kCtPayloadOffset + kTraceLevelRequest, kSetterReply);
  if (request.allocStatus()) return request.allocStatus();
  request.word(0, kCtPayloadMark);
  for (uint32_t i = 0; i < 5; ++i) request.word(8 + 4 * i, values[i]);
  request.bytes(kTraceLevelWwnAt, wwn, 8);
  request.bytes(kTraceLevelHostAt, &host, sizeof host);
  return SetterStatus(request, host, wwn);
}

uint32_t RRM_Set_VK_DefaultLoggingConfig(RM_HostAddr host, const uint8_t* wwn) {
  TraceLine(kLogEntry, "%s:", sends::RRM_Set_VK_DefaultLoggingConfig.name);
  if (!TcpHost(host)) return kStatusIllegalMac;
  RemoteRequest request(sends::RRM_Set_VK_DefaultLoggingConfig, kCtPayloadOffset + kLogPrefixRequest, kSetterReply);
  if (request.allocStatus()) return request.allocStatus();
  request.prefix(wwn, host);
  return SetterStatus(request, host, wwn);
}

uint32_t RRM_GetComstarPortStatistics(RM_HostAddr host, const uint8_t* wwn, void* statistics) {
  TraceLine(kLogEntry, "%s:", sends::RRM_GetComstarPortStatistics.name);
  if (statistics == nullptr) return kNullBuffer;
  RemoteRequest request(sends::RRM_GetComstarPortStatistics, kCtPayloadOffset + kStatisticsRequest, MaxReply(host));
  if (request.allocStatus()) return request.allocStatus();
  request.word(0, kCtPayloadMark);
  request.bytes(16, wwn, 8);
  request.bytes(24, &host, sizeof host);
  if (uint32_t s = request.issue(host, wwn, kOperationTimeoutSec); s != 0) return s;
  const ReplyView reply = request.reply();
  if (!reply.accepted()) return VendorStatus(reply);
  if (!reply.has(kStatisticsAt, kComstarStatisticsBytes)) return kBadData;
  SwapComstarPortStatisticsData(statistics, reply.at(kStatisticsAt));
  return kOk;
}
