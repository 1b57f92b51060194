// Persistent bindings as the running driver knows them: the bindings in
// effect, the remote nodes (targets) the driver sees with their SCSI ids,
// bindings applied at once, the binding support in effect, the SCSI ranges
// per driver type, the FC target port list, and the byte-order conversion
// of binding lists for the remote protocol. The stored bindings are in
// BindingStore.h.
//
// The miniport family (driver types 1, 2, 11, 12, 14) answers through
// miniport requests under the board's cross-process semaphore; the port
// driver (type 0) through plain device controls on the board's handle.
//
// Lists are the management API's node lists, in the caller's buffer: a u32
// entry count (the capacity on the way in), 4 bytes, then RM_NodeInfoEntry
// records from byte 8. A capacity that is too small is answered with 7 and
// the count needed. Every function returns an RM status, except where it
// says otherwise.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mgmtcore/rm_api.h"

namespace kvtaccess {

// ---- node lists ----
inline constexpr uint32_t kNodeListHeader = 8;
inline uint32_t& NodeListCount(void* list) { return *static_cast<uint32_t*>(list); }
inline RM_NodeInfoEntry* NodeListEntries(void* list) {
  return reinterpret_cast<RM_NodeInfoEntry*>(static_cast<uint8_t*>(list) + kNodeListHeader);
}

// Binding types (the HBA API's): by D_ID, by WWPN, by WWNN.
enum BindingType : uint32_t { kBindByDid = 1, kBindByWwpn = 2, kBindByWwnn = 4 };
// Binding capability bits.
inline constexpr uint32_t kBindingAutomap = 0x1000;
inline constexpr uint32_t kBindingConfigured = 0x2000;

// Node flags of the miniport driver's binding list.
inline constexpr uint32_t kNodeUnderPortName = 0x08;  // reported under the port's own OS device name
inline constexpr uint32_t kNodeBound = 0x10;          // held by a persistent binding
inline constexpr uint32_t kNodeFcpTarget = 0x20;
inline constexpr uint32_t kNodeNvmeTarget = 0x40;

// Per-entry results of an immediate binding.
inline constexpr uint32_t kRmNodeBindImmediateFailed = 229;
inline constexpr uint32_t kRmNodeBindReboot = 230;
// The answer of a miniport binding list request that failed.
inline constexpr uint32_t kBindingListFailed = 0xFFFFFFFFu;

// Plain device controls of the port driver.
inline constexpr uint32_t kPortDriverSetBinding = 0x230814;
inline constexpr uint32_t kPortDriverNodeList = 0x230818;
inline constexpr uint32_t kPortNodeListSize = 64 * 1024;
inline constexpr uint32_t kPortNodeEntrySize = 40;

// The miniport family of driver types.
bool IsMiniportDriverType(int32_t type);
// The driver type of a WWN: the board's driver type query; type 0 for a
// port the port driver's own device reports (it is no board of the scan);
// 3 for any other WWN. The binding requests address ports the same way.
uint32_t GetDriverTypeByWwn(const uint8_t* wwn, int32_t* type);

// The port driver's name fields hold each half of a WWN as a little-endian
// 32-bit number; the conversion is its own inverse.
void PortDriverNameField(const uint8_t* from, uint8_t* to);

// Support flags in effect (0 first): miniport automap 0x1000 and the mode's
// kind; port driver 0x2 and 0x1000 with "AutoMap". 0xFFFFFFFF when the
// miniport request fails, 64 when the board is busy.
uint32_t GetCurrentBindingSupport(const uint8_t* wwn, uint32_t handle, uint32_t* flags);

// Bindings in effect.
uint32_t GetCurrentPersistentBindings(const uint8_t* wwn, uint32_t handle, void* list);
uint32_t GetMiniPortCurPersistentBindings(uint32_t board, int32_t driverType, void* list);
// No semaphore; a failed device control returns the system error code.
uint32_t GetPortCurPersistentBindings(const uint8_t* wwn, uint32_t board, void* list);

// Every remote node the driver sees (185 when the driver type is not settled
// or has no node list).
uint32_t GetAllNodeInfoByDriver(const uint8_t* wwn, uint32_t handle, void* list);
uint32_t GetMiniPortAllNodeInfo(const uint8_t* wwn, int32_t driverType, uint32_t board, void* list);
uint32_t GetPortAllNodeInfo(const uint8_t* wwn, uint32_t board, void* list);

// The node list of a level (low byte): with NVMe support, levels 1 (FCP
// targets), 2 (NVMe targets) and 3 (both); without it level 2 is 251 and
// the others read the whole node list.
uint32_t GetNodeInfoList(const uint8_t* wwn, uint32_t handle, uint32_t level, void* list);
uint32_t GetAllTgtNodes(const uint8_t* wwn, uint32_t handle, uint32_t level, void* list);

// The FC target ports (kind 1 FCP, 2 NVMe, else all) into a list laid out
// as ZDL_FCTargetPortList.
uint32_t KVT_GetAllFCTargetPorts(const uint8_t* wwn, uint16_t kind, void* list);

// Applies the list's bindings to the running driver; per-entry results in
// NodeState (0, 229, 230, or for the port driver a system error code).
uint32_t SetPersistentBindingImmediate(const uint8_t* wwn, void* list);
uint32_t SetMiniPortBindingImmediate(uint32_t handle, const uint8_t* wwn, void* list);
uint32_t SetPortBindingImmediate(uint32_t board, const uint8_t* wwn, void* list);

// Converts 'length' bytes of 568-byte entries between host and network
// byte order (the numbers are copied as they are while the no-swap setting
// is on). Always 1.
uint32_t SwapBindingData(void* out, const void* in, uint32_t length);

// The SCSI ranges a driver type allows.
struct BindingRangeRecord {
  uint32_t lowestBus;
  uint32_t highestBus;
  uint32_t lowestTarget;
  uint32_t highestTarget;
  uint32_t further[2];
  uint32_t optionFlag;
};
static_assert(sizeof(BindingRangeRecord) == 28, "binding range record");
uint32_t GetRangeValue(const uint8_t* wwn, uint32_t handle, BindingRangeRecord* range);

}  // namespace kvtaccess
