#include "remote/ops/RemoteFrame.h"

#include <cstring>

#include "base/AttributeList.h"
#include "remote/RemoteTrace.h"
#include "remote/exchange/Exchange.h"

namespace remote::ops {

uint32_t MaxReply(const RM_HostAddr& host) {
  return host.kind == RM_HOSTADDR_KIND_TCP ? kMaxReplyTcp : kMaxReplyOther;
}

uint32_t ReplyCapacity(const RM_HostAddr& host, uint64_t callerSize) {
  uint64_t wanted = callerSize + kCtReplyDataOffset;
  uint32_t limit = MaxReply(host);
  return wanted < limit ? static_cast<uint32_t>(wanted) : limit;
}

uint32_t ReplyView::bigEndianWord(uint32_t offset) const {
  if (!has(offset, 4)) return 0;
  const uint8_t* p = data_ + offset;
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

RemoteRequest::RemoteRequest(const ClientOperation& operation, uint32_t requestSize, uint32_t replyCapacity,
                             uint8_t variant)
    : name_(operation.name),
      code_(operation.code()),
      requestSize_(requestSize),
      allocated_(requestSize),
      capacity_(replyCapacity) {
  allocStatus_ = AllocCtBuffers(&request_, &reply_, requestSize, replyCapacity, variant);
  if (allocStatus_ == 0) CtSetCommandCode(request_, operation.code());
}

RemoteRequest::~RemoteRequest() {
  if (allocStatus_ == 0) FreeCtBuffers(request_, reply_);
}

void RemoteRequest::renew(uint32_t clearBytes) {
  if (allocStatus_ != 0) return;
  renewRequest(clearBytes);
  std::memset(target_ ? target_ : reply_, 0, capacity_);
}

void RemoteRequest::renewRequest(uint32_t clearBytes) {
  if (allocStatus_ != 0) return;
  std::memset(request_, 0, clearBytes < allocated_ ? clearBytes : allocated_);
  CtSetManagementHeader(request_, kCtRevisionGs3, 0x20);
  CtSetU16(request_, kCtMaxSizeByte, kCtMaxSize);
  CtSetCommandCode(request_, code_);
}

namespace {
// A payload field of 'length' bytes at 'offset' ends inside the request;
// the sum is taken in 64 bits, so that no end wraps back into it.
bool FieldFits(uint32_t offset, uint64_t length, uint32_t requestSize) {
  return uint64_t{kCtPayloadOffset} + offset + length <= requestSize;
}
}  // namespace

void RemoteRequest::word(uint32_t offset, uint32_t hostValue) {
  if (FieldFits(offset, 4, requestSize_)) CtSetWord(request_, kCtPayloadOffset + offset, hostValue);
}

void RemoteRequest::bigEndianWord(uint32_t offset, uint32_t value) {
  if (!FieldFits(offset, 4, requestSize_)) return;
  uint8_t* p = request_ + kCtPayloadOffset + offset;
  p[0] = static_cast<uint8_t>(value >> 24);
  p[1] = static_cast<uint8_t>(value >> 16);
  p[2] = static_cast<uint8_t>(value >> 8);
  p[3] = static_cast<uint8_t>(value);
}

void RemoteRequest::bytes(uint32_t offset, const void* data, uint32_t length) {
  if (data && FieldFits(offset, length, requestSize_))
    std::memcpy(request_ + kCtPayloadOffset + offset, data, length);
}

void RemoteRequest::prefix(const uint8_t* wwn, const RM_HostAddr& host, uint32_t argument) {
  word(0, kCtPayloadMark);
  word(4, argument);
  bytes(8, wwn, 8);
  bytes(16, &host, sizeof host);
}

uint32_t RemoteRequest::issue(const RM_HostAddr& host, const uint8_t* wwn, uint32_t timeoutSec) {
  if (frameTraces_)
    TraceLine(kLogRemote, "%s: Before call IssueMgmtCmd: rSize=%08lx", name_, static_cast<unsigned long>(capacity_));
  received_ = capacity_;
  reported_ = 0;
  uint32_t s = IssueMgmtCmd(host, wwn, request_, requestSize_, target_ ? target_ : reply_, &received_, timeoutSec,
                            &reported_);
  if (s != 0) received_ = reported_ = 0;
  if (frameTraces_)
    TraceLine(kLogRemote, "%s: After call IssueMgmtCmd: rmStatus=%08lx, rSize=%08lx", name_,
              static_cast<unsigned long>(s), static_cast<unsigned long>(received_));
  return s;
}

bool AttributeListFits(const uint8_t* list, uint32_t size) {
  if (size < core::kAttributeListHeaderBytes) return false;
  uint32_t count;
  std::memcpy(&count, list, 4);
  uint64_t offset = core::kAttributeListHeaderBytes;
  for (uint32_t i = 0; i < count; ++i) {
    if (offset + 4 > size) return false;
    uint16_t length;
    std::memcpy(&length, list + offset + 2, 2);
    offset += 4 + length;
    if (offset > size) return false;
  }
  return true;
}

uint32_t ExplanationStatus(const ReplyView& reply) { return reply.explanation() ? reply.explanation() : kError; }
uint32_t VendorStatus(const ReplyView& reply) { return reply.vendor() ? reply.vendor() : kError; }
uint32_t VendorRejectStatus(const ReplyView& reply) {
  return reply.rejected() && reply.reason() == kCtRejectVendor ? VendorStatus(reply) : kError;
}

}  // namespace remote::ops
