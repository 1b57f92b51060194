// The driver's view of a local Fibre Channel port's link: its link state
// and its persistent link-down flag (a port kept down until the next
// adapter reset). Board numbers are the core's (the adapter access layer's
// board table); each call goes to the driver interface library's board of
// the same port.
#pragma once
#include <cstdint>

namespace core {

// Link states of the driver's link information.
inline constexpr uint8_t kDriverLinkDown = 1;
inline constexpr uint8_t kDriverLinkUp = 2;
inline constexpr uint8_t kDriverLinkDisabled = 7;  // down with the driver's disable bit

// 0 with the link state; 1 when the driver library fails.
uint32_t CRM_GetLinkInfo(uint32_t board, uint8_t* linkState);
// 0 with the flag (1 set, 0 clear); 2, 3, 109 or 1 when it cannot be read.
uint32_t CRM_GetPersistLinkDown(uint32_t board, uint8_t* flag);

// The driver interface library's calls behind these two, by the library's
// board numbers. Tests may replace an entry to script an answer and put
// them back with ResetPortLinkEntryPoints.
struct PortLinkEntryPoints {
  int (*GetLinkInfo)(uint32_t board, uint8_t* record);
  int (*GetPersistLinkDown)(uint32_t board, uint16_t* flag);
};
PortLinkEntryPoints& PortLinkEntries();
void ResetPortLinkEntryPoints();

}  // namespace core
