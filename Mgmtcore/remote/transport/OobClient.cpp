#include "remote/transport/OobClient.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "remote/transport/OobStatus.h"

namespace remote {

namespace {
using Guard = std::lock_guard<core::CKvtThreadLock>;
constexpr int kDeadlineCadenceMs = 10;
constexpr uint64_t kDeadlineCadenceNs = kDeadlineCadenceMs * 1'000'000ull;
}  // namespace

OobClientHalf::OobClientHalf() = default;

OobClientHalf::~OobClientHalf() {
  if (started()) stop();
}

OobClientHalf& OobClientHalf::process() {
  static OobClientHalf half;
  return half;
}

uint32_t OobClientHalf::start() { return start(OobHostIdentity::current()); }

uint32_t OobClientHalf::start(const OobHostIdentity& identity) {
  Guard g(global_);
  if (started_) return kOobAlreadyStarted;
  openCount_ = 0;
  // The generation runs on from the last start: a handle kept from before
  // a stop never names a connection of this start (it finds nothing).
  frameTag_ = 0;
  identity_ = identity;
  if (!send_.start([this] { sendLoop(); })) return kOobStartupFailed;
  if (!io_.start([this] { ioLoop(); })) {
    send_.stop();
    return kOobStartupFailed;
  }
  ++starts_;
  started_ = true;
  return 0;
}

uint32_t OobClientHalf::stop() {
  if (!started_) return kOobNotStarted;
  send_.stop();
  io_.stop();
  Guard g(global_);
  if (!started_) return kOobNotStarted;
  started_ = false;
  for (uint32_t i = 0; i < kSlots; ++i) freeConnection(i, kOobNotStarted);
  return 0;
}

void OobClientHalf::freeConnection(uint32_t slot, uint32_t status) {
  Guard s(slots_[slot].lock);
  OobConnection* c = slots_[slot].conn;
  if (!c) return;
  if (c->state == kOobStateOpen) OobGracefulShutdown(c->fd);
  c->state = kOobStateClosing;
  c->interest = 0;
  c->failOutstanding(status);
  slots_[slot].conn = nullptr;
  --openCount_;
  if (c->readerInReceive) {
    // Its caller is in a receive on the socket: that receive ends now, and
    // the caller deletes the connection (the socket stays its own till then).
    shutdown(c->fd, SHUT_RD);
    c->detached = true;
    return;
  }
  delete c;
}

uint32_t OobClientHalf::connect(OobConnection& c, const RM_HostAddrV2& address, uint16_t localPort) {
  bool v6 = RM_IsIPv6(address);
  c.fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (c.fd < 0) return kOobSocketFailed;

  // A root that acts as a host of its own speaks from its own address.
  const std::optional<std::string>& own = v6 ? identity_.ipv6 : identity_.ipv4;
  if (own || localPort) {
    if (uint32_t rc = OobBind(c.fd, v6, own, localPort)) return rc;
  }
  if (uint32_t rc = OobApplySocketSettings(c.fd)) return rc;

  sockaddr_storage peer;
  socklen_t len = OobToSockaddr(address, peer);
  if (::connect(c.fd, reinterpret_cast<sockaddr*>(&peer), len) == 0) return 0;
  if (errno != EINPROGRESS && errno != EAGAIN) return kOobConnectFailed;
  int rev = OobWaitSocket(c.fd, POLLOUT, v6 ? kConnectWaitIPv6Ms : kConnectWaitIPv4Ms);
  if (rev == 0) return kOobConnectTimeout;
  if (rev < 0 || (rev & (POLLERR | POLLHUP | POLLNVAL))) return kOobConnectFailed;
  int err = 0;
  socklen_t errLen = sizeof err;
  if (getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &err, &errLen) < 0 || err != 0) return kOobConnectFailed;
  return 0;
}

