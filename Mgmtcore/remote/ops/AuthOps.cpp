// Remote DH-CHAP queries of a port on another host: its authentication
// configuration and state. Any outcome but an accept gives the reject's
// vendor-unique byte when its reason is 0xFF, else 1 (a failed exchange
// too); this system's agent refuses both with 86.
#include <cstring>

#include "plat/bytes.h"
#include "remote/RemoteTrace.h"
#include "remote/ops/RemoteFrame.h"
#include "remote/ops/RemoteOps.h"

using namespace remote;
using namespace remote::ops;

namespace {

constexpr uint32_t kRequestSize = 704;
constexpr uint32_t kReplyCapacity = 696;
constexpr uint32_t kRecordSize = 40;
constexpr uint32_t kRecordAt = 12;       // request payload
constexpr uint32_t kAgentStatus = 108;   // reply block offsets
constexpr uint32_t kReplyRecord = 112;
constexpr uint32_t kMinReply = 112;
// Numbers of the configuration record that travel in network order.
constexpr uint32_t kTimeoutAt = 16;
constexpr uint32_t kIntervalAt = 36;

uint16_t Swap16(uint16_t v) { return static_cast<uint16_t>(v >> 8 | v << 8); }

void ConfigNumbersSwapped(uint8_t* record) {
  plat::StoreU16(record, kTimeoutAt, Swap16(plat::LoadU16(record, kTimeoutAt)));
  plat::StoreU32(record, kIntervalAt, __builtin_bswap32(plat::LoadU32(record, kIntervalAt)));
}

// The request of either query: the whole configuration record, or the two
// port names of the state record.
uint32_t Query(const ClientOperation& op, RM_HostAddr host, const uint8_t* wwn, uint8_t* record, bool configuration) {
  TraceLine(kLogEntry, "%s:", op.name);
  if (record == nullptr) return kNullBuffer;
  RemoteRequest request(op, kRequestSize, kReplyCapacity);
  if (request.allocStatus()) return request.allocStatus();
  request.word(0, kCtPayloadMark);
  request.bytes(4, wwn, 8);
  if (configuration) {
    uint8_t sent[kRecordSize];
    std::memcpy(sent, record, kRecordSize);
    ConfigNumbersSwapped(sent);
    request.bytes(kRecordAt, sent, kRecordSize);
  } else {
    request.bytes(kRecordAt, record, 16);
  }
  if (request.issue(host, wwn) != 0) return kError;
  const ReplyView reply = request.reply();
  // A reject is never a success: its status byte 0 reads as 1.
  if (!reply.accepted()) return VendorRejectStatus(reply);
  if (reply.effective() < kMinReply) return kError;
  if (const uint32_t status = reply.bigEndianWord(kAgentStatus); status != 0) return status;
  if (!reply.has(kReplyRecord, kRecordSize)) return kError;
  std::memcpy(record, reply.at(kReplyRecord), kRecordSize);
  if (configuration) ConfigNumbersSwapped(record);
  return kOk;
}

}  // namespace

uint32_t RRM_GetAuthenticationConfig(RM_HostAddr host, const uint8_t* wwn, void* config) {
  return Query(sends::RRM_GetAuthenticationConfig, host, wwn, static_cast<uint8_t*>(config), true);
}

uint32_t RRM_GetAuthenticationState(RM_HostAddr host, const uint8_t* wwn, void* state) {
  return Query(sends::RRM_GetAuthenticationState, host, wwn, static_cast<uint8_t*>(state), false);
}
