#include "ZdlAdapter.h"

#include "Boards.h"
#include "Trace.h"
#include "plat/export.h"
#include "zdl/zdl.h"

namespace zdl {

void DescList::pushBack(RegisterDesc* d) {
  d->next = nullptr;
  d->prev = tail;
  if (tail) {
    tail->next = d;
  } else {
    head = d;
  }
  tail = d;
}

void DescList::remove(RegisterDesc* d) {
  if (d->prev) {
    d->prev->next = d->next;
  } else {
    head = d->next;
  }
  if (d->next) {
    d->next->prev = d->prev;
  } else {
    tail = d->prev;
  }
  d->next = d->prev = nullptr;
}

RegisterDesc* DescList::popFront() {
  RegisterDesc* d = head;
  if (d) remove(d);
  return d;
}

void InitZdlAdapter(ZdlAdapter& adapter) {
  adapter.freeList = {};
  adapter.registered = {};
  for (RegisterDesc& d : adapter.descs) {
    d.owner = &adapter;
    adapter.freeList.pushBack(&d);
  }
  zdlLockInit(adapter.lock);
}

namespace {

void closeEventHandle(plat::Handle& h) {
  if (h) plat::closeHandle(h);
  h = nullptr;
}

// Wake, stop and join one registration's receive thread, then close its
// handles. The thread is joined before its object goes away, so it never
// touches freed memory.
void teardownRegistration(RegisterDesc& desc) {
  desc.flags |= kDescUnregistering;
  if (desc.flags & kDescWaitingForReceive) {
    ZdlTrace("KvtZdlClose: Set Wait Event\n");
    if (desc.waitEvent) plat::setEvent(desc.waitEvent);
  }
  if (desc.unregisterEvent) plat::setEvent(desc.unregisterEvent);
  KvtZdlCancelReceive(desc);
  if (desc.recvThread) {
    plat::waitForSingleObject(desc.recvThread, plat::kInfinite);
    ZdlTrace("KvtZdlClose: Close RecvRequestThread\n");
    closeEventHandle(desc.recvThread);
  }
  if (desc.waitEvent) {
    ZdlTrace("KvtZdlClose: Close Event Handle\n");
    closeEventHandle(desc.waitEvent);
  }
  if (desc.unregisterEvent) {
    ZdlTrace("KvtZdlClose: Close UnRegister Handle\n");
    closeEventHandle(desc.unregisterEvent);
  }
}

}  // namespace

void KvtZdlClose() {
  ZdlTrace("KvtZdlClose\n");
  BoardTable* table = boardTable();
  if (!table) return;
  for (uint32_t slot = 0; slot < kMaxBoards; ++slot) {
    ZdlAdapter* adapter = table->adapters[slot];
    if (!adapter) continue;
    adapter->closing = 1;
    for (;;) {
      RegisterDesc* desc;
      {
        ZdlLockGuard guard(adapter->lock);
        desc = adapter->registered.popFront();
      }
      if (!desc) break;
      ZdlTrace("KvtZdlClose Free PendingReg %x\n", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(desc)));
      // Outside the adapter lock: the receive thread takes it while it leaves.
      teardownRegistration(*desc);
    }
    if (adapter->mgmtHandle != adapter->scsiHandle) closeDevice(adapter->mgmtHandle);
    adapter->mgmtHandle = kNoDevice;
    delete adapter;
    table->adapters[slot] = nullptr;
  }
  ZdlTrace("KvtZdlClose: Exit\n");
}

// Nothing is pended with the driver until the in-band transport registers
// receives; it replaces this with the cancel request to the driver.
void KvtZdlCancelReceive(RegisterDesc&) {}

}  // namespace zdl

KVT_EXPORT int KvtZdlQueryDriverType(uint32_t adapterNumber) {
  using namespace zdl;
  ZdlTrace("KvtZdlQueryDriverType: adapter=%x\n", adapterNumber);
  if (!validBoard(adapterNumber)) return 1;
  ZdlAdapter* adapter = boardTable()->adapters[adapterNumber];
  if (!adapter) return -1;
  return adapter->transportType;
}
