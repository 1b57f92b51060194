// The in-band management transport, both halves. As a server a process
// registers a callback for one GS type (or every GS type) on a board; each
// registration keeps receive requests pended with the driver and runs one
// receive thread that hands every request to the callback with its tag;
// the response for the tag goes back through the driver. As a client a
// process sends a management request to a remote port by WWN and waits
// for the response. The command blocks pass through unchanged; only the
// GS type byte of their CT header is read.
//
// Locks: the board lock guards the descriptor lists and the wildcard flag,
// each descriptor's lock its receive queues and flags. Neither is held
// during a device request, a wait or a callback, and the board lock is
// never taken while a descriptor lock is held.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Boards.h"
#include "Request.h"
#include "Trace.h"
#include "ZdlAdapter.h"
#include "plat/clock.h"
#include "plat/export.h"
#include "plat/types.h"

namespace zdl {

namespace {

// The 28-byte registration, cancel and response block.
namespace blk {
constexpr uint32_t kGsType = 0;
constexpr uint32_t kTag = 4;
constexpr uint32_t kAddress = 8;  // the low half; the whole address at 20
constexpr uint32_t kLength = 12;
constexpr uint32_t kDriverStatus = 16;
constexpr uint32_t kAddress64 = 20;
}  // namespace blk

// The receive block.
namespace rcv {
constexpr uint32_t kGsType = 0;
constexpr uint32_t kTag = 4;
constexpr uint32_t kLength = 8;
constexpr uint32_t kData = 20;
constexpr uint32_t kDataBytes = 65536;
}  // namespace rcv

// The outgoing request buffer: header, destination words, request, then
// the response area.
namespace cmd {
constexpr uint32_t kDestination = 28;
constexpr uint32_t kRequestLength = 32;
constexpr uint32_t kCapacity = 36;
constexpr uint32_t kWwn = 40;
constexpr uint32_t kRequest = 52;
constexpr uint32_t kResponseArea = 131072;
constexpr uint32_t kExtra = kRequest + kResponseArea;  // 131,124 bytes beside the request
constexpr uint32_t kDefaultTimeout = 30;
constexpr uint32_t kCtHeaderBytes = 16;
constexpr uint32_t kGsTypeByte = 4;
// The driver's CT-info codes.
constexpr int32_t kTimeout = 0;
constexpr int32_t kNotAvailable = -1;
constexpr int32_t kInvalidRequest = -3;
constexpr int32_t kDataOverrun = -5;
}  // namespace cmd

constexpr uint16_t kEveryGsType = ZDL_GS_TYPE_ANY;
constexpr uint32_t kWaitTurnMs = 3000;
constexpr uint32_t kUnregisterPauseMs = 100;

uint32_t ptr32(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

ZdlAdapter* adapterOf(uint32_t number) {
  BoardTable* table = boardTable();
  return table && number < kMaxBoards ? table->adapters[number] : nullptr;
}

BoardWorkers& workersOf(const ZdlAdapter& a) { return boardTable()->workers[a.adapterNumber]; }

void closeEvent(plat::Handle& h) {
  if (h) plat::closeHandle(h);
  h = nullptr;
}

// A descriptor as it is when taken from the free list; its eight receive
// requests wait on no list.
void resetDescriptor(RegisterDesc& d, ZdlAdapter& owner) {
  d.gsType = 0;
  d.callback = nullptr;
  d.context = nullptr;
  d.owner = &owner;
  d.freeQueue = {};
  d.pendingRecvReq = {};
  d.waitRecvReq = {};
  d.inProgRecvReq = {};
  for (RecvReq& r : d.recvReqs) {
    r.next = r.prev = nullptr;
    r.list = nullptr;
    r.owner = &d;
    r.reserved = 0;
    r.ov = {};
    r.pended = false;
  }
  d.device = kNoDevice;
  d.recvThread = d.waitEvent = d.unregisterEvent = nullptr;
  d.regOverlapped = {};
  std::memset(d.regBlock, 0, sizeof d.regBlock);
  d.flags = 0;
  d.workerId = 0;
}

// ---- the receive side ----

bool stopRequested(const RegisterDesc& d) { return d.owner->closing || (d.flags & kDescUnregistering); }

// A pended notification whose completion the thread will not wait for is
// cancelled and waited for, so the driver never completes into a record
// that is reused.
void dropNotification(RegisterDesc& d, RecvReq& r) {
  if (!r.pended) return;
  plat::dev::cancelIoEx(d.device, &r.ov);
  uint32_t bytes = 0;
  plat::dev::getOverlappedResult(d.device, &r.ov, &bytes, true);
  closeEvent(r.ov.event);
  r.pended = false;
}

bool KvtZdlRequestRecvNotification(RegisterDesc& d, RecvReq& r) {
  dropNotification(d, r);
  plat::StoreU16(r.block, rcv::kGsType, d.gsType);
  r.ov = {};
  r.ov.event = plat::createEvent("", false, false);
  if (!r.ov.event) {
    ZdlTrace("KvtZdlRequestRecvNotification: Failed to CreateEvent %x\n", plat::lastError());
    return false;
  }
  if (!sendControlOverlapped(d.device, cc::kRecvNotification, r.block, kReceiveBlockBytes, nullptr, 0, &r.ov)) {
    ZdlTrace("KvtZdlRequestRecvNotification: Failed to pend receive request status=%x  filehandle=%d\n",
             plat::lastError(), ptr32(d.device));
    closeEvent(r.ov.event);
    return false;
  }
  r.pended = true;
  return true;
}

// The request the driver told of; false when nothing arrived.
bool KvtZdlDoRecv(RegisterDesc& d, RecvReq& r) {
  plat::StoreU16(r.block, rcv::kGsType, d.gsType);
  uint32_t received = 0;
  bool ok = sendControl(d.device, cc::kDoRecv, r.block, kReceiveBlockBytes, r.block, kReceiveBlockBytes, &received);
  if (!ok || received == 0) {
    ZdlTrace("KvtZdlDoRecv: Error, RcvCnt=%x status=%x\n", received, ok ? 0 : plat::lastError());
    return false;
  }
  return true;
}

void refill(RegisterDesc& d) {
  for (uint32_t i = 0; i < kRecvReqsPerRegistration; ++i) {
    RecvReq* r;
    {
      ZdlLockGuard guard(d.lock);
      r = d.freeQueue.popFront();
    }
    if (!r) break;
    const bool pended = KvtZdlRequestRecvNotification(d, *r);
    ZdlLockGuard guard(d.lock);
    (pended ? d.pendingRecvReq : d.freeQueue).pushBack(r);
  }
}

// Wait for one pended notification; false when the registration stops
// first (the notification is then cancelled).
bool waitForNotification(RegisterDesc& d, RecvReq& r) {
  const plat::Handle handles[2] = {r.ov.event, d.waitEvent};
  for (;;) {
    const uint32_t w = plat::waitForMultipleObjects(handles, 2, false, plat::kInfinite);
    if (w == plat::kWaitObject0) {
      closeEvent(r.ov.event);
      r.pended = false;
      return true;
    }
    if (w == plat::kWaitFailed || stopRequested(d)) {
      dropNotification(d, r);
      return false;
    }
  }
}

void deliver(RegisterDesc& d, RecvReq& r) {
  const uint32_t tag = plat::LoadU32(r.block, rcv::kTag);
  // The data area bounds what the callback may read.
  const uint32_t length = std::min(plat::LoadU32(r.block, rcv::kLength), rcv::kDataBytes);
  {
    ZdlLockGuard guard(d.lock);
    d.waitRecvReq.pushBack(&r);
  }
  d.callback(d.owner->adapterNumber, d.gsType, r.block + rcv::kData, length, tag, d.context);
}

uint32_t KvtZdlRcvRequestThread(RegisterDesc* desc) {
  RegisterDesc& d = *desc;
  while (!d.owner->closing) {
    if (d.unregisterEvent && (d.flags & kDescUnregistering)) {
      for (RecvReq& r : d.recvReqs) dropNotification(d, r);
      d.flags &= ~kDescUnregistering;
      ZdlTrace("**KvtZdlRcvRequestThread: UnRegister In Progress - Exit %x\n", ptr32(desc));
      plat::setEvent(d.unregisterEvent);
      return 0;
    }
    refill(d);
    RecvReq* r = nullptr;
    {
      ZdlLockGuard guard(d.lock);
      if (d.pendingRecvReq.empty()) {
        d.flags |= kDescWaitingForReceive;
      } else {
        r = d.pendingRecvReq.popFront();
        d.inProgRecvReq.pushBack(r);
      }
    }
    if (!r) {
      ZdlTrace("KvtZdlRcvRequestThread: NO more FreeQueue, Waiting for Responses...pRegisterDescr=%x\n", ptr32(desc));
      if (!(d.flags & kDescUnregistering)) plat::waitForSingleObject(d.waitEvent, kWaitTurnMs);
      d.flags &= ~kDescWaitingForReceive;
      plat::resetEvent(d.waitEvent);
      continue;
    }
    const bool arrived = waitForNotification(d, *r);
    {
      ZdlLockGuard guard(d.lock);
      // A cancel meanwhile has put it back on the free queue already.
      if (r->list != &d.inProgRecvReq) continue;
      d.inProgRecvReq.remove(r);
      if (!arrived) {
        ZdlTrace("**KvtZdlRcvRequestThread: Wait Failed %x, Free pRecvReq=%p %p %x\n", plat::lastError(),
                 static_cast<void*>(r), static_cast<void*>(desc), d.gsType);
        d.freeQueue.pushBack(r);
        continue;
      }
    }
    if (KvtZdlDoRecv(d, *r)) {
      deliver(d, *r);
    } else {
      ZdlLockGuard guard(d.lock);
      d.freeQueue.pushBack(r);
    }
  }
  for (RecvReq& r : d.recvReqs) dropNotification(d, r);
  ZdlTrace("**KvtZdlRcvRequestThread: Closing in progress.. Exit %x\n", ptr32(desc));
  return 0;
}

// ---- registration ----

RegisterDesc* KvtZdlAllocateRegisterDescr(ZdlAdapter& a, uint16_t gsType) {
  ZdlLockGuard guard(a.lock);
  if (gsType != kEveryGsType) {
    for (RegisterDesc* d = a.registered.head; d; d = d->next) {
      if (d->gsType == gsType) {
        a.lastStatus = 251;
        return nullptr;
      }
    }
  }
  RegisterDesc* d = a.freeList.popFront();
  if (!d) {
    a.lastStatus = 3;
    return nullptr;
  }
  resetDescriptor(*d, a);
  d->gsType = gsType;  // the lookups by GS type see it from now on
  ZdlTrace("KvtZdlAllocateRegisterDescr: pRegisterDesc=%x adapter=%x adapterNo=%x\n", ptr32(d), ptr32(&a),
           a.adapterNumber);
  a.registered.pushBack(d);
  a.lastStatus = 0;
  return d;
}

void returnDescriptor(ZdlAdapter& a, RegisterDesc& d) {
  ZdlLockGuard guard(a.lock);
  if (d.list == &a.registered) a.registered.remove(&d);
  a.freeList.pushBack(&d);
}

// The registration request ends with its registration.
void cancelRegistrationRequest(RegisterDesc& d) {
  plat::dev::cancelIoEx(d.owner->mgmtHandle, &d.regOverlapped);
  closeEvent(d.regOverlapped.event);
}

// Stop the receive thread and wait until it has left (the thread handle
// stays open for the caller to close).
void stopReceiveThread(RegisterDesc& d) {
  if (d.waitEvent) plat::setEvent(d.waitEvent);
  if (d.recvThread) plat::waitForSingleObject(d.recvThread, plat::kInfinite);
}

void closeHandles(RegisterDesc& d) {
  closeEvent(d.unregisterEvent);
  closeEvent(d.recvThread);
  closeEvent(d.waitEvent);
}

// One registration; null with *status when it cannot be made.
RegisterDesc* registerOne(ZdlAdapter& a, uint16_t gsType, CtEventCallback callback, void* context, uint32_t* status) {
  RegisterDesc* d = KvtZdlAllocateRegisterDescr(a, gsType);
  if (!d) {
    *status = 251;
    return nullptr;
  }
  d->regOverlapped.event = plat::createEvent("", false, false);
  if (!d->regOverlapped.event) {
    ZdlTrace("KvtZdlRegisterForCtEvent: Failed to CreateEvent Error=%x\n", plat::lastError());
    returnDescriptor(a, *d);
    *status = 248;
    return nullptr;
  }
  d->unregisterEvent = plat::createEvent("", false, false);
  if (!d->unregisterEvent) {
    ZdlTrace("KvtZdlRegisterForCtEvent: Failed to Create unRegisterEvent Error=%x\n", plat::lastError());
    closeEvent(d->regOverlapped.event);
    returnDescriptor(a, *d);
    *status = 248;
    return nullptr;
  }
  ZdlTrace("KvtZdlRegisterForCtEvent: Create unRegisterHandle=%x\n", ptr32(d->unregisterEvent));
  plat::StoreU16(d->regBlock, blk::kGsType, gsType);
  if (!sendControlOverlapped(a.mgmtHandle, cc::kRegisterCtEvent, d->regBlock, kControlBlockBytes, d->regBlock,
                             kControlBlockBytes, &d->regOverlapped)) {
    const uint32_t driverStatus = plat::LoadU32(d->regBlock, blk::kDriverStatus);
    ZdlTrace("KvtZdlRegisterForCtEvent: I/O Error=%x status=%x\n", plat::lastError(), driverStatus);
    closeEvent(d->regOverlapped.event);
    closeEvent(d->unregisterEvent);
    returnDescriptor(a, *d);
    // A refusal the driver gave no status for is still a refusal.
    *status = driverStatus != 0 ? driverStatus : 1;
    return nullptr;
  }
  zdlLockInit(d->lock);
  for (RecvReq& r : d->recvReqs) d->freeQueue.pushBack(&r);
  d->callback = callback;
  d->context = context;
  d->device = a.mgmtHandle;
  d->waitEvent = plat::createEvent("", false, false);
  if (d->waitEvent) d->recvThread = plat::createThread([d] { return KvtZdlRcvRequestThread(d); });
  if (!d->recvThread) {
    ZdlTrace(d->waitEvent ? "KvtZdlRegisterForCtEvent: Failed to CreateThread Error=%x\n"
                          : "KvtZdlRegisterForCtEvent: Failed to CreateEvent Error=%x\n",
             plat::lastError());
    // The driver took the registration: it is undone as unregistering does.
    cancelRegistrationRequest(*d);
    closeHandles(*d);
    returnDescriptor(a, *d);
    *status = 248;
    return nullptr;
  }
  // The release stops and joins the thread before it frees the board.
  d->workerId = workersOf(a).add([d] {
    d->owner->closing = 1;
    KvtZdlCancelReceive(*d);
    stopReceiveThread(*d);
  });
  *status = 0;
  return d;
}

void unregisterOne(ZdlAdapter& a, RegisterDesc& d) {
  ZdlTrace("KvtZdlUnregisterCtEvent:Set UnRegisterFlag & call CancelReceive\n");
  d.flags |= kDescUnregistering;
  KvtZdlCancelReceive(d);
  plat::sleepMs(kUnregisterPauseMs);
  ZdlTrace("KvtZdlUnregisterCtEvent: Wait for RcvRequestThread to finish %x\n", ptr32(&d));
  // It leaves after it has signalled UnRegisterEvent; waiting for the
  // thread itself means nothing touches the descriptor once it is free.
  stopReceiveThread(d);
  workersOf(a).remove(d.workerId);
  if (d.unregisterEvent) plat::resetEvent(d.unregisterEvent);
  closeHandles(d);
  cancelRegistrationRequest(d);
  ZdlLockGuard guard(a.lock);
  if (d.list == &a.registered) a.registered.remove(&d);
  ZdlTrace("KvtZdlUnregisterCtEvent:FreeSynchObject %x\n", ptr32(&d));
  zdlLockDelete(d.lock);
  a.freeList.pushBack(&d);
}

// The registrations a response may belong to: the one of its GS type, and
// in wildcard mode every one (each registered for every GS type).
std::vector<RegisterDesc*> registrationsFor(ZdlAdapter& a, uint16_t gsType) {
  std::vector<RegisterDesc*> out;
  ZdlLockGuard guard(a.lock);
  for (RegisterDesc* d = a.registered.head; d; d = d->next)
    if (d->gsType == gsType || d->gsType == kEveryGsType) out.push_back(d);
  a.lastStatus = out.empty() ? 4 : 0;
  return out;
}

int mapCtInfoCode(int32_t rc) {
  switch (rc) {
    case cmd::kTimeout:
      ZdlTrace("KvtZdlSendMgmtCmd: error= GETCTINFO_RETVAL_TIMEOUT (%xh) \n", rc);
      return 254;
    case cmd::kNotAvailable:
      ZdlTrace("KvtZdlSendMgmtCmd: error= GETCTINFO_RETVAL_NOTAVAIL (%xh) \n", rc);
      return 254;
    case cmd::kInvalidRequest:
      ZdlTrace("KvtZdlSendMgmtCmd: error= GETCTINFO_RETVAL_INVALIDREQ (%xh) \n", rc);
      return 249;
    case cmd::kDataOverrun:
      ZdlTrace("KvtZdlSendMgmtCmd: error= GETCTINFO_RETVAL_DATAOVERRUN (%xh) \n", rc);
      return 255;
    default:
      ZdlTrace("KvtZdlSendMgmtCmd: error= Unknown status (%xh) \n", rc);
      return -1;
  }
}

}  // namespace

void KvtZdlCancelReceive(RegisterDesc& d) {
  {
    ZdlLockGuard guard(d.lock);
    if (!d.pendingRecvReq.moveAllTo(d.freeQueue)) ZdlTrace("KvtZdlCancelReceive: PendingRecvReq Empty %x\n", ptr32(&d));
    if (!d.waitRecvReq.moveAllTo(d.freeQueue)) ZdlTrace("KvtZdlCancelReceive: WaitRecvReq Empty %x\n", ptr32(&d));
    if (!d.inProgRecvReq.moveAllTo(d.freeQueue)) ZdlTrace("KvtZdlCancelReceive: InProgRecvReq Empty %x\n", ptr32(&d));
  }
  uint8_t block[kControlBlockBytes] = {};
  plat::StoreU16(block, blk::kGsType, d.gsType);
  if (!sendControl(d.device, cc::kCancelReceive, block, sizeof block, nullptr, 0)) {
    ZdlTrace("KvtZdlCancelReceive: IOCTL_ZDL_CANCEL_RECEIVE Error=%x %x\n", plat::lastError(),
             plat::LoadU32(block, blk::kDriverStatus));
    return;
  }
  ZdlTrace("KvtZdlCancelReceive: Exit\n");
}

void closeRegistration(RegisterDesc& d) {
  d.flags |= kDescUnregistering;
  if (d.flags & kDescWaitingForReceive) ZdlTrace("KvtZdlClose: Set Wait Event\n");
  KvtZdlCancelReceive(d);
  stopReceiveThread(d);
  workersOf(*d.owner).remove(d.workerId);
  if (d.recvThread) ZdlTrace("KvtZdlClose: Close RecvRequestThread\n");
  if (d.waitEvent) ZdlTrace("KvtZdlClose: Close Event Handle\n");
  if (d.unregisterEvent) ZdlTrace("KvtZdlClose: Close UnRegister Handle\n");
  closeHandles(d);
  cancelRegistrationRequest(d);
}

}  // namespace zdl

using namespace zdl;

KVT_EXPORT void* KvtZdlRegisterForCTEvents(uint32_t board, uint16_t gsType, ZDL_CtEventCallback callback,
                                           void* context, uint32_t* status) {
  uint32_t ignored = 0;
  if (!status) status = &ignored;
  ZdlTrace("KvtZdlRegisterForCtEvent: board=%x GsType=%x\n", board, gsType);
  *status = 0;
  ZdlAdapter* a = board < kMaxBoards ? adapterOf(board) : nullptr;
  if (!a) {
    *status = 7;
    return nullptr;
  }
  if (!callback) {
    *status = 1;
    return nullptr;
  }
  if (a->closing) {
    *status = 6;
    return nullptr;
  }
  {
    ZdlLockGuard guard(a->lock);
    if (a->wildcard) {
      ZdlTrace("KvtZdlRegisterForCtEvent: Already Register as WildCard\n");
      *status = 251;
      return nullptr;
    }
    if (gsType == kEveryGsType) {
      if (!a->registered.empty()) {
        ZdlTrace("KvtZdlRegisterForCtEvent: Gstype Already Exists\n");
        *status = 251;
        return nullptr;
      }
      a->wildcard = 1;
    }
  }
  const uint32_t count = gsType == kEveryGsType ? kRegisterDescsPerBoard : 1;
  RegisterDesc* last = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    // Registrations made before a failure stay registered.
    last = registerOne(*a, gsType, callback, context, status);
    if (last) continue;
    if (i == 0 && gsType == kEveryGsType) {
      // Nothing was registered: the board is not left in wildcard mode
      // with nothing to unregister.
      ZdlLockGuard guard(a->lock);
      a->wildcard = 0;
    }
    return nullptr;
  }
  return gsType == kEveryGsType ? static_cast<void*>(a) : static_cast<void*>(last);
}

