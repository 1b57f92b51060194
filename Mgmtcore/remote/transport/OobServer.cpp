#include "remote/transport/OobServer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "base/Settings.h"
#include "plat/clock.h"
#include "plat/host.h"
#include "remote/RemoteTrace.h"
#include "remote/transport/OobStatus.h"

namespace remote {

namespace {
using Guard = std::lock_guard<core::CKvtThreadLock>;
constexpr int kDeadlineCadenceMs = 10;
// The hosts that reach an agent connect in bursts (a SAN report reaches up
// to 250 hosts at once, the discovery engine 32 port threads): with the
// backlog of 2 a burst overflowed the queue before the accept thread took
// a connection, and its connects were dropped. Connections beyond the
// slots are still taken (and closed or given a reclaimed slot).
constexpr int kListenBacklog = 128;

// The wait of a loop that has its own slices ('cadenceMs', -1 none) and a
// deadline on the platform clock (UINT64_MAX none). A fake clock's deadline
// is looked at every 10 ms, since its time moves apart from real time.
int pollTimeoutMs(int cadenceMs, uint64_t deadlineMs) {
  if (deadlineMs == UINT64_MAX) return cadenceMs;
  int untilDeadline = kDeadlineCadenceMs;
  if (!plat::clock().isFake()) {
    const uint64_t now = plat::tickCountMs();
    untilDeadline = deadlineMs <= now ? 0 : static_cast<int>(std::min<uint64_t>(deadlineMs - now, 1u << 30));
  }
  return cadenceMs < 0 ? untilDeadline : std::min(cadenceMs, untilDeadline);
}

int pollFds(std::vector<pollfd>& fds, int timeoutMs) {
  int rc;
  do {
    rc = ::poll(fds.data(), fds.size(), timeoutMs);
  } while (rc < 0 && errno == EINTR);
  return rc;
}
}  // namespace

OobServerHalf::OobServerHalf() = default;

OobServerHalf::~OobServerHalf() {
  if (started()) stop();
}

OobServerHalf& OobServerHalf::process() {
  static OobServerHalf half;
  return half;
}

uint32_t OobServerHalf::openListener(int family, const std::optional<std::string>& address, uint16_t port,
                                     int backlog, int* out, ListenStep* failed) {
  *failed = ListenStep::Socket;
  int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return kOobSocketFailed;
  int one = 1;
  // A stopped server's port binds again at once; the IPv6 listener takes
  // IPv6 only, so both listeners share the port.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
  if (uint32_t rc = OobApplySocketSettings(fd)) {
    ::close(fd);
    return rc;
  }
  *failed = ListenStep::Bind;
  if (uint32_t rc = OobBind(fd, family == AF_INET6, address, port)) {
    ::close(fd);
    return rc;
  }
  *failed = ListenStep::Listen;
  if (::listen(fd, backlog) < 0) {
    ::close(fd);
    return kOobSocketFailed;
  }
  *out = fd;
  return 0;
}

uint32_t OobServerHalf::start(uint16_t port, Callback callback) {
  return start(port, std::move(callback), OobHostIdentity::current());
}

uint32_t OobServerHalf::start(uint16_t port, Callback callback, const OobHostIdentity& identity) {
  Guard g(server_);
  if (started_) return kOobAlreadyStarted;

  // IPv4 listener: the wildcard, or this root's IPv4 address. A root bound
  // to IPv6 addresses only has none.
  bool want4 = !identity.bound() || identity.ipv4.has_value();
  bool want6 = !identity.bound() || identity.ipv6.has_value();
  ListenStep failed;
  if (want4) {
    if (uint32_t rc = openListener(AF_INET, identity.ipv4, port, kListenBacklog, &listen4_, &failed)) return rc;
    if (auto bound = OobLocalAddress(listen4_)) port = bound->port;
  }

  callback_ = std::move(callback);
  openCount_ = 0;
  generation_ = 0;
  stopping_ = false;
  leader_ = nullptr;
  leaderAway_ = dispatching_ = takeOverArmed_ = false;
  heldDueMs_ = UINT64_MAX;
  lastLookMs_ = 0;
  refused_ = 0;
  accepted_ = 0;
  idleTimeoutMs_ = uint64_t{core::ReadDword(core::Setting::AgentIdleTimeout).value} * 1000;
  {
    std::lock_guard<std::mutex> lock(reclaimMu_);
    reclaims_ = OobReclaimLog{};
  }

  // The IPv6 listener is optional: without it the half serves IPv4 alone.
  uint32_t rc6 = kOobSocketFailed;
  if (want6) {
    rc6 = openListener(AF_INET6, identity.ipv6, port, kListenBacklog, &listen6_, &failed);
    if (rc6) {
      static const char* const kFailures[] = {"StartServer_IPv6: IPv6 socket open failed!",
                                              "StartServer_IPv6: bind IPv6 socket failed!",
                                              "StartServer_IPv6: enable listen on IPv6 socket failed!"};
      Trace(kLogGeneral, "%s", kFailures[static_cast<int>(failed)]);
    }
    if (rc6 == 0 && listen4_ < 0) {
      if (auto bound = OobLocalAddress(listen6_)) port = bound->port;
    }
  }
  if (listen4_ < 0 && listen6_ < 0) return rc6;
  port_ = port;

  bool ok = serviceA_.start([this] { serviceLoop(serviceA_); }) && serviceB_.start([this] { serviceLoop(serviceB_); }) &&
            send_.start([this] { sendLoop(); }) && writeReady_.start([this] { writeReadyLoop(); });
  if (ok && listen4_ >= 0) ok = accept4_.start([this] { acceptLoop(listen4_, accept4_); });
  if (ok && listen6_ >= 0) ok = accept6_.start([this] { acceptLoop(listen6_, accept6_); });
  if (!ok) {
    for (OobWorker* w : {&accept4_, &accept6_, &serviceA_, &serviceB_, &send_, &writeReady_}) w->requestStop();
    wakeLeader();
    for (OobWorker* w : {&accept4_, &accept6_, &serviceA_, &serviceB_, &send_, &writeReady_}) w->join();
    OobCloseSocket(listen4_);
    OobCloseSocket(listen6_);
    return kOobStartupFailed;
  }
  started_ = true;
  return 0;
}

uint32_t OobServerHalf::stop() {
  if (!started_ || stopping_.exchange(true)) return kOobNotStarted;
  for (OobWorker* w : {&accept4_, &accept6_, &serviceA_, &serviceB_, &send_, &writeReady_}) w->requestStop();
  wakeLeader();
  for (OobWorker* w : {&accept4_, &accept6_, &send_, &writeReady_}) w->join();
  // A callback waiting for its reply to go out (on either service thread)
  // is released before the service threads are waited for.
  for (auto& s : slots_) {
    Guard l(s.lock);
    if (s.conn) s.conn->failOutstanding(kOobNotStarted);
  }
  serviceA_.join();
  serviceB_.join();

  Guard g(server_);
  OobCloseSocket(listen4_);
  OobCloseSocket(listen6_);
  for (auto& s : slots_) {
    Guard l(s.lock);
    OobConnection* c = s.conn;
    if (!c) continue;
    if (c->state == kOobStateOpen) OobGracefulShutdown(c->fd);
    c->failOutstanding(kOobNotStarted);
    delete c;  // frees the received requests and the frame being sent
    s.conn = nullptr;
  }
  openCount_ = 0;
  callback_ = nullptr;
  started_ = false;
  return 0;
}

void OobServerHalf::acceptLoop(int listenFd, OobWorker& self) {
  std::vector<pollfd> fds(2);
  while (!self.stopping()) {
    ::listen(listenFd, kListenBacklog);
    fds[0] = {self.wakeup().fd(), POLLIN, 0};
    fds[1] = {listenFd, POLLIN, 0};
    if (pollFds(fds, -1) <= 0) continue;
    if (fds[0].revents) self.wakeup().drain();
    if (!(fds[1].revents & POLLIN) || self.stopping()) continue;
    sockaddr_storage peer;
    socklen_t len = sizeof peer;
    int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (fd < 0) continue;
    acceptConnection(fd, peer);
    ++accepted_;
  }
}

void OobServerHalf::acceptConnection(int fd, const sockaddr_storage& peer) {
  {
    Guard g(server_);
    if (openCount_ >= kSlots && !reclaimSlot()) {
      ::close(fd);  // a ninth client is closed at once when no slot can be freed
      ++refused_;
      return;
    }
  }
  std::unique_ptr<OobConnection> c(new (std::nothrow) OobConnection(OobRole::Server));
  if (!c) {
    ::close(fd);
    return;
  }
  Guard g(server_);
  std::optional<RM_HostAddrV2> local = OobLocalAddress(fd);
  uint16_t localPort = local ? local->port : 0;
  c->fd = fd;
  // Receives may block (in slices of the cadence) for the leader that
  // follows this connection; every other receive and send passes MSG_DONTWAIT.
  if (OobApplySocketSettings(fd) != 0 || OobMakeReceivesBlockInSlices(fd, kDeadlineCadenceMs) != 0)
    return;  // the record's destructor closes the socket
  c->localPort = localPort;
  c->peer = OobFromSockaddr(reinterpret_cast<const sockaddr*>(&peer));
  c->state = kOobStateOpen;
  c->activeMs = plat::tickCountMs();
  if (slots_.install(c, generation_)) {
    ++openCount_;
    wakeLeader();  // poll the new socket from now on
    return;
  }
  OobGracefulShutdown(c->fd);
}

void OobServerHalf::breakConnection(OobConnection& c, uint32_t code) {
  if (c.state != kOobStateOpen) return;
  c.failOutstanding(code);
  if (c.busy & kOobBusyDispatching) {
    c.state = kOobStateBrokenDispatching;  // the thread running the callback frees it after it
  } else {
    c.dropReceived();
    c.state = kOobStateBroken;
  }
  OobGracefulShutdown(c.fd);
  if (c.readerInReceive) {
    // The leader is in a receive on the socket: that receive ends now, and
    // the socket stays open (its number not reused) until the leader is out.
    shutdown(c.fd, SHUT_RD);
  } else {
    OobCloseSocket(c.fd);
  }
  wakeSocketPollers();
}

void OobServerHalf::freeBroken(uint32_t slot, uint32_t handle) {
  Guard g(server_);
  Guard s(slots_[slot].lock);
  OobConnection* c = slots_[slot].conn;
  // One the leader is receiving on is freed by the leader when it is out.
  if (!c || c->handle != handle || c->state != kOobStateBroken || c->readerInReceive) return;
  delete c;
  slots_[slot].conn = nullptr;
  --openCount_;
}

bool OobServerHalf::reclaimSlot() {
  const uint64_t now = plat::tickCountMs();
  OobSlotState states[kSlots];
  uint32_t handles[kSlots] = {};
  for (uint32_t i = 0; i < kSlots; ++i) {
    Guard s(slots_[i].lock);
    const OobConnection* c = slots_[i].conn;
    if (!c || c->state != kOobStateOpen) continue;
    states[i] = {true, c->requestInProgress(now), c->deliveredFrame, c->activeMs};
    handles[i] = c->handle;
  }
  const int victim = OobChooseReclaim(states, now, idleTimeoutMs_);
  if (victim < 0) return false;
  Guard s(slots_[victim].lock);
  OobConnection* c = slots_[victim].conn;
  // It may have come to life since it was chosen.
  if (!c || c->handle != handles[victim] || c->state != kOobStateOpen || c->requestInProgress(now)) return false;
  const RM_HostAddrV2 peer = c->peer;
  breakConnection(*c, kOobBroken);  // nothing with the callback: broken at once
  if (c->readerInReceive)
    c->detached = true;  // the leader receiving on it deletes it
  else
    delete c;
  slots_[victim].conn = nullptr;
  --openCount_;
  noteReclaim(OobReclaimLog::Why::MadeRoom, peer);
  return true;
}

uint64_t OobServerHalf::closeIdleConnections(uint64_t nowMs) {
  uint64_t next = UINT64_MAX;
  for (uint32_t i = 0; i < kSlots; ++i) {
    uint32_t brokenHandle = 0;
    {
      Guard s(slots_[i].lock);
      OobConnection* c = slots_[i].conn;
      if (!c || c->state != kOobStateOpen) continue;
      const OobSlotState state{true, c->requestInProgress(nowMs), c->deliveredFrame, c->activeMs};
      if (OobIdleTimedOut(state, nowMs, idleTimeoutMs_)) {
        noteReclaim(OobReclaimLog::Why::IdleTimeout, c->peer);
        breakConnection(*c, kOobBroken);
        brokenHandle = c->handle;
      } else {
        // A connection busy now can time out no sooner than a whole
        // time-out after its request ends.
        next = std::min(next, (state.requestInProgress ? nowMs : c->activeMs) + idleTimeoutMs_);
      }
    }
    if (brokenHandle) freeBroken(i, brokenHandle);
  }
  return next;
}

void OobServerHalf::noteReclaim(OobReclaimLog::Why why, const RM_HostAddrV2& peer) {
  std::lock_guard<std::mutex> lock(reclaimMu_);
  reclaims_.note(why, peer);
}

uint64_t OobServerHalf::reportReclaims(uint64_t nowMs) {
  std::optional<OobReclaimReport> report;
  uint64_t next;
  {
    std::lock_guard<std::mutex> lock(reclaimMu_);
    report = reclaims_.due(nowMs);
    next = reclaims_.nextDueMs();
  }
  if (report && reclaimObserver_) reclaimObserver_(*report);
  return next;
}

struct OobServerHalf::PollSet {
  std::vector<pollfd> fds;
  uint32_t entrySlot[kSlots + 1];
  uint32_t entryHandle[kSlots + 1];
  bool rebuild = true;
  bool buffered = false;
  // The last pass took requests from the one connection of the set: the
  // next may wait in a receive on it.
  bool follow = false;
  uint64_t nextIdleCheck = UINT64_MAX;
};

void OobServerHalf::serviceLoop(OobWorker& self) {
  PollSet set;
  while (!self.stopping()) {
    if (!takeLead(self)) {
      waitToLead(self);
      continue;
    }
    // The connections may have changed while another thread led.
    set.rebuild = true;
    set.follow = false;
    while (!self.stopping()) {
      if (!leadPass(set, self)) continue;
      // A connection the requests ended woke the leader's poll, which
      // builds the set again.
      if (!dispatchWhileReady(self)) break;  // the other thread took the lead meanwhile
    }
  }
  std::lock_guard<std::mutex> lock(roleMu_);
  if (leader_ == &self) leader_ = nullptr;
}

bool OobServerHalf::takeLead(const OobWorker& self) {
  uint64_t restNs = 0;
  {
    std::lock_guard<std::mutex> lock(roleMu_);
    if (leader_ == &self) return true;
    const uint64_t awayNs = leaderAway_ ? OobSpinPolicy::nowNs() - awaySinceNs_ : 0;
    if (!leader_ || awayNs >= kLeadTakeOverNs) {
      leader_ = &self;
      leaderAway_ = false;
      return true;
    }
    // Away for less than the take-over time (the timer fired for an
    // earlier absence): the timer is set for the rest of this one.
    if (!leaderAway_ || takeOverArmed_) return false;
    takeOverArmed_ = true;
    restNs = kLeadTakeOverNs - awayNs;
  }
  takeOver_.arm(static_cast<uint32_t>((restNs + 999) / 1000));
  return false;
}

void OobServerHalf::waitToLead(OobWorker& self) {
  std::vector<pollfd> fds{{takeOver_.fd(), POLLIN, 0}, {self.wakeup().fd(), POLLIN, 0}};
  if (pollFds(fds, -1) <= 0) return;
  if (fds[1].revents) self.wakeup().drain();
  if (fds[0].revents) {
    takeOver_.drain();
    std::lock_guard<std::mutex> lock(roleMu_);
    takeOverArmed_ = false;
  }
}

bool OobServerHalf::requestReady(uint64_t nowMs, uint64_t* heldDueMs) {
  *heldDueMs = UINT64_MAX;
  bool ready = false;
  for (uint32_t i = 0; i < kSlots && !ready; ++i) {
    Guard s(slots_[i].lock);
    const OobConnection* c = slots_[i].conn;
    if (!c || c->state != kOobStateOpen || c->pending.empty() || (c->busy & kOobBusyDispatching)) continue;
    if (c->heldUntilMs && nowMs < c->heldUntilMs) {
      *heldDueMs = std::min(*heldDueMs, c->heldUntilMs);
      continue;
    }
    ready = true;
  }
  return ready;
}

bool OobServerHalf::claimDispatch() {
  {
    std::lock_guard<std::mutex> lock(roleMu_);
    if (dispatching_) {
      // Its thread takes the new request after the one it runs, and held
      // ones in their time: the leader need not look at them meanwhile.
      heldDueMs_ = UINT64_MAX;
      return false;
    }
    uint64_t heldDue;
    const bool ready = requestReady(plat::tickCountMs(), &heldDue);
    heldDueMs_ = heldDue;
    if (!ready) return false;
    dispatching_ = leaderAway_ = true;
    awaySinceNs_ = OobSpinPolicy::nowNs();
    if (takeOverArmed_) return true;
    takeOverArmed_ = true;
  }
  takeOver_.arm(static_cast<uint32_t>(kLeadTakeOverNs / 1000));
  return true;
}

bool OobServerHalf::releaseDispatch(const OobWorker& self, bool* leads) {
  uint64_t heldDue;
  {
    std::lock_guard<std::mutex> lock(roleMu_);
    if (requestReady(plat::tickCountMs(), &heldDue)) return false;
    heldDueMs_ = heldDue;
    dispatching_ = false;
    *leads = leader_ == &self;
    if (*leads) leaderAway_ = false;
  }
  if (!*leads && heldDue != UINT64_MAX) wakeLeader();  // the leader's poll ends by then
  return true;
}

bool OobServerHalf::dispatchWhileReady(OobWorker& self) {
  for (;;) {
    // One pass, then the role's own look for a ready request: a second pass
    // that finds nothing would only look at every slot once more.
    if (!self.stopping()) dispatchPass(self);
    if (self.stopping()) {
      std::lock_guard<std::mutex> lock(roleMu_);
      dispatching_ = leaderAway_ = false;
      return false;
    }
    bool leads = false;
    if (releaseDispatch(self, &leads)) return leads;
  }
}

bool OobServerHalf::leadPass(PollSet& set, OobWorker& self) {
  // The poll set is kept from pass to pass and built again after a wake-up
  // (a connection accepted or broken), after a pass changed a connection,
  // and on each sweep. A sweep of every slot (free broken connections, go
  // on with buffered bytes) follows a wake-up, and the 10 ms cadence while
  // bytes wait for a free request record; a pass that only takes requests
  // touches no other slot.
  std::vector<pollfd>& fds = set.fds;
  // Idle connections are closed on time; the check runs again when one
  // may have timed out and after every change of the slots.
  uint64_t now = plat::tickCountMs();
  if (set.rebuild || now >= set.nextIdleCheck) set.nextIdleCheck = closeIdleConnections(now);
  const uint64_t nextReport = reportReclaims(now);
  lastLookMs_ = now;
  if (set.rebuild) {
    fds.clear();
    fds.push_back({leaderWake_.fd(), POLLIN, 0});
    set.buffered = false;
    for (uint32_t i = 0; i < kSlots; ++i) {
      Guard s(slots_[i].lock);
      OobConnection* c = slots_[i].conn;
      if (!c || c->state != kOobStateOpen || !(c->interest & kOobInterestRead)) continue;
      if (c->rxCount) set.buffered = true;  // e.g. waiting for a free request record
      // A full buffer reads nothing: the sweep works it off once a record
      // is free, instead of polling a readable socket in a busy loop.
      if (c->rxCount == OobConnection::kReceiveBufferSize) continue;
      set.entrySlot[fds.size()] = i;
      set.entryHandle[fds.size()] = c->handle;
      fds.push_back({c->fd, POLLIN, 0});
    }
    set.rebuild = false;
  }
  const uint64_t heldDue = heldDueMs_.load();
  const uint64_t deadline = std::min({set.nextIdleCheck, nextReport, heldDue});
  const int timeoutMs = pollTimeoutMs(set.buffered ? kDeadlineCadenceMs : -1, deadline);
  // Following the connection that keeps sending: its receive waits a slice
  // at most, so nothing due is looked at later than the poll would.
  if (set.follow && fds.size() == 2 && !set.buffered && heldDue == UINT64_MAX && !wakePending_.load() &&
      (timeoutMs < 0 || timeoutMs >= kDeadlineCadenceMs))
    return followPass(set, self);
  set.follow = false;
  int rc = pollFds(fds, timeoutMs);
  if (rc < 0 || self.stopping()) return false;
  bool sweepAll = set.buffered;
  if (rc > 0 && fds[0].revents) {
    // Cleared before the drain: a wake-up after it is seen by the next pass.
    wakePending_.store(false);
    leaderWake_.drain();
    sweepAll = true;
  }

  uint32_t appended = 0;
  for (size_t k = 1; rc > 0 && !sweepAll && k < fds.size(); ++k) {
    if (!fds[k].revents) continue;
    uint32_t i = set.entrySlot[k];
    Guard s(slots_[i].lock);
    OobConnection* c = slots_[i].conn;
    if (!c || c->handle != set.entryHandle[k] || c->state != kOobStateOpen) {
      sweepAll = true;
      continue;
    }
    if (uint32_t res = c->receive(true, &appended)) breakConnection(*c, res);
    if (c->state != kOobStateOpen || c->rxCount) sweepAll = true;
    fds[k].revents = 0;  // served: a sweep of this pass does not read it again
  }
  for (uint32_t i = 0; sweepAll && i < kSlots; ++i) {
    uint32_t brokenHandle = 0;
    {
      Guard s(slots_[i].lock);
      OobConnection* c = slots_[i].conn;
      if (!c) continue;
      if (c->state == kOobStateOpen) {
        short rev = 0;
        for (size_t k = 1; k < fds.size(); ++k)
          if (set.entrySlot[k] == i && set.entryHandle[k] == c->handle) rev = fds[k].revents;
        uint32_t res = 0;
        if (rev & (POLLIN | POLLERR | POLLHUP))
          res = c->receive(true, &appended);
        else if (c->rxCount)
          res = c->receive(false, &appended);
        if (res) breakConnection(*c, res);
      }
      if (c->state == kOobStateBroken) brokenHandle = c->handle;
    }
    if (brokenHandle) freeBroken(i, brokenHandle);
  }
  if (sweepAll) set.rebuild = true;
  set.follow = appended && !sweepAll && fds.size() == 2;
  // A sweep may have let buffered requests in; a held one's time may have come.
  if (!appended && !sweepAll && (heldDue == UINT64_MAX || plat::tickCountMs() < heldDue)) return false;
  return claimDispatch();
}

bool OobServerHalf::followPass(PollSet& set, OobWorker& self) {
  const uint32_t i = set.entrySlot[1];
  const uint32_t handle = set.entryHandle[1];
  OobConnection* c = nullptr;
  uint8_t* at = nullptr;
  uint32_t room = 0;
  {
    Guard s(slots_[i].lock);
    c = slots_[i].conn;
    if (!c || c->handle != handle || c->state != kOobStateOpen || !c->pending.empty() ||
        (c->busy & kOobBusyDispatching) || !c->receiveRoom(&at, &room)) {
      set.follow = false;
      set.rebuild = true;
      return false;
    }
    c->readerInReceive = true;
  }
  // Without the slot lock: only this thread reads the socket and fills the
  // buffer's free part meanwhile, and a break or reclaim leaves both to it.
  // A pending wake-up ends the looks, and skips the receive: the poll has work.
  const uint64_t startNs = OobSpinPolicy::nowNs();
  ssize_t n = -1;
  int error = EAGAIN;
  const bool answered = OobLookForBytes(
      c->fd, at, room, startNs, look_.budgetNs(), [&] { return !wakePending_.load() && !self.stopping(); }, &n,
      &error);
  const bool called = !answered && (wakePending_.load() || self.stopping());
  if (!answered && !called) {
    n = ::recv(c->fd, at, room, 0);
    error = errno;
  }
  if (n > 0 || (!called && n < 0 && OobMapSocketError(error) == kOobWouldBlock))
    look_.record(OobSpinPolicy::nowNs() - startNs);
  uint32_t appended = 0;
  uint32_t brokenHandle = 0;
  bool sliceEnded = false;
  {
    Guard s(slots_[i].lock);
    c->readerInReceive = false;
    if (c->detached) {
      delete c;  // reclaimed meanwhile: out of its slot already
      c = nullptr;
    } else {
      if (c->state == kOobStateOpen) {
        const uint32_t before = c->pending.size();
        sliceEnded = n < 0 && (error == EINTR || OobMapSocketError(error) == kOobWouldBlock);
        if (uint32_t res = c->received(n, error)) breakConnection(*c, res);
        if (c->pending.size() > before) appended = c->pending.size() - before;
      }
      if (c->state == kOobStateBroken) brokenHandle = handle;
      // Bytes of a frame still to come go back to the poll's handling.
      if (c->state != kOobStateOpen || c->rxCount) set.rebuild = true;
    }
  }
  if (brokenHandle) freeBroken(i, brokenHandle);
  if (!c || brokenHandle || set.rebuild || sliceEnded) set.follow = false;
  if (self.stopping() || !appended) return false;
  return claimDispatch();
}

void OobServerHalf::dispatchPass(OobWorker& self) {
  for (uint32_t i = 0; i < kSlots && !self.stopping(); ++i) {
    OobRequest* r = nullptr;
    uint32_t handle = 0;
    uint32_t repliesBefore = 0;
    {
      Guard s(slots_[i].lock);
      OobConnection* c = slots_[i].conn;
      if (!c || c->state != kOobStateOpen || c->pending.empty() || (c->busy & kOobBusyDispatching)) continue;
      if (c->heldUntilMs) {
        if (plat::tickCountMs() < c->heldUntilMs) continue;
        c->heldUntilMs = 0;
      }
      r = c->pending.front();
      handle = c->handle;
      repliesBefore = c->repliesQueued;
      c->busy |= kOobBusyDispatching;
    }
    // The callback runs without any transport lock: it queues its reply
    // (which takes the slot lock) and waits for it.
    uint32_t rc = callback_(r->data, r->dataLength, r->frameTag, handle);
    for (uint32_t pause : kRetryPausesMs) {
      if (rc != kOobNoMemory) break;
      plat::sleepMs(pause);
      if (pause != kRetryPausesMs[2]) rc = callback_(r->data, r->dataLength, r->frameTag, handle);
    }
    Guard g(server_);
    Guard s(slots_[i].lock);
    OobConnection* c = slots_[i].conn;
    c->busy &= ~kOobBusyDispatching;
    if (c->state == kOobStateBrokenDispatching) {
      delete c;  // frees its received requests too
      slots_[i].conn = nullptr;
      --openCount_;
      continue;
    }
    if (rc == kOobRequestHeld && c->heldUntilMs) continue;  // it stays at the head of the list, as it arrived
    if (c->repliesQueued == repliesBefore) {
      // Left without a reply (given up, or the callback sent none): its
      // client waits until its own time-out, which the idle time-out must
      // not cut short (a closed connection would make it send again).
      c->replyAwaitedUntilMs = plat::tickCountMs() + uint64_t{kReplyTimeoutSec} * 1000;
    }
    c->heldUntilMs = 0;
    c->pending.remove(r);
    c->freeRecord(r);
    c->activeMs = plat::tickCountMs();  // the request is done with: idle from here
  }
}

void OobServerHalf::finishSend(OobConnection& c, uint32_t result) {
  if (result == kOobWouldBlock) {
    writeReady_.wake();  // the write-ready thread continues when the socket takes more
    return;
  }
  if (result == kOobBroken || result == kOobReserved1024) {
    breakConnection(c, result);
    return;
  }
  if (OobRequest* r = c.endSend()) c.completeReply(r, result);
}

void OobServerHalf::sendLoop() {
  while (!send_.stopping()) {
    bool timed = false;
    for (uint32_t i = 0; i < kSlots; ++i) {
      uint32_t brokenHandle = 0;
      {
        Guard s(slots_[i].lock);
        OobConnection* c = slots_[i].conn;
        if (!c) continue;
        if (OobSendQueued(*c, [this](OobConnection& conn, uint32_t result) { finishSend(conn, result); }))
          timed = true;
        if (c->state == kOobStateBroken) brokenHandle = c->handle;
      }
      if (brokenHandle) freeBroken(i, brokenHandle);
    }
    send_.waitForWake(timed ? kDeadlineCadenceMs : -1);
  }
}

void OobServerHalf::writeReadyLoop() {
  std::vector<pollfd> fds;
  int index[kSlots];
  uint32_t handles[kSlots];
  while (!writeReady_.stopping()) {
    fds.clear();
    fds.push_back({writeReady_.wakeup().fd(), POLLIN, 0});
    for (uint32_t i = 0; i < kSlots; ++i) {
      index[i] = -1;
      Guard s(slots_[i].lock);
      OobConnection* c = slots_[i].conn;
      if (!c || c->state != kOobStateOpen || !(c->busy & kOobBusySending) || !(c->interest & kOobInterestWrite))
        continue;
      index[i] = static_cast<int>(fds.size());
      handles[i] = c->handle;
      fds.push_back({c->fd, POLLOUT, 0});
    }
    // A reply stuck half-sent is given up at its deadline, so the cadence
    // applies while any send is in progress.
    if (pollFds(fds, fds.size() > 1 ? kDeadlineCadenceMs : -1) < 0) continue;
    if (fds[0].revents) writeReady_.wakeup().drain();

    uint64_t now = OobNowSeconds();
    for (uint32_t i = 0; i < kSlots; ++i) {
      uint32_t brokenHandle = 0;
      {
        Guard s(slots_[i].lock);
        OobConnection* c = slots_[i].conn;
        if (!c) continue;
        if (c->state == kOobStateOpen && (c->busy & kOobBusySending)) {
          short rev = (index[i] >= 0 && handles[i] == c->handle) ? fds[index[i]].revents : 0;
          if (rev & (POLLOUT | POLLERR | POLLHUP)) {
            finishSend(*c, c->continueSend());
          } else if (c->abandonOverdueSend(now)) {
            breakConnection(*c, kOobBroken);  // the peer stopped reading
          }
        }
        if (c->state == kOobStateBroken) brokenHandle = c->handle;
      }
      if (brokenHandle) freeBroken(i, brokenHandle);
    }
  }
}

uint32_t OobServerHalf::queueReply(uint32_t handle, uint32_t frameTag, const uint8_t* reply, uint32_t length,
                                   uint32_t timeoutSec, const OobCompletion& completion, uint32_t* status) {
  if (!started_ || stopping_) return kOobNotStarted;
  uint32_t slot = slots_.slotOf(handle);
  if (slot >= kSlots) return kOobBadHandle;
  if (!completion.valid()) return kOobGeneralFailure;
  {
    Guard s(slots_[slot].lock);
    // Looked at again under the lock: stop fails the queued replies under
    // it after setting the flag, so none queued later waits for nothing.
    if (stopping_) return kOobNotStarted;
    OobConnection* c = slots_.lookup(handle);
    if (!c) return kOobBadHandle;
    if (c->state != kOobStateOpen || timeoutSec == 0) return timeoutSec ? kOobBroken : kOobTimeout;
    OobRequest* r = c->takeSendRecord(reply, length, timeoutSec, completion, status);
    if (!r) return kOobNoRequestRecord;
    r->frameTag = frameTag;
    ++c->repliesQueued;
    if (c->queueSend(r)) {
      finishSend(*c, c->startSend());
      return kOobQueued;
    }
  }
  send_.wake();
  return kOobQueued;
}

uint32_t OobServerHalf::sendReply(const uint8_t* reply, uint32_t length, uint32_t frameTag, uint32_t handle) {
  OobWaiter waiter;
  uint32_t status = 0;
  if (queueReply(handle, frameTag, reply, length, kReplyTimeoutSec, OobCompletion{nullptr, &waiter}, &status) ==
      kOobQueued)
    waiter.wait();
  return 0;
}

uint32_t OobServerHalf::connectionAddress(uint32_t handle, RM_HostAddrV2* address) {
  uint32_t slot = slots_.slotOf(handle);
  if (slot >= kSlots) return kOobBadHandle;
  Guard s(slots_[slot].lock);
  OobConnection* c = slots_.lookup(handle);
  if (!c) return kOobBadHandle;
  if (address) *address = c->peer;
  return 0;
}

uint32_t OobServerHalf::holdRequest(uint32_t handle, uint32_t ms) {
  uint32_t slot = slots_.slotOf(handle);
  if (slot >= kSlots) return kOobBadHandle;
  Guard s(slots_[slot].lock);
  OobConnection* c = slots_.lookup(handle);
  if (!c) return kOobBadHandle;
  c->heldUntilMs = plat::tickCountMs() + std::max<uint32_t>(ms, 1);
  return 0;
}

uint32_t OobServerHalf::openCount() {
  Guard g(server_);
  return openCount_;
}

uint32_t OobServerHalf::requestsInProgress() {
  const uint64_t now = plat::tickCountMs();
  uint32_t count = 0;
  for (auto& s : slots_) {
    Guard l(s.lock);
    const OobConnection* c = s.conn;
    if (c && c->state == kOobStateOpen && c->requestInProgress(now)) ++count;
  }
  return count;
}

}  // namespace remote

