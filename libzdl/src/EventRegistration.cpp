// Registration for the drivers' WMI events of one category and
// sub-category on one port of a board: record the callback, switch the
// kind on in the driver, subscribe the category's event class; and undo
// one registration, cancelling the subscription with the category's last
// one and stopping the event thread with the last one of all.
//
// The records, the switch, the sinks and the event thread are those of
// WmiDelivery.cpp. Registrations and unregistrations run one at a time (a
// lock of their own); the event thread reads the records under each
// board's registration lock. An unregistration waits for a callback of its
// registration that is running on the event thread (not when it is made
// from inside a callback).
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "Boards.h"
#include "LibState.h"
#include "RscnEvents.h"
#include "Trace.h"
#include "WmiDelivery.h"
#include "plat/export.h"

namespace zdl::wmi {

namespace {

std::mutex g_registrationMu;

std::atomic<int32_t>& counterOf(int categoryIndex) {
  EventState& s = eventState();
  std::atomic<int32_t>* counters[kCategories] = {&s.sdRegCnt, &s.sdFabricRegCnt, &s.sdScsiRegCnt, &s.sdBoardRegCnt};
  return *counters[categoryIndex];
}

bool nothingRegistered() {
  for (int i = 0; i < static_cast<int>(kCategories); ++i)
    if (counterOf(i) != 0) return false;
  return true;
}

// The smallest record id not taken on the board; false when all are.
bool freeRecordId(const RegList& list, uint32_t* id) {
  for (uint32_t candidate = 0; candidate < 0x1000; ++candidate) {
    bool taken = false;
    for (const auto& r : list) taken = taken || r->recordId == candidate;
    if (!taken) {
      *id = candidate;
      return true;
    }
  }
  return false;
}

RegEvtInfo* recordById(RegList& list, uint32_t id) {
  for (auto& r : list)
    if (r->recordId == id) return r.get();
  return nullptr;
}

// Take a sub-category out of a record; an emptied category leaves the
// record's mask and an emptied record the list.
void removeSubCategory(RegList& list, RegEvtInfo& record, int catIndex, uint32_t category, uint32_t subCategory) {
  RegEvtCategory& block = record.blocks[catIndex];
  block.subMask &= ~subCategory;
  if (block.subMask == 0) record.categoryMask &= ~category;
  if (record.categoryMask == 0)
    list.erase(std::find_if(list.begin(), list.end(), [&](const auto& r) { return r.get() == &record; }));
}

// Undo the record part of a registration that could not be completed.
void undoRecord(uint32_t board, const uint8_t* wwn, int catIndex, uint32_t category, uint32_t subCategory) {
  ZdlLockGuard guard(eventState().boardRegLock[board]);
  RegList& list = registrations(board);
  if (RegEvtInfo* record = findRecord(list, wwn)) removeSubCategory(list, *record, catIndex, category, subCategory);
}

// Switch an event kind off for the port, but leave RSCN on while an RSCN
// thread of the port needs it (the switch is one for both).
int switchOff(uint32_t board, const uint8_t* wwn, const uint8_t* node, uint32_t category, uint32_t subCategory) {
  if (category == kEls && subCategory == kRscn && rscn::rscnThreadHoldsPort(board, wwn)) return 0;
  return SD_WMIEventControl(board, wwn, node, category, subCategory, false);
}

void stopThreadWhenIdle() {
  if (nothingRegistered()) stopProcessIndicateDataThread();
}

}  // namespace

}  // namespace zdl::wmi

using namespace zdl;
using namespace zdl::wmi;

