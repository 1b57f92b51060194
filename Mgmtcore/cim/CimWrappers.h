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
#include <optional>
#include <string>

#include "base/AttributeServices.h"  // core::RM_QoS
#include "cim/CimClientApi.h"
#include "cim/CimHbaAttributesRecord.h"
#include "cim/CimPortAttributes.h"
#include "cim/CimPortStatistics.h"
#include "cim/CimServerAttributes.h"
#include "cim/CimStorageRecords.h"
#include "cim/CimVpdRecords.h"
#include "cna/records/ConfigRecords.h"
#include "cna/records/DcbRecords.h"
#include "cna/records/EventLogRecords.h"
#include "cna/records/OstrelRecords.h"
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
// Enables (non-zero) or disables the port; '*answer' is the provider's
// one-byte answer.
uint32_t CimSetPortEnabled(CIMCredentials entry, HBA_WWN wwn, int32_t enable, uint8_t* answer);
// The NIC function's QoS record (valid 1, type 1); only "No Limit" converts
// (to 0).
uint32_t CimGetQoS(CIMCredentials entry, HBA_WWN mac, core::RM_QoS* qos);

// ---- Diagnostics (CimDiagnosticWrappers.cpp) ------------------------------------
// The tests write their job's name into 'jobName' (1,024 bytes); the host
// address is not read. The loopback is one batch in one attempt: the test
// kind, frames, flags and pattern go to the method unchanged (kinds: FC 0
// external, 1 internal, 10 host; converged 0 external, 2 DMA, 3 MAC, 4 PHY).
uint32_t CimDiagRunPOST(CIMCredentials entry, RM_HostAddr host, HBA_WWN wwn, char* jobName);
uint32_t CimDiagLoopBackTest(CIMCredentials entry, RM_HostAddr host, HBA_WWN wwn, uint32_t kind, uint32_t frames,
                             uint8_t haltOnError, char* jobName, uint8_t runUntilCancelled, const char* pattern);
// The job's results by its name as given (no port is read).
uint32_t CimDiagGetResults(CIMCredentials entry, const char* jobName, RM_DiagResults* results);
// The beacon: 1 not available, 2 off, 3 on; only 2 and 3 can be set.
uint32_t CimDiagBeaconState(CIMCredentials entry, HBA_WWN wwn, uint32_t* state);
uint32_t CimDiagBeacon(CIMCredentials entry, HBA_WWN wwn, int32_t state);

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
// The adapter's flash load list: needs the converged provider or an FC
// provider from 2.0 (else 2; 1 when the version cannot be read). At most
// RM_LOAD_LIST_MAX_ENTRIES images; the count is those filled plus 1 (the
// consumers show one less); a field not reported keeps its value.
uint32_t CimDiagGetLoadListParams(CIMCredentials entry, HBA_WWN wwn, RM_LoadList* list);
void LoadListFromImages(const kvtcim::Array<kvtcim::CIMInstance>& images, RM_LoadList& list);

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
// ---- Older FCoE chip and FIP (CimFcoeWrappers.cpp) ----------------------------
// The chip's CEE parameters and firmware version into the fields the CIM
// path fills; on failure the record is untouched.
uint32_t CimGetOstrelParams(CIMCredentials entry, HBA_WWN wwn, bridge::OstrelParams* params);
// id 1 PauseType, 2 PfcPriority, 3 FcoePriority, any other UifPortType.
uint32_t CimSetOstrelParam(CIMCredentials entry, HBA_WWN wwn, uint32_t id, uint32_t value);
// The chip's firmware from a local image: uploaded and installed from the
// host's file, or sent inside the call, as the provider takes it (1 when
// that cannot be read).
uint32_t CimOstrelDownload(CIMCredentials entry, const char* imagePath, HBA_WWN wwn);
// The provider-version gate of the FIP and FCF wrappers (in the call's
// session): 1 when the version cannot be read, 2 below major 2 (the
// converged provider reports 3), nothing when it passes.
std::optional<uint32_t> RefuseProviderBelowMajor2(CimClientApi& session);
// The FIP parameters and FCF connect list of an FCoE function: 1 when the
// provider version cannot be read, 2 below major 2. A read's returned
// failure is final, an exception tried again.
uint32_t CimCNA_FCOE_GetFIPParams(CIMCredentials entry, HBA_WWN wwn, dcb::CnaFipParams* params);
uint32_t CimCNA_FCOE_SetFIPParams(CIMCredentials entry, HBA_WWN wwn, dcb::CnaFipParams* params);
uint32_t CimCNA_FCOE_GetFCFConnectList(CIMCredentials entry, HBA_WWN wwn, dcb::CnaFcfConnectList* list);
uint32_t CimCNA_FCOE_SetFCFConnectList(CIMCredentials entry, HBA_WWN wwn, dcb::CnaFcfConnectList* list);
// The conversions: the chip's firmware version text into its four bytes
// (build, letter, minor, major), the parameter and identity instances, the
// FIP data instance into the FIP parameters and the FCF connect list (a
// missing property leaves its fields).
void FirmwareRevFromElementName(const std::string& name, uint8_t* rev);
void OstrelParamsFromCimInstances(const kvtcim::Array<kvtcim::CIMInstance>& instances, bridge::OstrelParams& params);
void FipParamsFromCimInstance(const kvtcim::CIMInstance& fip, dcb::CnaFipParams& params);
void FcfConnectListFromCimInstance(const kvtcim::CIMInstance& fip, dcb::CnaFcfConnectList& list);