KVT_EXPORT int KvtZdlUnregisterForCTEvents(uint32_t adapterNumber, void* handle) {
  ZdlTrace("KvtZdlUnregister: AdapterNum=%d, EventId=0x%x\n", adapterNumber, ptr32(handle));
  ZdlAdapter* a = adapterOf(adapterNumber);
  if (!a) return 7;
  bool wildcard;
  {
    ZdlLockGuard guard(a->lock);
    if (a->registered.empty()) return 4;
    wildcard = a->wildcard;
  }
  if (wildcard) {
    // Every registration of the board ends, however many a partial
    // wildcard registration made.
    for (;;) {
      RegisterDesc* d;
      {
        ZdlLockGuard guard(a->lock);
        d = a->registered.head;
      }
      if (!d) break;
      unregisterOne(*a, *d);
    }
  } else {
    auto* d = static_cast<RegisterDesc*>(handle);
    {
      ZdlLockGuard guard(a->lock);
      const bool ours = d >= a->descs && d < a->descs + kRegisterDescsPerBoard && d->list == &a->registered;
      if (!ours) return 4;
    }
    unregisterOne(*a, *d);
  }
  {
    ZdlLockGuard guard(a->lock);
    a->wildcard = 0;
  }
  ZdlTrace("**KvtZdlUnregisterCtEvent: adapter=%x Exit\n", adapterNumber);
  return 0;
}

