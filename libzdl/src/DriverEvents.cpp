// Registration for driver events. Each registration takes one of the
// board's four slots and runs a thread: dump events are armed at
// registration, polled every 30 s and disarmed at unregistration;
// temperature events are polled every 5 s; RSCN registrations run the
// threads of RscnEvents.cpp. A slot's notify event wakes its thread early.
//
// An event id names the board and the slot and is checked on use. An
// unregistration waits until the slot's thread has ended, so no callback
// runs once it has returned; made from inside the slot's own callback it
// only asks the thread to end, and the thread is joined later (the next
// registration or unregistration on the board, or the release). A
// registration still being made (its first callback, its thread starting)
// is not ended by an unregistration that runs meanwhile.
#include "DriverEvents.h"

#include <cstdio>
#include <string>

#include "Request.h"
#include "RscnEvents.h"
#include "Trace.h"
#include "plat/export.h"
#include "plat/types.h"

namespace zdl::events {

namespace {

constexpr uint32_t kPollRequestSize = 36;
constexpr uint32_t kOffEventWord = 28;
constexpr uint32_t kOffTemperature = 32;
constexpr uint32_t kDumpPoll = 0, kDumpArm = 1, kDumpDisarm = 2;
constexpr uint32_t kDumpPendingBits = 0xF0000000u;  // bit 31 or any of 28-30
constexpr uint32_t kTemperatureNotSupported = 0xFFFFFFFFu;
constexpr uint32_t kDumpPollMs = 30000;
constexpr uint32_t kTemperaturePollMs = 5000;
constexpr uint32_t kEventIdTag = 0x00EE0000u;

thread_local const DrvEventReg* t_slot = nullptr;

uint32_t eventIdOf(uint32_t board, uint32_t slot) { return kEventIdTag | board << 8 | (slot + 1); }

// The slot an id names on the board; false for an id of no slot of it.
bool slotOfEventId(uint32_t board, uint32_t id, uint32_t* slot) {
  if ((id & 0xFFFF0000u) != kEventIdTag || ((id >> 8) & 0xFF) != board) return false;
  const uint32_t n = id & 0xFF;
  if (n < 1 || n > kDrvEventSlots) return false;
  *slot = n - 1;
  return true;
}

bool isTemperatureType(uint32_t type) { return type >= ZDL_TEMPERATURE_CRITICAL && type <= ZDL_TEMPERATURE_NORMAL; }

// One event request on the board's SCSI port device; false when it could
// not be sent.
bool sendEventRequest(uint32_t board, uint32_t word, Request& req) {
  if (!req.ok()) return false;
  req.setU32(kOffEventWord, word);
  return req.send(boardEntry(board).scsiHandle);
}

void closeAndClear(plat::Handle& h) {
  if (h) plat::closeHandle(h);
  h = nullptr;
}

// Wait for the notify event (at most 'ms'), then tell whether the thread
// is asked to leave; the flag is cleared as it leaves.
bool waitAndCheckStop(uint32_t board, DrvEventReg& slot, uint32_t ms) {
  plat::waitForSingleObject(slot.notifyEvent, ms);
  plat::resetEvent(slot.notifyEvent);
  ZdlLockGuard guard(boardEntry(board).eventLock);
  if (!slot.stopFlag) return false;
  slot.stopFlag = 0;
  return true;
}

uint32_t LibZdlDumpEventThread(uint32_t board, DrvEventReg* slotPtr) {
  DrvEventReg& slot = *slotPtr;
  setCurrentSlot(&slot);
  ZdlTrace("LibZdlDumpEventThread\n");
  const auto callback = reinterpret_cast<ZDL_DumpEventCallback>(slot.callback);
  do {
    Request req(kPollRequestSize, cc::kDrvDumpEvent);
    if (!sendEventRequest(board, kDumpPoll, req)) {
      ZdlTrace("IOCTL_ZKX900_DRVDUMP_EVENT POLLED Failed Error=0x%08X\n", plat::lastError());
    } else if (req.returnCode() == 0 && (req.u32(kOffEventWord) & kDumpPendingBits)) {
      ZdlTrace("LibZdlDumpEventThread - Call callback: data=%x\n", req.u32(kOffEventWord));
      callback(board);
    }
  } while (!waitAndCheckStop(board, slot, kDumpPollMs));
  ZdlTrace("LibZdlDumpEventThread - Exit\n");
  return 0;
}

uint32_t LibZdlTempEventThread(uint32_t board, DrvEventReg* slotPtr) {
  DrvEventReg& slot = *slotPtr;
  setCurrentSlot(&slot);
  const auto callback = reinterpret_cast<ZDL_TemperatureEventCallback>(slot.callback);
  bool notSupportedTraced = false;
  do {
    Request req(kPollRequestSize, cc::kTemperatureEvent);
    if (!sendEventRequest(board, 0, req)) {
      ZdlTrace("IOCTL_ZKX900_TEMPERATURE_EVENT Poll Temperature Event Failed 0x%08X\n", plat::lastError());
      continue;
    }
    const uint32_t type = req.u32(kOffEventWord), temperature = req.u32(kOffTemperature);
    if (type == kTemperatureNotSupported) {
      if (!notSupportedTraced) ZdlTrace("LibZdlTempEventThread: Temperature Event not supported\n");
      notSupportedTraced = true;
    } else if (isTemperatureType(type)) {
      ZdlTrace("LibZdlTempEventThread - Call callback Type=%x Temp=0x%x\n", type, temperature);
      callback(board, type, temperature);
    }
  } while (!waitAndCheckStop(board, slot, kTemperaturePollMs));
  ZdlTrace("LibZdlTempEventThread - Exit\n");
  return 0;
}

void freeSlot(uint32_t board, DrvEventReg& slot) {
  ZdlLockGuard guard(boardEntry(board).eventLock);
  slot.eventMask = 0;
  slot.registering = false;
}

// The first request of a dump or temperature registration: false when it
// refuses the registration. A pending temperature event is called back.
bool firstRequest(uint32_t board, uint32_t mask, ZDL_DriverEventCallback callback) {
  const uint32_t code = mask == ZDL_EVENT_DRIVER_DUMP ? cc::kDrvDumpEvent : cc::kTemperatureEvent;
  Request req(kPollRequestSize, code);
  if (!sendEventRequest(board, mask == ZDL_EVENT_DRIVER_DUMP ? kDumpArm : 0, req)) {
    ZdlTrace("ZdlRegisterForEvent: I/O Error=%x status=0x%x\n", plat::lastError(), req.ok() ? req.returnCode() : 0);
    return false;
  }
  if (req.returnCode() == 1) {
    ZdlTrace("ZdlRegisterForEvent Error - Invalid DumpEvent\n");
    return false;
  }
  if (mask != ZDL_EVENT_TEMPERATURE) return true;
  ZdlTrace("io=%x io.data=%x\n", req.returnCode(), req.u32(kOffEventWord));
  std::string words;
  for (uint32_t off = 0; off < kPollRequestSize; off += 4) {
    char w[16];
    std::snprintf(w, sizeof w, " %x", req.u32(off));
    words += w;
  }
  ZdlTrace("%s\n", words.c_str());
  const uint32_t type = req.u32(kOffEventWord), temperature = req.u32(kOffTemperature);
  if (type == kTemperatureNotSupported) {
    ZdlTrace("ZdlRegisterForEvent: Register for Temperature Event Not Supported\n");
    return false;
  }
  if (isTemperatureType(type)) {
    ZdlTrace("ZDL_RegisterForEvent - Call callback Type=%x Temp=0x%x\n", type, temperature);
    reinterpret_cast<ZDL_TemperatureEventCallback>(callback)(board, type, temperature);
  }
  return true;
}

plat::Handle startWork(uint32_t board, uint32_t mask, uint32_t outSize, DrvEventReg& slot) {
  DrvEventReg* s = &slot;
  switch (mask) {
    case ZDL_EVENT_DRIVER_DUMP:
      return plat::createThread([board, s] { return LibZdlDumpEventThread(board, s); });
    case ZDL_EVENT_TEMPERATURE:
      return plat::createThread([board, s] { return LibZdlTempEventThread(board, s); });
    case ZDL_EVENT_PORT_RSCN:
      return rscn::WmiRegisterPortRscn(board, outSize, slot);
    default:
      return rscn::WmiRegisterVPortRscn(board, outSize, slot);
  }
}

void endSlot(uint32_t board, uint32_t index);

// Join the thread of a slot ended from its own callback.
void reapSlot(uint32_t board, uint32_t index) {
  BoardEntry& e = boardEntry(board);
  DrvEventReg& slot = e.eventRegs[index];
  plat::Handle thread = nullptr, notify = nullptr;
  uint64_t workerId = 0;
  {
    ZdlLockGuard guard(e.eventLock);
    if (!slot.ownStop || onThreadOf(slot)) return;
    slot.ownStop = false;
    thread = slot.thread;
    notify = slot.notifyEvent;
    workerId = slot.workerId;
  }
  if (thread) plat::waitForSingleObject(thread, plat::kInfinite);
  closeAndClear(thread);
  closeAndClear(notify);
  boardTable()->workers[board].remove(workerId);
  ZdlLockGuard guard(e.eventLock);
  slot.thread = slot.notifyEvent = nullptr;
  slot.workerId = 0;
}

// Unregister one slot: disarm a dump event, stop the thread and wait for
// it (not from its own thread), close its handles.
void endSlot(uint32_t board, uint32_t index) {
  BoardEntry& e = boardEntry(board);
  DrvEventReg& slot = e.eventRegs[index];
  uint32_t mask;
  {
    ZdlLockGuard guard(e.eventLock);
    mask = slot.eventMask;
    if (mask == 0 || slot.stopFlag || slot.registering) return;
  }
  const bool own = onThreadOf(slot);
  if (mask == ZDL_EVENT_DRIVER_DUMP) {
    Request req(kPollRequestSize, cc::kDrvDumpEvent);
    sendEventRequest(board, kDumpDisarm, req);  // a refused disarm is not reported
  }
  if (mask == ZDL_EVENT_PORT_RSCN || mask == ZDL_EVENT_VPORT_RSCN) {
    rscn::WmiUnRegisterRscn(slot);
  } else {
    {
      ZdlLockGuard guard(e.eventLock);
      slot.eventMask = 0;
      slot.stopFlag = 1;
      if (slot.notifyEvent) {
        ZdlTrace("ZDL_unRegisterForEvent - Set flag and wait\n");
        plat::setEvent(slot.notifyEvent);
      }
    }
    if (!own && slot.thread) plat::waitForSingleObject(slot.thread, plat::kInfinite);
  }
  if (own) {
    slot.ownStop = true;
    return;
  }
  ZdlTrace("ZDL_unRegisterForEvent - Close EventThreadHandle\n");
  boardTable()->workers[board].remove(slot.workerId);
  ZdlLockGuard guard(e.eventLock);
  closeAndClear(slot.notifyEvent);
  closeAndClear(slot.thread);
  slot.workerId = 0;
}

}  // namespace

void setCurrentSlot(const DrvEventReg* slot) { t_slot = slot; }
bool onThreadOf(const DrvEventReg& slot) { return t_slot == &slot; }

void reapDriverEventThreads(uint32_t board) {
  if (!validBoard(board)) return;
  for (uint32_t i = 0; i < kDrvEventSlots; ++i) reapSlot(board, i);
}

}  // namespace zdl::events

