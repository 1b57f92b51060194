// One open connection of either half: the socket, 20 request records on
// three lists, the frame being sent and the receive buffer with its
// reassembly state. Every member is guarded by the lock of the slot that
// holds the connection; nothing here takes a lock.
#pragma once
#include <sys/types.h>

#include <cstdint>

#include "plat/handles.h"
#include "remote/address/HostAddr.h"
#include "remote/transport/OobFrame.h"
#include "remote/transport/OobSignal.h"

namespace remote {

// The wait of a synchronous call (KvtOBTcpSockRequest, SendReply): spins up
// to 'spinNs' before it sleeps (see OobSpinPolicy).
class OobWaiter {
 public:
  void signal() { done_.signal(); }
  void wait(uint64_t spinNs = 0) { done_.wait(-1, spinNs); }
  // True when signalled (consumed), without waiting.
  bool take() { return done_.take(); }
  // True when signalled, without consuming it.
  bool signalled() const { return done_.signalled(); }

 private:
  OobSignal done_;
};

// Who is told when a request completes: a caller's event or a waiter.
struct OobCompletion {
  plat::Handle event = nullptr;
  OobWaiter* waiter = nullptr;
  bool valid() const { return event != nullptr || waiter != nullptr; }
  void signal() const;
};

// Request records of one connection.
inline constexpr uint32_t kOobRequestRecords = 20;

// Completions gathered while a slot is locked and signalled once it is
// released, so a woken caller does not run into the lock the signalling
// thread still holds. A connection completes at most its 20 records at once.
class OobCompletionBatch {
 public:
  static constexpr uint32_t kCapacity = kOobRequestRecords;
  // False when full (the caller signals it itself).
  bool add(const OobCompletion& c) {
    if (count_ == kCapacity) return false;
    items_[count_++] = c;
    return true;
  }
  void signalAll() {
    for (uint32_t i = 0; i < count_; ++i) items_[i].signal();
    count_ = 0;
  }

 private:
  OobCompletion items_[kCapacity];
  uint32_t count_ = 0;
};

struct OobRequest {
  OobRequest* next = nullptr;
  uint32_t frameTag = 0;
  // Client: the caller's block. Server: a received request (owned) or a
  // reply to send (the caller's).
  uint8_t* data = nullptr;
  bool ownsData = false;
  uint32_t dataLength = 0;
  // Client: the caller's reply buffer and its capacity.
  uint8_t* replyBuffer = nullptr;
  uint32_t replyCapacity = 0;
  // Caller's outputs: placed reply bytes, announced payload length, status.
  uint32_t* replyLength = nullptr;
  uint32_t* announcedLength = nullptr;
  uint32_t* status = nullptr;
  OobCompletion completion;
  uint64_t deadline = 0;  // seconds on the platform clock
  // Reassembly: bytes that will be stored (at most the capacity), bytes
  // stored so far, and the payload length the frame announced.
  uint32_t toPlace = 0;
  uint32_t placed = 0;
  uint32_t announced = 0;
};

// A singly linked list of request records, oldest first.
class OobRequestList {
 public:
  bool empty() const { return head_ == nullptr; }
  OobRequest* front() const { return head_; }
  uint32_t size() const { return count_; }
  void pushBack(OobRequest* r);
  OobRequest* popFront();
  bool remove(OobRequest* r);

 private:
  OobRequest* head_ = nullptr;
  OobRequest* tail_ = nullptr;
  uint32_t count_ = 0;
};

enum OobConnectionState : uint32_t {
  kOobStateOpen = 2,
  kOobStateClosing = 3,
  kOobStateBroken = 4,
  kOobStateBrokenDispatching = 5,  // server: broke while a request is with the callback
};
inline constexpr uint32_t kOobBusySending = 0x1;
inline constexpr uint32_t kOobBusyDispatching = 0x2;
inline constexpr uint32_t kOobInterestRead = 0x1;
inline constexpr uint32_t kOobInterestWrite = 0x2;
inline constexpr uint32_t kOobInterestException = 0x4;

enum class OobRole { Client, Server };

class OobConnection {
 public:
  static constexpr uint32_t kRequestRecords = kOobRequestRecords;
  // Room for a whole frame of the largest usual block (9,216 bytes and the
  // header) and the start of the next: one read takes such a frame.
  static constexpr uint32_t kReceiveBufferSize = 16384;
  static constexpr uint32_t kMaxServerPayload = 65535;
  // Server: records a received request never takes (the dispatched request's reply).
  static constexpr uint32_t kReservedReplyRecords = 1;

  explicit OobConnection(OobRole role);
  ~OobConnection();  // closes the socket, frees the frame and owned data
  OobConnection(const OobConnection&) = delete;
  OobConnection& operator=(const OobConnection&) = delete;

  OobRequest* takeRecord();
  void freeRecord(OobRequest* r);
  uint32_t freeCount() const { return freeList.size(); }

  // Frames the head of the send queue and sends what the socket takes:
  // 0 sent whole, 1015 partly sent, else the mapped error. The header and
  // the request's own bytes go out in one gathered send, not copied.
  uint32_t startSend();
  // Sends the rest of the frame being sent; results as startSend.
  uint32_t continueSend();
  // The send finished (any result but 1015): frees the frame, takes the
  // request off the send queue, clears the busy bit; returns the request.
  OobRequest* endSend();

