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
// the board's semaphore, writes it to *portState and, for a port that is
// not online, switches the chip to maintenance mode. 0, 1 (no HBA API
// index, the semaphore not had, the port attributes unread), 3 (the
// adapter not opened) or the status of the mode switch. After 0 the caller
// runs its commands and ends with CRM_OstrelMaintenanceEnd.
//
// The board's semaphore stays held from the switch to maintenance mode to
// the switch back, so that no other process ends maintenance mode under a
// running sequence; for an online port it is released after the read.
uint32_t CRM_OstrelMaintenanceGuard(uint32_t board, uint32_t* portState);
// After a guard that answered 0: for a port that is not online, switches
// the chip back to normal mode (its status ignored) and releases the
// board's semaphore.
void CRM_OstrelMaintenanceEnd(uint32_t board, uint32_t portState);

// The guard and its end as one scope: status() is the guard's; a failed
// guard ends nothing. An inactive scope does nothing (a caller that holds
// the guard itself).
class OstrelMaintenanceScope {
 public:
  explicit OstrelMaintenanceScope(uint32_t board, bool active = true) : board_(board), active_(active) {
    if (active_) status_ = CRM_OstrelMaintenanceGuard(board_, &portState_);
  }
  ~OstrelMaintenanceScope() {
    if (active_ && status_ == 0) CRM_OstrelMaintenanceEnd(board_, portState_);
  }
  OstrelMaintenanceScope(const OstrelMaintenanceScope&) = delete;
  OstrelMaintenanceScope& operator=(const OstrelMaintenanceScope&) = delete;

  uint32_t status() const { return status_; }

 private:
  uint32_t board_;
  bool active_;
  uint32_t status_ = 0;
  uint32_t portState_ = kPortStateOnline;
};

}  // namespace bridge
