/*
 * Carries driver events from WMI to the callbacks registered with the library. A category's
 * subscription calls indicate, which decodes the object, joins multi-part RSCNs and puts the
 * result on a bounded queue; one event thread takes events off it and calls the callbacks with no
 * registration lock held. Events are matched to a board by the instance name that
 * SD_WMIEventControl stores, so that call has to come before a board's events can be recognised.
 * The shared state lives in one DeliveryState, each part under its own lock. Shutdown cancels the
 * subscriptions first and stops the thread afterwards.
 */
#include "WmiDelivery.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <string>

#include "Boards.h"
#include "LibState.h"
#include "Request.h"
#include "Trace.h"
#include "plat/bytes.h"
#include "plat/export.h"
#include "plat/handles.h"
#include "plat/types.h"

namespace zdl::wmi {

namespace {

using plat::wmi::CimType;
using plat::wmi::Object;
using plat::wmi::Value;

// A row's position is its category index. The same number selects the subscription slot and the
// block in a registration record and is packed into handles, where it has two bits, so positions
// must stay within 0 to 3.
const CategoryRow kRows[kCategories] = {
    {kEls, "KvtWmiSDELSEvent", "SELECT * FROM KvtWmiSDELSEvent", "SDELSEventControl", "ELS",
     "SD_RegisterForEvent: ELS failed", 64, 0x3F, 6},
    {kFabric, "KvtWmiSDFabricEvent", "SELECT * FROM KvtWmiSDFabricEvent", "SDFabricEventControl", "FABRIC",
     "SD_RegisterForEvent: FABRIC failed", 8, 0x07, 3},
    {kScsi, "KvtWmiSDSCSIEvent", "SELECT * FROM KvtWmiSDSCSIEvent", "SDSCSIEventControl", "SCSI",
     "SD_RegisterForEvent: SCSI failed", 128, 0x7F, 7},
    {kBoard, "KvtWmiSDBoardEvent", "SELECT * FROM KvtWmiSDBoardEvent", "SDBoardEventControl", "Board",
     "SD_RegisterForEvent: Board failed", 8, 0x07, 3},
};

constexpr const char kAdapterQuery[] = "SELECT * FROM MSFC_FCAdapterHBAAttributes";
constexpr const char kControlClass[] = "KvtWmiSDEventControl";

// The adapter instance table has one slot per board.
struct AdapterInstance {
  uint8_t nodeWwn[8] = {};
  std::string name;  // empty until the board's instance was met
};

// The state of the one event thread, under threadMu. A handle that is set means the thread has not
// been joined yet, even if it has already ended.
struct EventThread {
  plat::Handle handle = nullptr;
  // A request to close. startProcessIndicateDataThread can take it back until the thread sets
  // 'exiting'.
  bool closFlag = false;
  bool exiting = false;  // it saw closFlag and leaves; it takes no lock any more
};

// Everything the delivery keeps between calls. It is made on first use and
// never destroyed: the library's unload releases the boards (their
// registrations, reassemblies and adapter slots) from an exit handler that
// runs after the static objects of this file would be gone.
struct DeliveryState {
  std::mutex connectionMu;
  bool connected = false;

  // Guards the adapter slots, which SD_WMIEventControl writes while the WMI sink reads them to
  // find an event's board.
  std::mutex adapterMu;
  AdapterInstance adapters[kMaxBoards];

  std::mutex hookMu;
  AllocationHook hook;

  EventQueue queue;                                // under eventState().queueLock
  RscnReassembly reassembly[kMaxBoards];           // under eventState().reassemblyLock
  plat::Handle wake = nullptr;                     // made once, kept for the process

  uint64_t subscriptions[kCategories] = {};  // changed by the registration, one caller at a time

  RegList lists[kMaxBoards];  // each under its board's registration lock

  // The callback in flight: the handle whose callback runs on the event thread.
  std::mutex callMu;
  std::condition_variable callCv;
  // 0 means that no callback runs. A real handle is never 0, because kHandleTag is set in each.
  uint32_t calling = 0;

