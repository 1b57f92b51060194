// Library-wide state of the statistics and WMI event parts of the library
// that the board scan resets and the release frees. The scan and the
// release only reset and delete; the owning parts do the rest.
#pragma once
#include <atomic>
#include <cstdint>

#include "Frame.h"

namespace zdl {

inline constexpr uint32_t kMaxBoards = 256;

struct EventState {
  // One flag per board: 1 while data collection of the statistics runs.
  std::atomic<uint16_t> dataCollectFlag[kMaxBoards] = {};
  // WMI registration counters of the four event categories.
  std::atomic<int32_t> sdRegCnt{0};
  std::atomic<int32_t> sdFabricRegCnt{0};
  std::atomic<int32_t> sdScsiRegCnt{0};
  std::atomic<int32_t> sdBoardRegCnt{0};
  // The event queue lock and the RSCN reassembly lock.
  ZDL_Lock queueLock;
  ZDL_Lock reassemblyLock;
  // One registration lock per board (its list of WMI event registrations).
  ZDL_Lock boardRegLock[kMaxBoards];
};
EventState& eventState();

// The WMI event delivery's part of the release (WmiDelivery.cpp): close
// the connection; cancel the category subscriptions and stop the event
// thread; free a board's registrations and RSCN reassembly.
void WmiRelease();
void stopWmiEventDelivery();
void freeBoardWmiRegistrations(uint32_t board);
// True while the board has a registration of a port for WMI events.
bool boardHasWmiRegistrations(uint32_t board);

}  // namespace zdl
