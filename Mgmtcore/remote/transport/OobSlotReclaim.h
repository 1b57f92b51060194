// How the server half keeps its 8 slots for clients that use them. A
// connection that delivers no whole frame within the idle time-out is
// closed, and while every slot is taken a new connection may close an idle
// one to get in:
//   - only a connection without a request in progress (none received and
//     waiting, none with the callback, no reply queued or being sent) is
//     ever closed, so a client that keeps sending requests keeps its slot;
//   - first choice: one that has never delivered a whole frame, the oldest
//     first (connections that fill the slots and say nothing);
//   - else one that delivered frames but has been idle for at least half
//     the time-out, the longest idle first;
//   - else none: the new connection is closed at once, as before.
// Each closing is reported: at once for the first, then at most once a
// minute with the count since (OobReclaimLog), so a flood of connections
// does not flood the event log.
#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "remote/address/HostAddr.h"

namespace remote {

// What the choice reads of one slot.
struct OobSlotState {
  bool open = false;
  bool requestInProgress = false;
  bool deliveredFrame = false;
  uint64_t activeMs = 0;  // the accept, the last whole request frame or the last reply sent
};

// The idle time-out passed: the connection is closed.
bool OobIdleTimedOut(const OobSlotState& slot, uint64_t nowMs, uint64_t idleTimeoutMs);
// The slot whose connection a new one replaces, or -1.
int OobChooseReclaim(std::span<const OobSlotState> slots, uint64_t nowMs, uint64_t idleTimeoutMs);

// The connections closed to free their slots since the last report.
struct OobReclaimReport {
  uint32_t idleTimeouts = 0;  // closed for saying nothing within the time-out
  uint32_t madeRoom = 0;      // closed to let a new connection in
  RM_HostAddrV2 lastPeer{};   // the peer of the last one closed
};

class OobReclaimLog {
 public:
  static constexpr uint64_t kIntervalMs = 60'000;
  enum class Why { IdleTimeout, MadeRoom };

  void note(Why why, const RM_HostAddrV2& peer);
  // The report due at 'nowMs': the first closing at once, later ones once
  // a minute has passed since the last report.
  std::optional<OobReclaimReport> due(uint64_t nowMs);
  // When the pending report falls due (none pending: UINT64_MAX).
  uint64_t nextDueMs() const;

 private:
  OobReclaimReport pending_;
  bool reported_ = false;
  uint64_t lastReportMs_ = 0;
};

}  // namespace remote