  std::mutex threadMu;
  EventThread thread;
};

DeliveryState& delivery() {
  static DeliveryState* state = new DeliveryState();
  return *state;
}

// ---- value reading ----

// An array of 8 unsigned bytes.
bool readWwn(const Object& o, const char* name, uint8_t* out) {
  // Longer arrays are accepted and cut to 8 bytes; on failure 'out' is not written.
  const Value* v = o.get(name);
  if (!v || !v->isArray || v->type != CimType::UInt8 || v->list.size() < 8) return false;
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(v->list[i]);
  return true;
}

bool readText(const Object& o, const char* name, std::string* out) {
  const Value* v = o.get(name);
  if (!v || v->isArray || v->type != CimType::String) return false;
  *out = v->s;
  return true;
}

// Reads a single number. Text values are refused even if they hold digits, and *out keeps its
// value on failure, so callers supply their own default.
bool readUnsigned(const Object& o, const char* name, uint64_t* out) {
  const Value* v = o.get(name);
  if (!v || v->isArray || v->empty() || v->type == CimType::String) return false;
  *out = v->u;
  return true;
}

// A parameter as the control class takes it: a text of an unsigned type.
Value unsignedText(uint32_t n) {
  Value v = Value::u32(n);
  v.s = std::to_string(n);
  return v;
}

// Object paths use the backslash as an escape character, so the name A\B has to be written as
// A\\B.
std::string doubledBackslashes(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\\') out += c;
  }
  return out;
}

bool readBoardNodeWwn(uint32_t board, uint8_t* out) {
  ZDL_HbaPortAttributes attrs;
  if (GetAdapterPortAttributes(board, 0, reinterpret_cast<uint8_t*>(&attrs)) != 0) return false;
  std::memcpy(out, attrs.NodeWWN, 8);
  return true;
}

// ---- the queue ----

void postEvent(const CategoryRow& row, std::unique_ptr<QueuedEvent> event) {
  // Queues an event and wakes the event thread. Tracing waits until the queue lock is released,
  // because a trace line may wait seconds for the log lock and would hold up the event thread.
  DeliveryState& d = delivery();
  uint32_t dropped;
  {
    ZdlLockGuard guard(eventState().queueLock);
    dropped = d.queue.push(std::move(event));
  }
  // Only the first drop of a run is traced here; takeHead reports the total once there is room
  // again.
  if (dropped == 1) ZdlTrace("%sEvent::Indicate: event queue full, events dropped\n", row.sinkName);
  // The wake event does not exist before the event thread is first started; until then events just
  // stay queued.
  if (dropped == 0 && d.wake) plat::setEvent(d.wake);
}

// ---- the category subscriptions ----

// Indicate of the sink of a category: decode, drop what the sink does not
// take, put RSCN parts together, queue the rest.
void indicate(uint32_t category, const Object& object) {
  // The row is used without a null test: subscribeCategory has already refused unknown categories
  // before it installs this sink.
  const CategoryRow& row = *categoryRow(category);
  SdWmiEventInfo info;
  uint32_t board = 0;
  if (getDataFromWmiEvent(object, category, info, &board) != 0) {
    ZdlTrace("%sEvent::Indicate: getDataFromWmiEvent failed\n", row.sinkName);
    return;
  }
  // The sub-category must be exactly one bit and one that the row accepts. A value of 3 overlaps
  // the masks but is two bits, so the index test refuses it.
  if (subCategoryIndex(info.subCat) < 0 || !(info.subCat & row.acceptedMask)) {
    ZdlTrace("%sEvent::Indicate: subCategory %x not supported\n", row.sinkName, info.subCat);
    return;
  }
  std::unique_ptr<QueuedEvent> event;
  if (category == kEls && info.subCat == kRscn) {
    // The lock covers the joining of parts, not the posting. No event is normal here, as after a
    // first or middle part, and failures are traced by the reassembly itself, so the return is
    // silent.
    ZdlLockGuard guard(eventState().reassemblyLock);
    event = delivery().reassembly[board].add(board, info);
    if (!event) return;
  } else {
    event = simpleEvent(board, category, info);
  }
  if (!event) {
    ZdlTrace("%sEvent::Indicate: malloc failed\n", row.sinkName);
    return;
  }
  postEvent(row, std::move(event));
}

// ---- the registrations ----

constexpr uint32_t kHandleTag = 0x40000000u;
constexpr uint32_t kRecordIds = 0x1000;

// ---- the callbacks in flight ----

thread_local bool t_onEventThread = false;

// Marks the callback as running. dispatch calls this while it still holds the board's registration
// lock, so whoever removes a record under that lock and then calls waitForCallbacksOf cannot miss
// a callback already chosen.
void beginCall(uint32_t handle) {
  std::lock_guard<std::mutex> lock(delivery().callMu);
  delivery().calling = handle;
}

// Clears the mark and wakes all waiters, since several threads may wait for the same handle.
void endCall() {
  DeliveryState& d = delivery();
  {
    std::lock_guard<std::mutex> lock(d.callMu);
    d.calling = 0;
  }
  d.callCv.notify_all();
}

// ---- the event thread ----

void callOne(uint32_t board, const uint8_t* wwn, QueuedEvent& event, ZDL_SdEventCallback callback, void* context) {
  // Runs one callback with no registration lock held. The data belongs to the event, which is
  // freed after dispatch, so a callback must copy whatever it wants to keep.
  ZDL_Wwn port;
  std::memcpy(port.wwn, wwn, 8);
  callback(board, port, event.category, event.subCategory, context, event.data());
  endCall();
}

// Looks up the receivers at delivery time, not when the event was queued: a registration removed
// in between gets nothing. A board event goes to all matching records, any other only to the
// record with the event's WWN.
void dispatch(QueuedEvent& event) {
  const int subIndex = subCategoryIndex(event.subCategory);
  if (subIndex < 0) {
    ZdlTrace("   ***Thread: this should not happen subCat=%x", event.subCategory);
    return;
  }
  const int catIndex = categoryIndex(event.category);
  if (catIndex < 0) {
    ZdlTrace("   ***Thread: unknown category=%x", event.category);
    return;
  }
  const uint32_t board = event.board;
  ZDL_Lock& lock = eventState().boardRegLock[board];
  RegList& list = delivery().lists[board];
  if (event.category != kBoard) {
    ZDL_SdEventCallback callback = nullptr;
    void* context = nullptr;
    {
      ZdlLockGuard guard(lock);
      RegEvtInfo* record = list.empty() ? nullptr : findRecord(list, event.wwn);
      if (!record) return;
      const RegEvtCategory& block = record->blocks[catIndex];
      const RegEvtEntry& entry = block.entries[subIndex];
      if (!(block.subMask & event.subCategory) || !entry.callback) return;
      // Callback and context are copied out under the lock, because the record may be gone once it
      // is released.
      callback = entry.callback;
      context = entry.context;
      beginCall(handleOf(board, *record, catIndex, subIndex));
    }
    callOne(board, event.wwn, event, callback, context);
    return;
  }
  // A board event reaches every record of the board registered for it,
  // each once, with the record's own port WWN.
  for (;;) {
    // The search restarts at the head of the list after each callback. The lock was released
    // meanwhile and the list may have changed, so an iterator could not be kept.
    ZDL_SdEventCallback callback = nullptr;
    void* context = nullptr;
    uint8_t wwn[8];
    {
      ZdlLockGuard guard(lock);
      auto it = std::find_if(list.begin(), list.end(), [](const auto& r) { return r->visited == 0; });
      if (it == list.end()) break;
      RegEvtInfo& record = **it;
      // Set before the registration test, so that a record without a callback for this event is
      // not found again and the loop ends.
      record.visited = 1;
      const RegEvtCategory& block = record.blocks[catIndex];
      if (!(block.subMask & event.subCategory) || !block.entries[subIndex].callback) continue;
      callback = block.entries[subIndex].callback;
      context = block.entries[subIndex].context;
      std::memcpy(wwn, record.wwn, 8);
      beginCall(handleOf(board, record, catIndex, subIndex));
    }
    callOne(board, wwn, event, callback, context);
  }
  ZdlLockGuard guard(lock);
  // Resets the marks for the next board event; a mark left at 1 would hide the record from it.
  for (auto& record : list) record->visited = 0;
}

// Takes the oldest event, or null when the queue is empty. The drop count is traced after the lock
// is released.
std::unique_ptr<QueuedEvent> takeHead() {
  DeliveryState& d = delivery();
  uint32_t dropped;
  std::unique_ptr<QueuedEvent> head;
  {
    ZdlLockGuard guard(eventState().queueLock);
    head = d.queue.pop(&dropped);
  }
  if (dropped) ZdlTrace("WmiSDEventThread: %u events dropped while the queue was full\n", dropped);
  return head;
}

// Throws away undelivered events and half-joined RSCNs when the thread ends. The two locks are
// taken one after the other, never together.
void freeQueueAndReassemblies() {
  {
    ZdlLockGuard guard(eventState().queueLock);
    delivery().queue.clear();
  }
  ZdlLockGuard guard(eventState().reassemblyLock);
  for (uint32_t board = 0; board < boardCount() && board < kMaxBoards; ++board) delivery().reassembly[board].clear();
}

// Every close request and every queued event signals the wake event; the
// wait still ends after a minute to look at the close flag again.
constexpr uint32_t kEventThreadWaitMs = 60000;

uint32_t WmiSDEventThread() {
  DeliveryState& d = delivery();
  t_onEventThread = true;
  for (;;) {
    // The queue is emptied before the close flag is looked at, so events already waiting are still
    // delivered after a close request.
    if (std::unique_ptr<QueuedEvent> event = takeHead()) {
      dispatch(*event);
      continue;
    }
    plat::waitForSingleObject(d.wake, kEventThreadWaitMs);
    // Resetting after the wait loses nothing: an event is pushed before the signal, so one that
    // arrives in between is found by the next takeHead, and the close flag is read below, after
    // the reset.
    plat::resetEvent(d.wake);
    std::lock_guard<std::mutex> lock(d.threadMu);
    if (d.thread.closFlag) {
      // Set under the same lock as the flag is read. From here on a start can no longer revive
      // this thread and has to join it.
      d.thread.exiting = true;
      break;
    }
  }
  freeQueueAndReassemblies();
  ZdlTrace("WmiSDEventThread: Exit\n");
  return 0;
}

}  // namespace