uint32_t OobClientHalf::open(uint32_t* handle, const RM_HostAddrV2& address, uint16_t localPort) {
  if (!started_) return kOobNotStarted;
  {
    Guard g(global_);
    if (openCount_ >= kSlots) return kOobNoSlot;
  }
  std::unique_ptr<OobConnection> c(new (std::nothrow) OobConnection(OobRole::Client));
  if (!c) return kOobNoMemory;
  // The connect wait is made without the global lock.
  if (uint32_t rc = connect(*c, address, localPort)) return rc;
  if (uint32_t rc = OobMakeReceivesBlockInSlices(c->fd, kDeadlineCadenceMs)) return rc;
  c->peer = address;
  c->localPort = localPort;
  c->state = kOobStateOpen;

  Guard g(global_);
  if (!started_) return kOobNotStarted;
  if (slots_.install(c, generation_, handle)) {
    ++openCount_;
    io_.wake();  // the I/O thread polls the new socket from now on
    return 0;
  }
  OobGracefulShutdown(c->fd);
  return kOobNoSlot;
}

uint32_t OobClientHalf::close(uint32_t handle) {
  if (!started_) return kOobNotStarted;
  uint32_t slot = slots_.slotOf(handle);
  if (slot >= kSlots) return kOobBadHandle;
  Guard g(global_);
  {
    Guard s(slots_[slot].lock);
    if (!slots_.lookup(handle)) return kOobBadHandle;
  }
  freeConnection(slot, kOobClosing);
  io_.wake();  // let the I/O thread drop the closed socket from its poll set
  return 0;
}

uint32_t OobClientHalf::queueRequest(uint32_t handle, const uint8_t* request, uint32_t length, uint8_t* reply,
                                     uint32_t* replyLength, uint32_t timeoutSec, const OobCompletion& completion,
                                     uint32_t* status, uint32_t* announcedLength) {
  return queue(handle, request, length, reply, replyLength, timeoutSec, completion, status, announcedLength, nullptr);
}

uint32_t OobClientHalf::queue(uint32_t handle, const uint8_t* request, uint32_t length, uint8_t* reply,
                              uint32_t* replyLength, uint32_t timeoutSec, const OobCompletion& completion,
                              uint32_t* status, uint32_t* announcedLength, int* readerFd) {
  const uint32_t rc =
      queueOnConnection(handle, request, length, reply, replyLength, timeoutSec, completion, status, announcedLength,
                        readerFd);
  // A request refused here got no reply: its lengths say so, as a failed
  // completion's do, instead of leaving the capacity for a caller to copy by.
  if (rc != kOobQueued) {
    if (replyLength) *replyLength = 0;
    if (announcedLength) *announcedLength = 0;
  }
  return rc;
}

uint32_t OobClientHalf::queueOnConnection(uint32_t handle, const uint8_t* request, uint32_t length, uint8_t* reply,
                                          uint32_t* replyLength, uint32_t timeoutSec, const OobCompletion& completion,
                                          uint32_t* status, uint32_t* announcedLength, int* readerFd) {
  if (readerFd) *readerFd = -1;
  if (!started_) return kOobNotStarted;
  uint32_t slot = slots_.slotOf(handle);
  if (slot >= kSlots) return kOobBadHandle;
  if (!completion.valid()) return kOobGeneralFailure;
  {
    Guard s(slots_[slot].lock);
    OobConnection* c = slots_.lookup(handle);
    if (!c) return kOobBadHandle;
    if (timeoutSec == 0) return kOobTimeout;
    if (c->state == kOobStateBroken) return kOobBroken;
    if (c->state == kOobStateClosing) return kOobClosing;
    if (c->state != kOobStateOpen) return kOobGeneralFailure;
    OobRequest* r = c->takeSendRecord(request, length, timeoutSec, completion, status);
    if (!r) return kOobNoRequestRecord;
    r->replyBuffer = reply;
    r->replyCapacity = replyLength ? *replyLength : 0;
    r->replyLength = replyLength;
    r->announcedLength = announcedLength;
    r->frameTag = frameTag_.fetch_add(1);
    // A caller alone on the connection reads its reply itself: one thread
    // woken by the reply instead of the I/O thread and then the caller.
    if (readerFd && !c->ownReader && c->pending.empty() && c->sendQueue.empty()) {
      c->ownReader = true;
      c->callerReads = true;
      *readerFd = c->fd;
    }
    if (c->queueSend(r)) {
      finishSend(*c, c->startSend());
      return kOobQueued;
    }
  }
  send_.wake();
  return kOobQueued;
}

