/*
 * Prepares a board's in-band object and, at release, takes down every such object in the board
 * table. The release marks an object as closing, drains its registered list one descriptor per
 * lock hold, and deletes the object once that list is empty.
 */
#include "ZdlAdapter.h"

#include "Boards.h"
#include "Trace.h"

namespace zdl {

void InitZdlAdapter(ZdlAdapter& adapter) {
  adapter.freeList = {};
  adapter.registered = {};
  for (RegisterDesc& d : adapter.descs) {
    d.owner = &adapter;
    adapter.freeList.pushBack(&d);
  }
  zdlLockInit(adapter.lock);
}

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
      closeRegistration(*desc);
    }
    // If both handles are equal the device stays open here, because the management side has no
    // handle of its own.
    if (adapter->mgmtHandle != adapter->scsiHandle) closeDevice(adapter->mgmtHandle);
    adapter->mgmtHandle = kNoDevice;
    delete adapter;
    table->adapters[slot] = nullptr;
  }
  ZdlTrace("KvtZdlClose: Exit\n");
}

}  // namespace zdl