// ---- categories ----

const CategoryRow* categoryRow(uint32_t category) {
  const int i = categoryIndex(category);
  return i < 0 ? nullptr : &kRows[i];
}

int categoryIndex(uint32_t category) {
  for (int i = 0; i < static_cast<int>(kCategories); ++i)
    if (kRows[i].value == category) return i;
  return -1;
}

// Returns the bit number of a single-bit value: 1 gives 0, 4 gives 2, 0x40 gives 6. Zero, several
// bits or a higher bit give -1.
int subCategoryIndex(uint32_t subCategory) {
  for (int i = 0; i < 7; ++i)
    if (subCategory == (1u << i)) return i;
  return -1;
}

// ---- the connection and the switches ----

int WMIInitialize() {
  // The lock is held across the connect, so two first callers cannot both connect. A failure
  // leaves 'connected' false, and the next call tries again.
  DeliveryState& d = delivery();
  std::lock_guard<std::mutex> lock(d.connectionMu);
  if (d.connected) {
    ZdlTrace("WMIInitialize: Already Initialized ");
    return 0;
  }
  const plat::Status st = plat::wmi::connect(plat::wmi::kRootWmi);
  if (st != plat::err::kSuccess) {
    ZdlTrace("WMIInitialize: Could not connect. Error code = 0x%X\n", st);
    return 1;
  }
  d.connected = true;
  return 0;
}

