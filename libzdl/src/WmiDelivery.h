// WMI event delivery: the machinery between the drivers' WMI objects and
// the library's callers. The WMI connection, the table that joins the
// drivers' adapter instances to boards (by node WWN), the method that
// switches an event kind on or off for a port, the decoding of an event
// object, the RSCN reassembly, the category subscriptions with their
// sinks, the event queue and the one event thread that calls the
// callbacks of the registrations (EventRegistration.cpp keeps those).
// The RSCN threads (RscnEvents.cpp) reuse the connection, the switch, the
// decoding and the reassembly.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "plat/wmi.h"
#include "zdl/zdl.h"

namespace zdl::wmi {

inline constexpr uint32_t kEls = ZDL_SD_CATEGORY_ELS;
inline constexpr uint32_t kFabric = ZDL_SD_CATEGORY_FABRIC;
inline constexpr uint32_t kScsi = ZDL_SD_CATEGORY_SCSI;
inline constexpr uint32_t kBoard = ZDL_SD_CATEGORY_BOARD;
inline constexpr uint32_t kRscn = ZDL_SD_ELS_RSCN;
inline constexpr uint32_t kCategories = 4;
inline constexpr uint32_t kEntriesPerCategory = 16;
inline constexpr size_t kDataBytes = 40;           // ten data words
inline constexpr size_t kInstanceNameChars = 128;  // longer names never match

// One row per category, in the order ELS, fabric, SCSI, board.
struct CategoryRow {
  uint32_t value;
  const char* eventClass;
  const char* query;     // the subscription's notification query
  const char* method;    // of KvtWmiSDEventControl
  const char* sinkName;  // in traces
  const char* failText;  // the subscription failure's trace
  uint32_t subCategoryLimit;  // a registration's sub-category is below it
  uint32_t acceptedMask;      // sub-categories its sink takes
  uint32_t entriesSearched;   // entries a handle is looked for in
};
// The row of a category, null for another value; its index 0..3.
const CategoryRow* categoryRow(uint32_t category);
int categoryIndex(uint32_t category);
// 1 -> 0, 2 -> 1, ... 64 -> 6; -1 for a value that is not such a bit.
int subCategoryIndex(uint32_t subCategory);

// ---- the connection and the drivers' switches ----

// 0 when the connection is open (also when it was already), 1 failure.
int WMIInitialize();
// 0 with the node WWN of the board's port (physical or virtual); 3 the
// port attributes of the board cannot be read, 4 nor those of the virtual
// port.
int WmiFindMatchingNodeId(uint32_t board, const uint8_t* portWwn, uint8_t* nodeWwn);
// Switch an event kind on or off for a port: 0 done, 1 failure, 3 no
// adapter instance carries the node WWN.
int SD_WMIEventControl(uint32_t board, const uint8_t* portWwn, const uint8_t* nodeWwn, uint32_t category,
                       uint32_t subCategory, bool enable);

// ---- events ----

struct SdWmiEventInfo {
  uint32_t subCat = 0;
  uint16_t flags = 0;
  uint16_t datasize = 0;
  uint64_t timeStamp = 0;
  uint8_t wwpn[8] = {};
  uint32_t data[10] = {};
};
// RSCN part kinds in flags bits 8-9.
inline constexpr uint16_t kPartMask = 0x300;
inline constexpr uint16_t kPartSingle = 0x000;
inline constexpr uint16_t kPartFirst = 0x100;
inline constexpr uint16_t kPartMiddle = 0x200;
inline constexpr uint16_t kPartLast = 0x300;

// 0 with the event and its board, 1 when it cannot be decoded or names no
// board's adapter instance.
int getDataFromWmiEvent(const plat::wmi::Object& object, uint32_t category, SdWmiEventInfo& info,
                        uint32_t* board);

// Allocations the tests may fail (an injected allocation failure).
enum class Allocation { RscnFirstPart, QueuedEvent };
using AllocationHook = std::function<bool(Allocation)>;  // false: the allocation fails
void setAllocationHook(AllocationHook hook);
bool allocationAllowed(Allocation what);

// A queued event: board, port WWN, category and sub-category, and what a
// callback receives (ZDL_SdEventData and its payload in one block).
struct QueuedEvent {
  uint32_t board = 0;
  uint8_t wwn[8] = {};
  uint32_t category = 0;
  uint32_t subCategory = 0;
  uint32_t length = 0;  // L: payload bytes + 12
  std::unique_ptr<uint8_t[]> block;
  ZDL_SdEventData* data() { return reinterpret_cast<ZDL_SdEventData*>(block.get()); }
  const uint8_t* payload() const { return block.get() + sizeof(ZDL_SdEventData); }
  uint32_t payloadBytes() const { return length - 12; }
};
// Null when it cannot be allocated.
std::unique_ptr<QueuedEvent> makeQueuedEvent(uint32_t board, const uint8_t* wwn, uint32_t category,
                                             uint32_t subCategory, const uint8_t* payload, uint32_t bytes);
// A simple event's payload: its first datasize data bytes (at most 40).
std::unique_ptr<QueuedEvent> simpleEvent(uint32_t board, uint32_t category, const SdWmiEventInfo& info);

// Events waiting for the thread that calls their callbacks. A callback
// that cannot keep up with a storm of events (a fabric's RSCNs) would
// otherwise let them pile up without limit: a full queue drops each new
// event, as one that cannot be allocated, until the thread takes one
// again. Its owner's queue lock guards it.
class EventQueue {
 public:
  static constexpr size_t kRoom = 256;
  // 0 when queued; else the event was dropped, and this is the number
  // dropped since the thread last took one (1 for the first).
  uint32_t push(std::unique_ptr<QueuedEvent> event);
  // The oldest event, null when none; '*dropped' the events dropped since
  // the last take (the count restarts).
  std::unique_ptr<QueuedEvent> pop(uint32_t* dropped);
  void clear();

