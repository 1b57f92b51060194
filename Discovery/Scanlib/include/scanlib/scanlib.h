/* The discovery library's exported C interface (libScanlib.so): the
 * HBADisc_ operations over the one process-wide discovery engine, and the
 * records of the discovered picture.
 *
 * The records are formats: the discovery service, its client library, the
 * roster and the GUI bridge read them unchanged, so their sizes and offsets
 * are checked at the end of this header. Integers are little-endian; texts
 * are 8-bit and NUL-terminated within their field unless they are char16_t.
 * WWNs are 8-byte values passed by value; counts travel by pointer
 * (capacity in, number written out). Nothing is allocated for the caller.
 *
 * Self-contained but for the management library's records
 * (mgmtcore/rm_api.h). */
#ifndef KVT_SCANLIB_SCANLIB_H
#define KVT_SCANLIB_SCANLIB_H

#include <stdint.h>

#include "mgmtcore/rm_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Records of the picture -------------------------------------------- */

/* One discovered port (300 bytes). */
typedef struct hba_discovery_info {
  int32_t localPort;          /* 1 for a port of this host */
  HBA_info2 HbaInfo;          /* 4: the first 236 bytes of the adapter information */
  uint32_t FoundOnPortCount;  /* 240: always 0 */
  HBA_WWN FoundOnPortWWN[4];  /* 244: always zero */
  uint32_t NumTargetMappings; /* 276 */
  uint32_t TargetBindType;    /* 280 */
  RM_HostAddr ProxyAddress;   /* 284: zero for a port seen in band only */
  int32_t ProxyOnly;          /* 292: reachable only through ProxyAddress */
  uint32_t LinkStatus;        /* 296: 0xEE000000 above the operating temperature */
} hba_discovery_info;

/* PortNumber of version 2: the port number text, or four u16 for an iSCSI,
 * NIC or FCoE function and for a port with a sub-adapter identifier
 * (physical port, PCI function, PCI bus, sub-adapter identifier). */
typedef union discovery_port_number {
  char Text[8];
  uint16_t Numbers[4];
} discovery_port_number;

/* Version 2 (376 bytes): version 1, then the serial and port numbers. */
typedef struct hba_discovery_info_V2 {
  int32_t localPort;
  HBA_info2 HbaInfo;
  uint32_t FoundOnPortCount;
  HBA_WWN FoundOnPortWWN[4];
  uint32_t NumTargetMappings;
  uint32_t TargetBindType;
  RM_HostAddr ProxyAddress;
  int32_t ProxyOnly;
  uint32_t LinkStatus;
  char SerialNumber[60];            /* 300: as the adapter information holds it */
  discovery_port_number PortNumber; /* 360 */
  uint32_t NumVPorts;               /* 368 */
  uint32_t SpecialFeatures;         /* 372: the adapter flags (RM_INFO_FLAG_*) */
} hba_discovery_info_V2;

/* Version 3 (404 bytes): version 2, then the managing host and the number
 * of SR-IOV virtual functions. */
typedef struct hba_discovery_info_V3 {
  int32_t localPort;
  HBA_info2 HbaInfo;
  uint32_t FoundOnPortCount;
  HBA_WWN FoundOnPortWWN[4];
  uint32_t NumTargetMappings;
  uint32_t TargetBindType;
  RM_HostAddr ProxyAddress;
  int32_t ProxyOnly;
  uint32_t LinkStatus;
  char SerialNumber[60];
  discovery_port_number PortNumber;
  uint32_t NumVPorts;
  uint32_t SpecialFeatures;
  int32_t ProxyIpInfoValid;    /* 376 */
  RM_HostAddrV2 ProxyIpInfoB;  /* 380 */
  uint32_t NumVFuncs;          /* 400 */
} hba_discovery_info_V3;

/* One system (404 bytes). The engine groups no ports into systems, so it
 * never writes this record. */
typedef struct system_discovery_info {
  int32_t localSystem;
  char SystemName[32];       /* 4 */
  char16_t SystemNameUC[32]; /* 36 */
  uint32_t HbaCount;         /* 100 */
  hba_discovery_info HbaInfo; /* 104 */
} system_discovery_info;

/* One virtual port (20 bytes). */
typedef struct discovery_vport_info {
  HBA_WWN vpWWPN;
  HBA_WWN vpWWNN;
  uint32_t NumTargetMappings;
} discovery_vport_info;

/* The names of an iSCSI initiator (768 bytes). */
typedef struct discovery_iscsi_names {
  char InitiatorName[256];
  char DefaultiSCSIName[256];
  char Alias[256];
} discovery_iscsi_names;

/* The SR-IOV virtual functions of a port: a u32 count (capacity in), then
 * the 8-byte addresses from byte 4 (4 + 8 n bytes for n addresses). */
typedef struct discovery_vf_addrs {
  uint32_t Count;
  HBA_WWN Address[1];
} discovery_vf_addrs;

