// The per-board in-band management object (ZDLADAPTER): allocated by the
// board scan for every accepted board, closed by the release. The in-band
// transport (InBand.cpp: registrations for CT events, receive threads,
// management commands) works on it; the scan and the release only create
// it, fill its handles and numbers, and tear down what is registered on it.
#pragma once
#include <atomic>
#include <cstdint>

#include "Device.h"
#include "Frame.h"
#include "plat/handles.h"
#include "zdl/zdl.h"

namespace zdl {

struct ZdlAdapter;
struct RegisterDesc;

// Called on the registration's receive thread with: adapter number, GS type,
// received data, its length, the request's tag, the registration's context.
using CtEventCallback = ZDL_CtEventCallback;

// A doubly linked list with its head; each element knows the list it is on,
// so a queue change can tell where an element went meanwhile.
template <class T>
struct IntrusiveList {
  T* head = nullptr;
  T* tail = nullptr;
  void pushBack(T* e) {
    e->next = nullptr;
    e->prev = tail;
    (tail ? tail->next : head) = e;
    tail = e;
    e->list = this;
  }
  void remove(T* e) {
    (e->prev ? e->prev->next : head) = e->next;
    (e->next ? e->next->prev : tail) = e->prev;
    e->next = e->prev = nullptr;
    e->list = nullptr;
  }
  T* popFront() {
    T* e = head;
    if (e) remove(e);
    return e;
  }
  // Move every element to the end of 'to'; false when there was none.
  bool moveAllTo(IntrusiveList& to) {
    if (!head) return false;
    while (T* e = popFront()) to.pushBack(e);
    return true;
  }
  bool empty() const { return head == nullptr; }
};

// A receive request: the receive block (20-byte head: GS type, tag, length,
// status; then the 64 KiB data area) and the overlapped record of its
// notification.
inline constexpr uint32_t kReceiveBlockBytes = 65556;
struct RecvReq {
  RecvReq* next = nullptr;
  RecvReq* prev = nullptr;
  IntrusiveList<RecvReq>* list = nullptr;
  RegisterDesc* owner = nullptr;
  uint32_t reserved = 0;
  uint8_t block[kReceiveBlockBytes];
  plat::dev::Overlapped ov;
  bool pended = false;  // a notification of this record is outstanding with the driver
};
using RecvList = IntrusiveList<RecvReq>;

inline constexpr uint32_t kRecvReqsPerRegistration = 8;
inline constexpr uint32_t kControlBlockBytes = 28;

// One registration for CT events of one GS type (0xFFFF: every GS type).
struct RegisterDesc {
  RegisterDesc* next = nullptr;
  RegisterDesc* prev = nullptr;
  IntrusiveList<RegisterDesc>* list = nullptr;
  uint16_t gsType = 0;
  CtEventCallback callback = nullptr;
  void* context = nullptr;
  ZdlAdapter* owner = nullptr;
  RecvList freeQueue;
  RecvList pendingRecvReq;
  RecvList waitRecvReq;
  RecvList inProgRecvReq;
  RecvReq recvReqs[kRecvReqsPerRegistration];
  DeviceHandle device = kNoDevice;  // the board's management device
  plat::Handle recvThread = nullptr;
  plat::Handle waitEvent = nullptr;
  plat::Handle unregisterEvent = nullptr;
  ZDL_Lock lock;
  // The registration request, pending with the driver while registered.
  plat::dev::Overlapped regOverlapped;
  uint8_t regBlock[kControlBlockBytes] = {};
  std::atomic<uint32_t> flags{0};  // bit 0: waiting for a free receive request; bit 1: unregistering
  uint64_t workerId = 0;           // its entry in the board's workers
};

inline constexpr uint32_t kRegisterDescsPerBoard = 8;
inline constexpr uint32_t kDescWaitingForReceive = 0x1;
inline constexpr uint32_t kDescUnregistering = 0x2;

using DescList = IntrusiveList<RegisterDesc>;

struct ZdlAdapter {
  uint32_t adapterNumber = 0;
  uint32_t scsiPortNumber = 0;
  uint32_t lastStatus = 0;
  DescList freeList;
  DescList registered;
  RegisterDesc descs[kRegisterDescsPerBoard];
  DeviceHandle mgmtHandle = kNoDevice;
  DeviceHandle scsiHandle = kNoDevice;
  ZDL_Lock lock;
  std::atomic<uint8_t> closing{0};
  uint8_t wildcard = 0;
  uint8_t transportType = 0;  // 2 for every board the scan opened: requests go to the management device
};

// Its lists, the eight descriptors on the free list, its lock.
void InitZdlAdapter(ZdlAdapter& adapter);

// Release every in-band object: take the registrations off, wake and stop
// their receive threads, join them, close their handles, close the
// management device when it is a handle of its own, free the objects.
void KvtZdlClose();

// A registration's part of the release (KvtZdlClose): its receive thread
// stopped and joined, its handles closed, its driver requests cancelled.
void closeRegistration(RegisterDesc& desc);

// Return every receive request of a registration to its free queue and
// tell the driver, which completes the pended notifications.
void KvtZdlCancelReceive(RegisterDesc& desc);

}  // namespace zdl
