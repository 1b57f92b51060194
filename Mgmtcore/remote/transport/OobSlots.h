// What both halves of the transport keep and run the same way: the table of
// connection slots and the send step of the send threads.
//
// A handle is the slot number in its low 16 bits and the half's generation
// count in the high 16, so the handle of a freed slot finds nothing once the
// slot holds a new connection.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>

#include "base/Threads.h"
#include "remote/transport/OobConnection.h"
#include "remote/transport/OobSocket.h"
#include "remote/transport/OobStatus.h"

namespace remote {

template <uint32_t N>
class OobSlots {
 public:
  struct Slot {
    core::CKvtThreadLock lock;
    OobConnection* conn = nullptr;
  };

  static uint32_t slotOf(uint32_t handle) { return handle & 0xFFFF; }

  Slot& operator[](uint32_t i) { return slots_[i]; }
  Slot* begin() { return slots_; }
  Slot* end() { return slots_ + N; }

  // With the slot locked: the connection of this handle, or null.
  OobConnection* lookup(uint32_t handle) {
    OobConnection* c = slots_[slotOf(handle)].conn;
    return c && c->handle == handle ? c : nullptr;
  }

  // With the half's lock held (it guards 'generation'): puts an open
  // connection in the first free slot, gives it its handle (also in
  // *handle) and read and write interest. False, with 'c' kept, when every
  // slot is taken.
  bool install(std::unique_ptr<OobConnection>& c, uint16_t& generation, uint32_t* handle = nullptr) {
    for (uint32_t i = 0; i < N; ++i) {
      std::lock_guard<core::CKvtThreadLock> s(slots_[i].lock);
      if (slots_[i].conn) continue;
      ++generation;
      c->handle = (static_cast<uint32_t>(generation) << 16) | i;
      c->interest = kOobInterestRead | kOobInterestWrite;
      if (handle) *handle = c->handle;
      slots_[i].conn = c.release();
      return true;
    }
    return false;
  }

 private:
  Slot slots_[N];
};

// The send thread's step on one connection (slot locked): sends the queued
// frames one after another while the connection is open and idle; a frame
// whose deadline passed before it went out completes with a time-out
// instead. 'finishSend(c, result)' is the half's completion step of a send.
// True when frames are still queued (the thread keeps the deadline cadence).
template <class FinishSend>
bool OobSendQueued(OobConnection& c, FinishSend&& finishSend) {
  while (c.state == kOobStateOpen && !(c.busy & kOobBusySending) && !c.sendQueue.empty()) {
    OobRequest* head = c.sendQueue.front();
    if (OobNowSeconds() >= head->deadline) {
      c.sendQueue.popFront();
      c.complete(head, kOobTimeout);
      continue;
    }
    c.busy |= kOobBusySending;
    finishSend(c, c.startSend());
  }
  return !c.sendQueue.empty();
}

}  // namespace remote