/* ---- Host lists --------------------------------------------------------- */

/* HBADisc_GetOOBHostList's buffer: u32 count (entries of room in, valid lines
 * of the host list file out), u32 size of the whole buffer, then the entries,
 * all wide (size = count x 160 + 8) or all 8-bit (size = count x 80 + 8). */
typedef struct OOBHostEntryW {
  char16_t Address[48];
  char16_t HostName[32];
} OOBHostEntryW;

typedef struct OOBHostEntryA {
  char Address[48];
  char HostName[32];
} OOBHostEntryA;

typedef struct OOBHostListBuffer {
  uint32_t Count;
  uint32_t Size;
  uint8_t Entries[1];
} OOBHostListBuffer;

/* ---- Callback ----------------------------------------------------------- */

/* Filter flags of HBADisc_RegisterCallBack. */
#define HBADISC_FILTER_ALL 0x01u      /* every end of a cycle and refresh; reasons carry 0x01 */
#define HBADISC_FILTER_FORCED 0x02u   /* the end of a forced cycle */
#define HBADISC_FILTER_CHANGES 0x04u  /* the end of a cycle that changed the picture */
#define HBADISC_FILTER_DIRECTED 0x08u /* the end of a directed refresh */

/* Reason bits; a reason is their sum. */
#define HBADISC_REASON_NO_CHANGE 0x01u
#define HBADISC_REASON_FORCED 0x02u
#define HBADISC_REASON_CHANGE 0x04u
#define HBADISC_REASON_DIRECTED 0x08u
#define HBADISC_REASON_INTERMEDIATE 0x14u /* the picture changed while a forced cycle runs */

/* Items of a directed refresh (0: all). */
#define HBADISC_ITEM_ADAPTER 0x1u
#define HBADISC_ITEM_TARGETS 0x2u
#define HBADISC_ITEM_VPORTS 0x4u

/* Runs on the engine's thread that finished the work; callbacks never
 * overlap. A control export that waits for a cycle (kill, pause, forced
 * cycle, terminate) called from the callback returns at once. */
typedef void (*HBADisc_CallBack)(uint32_t reason, void* argument);

/* ---- Exports ------------------------------------------------------------ */

/* Engine control. The results of the first six are not relied on (0). */
uint32_t HBADisc_RegisterCallBack(HBADisc_CallBack callback, uint32_t filter, void* argument);
uint32_t HBADisc_Startup(uint32_t inBandSeconds);
/* inBand 0: no periodic in-band cycles; 1-4: 90 s. outOfBand 0xFFFFFFFF: no
 * out-of-band engine. localOnly non-zero: this host only. */
uint32_t HBADisc_StartupEx(uint32_t inBandSeconds, uint32_t outOfBandSeconds, uint32_t localOnly);
uint32_t HBADisc_Terminate(void);
uint32_t HBADisc_PauseDiscovery(void);
uint32_t HBADisc_KillDiscoveryCycle(void);
/* 1 when a cycle was started or restarted, 0 when a forced cycle runs. */
uint32_t HBADisc_StartDiscoveryCycle(void);
/* 1 while an in-band cycle runs. */
uint32_t HBADisc_InDiscoveryCycle(void);
void HBADisc_ChangeDiscoveryInterval(uint32_t seconds);
uint32_t HBADisc_ChangeOOBDiscoveryInterval(uint32_t seconds);
/* 1 queued, 0 refused. */
uint32_t HBADisc_DirectedDiscoveryUpdate(HBA_WWN wwn, uint32_t items);

/* The picture. A first call that returns a count n holds the snapshot lock
 * for the calling thread until its next call returns 0 (n - 1 calls return
 * 1); other threads' first calls wait until then. */
uint32_t HBADisc_GetFirstHba(hba_discovery_info* record);
uint32_t HBADisc_GetNextHba(hba_discovery_info* record);
uint32_t HBADisc_GetFirstHbaV2(hba_discovery_info_V2* record);
uint32_t HBADisc_GetNextHbaV2(hba_discovery_info_V2* record);
uint32_t HBADisc_GetFirstHbaV3(hba_discovery_info_V3* record);
uint32_t HBADisc_GetNextHbaV3(hba_discovery_info_V3* record);
uint32_t HBADisc_GetFirstSystem(system_discovery_info* record);
uint32_t HBADisc_GetNextSystem(system_discovery_info* record);
/* Per-port queries, for the port a walk is on (or any port outside a walk).
 * Results: the number that did not fit. */
