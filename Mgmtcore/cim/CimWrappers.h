// The CIM operation wrappers: one per management operation that the CIM
// routes serve. Each takes a copy of the host's CIMCredentials entry, the
// port (8-byte WWN, or a MAC in bytes 0-5) and the operation's arguments,
// runs its frame variant (CimWrappers.def, CimWrapperFrame.h) and answers a
// management status; exceptions never leave one. Where a record is
// converted from CIM instances, a failing status leaves it as the Part of
// each wrapper says (mostly untouched).
#pragma once
#include <cstdint>
#include <vector>

#include "base/AttributeServices.h"  // core::RM_QoS
#include "cim/CimClientApi.h"
#include "cim/CimHbaAttributesRecord.h"
#include "cim/CimPortAttributes.h"
#include "cim/CimPortStatistics.h"
#include "cim/CimServerAttributes.h"
#include "cim/CimStorageRecords.h"
#include "cim/CimVpdRecords.h"
#include "mgmtcore/rm_api.h"
#include "mgmtcore/rm_cna.h"

namespace cim {

// ---- Host-wide and gates (CimControlWrappers.cpp) ----------------------------
// The port addresses of the host into the caller's list, as
// CimClientApi::GetAllNodeAddr answers (191 when they do not fit).
uint32_t CimGetAllNodeAddr(CIMCredentials entry, RM_NodeAddrList* list);
// 0 with the type (0 FC, 2 FCoE, 3 NIC); otherwise '*type' keeps what the
// caller put there (iSCSI and SR-IOV functions have none: 1).
uint32_t CimGetPortType(CIMCredentials entry, HBA_WWN wwn, uint32_t* type);
uint32_t CimGetProviderVersion(CIMCredentials entry, CimProviderVersion* version);
// Always 0: a provider that cannot be read reports major 1 (the other
// numbers as the caller set them).
uint32_t CimGetProviderVersionNumbers(CIMCredentials entry, uint16_t* major, uint16_t* minor, uint16_t* revision,
                                      uint16_t* build);
// The driver type of the host (the port is not read).
uint32_t CimGetDriverType(CIMCredentials entry, HBA_WWN wwn, uint32_t* type);
// Every exception answers 1.
uint32_t CimIsAdapterSRIOVEnabled(CIMCredentials entry, HBA_WWN wwn, uint32_t* state);
// Up to three sessions, each one discovery check.
uint32_t CimIsCIMServerRunning(CIMCredentials entry);
// 2 without a reset for a port that is neither FC nor FCoE; a failed type
// query does not stop the reset.
uint32_t CimResetHBA(CIMCredentials entry, HBA_WWN wwn);
// The serial key of the port's adapter into a cleared buffer of
// kCimSerialBytes (the personality, OAS and converged lookups share it).
inline constexpr size_t kCimSerialBytes = 64;
uint32_t CimGetAdapterSerialNo(CIMCredentials entry, HBA_WWN wwn, char* serial);
// The NIC function's QoS record (valid 1, type 1); only "No Limit" converts
// (to 0).
uint32_t CimGetQoS(CIMCredentials entry, HBA_WWN mac, core::RM_QoS* qos);

// ---- Adapter and port information (CimInfoWrappers.cpp) ----------------------
// Zero-fills the record, then fills it from the adapter instance; on
// failure it stays zero.
uint32_t CimGetHBAAttributes(CIMCredentials entry, HBA_WWN wwn, CimHbaAttributesRecord* record);
// Adds what depends on the function type: the converged branch (types other
// than 0 and 4) or the Fibre Channel branch. The route of
// RM_GetHBAAttributes ignores the status.
uint32_t CimGetExtendedHBAAttributes(CIMCredentials entry, HBA_WWN wwn, CimHbaAttributesRecord* record);
uint32_t CimGetCnaFunctionAttributes(CimClientApi& session, HBA_WWN wwn, CimHbaAttributesRecord* record);
uint32_t CimGetFcPortAttributes(CimClientApi& session, HBA_WWN wwn, CimHbaAttributesRecord* record);
// A Fibre Channel port or FCoE function; the record untouched on failure.
uint32_t CimGetPortAttributes(CIMCredentials entry, HBA_WWN wwn, CimPortAttributes* record);
// A NIC function (by MAC); for port kinds other than 0 the port
// controller's status is the answer.
uint32_t CimGetNicPortAttributes(CIMCredentials entry, HBA_WWN mac, CimNicPortAttributes* record);
// FC-4 types as the FC-GS bitmap (0; 4 without an output).
uint32_t Fc4TypesToBitmap(const kvtcim::CIMValue& value, uint8_t* bitmap);
uint32_t OperationalStatusToPortState(int32_t operationalStatus);
uint32_t CimGetPortStatistics(CIMCredentials entry, HBA_WWN wwn, CimPortStatistics* statistics);
// Seven texts of RM_VERSION_TEXT_BYTES; untouched on failure.
uint32_t CimGetAllVersions(CIMCredentials entry, char* versions);
uint32_t CimGetServerAttributes(CIMCredentials entry, HBA_WWN wwn, CimServerAttributes* record);
// The CIM server's own name ("Unknown" when it names none), cut to
// kCimHostNameBytes (the callers' buffer).
inline constexpr size_t kCimHostNameBytes = 64;
uint32_t CimGetRemoteCimServerHostName(CIMCredentials entry, char* name);

// ---- WWN management (CimWwnWrappers.cpp) ---------------------------------------
// One call each after the provider-version gate in the call's session (1
// when the version cannot be read, 2 below major 2, the method not
// called); the set, the new WWNs and the outputs pass through unchanged.
uint32_t CimReadWWN(CIMCredentials entry, HBA_WWN wwn, uint32_t kind, HBA_WWN* wwpn, HBA_WWN* wwnn,
                    uint32_t* opStatus);
uint32_t CimGetWWNCapability(CIMCredentials entry, HBA_WWN wwn, uint32_t* capability);
uint32_t CimChangeWWN(CIMCredentials entry, HBA_WWN wwn, HBA_WWN newWwpn, HBA_WWN newWwnn, uint32_t kind,
                      uint32_t* opStatus);
uint32_t CimRestoreWWN(CIMCredentials entry, HBA_WWN wwn, uint32_t kind, uint32_t* opStatus);

// ---- VPD, PCI registers, transceiver (CimHardwareWrappers.cpp) ----------------
uint32_t CimGetVPD(CIMCredentials entry, HBA_WWN wwn, CimVpdRecord* record);
uint32_t CimGetFRUVPD(CIMCredentials entry, HBA_WWN wwn, CimFruVpdRecord* record);
uint32_t CimDiagReadPCIRegistersV2(CIMCredentials entry, HBA_WWN port, RM_PciRegistersV2* registers);
// 29 (nothing asked) when '*size' is below 948; 948 stored on success.
uint32_t CimGetSffData(CIMCredentials entry, HBA_WWN wwn, uint8_t* record, uint32_t* size);

// ---- Targets, LUNs, virtual ports, SCSI data, boot BIOS (CimStorageWrappers.cpp) --
// The caller's buffer goes to the method as it is (its size in bytes where
// the operation has one); the further WWNs become texts as the port does.
uint32_t CimGetAllNodeInfo(CIMCredentials entry, HBA_WWN wwn, RM_NodeInfoList* list);
uint32_t CimGetLunList(CIMCredentials entry, HBA_WWN wwn, HBA_WWN target, RM_LunList* list);
uint32_t CimVPList(CIMCredentials entry, HBA_WWN wwn, RM_VirtualPortList* list);
uint32_t CimVPListTargets(CIMCredentials entry, HBA_WWN wwn, HBA_WWN vport, RM_TargetMappingList* list);
uint32_t CimVPGetAttributes(CIMCredentials entry, HBA_WWN wwn, HBA_WWN vport, RM_VPortAttributes* attributes);
uint32_t CimScsiReportLUNs(CIMCredentials entry, HBA_WWN wwn, HBA_WWN target, uint8_t* buffer, uint32_t size);
uint32_t CimScsiInquiry(CIMCredentials entry, HBA_WWN wwn, HBA_WWN target, uint64_t lun, uint8_t* buffer,
                        uint32_t size);
uint32_t CimVpScsiInquiry(CIMCredentials entry, HBA_WWN wwn, HBA_WWN vport, HBA_WWN target, uint64_t lun,
                          uint8_t* buffer, uint32_t size);
uint32_t CimVpScsiReadCapacity(CIMCredentials entry, HBA_WWN wwn, HBA_WWN vport, HBA_WWN target, uint64_t lun,
                               uint8_t* buffer, uint32_t size);
// A Fibre Channel port by its WWN, any other port (or one whose type cannot
// be read) by the MAC in bytes 0-5.
uint32_t CimSetBootBiosState(CIMCredentials entry, HBA_WWN wwn, uint32_t state);
// Zero-filled, then converted from the LUN's storage device; a property of
// another type than the record's answers 1.
uint32_t CimGetLunAttributes(CIMCredentials entry, HBA_WWN wwn, HBA_WWN target, uint64_t lun,
                             RM_LunAttributes* record);
uint32_t CimGetFcpTargetMapping(CIMCredentials entry, HBA_WWN wwn, RM_TargetMappingList* mapping);

// ---- Link reconfiguration, priority levels, virtual-port REPORT LUNS ---------------
// (CimLinkWrappers.cpp)
uint32_t CimGetPortLinkReConfigInfo(CIMCredentials entry, HBA_WWN wwn, RM_PortLinkReConfigInfo* info);
// Only the low byte of 'factoryDefault' counts.
uint32_t CimSetPortLinkReConfigInfo(CIMCredentials entry, HBA_WWN wwn, uint32_t linkId, int32_t factoryDefault);
// The port's priority value and at most kCimMaxPriorityLevels levels (cut to
// the shorter range array); bytes 8-15 are not written. 351 link down;
// without priority data the provider's frame-call status (412 when it
// reports none or 0), the list untouched.
inline constexpr uint32_t kCimMaxPriorityLevels = 4;
uint32_t CimGetPriorityLevelList(CIMCredentials entry, HBA_WWN wwn, RM_PriorityLevelList* list);
// "...BwayPriority=<value>..." (decimal or 0x hexadecimal): set as the
// priority value with fewer than two levels, else as the level ("Low",
// "Medium", "High") that holds it; 4 without a value or a level for it.
uint32_t CimSetBwayPriority(CIMCredentials entry, HBA_WWN wwn, const char* text);
// The virtual port and the target in either order; the list length is
// written before the size is checked (191).
uint32_t CimVpScsiReportLUNs(CIMCredentials entry, HBA_WWN wwn, HBA_WWN first, HBA_WWN second, uint8_t* buffer,
                             uint32_t size);

// ---- Driver parameters (CimDriverParamWrappers.cpp) ---------------------------------
// '*count': the room in entries in, the entries out; 7 with the entries
// needed when they do not fit (nothing written). 'global' 1 reads the
// driver's global values.
uint32_t CimGetDriverParams(CIMCredentials entry, HBA_WWN wwn, uint32_t global, RM_DriverParamEntry* entries,
                            uint32_t* count);
// One entry per converged parameter, gathered from the settings whose
// InstanceID holds its name as a whole field; the settings taken are marked
// (the array is the caller's own copy). New entries start as the caller's
// first 'room' entries, then cleared.
void BuildDriverParamEntries(kvtcim::Array<kvtcim::CIMInstance>& params, const RM_DriverParamEntry* caller,
                             uint32_t room, std::vector<RM_DriverParamEntry>& entries);
// "name=value" with scope 0-3 (bit 0 permanent, bit 1 global); a
// BwayPriority assignment tries the priority setter first.
uint32_t CimSetDriverParam(CIMCredentials entry, HBA_WWN wwn, const char* assignment, uint32_t scope);

// ---- Optimized-access LUNs (CimOasWrappers.cpp) ----------------------------------------
// The object port, the initiator (the object port again, or a virtual port
// it hosts) and the target. Option 0 the driver's store, 1 the persistent
// configuration; the lists mark nothing for another. The list's count is
// its room in; 7 with the LUNs needed when they do not fit (nothing else
// written). Version 1 comes sorted by LUN number.
uint32_t CimGetOASLunList(CIMCredentials entry, HBA_WWN wwn, HBA_WWN initiator, HBA_WWN target, int32_t option,
                          RM_OASLunList* list);
uint32_t CimGetOASLunListV2(CIMCredentials entry, HBA_WWN wwn, HBA_WWN initiator, HBA_WWN target, int32_t option,
                            RM_OASLunListV2* list);
// Option 2 sets both stores (the configuration first) and answers the
// first failure; another option 4, nothing sent. 23 when the port's
// EnableBway is off, 2 when the adapter cannot.
uint32_t CimSetOASLunState(CIMCredentials entry, HBA_WWN wwn, HBA_WWN initiator, HBA_WWN target, int32_t lun,
                           int32_t state, int32_t option);
uint32_t CimSetOASLunInfo(CIMCredentials entry, HBA_WWN wwn, HBA_WWN initiator, HBA_WWN target, int32_t option,
                          const RM_OASLunInfo* info);

}  // namespace cim
