// The client half of the transport: up to 256 connections to agents (the
// fleet a SAN report reaches at once, each silent host holding its
// connection for a whole time-out), a send
// thread (sends queued requests, fails those whose time ran out) and an I/O
// thread (reads replies, continues partial sends, enforces the deadlines of
// sent requests). Both threads wait on their sockets and a wake-up
// descriptor, so a reply is taken as soon as it arrives. A synchronous
// caller alone on its connection reads its reply itself (request()).
//
// A process has one client half (OobClientHalf::process()), which the
// KvtOBTcpSock* functions and the connection cache use; tests may run more.
#pragma once
#include <atomic>
#include <cstdint>
#include <optional>
#include <sys/types.h>

#include "base/Threads.h"
#include "plat/handles.h"
#include "remote/address/HostAddr.h"
#include "remote/transport/OobConnection.h"
#include "remote/transport/OobLook.h"
#include "remote/transport/OobSignal.h"
#include "remote/transport/OobSlots.h"
#include "remote/transport/OobSocket.h"
#include "remote/transport/OobWorker.h"

namespace remote {

class OobClientHalf {
 public:
  static constexpr uint32_t kSlots = 256;
  static constexpr uint32_t kConnectWaitIPv4Ms = 400;
  static constexpr uint32_t kConnectWaitIPv6Ms = 800;

  OobClientHalf();
  ~OobClientHalf();
  OobClientHalf(const OobClientHalf&) = delete;
  OobClientHalf& operator=(const OobClientHalf&) = delete;

  // 0, or 1010 when already started. The host identity (bind addresses) is
  // the current root's unless given.
  uint32_t start();
  uint32_t start(const OobHostIdentity& identity);
  // Tests: how a caller reading its own reply reads the machine's load
  // before it looks for the reply (OobLook.h). Set it before start.
  void setLoadProbe(OobLookPolicy::LoadProbe probe) { replyLook_.setProbe(probe); }
  // 0, or 1011 when not started. Requests still outstanding complete with 1011.
  uint32_t stop();
  bool started() const { return started_.load(); }
  // The number of starts so far: a connection opened under one count
  // belongs to that start only.
  uint32_t startCount() const { return starts_.load(); }

  uint32_t open(uint32_t* handle, const RM_HostAddrV2& address, uint16_t localPort);
  // Outstanding requests of the connection complete with 1019.
  uint32_t close(uint32_t handle);
  // 1017 when queued (the completion tells the end), else a failure code.
  // *replyLength: the capacity on entry, the placed reply bytes at the end
  // (0 when it fails, also when it is refused unqueued); *announcedLength
  // (optional): the payload length the reply announced.
  uint32_t queueRequest(uint32_t handle, const uint8_t* request, uint32_t length, uint8_t* reply,
                        uint32_t* replyLength, uint32_t timeoutSec, const OobCompletion& completion,
                        uint32_t* status, uint32_t* announcedLength = nullptr);
  // Queues and waits for the completion; its status.
  uint32_t request(uint32_t handle, const uint8_t* request, uint32_t length, uint8_t* reply, uint32_t* replyLength,
                   uint32_t timeoutSec, uint32_t* announcedLength = nullptr);

  // For tests and traces.
  uint32_t openCount();
  std::optional<uint32_t> connectionState(uint32_t handle);
  std::optional<RM_HostAddrV2> localAddress(uint32_t handle);

  static OobClientHalf& process();

 private:
  uint32_t connect(OobConnection& c, const RM_HostAddrV2& address, uint16_t localPort);
  // queueRequest; with 'readerFd', the caller's wait may read the reply
  // itself: *readerFd is then the socket it polls (else -1). A request not
  // queued reports no reply bytes (both lengths 0).
  uint32_t queue(uint32_t handle, const uint8_t* request, uint32_t length, uint8_t* reply, uint32_t* replyLength,
                 uint32_t timeoutSec, const OobCompletion& completion, uint32_t* status, uint32_t* announcedLength,
                 int* readerFd);
  uint32_t queueOnConnection(uint32_t handle, const uint8_t* request, uint32_t length, uint8_t* reply,
                             uint32_t* replyLength, uint32_t timeoutSec, const OobCompletion& completion,
                             uint32_t* status, uint32_t* announcedLength, int* readerFd);
  // The wait of a caller that reads its own reply from 'fd' (see
  // OobConnection::ownReader); returns once 'waiter' is signalled.
  void readOwnReply(uint32_t handle, int fd, OobWaiter& waiter);
  // One receive of the own reader: non-blocking looks while replyLook_
  // allows, then the blocking receive (its time-out slice), unless the
  // waiter was signalled meanwhile (then *n is -1, *error EAGAIN).
  void receiveLookingFirst(int fd, uint8_t* at, uint32_t room, const OobWaiter& waiter, ssize_t* n, int* error);
  // What the I/O thread must poll the socket for now is more than it
  // polls it for (slot locked): it must be woken to poll again.
  static bool ioMustPollAgain(const OobConnection& c) { return (pollEvents(c) & ~c.ioEvents) != 0; }
  void sendLoop();
  void ioLoop();
  // I/O thread steps (slot locked): what the socket is polled for, the work
  // of a socket event, the deadline sweep.
  static short pollEvents(const OobConnection& c);
  void serve(OobConnection& c, short revents);
  void sweep(OobConnection& c, uint64_t nowSeconds);
  // The completion step of a send (slot locked).
  void finishSend(OobConnection& c, uint32_t result);
  // A send or receive reported a broken connection (slot locked).
  void breakConnection(OobConnection& c, uint32_t code);
  void freeConnection(uint32_t slot, uint32_t status);

  OobSlots<kSlots> slots_;
  core::CKvtThreadLock global_;
  uint32_t openCount_ = 0;
  uint16_t generation_ = 0;
  std::atomic<uint32_t> frameTag_{0};
  std::atomic<bool> started_{false};
  std::atomic<uint32_t> starts_{0};
  OobHostIdentity identity_;
  // Callers of request() spin briefly for their reply while replies have
  // been coming back fast.
  OobSpinPolicy replySpin_;
  // A caller that reads its own reply looks for it before it sleeps in the
  // receive, while that has paid off and the machine has idle processors.
  OobLookPolicy replyLook_;
  OobWorker send_{"KvtOBTcpSock send", OobWorker::Waits::ForWorkOnly};
  OobWorker io_{"KvtOBTcpSock I/O", OobWorker::Waits::OnSockets};
};

}  // namespace remote

// The client half of the process.
uint32_t KvtOBTcpSockStartClient();
uint32_t KvtOBTcpSockStopClient();
uint32_t KvtOBTcpSockOpen(uint32_t* handle, const RM_HostAddrV2* address, uint16_t localPort);
uint32_t KvtOBTcpSockClose(uint32_t handle);
uint32_t KvtOBTcpSockQueueRequest(uint32_t handle, const uint8_t* request, uint32_t length, uint8_t* reply,
                                  uint32_t* replyLength, uint32_t timeoutSec, plat::Handle completionEvent,
                                  uint32_t* status, uint32_t* announcedLength = nullptr);
// Queue and wait. *replyLength is the capacity on entry and the reply bytes
// placed in 'reply' on return; *announcedLength (optional) the payload
// length the agent announced, larger than the placed length when the reply
// did not fit (the exchange's 191 logic needs it).
uint32_t KvtOBTcpSockRequest(uint32_t handle, const uint8_t* request, uint32_t length, uint8_t* reply,
                             uint32_t* replyLength, uint32_t timeoutSec, uint32_t* announcedLength = nullptr);
