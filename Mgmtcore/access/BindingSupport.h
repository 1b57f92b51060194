// The binding support setting of a port in the configuration: which kind of
// target name the driver binds by (0x1 D_ID, 0x2 WWPN, 0x4 WWNN; the low
// four bits are the mode) and automap (0x1000). It takes effect at the next
// driver start (the setting in effect: GetCurrentBindingSupport,
// DriverBindings.h). Where it is kept, by driver type:
// - 1: the driver parameters "HardAddress" and "MapNodeName"; automap in
//   bit 0 of "Flag" of the adapter's filter-map slot ("ScsiMap" key).
// - 2, 11, 12, 14: the driver parameter "AutoMap" (0 none, 1 WWNN, 2 WWPN,
//   3 D_ID; 1-3 imply automap), written also to "Flag".
// - 0 and the others: always WWPN; automap "Automap" under the port
//   driver's Bus/Slot key, else its service key, else on. This also holds
//   for a port-driver port that is no board of the scan.
// Changing the mode of a miniport-family port moves its registry LUN masks
// to the new kind of target name.
//
// Also the host's persistent-binding service "Korvat AutoPB".
#pragma once
#include <cstdint>

#include "mgmtcore/rm_api.h"

namespace kvtaccess {

// 0x3007 for the miniport family, 0x3002 otherwise; 251 with the
// "targetmap" feature off, or a status of LocateBindingStore (BindingStore.h).
uint32_t GetBindingCapability(uint32_t handle, const uint8_t* wwn, uint32_t* capability);
// The stored setting: 0, 1 when a registry value or parameter cannot be
// read or holds a value out of range, a status of LocateBindingStore, or
// the parameter read's status.
uint32_t ReadBindingSupport(uint32_t handle, const uint8_t* wwn, uint32_t* support);
// Stores a setting: 0; 4 for a value the driver type cannot store; 66 when
// storing failed or the LUN masks could not be moved; or a status of
// LocateBindingStore.
uint32_t StoreBindingSupport(uint32_t handle, const uint8_t* wwn, uint32_t support);

// The AutoPB service.
inline constexpr char kAutoPbServiceName[] = "Korvat AutoPB";
// State word: bit 1 automatic start, bit 0 running (or pending or paused);
// 4 when the manager or the service cannot be opened (status 1). Opened
// with query rights only, so any user may read it.
inline constexpr uint32_t kAutoPbUnavailable = 4;
uint32_t GetAutoPBState(uint32_t* state);
// Flags: bit 0 the service runs afterwards, else it is stopped; bit 1 its
// start type becomes automatic, else on demand. 1 when the manager or the
// service cannot be opened, its state cannot be read, or a start, stop or
// start-type change fails.
// A stop waits up to 20 polls 500 ms apart.
uint32_t ConfigureAutoPB(uint32_t flags);

}  // namespace kvtaccess
