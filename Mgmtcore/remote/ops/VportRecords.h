// The wire forms of the virtual-port records (mgmtcore/rm_api.h), which the
// remote virtual-port operations and the agent's handlers share. Each
// routine converts in place and serves both directions.
#pragma once
#include <cstdint>

namespace remote::ops {

inline constexpr uint32_t kVportRecordBytes = 344;
inline constexpr uint32_t kVportTargetBytes = 304;
inline constexpr uint32_t kVportEntryBytes = 24;

// RM_VPortAttributes: the words at 276, 280, 296 and 308 and the 64-bit
// value at 288; names, texts and state bytes stay.
void SwapVPortAttributesData(void* record);
// One 304-byte target entry: the words at 256, 260, 264, 268, 272 and 292.
void SwapVPortTargetData(void* entry);
// One 24-byte virtual-port list entry: the FC id and the word after it.
void SwapVPortListEntry(void* entry);

}  // namespace remote::ops
