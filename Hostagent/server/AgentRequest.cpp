#include "server/AgentRequest.h"

#include "base/Trace.h"
#include "remote/exchange/CommandBlock.h"
#include "server/RequestProcessor.h"

namespace agent {
namespace {

unsigned long Addr(const void* p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

AgentRequest::AgentRequest(const Received& received, uint8_t* reply, uint32_t replyCapacity, uint32_t* replySize,
                           uint32_t clearedBytes)
    : received_(received),
      replyBuffer_(reply),
      replySize_(replySize),
      payload_(received.block, received.size, remote::kCtPayloadOffset),
      reply_(reply, replyCapacity, replySize, clearedBytes) {}

uint8_t AgentRequest::options() const {
  return received_.size > remote::kCtOptionsByte ? remote::CtGetByte(received_.block, remote::kCtOptionsByte) : 0;
}

uint32_t AgentRequest::exchangeWord() const {
  return received_.size >= remote::kCtRequestTagOffset + 4 ? remote::CtGetWord(received_.block, remote::kCtRequestTagOffset)
                                                            : 0;
}

uint32_t AgentRequest::slot() const { return ConnectionSlot(received_.connection); }

RequestView AgentRequest::extendedPayload() const {
  return RequestView(received_.block, received_.size, remote::kCtSecurePayloadOffset);
}

void AgentRequest::WipePayload() {
  if (received_.size <= remote::kCtPayloadOffset) return;
  volatile uint8_t* p = received_.block + remote::kCtPayloadOffset;
  for (uint32_t i = remote::kCtPayloadOffset; i < received_.size; ++i) *p++ = 0;
}

ReplyWriter& AgentRequest::Accept() {
  reply_.Accept(received_.block);
  return reply_;
}

ReplyWriter& AgentRequest::ExtendedAccept() {
  reply_.ExtendedAccept(received_.block);
  return reply_;
}

void AgentRequest::SendReplyNow() {
  if (replied_) return;
  replied_ = true;
  reply_.Settle();
  SendCtResponse(*replySize_, replyBuffer_, received_.replyWords, received_.connection, received_.tag);
}

void AgentRequest::TraceEntry(const char* entryLine) const {
  if (!core::LogOn(core::kLogEntry)) return;
  core::LogStream* log = core::RmLogFile.load();
  core::LogLine(log, entryLine);
  core::LogPrintf(log, "pCmd=%08lx, cSize=%08lx, pRsp=%08lx, rSize=%08lx, rSizeAct=%08lx, hba=%08lx, tag=%08lx",
                  Addr(received_.block), static_cast<unsigned long>(received_.size), Addr(replyBuffer_),
                  static_cast<unsigned long>(reply_.Capacity()), Addr(replySize_),
                  static_cast<unsigned long>(slot()), static_cast<unsigned long>(received_.tag));
}

void AgentRequest::TraceCallLine(const char* line) const {
  if (!core::LogOn(core::kLogEntry)) return;
    // 'line' is a handler's literal (TraceCall takes no other text).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  core::LogPrintf(core::RmLogFile.load(), line, Addr(received_.block), static_cast<unsigned long>(received_.size),
                  Addr(replyBuffer_), static_cast<unsigned long>(reply_.Capacity()), Addr(replySize_));
#pragma GCC diagnostic pop
}

}  // namespace agent