void OobClientHalf::readOwnReply(uint32_t handle, int fd, OobWaiter& waiter) {
  // The I/O thread still sweeps the deadlines, and closing or stopping
  // completes the request: the receive waits in slices of the sweep's
  // cadence (the socket's receive time-out), and a close ends it at once.
  // While it waits the connection stays, even when closed (see
  // freeConnection), so the socket it reads is never another one.
  const uint32_t slot = slots_.slotOf(handle);
  OobCompletionBatch done;
  bool signalled = false;
  OobConnection* reading = nullptr;
  while (!(signalled = waiter.take())) {
    uint8_t* at = nullptr;
    uint32_t room = 0;
    {
      Guard s(slots_[slot].lock);
      OobConnection* c = reading ? reading : slots_.lookup(handle);
      if (!c || c->detached || c->state != kOobStateOpen || !c->ownReader) break;  // its completion is on the way
      c->deferred = &done;
      const bool free = c->receiveRoom(&at, &room);
      c->deferred = nullptr;
      if (free) {
        c->readerInReceive = true;
        reading = c;
      }
    }
    done.signalAll();
    if (!at) continue;  // a full buffer was worked off for a reply just placed
    ssize_t n = -1;
    int error = EAGAIN;
    receiveLookingFirst(fd, at, room, waiter, &n, &error);
    {
      Guard s(slots_[slot].lock);
      if (reading->detached) break;
      if (reading->state == kOobStateOpen) {
        reading->deferred = &done;
        if (uint32_t res = reading->received(n, error)) breakConnection(*reading, res);
        reading->deferred = nullptr;
      }
    }
    done.signalAll();
  }
  {
    Guard s(slots_[slot].lock);
    if (reading) reading->readerInReceive = false;
    if (reading && reading->detached) {
      delete reading;
    } else if (OobConnection* c = slots_.lookup(handle); c && c->ownReader) {
      c->ownReader = false;
      // Requests queued behind this one are the I/O thread's again.
      if (c->state == kOobStateOpen && ioMustPollAgain(*c)) io_.wake();
    }
  }
  if (!signalled) waiter.wait();
}

void OobClientHalf::receiveLookingFirst(int fd, uint8_t* at, uint32_t room, const OobWaiter& waiter, ssize_t* n,
                                        int* error) {
  // A completion from another thread (time-out, close) ends the looks.
  const uint64_t startNs = OobSpinPolicy::nowNs();
  if (!OobLookForBytes(
          fd, at, room, startNs, replyLook_.budgetNs(), [&] { return !waiter.signalled(); }, n, error)) {
    if (waiter.signalled()) return;
    *n = ::recv(fd, at, room, 0);
    *error = errno;
  }
  if (*n > 0 || (*n < 0 && OobMapSocketError(*error) == kOobWouldBlock))
    replyLook_.record(OobSpinPolicy::nowNs() - startNs);
}

uint32_t OobClientHalf::request(uint32_t handle, const uint8_t* request, uint32_t length, uint8_t* reply,
                                uint32_t* replyLength, uint32_t timeoutSec, uint32_t* announcedLength) {
  OobWaiter waiter;
  uint32_t status = 0;
  int readerFd = -1;
  uint32_t rc = queue(handle, request, length, reply, replyLength, timeoutSec, OobCompletion{nullptr, &waiter}, &status,
                      announcedLength, &readerFd);
  if (rc != kOobQueued) return rc;
  if (readerFd >= 0) {
    readOwnReply(handle, readerFd, waiter);
    return status;
  }
  // No time limit here: the worker threads enforce the deadline, and
  // closing or stopping completes the request too.
  uint64_t start = OobSpinPolicy::nowNs();
  waiter.wait(replySpin_.budgetNs());
  replySpin_.record(OobSpinPolicy::nowNs() - start);
  return status;
}

void OobClientHalf::finishSend(OobConnection& c, uint32_t result) {
  if (result == kOobWouldBlock) {
    io_.wake();  // the I/O thread continues once the socket takes more
    return;
  }
  if (result == kOobBroken || result == kOobReserved1024) {
    breakConnection(c, result);
    return;
  }
  OobRequest* r = c.endSend();
  if (!r) return;
  if (result != 0) {
    c.completeClient(r, result);
    return;
  }
  if (OobNowSeconds() >= r->deadline) {
    c.completeClient(r, kOobTimeout);
    return;
  }
  c.pending.pushBack(r);
  if (ioMustPollAgain(c)) io_.wake();  // its reply is the I/O thread's to read
}