// ---- DCB (CimDcbWrappers.cpp) ------------------------------------------------
// Conversions of one instance into one record: each writes only its own
// words. Flags read 1 when the property's text holds "Enabled" (LLDP,
// DCBX state), "DCB" (DCBX mode) or "Yes" (PFC, groups, TLV).
void LldpFromCimInstance(const kvtcim::CIMInstance& instance, dcb::CnaLldp& lldp);
void DcbxFromCimInstance(const kvtcim::CIMInstance& instance, dcb::CnaDcbxPortVars& dcbx);
void PfcFromCimInstance(const kvtcim::CIMInstance& instance, dcb::CnaPfc& pfc);
void PgFlagsFromCimInstance(const kvtcim::CIMInstance& instance, dcb::CnaPgSetting& pg);
// Eight membership words, added to (not cleared first).
void PgBitmapsFromCimInstance(const kvtcim::CIMInstance& instance, int32_t* bitmaps);
void Pg15BitmapFromCimInstance(const kvtcim::CIMInstance& instance, dcb::CnaPgSetting& pg);
// Eight bandwidth words (a longer provider array's surplus is ignored).
void PgBandwidthFromCimInstance(const kvtcim::CIMInstance& instance, int32_t* bandwidths);
void AppTlvFromCimInstance(const kvtcim::CIMInstance& instance, dcb::CnaTlvSetting& tlv);
// The whole block cleared, then the defaults (requestDefaults reads 0).
void FillCeeParamsDefaults(dcb::CnaCeeParams& params);
// The FCF instances into the list: 'count' becomes their number; entries
// as far as the room (the count on entry) goes; 7 when more were found.
uint32_t FcfListFromCimInstances(const kvtcim::Array<kvtcim::CIMInstance>& fcfs, dcb::CnaFcfList* list);
// The wrappers. The reads retry on an exception only (a returned failure
// is final, the record untouched); the single writes retry on any failure.
// 'mode' non-zero reads the configured data, 0 the active. Bitmaps and
// bandwidths are eight words (the Ext write: nine, the last group 15).
uint32_t CimCNA_FCOE_GetFcfList(CIMCredentials entry, HBA_WWN wwn, dcb::CnaFcfList* list);
uint32_t CimCNA_GetLldp(CIMCredentials entry, HBA_WWN wwn, dcb::CnaLldp* lldp);
uint32_t CimCNA_SetLldp(CIMCredentials entry, HBA_WWN wwn, dcb::CnaLldp* lldp);
uint32_t CimCNA_GetDcbxPortVars(CIMCredentials entry, HBA_WWN wwn, dcb::CnaDcbxPortVars* dcbx);
uint32_t CimCNA_SetDcbxPortVars(CIMCredentials entry, HBA_WWN wwn, dcb::CnaDcbxPortVars* dcbx);
uint32_t CimCNA_GetPFC(CIMCredentials entry, HBA_WWN wwn, dcb::CnaPfc* pfc, uint8_t mode);
uint32_t CimCNA_SetPFC(CIMCredentials entry, HBA_WWN wwn, dcb::CnaPfc* pfc);
uint32_t CimCNA_GetPGPriorityBitmaps(CIMCredentials entry, HBA_WWN wwn, int32_t* bitmaps, uint8_t mode);
uint32_t CimCNA_SetPGPriorityBitmaps(CIMCredentials entry, HBA_WWN wwn, const int32_t* bitmaps);
uint32_t CimCNA_SetPGPriorityBitmapsExt(CIMCredentials entry, HBA_WWN wwn, const int32_t* bitmaps);
uint32_t CimCNA_GetPGBandwidth(CIMCredentials entry, HBA_WWN wwn, int32_t* bandwidths, uint8_t mode);
uint32_t CimCNA_SetPGBandwidth(CIMCredentials entry, HBA_WWN wwn, const int32_t* bandwidths);
// The group flags and the number of groups only.
uint32_t CimCNA_GetPGSetting(CIMCredentials entry, HBA_WWN wwn, dcb::CnaPgSetting* pg, uint8_t mode);
// The bitmaps, then the bandwidths; the bandwidth write's failure, else the
// bitmap write's status.
uint32_t CimCNA_SetPGSetting(CIMCredentials entry, HBA_WWN wwn, dcb::CnaPgSetting* pg);
uint32_t CimCNA_GetTLV(CIMCredentials entry, HBA_WWN wwn, dcb::CnaTlvSetting* tlv, uint8_t mode);
uint32_t CimCNA_SetTLV(CIMCredentials entry, HBA_WWN wwn, dcb::CnaTlvSetting* tlv);
// 4 without a block; requestDefaults 1: the defaults, no CIM request.
// Otherwise LLDP and DCBX, the active, then the configured data; a
// failure ends it with what was converted before.
uint32_t CimCNA_GetCEE_Params(CIMCredentials entry, HBA_WWN wwn, dcb::CnaCeeParams* params);
// The five writes in order, each made whatever the others answer; the
// first failure in the order TLV, groups, PFC, DCBX, LLDP.
uint32_t CimCNA_SetCEE_Params(CIMCredentials entry, HBA_WWN wwn, dcb::CnaCeeParams* params);

