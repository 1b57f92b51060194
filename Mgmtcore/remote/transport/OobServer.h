// The server half of the transport, which the agent runs: listens on one
// port over IPv4 and IPv6, accepts up to 8 connections, reassembles request
// frames, hands each received block to the request callback on one dispatch
// thread (all connections' requests one after another, each connection's in
// arrival order) and sends the replies back with the request's frame tag.
//
// The slots go to clients that use them: a connection that delivers no
// whole frame within the idle time-out (setting AgentIdleTimeout) is
// closed, and a new connection may close an idle one when every slot is
// taken (OobSlotReclaim.h has the rules); the observer hears of it.
//
// Threads: two accept threads, two service threads, send and write-ready.
// One service thread leads (polls the connections, receives, closes idle
// ones); the leader that finds a request runs it itself when no request is
// with the callback, so a request reaches the callback without waking
// another thread. While one connection alone is open and keeps sending,
// the leader waits for its next request in a receive on its socket (in
// slices of the 10 ms cadence) instead of a poll and a receive, after a
// short look while that pays off and the machine has idle processors
// (OobLook.h); anything else that needs the leader sends it back to the poll. A request that runs longer than the take-over time lets
// the other service thread, which sleeps meanwhile, take the lead, so the
// connections are still watched while it runs. Requests reach the callback
// one at a time, whichever thread runs them (one thread holds the dispatch
// role), each connection's in arrival order.
//
// A process has one server half (OobServerHalf::process()) behind the C
// functions; tests may run several (one per simulated host).
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "base/Threads.h"
#include "plat/handles.h"
#include "remote/address/HostAddr.h"
#include "remote/transport/OobConnection.h"
#include "remote/transport/OobLook.h"
#include "remote/transport/OobSignal.h"
#include "remote/transport/OobSlotReclaim.h"
#include "remote/transport/OobSlots.h"
#include "remote/transport/OobSocket.h"
#include "remote/transport/OobWorker.h"

// The request callback: (block, length, frame tag, connection handle).
// 1002 asks for a retry; 1025 (after KvtOBTcpSockHoldRequest) keeps the
// request, untouched, for a later call; every other result is ignored.
using OobRequestCallback = uint32_t (*)(uint8_t* request, uint32_t length, uint32_t frameTag, uint32_t connection);

namespace remote {

class OobServerHalf {
 public:
  static constexpr uint32_t kSlots = 8;
  static constexpr uint32_t kReplyTimeoutSec = 60;
  static constexpr uint32_t kRetryPausesMs[3] = {20, 40, 60};
  using Callback = std::function<uint32_t(uint8_t* request, uint32_t length, uint32_t frameTag, uint32_t connection)>;

  OobServerHalf();
  ~OobServerHalf();
  OobServerHalf(const OobServerHalf&) = delete;
  OobServerHalf& operator=(const OobServerHalf&) = delete;

  // Port 0 lets the system choose one (both listeners share it; see port()).
  // The host identity is the current root's unless given: with bind
  // addresses the listeners use them instead of the wildcard.
  uint32_t start(uint16_t port, Callback callback);
  uint32_t start(uint16_t port, Callback callback, const OobHostIdentity& identity);
  uint32_t stop();
  bool started() const { return started_.load(); }
  uint16_t port() const { return port_; }
  bool listeningIPv4() const { return listen4_ >= 0; }
  bool listeningIPv6() const { return listen6_ >= 0; }

  uint32_t queueReply(uint32_t handle, uint32_t frameTag, const uint8_t* reply, uint32_t length, uint32_t timeoutSec,
                      const OobCompletion& completion, uint32_t* status);
  // Queues with a 60 s time-out and waits until the reply is sent or failed.
  uint32_t sendReply(const uint8_t* reply, uint32_t length, uint32_t frameTag, uint32_t handle);
  uint32_t connectionAddress(uint32_t handle, RM_HostAddrV2* address);
  uint32_t openCount();
  // Open connections with a request received and not yet done with (with
  // the callback, waiting for it, or its reply going out).
  uint32_t requestsInProgress();
  // The platform clock's tick at which the leading service thread last
  // looked at the connections (idle ones closed, reclaims reported): a test
  // that moves a fake clock waits until the half has looked at it.
  uint64_t lastLookMs() const { return lastLookMs_.load(); }
  // Connections closed as they were accepted, every slot in use and none
  // free to take: a test counts them instead of timing a client's wait.
  uint64_t refusedCount() const { return refused_.load(); }
  // Connections taken from the listeners and dealt with (installed, or
  // closed at once): a connect completes in the listen backlog before the
  // half takes it in, so a test waits for this count.
  uint64_t acceptedCount() const { return accepted_.load(); }