// Finds the node WWN for a port WWN: first the board's physical port, then a virtual port through
// the driver. It returns 3 when the board cannot be read and 4 when the virtual port lookup fails;
// nodeWwn is written only on success.
int WmiFindMatchingNodeId(uint32_t board, const uint8_t* portWwn, uint8_t* nodeWwn) {
  ZDL_HbaPortAttributes attrs;
  if (GetAdapterPortAttributes(board, 0, reinterpret_cast<uint8_t*>(&attrs)) != 0) return 3;
  if (std::memcmp(attrs.PortWWN, portWwn, 8) == 0) {
    std::memcpy(nodeWwn, attrs.NodeWWN, 8);
    return 0;
  }
  ZDL_VPortAttributes vport{};
  vport.version = 2;
  if (ZDL_VPGetAttrib(board, portWwn, &vport) != 0) return 4;
  std::memcpy(nodeWwn, vport.wwnn, 8);
  return 0;
}

// Switches one sub-category on or off in the driver through the WMI instance whose node WWN
// matches. On the way it stores the board's own instance name, which getDataFromWmiEvent needs to
// assign events. Returns 0, 3 when no instance matches, or 1 for other failures.
int SD_WMIEventControl(uint32_t board, const uint8_t* portWwn, const uint8_t* nodeWwn, uint32_t category,
                       uint32_t subCategory, bool enable) {
  const CategoryRow* row = categoryRow(category);
  if (!row || !validBoard(board)) return 1;
  std::vector<Object> adapters;
  if (plat::wmi::query(plat::wmi::kRootWmi, kAdapterQuery, adapters) != plat::err::kSuccess) {
    ZdlTrace("SD_WMIEventControl: Query Instance failed. cannot get description of error");
    return 1;
  }
  // The board's own adapter instance is the one that carries its node WWN
  // (for a virtual port the matching instance is another one).
  uint8_t boardNode[8];
  // A failure here is not fatal: the board's slot is not refreshed, but the instance for nodeWwn
  // can still be found.
  const bool haveBoardNode = readBoardNodeWwn(board, boardNode);
  std::string match;
  bool found = false;
  for (size_t position = 0; position < adapters.size() && position < kMaxBoards; ++position) {
    const Object& o = adapters[position];
    uint8_t node[8];
    if (!readWwn(o, "NodeWWN", node)) {
      ZdlTrace("SD_WMIEventControl: get NodeName failed");
      return 1;
    }
    const bool boardsOwn = haveBoardNode && std::memcmp(node, boardNode, 8) == 0;
    // The first match wins, yet the loop goes on, since the board's own instance may come later in
    // the list. For a physical port both tests can pick the same instance.
    const bool wanted = !found && std::memcmp(node, nodeWwn, 8) == 0;
    if (!boardsOwn && !wanted) continue;
    std::string name;
    if (!readText(o, "InstanceName", &name)) return 1;
    if (name.size() > kInstanceNameChars) continue;  // such a name never matches an event
    if (boardsOwn) {
      std::lock_guard<std::mutex> lock(delivery().adapterMu);
      std::memcpy(delivery().adapters[board].nodeWwn, node, 8);
      delivery().adapters[board].name = name;
    }
    if (wanted) {
      match = name;
      found = true;
    }
  }
  if (!found) return 3;

  Object in;
  in.className = "__PARAMETERS";
  // The driver's action is the reverse of the flag: 0 switches on, 1 switches off.
  in.set("action", unsignedText(enable ? 0 : 1));
  in.set("subCat", unsignedText(subCategory));
  // Board events concern the adapter as a whole, so no port WWN is passed for them.
  if (category != kBoard) in.set("wwpn", Value::bytes(portWwn, 8));
  const std::string path = doubledBackslashes(std::string(kControlClass) + ".InstanceName=\"" + match + "\"");
  Object out;
  const plat::Status st = plat::wmi::execMethod(plat::wmi::kRootWmi, path, row->method, in, &out);
  if (st != plat::err::kSuccess) {
    uint64_t status = 0;
    // The output object is looked at even though the call failed: if it carries a status, that is
    // traced in place of the general error code.
    if (readUnsigned(out, "status", &status))
      ZdlTrace("SD_WMIEventControl: ExecMethod failed. status=%x\n", static_cast<uint32_t>(status));
    else
      ZdlTrace("SD_WMIEventControl: ExecMethod failed. Error code = 0x%X\n", st);
    return 1;
  }
  return 0;
}

