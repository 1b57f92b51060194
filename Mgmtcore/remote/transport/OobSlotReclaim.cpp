/*
 * Chooses which connection gives up its slot and batches the notices about closings. The two
 * choice functions work on the slot states and the clock value the caller passes in and close
 * nothing themselves. The log adds up closings in note(), and due() hands the sum out and starts
 * again from zero.
 */
#include "remote/transport/OobSlotReclaim.h"

#include <cstdint>

namespace remote {

namespace {
// Idle time; none when the clock reads earlier than the stamp (a test
// installed another clock meanwhile).
uint64_t IdleMs(const OobSlotState& slot, uint64_t nowMs) { return nowMs > slot.activeMs ? nowMs - slot.activeMs : 0; }
}  // namespace

bool OobIdleTimedOut(const OobSlotState& slot, uint64_t nowMs, uint64_t idleTimeoutMs) {
  return slot.open && !slot.requestInProgress && IdleMs(slot, nowMs) >= idleTimeoutMs;
}

int OobChooseReclaim(std::span<const OobSlotState> slots, uint64_t nowMs, uint64_t idleTimeoutMs) {
  int silent = -1;
  int idle = -1;
  for (size_t i = 0; i < slots.size(); ++i) {
    const OobSlotState& s = slots[i];
    if (!s.open || s.requestInProgress) continue;
    int& best = s.deliveredFrame ? idle : silent;
    // With a time-out of 60000 ms, a connection that has delivered a frame is passed over until it
    // has been idle for 30000 ms; a silent one needs no minimum age.
    if (s.deliveredFrame && IdleMs(s, nowMs) < idleTimeoutMs / 2) continue;
    if (best < 0 || s.activeMs < slots[best].activeMs) best = static_cast<int>(i);
  }
  return silent >= 0 ? silent : idle;
}

void OobReclaimLog::note(Why why, const RM_HostAddrV2& peer) {
  (why == Why::IdleTimeout ? pending_.idleTimeouts : pending_.madeRoom) += 1;
  pending_.lastPeer = peer;
}

uint64_t OobReclaimLog::nextDueMs() const {
  if (pending_.idleTimeouts == 0 && pending_.madeRoom == 0) return UINT64_MAX;
  return reported_ ? lastReportMs_ + kIntervalMs : 0;
}

std::optional<OobReclaimReport> OobReclaimLog::due(uint64_t nowMs) {
  if (nowMs < nextDueMs()) return std::nullopt;
  OobReclaimReport report = pending_;
  pending_ = OobReclaimReport{};
  reported_ = true;
  lastReportMs_ = nowMs;
  return report;
}

}  // namespace remote
