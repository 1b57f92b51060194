// The wire forms of the converged controllers' firmware event-log
// configuration and of the target-mode port statistics, one set for the
// client and the agent. Converting is its own inverse: the same routine
// packs a record into a zeroed request and unpacks a reply.
#pragma once
#include <cstdint>

namespace remote::wire {

inline constexpr uint32_t kLogModuleBytes = 112;     // four mode entries and the module's name
inline constexpr uint32_t kLogConfigBytes = 7220;    // five words, a text and 64 modules
inline constexpr uint32_t kComstarStatisticsBytes = 384;

// One module: the three words of each mode entry converted, the entry's
// text and the module's name copied up to their first zero byte (8 and 32
// bytes at most). Bytes of 'to' that nothing is copied into keep their
// value.
void SwapLogModuleConfigData(void* to, const void* from);
// The whole configuration: 'to' cleared, the five leading words converted,
// the text and every module copied (the module texts whole).
void SwapEventLogConfigAllData(void* to, const void* from);
// The leading 8 bytes copied, the 39 64-bit and 16 32-bit counters
// converted.
void SwapComstarPortStatisticsData(void* to, const void* from);

}  // namespace remote::wire