// ---- decoding ----

int getDataFromWmiEvent(const Object& object, uint32_t category, SdWmiEventInfo& info, uint32_t* board) {
  // Fills info from the event object and finds the board by instance name. The name, the
  // sub-category and the data array are required; a missing WWPN is only traced, and missing flags
  // or datasize count as 0.
  std::string name;
  if (!readText(object, "InstanceName", &name)) return 1;
  bool matched = false;
  if (name.size() <= kInstanceNameChars) {
    std::lock_guard<std::mutex> lock(delivery().adapterMu);
    for (uint32_t b = 0; b < boardCount() && b < kMaxBoards; ++b) {
      // Empty slots are skipped, so an event with an empty name cannot match a board whose
      // instance is unknown.
      if (!delivery().adapters[b].name.empty() && delivery().adapters[b].name == name) {
        *board = b;
        matched = true;
        break;
      }
    }
  }
  if (!matched) {
    ZdlTrace("Indicate: can't find matched Instance name");
    return 1;
  }
  if (category != kBoard && !readWwn(object, "wwpn", info.wwpn)) ZdlTrace("getDataFromWmiEvent: no wwpn\n");
  uint64_t value = 0;
  if (!readUnsigned(object, "subCat", &value)) {
    ZdlTrace("getDataFromWmiEvent: Can't get the subCategory from driver");
    return 1;
  }
  info.subCat = static_cast<uint32_t>(value);
  if (readUnsigned(object, "timeStamp", &value)) info.timeStamp = value;
  info.flags = readUnsigned(object, "flags", &value) ? static_cast<uint16_t>(value) : 0;
  info.datasize = readUnsigned(object, "datasize", &value) ? static_cast<uint16_t>(value) : 0;
  const Value* data = object.get("data");
  if (!data || !data->isArray) return 1;
  // Takes at most 10 words. A shorter array leaves the remaining words of info as they were.
  for (size_t i = 0; i < data->list.size() && i < 10; ++i) info.data[i] = static_cast<uint32_t>(data->list[i]);
  return 0;
}

// ---- allocation ----

void setAllocationHook(AllocationHook hook) {
  std::lock_guard<std::mutex> lock(delivery().hookMu);
  delivery().hook = std::move(hook);
}

// Asks the hook whether an allocation may go ahead; without a hook all may. The hook runs under
// hookMu, so it must not call setAllocationHook or this function itself, which would lock the
// mutex twice.
bool allocationAllowed(Allocation what) {
  DeliveryState& d = delivery();
  std::lock_guard<std::mutex> lock(d.hookMu);
  return !d.hook || d.hook(what);
}

// Makes an event whose data structure and payload share one block. Allocation failures give null,
// not an exception. The payload may be null when bytes is 0.
std::unique_ptr<QueuedEvent> makeQueuedEvent(uint32_t board, const uint8_t* wwn, uint32_t category,
                                             uint32_t subCategory, const uint8_t* payload, uint32_t bytes) {
  if (!allocationAllowed(Allocation::QueuedEvent)) return nullptr;
  std::unique_ptr<QueuedEvent> event(new (std::nothrow) QueuedEvent());
  if (!event) return nullptr;
  event->block.reset(new (std::nothrow) uint8_t[sizeof(ZDL_SdEventData) + bytes]());
  if (!event->block) return nullptr;
  event->board = board;
  std::memcpy(event->wwn, wwn, 8);
  event->category = category;
  event->subCategory = subCategory;
  // The reported length is the payload plus 12: 40 bytes of data give 52.
  event->length = bytes + 12;
  ZDL_SdEventData* data = event->data();
  data->length = event->length;
  // Both pointers lead into the event's own block. Moving the unique_ptr keeps them valid; copying
  // the block elsewhere would not.
  data->rest = &data->reserved1;
  data->payload = event->block.get() + sizeof(ZDL_SdEventData);
  if (bytes > 0) std::memcpy(data->payload, payload, bytes);
  return event;
}

