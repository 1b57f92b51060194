// The transceiver (SFF) data of a remote host's port: the 948-byte record
// the agent reads from the adapter, its numeric fields in network order on
// the wire.
#include <algorithm>
#include <cstring>

#include "remote/RemoteTrace.h"
#include "remote/ops/RemoteFrame.h"
#include "remote/ops/RemoteOps.h"

namespace remote::ops {

namespace {

constexpr uint32_t kSffRequestSize = 1068;
constexpr uint32_t kSffReplySize = 1064;
constexpr uint32_t kSffStatusAt = kCtPayloadOffset + 4;
constexpr uint32_t kSffLengthAt = kCtPayloadOffset + 8;
constexpr uint32_t kSffDataAt = kCtPayloadOffset + 12;

// The record's numbers (first byte, count, width): the wavelength, the
// alarm and warning thresholds and the five real-time diagnostic values
// of the A0h page at byte 8 and the A2h page at byte 296.
struct NumericRun {
  uint32_t at, count, width;
};
constexpr NumericRun kSffNumbers[] = {{68, 1, 2}, {296, 20, 2}, {392, 5, 2}, {592, 1, 2}, {596, 5, 4}};

void SwapSffNumbers(uint8_t* record, uint32_t length) {
  for (const NumericRun& run : kSffNumbers)
    for (uint32_t i = 0; i < run.count; ++i) {
      const uint32_t at = run.at + i * run.width;
      if (at + run.width <= length) std::reverse(record + at, record + at + run.width);
    }
}

// Anything but an accept: the vendor-unique byte of a reject with reason
// 0xFF, else 1 (a failed exchange too).
uint32_t RuleB(const ReplyView& reply) {
  return reply.rejected() && reply.reason() == kCtRejectVendor ? VendorStatus(reply) : kError;
}

}  // namespace

}  // namespace remote::ops

using namespace remote;
using namespace remote::ops;

uint32_t RRM_GetSffData(RM_HostAddr host, const uint8_t* port, void* record, uint32_t size) {
  TraceLine(kLogEntry, "%s:", sends::RRM_GetSffData.name);
  if (record == nullptr) return kNullBuffer;
  RemoteRequest request(sends::RRM_GetSffData, kSffRequestSize, kSffReplySize);
  if (request.allocStatus()) return request.allocStatus();
  request.word(0, kCtPayloadMark);
  request.bytes(4, port, 8);
  request.bigEndianWord(12, size);
  if (request.issue(host, port) != 0) return kError;
  const ReplyView reply = request.reply();
  if (!reply.accepted()) return RuleB(reply);
  if (reply.effective() < kSffReplySize) return kError;
  const uint32_t status = reply.bigEndianWord(kSffStatusAt);
  const uint32_t length = reply.bigEndianWord(kSffLengthAt);
  if (size < length) return kError;
  // The length is the agent's word: never past what the reply holds.
  if (!reply.has(kSffDataAt, length)) return kBadData;
  auto* out = static_cast<uint8_t*>(record);
  std::memcpy(out, reply.at(kSffDataAt), length);
  SwapSffNumbers(out, length);
  return status;
}
