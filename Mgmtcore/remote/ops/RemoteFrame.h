// The common frame of the remote operations: allocate the request and the
// reply, write the command code and payload, run the exchange, read the
// reply, release both buffers on every path.
//
// Every copy out of a reply goes through ReplyView, whose lengths are
// bounded by what arrived: the effective length of a reply is
// min(reported, received, capacity), and an operation that finds a length
// or count that reaches past it answers 188 ("Bad Data").
#pragma once
#include <cstdint>

#include "remote/address/HostAddr.h"
#include "remote/exchange/ClientOperations.h"
#include "remote/exchange/CommandBlock.h"

namespace remote::ops {

// Status codes the remote operations return themselves.
inline constexpr uint32_t kOk = 0;
inline constexpr uint32_t kError = 1;
inline constexpr uint32_t kNotSupported = 2;
inline constexpr uint32_t kInvalidArgument = 4;
inline constexpr uint32_t kInvalidWwn = 5;
inline constexpr uint32_t kNullBuffer = 186;
inline constexpr uint32_t kCheckCondition = 187;
inline constexpr uint32_t kBadData = 188;
inline constexpr uint32_t kInsufficientBuffer = 191;
inline constexpr uint32_t kHbaOverheat = 231;
inline constexpr uint32_t kNotSupportedByHardware = 251;

// The time-out remote operations pass (it counts only for long-running
// commands and for a resend after a reconnect).
inline constexpr uint32_t kOperationTimeoutSec = 4;
inline constexpr uint32_t kMaxReplyTcp = 9216;
inline constexpr uint32_t kMaxReplyOther = 16384;

// The reply capacity for a caller's buffer: its size + 108, at most 9,216
// bytes for a host reached over TCP and 16,384 otherwise.
uint32_t ReplyCapacity(const RM_HostAddr& host, uint64_t callerSize);
// The largest reply for the host's kind.
uint32_t MaxReply(const RM_HostAddr& host);

// min(reported, received, capacity).
inline uint32_t EffectiveLength(uint32_t reported, uint32_t received, uint32_t capacity) {
  uint32_t n = reported < received ? reported : received;
  return n < capacity ? n : capacity;
}

// A reply after the exchange (header words in host order).
class ReplyView {
 public:
  ReplyView(const uint8_t* data, uint32_t received, uint32_t reported, uint32_t capacity)
      : data_(data), received_(received), reported_(reported), capacity_(capacity) {}

  bool hasHeader() const { return received_ >= kCtHeaderSize; }
  uint16_t code() const { return hasHeader() ? CtGetCommandCode(data_) : 0; }
  bool accepted() const { return code() == CT_RESPONSE_ACC; }
  bool rejected() const { return code() == CT_RESPONSE_RJT; }
  uint8_t reason() const { return hasHeader() ? CtGetByte(data_, kCtReasonByte) : 0; }
  uint8_t explanation() const { return hasHeader() ? CtGetByte(data_, kCtExplanationByte) : 0; }
  uint8_t vendor() const { return hasHeader() ? CtGetByte(data_, kCtVendorUniqueByte) : 0; }

  // The reply length the agent reported, and the bytes that are really there.
  uint32_t reported() const { return reported_; }
  uint32_t effective() const { return EffectiveLength(reported_, received_, capacity_); }
  // Data bytes after byte 108 the agent reported (0 when none).
  uint32_t reportedData() const { return reported_ > kCtReplyDataOffset ? reported_ - kCtReplyDataOffset : 0; }
  // True when 'length' bytes from 'offset' lie inside the effective reply.
  bool has(uint32_t offset, uint64_t length) const { return offset + length <= effective(); }
  const uint8_t* at(uint32_t offset) const { return data_ + offset; }
  // A big-endian word of the payload (0 when it did not arrive).
  uint32_t bigEndianWord(uint32_t offset) const;

 private:
  const uint8_t* data_;
  uint32_t received_;
  uint32_t reported_;
  uint32_t capacity_;
};

// One request of a remote operation.
class RemoteRequest {
 public:
  // The operation's command code is its row's (MgmtCommands.def); its name
  // names it in the traces ("RRM_GetHbaAttributes").
  RemoteRequest(const ClientOperation& operation, uint32_t requestSize, uint32_t replyCapacity, uint8_t variant = 1);
  ~RemoteRequest();
  RemoteRequest(const RemoteRequest&) = delete;
  RemoteRequest& operator=(const RemoteRequest&) = delete;

  // 0, or 193 when the buffers could not be allocated.
  uint32_t allocStatus() const { return allocStatus_; }
  const char* name() const { return name_; }
  uint8_t* block() { return request_; }
  // Payload writers: positions relative to the payload start (byte 104).
  void word(uint32_t offset, uint32_t hostValue);
  // A word the exchange does not convert, written big-endian by the operation.
  void bigEndianWord(uint32_t offset, uint32_t value);
  void bytes(uint32_t offset, const void* data, uint32_t length);
  // The common prefix: 201, 'argument', the WWN at 8 and the host at 16.
  void prefix(const uint8_t* wwn, const RM_HostAddr& host, uint32_t argument = 0);

  // The size the next issue sends, at most the size allocated.
  void resize(uint32_t requestSize) { requestSize_ = requestSize <= allocated_ ? requestSize : allocated_; }
  // Makes the block a new request of the same code for the next fragment of
  // a transfer: bytes [0, clearBytes) and the whole reply zeroed, the header
  // rewritten (tag 0, so the exchange stamps a new one).
  void renew(uint32_t clearBytes);
  // The same, the reply left as the last exchange left it: for a transfer
  // that reads each reply only within the bytes that arrived (its view's
  // effective length), where clearing a full reply each time is wasted.
  void renewRequest(uint32_t clearBytes);

  // The next issues place the reply at 'reply', which has room for the
  // capacity, instead of the request's own reply buffer: for a transfer
  // that wants each reply where its data is gathered.
  void replyInto(uint8_t* reply) { target_ = reply; }

  // Runs the exchange with the traces of the frame; its status.
  uint32_t issue(const RM_HostAddr& host, const uint8_t* wwn, uint32_t timeoutSec = kOperationTimeoutSec);
  // The next issues write no frame traces: the operation traces its
  // exchange with texts of its own (replyCapacity()/received() give the
  // sizes they show).
  void traceOwnExchange() { frameTraces_ = false; }
  uint32_t replyCapacity() const { return capacity_; }
  uint32_t received() const { return received_; }
  ReplyView reply() const { return ReplyView(target_ ? target_ : reply_, received_, reported_, capacity_); }

 private:
  const char* name_;
  uint16_t code_;
  uint32_t requestSize_;
  uint32_t allocated_;
  uint32_t capacity_;
  uint8_t* request_ = nullptr;
  uint8_t* reply_ = nullptr;
  uint8_t* target_ = nullptr;  // the caller's reply room, if any
  uint32_t allocStatus_;
  uint32_t received_ = 0;
  uint32_t reported_ = 0;
  bool frameTraces_ = true;
};

// Attribute lists: the count entries must lie inside 'size' bytes.
bool AttributeListFits(const uint8_t* list, uint32_t size);

// The status of a reject by its explanation byte: 0 becomes 1.
uint32_t ExplanationStatus(const ReplyView& reply);
// ... by its vendor-unique byte: 0 becomes 1.
uint32_t VendorStatus(const ReplyView& reply);
// A reject with reason code 0xFF names the agent's status in its
// vendor-unique byte (0 read as 1); any other reply is 1.
uint32_t VendorRejectStatus(const ReplyView& reply);

}  // namespace remote::ops