void OobClientHalf::breakConnection(OobConnection& c, uint32_t code) {
  if (c.state != kOobStateOpen) return;
  c.failOutstanding(code);
  OobGracefulShutdown(c.fd);
  c.state = kOobStateBroken;  // the socket stays until the connection is closed
}

void OobClientHalf::sendLoop() {
  while (!send_.stopping()) {
    bool timed = false;
    for (uint32_t i = 0; i < kSlots; ++i) {
      Guard s(slots_[i].lock);
      OobConnection* c = slots_[i].conn;
      if (!c) continue;
      if (OobSendQueued(*c, [this](OobConnection& conn, uint32_t result) { finishSend(conn, result); }))
        timed = true;
    }
    send_.waitForWake(timed ? kDeadlineCadenceMs : -1);
  }
}

short OobClientHalf::pollEvents(const OobConnection& c) {
  short events = 0;
  // A caller reading its own reply watches the socket for data itself, and
  // while the connection rests after such a request only a peer close is of
  // interest. The I/O thread watches for that close in both cases, so the
  // set it polls stays the same from one such request to the next and it
  // need not be woken between them.
  if (c.interest & kOobInterestRead) {
    if (c.ownReader)
      events |= c.busy & kOobBusySending ? 0 : POLLRDHUP;
    else
      events |= c.callerReads && c.pending.empty() && c.rxCount == 0 ? POLLRDHUP : POLLIN;
  }
  if ((c.busy & kOobBusySending) && (c.interest & kOobInterestWrite)) events |= POLLOUT;
  return events;
}

void OobClientHalf::serve(OobConnection& c, short revents) {
  uint32_t res = 0;
  if (c.ownReader)
    ;  // its caller reads the socket
  else if (revents & (POLLIN | POLLRDHUP | POLLERR | POLLHUP))
    res = c.receive(true);
  else if (c.rxCount)
    res = c.receive(false);
  if (res) {
    breakConnection(c, res);
    return;
  }
  if ((c.busy & kOobBusySending) && (revents & (POLLOUT | POLLERR | POLLHUP))) finishSend(c, c.continueSend());
}

void OobClientHalf::sweep(OobConnection& c, uint64_t now) {
  for (OobRequest* r = c.pending.front(); r;) {
    OobRequest* next = r->next;
    if (now >= r->deadline) {
      c.pending.remove(r);
      c.completeClient(r, kOobTimeout);
    }
    r = next;
  }
  if (c.state != kOobStateOpen) return;
  if (uint32_t res = c.rxCount && !c.ownReader ? c.receive(false) : 0) {
    breakConnection(c, res);
    return;
  }
  if (c.abandonOverdueSend(now)) breakConnection(c, kOobBroken);  // the agent stopped reading
}