uint32_t HBADisc_GetTargetMappings(HBA_WWN wwn, RM_NodeInfoEntry* targets, uint32_t* count);
uint32_t HBADisc_GetiSCSITargets(HBA_WWN wwn, RM_NodeInfoEntry* targets, uint32_t* count);
uint32_t HBADisc_GetVPorts(HBA_WWN wwn, discovery_vport_info* vports, uint32_t* count);
uint32_t HBADisc_GetVPortTargets(HBA_WWN wwn, HBA_WWN vportWwn, RM_NodeInfoEntry* targets, uint32_t* count);
/* 0 written, 1 too small (Count then holds the number needed), 2 no port. */
uint32_t HBADisc_GetVirtualFunctionAddrs(HBA_WWN wwn, discovery_vf_addrs* list);
/* 1 with the names of an iSCSI function, else 0. */
uint32_t HBADisc_GetiSCSINames(HBA_WWN wwn, discovery_iscsi_names* names);

/* Host lists of the out-of-band engine. */
uint32_t HBADisc_GetOOBHostList(OOBHostListBuffer* list);
uint32_t HBADisc_GetCimCount(uint32_t* count);
uint32_t HBADisc_GetCimEntries(uint32_t count, CIMCredentials** entries);
uint32_t HBADisc_UpdateCimEntries(void);
int32_t HBADisc_AddOOBHostA(const char* host);
int32_t HBADisc_AddOOBHostW(const char16_t* host);
int32_t HBADisc_AddCimHost(CIMCredentials* entry);
uint32_t HBADisc_RemoveOOBHostA(const char* host);
uint32_t HBADisc_RemoveOOBHostW(const char16_t* host);
uint32_t HBADisc_RemoveCimHost(const char* address);

#ifdef __cplusplus
}
#endif

/* ---- Layout checks ------------------------------------------------------ */

#ifdef __cplusplus
#define KVT_SCANLIB_ASSERT static_assert
#else
#define KVT_SCANLIB_ASSERT _Static_assert
#endif
KVT_SCANLIB_ASSERT(sizeof(hba_discovery_info) == 300, "hba_discovery_info is 300 bytes");
KVT_SCANLIB_ASSERT(__builtin_offsetof(hba_discovery_info, FoundOnPortCount) == 240, "FoundOnPortCount at 240");
KVT_SCANLIB_ASSERT(__builtin_offsetof(hba_discovery_info, NumTargetMappings) == 276, "NumTargetMappings at 276");
KVT_SCANLIB_ASSERT(__builtin_offsetof(hba_discovery_info, ProxyAddress) == 284, "ProxyAddress at 284");
KVT_SCANLIB_ASSERT(__builtin_offsetof(hba_discovery_info, LinkStatus) == 296, "LinkStatus at 296");
KVT_SCANLIB_ASSERT(sizeof(hba_discovery_info_V2) == 376, "hba_discovery_info_V2 is 376 bytes");
KVT_SCANLIB_ASSERT(__builtin_offsetof(hba_discovery_info_V2, SerialNumber) == 300, "SerialNumber at 300");
KVT_SCANLIB_ASSERT(__builtin_offsetof(hba_discovery_info_V2, PortNumber) == 360, "PortNumber at 360");
KVT_SCANLIB_ASSERT(__builtin_offsetof(hba_discovery_info_V2, SpecialFeatures) == 372, "SpecialFeatures at 372");
KVT_SCANLIB_ASSERT(sizeof(hba_discovery_info_V3) == 404, "hba_discovery_info_V3 is 404 bytes");
KVT_SCANLIB_ASSERT(__builtin_offsetof(hba_discovery_info_V3, ProxyIpInfoValid) == 376, "ProxyIpInfoValid at 376");
KVT_SCANLIB_ASSERT(__builtin_offsetof(hba_discovery_info_V3, ProxyIpInfoB) == 380, "ProxyIpInfoB at 380");
KVT_SCANLIB_ASSERT(__builtin_offsetof(hba_discovery_info_V3, NumVFuncs) == 400, "NumVFuncs at 400");
KVT_SCANLIB_ASSERT(sizeof(system_discovery_info) == 404, "system_discovery_info is 404 bytes");
KVT_SCANLIB_ASSERT(__builtin_offsetof(system_discovery_info, SystemNameUC) == 36, "SystemNameUC at 36");
KVT_SCANLIB_ASSERT(__builtin_offsetof(system_discovery_info, HbaInfo) == 104, "HbaInfo at 104");
KVT_SCANLIB_ASSERT(sizeof(discovery_vport_info) == 20, "discovery_vport_info is 20 bytes");
KVT_SCANLIB_ASSERT(sizeof(discovery_iscsi_names) == 768, "discovery_iscsi_names is 768 bytes");
KVT_SCANLIB_ASSERT(__builtin_offsetof(discovery_vf_addrs, Address) == 4, "virtual function addresses from byte 4");
KVT_SCANLIB_ASSERT(sizeof(OOBHostEntryW) == 160, "OOBHostEntryW is 160 bytes");
KVT_SCANLIB_ASSERT(sizeof(OOBHostEntryA) == 80, "OOBHostEntryA is 80 bytes");
KVT_SCANLIB_ASSERT(__builtin_offsetof(OOBHostListBuffer, Entries) == 8, "host entries from byte 8");
#undef KVT_SCANLIB_ASSERT

#endif
