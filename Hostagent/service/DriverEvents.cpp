#include "service/DriverEvents.h"

#include <map>
#include <mutex>
#include <utility>

#include "access/MiniportBoards.h"
#include "zdl/zdl.h"

namespace agent {

namespace {

struct Registration {
  uint32_t board = 0;  // the agent's
  DriverEventCallback callback;
  uint32_t eventId = 0;
};

std::mutex gMu;
// By the library's board and the event type.
std::map<std::pair<uint32_t, uint32_t>, Registration> gRegistrations;

// The agent's board and callback of a registration; false when none.
bool Find(uint32_t zdlBoard, uint32_t eventType, uint32_t* board, DriverEventCallback* callback) {
  std::lock_guard<std::mutex> lock(gMu);
  auto it = gRegistrations.find({zdlBoard, eventType});
  if (it == gRegistrations.end() || !it->second.callback) return false;
  *board = it->second.board;
  *callback = it->second.callback;
  return true;
}

void OnDumpEvent(uint32_t zdlBoard) {
  uint32_t board = 0;
  DriverEventCallback callback;
  if (Find(zdlBoard, ZDL_EVENT_DRIVER_DUMP, &board, &callback)) callback(board, nullptr, 0);
}

void OnTemperatureEvent(uint32_t zdlBoard, uint32_t type, uint32_t temperature) {
  uint32_t board = 0;
  DriverEventCallback callback;
  const uint32_t data[2] = {type, temperature};
  if (Find(zdlBoard, ZDL_EVENT_TEMPERATURE, &board, &callback)) callback(board, data, sizeof data);
}

}  // namespace

uint32_t RegisterDriverEvent(uint32_t board, uint32_t eventType, DriverEventCallback callback) {
  const uint32_t zdlBoard = kvtaccess::ZdlBoardOf(board);
  if (zdlBoard == kvtaccess::kNoZdlBoard) return 0;
  ZDL_DriverEventCallback trampoline = nullptr;
  if (eventType == ZDL_EVENT_DRIVER_DUMP) trampoline = reinterpret_cast<ZDL_DriverEventCallback>(&OnDumpEvent);
  if (eventType == ZDL_EVENT_TEMPERATURE) trampoline = reinterpret_cast<ZDL_DriverEventCallback>(&OnTemperatureEvent);
  if (!trampoline) return 0;
  const std::pair<uint32_t, uint32_t> key{zdlBoard, eventType};
  {
    // In place before the call: a temperature event pending at registration
    // is called back inside it.
    std::lock_guard<std::mutex> lock(gMu);
    gRegistrations[key] = Registration{board, std::move(callback), 0};
  }
  const uint32_t id = ZDL_RegisterForEvent(zdlBoard, eventType, 0, 0, trampoline, 0);
  std::lock_guard<std::mutex> lock(gMu);
  if (id == 0)
    gRegistrations.erase(key);
  else
    gRegistrations[key].eventId = id;
  return id;
}

uint32_t UnregisterDriverEvent(uint32_t board, uint32_t eventId) {
  const uint32_t zdlBoard = kvtaccess::ZdlBoardOf(board);
  if (zdlBoard == kvtaccess::kNoZdlBoard) return 1;
  const uint32_t status = ZDL_unRegisterForEvent(zdlBoard, eventId);
  if (status != 0) return status;
  // No callback runs once the library's unregistration returned.
  std::lock_guard<std::mutex> lock(gMu);
  for (auto it = gRegistrations.begin(); it != gRegistrations.end();) {
    const bool ended = it->first.first == zdlBoard && (eventId == 0 || it->second.eventId == eventId);
    it = ended ? gRegistrations.erase(it) : std::next(it);
  }
  return 0;
}

}  // namespace agent