// ---- Adapter personality, event log, dumps (CimAdapterSettingWrappers.cpp) ----
// The personality wrappers look the serial number up first (its failure
// is the answer, no personality request); 7 ends the attempts.
uint32_t CimGetAdapterPersonalityInfo(CIMCredentials entry, HBA_WWN wwn, void* info);
uint32_t CimChangeAdapterPersonality(CIMCredentials entry, HBA_WWN wwn, const char* personality);
uint32_t CimGet_VK_EventLogConfigDataAll(CIMCredentials entry, HBA_WWN wwn, dump::VKEventLogInfo* info);
uint32_t CimSet_VK_EventLogConfigDataModule(CIMCredentials entry, HBA_WWN wwn, dump::VKEventLogModuleInfo* module);
// Non-zero flags select the destinations to change.
uint32_t CimSet_VK_EventLogTraceLevel(CIMCredentials entry, HBA_WWN wwn, uint32_t level, uint32_t uart, uint32_t ram,
                                      uint32_t nvram);
uint32_t CimSet_VK_DefaultLoggingConfig(CIMCredentials entry, HBA_WWN wwn);
// Kind 0 FLASH, 1 RAM, 2 DDR; the second integer is passed through.
uint32_t CimGenerateEfdDump(CIMCredentials entry, HBA_WWN wwn, int32_t kind, int32_t second);
// An empty options text asks for a live dump.
uint32_t CimGenerateCoreDump(CIMCredentials entry, HBA_WWN wwn, char* options);
// 251 for a port whose type is known and not NIC.
uint32_t CimRetrieveFATDump(CIMCredentials entry, HBA_WWN wwn);
// A provider trace level text to its code by its first characters (false,
// 'code' untouched, when none matches).
bool TraceLevelCodeOf(const std::string& text, int32_t& code);
// The configuration instance and the module instances into the record: at
// most 64 modules of 4 destinations, the counts telling what was stored.
void EventLogConfigFromCimInstances(const kvtcim::CIMInstance& configuration,
                                    const kvtcim::Array<kvtcim::CIMInstance>& modules, dump::VKEventLogInfo& info);