using remote::OobServerHalf;

uint32_t KvtOBTcpSockStartServer(uint16_t port, OobRequestCallback callback) {
  if (!callback) return kOobGeneralFailure;
  return OobServerHalf::process().start(port, callback);
}

uint32_t KvtOBTcpSockStopServer() { return OobServerHalf::process().stop(); }

uint16_t OobListenPortFor(uint32_t port) {
  return port < 1024 || port > 0xFFFF ? core::kDefaultAgentPort : static_cast<uint16_t>(port);
}

uint32_t OOBRegisterForEvents(uint32_t port, OobRequestCallback callback, uint32_t* status) {
  uint32_t rc = KvtOBTcpSockStartServer(OobListenPortFor(port), callback);
  if (rc) remote::DebugPrint("OOB Register for Events: KvtOBTcpSockStartServer() failed <%d>\n", static_cast<int>(rc));
  if (status) *status = rc;
  return 0;
}

uint32_t OOBUnregisterForEvents() {
  KvtOBTcpSockStopServer();
  return 0;
}

uint32_t KvtOBTcpSockQueueReply(uint32_t handle, uint32_t frameTag, const uint8_t* reply, uint32_t length,
                                uint32_t timeoutSec, plat::Handle completionEvent, uint32_t* status) {
  return OobServerHalf::process().queueReply(handle, frameTag, reply, length, timeoutSec,
                                             remote::OobCompletion{completionEvent, nullptr}, status);
}

uint32_t KvtOBTcpSockSendReply(const uint8_t* reply, uint32_t length, uint32_t frameTag, uint32_t handle) {
  return OobServerHalf::process().sendReply(reply, length, frameTag, handle);
}

uint32_t KvtOBTcpSockHoldRequest(uint32_t handle, uint32_t ms) { return OobServerHalf::process().holdRequest(handle, ms); }

uint32_t GetOOBConnectionAddress(uint32_t handle, RM_HostAddrV2* address) {
  return OobServerHalf::process().connectionAddress(handle, address);
}

uint32_t GetLocalHostAddresses(RM_HostAddrV2* addresses, uint32_t capacity) {
  uint32_t n = 0;
  for (const std::string& text : core::OwnHostAddressTexts()) {
    if (n >= capacity) break;
    auto record = remote::OobParseAddress(text, 0);
    if (!record) continue;
    addresses[n++] = *record;
  }
  return n;
}
