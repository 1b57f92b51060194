// The counters an FC port's firmware keeps (the HBA API port statistics,
// the status counters of READ_STATUS, the link statistics of READ_LNK_STAT
// and the driver's count of link transitions), counted from the port's
// last clear. A port never cleared shows a day of traffic at its lab
// rates; a clear (READ_STATUS with word 1 bit 0, READ_LNK_STAT with word 1
// bit 30 or 31) sets every counter to 0, and from then on they count up at
// the same rates on the platform clock, with the link transitions since.
// The firmware adds its traffic to the counters at each full minute since
// the clear (the seconds since it are exact).
// Board state "countersCleared": {"ms": tick of the clear,
// "linkTransitions": the count then}.
#pragma once
#include <cstdint>

#include "Model.h"

namespace simhw::counters {

// What the counters have counted.
struct Span {
  uint64_t ms = 0;               // time counted (a day for a port never cleared)
  uint32_t linkTransitions = 0;  // link transitions counted
  bool linkUp = true;            // the link now
  bool cleared = false;          // counted from a clear
};
Span span(const FunctionRef& f);

// A counter that grows by 'perDay' a day, over the span's full minutes.
int64_t counted(int64_t perDay, const Span& span);
// The link failures of the span: the transitions that took the link down.
int64_t linkFailures(const Span& span);

// Sets the port's counters to 0 now (and drops the counter words a test
// put in the board state).
void clear(const FunctionRef& f);

}  // namespace simhw::counters
