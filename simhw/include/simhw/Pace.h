// The host's pace: every device request of the current root is answered
// this many milliseconds later (platform clock; on a manual fake clock the
// request waits until the test moves the clock past it), so the hosts of a
// fleet wait as real ones do instead of competing for this machine's
// processors. Kept under the root with the faults, so the root's helper
// processes (its agent) answer at the same pace; 0 ends it.
#pragma once
#include <cstdint>

namespace simhw {

void hostLatency(uint32_t ms);

}  // namespace simhw