KVT_EXPORT uint32_t ZDL_SD_RegisterForEvent(uint32_t board, ZDL_Wwn wwpn, uint32_t category, uint32_t subCategory,
                                            void* context, uint32_t* handle, ZDL_SdEventCallback callback) {
  std::lock_guard<std::mutex> lock(g_registrationMu);
  if (!boardTable()) return 18;
  if (board >= boardCount()) return 3;
  if (!callback || !handle || !context) return 11;
  *handle = 0;
  const int subIndex = subCategoryIndex(subCategory);
  if (subIndex < 0) return 7;
  const CategoryRow* row = categoryRow(category);
  if (!row) return 6;
  if (subCategory >= row->subCategoryLimit) return 7;
  const int catIndex = categoryIndex(category);
  uint8_t node[8];
  if (WmiFindMatchingNodeId(board, wwpn.wwn, node) != 0) return 3;
  if (nothingRegistered()) {
    if (WMIInitialize() != 0) {
      ZdlTrace("ZDL_SD_RegisterForEvent: wmiInitialize failed");
      return 1;
    }
    startProcessIndicateDataThread();  // its failure does not stop the registration
  }

  uint32_t newHandle = 0;
  uint32_t refused = 0;
  {
    ZdlLockGuard guard(eventState().boardRegLock[board]);
    RegList& list = registrations(board);
    RegEvtInfo* record = findRecord(list, wwpn.wwn);
    if (record && (record->categoryMask & category)) {
      if (record->blocks[catIndex].subMask & subCategory) {
        ZdlTrace("ZDL_SD_RegisterForEvent: subEvent already registered");
        refused = 9;
      } else {
        record->blocks[catIndex].subMask |= subCategory;
      }
    } else if (record) {
      record->categoryMask |= category;
      record->blocks[catIndex].subMask = subCategory;
    } else {
      std::unique_ptr<RegEvtInfo> created(new (std::nothrow) RegEvtInfo());
      uint32_t id = 0;
      if (created && freeRecordId(list, &id)) {
        created->recordId = id;
        std::memcpy(created->wwn, wwpn.wwn, 8);
        created->categoryMask = category;
        created->blocks[catIndex].subMask = subCategory;
        record = created.get();
        list.push_back(std::move(created));
      } else {
        refused = 12;
      }
    }
    if (refused == 0) {
      // The callback is set once the registration is complete: nothing is
      // delivered to a registration that fails below.
      RegEvtEntry& entry = record->blocks[catIndex].entries[subIndex];
      entry = RegEvtEntry{category, subCategory, record, static_cast<uint32_t>(subIndex), nullptr, nullptr};
      newHandle = handleOf(board, *record, catIndex, subIndex);
    }
  }
  if (refused != 0) {
    stopThreadWhenIdle();
    return refused;
  }

  if (int st = SD_WMIEventControl(board, wwpn.wwn, node, category, subCategory, true)) {
    undoRecord(board, wwpn.wwn, catIndex, category, subCategory);
    stopThreadWhenIdle();
    return static_cast<uint32_t>(st);
  }
  ++counterOf(catIndex);
  if (!categorySubscribed(category)) {
    if (!subscribeCategory(category)) {
      ZdlTrace("%s", row->failText);
      --counterOf(catIndex);
      // Without a handle the caller cannot undo it: the kind is switched
      // off again and the entry removed, so a later registration works.
      switchOff(board, wwpn.wwn, node, category, subCategory);
      undoRecord(board, wwpn.wwn, catIndex, category, subCategory);
      stopThreadWhenIdle();
      return 1;
    }
  }
  {
    ZdlLockGuard guard(eventState().boardRegLock[board]);
    if (RegEvtInfo* record = findRecord(registrations(board), wwpn.wwn)) {
      record->blocks[catIndex].entries[subIndex].context = context;
      record->blocks[catIndex].entries[subIndex].callback = callback;
    }
  }
  *handle = newHandle;
  ZdlTrace("SD_RegisterForEvent: Success board= %d reg_handle= 0x%.8X", board, newHandle);
  return 0;
}

KVT_EXPORT uint32_t ZDL_SD_unRegisterForEvent(uint32_t board, ZDL_Wwn wwpn, uint32_t handle) {
  std::unique_lock<std::mutex> lock(g_registrationMu);
  if (board >= boardCount()) return 1;
  if (!boardTable()) return 18;
  if (nothingRegistered()) {
    ZdlTrace("**UnRegisterForEvent: ERROR - Nothing registered");
    return 14;
  }
  if (handle == 0) return 14;
  uint8_t node[8];
  if (WmiFindMatchingNodeId(board, wwpn.wwn, node) != 0) return 3;

  const std::optional<HandleParts> parts = decodeHandle(handle);
  ZDL_Lock& regLock = eventState().boardRegLock[board];
  {
    ZdlLockGuard guard(regLock);
    RegEvtInfo* record = parts && parts->board == board ? recordById(registrations(board), parts->recordId) : nullptr;
    const CategoryRow* row = parts ? categoryRow(1u << parts->categoryIndex) : nullptr;
    if (!record || !row || !(record->categoryMask & row->value) ||
        parts->subIndex >= static_cast<int>(row->entriesSearched)) {
      ZdlTrace("ZDL_SD_unRegisterForEvent: Invalid handle");
      return 14;
    }
    if (std::memcmp(record->wwn, wwpn.wwn, 8) != 0) {
      ZdlTrace("ZDL_SD_unRegisterForEvent: handle of another port wwn");
      return 4;
    }
    RegEvtEntry& entry = record->blocks[parts->categoryIndex].entries[parts->subIndex];
    entry.callback = nullptr;
    entry.context = nullptr;
  }
  // A callback that began before the entry was cleared may still run; it
  // may itself register or unregister.
  lock.unlock();
  waitForCallbacksOf(handle);
  lock.lock();

  const int catIndex = parts->categoryIndex;
  const uint32_t category = 1u << catIndex;
  const uint32_t subCategory = 1u << parts->subIndex;
  {
    ZdlLockGuard guard(regLock);
    RegEvtInfo* record = recordById(registrations(board), parts->recordId);
    if (!record || !(record->categoryMask & category) || !(record->blocks[catIndex].subMask & subCategory)) return 10;
  }
  if (switchOff(board, wwpn.wwn, node, category, subCategory) != 0) {
    ZdlTrace("ZDL_SD_unRegisterForEvent: Disable event notification failed");
    return 1;
  }
  {
    ZdlLockGuard guard(regLock);
    RegList& list = registrations(board);
    if (RegEvtInfo* record = recordById(list, parts->recordId))
      removeSubCategory(list, *record, catIndex, category, subCategory);
  }
  if (--counterOf(catIndex) == 0) cancelCategory(category);
  stopThreadWhenIdle();
  ZdlTrace("***ZDL_SD_unRegister: Success");
  return 0;
}
