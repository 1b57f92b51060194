#include "server/Replies.h"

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

ReplyWriter::ReplyWriter(uint8_t* reply, uint32_t capacity, uint32_t* size, bool zeroed)
    : reply_(reply), capacity_(capacity), size_(size), zeroed_(zeroed) {}

void ReplyWriter::Header(const uint8_t* request, uint8_t revision, uint8_t options, uint32_t payloadOffset) {
  // The processor hands its buffer over cleared: clearing 9 KiB again for
  // every accept is wasted work on every request.
  if (!zeroed_) std::memset(reply_, 0, capacity_);
  zeroed_ = false;
  WriteHeader(reply_, revision, options, CT_RESPONSE_ACC);
  PutWord(remote::kCtRequestTagOffset, remote::CtGetWord(request, remote::kCtRequestTagOffset));
  PutWord(payloadOffset, remote::kCtPayloadMark);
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
  return reply_ + offset;
}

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