 private:
  std::deque<std::unique_ptr<QueuedEvent>> events_;
  uint32_t dropped_ = 0;
};

// The RSCN parts of one source (a board's ELS sink, an RSCN thread's
// sink) put together: a single part, or first, middles and last. A part
// beyond the announced total drops the reassembly.
class RscnReassembly {
 public:
  // The queued RSCN when 'info' completes one (a ZDL_RscnEventBlock and
  // 12 bytes without data as payload, L = RSCN bytes + 40); 'board' names
  // the source in traces.
  std::unique_ptr<QueuedEvent> add(uint32_t board, const SdWmiEventInfo& info);
  void clear();

 private:
  std::unique_ptr<QueuedEvent> finish(uint32_t board, const uint8_t* wwn, const uint8_t* pages, uint32_t bytes);
  bool append(const SdWmiEventInfo& info);
  // A middle or last part joins the RSCN; false when it is dropped (its
  // first part failed or never came, or it runs past the total).
  bool joinContinuation(uint32_t board, const SdWmiEventInfo& info, bool last);

  std::vector<uint8_t> pages_;  // the RSCN bytes so far
  uint32_t total_ = 0;          // announced by the first part
  uint8_t wwn_[8] = {};         // of the first part
  bool active_ = false;
  bool firstPartFailed_ = false;
};

// ---- the registrations (kept by EventRegistration.cpp) ----

struct RegEvtInfo;
struct RegEvtEntry {
  uint32_t category = 0;
  uint32_t subCategory = 0;
  RegEvtInfo* owner = nullptr;
  uint32_t subIndex = 0;
  void* context = nullptr;
  ZDL_SdEventCallback callback = nullptr;  // cleared when the registration ends
};
struct RegEvtCategory {
  uint32_t subMask = 0;
  RegEvtEntry entries[kEntriesPerCategory];
};
// The registrations of one port WWN on a board.
struct RegEvtInfo {
  uint8_t wwn[8] = {};
  uint32_t visited = 0;  // board-event dispatch only
  uint32_t categoryMask = 0;
  uint32_t recordId = 0;  // unique on the board while the record lives
  RegEvtCategory blocks[kCategories];
};
// A board's records in the order they were made, under the board's
// registration lock (eventState().boardRegLock).
using RegList = std::vector<std::unique_ptr<RegEvtInfo>>;
RegList& registrations(uint32_t board);
// The first record of the port WWN, null when none.
RegEvtInfo* findRecord(RegList& list, const uint8_t* wwn);

// A registration handle names board, record, category and sub-category,
// so it keeps its value while the record lives and is checked on use.
uint32_t handleOf(uint32_t board, const RegEvtInfo& record, int categoryIndex, int subIndex);
struct HandleParts {
  uint32_t board;
  uint32_t recordId;
  int categoryIndex;
  int subIndex;
};
std::optional<HandleParts> decodeHandle(uint32_t handle);

// ---- the category subscriptions and the event thread ----

// Subscribe the category's sink (ExecNotificationQueryAsync); false when
// it fails. Cancel it again.
bool subscribeCategory(uint32_t category);
void cancelCategory(uint32_t category);
bool categorySubscribed(uint32_t category);

// The event thread: started when none runs (a stopping one is kept or
// replaced), 0 started or running, 1 not created. Stopping waits for it to
// end, but from the event thread itself it ends after the callback returns.
int startProcessIndicateDataThread();
void stopProcessIndicateDataThread();
bool onEventThread();

// A callback the event thread is about to run for a registration handle:
// marked under the board's registration lock, cleared once it returned.
// Waiting for the handle returns once no call of it runs (at once on the
// event thread itself).
void waitForCallbacksOf(uint32_t handle);

}  // namespace zdl::wmi