  // The callback of a request that must wait calls this and returns 1025:
  // the request stays at the head of its connection's list, untouched, and
  // is handed to the callback again once 'ms' have passed on the platform
  // clock; the connection's later requests wait behind it, the others' do
  // not. 0, or 1020 for a bad or stale handle.
  uint32_t holdRequest(uint32_t handle, uint32_t ms);

  using ReclaimObserver = std::function<void(const OobReclaimReport&)>;
  // Told, on the leading service thread with no lock held, of connections closed to
  // free their slots (at once for the first, then at most once a minute).
  // Set it before start.
  void setReclaimObserver(ReclaimObserver observer) { reclaimObserver_ = std::move(observer); }
  // Tests: how the leader reads the machine's load before it looks for a
  // followed connection's next request (OobLook.h). Set it before start.
  void setLoadProbe(OobLookPolicy::LoadProbe probe) { look_.setProbe(probe); }
  // The idle time-out of the running half (read at its start).
  uint64_t idleTimeoutMs() const { return idleTimeoutMs_; }

  static OobServerHalf& process();

 private:
  enum class ListenStep { Socket, Bind, Listen };
  uint32_t openListener(int family, const std::optional<std::string>& address, uint16_t port, int backlog, int* fd,
                        ListenStep* failed);
  void acceptLoop(int listenFd, OobWorker& self);
  void acceptConnection(int fd, const sockaddr_storage& peer);
  // What a service thread keeps of the poll set while it leads.
  struct PollSet;
  // A service thread: leads (and runs the requests it finds) while it
  // holds the lead, else sleeps until the leader has been away with
  // requests for the take-over time.
  void serviceLoop(OobWorker& self);
  // The leader's step: one poll of the connections and what it received;
  // true when it claimed the dispatch role for the requests waiting.
  bool leadPass(PollSet& set, OobWorker& self);
  // The leader's step while it follows the one open connection: one
  // receive on its socket; true when it claimed the dispatch role.
  bool followPass(PollSet& set, OobWorker& self);
  // True when 'self' leads from now on: the lead was free, or its holder
  // is away running requests.
  bool takeLead(const OobWorker& self);
  void waitToLead(OobWorker& self);
  // The dispatch role: taken by the leader when a request may go to the
  // callback and no thread holds it (the leader is away from then on);
  // given back only when none may (checked under the role lock, so a
  // request that arrives meanwhile is never left behind). releaseDispatch
  // is false while one may; *leads tells whether 'self' still leads.
  bool claimDispatch();
  bool releaseDispatch(const OobWorker& self, bool* leads);
  // With roleMu_ held: a request may go to the callback now; *heldDueMs
  // is when the earliest held one may (UINT64_MAX none).
  bool requestReady(uint64_t nowMs, uint64_t* heldDueMs);
  // Runs the waiting requests, each connection's in order, until none may
  // go; true when 'self' still leads.
  bool dispatchWhileReady(OobWorker& self);
  // One request of each connection that has one ready.
  void dispatchPass(OobWorker& self);
  void sendLoop();
  void writeReadyLoop();
  void finishSend(OobConnection& c, uint32_t result);
  void breakConnection(OobConnection& c, uint32_t code);
  // Frees a broken connection of a slot; call with no lock held.
  void freeBroken(uint32_t slot, uint32_t handle);
  // With the server lock held and every slot taken: closes the connection
  // a new one replaces; false when none may be closed.
  bool reclaimSlot();
  // Closes the connections whose idle time-out passed; returns when the
  // next one may pass (UINT64_MAX: no connection open).
  uint64_t closeIdleConnections(uint64_t nowMs);
  void noteReclaim(OobReclaimLog::Why why, const RM_HostAddrV2& peer);
  // Tells the observer what is due; when the next report falls due.
  uint64_t reportReclaims(uint64_t nowMs);
  // Sends the leader back to its poll: the connections need its look.
  void wakeLeader() {
    wakePending_.store(true);
    leaderWake_.signal();
  }
  void wakeSocketPollers() {
    wakeLeader();
    writeReady_.wake();
  }