KVT_EXPORT int KvtZdlSendMgmtResponse(uint32_t adapterNumber, const uint8_t* response, uint32_t responseLength,
                                      uint32_t tag) {
  ZdlTrace("KvtZdlSendMgmtResponse\n");
  ZdlAdapter* a = adapterOf(adapterNumber);
  if (!a) return 7;
  if (!response || responseLength <= cmd::kGsTypeByte) return 4;  // no GS type to answer for
  const uint16_t gsType = response[cmd::kGsTypeByte];
  std::vector<RegisterDesc*> candidates = registrationsFor(*a, gsType);
  if (candidates.empty()) {
    ZdlTrace("KvtZdlSendMgmtResponse: GsType Not Registered\n");
    return 4;
  }
  RegisterDesc* d = nullptr;
  RecvReq* r = nullptr;
  for (RegisterDesc* c : candidates) {
    ZdlLockGuard guard(c->lock);
    for (RecvReq* q = c->waitRecvReq.head; q; q = q->next) {
      if (plat::LoadU32(q->block, rcv::kTag) != tag) continue;
      c->waitRecvReq.remove(q);
      d = c;
      r = q;
      break;
    }
    if (r) break;
  }
  if (!r) {
    ZdlTrace("KvtZdlSendMgmtResponse: Invalid Tag\n");
    return 250;
  }
  uint8_t block[kControlBlockBytes] = {};
  const uint64_t address = reinterpret_cast<uintptr_t>(response);
  plat::StoreU16(block, blk::kGsType, d->gsType);
  plat::StoreU32(block, blk::kTag, tag);
  plat::StoreU32(block, blk::kAddress, static_cast<uint32_t>(address));
  plat::StoreU32(block, blk::kLength, responseLength);
  std::memcpy(block + blk::kAddress64, &address, 8);
  int result = 0;
  if (!sendControl(a->mgmtHandle, cc::kSendMgmtRsp, block, sizeof block, nullptr, 0)) {
    ZdlTrace("KvtZdlSendMgmtResp: IO failed 0x%x(%d), AdapterNum=%d, tag=%x status=%x\n", plat::lastError(),
             plat::lastError(), adapterNumber, tag, plat::LoadU32(block, blk::kDriverStatus));
    result = -1;
  }
  // Sent or refused, the receive request is free again.
  ZdlLockGuard guard(d->lock);
  d->freeQueue.pushBack(r);
  if (d->flags & kDescWaitingForReceive) {
    d->flags &= ~kDescWaitingForReceive;
    plat::setEvent(d->waitEvent);
  }
  return result;
}

