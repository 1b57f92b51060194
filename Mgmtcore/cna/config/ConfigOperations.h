// The converged configuration operations (CRM_), each named by the WWN of
// a converged function or port. They run on the caller's thread; every
// NODA call holds the NODA access lock for its own duration only, so a set
// of several steps is not atomic and a failed step leaves the earlier ones
// in place. Settings that take effect at the next reboot go into the
// configured profile; the active one is only read.
#pragma once
#include <cstdint>

#include "cna/records/ConfigRecords.h"

namespace cnaconfig {

// ---- NIC function settings and virtual functions --------------------------

// The QoS record of a NIC function: version 1, type 1, MaxBitsPerSecond at
// byte 6 (the low 16 bits of the transmit-rate limit).
struct NicQoS {
  uint16_t Version;
  uint16_t Type;
  uint16_t MinBitsPerSecond;
  uint16_t MaxBitsPerSecond;
  uint16_t MaxBytesPerSecond;
  uint16_t MaxIosPerSecond;
};
static_assert(sizeof(NicQoS) == 12);

// A tag lookup that finds no NIC function answers 106; any other failing
// lookup its own status, before a node is touched.
uint32_t CRM_NIC_SetBootEnabled(const uint8_t* wwn, uint8_t enable);
uint32_t CRM_NIC_SetNetbootParams(const uint8_t* wwn, int32_t enable, const char* parameter);
uint32_t CRM_NIC_GetQoS(const uint8_t* wwn, NicQoS* qos);
// 117 for a version other than 1, 107 for a rate outside 10-1000.
uint32_t CRM_NIC_SetQoS(const uint8_t* wwn, const NicQoS* qos);
uint32_t CRM_NIC_SetSRIOVEnabled(const uint8_t* wwn, uint8_t state);
// 223 while SR-IOV is off.
uint32_t CRM_NIC_SetVEPAState(const uint8_t* wwn, uint8_t state);
// The count is the room on entry and the number of virtual functions on
// return (7 when they do not fit).
uint32_t CRM_GetVirtualFunctionList(const uint8_t* wwn, VirtualFunctionList* list);
// 'mac' in the low six bytes of the value as it lies in memory.
uint32_t CRM_GetVirtualFunctionProperties(const uint8_t* wwn, uint64_t mac, VirtualFunctionProperties* props);
// 1 when the feature list has seen a NIC virtual function: the system runs
// inside a virtual machine.
uint8_t CRM_RunningInVM();

// ---- small operations -----------------------------------------------------

// The NIC functions of inoperative controllers that have a MAC address.
// *count: room on entry, entries written on return; 29 (count unchanged)
// when they do not fit; 32 when the last function had no MAC address.
uint32_t CRM_ListDeadNicPorts(DeadNicPortEntry* list, uint32_t* count);
// One property or action of the node tree named by a path ("/Vandrel0/
// ..."; "/" or "\\" between names, at least three characters): 4 for a bad
// path or argument, 27 for a name not found. A read answers 7 with the
// value's length when it is longer than *length; a secret reads as an empty
// value. *nodaStatus: NODA's last status after a failed read or write, the
// action's raw status (114 when it is not 0). The caller's path is not
// changed.
uint32_t CRM_GetNodaPropValFromPath(const char* path, char* value, uint32_t* length, int32_t* nodaStatus);
uint32_t CRM_SetNodaPropValFromPath(const char* path, const char* value, int32_t length, int32_t* nodaStatus);
// 'parameters': "Name=value" texts, names matched without regard to case.
uint32_t CRM_DoNodaActionFromPath(const char* path, uint32_t count, const char* const* parameters,
                                  int32_t* nodaStatus);
// The keyword form (256 bytes) of the FRU VPD of the WWN's adapter.
uint32_t CRM_GetFRUVPD(const uint8_t* wwn, uint8_t* buffer, uint32_t* length);
// The firmware writes its answer to 'fileName'.
uint32_t CRM_RunFwCli(const uint8_t* wwn, const char* command, const char* fileName);
uint32_t CRM_GetPortLinkReConfigInfo(const uint8_t* wwn, PortLinkReConfigInfo* info);
// 4 for an id the list does not hold (or 0) without the factory-default flag.
uint32_t CRM_SetPortLinkReConfigInfo(const uint8_t* wwn, int32_t id, uint8_t factoryDefaults);
// Nothing on this path applies a rate: 0 when 'rate' (Mbit/s) is the
// port's configured speed, else 2; nothing is written.
uint32_t CRM_SetAdvertisedLineRate(const uint8_t* wwn, uint64_t rate);
// The cable's nominal velocity of propagation (percent) on the port's
// 10GBASE-T PHY, for its next cable test: the tag lookup's status, or the
// status of the write to the port's "NVPValue".
uint32_t CRM_DiagSetNVP(const uint8_t* wwn, int32_t nvp);
// A driver parameter's current value, copied out of the calling thread's
// parameter list: 0, 2 when the driver has no such parameter, 5 or 185
// when the port or its driver type cannot be found.
uint32_t getDriverParamVal(const uint8_t* wwn, const char* name, uint32_t* value);

// The priority level record of a port (24 bytes): word 0 the port's own
// level (its "BwayPriority" driver parameter, 0 without one), the count at
// 4 and the switch's levels from 16, as the fabric answers them. 248 when
// the port's level-prioritisation feature (200) is off, 5 no local
// adapter, 185 driver type unreadable, else the driver parameter read's
// failure or the fabric query's status (351 link down, 376 the switch does
// not offer level prioritisation: word 0 is filled in both).
uint32_t CRM_GetPriorityLevelList(const uint8_t* wwn, void* record);

// ---- channel management ---------------------------------------------------

uint32_t CRM_GetChannelMgmtCNAInfo(const uint8_t* wwn, ChannelMgmtCnaInfo* info);
uint32_t CRM_SetChannelMgmtCNAInfo(const uint8_t* wwn, const ChannelMgmtCnaInfo* info);
uint32_t CRM_GetChannelMgmtPortInfo(const uint8_t* wwn, ChannelMgmtPortInfo* info);
uint32_t CRM_SetChannelMgmtPortInfo(const uint8_t* wwn, const ChannelMgmtPortInfo* info);

// ---- adapter port configuration and ARI -----------------------------------

// Does not clear the record: what it does not write keeps the caller's values.
uint32_t CRM_GetAdapterPortConfig(const uint8_t* wwn, AdapterConfigInfo* info);
// Writes the configured section; may change the caller's record (JXUMC,
// SR-IOV cleared in a RoCE profile).
uint32_t CRM_SetAdapterPortConfig(const uint8_t* wwn, AdapterConfigInfo* info);
uint32_t CRM_SetAdapterPortConfigDefaults(const uint8_t* wwn);
// -1 asks for the default count (8).
uint32_t CRM_SetAriFuncs(const uint8_t* wwn, int32_t count);

// ---- profiles -------------------------------------------------------------

uint32_t CRM_ListProfiles(const uint8_t* wwn, ProfileList* list);
// Without a request 'profileId' selects the profile; with one, the first
// profile that offers the requested functions.
uint32_t CRM_SetPortProtocols(const uint8_t* wwn, const PortProtocolRequest* request, int32_t profileId);

}  // namespace cnaconfig
