#include "remote/transport/OobConnection.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "plat/clock.h"
#include "remote/transport/OobFrame.h"
#include "remote/transport/OobSocket.h"
#include "remote/transport/OobStatus.h"

namespace remote {

void OobCompletion::signal() const {
  if (waiter) waiter->signal();
  if (event) plat::setEvent(event);
}

void OobRequestList::pushBack(OobRequest* r) {
  r->next = nullptr;
  if (tail_)
    tail_->next = r;
  else
    head_ = r;
  tail_ = r;
  ++count_;
}

OobRequest* OobRequestList::popFront() {
  OobRequest* r = head_;
  if (!r) return nullptr;
  head_ = r->next;
  if (!head_) tail_ = nullptr;
  r->next = nullptr;
  --count_;
  return r;
}

bool OobRequestList::remove(OobRequest* r) {
  OobRequest* prev = nullptr;
  for (OobRequest* cur = head_; cur; prev = cur, cur = cur->next) {
    if (cur != r) continue;
    (prev ? prev->next : head_) = cur->next;
    if (tail_ == cur) tail_ = prev;
    cur->next = nullptr;
    --count_;
    return true;
  }
  return false;
}

namespace {
// A received request may carry credentials: its bytes are cleared before
// the memory goes back, also when a broken connection drops it unhandled.
void releaseOwned(OobRequest& r) {
  if (!r.ownsData) return;
  if (r.data != nullptr) explicit_bzero(r.data, r.dataLength);
  std::free(r.data);
}
}  // namespace

OobConnection::OobConnection(OobRole r) : role(r) {
  for (OobRequest& rec : records_) freeList.pushBack(&rec);
}

OobConnection::~OobConnection() {
  for (OobRequest& rec : records_) releaseOwned(rec);
  OobCloseSocket(fd);
}

OobRequest* OobConnection::takeRecord() {
  OobRequest* r = freeList.popFront();
  if (r) *r = OobRequest{};
  return r;
}

void OobConnection::freeRecord(OobRequest* r) {
  releaseOwned(*r);
  *r = OobRequest{};
  freeList.pushBack(r);
}

uint32_t OobConnection::startSend() {
  OobRequest* r = sendQueue.front();
  if (!r) return kOobGeneralFailure;
  WriteOobFrameHeader(frameHeader_, r->dataLength, r->frameTag);
  framePayload_ = r->data;
  frameLength_ = r->dataLength + kOobFrameHeaderSize;
  frameSent_ = 0;
  return pushFrame();
}

uint32_t OobConnection::continueSend() {
  if (frameLength_ == 0) return kOobGeneralFailure;
  return pushFrame();
}

uint32_t OobConnection::pushFrame() {
  while (frameSent_ < frameLength_) {
    iovec parts[2];
    int count = 0;
    if (frameSent_ < kOobFrameHeaderSize)
      parts[count++] = {frameHeader_ + frameSent_, kOobFrameHeaderSize - frameSent_};
    uint32_t payloadSent = frameSent_ > kOobFrameHeaderSize ? frameSent_ - kOobFrameHeaderSize : 0;
    if (frameLength_ > kOobFrameHeaderSize)
      parts[count++] = {const_cast<uint8_t*>(framePayload_) + payloadSent,
                        frameLength_ - kOobFrameHeaderSize - payloadSent};
    msghdr msg{};
    msg.msg_iov = parts;
    msg.msg_iovlen = static_cast<size_t>(count);
    ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      frameSent_ += static_cast<uint32_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? OobMapSocketError(errno) : kOobWouldBlock;
  }
  return 0;
}

OobRequest* OobConnection::endSend() {
  framePayload_ = nullptr;
  frameLength_ = frameSent_ = 0;
  busy &= ~kOobBusySending;
  return sendQueue.popFront();
}

void OobConnection::completeClient(OobRequest* r, uint32_t status) {
  if (r->status) *r->status = status;
  if (r->replyLength) *r->replyLength = status == 0 ? r->placed : 0;
  if (r->announcedLength) *r->announcedLength = status == 0 ? r->announced : 0;
  OobCompletion done = r->completion;
  if (filling_ == r) abandonFilling(r);
  freeRecord(r);
  // Last: the caller may release its buffers as soon as it is woken.
  if (!deferred || !deferred->add(done)) done.signal();
}

void OobConnection::completeReply(OobRequest* r, uint32_t status) {
  activeMs = plat::tickCountMs();
  if (r->status) *r->status = status;
  OobCompletion done = r->completion;
  freeRecord(r);
  done.signal();
}

void OobConnection::complete(OobRequest* r, uint32_t status) {
  if (role == OobRole::Client)
    completeClient(r, status);
  else
    completeReply(r, status);
}

OobRequest* OobConnection::takeSendRecord(const uint8_t* data, uint32_t length, uint32_t timeoutSec,
                                          const OobCompletion& completion, uint32_t* status) {
  OobRequest* r = takeRecord();
  if (!r) return nullptr;
  r->deadline = OobNowSeconds() + timeoutSec;
  r->completion = completion;
  r->data = const_cast<uint8_t*>(data);
  r->dataLength = length;
  r->status = status;
  if (status) *status = 0;
  return r;
}

bool OobConnection::queueSend(OobRequest* r) {
  sendQueue.pushBack(r);
  if ((busy & kOobBusySending) || sendQueue.front() != r) return false;
  busy |= kOobBusySending;
  return true;
}

bool OobConnection::abandonOverdueSend(uint64_t nowSeconds) {
  if (!(busy & kOobBusySending)) return false;
  OobRequest* head = sendQueue.front();
  if (!head || nowSeconds < head->deadline) return false;
  if (OobRequest* r = endSend()) complete(r, kOobTimeout);
  return true;
}

void OobConnection::failOutstanding(uint32_t status) {
  framePayload_ = nullptr;
  frameLength_ = frameSent_ = 0;
  busy &= ~kOobBusySending;
  while (OobRequest* r = sendQueue.popFront()) complete(r, status);
  if (role == OobRole::Client) {
    while (OobRequest* r = pending.popFront()) completeClient(r, status);
  }
}

void OobConnection::dropReceived() {
  while (OobRequest* r = pending.popFront()) freeRecord(r);
  if (filling_) {
    OobRequest* r = filling_;
    filling_ = nullptr;
    rxState_ = 0;
    freeRecord(r);
  }
}

void OobConnection::abandonFilling(OobRequest* r) {
  if (filling_ != r) return;
  filling_ = nullptr;
  rxState_ = 0;
  rxDiscard_ = rxMissing_;
  rxMissing_ = 0;
}

uint32_t OobConnection::receive(bool readable, uint32_t* appended) {
  uint32_t before = pending.size();
  uint32_t result = 0;
  if (readable) {
    for (;;) {
      // A full buffer is worked off first (a record may have come free);
      // still full, it waits for a free record (server).
      if (rxCount == kReceiveBufferSize) process();
      if (rxCount == kReceiveBufferSize) break;
      uint32_t room = kReceiveBufferSize - rxCount;
      ssize_t n = ::recv(fd, rxBuffer_ + rxCount, room, MSG_DONTWAIT);
      if (n > 0) {
        rxCount += static_cast<uint32_t>(n);
        process();
        // A receive that did not fill the room drained the socket: the next
        // one would only say "would block" (the poll reports new bytes).
        if (static_cast<uint32_t>(n) < room) break;
        continue;
      }
      if (n == 0) {
        result = kOobBroken;  // the peer closed
        break;
      }
      if (errno == EINTR) continue;
      uint32_t mapped = OobMapSocketError(errno);
      if (mapped == kOobWouldBlock) {
        process();
        break;
      }
      // A socket that fails its reads cannot carry replies any more.
      result = kOobBroken;
      break;
    }
  } else if (rxCount) {
    process();
  }
  if (appended && role == OobRole::Server && pending.size() > before) *appended += pending.size() - before;
  return result;
}

bool OobConnection::receiveRoom(uint8_t** at, uint32_t* room) {
  if (rxCount == kReceiveBufferSize) process();
  if (rxCount == kReceiveBufferSize) return false;
  *at = rxBuffer_ + rxCount;
  *room = kReceiveBufferSize - rxCount;
  return true;
}

uint32_t OobConnection::received(ssize_t n, int error) {
  if (n > 0) {
    rxCount += static_cast<uint32_t>(n);
    process();
    return 0;
  }
  if (n == 0) return kOobBroken;  // the peer closed
  if (error == EINTR || OobMapSocketError(error) == kOobWouldBlock) return 0;  // a slice of the wait ended
  return kOobBroken;
}

// The bytes a frame leaves behind are cleared: a request's may carry
// credentials or secrets, and the buffer lives as long as the connection.
void OobConnection::consume(uint32_t n) {
  if (n >= rxCount) {
    discardBuffered();
    return;
  }
  std::memmove(rxBuffer_, rxBuffer_ + n, rxCount - n);
  std::memset(rxBuffer_ + rxCount - n, 0, n);
  rxCount -= n;
}

void OobConnection::discardBuffered() {
  std::memset(rxBuffer_, 0, rxCount);
  rxCount = 0;
}

void OobConnection::place() {
  uint32_t n = std::min(rxCount, rxMissing_);
  uint32_t room = filling_->toPlace - filling_->placed;
  uint32_t store = std::min(n, room);
  if (store) {
    uint8_t* dst = role == OobRole::Client ? filling_->replyBuffer : filling_->data;
    std::memcpy(dst + filling_->placed, rxBuffer_, store);
    filling_->placed += store;
  }
  // Bytes beyond the capacity are consumed but not stored.
  rxMissing_ -= n;
  consume(n);
  if (rxMissing_ == 0) finishFilling();
}

void OobConnection::finishFilling() {
  OobRequest* r = filling_;
  filling_ = nullptr;
  rxState_ = 0;
  if (role == OobRole::Client) {
    pending.remove(r);
    completeClient(r, 0);
  } else {
    pending.pushBack(r);
    activeMs = plat::tickCountMs();
    deliveredFrame = true;
  }
}

void OobConnection::process() {
  for (;;) {
    if (rxCount == 0) return;
    if (rxDiscard_) {
      uint32_t n = std::min(rxDiscard_, rxCount);
      rxDiscard_ -= n;
      consume(n);
      continue;
    }
    if (rxState_ == 1) {
      if (!filling_) {
        rxState_ = 0;
        continue;
      }
      place();
      if (rxState_ == 1) return;  // everything buffered was placed; more to come
      continue;
    }
    if (rxCount < kOobFrameHeaderSize) return;

    // Look for the marker. Bytes before it are garbage; a "!" too close to
    // the end to hold a header is kept for the next receive.
    uint32_t at = rxCount;
    bool keepTail = false;
    for (uint32_t i = 0; i < rxCount; ++i) {
      if (rxBuffer_[i] != '!') continue;
      if (rxCount - i < kOobFrameHeaderSize) {
        at = i;
        keepTail = true;
        break;
      }
      if (IsOobMarker(rxBuffer_ + i)) {
        at = i;
        break;
      }
    }
    if (at == rxCount) {
      discardBuffered();
      return;
    }
    consume(at);
    if (keepTail) return;

    OobFrameHeader h = ReadOobFrameHeader(rxBuffer_);
    if (role == OobRole::Client) {
      OobRequest* r = pending.front();
      while (r && r->frameTag != h.frameTag) r = r->next;
      consume(kOobFrameHeaderSize);
      if (!r) {
        rxDiscard_ = h.payloadLength;  // no one waits for this tag: skip the frame
        continue;
      }
      r->announced = h.payloadLength;
      r->toPlace = std::min(h.payloadLength, r->replyCapacity);
      r->placed = 0;
      filling_ = r;
    } else {
      if (h.payloadLength > kMaxServerPayload) {
        discardBuffered();
        return;
      }
      // The last free record is kept for the reply of the request being
      // dispatched: with all 20 holding requests its reply could not be
      // queued and would be lost. Try again on a later pass.
      if (freeList.size() <= kReservedReplyRecords) return;
      OobRequest* r = takeRecord();
      if (!r) return;
      r->data = static_cast<uint8_t*>(std::malloc(h.payloadLength ? h.payloadLength : 1));
      if (!r->data) {
        freeRecord(r);
        return;
      }
      r->ownsData = true;
      r->frameTag = h.frameTag;
      r->dataLength = h.payloadLength;
      r->toPlace = h.payloadLength;
      consume(kOobFrameHeaderSize);
      filling_ = r;
    }
    rxMissing_ = h.payloadLength;
    rxState_ = 1;
    if (rxMissing_ == 0) finishFilling();
  }
}

}  // namespace remote