KVT_EXPORT int KvtZdlSendMgmtCommand(uint32_t board, const uint8_t* remoteWwn, const uint8_t* request,
                                     uint32_t requestLength, uint8_t* response, uint32_t* responseLength,
                                     uint32_t timeoutSeconds) {
  if (!remoteWwn || !responseLength || (requestLength > 0 && !request)) return -1;
  const uint32_t capacity = *responseLength;
  if (capacity > 0 && !response) return -1;
  const size_t total = size_t{requestLength} + cmd::kExtra;
  ZdlTrace("KvtZdlSendMgmtCommand: board=%x cmdSize=%x rspSize=%x bufSize=%x\n", board, requestLength, capacity,
           static_cast<uint32_t>(total));
  Request buf(total, cc::kCtPassThrough, srb::kHbaApiSignature);
  if (!buf.ok()) {
    ZdlTrace("**KvtZdlSendMgmtCommand: Insufficent resources\n");
    return 252;
  }
  buf.setTimeout(timeoutSeconds ? timeoutSeconds : cmd::kDefaultTimeout);
  buf.setU32(cmd::kDestination, 0);  // the remote port is named by WWN
  buf.setU32(cmd::kRequestLength, requestLength);
  buf.setU32(cmd::kCapacity, capacity);
  std::memcpy(buf.data() + cmd::kWwn, remoteWwn, 8);
  if (requestLength > 0) std::memcpy(buf.data() + cmd::kRequest, request, requestLength);
  ZdlAdapter* a = board < kMaxBoards ? adapterOf(board) : nullptr;
  if (!a) return 7;
  const uint8_t* w = remoteWwn;
  ZdlTrace("KvtZdlSendMgmtCommand: wwn=%02x%02x%02x%02x%02x%02x%02x%02x\n", w[0], w[1], w[2], w[3], w[4], w[5], w[6],
           w[7]);
  // Only the CT header: the rest of a management block can carry user and
  // host names, digests and credentials.
  ZdlTraceDump(buf.data() + cmd::kRequest, std::min(requestLength, cmd::kCtHeaderBytes));

  const bool ok = a->transportType == 0
                      ? buf.send(a->scsiHandle)
                      : sendControl(a->mgmtHandle, cc::kSendMgmtCmd, buf.data(), buf.size(), buf.data(), buf.size());
  buf.setU32(cmd::kRequestLength, requestLength);
  *responseLength = 0;
  if (!ok) {
    if (plat::lastError() == plat::err::kIoPending) ZdlTrace("KvtZdlSendMgmtCmd: error=IO_PENDING\n");
    ZdlTrace("KvtZdlSendMgmtCmd: IO_Failed, Err=%x\n", plat::lastError());
    return -1;
  }
  const auto rc = static_cast<int32_t>(buf.returnCode());
  ZdlTrace("KvtZdlSendMgmtCommand: rtnCode=%x rtnLength=%x rspSize=%x\n", rc, rc > 0 ? rc : 0, capacity);
  int result = 0;
  if (rc > 0) {
    uint32_t length = static_cast<uint32_t>(rc);
    if (length > capacity) {
      ZdlTrace("KvtZdlSendMgmtCmd: ReturnLength=%x is bigger than rspSize\n", length);
      length = capacity;
    }
    // Never more than the response area holds, whatever the driver says.
    length = std::min(length, cmd::kResponseArea);
    if (length > 0) std::memcpy(response, buf.data() + cmd::kRequest + requestLength, length);
    *responseLength = length;
  } else {
    result = mapCtInfoCode(rc);
  }
  ZdlTrace("KvtZdlSendMgmtCommand: Exit status=%x\n", result);
  return result;
}

// The transport type of a board as the management library reads it: 0 for
// a board of the port driver, 2 for the miniport family.
KVT_EXPORT int KvtZdlQueryDriverType(uint32_t adapterNumber) {
  ZdlTrace("KvtZdlQueryDriverType: adapter=%x\n", adapterNumber);
  if (!validBoard(adapterNumber)) return 1;
  ZdlAdapter* a = boardTable()->adapters[adapterNumber];
  if (!a) return -1;
  return boardEntry(adapterNumber).driverKind == kDriverKindPort ? 0 : a->transportType;
}