std::unique_ptr<QueuedEvent> simpleEvent(uint32_t board, uint32_t category, const SdWmiEventInfo& info) {
  // datasize comes with the event and can be as high as 65535, so it is bounded by what info.data
  // holds.
  const uint32_t bytes = std::min<uint32_t>(info.datasize, kDataBytes);
  return makeQueuedEvent(board, info.wwpn, category, info.subCat, reinterpret_cast<const uint8_t*>(info.data), bytes);
}

// ---- the event queue ----

uint32_t EventQueue::push(std::unique_ptr<QueuedEvent> event) {
  // Returns 0 when the event was kept, else the number dropped since the last pop. A full queue
  // keeps the older events, and the new one is freed with the parameter.
  if (events_.size() >= kRoom) return ++dropped_;
  events_.push_back(std::move(event));
  return 0;
}

std::unique_ptr<QueuedEvent> EventQueue::pop(uint32_t* dropped) {
  *dropped = 0;
  if (events_.empty()) return nullptr;
  std::unique_ptr<QueuedEvent> oldest = std::move(events_.front());
  events_.pop_front();
  *dropped = dropped_;
  // The count is handed out once and starts again from zero, so each run of drops is reported a
  // single time.
  dropped_ = 0;
  return oldest;
}

void EventQueue::clear() {
  events_.clear();
  dropped_ = 0;
}

// ---- RSCN reassembly ----

void RscnReassembly::clear() {
  // firstPartFailed_ is left alone on purpose: it has to last until the final part of the RSCN
  // whose first part failed.
  pages_.clear();
  pages_.shrink_to_fit();
  total_ = 0;
  active_ = false;
}

// Wraps the pages in a ZDL_RscnEventBlock and makes an ELS event of it. A page is 4 bytes, so 40
// bytes give a page count of 10; the 12 tail bytes stay zero.
std::unique_ptr<QueuedEvent> RscnReassembly::finish(uint32_t board, const uint8_t* wwn, const uint8_t* pages,
                                                    uint32_t bytes) {
  constexpr uint32_t kHead = offsetof(ZDL_RscnEventBlock, pages), kTail = 12;  // the tail carries no data
  std::vector<uint8_t> block(kHead + bytes + kTail, 0);
  std::memcpy(block.data() + offsetof(ZDL_RscnEventBlock, wwpn), wwn, 8);
  plat::StoreU32(block.data(), offsetof(ZDL_RscnEventBlock, pageCount), bytes / 4);
  if (bytes > 0) std::memcpy(block.data() + kHead, pages, bytes);
  return makeQueuedEvent(board, wwn, kEls, kRscn, block.data(), static_cast<uint32_t>(block.size()));
}

// A continuation part carries its first 8 bytes in the wwpn property.
bool RscnReassembly::append(const SdWmiEventInfo& info) {
  // With a datasize of 48, 8 bytes come from the wwpn field and 40 from the data, where kDataBytes
  // allows it; with 5, all 5 come from the wwpn field.
  const size_t head = std::min<size_t>(info.datasize, 8);
  const size_t rest = info.datasize > 8 ? std::min<size_t>(info.datasize - 8, kDataBytes) : 0;
  // A part is taken whole or not at all: with a total of 100 and 80 bytes held, one of 24 is
  // refused. The bound also keeps the inserts within the room reserved by the first part, so they
  // do not allocate.
  if (pages_.size() + head + rest > total_) return false;
  pages_.insert(pages_.end(), info.wwpn, info.wwpn + head);
  const auto* data = reinterpret_cast<const uint8_t*>(info.data);
  pages_.insert(pages_.end(), data, data + rest);
  return true;
}

bool RscnReassembly::joinContinuation(uint32_t board, const SdWmiEventInfo& info, bool last) {
  // The failure was already traced with the first part, so the parts that follow it are dropped
  // without another line.
  if (firstPartFailed_) return false;
  if (!active_) {
    if (last)
      ZdlTrace("ELSEvent::Indicate: Didn't recv the 1st RSCN board= %d", board);
    else
      ZdlTrace("ELSEvent::Indicate: Didn't recv the 1st RSCN board=%x", board);
    return false;
  }
  if (!append(info)) {
    ZdlTrace("ELSEvent::Indicate: RSCN part beyond the total %x board=%x", total_, board);
    // A part that does not fit spoils the whole RSCN. After the clear, its later parts are treated
    // as having no first part.
    clear();
    return false;
  }
  return true;
}