// ---- Function settings (CimFunctionWrappers.cpp) -------------------------------
// The port's virtual functions: 251 for a port known not to be NIC; 7 with
// the host's count when it exceeds the room; the port's functions' MACs
// otherwise (count 0 after a failed read).
uint32_t CimGetVirtualFunctionList(CIMCredentials entry, HBA_WWN wwn, cnaconfig::VirtualFunctionList* list);
// 'function': the function's address in bytes 0-5 of its memory form. 412
// (record untouched) for a function the provider does not report.
uint32_t CimGetVirtualFunctionProperties(CIMCredentials entry, HBA_WWN wwn, uint64_t function,
                                         cnaconfig::VirtualFunctionProperties* props);
// The host's dead NIC ports as far as the room ('*count' on entry) goes;
// '*count' their number, 29 when more than fit.
uint32_t CimListAllDeadNicPorts(CIMCredentials entry, DeadNicPortEntry* list, uint32_t* count);
uint32_t CimSetNetbootParams(CIMCredentials entry, HBA_WWN wwn, uint32_t value, const char* text);
// One attribute by its id (low 16 bits): 0x248 VN-tag state, 0x337 PFC
// throttle, 0x351 configured port speed (a text), 0x355 SR-IOV, 0x360 FEC,
// 0x361 VEPA; any other id 1 without a request. 247 ends the attempts.
uint32_t CimSetAdapterAttribute(CIMCredentials entry, HBA_WWN wwn, uint32_t id, void* value);
// The file named at byte 4 of the record uploaded, then given to the
// provider; 4 (nothing uploaded) when its path does not end within 255
// characters.
uint32_t CimSetVNTagConfigInfo(CIMCredentials entry, HBA_WWN wwn, void* record);
uint32_t CimSetPhyPortSpeedSettings(CIMCredentials entry, HBA_WWN wwn, const char* speed, uint32_t mode,
                                    uint32_t cableLength);
// Component 106 the provider's record log, 107 its own log.
uint32_t CimSetDebugTraces(CIMCredentials entry, uint32_t component, uint32_t level);
uint32_t CimGetChannelMgmtCNAInfo(CIMCredentials entry, HBA_WWN wwn, cnaconfig::ChannelMgmtCnaInfo* info);
uint32_t CimSetChannelMgmtCNAInfo(CIMCredentials entry, HBA_WWN wwn, cnaconfig::ChannelMgmtCnaInfo* info);
uint32_t CimGetChannelMgmtPortInfo(CIMCredentials entry, HBA_WWN wwn, cnaconfig::ChannelMgmtPortInfo* info);
uint32_t CimSetChannelMgmtPortInfo(CIMCredentials entry, HBA_WWN wwn, cnaconfig::ChannelMgmtPortInfo* info);
// The port's feature bytes into an array of 512 (the provider's further
// bytes dropped, positions it does not reach kept); 4 without an array.
inline constexpr size_t kCimFeatureListBytes = 512;
uint32_t CimGetHBAFeatureList(CIMCredentials entry, HBA_WWN wwn, uint8_t* features);
// The FCoE echo test from the port to 'destination'; 'result' (1,024
// bytes) receives the job's id.
uint32_t CimDiagEchoTestV2(CIMCredentials entry, HBA_WWN wwn, HBA_WWN destination, uint32_t count, uint8_t stopOnError,
                           char* result, uint8_t flag, const char* pattern);

