// The per-board in-band management object (ZDLADAPTER): allocated by the
// board scan for every accepted board, closed by the release. The in-band
// transport (registrations for CT events, receive threads, management
// commands) works on it; the scan and the release only create it, fill its
// handles and numbers, and tear down what is registered on it.
#pragma once
#include <atomic>
#include <cstdint>

#include "Device.h"
#include "Frame.h"
#include "plat/handles.h"

namespace zdl {

struct ZdlAdapter;

// Called on the registration's receive thread with: adapter number, GS type,
// received data, its length, the request's tag, the registration's context.
using CtEventCallback = void (*)(uint32_t, uint32_t, void*, uint32_t, uint32_t, void*);

// One registration for CT events of one GS type (0xFFFF: every GS type).
struct RegisterDesc {
  RegisterDesc* next = nullptr;
  RegisterDesc* prev = nullptr;
  uint16_t gsType = 0;
  CtEventCallback callback = nullptr;
  void* context = nullptr;
  ZdlAdapter* owner = nullptr;
  DeviceHandle device = kNoDevice;  // the board's management device
  plat::Handle recvThread = nullptr;
  plat::Handle waitEvent = nullptr;
  plat::Handle unregisterEvent = nullptr;
  ZDL_Lock lock;
  std::atomic<uint32_t> flags{0};  // bit 0: waiting for a free receive request; bit 1: unregistering
};

inline constexpr uint32_t kRegisterDescsPerBoard = 8;
inline constexpr uint32_t kDescWaitingForReceive = 0x1;
inline constexpr uint32_t kDescUnregistering = 0x2;

// A doubly linked list of descriptors with its head.
struct DescList {
  RegisterDesc* head = nullptr;
  RegisterDesc* tail = nullptr;
  void pushBack(RegisterDesc* d);
  void remove(RegisterDesc* d);
  RegisterDesc* popFront();
  bool empty() const { return head == nullptr; }
};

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
  uint8_t transportType = 0;  // 2 for every board the scan opened
};

// Its lists, the eight descriptors on the free list, its lock.
void InitZdlAdapter(ZdlAdapter& adapter);

// Release every in-band object: take the registrations off, wake and stop
// their receive threads, join them, close their handles, close the
// management device when it is a handle of its own, free the objects.
void KvtZdlClose();

// The in-band transport's cancel of a registration's pending receives.
void KvtZdlCancelReceive(RegisterDesc& desc);

}  // namespace zdl
