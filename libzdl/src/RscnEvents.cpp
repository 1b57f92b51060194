#include "RscnEvents.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "DriverEvents.h"
#include "Trace.h"
#include "WmiDelivery.h"
#include "plat/bytes.h"
#include "plat/types.h"

namespace zdl::rscn {

namespace {

using wmi::QueuedEvent;

constexpr uint32_t kMinOutSize = 8;
constexpr uint32_t kMaxOutSize = 1024;
constexpr uint32_t kMinPayload = 8;
constexpr uint32_t kVPortCapacity = 256;
constexpr size_t kRscnWwpnOffset = offsetof(ZDL_RscnEventBlock, wwpn);
constexpr size_t kRscnPageCountOffset = offsetof(ZDL_RscnEventBlock, pageCount);
constexpr size_t kRscnPagesOffset = offsetof(ZDL_RscnEventBlock, pages);

// Exit codes of a thread that could not be set up.
enum ExitCode : uint32_t {
  kStopped = 0,
  kNoPortAttributes = 1,
  kNoDataEvent = 2,
  kNoNodeWwn = 3,  // also: the virtual ports' subscription failed
  kSwitchOnFailed = 4,
  kSubscribeFailed = 5,
};

// The start record: the creator's copy serves the handshake only.
// The start record. The thread clears 'slot' (and signals 'ready') once it
// is set up; the creator's record is not touched after that.
struct RscnThreadContext {
  std::atomic<DrvEventReg*> slot{nullptr};
  uint32_t board = 0;
  plat::Handle ready = nullptr;
  std::vector<ZDL_VPortEntry> vports;
};

// Every wait of the handshake, the thread's loop and the stop is bounded.
constexpr uint32_t kRscnWaitMs = 1000;

// The traces of a registration's start and of its thread, by kind (the
// physical port's or the virtual ports').
struct RscnTexts {
  const char* thread;          // the thread's name, before its other traces
  const char* noDataEvent;
  const char* tooSmall;        // the length
  const char* closing;
  const char* noConnection;    // the start's
  const char* badOutSize;      // the size
  const char* threadFailed;    // the exit code
};
constexpr RscnTexts kPortTexts = {"LibZdlRscnEventThread",
                                  "LibZdlRscnEventThread - thread context EventNotifyHandle is NULL",
                                  "LibZdlRscnEventThread - payload data too small. length = %d",
                                  "LibZdlRscnEventThread - Closing Thread ",
                                  "WmiRegisterPortRscn: wmiInitialize failed",
                                  "WmiRegisterPortRscn: invalid outsz value =%d",
                                  "WmiRegisterPortRscn - event thread failed to initialize.  exit code = %x"};
constexpr RscnTexts kVPortTexts = {"LibZdlVPortRscnEventThread",
                                   "LibZdlVPortRscnEventThread - thread context EventNotifyHandle is NULL",
                                   "LibZdlVPortRscnEventThread - payload data too small. length = %d",
                                   "LibZdlVPortRscnEventThread - Closing Thread ",
                                   "WmiRegisterVPortRscn: wmiInitialize failed",
                                   "WmiRegisterVPortRscn: invalid outsz value =%d",
                                   "WmiRegisterVPortRscn - event thread failed to initialize.  exit code = %x"};
const RscnTexts& textsOf(bool virtualPorts) { return virtualPorts ? kVPortTexts : kPortTexts; }

// The thread's own ELS sink (KvtWmiEventELS): the subscription's delivery
// thread decodes into it, the RSCN thread takes the queue.
struct RscnSink {
  uint32_t board = 0;
  plat::Handle dataEvent = nullptr;
  ZDL_Lock queueLock;
  wmi::EventQueue queue;
  wmi::RscnReassembly reassembly;  // delivery thread only
  uint64_t subscription = 0;
};

// Indicate of the sink: only RSCNs of the sink's board are queued (the
// thread reads every entry as an RSCN block, so other ELS kinds are
// dropped here).
void indicate(RscnSink& sink, const plat::wmi::Object& object, uint32_t count) {
  wmi::SdWmiEventInfo info;
  uint32_t board = 0;
  if (wmi::getDataFromWmiEvent(object, wmi::kEls, info, &board) != 0 || board != sink.board) {
    ZdlTrace("KvtWmiEventELS Indicate: RSCN not for this port wwn - objCnt= %d", count);
    return;
  }
  if (info.subCat != wmi::kRscn) {
    ZdlTrace("KvtWmiEventELS Indicate: subCategory %x dropped\n", info.subCat);
    return;
  }
  std::unique_ptr<QueuedEvent> event = sink.reassembly.add(board, info);
  if (!event) return;
  QueuedEvent* posted = event.get();
  uint32_t dropped;
  {
    ZdlLockGuard guard(sink.queueLock);
    dropped = sink.queue.push(std::move(event));
  }
  if (dropped) {
    if (dropped == 1) ZdlTrace("KvtWmiEventELS Indicate: RSCN queue full, RSCNs dropped board=%x\n", board);
    return;
  }
  plat::setEvent(sink.dataEvent);
  ZdlTrace("Post Rscn Event: hNotify = %xh, QData - %x ",
           static_cast<uint32_t>(reinterpret_cast<uintptr_t>(sink.dataEvent)),
           static_cast<uint32_t>(reinterpret_cast<uintptr_t>(posted)));
}

// RegisterPortRscnEvent: 0 subscribed, 1 failed, 3 bad board, 18 no table.
int RegisterPortRscnEvent(uint32_t board, RscnSink& sink) {
  if (!boardTable()) return 18;
  if (board >= boardCount()) {
    ZdlTrace("RegisterPortRscnEvent: Invalid board= %d", board);
    return 3;
  }
  auto count = std::make_shared<uint32_t>(0);
  RscnSink* s = &sink;
  sink.subscription =
      plat::wmi::subscribe(plat::wmi::kRootWmi, wmi::categoryRow(wmi::kEls)->query,
                           [s, count](const plat::wmi::Object& o) { indicate(*s, o, ++*count); });
  if (sink.subscription == 0) {
    ZdlTrace("RegisterPortRscnEvent: ELS failed");
    return 1;
  }
  return 0;
}

void cancelSink(RscnSink& sink) {
  if (sink.subscription) plat::wmi::unsubscribe(sink.subscription);
  sink.subscription = 0;
  sink.reassembly.clear();
}

std::unique_ptr<QueuedEvent> takeOldest(RscnSink& sink, const char* name) {
  uint32_t dropped;
  std::unique_ptr<QueuedEvent> oldest;
  {
    ZdlLockGuard guard(sink.queueLock);
    oldest = sink.queue.pop(&dropped);
  }
  if (dropped) ZdlTrace("%s - %u RSCNs dropped while the queue was full\n", name, dropped);
  return oldest;
}

// Deliver what the sink queued: physical-port threads what reached the
// port, virtual-port threads what reached another port (with its WWPN).
void drain(RscnSink& sink, DrvEventReg& slot, const uint8_t* portWwpn, bool virtualPorts) {
  const char* name = textsOf(virtualPorts).thread;
  // An unregistration from inside the callback ends the deliveries.
  while (!slot.stopFlag) {
    std::unique_ptr<QueuedEvent> event = takeOldest(sink, name);
    if (!event) return;
    const uint8_t* block = event->payload();
    const uint32_t pages = plat::LoadU32(block, kRscnPageCountOffset);
    uint32_t length = std::min<uint64_t>(uint64_t{pages} * 4, slot.outSize);
    length = std::min<uint32_t>(length, event->payloadBytes() - kRscnPagesOffset);
    if (length < kMinPayload) {
      ZdlTrace(textsOf(virtualPorts).tooSmall, length);
      continue;
    }
    const uint8_t* wwn = block + kRscnWwpnOffset;
    const bool physical = std::memcmp(wwn, portWwpn, 8) == 0;
    if (!virtualPorts && physical) {
      reinterpret_cast<ZDL_RscnEventCallback>(slot.callback)(sink.board, block + kRscnPagesOffset, length);
    } else if (virtualPorts && !physical) {
      ZDL_Wwn port;
      std::memcpy(port.wwn, wwn, 8);
      reinterpret_cast<ZDL_VPortRscnEventCallback>(slot.callback)(sink.board, port, block + kRscnPagesOffset,
                                                                  length);
    }
  }
}

// The ports running RSCN threads keep RSCN switched on for, by board (a
// port once per thread). Never destroyed: the unload stops the threads
// from an exit handler.
struct HeldPort {
  uint32_t board;
  std::array<uint8_t, 8> wwpn;
  bool is(uint32_t b, const uint8_t* w) const { return board == b && std::memcmp(wwpn.data(), w, 8) == 0; }
};
struct HeldPorts {
  std::mutex mu;
  std::vector<HeldPort> ports;
};
HeldPorts& heldPorts() {
  static HeldPorts* held = new HeldPorts();
  return *held;
}

void holdPort(uint32_t board, const uint8_t* wwpn) {
  HeldPort port{board, {}};
  std::memcpy(port.wwpn.data(), wwpn, 8);
  std::lock_guard<std::mutex> lock(heldPorts().mu);
  heldPorts().ports.push_back(port);
}

void releasePort(uint32_t board, const uint8_t* wwpn) {
  HeldPorts& held = heldPorts();
  std::lock_guard<std::mutex> lock(held.mu);
  auto it = std::find_if(held.ports.begin(), held.ports.end(), [&](const HeldPort& p) { return p.is(board, wwpn); });
  if (it != held.ports.end()) held.ports.erase(it);
}

// Switch RSCN on for each virtual port; failures are traced and the next
// port follows.
void switchVirtualPortsOn(uint32_t board, const std::vector<ZDL_VPortEntry>& vports) {
  for (const ZDL_VPortEntry& vp : vports) {
    uint8_t node[8];
    int st = wmi::WmiFindMatchingNodeId(board, vp.wwpn, node);
    if (st == 0) st = wmi::SD_WMIEventControl(board, vp.wwpn, node, wmi::kEls, wmi::kRscn, true);
    if (st != 0) ZdlTrace("LibZdlVPortRscnEventThread - RSCN on failed for a virtual port, status=%x\n", st);
  }
}

// Give up the thread's hold of a port and switch RSCN off for it unless
// another registration still needs it.
void releaseAndSwitchOff(uint32_t board, const uint8_t* wwpn, const char* name) {
  releasePort(board, wwpn);
  if (int st = RscnEventControl(board, wwpn)) ZdlTrace("%s - RSCN off failed, status=%x\n", name, st);
}

uint32_t rscnThread(RscnThreadContext* creator, bool virtualPorts) {
  const RscnTexts& texts = textsOf(virtualPorts);
  const char* name = texts.thread;
  DrvEventReg& slot = *creator->slot.load();
  const std::vector<ZDL_VPortEntry> vports = creator->vports;  // the creator's copy goes with the handshake
  const plat::Handle ready = creator->ready;
  events::setCurrentSlot(&slot);
  const uint32_t board = slot.board;
  ZDL_HbaPortAttributes attrs;
  if (GetAdapterPortAttributes(board, 0, reinterpret_cast<uint8_t*>(&attrs)) != 0) return kNoPortAttributes;
  RscnSink sink;
  sink.board = board;
  sink.dataEvent = plat::createEvent("", false, false);
  if (!sink.dataEvent) {
    ZdlTrace("%s", texts.noDataEvent);
    return kNoDataEvent;
  }
  zdlLockInit(sink.queueLock);
  // The thread holds its ports from before it switches RSCN on for them:
  // an event registration of such a port that ends meanwhile leaves it on.
  auto hold = [&](bool take) {
    auto one = [&](const uint8_t* wwpn) { take ? holdPort(board, wwpn) : releasePort(board, wwpn); };
    if (!virtualPorts) return one(attrs.PortWWN);
    for (const ZDL_VPortEntry& vp : vports) one(vp.wwpn);
  };
  hold(true);
  auto fail = [&](uint32_t code) {
    hold(false);
    plat::closeHandle(sink.dataEvent);
    zdlLockDelete(sink.queueLock);
    return code;
  };
  if (virtualPorts) {
    switchVirtualPortsOn(board, vports);
    if (RegisterPortRscnEvent(board, sink) != 0) return fail(kNoNodeWwn);
  } else {
    uint8_t node[8];
    if (wmi::WmiFindMatchingNodeId(board, attrs.PortWWN, node) != 0) return fail(kNoNodeWwn);
    if (wmi::SD_WMIEventControl(board, attrs.PortWWN, node, wmi::kEls, wmi::kRscn, true) != 0)
      return fail(kSwitchOnFailed);
    if (RegisterPortRscnEvent(board, sink) != 0) {
      ZdlTrace("LibZdlRscnEventThread - failed to register for WMI RSCN event ");
      return fail(kSubscribeFailed);
    }
  }
  // Set up: the creator's record is not touched again.
  creator->slot.store(nullptr);
  plat::setEvent(ready);

  BoardEntry& e = boardEntry(board);
  bool waitFailed = false;
  for (;;) {
    const plat::Handle handles[2] = {slot.notifyEvent, sink.dataEvent};
    if (plat::waitForMultipleObjects(handles, 2, false, kRscnWaitMs) == plat::kWaitFailed) {
      ZdlTrace("%s - wait failed, error=%x\n", name, plat::lastError());
      waitFailed = true;
    }
    drain(sink, slot, attrs.PortWWN, virtualPorts);
    zdlLockEnter(e.eventLock);
    plat::resetEvent(slot.notifyEvent);
    if (slot.stopFlag || waitFailed) break;  // leaves holding the lock
    zdlLockLeave(e.eventLock);
  }
  ZdlTrace("%s", texts.closing);
  if (virtualPorts) {
    for (const ZDL_VPortEntry& vp : vports) releaseAndSwitchOff(board, vp.wwpn, name);
  } else {
    releaseAndSwitchOff(board, attrs.PortWWN, name);
  }
  cancelSink(sink);
  slot.stopFlag = 0;
  plat::closeHandle(sink.dataEvent);
  zdlLockDelete(sink.queueLock);
  zdlLockLeave(e.eventLock);
  return kStopped;
}

plat::Handle startRscnThread(uint32_t board, uint32_t outSize, DrvEventReg& slot, bool virtualPorts) {
  const RscnTexts& texts = textsOf(virtualPorts);
  if (wmi::WMIInitialize() != 0) {
    ZdlTrace("%s", texts.noConnection);
    return nullptr;
  }
  if (outSize < kMinOutSize || outSize > kMaxOutSize) {
    ZdlTrace(texts.badOutSize, outSize);
    return nullptr;
  }
  RscnThreadContext ctx;
  ctx.slot.store(&slot);
  ctx.board = board;
  if (virtualPorts) {
    std::vector<uint8_t> bytes(sizeof(ZDL_VPortList) + (kVPortCapacity - 1) * sizeof(ZDL_VPortEntry));
    auto* list = reinterpret_cast<ZDL_VPortList*>(bytes.data());
    list->count = kVPortCapacity;
    if (uint32_t st = ZDL_VPGetList(board, list)) {
      ZdlTrace("WmiRegisterVPortRscn: failed to get VP list, status =%xh", st);
      return nullptr;
    }
    ctx.vports.assign(list->entries, list->entries + std::min(list->count, kVPortCapacity));
  }
  slot.outSize = outSize;
  ctx.ready = plat::createEvent("", true, false);
  if (!ctx.ready) return nullptr;
  RscnThreadContext* record = &ctx;
  plat::Handle thread = plat::createThread([record, virtualPorts] { return rscnThread(record, virtualPorts); });
  if (!thread) {
    plat::closeHandle(ctx.ready);
    return nullptr;
  }
  // Handshake, 1000 ms at a time: the thread ended first (its exit code
  // tells why), or it cleared the record's slot (set up). Its ready event
  // ends a wait early, so a registration does not last a whole slice.
  const plat::Handle handles[2] = {thread, ctx.ready};
  bool ended = false;
  for (;;) {
    const uint32_t w = plat::waitForMultipleObjects(handles, 2, false, kRscnWaitMs);
    if (w == plat::kWaitObject0) {
      ended = true;
      break;
    }
    if (ctx.slot.load() == nullptr) break;
  }
  plat::closeHandle(ctx.ready);
  if (!ended) return thread;
  uint32_t code = 0;
  plat::getExitCodeThread(thread, &code);
  ZdlTrace(texts.threadFailed, code);
  plat::closeHandle(thread);
  return nullptr;
}

}  // namespace

plat::Handle WmiRegisterPortRscn(uint32_t board, uint32_t outSize, DrvEventReg& slot) {
  return startRscnThread(board, outSize, slot, false);
}

plat::Handle WmiRegisterVPortRscn(uint32_t board, uint32_t outSize, DrvEventReg& slot) {
  return startRscnThread(board, outSize, slot, true);
}

void WmiUnRegisterRscn(DrvEventReg& slot) {
  BoardEntry& e = boardEntry(slot.board);
  {
    ZdlLockGuard guard(e.eventLock);
    slot.stopFlag = 1;
    if (slot.notifyEvent) plat::setEvent(slot.notifyEvent);
  }
  // The thread clears the stop flag once it has let go of everything.
  if (!events::onThreadOf(slot) && slot.thread)
    while (slot.stopFlag != 0 && plat::waitForSingleObject(slot.thread, kRscnWaitMs) == plat::kWaitTimeout) {
    }
  ZdlLockGuard guard(e.eventLock);
  slot.eventMask = 0;
}

int RscnEventControl(uint32_t board, const uint8_t* wwpn) {
  if (board >= boardCount()) return 1;
  if (!boardTable()) return 16;
  uint8_t node[8];
  if (wmi::WmiFindMatchingNodeId(board, wwpn, node) != 0) return 3;
  if (eventState().sdRegCnt != 0) {
    ZdlLockGuard guard(eventState().boardRegLock[board]);
    const wmi::RegEvtInfo* record = wmi::findRecord(wmi::registrations(board), wwpn);
    if (record && (record->categoryMask & wmi::kEls) && (record->blocks[0].subMask & wmi::kRscn)) return 0;
  }
  if (rscnThreadHoldsPort(board, wwpn)) return 0;
  if (wmi::SD_WMIEventControl(board, wwpn, node, wmi::kEls, wmi::kRscn, false) != 0) {
    ZdlTrace("RscnEventControl: Disable event notification failed");
    return 1;
  }
  ZdlTrace("RscnEventControl: Success");
  return 0;
}

bool rscnThreadHoldsPort(uint32_t board, const uint8_t* wwpn) {
  HeldPorts& held = heldPorts();
  std::lock_guard<std::mutex> lock(held.mu);
  return std::any_of(held.ports.begin(), held.ports.end(), [&](const HeldPort& p) { return p.is(board, wwpn); });
}

}  // namespace zdl::rscn