  OobSlots<kSlots> slots_;
  core::CKvtThreadLock server_;
  uint32_t openCount_ = 0;
  uint16_t generation_ = 0;
  std::atomic<bool> started_{false};
  std::atomic<bool> stopping_{false};
  uint16_t port_ = 0;
  int listen4_ = -1;
  int listen6_ = -1;
  Callback callback_;
  uint64_t idleTimeoutMs_ = 10'000;
  ReclaimObserver reclaimObserver_;
  std::mutex reclaimMu_;  // guards reclaims_; taken alone
  OobReclaimLog reclaims_;
  // A leader away with requests this long lets the other thread lead: a
  // request of the usual kind ends well before, so it wakes no thread.
  static constexpr uint64_t kLeadTakeOverNs = 2'000'000;
  // The service threads' roles. Taken alone, or before a slot lock.
  std::mutex roleMu_;
  const OobWorker* leader_ = nullptr;  // the service thread that leads
  bool leaderAway_ = false;            // it runs requests (the lead may be taken)
  uint64_t awaySinceNs_ = 0;           // since when (OobSpinPolicy::nowNs)
  bool dispatching_ = false;           // a service thread runs requests
  // The other service thread sleeps on the take-over timer. It is armed
  // when the leader goes away and it is not armed yet, and never disarmed:
  // a request ends long before it fires, and on firing the sleeper looks
  // at the leader's present absence (and sleeps again, or re-arms it for
  // the rest), so a stream of short requests costs a timer call and a
  // wake-up per take-over time at most, not per request.
  OobTimer takeOver_;
  bool takeOverArmed_ = false;
  // When the earliest held request may go (UINT64_MAX none): the leader
  // polls no longer than that.
  std::atomic<uint64_t> heldDueMs_{UINT64_MAX};
  std::atomic<uint64_t> lastLookMs_{0};
  std::atomic<uint64_t> refused_{0};
  std::atomic<uint64_t> accepted_{0};
  // Wakes the leader's poll, whichever thread leads; wakePending_ is set
  // before it, so a leader about to follow a connection polls instead.
  OobWakeup leaderWake_;
  std::atomic<bool> wakePending_{false};
  // Whether the leader looks for the followed connection's next request
  // before it sleeps in the receive.
  OobLookPolicy look_;
  OobWorker accept4_{"KvtOBTcpSock accept IPv4", OobWorker::Waits::OnSockets};
  OobWorker accept6_{"KvtOBTcpSock accept IPv6", OobWorker::Waits::OnSockets};
  OobWorker serviceA_{"KvtOBTcpSock service A", OobWorker::Waits::OnSockets};
  OobWorker serviceB_{"KvtOBTcpSock service B", OobWorker::Waits::OnSockets};
  OobWorker send_{"KvtOBTcpSock send", OobWorker::Waits::ForWorkOnly};
  OobWorker writeReady_{"KvtOBTcpSock write-ready", OobWorker::Waits::OnSockets};
};

}  // namespace remote

// The port OOBRegisterForEvents listens on: the default agent port
// (core::kDefaultAgentPort) for a port below 1024 or above 65535.
uint16_t OobListenPortFor(uint32_t port);

// The server half of the process, on OobListenPortFor(port); a failed start
// is printed and returned in *status; always 0.
uint32_t OOBRegisterForEvents(uint32_t port, OobRequestCallback callback, uint32_t* status);
uint32_t OOBUnregisterForEvents();
uint32_t KvtOBTcpSockStartServer(uint16_t port, OobRequestCallback callback);
uint32_t KvtOBTcpSockStopServer();
uint32_t KvtOBTcpSockQueueReply(uint32_t handle, uint32_t frameTag, const uint8_t* reply, uint32_t length,
                                uint32_t timeoutSec, plat::Handle completionEvent, uint32_t* status);
// 0 (also when the reply could not be sent), or 1001.
uint32_t KvtOBTcpSockSendReply(const uint8_t* reply, uint32_t length, uint32_t frameTag, uint32_t handle);
// OobServerHalf::holdRequest of the process's half.
uint32_t KvtOBTcpSockHoldRequest(uint32_t handle, uint32_t ms);
// The peer of a connection: 0, or 1020 for a bad or stale handle.
uint32_t GetOOBConnectionAddress(uint32_t handle, RM_HostAddrV2* address);
// This host's addresses: the root's host addresses when it has them, else
// the loopback addresses (the simulated host's default). Port 0; at most
// 'capacity' records; the number written.
uint32_t GetLocalHostAddresses(RM_HostAddrV2* addresses, uint32_t capacity);