  // Reads (when 'readable') and reassembles what is buffered. Returns 0, or
  // 1018 when the connection broke (the half then runs its break step).
  // Server: *appended counts the requests added to the received list.
  uint32_t receive(bool readable, uint32_t* appended = nullptr);
  // A thread reading the socket with one blocking receive (a client caller
  // reading its own reply, the server's leader following a connection):
  // the free part of the receive buffer (false when it stays full), then
  // what that receive gave ('n', and errno when negative) taken in, with
  // the result of receive(). Only that reader touches the buffer meanwhile.
  bool receiveRoom(uint8_t** at, uint32_t* room);
  uint32_t received(ssize_t n, int error);

  // Client completion: writes the status, the placed and announced
  // lengths (0 on failure), signals (or adds the signal to 'deferred'),
  // frees the record. The record must be off every list.
  void completeClient(OobRequest* r, uint32_t status);
  // Server reply completion: writes the status, signals, frees the record.
  void completeReply(OobRequest* r, uint32_t status);
  // The completion of a frame this connection sends: completeClient or
  // completeReply, by role.
  void complete(OobRequest* r, uint32_t status);

  // A record for a frame to send, filled with its bytes, deadline,
  // completion and status output (*status cleared); the caller sets the
  // frame tag. Null when every record is in use.
  OobRequest* takeSendRecord(const uint8_t* data, uint32_t length, uint32_t timeoutSec,
                             const OobCompletion& completion, uint32_t* status);
  // Puts a record on the send queue. True when the connection was idle:
  // the record is then marked as being sent, and the caller sends it at once
  // from its own thread (the send thread sends what queues up behind a
  // busy connection).
  bool queueSend(OobRequest* r);
  // A frame still partly sent at its deadline cannot be finished (the peer
  // stopped reading), and the stream is unusable after a partial frame:
  // ends the send with a time-out and returns true; the half then breaks
  // the connection.
  bool abandonOverdueSend(uint64_t nowSeconds);

  // Fails every request on the send queue and the awaiting list (client),
  // or every reply on the send queue (server), with 'status'.
  void failOutstanding(uint32_t status);
  // Frees the data and records of the received requests (server).
  void dropReceived();
  // Client: an awaiting request timed out; the rest of its reply is skipped.
  void abandonFilling(OobRequest* r);

  const OobRole role;
  uint32_t handle = 0;
  RM_HostAddrV2 peer{};
  uint16_t localPort = 0;
  int fd = -1;
  uint32_t state = kOobStateOpen;
  uint32_t busy = 0;
  uint32_t interest = 0;

  OobRequestList freeList;
  OobRequestList sendQueue;
  OobRequestList pending;  // client: sent, awaiting the reply; server: received, awaiting dispatch

  uint32_t rxCount = 0;

  // Server: when the connection last showed life (its accept, a whole
  // request frame, a reply sent: a part of a frame does not count), whether
  // it ever delivered a whole frame, until when the request at the head of
  // its received list is held (0: not held), and until when its client may
  // still wait for the reply of a request the callback left unanswered.
  uint64_t activeMs = 0;
  bool deliveredFrame = false;
  uint64_t heldUntilMs = 0;
  uint64_t replyAwaitedUntilMs = 0;
  uint32_t repliesQueued = 0;  // server: replies queued so far (tells a request left without one)
  // Server: a request received and waiting, with the callback, a reply
  // queued or being sent, or one its client may still be waiting for.
  bool requestInProgress(uint64_t nowMs) const {
    return !pending.empty() || busy != 0 || !sendQueue.empty() || nowMs < replyAwaitedUntilMs;
  }

  // Set by a thread that signals client completions after unlocking the slot.
  OobCompletionBatch* deferred = nullptr;

  // Client: a synchronous caller reads the replies of this connection
  // itself (ownReader) while its request is out, and the last request was
  // read so (callerReads), so the I/O thread, which then watches the socket
  // only for a peer close, need not be woken for it; ioEvents is what the
  // I/O thread last polled the socket for.
  bool ownReader = false;
  bool callerReads = false;
  short ioEvents = 0;
  // A reader (client: the own reader; server: the leader) is in a blocking
  // receive on the socket, without the slot lock; a close then leaves the
  // connection (and its socket) to it: 'detached', out of its slot, or
  // broken, and deleted by the reader.
  bool readerInReceive = false;
  bool detached = false;

 private:
  uint32_t pushFrame();
  void process();
  void consume(uint32_t n);
  void discardBuffered();
  // Stores buffered payload bytes into the request being filled.
  void place();
  void finishFilling();

  OobRequest records_[kRequestRecords];
  // The frame being sent: its header here, its payload the request's data.
  uint8_t frameHeader_[kOobFrameHeaderSize];
  const uint8_t* framePayload_ = nullptr;
  uint32_t frameLength_ = 0;  // header and payload; 0 when no frame is being sent
  uint32_t frameSent_ = 0;

  uint32_t rxState_ = 0;          // 0 looking for a header, 1 filling a payload
  OobRequest* filling_ = nullptr;
  uint32_t rxMissing_ = 0;        // payload bytes of the current frame still to come
  uint32_t rxDiscard_ = 0;        // bytes of a skipped frame still to come
  uint8_t rxBuffer_[kReceiveBufferSize];
};

}  // namespace remote