// ---- Port configuration and profiles (CimPortConfigWrappers.cpp) ---------------
// The profile instance into the list: 7 when the room (count on entry) is
// smaller than the profiles (count: their number); count 0 without the
// number or description array.
uint32_t ProfileListFromCimInstance(const kvtcim::CIMInstance& profiles, cnaconfig::ProfileList& list);
uint32_t CimListProfiles(CIMCredentials entry, HBA_WWN wwn, cnaconfig::ProfileList* list);
// The current, pending and available configurations in one record: 1 when
// neither the current nor the pending one is found; without a pending one
// the available one stands for it; other failed lookups leave their
// fields, 0.
uint32_t CimGetAdapterPortConfig(CIMCredentials entry, HBA_WWN wwn, cnaconfig::AdapterConfigInfo* config);
// The pending configuration written; on 0 the host's cached enumerations
// are dropped. Every exception answers 1 in these three and the ARI count.
uint32_t CimSetAdapterPortConfig(CIMCredentials entry, HBA_WWN wwn, cnaconfig::AdapterConfigInfo* config);
uint32_t CimSetAdapterPortConfigDefaults(CIMCredentials entry, HBA_WWN wwn);
uint32_t CimSetAriFuncs(CIMCredentials entry, HBA_WWN wwn, int32_t count);
// The helpers of the configuration read; a port keeps at most 16
// functions.
void ParsePortProtocols(cnaconfig::PortConfigEntry& port, const kvtcim::Array<kvtcim::String>& protocols);
void MergeFunctionProtocolFlags(cnaconfig::PortConfigEntry& port, const kvtcim::Array<kvtcim::String>& protocols);
// A function without a MAC text gets zeros.
void FillFunctionNumbersAndMacs(cnaconfig::PortConfigEntry& port, const kvtcim::Array<kvtcim::Sint8>& numbers,
                                const kvtcim::Array<kvtcim::String>& macs);
void KeepPortsOfSameAdapter(const kvtcim::String& port, kvtcim::Array<kvtcim::CIMInstance>& ports);
uint16_t GetLowestGenerationSriovState(const kvtcim::Array<kvtcim::CIMInstance>& ports);
void FindPortNumberByMac(cnaconfig::PortConfigEntry& port, const kvtcim::Array<kvtcim::CIMInstance>& ports);
// The configurations (an uninitialized instance is one not found) into the
// record: 1 when neither the current nor the pending one is there.
uint32_t AdapterPortConfigFromCimInstances(const kvtcim::CIMInstance& current, const kvtcim::CIMInstance& available,
                                           const kvtcim::CIMInstance& pending,
                                           const kvtcim::Array<kvtcim::CIMInstance>& ports,
                                           cnaconfig::AdapterConfigInfo& config);

// ---- Dumps (CimDumpWrappers.cpp) ------------------------------------------------------
// The host-wide ones (directory, file names, retention) take an all-zero
// WWN for the host's first FC port, else its first Ethernet port. A dump
// that timed out (407) is not asked for again.
uint32_t CimGenerateDump(CIMCredentials entry, HBA_WWN wwn);
uint32_t CimDeleteDumpFiles(CIMCredentials entry, HBA_WWN wwn);
// The folder into 'folder' of 'size' bytes (191 when it does not fit).
uint32_t CimGetDumpDirectory(CIMCredentials entry, HBA_WWN wwn, char* folder, uint32_t size);
uint32_t CimSetDumpDirectory(CIMCredentials entry, HBA_WWN wwn, const char* folder);
// 191 at once, with the count, when the list has fewer slots than files.
uint32_t CimGetDumpFileNames(CIMCredentials entry, HBA_WWN wwn, RM_DumpFileList* list);
uint32_t CimSetDumpRetentionCount(CIMCredentials entry, HBA_WWN wwn, uint32_t count);
uint32_t CimGetDumpRetentionCount(CIMCredentials entry, HBA_WWN wwn, uint32_t* count);

// ---- D_Port test (CimDPortWrappers.cpp) ------------------------------------------------
// The job's id into 'jobId' (the routes' 1,024 bytes).
uint32_t CimDiagDPortTest(CIMCredentials entry, HBA_WWN wwn, char* jobId);
// 60 while the job runs (DiagState 2); the job's ErrorCode when it ended in
// an exception; the phases (at most RM_DPORT_MAX_STAGES, the count as
// written) once completed. A phase without a result text did not pass.
uint32_t CimDiagGetResultsDPort(CIMCredentials entry, HBA_WWN wwn, const char* jobId, RM_DiagResultsDPort* results);
uint32_t DPortResultsFromJob(const kvtcim::CIMInstance& job, const kvtcim::CIMInstance& record,
                             RM_DiagResultsDPort& results);
uint8_t DPortPhaseCode(const std::string& phase);
uint8_t DPortResultCode(const std::string& result);
uint32_t CimCancelDPortTest(CIMCredentials entry, const char* jobId);

}  // namespace cim
