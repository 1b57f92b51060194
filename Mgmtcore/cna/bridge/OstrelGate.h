// What every configuration access of the bridge chip goes through: the
// board and feature checks, the board's chip port, and the maintenance-mode
// guard.
#pragma once
#include <cstdint>

#include "mgmtcore/rm_api.h"

namespace bridge {

inline constexpr uint32_t kNotSupported = 251;
inline constexpr uint32_t kPortStateOnline = 2;

// 0 when the board carries the chip and the feature does not read 0 for
// its WWN (an unknown WWN or a failing query lets the call go on); else 251.
uint32_t CheckChipBoard(uint32_t board, uint32_t feature);

// The board's chip port: 1 when its adapter information says "1", else 0.
uint32_t GetHbaChannelNumber(uint32_t board);
// The same, traced under LOG_MODE 0x400 as the parameter reads trace it.
uint32_t TracedChannel(uint32_t board);

// Prepares one chip access: reads the port state through the HBA API under
// the board's semaphore and, for a port that is not online, switches the
// chip to maintenance mode. The semaphore then stays held until the guard
// switches the chip back to normal mode (its end), so no other process can
// end maintenance mode in between. status() is 0, 1, 3 or the status of the
// mode switch; a failed guard touches nothing at its end.
class MaintenanceGuard {
 public:
  MaintenanceGuard(uint32_t board, bool active = true);
  ~MaintenanceGuard();
  MaintenanceGuard(const MaintenanceGuard&) = delete;
  MaintenanceGuard& operator=(const MaintenanceGuard&) = delete;

  uint32_t status() const { return status_; }
  uint32_t portState() const { return portState_; }

 private:
  uint32_t board_;
  uint32_t status_ = 0;
  uint32_t portState_ = kPortStateOnline;
  bool switched_ = false;
  bool semaphoreHeld_ = false;
};

}  // namespace bridge
