// Remote SCSI commands: INQUIRY, READ CAPACITY and REPORT LUNS to a LUN
// behind a port of a remote host, through the port or one of its virtual
// ports. The agent answers the command's data in an accept, or the sense
// data of a check condition in a reject (reason 0xFF, explanation 0,
// vendor-unique 17).
#include <algorithm>
#include <cstring>

#include "remote/RemoteTrace.h"
#include "remote/ops/RemoteFrame.h"
#include "remote/ops/RemoteOps.h"

namespace remote::ops {

namespace {

constexpr uint32_t kSenseMinimum = 18;
constexpr uint32_t kScsiReply = 363;
constexpr uint8_t kCheckConditionVendor = 17;

enum class Command : uint8_t { Inquiry, ReadCapacity, ReportLuns };

struct ScsiOp {
  const ClientOperation& operation;
  Command command;
  bool virtualPort;
  uint32_t requestSize;
  uint32_t minimumSize;
};

constexpr ScsiOp kInquiry{sends::RRM_ScsiInquiry, Command::Inquiry, false, 144, 252};
constexpr ScsiOp kVpInquiry{sends::RRM_VpScsiInquiry, Command::Inquiry, true, 152, 252};
constexpr ScsiOp kReadCapacity{sends::RRM_ScsiReadCapacity, Command::ReadCapacity, false, 144, 16};
constexpr ScsiOp kVpReadCapacity{sends::RRM_VpScsiReadCapacity, Command::ReadCapacity, true, 152, 16};
constexpr ScsiOp kReportLuns{sends::RRM_ScsiReportLUNs, Command::ReportLuns, false, 136, 4};
constexpr ScsiOp kVpReportLuns{sends::RRM_VpScsiReportLUNs, Command::ReportLuns, true, 144, 4};

// Copies 'want' data bytes of the reply, or says 188 when they did not arrive.
bool copyData(const ReplyView& reply, void* to, uint32_t want) {
  if (!reply.has(kCtReplyDataOffset, want)) return false;
  std::memcpy(to, reply.at(kCtReplyDataOffset), want);
  return true;
}

// The sense bytes of a check-condition reject. The agent sends the reply in
// whole words, so 18 bytes of fixed-format sense arrive with 2 bytes of
// padding; such sense data tell their own length (8 + additional length).
uint32_t SenseLength(const ReplyView& reply, uint32_t length) {
  if (length < 8 || !reply.has(kCtReplyDataOffset, 8)) return length;
  const uint8_t* sense = reply.at(kCtReplyDataOffset);
  const uint8_t format = sense[0] & 0x7F;
  if (format != 0x70 && format != 0x71) return length;
  return std::min<uint32_t>(length, 8u + sense[7]);
}

uint32_t run(const ScsiOp& op, RM_HostAddr host, const uint8_t* port, const uint8_t* vport, const uint8_t* target,
             uint64_t lun, void* data, uint32_t size, void* sense, uint32_t senseSize) {
  TraceLine(kLogEntry, "%s:", op.operation.name);
  if (!data || !sense) return kNullBuffer;
  if (size < op.minimumSize || senseSize < kSenseMinimum) return kInsufficientBuffer;
  uint32_t capacity = op.command == Command::ReportLuns ? MaxReply(host) : kScsiReply;
  RemoteRequest request(op.operation, op.requestSize, capacity);
  if (request.allocStatus()) return request.allocStatus();
  request.word(0, kCtPayloadMark);
  uint32_t next;
  if (op.command == Command::ReportLuns) {
    request.bytes(8, port, 8);
    request.bytes(16, &host, sizeof host);
    next = 24;
  } else {
    request.bytes(8, &lun, 8);
    request.bytes(16, port, 8);
    request.bytes(24, &host, sizeof host);
    next = 32;
  }
  if (op.virtualPort) {
    request.bytes(next, vport, 8);
    next += 8;
  }
  request.bytes(next, target, 8);
  if (uint32_t s = request.issue(host, port); s != 0) return s;
  ReplyView reply = request.reply();
  uint32_t length = reply.reportedData();
  if (length == 0) return kBadData;
  if (reply.accepted()) {
    uint32_t want = length < size ? length : size;
    if (!copyData(reply, data, want)) return kBadData;
    // REPORT LUNS through the port itself takes what fits; the others say
    // the buffer was too small.
    if (length > size && !(op.command == Command::ReportLuns && !op.virtualPort)) return kInsufficientBuffer;
    return kOk;
  }
  if (reply.rejected() && reply.reason() == kCtRejectVendor && reply.explanation() == 0 &&
      reply.vendor() == kCheckConditionVendor) {
    length = SenseLength(reply, length);
    if (length > senseSize) {
      if (op.command == Command::ReportLuns && !op.virtualPort) return kError;
      if (!copyData(reply, sense, senseSize)) return kBadData;
      return kInsufficientBuffer;
    }
    if (!copyData(reply, sense, length)) return kBadData;
    return kCheckCondition;
  }
  return kError;
}

}  // namespace

}  // namespace remote::ops

using namespace remote::ops;

uint32_t RRM_ScsiInquiry(RM_HostAddr host, const uint8_t* portWwn, const uint8_t* targetWwn, uint64_t lun, void* data,
                         uint32_t size, void* sense, uint32_t senseSize) {
  return run(kInquiry, host, portWwn, nullptr, targetWwn, lun, data, size, sense, senseSize);
}

uint32_t RRM_VpScsiInquiry(RM_HostAddr host, const uint8_t* portWwn, const uint8_t* vportWwn,
                           const uint8_t* targetWwn, uint64_t lun, void* data, uint32_t size, void* sense,
                           uint32_t senseSize) {
  return run(kVpInquiry, host, portWwn, vportWwn, targetWwn, lun, data, size, sense, senseSize);
}

uint32_t RRM_ScsiReadCapacity(RM_HostAddr host, const uint8_t* portWwn, const uint8_t* targetWwn, uint64_t lun,
                              void* data, uint32_t size, void* sense, uint32_t senseSize) {
  return run(kReadCapacity, host, portWwn, nullptr, targetWwn, lun, data, size, sense, senseSize);
}

uint32_t RRM_VpScsiReadCapacity(RM_HostAddr host, const uint8_t* portWwn, const uint8_t* vportWwn,
                                const uint8_t* targetWwn, uint64_t lun, void* data, uint32_t size, void* sense,
                                uint32_t senseSize) {
  return run(kVpReadCapacity, host, portWwn, vportWwn, targetWwn, lun, data, size, sense, senseSize);
}

uint32_t RRM_ScsiReportLUNs(RM_HostAddr host, const uint8_t* portWwn, const uint8_t* targetWwn, void* data,
                            uint32_t size, void* sense, uint32_t senseSize) {
  return run(kReportLuns, host, portWwn, nullptr, targetWwn, 0, data, size, sense, senseSize);
}

uint32_t RRM_VpScsiReportLUNs(RM_HostAddr host, const uint8_t* portWwn, const uint8_t* vportWwn,
                              const uint8_t* targetWwn, void* data, uint32_t size, void* sense, uint32_t senseSize) {
  return run(kVpReportLuns, host, portWwn, vportWwn, targetWwn, 0, data, size, sense, senseSize);
}
