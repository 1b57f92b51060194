/*
 * Derives counter values on demand from time and link transitions: clear stores a baseline, span
 * measures from it to now, and counted and linkFailures turn that span into values.
 */
#include "PortCounters.h"

#include "plat/clock.h"
#include "simhw/Host.h"

namespace simhw::counters {

namespace {
constexpr uint64_t kMinuteMs = 60'000;
constexpr uint64_t kDayMinutes = 1440;
constexpr uint64_t kDayMs = kDayMinutes * kMinuteMs;
}  // namespace

Span span(const FunctionRef& f) {
  const auto fc = sharedFc(f);
  Span s;
  s.linkUp = fc->linkUp;
  const auto state = sharedBoardState(f);
  if (!state->contains("countersCleared")) {
    s.ms = kDayMs;
    s.linkTransitions = fc->linkTransitions;
    return s;
  }
  const nlohmann::json& at = (*state)["countersCleared"];
  const uint64_t since = at.value("ms", uint64_t{0});
  const uint32_t before = at.value("linkTransitions", 0u);
  const uint64_t now = plat::clock().tickMs();
  s.cleared = true;
  s.ms = now > since ? now - since : 0;  // another process's clock may lag
  // Unsigned: a count below the baseline would wrap without the check.
  s.linkTransitions = fc->linkTransitions > before ? fc->linkTransitions - before : 0;
  return s;
}

int64_t counted(int64_t perDay, const Span& span) {
  // Minutes are cut before scaling: 90 s at 1440 a day gives 1. The product is taken in 128 bits,
  // as it may pass 64 before the division.
  return static_cast<int64_t>(static_cast<__int128>(perDay) * (span.ms / kMinuteMs) / kDayMinutes);
}

// After a clear with the link up, down-up-down is 3 transitions with the link now down: (3 + 1) /
// 2 = 2 failures.
int64_t linkFailures(const Span& span) {
  // A port never cleared came up once, at the start of its day.
  if (!span.cleared) return span.linkTransitions > 0 ? span.linkTransitions - 1 : 0;
  // Downs and ups alternate from the state at the clear.
  return (span.linkTransitions + (span.linkUp ? 0 : 1)) / 2;
}

void clear(const FunctionRef& f) {
  const uint32_t transitions = sharedFc(f)->linkTransitions;
  const uint64_t now = plat::clock().tickMs();
  updateBoardState(static_cast<uint32_t>(f.fn->scsiPort), [&](nlohmann::json& s) {
    s["countersCleared"] = {{"ms", now}, {"linkTransitions", transitions}};
    s.erase("statusCounters");
    s.erase("linkStatistics");
  });
}

}  // namespace simhw::counters
