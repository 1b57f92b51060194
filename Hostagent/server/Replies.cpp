#include "server/Replies.h"

#include <algorithm>
#include <cstring>

namespace agent {

using remote::CtSetByte;
using remote::CtSetU16;
using remote::CtSetWord;

namespace {

constexpr uint8_t kOptionsGs3 = 0x20;
constexpr uint8_t kOptionsExtended = 0x24;

void WriteHeader(uint8_t* reply, uint8_t revision, uint8_t options, uint16_t code) {
  remote::CtSetManagementHeader(reply, revision, options);
  CtSetU16(reply, remote::kCtCommandCodeByte, code);
}

}  // namespace

ReplyWriter::ReplyWriter(uint8_t* reply, uint32_t capacity, uint32_t* size, uint32_t clearedBytes)
    : reply_(reply),
      capacity_(capacity),
      size_(size),
      clearFrom_(clearedBytes < capacity ? clearedBytes : capacity),
      zeroed_(clearedBytes != kNothingCleared) {}

// The processor hands its buffer over with only the header's bytes
// cleared, and the rest is cleared when first reached: a chunk reply is
// filled from a file, and clearing its 9 KiB first is wasted work on every
// chunk of a fetch.
void ReplyWriter::Header(const uint8_t* request, uint8_t revision, uint8_t options, uint32_t payloadOffset) {
  if (!zeroed_) std::memset(reply_, 0, clearFrom_);
  zeroed_ = filling_ = false;
  WriteHeader(reply_, revision, options, CT_RESPONSE_ACC);
  PutWord(remote::kCtRequestTagOffset, remote::CtGetWord(request, remote::kCtRequestTagOffset));
  PutWord(payloadOffset, remote::kCtPayloadMark);
}

void ReplyWriter::ClearRest() {
  if (clearFrom_ < capacity_) std::memset(reply_ + clearFrom_, 0, capacity_ - clearFrom_);
  clearFrom_ = capacity_;
  filling_ = false;
}

void ReplyWriter::Accept(const uint8_t* request) {
  Header(request, remote::kCtRevisionGs3, kOptionsGs3, remote::kCtPayloadOffset);
}

void ReplyWriter::ExtendedAccept(const uint8_t* request) {
  Header(request, remote::kCtRevisionGs4, kOptionsExtended, remote::kCtSecurePayloadOffset);
  SetSize(kExtendedAcceptSize);
}

void ReplyWriter::Reject(uint8_t reason, uint8_t explanation, uint8_t vendor) {
  zeroed_ = false;
  CtSetU16(reply_, remote::kCtCommandCodeByte, CT_RESPONSE_RJT);
  CtSetByte(reply_, remote::kCtReasonByte, reason);
  CtSetByte(reply_, remote::kCtExplanationByte, explanation);
  CtSetByte(reply_, remote::kCtVendorUniqueByte, vendor);
}

void ReplyWriter::ExtendedReject(uint32_t status) {
  Reject(remote::kCtRejectVendor, 0, kExtendedRejectVendor);
  Put(kExtendedStatus, status);
  SetSize(kExtendedRejectSize);
}

uint8_t* ReplyWriter::At(uint32_t offset, uint32_t length) {
  if (uint64_t{offset} + length > capacity_) return nullptr;
  zeroed_ = false;  // the room may be written through the pointer
  if (!filling_ && offset + length > clearFrom_) ClearRest();
  return reply_ + offset;
}

uint8_t* ReplyWriter::FillRoom(uint32_t offset, uint32_t length) {
  if (uint64_t{offset} + length > capacity_) return nullptr;
  zeroed_ = false;
  if (offset > clearFrom_) {
    std::memset(reply_ + clearFrom_, 0, offset - clearFrom_);
    clearFrom_ = offset;
  }
  filling_ = true;
  fillFrom_ = offset;
  return reply_ + offset;
}

void ReplyWriter::Filled(uint32_t bytes) {
  if (!filling_) return;
  const uint64_t end = uint64_t{fillFrom_} + bytes;
  const uint32_t from = end > clearFrom_ ? static_cast<uint32_t>(std::min<uint64_t>(end, capacity_)) : clearFrom_;
  std::memset(reply_ + from, 0, capacity_ - from);
  clearFrom_ = capacity_;
  filling_ = false;
}

void ReplyWriter::Settle() { ClearRest(); }

bool ReplyWriter::PutBytes(uint32_t offset, const void* data, uint32_t length) {
  uint8_t* p = At(offset, length);
  if (p == nullptr) return false;
  if (length) std::memcpy(p, data, length);
  return true;
}

bool ReplyWriter::PutWord(uint32_t offset, uint32_t value) { return PutBytes(offset, &value, 4); }

void BuildProcessorReject(uint8_t* reply, uint32_t capacity, uint32_t exchangeWord, uint8_t reason,
                          uint8_t explanation, uint8_t vendor) {
  std::memset(reply, 0, capacity);
  WriteHeader(reply, remote::kCtRevisionGs3, kOptionsGs3, CT_RESPONSE_RJT);
  CtSetByte(reply, remote::kCtReasonByte, reason);
  CtSetByte(reply, remote::kCtExplanationByte, explanation);
  CtSetByte(reply, remote::kCtVendorUniqueByte, vendor);
  if (capacity >= remote::kCtRequestTagOffset + 4) CtSetWord(reply, remote::kCtRequestTagOffset, exchangeWord);
}

}  // namespace agent