void OobClientHalf::ioLoop() {
  // The poll set is kept from pass to pass and built again only when it may
  // be stale: after a wake-up (a connection opened or closed, a send waits
  // for room), after a pass changed what a connection waits for, and after
  // each deadline sweep. A pass that only takes replies touches no other
  // slot, and completions are signalled after the slot is unlocked.
  std::vector<pollfd> fds;
  uint32_t entrySlot[kSlots + 1];
  uint32_t entryHandle[kSlots + 1];
  OobCompletionBatch done;
  bool rebuild = true;
  bool anyConnection = false;
  uint64_t lastSweepNs = OobSpinPolicy::nowNs();
  while (!io_.stopping()) {
    if (rebuild) {
      fds.clear();
      fds.push_back({io_.wakeup().fd(), POLLIN, 0});
      anyConnection = false;
      for (uint32_t i = 0; i < kSlots; ++i) {
        Guard s(slots_[i].lock);
        OobConnection* c = slots_[i].conn;
        if (!c) continue;
        anyConnection = true;
        if (c->state != kOobStateOpen) continue;
        // A socket polled for nothing would still report a hang-up, which
        // is then its own reader's to take.
        c->ioEvents = pollEvents(*c);
        if (c->ioEvents == 0) continue;
        entrySlot[fds.size()] = i;
        entryHandle[fds.size()] = c->handle;
        fds.push_back({c->fd, c->ioEvents, 0});
      }
      rebuild = false;
    }
    // While any connection exists the deadlines are swept on the 10 ms
    // cadence; with none there is nothing to wait for but a wake-up.
    int timeoutMs = -1;
    if (anyConnection) {
      uint64_t since = OobSpinPolicy::nowNs() - lastSweepNs;
      timeoutMs = since >= kDeadlineCadenceNs ? 0 : static_cast<int>((kDeadlineCadenceNs - since + 999'999) / 1'000'000);
    }
    int rc = ::poll(fds.data(), fds.size(), timeoutMs);
    if (rc < 0 && errno != EINTR) continue;
    if (rc > 0 && fds[0].revents) {
      io_.wakeup().drain();
      rebuild = true;
    }
    for (size_t k = 1; rc > 0 && k < fds.size(); ++k) {
      if (!fds[k].revents) continue;
      uint32_t i = entrySlot[k];
      {
        Guard s(slots_[i].lock);
        OobConnection* c = slots_[i].conn;
        if (!c || c->handle != entryHandle[k] || c->state != kOobStateOpen) {
          rebuild = true;
          continue;
        }
        c->deferred = &done;
        serve(*c, fds[k].revents);
        c->deferred = nullptr;
        if (c->state == kOobStateOpen && c->ownReader && !(c->busy & kOobBusySending) &&
            (fds[k].revents & (POLLRDHUP | POLLHUP | POLLERR))) {
          // A close seen while the caller reads is the caller's to take: the
          // socket is left out until the caller is done (it then wakes this
          // thread, see readOwnReply) instead of being reported again and again.
          fds[k].fd = -1;
          c->ioEvents = 0;
        } else if (c->state != kOobStateOpen || pollEvents(*c) != fds[k].events) {
          rebuild = true;
        }
      }
      done.signalAll();
    }
    if (!anyConnection || OobSpinPolicy::nowNs() - lastSweepNs < kDeadlineCadenceNs) continue;
    lastSweepNs = OobSpinPolicy::nowNs();
    uint64_t now = OobNowSeconds();
    for (uint32_t i = 0; i < kSlots; ++i) {
      Guard s(slots_[i].lock);
      if (OobConnection* c = slots_[i].conn) sweep(*c, now);
    }
    rebuild = true;
  }
}

uint32_t OobClientHalf::openCount() {
  Guard g(global_);
  return openCount_;
}

std::optional<uint32_t> OobClientHalf::connectionState(uint32_t handle) {
  uint32_t slot = slots_.slotOf(handle);
  if (slot >= kSlots) return std::nullopt;
  Guard s(slots_[slot].lock);
  OobConnection* c = slots_.lookup(handle);
  if (!c) return std::nullopt;
  return c->state;
}

std::optional<RM_HostAddrV2> OobClientHalf::localAddress(uint32_t handle) {
  uint32_t slot = slots_.slotOf(handle);
  if (slot >= kSlots) return std::nullopt;
  Guard s(slots_[slot].lock);
  OobConnection* c = slots_.lookup(handle);
  if (!c) return std::nullopt;
  return OobLocalAddress(c->fd);
}

}  // namespace remote

uint32_t KvtOBTcpSockStartClient() { return remote::OobClientHalf::process().start(); }
uint32_t KvtOBTcpSockStopClient() { return remote::OobClientHalf::process().stop(); }

uint32_t KvtOBTcpSockOpen(uint32_t* handle, const RM_HostAddrV2* address, uint16_t localPort) {
  if (!address) return kOobGeneralFailure;
  return remote::OobClientHalf::process().open(handle, *address, localPort);
}

uint32_t KvtOBTcpSockClose(uint32_t handle) { return remote::OobClientHalf::process().close(handle); }

uint32_t KvtOBTcpSockQueueRequest(uint32_t handle, const uint8_t* request, uint32_t length, uint8_t* reply,
                                  uint32_t* replyLength, uint32_t timeoutSec, plat::Handle completionEvent,
                                  uint32_t* status, uint32_t* announcedLength) {
  return remote::OobClientHalf::process().queueRequest(handle, request, length, reply, replyLength, timeoutSec,
                                                      remote::OobCompletion{completionEvent, nullptr}, status,
                                                      announcedLength);
}

uint32_t KvtOBTcpSockRequest(uint32_t handle, const uint8_t* request, uint32_t length, uint8_t* reply,
                             uint32_t* replyLength, uint32_t timeoutSec, uint32_t* announcedLength) {
  return remote::OobClientHalf::process().request(handle, request, length, reply, replyLength, timeoutSec,
                                                 announcedLength);
}