// Takes one part and returns an event when an RSCN is complete, else null. The caller holds the
// reassembly lock. There is one reassembly per board, so a new first or single part discards an
// unfinished one.
std::unique_ptr<QueuedEvent> RscnReassembly::add(uint32_t board, const SdWmiEventInfo& info) {
  switch (info.flags & kPartMask) {
    case kPartSingle: {
      clear();  // a single RSCN ends a reassembly in progress
      const uint32_t bytes = std::min<uint32_t>(info.datasize, kDataBytes);
      return finish(board, info.wwpn, reinterpret_cast<const uint8_t*>(info.data), bytes);
    }
    case kPartFirst: {
      clear();
      firstPartFailed_ = false;
      // In a first part, datasize is the length of the whole RSCN, not of this part; its own bytes
      // are at most kDataBytes.
      total_ = info.datasize;
      bool allocated = allocationAllowed(Allocation::RscnFirstPart);
      if (allocated) {
        try {
          pages_.reserve(total_);
        } catch (const std::bad_alloc&) {
          allocated = false;
        }
      }
      if (!allocated) {
        ZdlTrace("ElsEvent Indicate: RSCN malloc failed");
        clear();
        firstPartFailed_ = true;
        return nullptr;
      }
      const auto* data = reinterpret_cast<const uint8_t*>(info.data);
      pages_.assign(data, data + std::min<size_t>(kDataBytes, total_));
      // The port is kept from the first part, because later parts use the wwpn field for data.
      std::memcpy(wwn_, info.wwpn, 8);
      active_ = true;
      return nullptr;
    }
    case kPartMiddle:
      joinContinuation(board, info, false);
      return nullptr;
    default: {  // the last part
      const bool joined = joinContinuation(board, info, true);
      firstPartFailed_ = false;  // an RSCN whose first part failed ends with its last
      if (!joined) return nullptr;
      // Bytes that never arrived are filled with zeros: 88 received of a total of 100 leaves 12
      // zero bytes at the end.
      pages_.resize(total_, 0);
      std::unique_ptr<QueuedEvent> event = finish(board, wwn_, pages_.data(), total_);
      clear();
      return event;
    }
  }
}

// ---- registrations ----

RegList& registrations(uint32_t board) { return delivery().lists[board]; }

// The returned pointer belongs to the list, so it may be used only while the board's registration
// lock is held.
RegEvtInfo* findRecord(RegList& list, const uint8_t* wwn) {
  for (auto& record : list)
    if (std::memcmp(record->wwn, wwn, 8) == 0) return record.get();
  return nullptr;
}

// Packs the place of a callback into a number: board 2, record 5, category index 1 and sub-index 3
// give 0x40200513. The record id must stay below 0x1000, or it would run into the board's bits.
uint32_t handleOf(uint32_t board, const RegEvtInfo& record, int categoryIndex, int subIndex) {
  return kHandleTag | board << 20 | record.recordId << 8 | static_cast<uint32_t>(categoryIndex) << 4 |
         static_cast<uint32_t>(subIndex);
}

// The inverse of handleOf. Bits 3, 6 and 7 are never set in a real handle, so 0x4020051B is
// refused, as is a sub-index of 7. A good result proves only the form; the record may no longer
// exist.
std::optional<HandleParts> decodeHandle(uint32_t handle) {
  if ((handle & 0xF0000000u) != kHandleTag || (handle & 0x8u) || (handle & 0xC0u)) return std::nullopt;
  HandleParts parts{(handle >> 20) & 0xFF, (handle >> 8) & (kRecordIds - 1), static_cast<int>((handle >> 4) & 0x3),
                    static_cast<int>(handle & 0x7)};
  if (parts.subIndex > 6) return std::nullopt;
  return parts;
}

// ---- subscriptions ----

bool subscribeCategory(uint32_t category) {
  const int i = categoryIndex(category);
  if (i < 0) return false;
  // The category is captured by value, since the sink runs long after this call has returned. An
  // id of 0 means that the subscription failed.
  delivery().subscriptions[i] = plat::wmi::subscribe(plat::wmi::kRootWmi, kRows[i].query,
                                                     [category](const Object& o) { indicate(category, o); });
  return delivery().subscriptions[i] != 0;
}

void cancelCategory(uint32_t category) {
  DeliveryState& d = delivery();
  const int i = categoryIndex(category);
  if (i < 0 || d.subscriptions[i] == 0) return;
  plat::wmi::unsubscribe(d.subscriptions[i]);
  // Zeroing the id makes a second cancel return at once and lets categorySubscribed answer false.
  d.subscriptions[i] = 0;
}

bool categorySubscribed(uint32_t category) {
  const int i = categoryIndex(category);
  return i >= 0 && delivery().subscriptions[i] != 0;
}

// ---- the event thread ----

namespace {

// Waits, without the thread lock, for the event thread to end, then forgets it.
void joinEventThread(std::unique_lock<std::mutex>& lock) {
  // The caller holds threadMu. It has to be released for the wait, because the thread needs it to
  // see the close flag; waiting with it held would never end.
  const plat::Handle thread = delivery().thread.handle;
  lock.unlock();
  plat::waitForSingleObject(thread, plat::kInfinite);
  plat::closeHandle(thread);
  lock.lock();
  delivery().thread = {};
}

}  // namespace