using namespace zdl;
using namespace zdl::events;

KVT_EXPORT uint32_t ZDL_RegisterForEvent(uint32_t board, uint32_t mask, uint32_t type, uint32_t outSz,
                                         ZDL_DriverEventCallback callback, uint32_t context) {
  ZdlTrace("ZDL_RegisterForEvent: mask=%x outSz=%x\n", mask, outSz);
  if (!validBoard(board)) return 0;
  if (isPortDriverBoard(board)) {
    ZdlTrace("ZDL_RegisterForEvent: Op not supported by Port driver\n");
    return 0;
  }
  if (mask != ZDL_EVENT_PORT_RSCN && mask != ZDL_EVENT_DRIVER_DUMP && mask != ZDL_EVENT_TEMPERATURE &&
      mask != ZDL_EVENT_VPORT_RSCN) {
    ZdlTrace("ZDL_Event: mask not Supported %x\n", mask);
    return 0;
  }
  if (!callback) {
    ZdlTrace("ZDL_RegisterForEvent: no callback\n");
    return 0;
  }
  ZdlTrace("ZDL_RegisterForEvent board=%x mask=0x%x type=0x%x\n", board, mask, type);
  reapDriverEventThreads(board);
  BoardEntry& e = boardEntry(board);
  uint32_t index = kDrvEventSlots;
  {
    ZdlLockGuard guard(e.eventLock);
    for (uint32_t i = 0; i < kDrvEventSlots; ++i) {
      const DrvEventReg& r = e.eventRegs[i];
      if (r.eventMask == mask) {
        ZdlTrace("ZdlRegisterForEvent: Already Registered, eventID=%x\n", eventIdOf(board, i));
        return eventIdOf(board, i);
      }
      if (r.eventMask != 0) {
        ZdlTrace("ZdlRegisterForEvent: Existed Registered eventType %x\n", r.eventMask);
      } else if (index == kDrvEventSlots && !r.thread) {
        index = i;
        ZdlTrace("ZdlRegisterForEvent: Free entry found %x\n", i);
      }
    }
    if (index == kDrvEventSlots) return 0;
    e.eventRegs[index].eventMask = mask;
    e.eventRegs[index].registering = true;
  }
  DrvEventReg& slot = e.eventRegs[index];
  slot.board = board;
  if ((mask == ZDL_EVENT_DRIVER_DUMP || mask == ZDL_EVENT_TEMPERATURE) && !firstRequest(board, mask, callback)) {
    freeSlot(board, slot);
    return 0;
  }
  slot.callback = callback;
  slot.context = context;
  slot.notifyEvent = plat::createEvent("", false, false);
  plat::Handle work = slot.notifyEvent ? startWork(board, mask, outSz, slot) : nullptr;
  if (!work) {
    const uint32_t error = plat::lastError();
    closeAndClear(slot.notifyEvent);
    freeSlot(board, slot);
    ZdlTrace("ZdlRegisterForEvent: Failed to Create Event Thread,  Error=0x%x\n", error);
    return 0;
  }
  // The release stops the thread before it frees the board.
  const uint64_t workerId = boardTable()->workers[board].add([board, index] {
    endSlot(board, index);
    reapSlot(board, index);
  });
  {
    ZdlLockGuard guard(e.eventLock);
    slot.thread = work;
    slot.workerId = workerId;
    slot.registering = false;
  }
  ZdlTrace("ZDL_RegisterForEvent success - EventId=%x\n", eventIdOf(board, index));
  return eventIdOf(board, index);
}

KVT_EXPORT uint32_t ZDL_unRegisterForEvent(uint32_t board, uint32_t eventId) {
  ZdlTrace("ZDL_unRegisterForEvent EventId=%x\n", eventId);
  if (!validBoard(board)) return 1;
  reapDriverEventThreads(board);
  BoardEntry& e = boardEntry(board);
  if (eventId != 0) {
    uint32_t index = 0;
    if (!slotOfEventId(board, eventId, &index)) {
      ZdlTrace("ZDL_unRegisterForEvent: Invalid EventId=%x\n", eventId);
      return 1;
    }
    bool registered;
    {
      ZdlLockGuard guard(e.eventLock);
      registered = e.eventRegs[index].eventMask != 0;
    }
    if (!registered) {
      ZdlTrace("ZDL_unRegisterForEvent: Already UnRegistered EventId=%x\n", eventId);
      return 0;
    }
    endSlot(board, index);
    return 0;
  }
  for (uint32_t i = 0; i < kDrvEventSlots; ++i) endSlot(board, i);
  return 0;
}
