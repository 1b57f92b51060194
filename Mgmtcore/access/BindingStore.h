// Persistent bindings kept in the registry, where the drivers read them at
// start (they take effect at the next restart; DriverBindings.h applies
// bindings at once).
//
// Two stores:
// - The miniport family (driver types 1, 2, 11, 12, 14) shares the filter
//   driver's map "System\CurrentControlSet\Services\gnxftr": one numbered
//   slot ("%02d") per adapter, its "WWPN" (16 lower-case hexadecimal digits,
//   16 bytes without NUL), and under its "ScsiMap" key "NumOfPorts", "Flag"
//   (bit 0 automap, BindingSupport.h) and one key per binding named
//   "WWPN<16 hex>", "WWNN<16 hex>" or "D_ID<6 hex>" with "ScsiID" (bus in
//   bits 31-16, target in bits 15-0).
//   Which slot is an adapter's depends on its driver's generation: newer
//   drivers find it by "WWPN" (a first binding makes the next free number
//   and writes its "WWPN"), older ones use the slot numbered like the board.
// - The port driver and every other driver type: per board, values named by
//   the target's WWPN (16 hexadecimal digits, REG_DWORD SCSI target id) under
//   "System\CurrentControlSet\Services\kvtsli2\Bus%dSlot%d\ScsiMap"; bus 0
//   and WWPN bindings only (LocateBindingStore finds the key).
//
// Lists are the node lists of DriverBindings.h; the write and remove
// operations leave each entry's result in NodeState (0, 1 failed, 4 type not
// allowed or a D_ID wider than 24 bits, 17 bus, 18 target, 20 SCSI id
// taken, 26 no such binding). No lock is taken.
#pragma once
#include <cstdint>
#include <string>

#include "access/PortDriverParams.h"  // kPortDriverServiceKey
#include "mgmtcore/rm_api.h"

namespace kvtaccess {

inline constexpr char kFilterMapKey[] = "System\\CurrentControlSet\\Services\\gnxftr";

// A status of LocateBindingStore (3 for an unknown WWN), 1 for a registry
// failure, 7 when the list is too small (the count holds
// the number found).
uint32_t GetStoredPersistentBindings(uint32_t handle, const uint8_t* wwn, void* list);
uint32_t SetStoredPersistentBinding(uint32_t handle, const uint8_t* wwn, void* list);
uint32_t RemoveStoredPersistentBinding(uint32_t handle, const uint8_t* wwn, void* list);
uint32_t RemoveAllStoredPersistentBindings(uint32_t handle, const uint8_t* wwn);

// The agent's conversion at start: every slot without "WWPN" gets its
// adapter's (flag 0x1); the slot of a board the local adapter table no
// longer has is deleted with its bindings (0x2). Other flags: 0x4 the
// enumeration failed, 0x8 the map cannot be opened, 0x10 a "WWPN" write
// failed, 0x20 a slot deletion failed. A slot whose adapter cannot be
// opened or read now is kept as it is.
inline constexpr uint32_t kConvertedWwpn = 0x1;
inline constexpr uint32_t kConvertedDeletedSlot = 0x2;
inline constexpr uint32_t kConvertEnumFailed = 0x4;
inline constexpr uint32_t kConvertOpenFailed = 0x8;
inline constexpr uint32_t kConvertWriteFailed = 0x10;
inline constexpr uint32_t kConvertDeleteFailed = 0x20;
uint32_t ConvertFilterMapToWwpn();

// The slot search: 'slot' the slot whose "WWPN" is the WWN's (-1 for
// none); 'found' bit 0 found by WWPN, bit 1 a slot numbered like the board
// exists; 'highest' the highest slot number (-1 for none). 0, or 255 when
// the map cannot be opened or enumerated (a missing map is 0, nothing
// found).
inline constexpr uint32_t kSlotFoundByWwpn = 0x1;
inline constexpr uint32_t kSlotOfBoardExists = 0x2;
uint32_t FindFilterMapSlot(uint32_t board, const uint8_t* wwn, int32_t* slot, uint32_t* found, int32_t* highest);
// 1 when the board's driver keeps its slot by WWPN, else 0.
int IsWwpnKeyedFilterMap(uint32_t board);

// The slot an adapter's bindings and settings go to. 'creating' picks a
// new slot for a WWPN-keyed driver without one (highest + 1; 'isNew' then
// says its "WWPN" is still to be written). -1 for none; false when the
// slot search failed.
bool ChooseFilterMapSlot(uint32_t board, const uint8_t* wwn, bool creating, int32_t* slot, bool* isNew);
// Paths of a slot and of its "ScsiMap" key.
std::string FilterMapSlotKey(int32_t slot);
std::string FilterMapScsiMapKey(int32_t slot);
// A binding's key below the slot's "ScsiMap".
std::string FilterMapBindingKey(int32_t slot, const std::string& name);
// Writes the WWN into the slot's "WWPN": 0, or 1 on failure.
uint32_t WriteFilterMapSlotWwpn(int32_t slot, const uint8_t* wwn);

// Where a port's stored bindings and binding support are kept. A board of
// the scan gives its number and driver type. The scan does not take the
// port driver's ports: one whose own device reports the WWN is of type 0,
// keyed by the bus and slot that device tells.
struct BindingStoreOf {
  uint32_t board = 0;         // for a board of the scan only
  int32_t type = -1;
  std::string portDriverKey;  // "...\kvtsli2\Bus%dSlot%d"
};
// 0; 3 when the WWN is no board and no port-driver device reports it; 164
// when that device does not tell its bus and slot; or the board's driver
// type query's status.
uint32_t LocateBindingStore(const uint8_t* wwn, BindingStoreOf& out);

// The key of a board under the port driver's service:
// "...\kvtsli2\Bus%dSlot%d" with the PCI bus and slot discovery recorded.
std::string PortDriverBoardKey(uint32_t board);

// The binding key name by Type ("WWPN%02x...", "WWNN%02x...", "D_ID%06x");
// empty for another type.
std::string FormatBindingKeyName(const RM_NodeInfoEntry& binding);

}  // namespace kvtaccess