// Makes sure an event thread is running, and returns 0 if so. A thread not yet leaving is kept by
// taking back the close request; one that is already leaving is joined first, so two never serve
// the queue at once.
int startProcessIndicateDataThread() {
  DeliveryState& d = delivery();
  std::unique_lock<std::mutex> lock(d.threadMu);
  if (d.thread.handle) {
    // One that is asked to close but has not seen it yet simply goes on.
    if (!d.thread.exiting) {
      d.thread.closFlag = false;
      return 0;
    }
    joinEventThread(lock);
  }
  // Made before the thread, which waits on it from its first empty queue, and reused by later
  // threads.
  if (!d.wake) d.wake = plat::createEvent("", false, false);
  if (!d.wake) {
    ZdlTrace("startProcessIndicateDataThread: Failed to CreateEvent Error= 0x%8X", plat::lastError());
    return 1;
  }
  d.thread.handle = plat::createThread([] { return WmiSDEventThread(); });
  if (!d.thread.handle) {
    ZdlTrace("startProcessIndicateDataThread: Failed to CreateThread Error= 0x%8X", plat::lastError());
    return 1;
  }
  return 0;
}

void stopProcessIndicateDataThread() {
  DeliveryState& d = delivery();
  std::unique_lock<std::mutex> lock(d.threadMu);
  if (!d.thread.handle) return;
  // The flag is set before the signal, so the thread finds it when it wakes.
  d.thread.closFlag = true;
  plat::setEvent(d.wake);
  // From inside a callback the thread ends once the callback returned; its
  // handle is closed when a thread is started again or at the release.
  if (t_onEventThread) return;
  joinEventThread(lock);
}

bool onEventThread() { return t_onEventThread; }

// Blocks until the callback of this handle is no longer running. On the event thread it returns at
// once, as a callback would otherwise wait for itself. There is no timeout: the caller must not
// hold a lock that the callback needs.
void waitForCallbacksOf(uint32_t handle) {
  DeliveryState& d = delivery();
  if (t_onEventThread) return;
  std::unique_lock<std::mutex> lock(d.callMu);
  d.callCv.wait(lock, [&] { return d.calling != handle; });
}

}  // namespace zdl::wmi

namespace zdl {

// Only forgets the connection, so that the next WMIInitialize connects anew.
void WmiRelease() {
  std::lock_guard<std::mutex> lock(wmi::delivery().connectionMu);
  wmi::delivery().connected = false;
}

// Cancels the sources first, so that they do not go on filling the queue while the thread is being
// stopped. Called from inside a callback, it returns before the thread has ended.
void stopWmiEventDelivery() {
  for (uint32_t category : {wmi::kEls, wmi::kFabric, wmi::kScsi, wmi::kBoard}) wmi::cancelCategory(category);
  wmi::stopProcessIndicateDataThread();
  EventState& events = eventState();
  events.sdRegCnt = 0;
  events.sdFabricRegCnt = 0;
  events.sdScsiRegCnt = 0;
  events.sdBoardRegCnt = 0;
}

// Clears what the delivery keeps for one board: registrations, a half-joined RSCN and the instance
// name. Each has its own lock, taken in turn and never nested. Pointers obtained from findRecord
// are invalid afterwards.
void freeBoardWmiRegistrations(uint32_t board) {
  wmi::DeliveryState& d = wmi::delivery();
  if (board >= kMaxBoards) return;
  {
    ZdlLockGuard guard(eventState().boardRegLock[board]);
    for (auto& record : d.lists[board]) ZdlTrace("ReleaseHBAResources: Free RegEvtInfo %x\n", record->recordId);
    d.lists[board].clear();
  }
  {
    ZdlLockGuard guard(eventState().reassemblyLock);
    d.reassembly[board].clear();
  }
  // The next scan may number the boards otherwise: an instance name kept
  // in the slot would deliver another board's events here.
  std::lock_guard<std::mutex> lock(d.adapterMu);
  d.adapters[board] = {};
}

bool boardHasWmiRegistrations(uint32_t board) {
  if (board >= kMaxBoards) return false;
  ZdlLockGuard guard(eventState().boardRegLock[board]);
  return !wmi::delivery().lists[board].empty();
}

}  // namespace zdl

using namespace zdl;

namespace {
// The 28-byte header and two 32-bit fields, at 28 and 32: 28 + 4 + 4 = 36.
constexpr uint32_t kForceEventSize = 36;  // the header, category and sub-category
}  // namespace

// Asks the driver to raise an event of the given category and sub-category. A 0 says that the
// request was sent, not that the event has been delivered.
KVT_EXPORT uint32_t ZDL_forceWMIEvent(uint32_t board, uint32_t category, uint32_t subCategory) {
  if (!validBoard(board)) return 1;
  Request req(kForceEventSize, cc::kForceWmiEvent);
  if (!req.ok()) return 1;
  req.setU32(28, category);
  req.setU32(32, subCategory);
  if (!req.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("forceWMIEvent - IOCTL_ZKX900 Failed 0x%x", plat::lastError());
    return 1;
  }
  return 0;
}
