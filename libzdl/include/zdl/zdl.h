/* The driver interface library: ZDL_ exports over the Fibre Channel
 * adapter drivers. Every function that names a board takes its board
 * number, the index of the board in the library's board table (the order
 * in which the scan met the accepted SCSI ports). Results: 0 success,
 * 1 general failure, otherwise as each function says. Buffers belong to
 * the caller. The library marks these functions for export where it
 * defines them. */
#ifndef ZDL_ZDL_H
#define ZDL_ZDL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Versioned driver information of a board, 160 bytes. Callers zero it and
 * set `version` (1 to 5; larger values are taken as 5); on return `version`
 * tells which fields were filled. */
typedef struct ZDL_DriverInfo {
  uint8_t version;        /* 0 */
  uint8_t drvType;        /* 1 */
  uint8_t reserved2[2];   /* 2: not written */
  uint8_t drvBytes4[4];   /* 4: byte 7 is the driver variant code */
  char drvVer[16];        /* 8: driver version */
  char drvName[8];        /* 24: driver (service) name, not terminated at 8 characters */
  char ver2[16];          /* 32 */
  char name2[8];          /* 48 */
  char ver3[16];          /* 56 */
  char name3[8];          /* 72 */
  uint32_t d_id;          /* 80 */
  uint8_t wwpn[8];        /* 84 */
  uint32_t word92;        /* 92 */
  uint32_t word96;        /* 96 */
  uint8_t bytes100[32];   /* 100: version 2 and up */
  uint32_t word132;       /* 132: version 3 and up */
  uint32_t sliMode;       /* 136: version 4 and up; 4 is an SLI-4 board */
  uint32_t reserved140;   /* 140: not written */
  uint64_t featureList;   /* 144: version 4 and up */
  uint32_t interfaceWord; /* 152: version 5 and up; bits 12-15 interface type */
  uint32_t reserved156;   /* 156: not written */
} ZDL_DriverInfo;

/* Feature-list bits the library itself tests. */
#define ZDL_FEATURE_FCOE 0x200u
#define ZDL_FEATURE_EXTENDED_MBOX 0x1000u

/* Board information record, 108 bytes, as ZDL_InitDiagEnv hands it out. */
typedef struct ZDL_BrdInfo {
  uint32_t zero0;           /* 0 */
  uint32_t slimBase;        /* 4 */
  uint32_t zero8;           /* 8 */
  uint32_t allOnes12;       /* 12: 0xFFFFFFFF */
  uint32_t zero16;          /* 16 */
  uint32_t word20;          /* 20 */
  uint32_t allOnes24;       /* 24: 0xFFFFFFFF */
  uint32_t pciIds;          /* 28: device id bits 16-31, vendor id bits 0-15 */
  uint32_t systemIoBus;     /* 32: segment bits 8-23, bus bits 0-7 */
  uint32_t pciDevice;       /* 36 */
  uint8_t pciFunction;      /* 40 */
  uint8_t zero41;           /* 41 */
  uint16_t scsiPort;        /* 42: the N of "\\.\Scsi%d:" */
  uint32_t fixed705;        /* 44: 705 */
  uint32_t fixed423;        /* 48: 423 */
  char driverVersion[16];   /* 52 */
  char firmwareVersion[32]; /* 68 */
  uint8_t wwpn[8];          /* 100: refreshed by every ZDL_InitDiagEnv */
} ZDL_BrdInfo;

/* Link information record, 168 bytes (ZDL_GetLinkInfo). */
typedef struct ZDL_LinkInfo {
  uint8_t zero0[16];
  uint32_t linkWord; /* 16: cached at scan time: the port's own address */
  uint8_t zero20;
  uint8_t a_linkState; /* 21: 2 online, 1 not determined, 7 error */
  uint8_t zero22[2];
  uint8_t genInfo[128]; /* 24: cached general block: the loop map, byte 0 the count of AL_PAs that follow */
  uint8_t zero152[16];
} ZDL_LinkInfo;

/* PCI location record, 24 bytes (ZDL_GetPCIIds). */
typedef struct ZDL_PciIds {
  uint32_t segment;
  uint32_t bus;
  uint32_t device;
  uint32_t function;
  uint32_t zero[2];
} ZDL_PciIds;

/* The HBA API adapter attributes record (2192 bytes), byte for byte the
 * record the HBA API library hands out. */
typedef struct ZDL_HbaAdapterAttributes {
  char Manufacturer[64];
  char SerialNumber[64];
  char Model[256];
  char ModelDescription[256];
  uint8_t NodeWWN[8];
  char NodeSymbolicName[256];
  char HardwareVersion[256];
  char DriverVersion[256];
  char OptionROMVersion[256];
  char FirmwareVersion[256];
  uint32_t VendorSpecificID;
  uint32_t NumberOfPorts;
  char DriverName[256];
} ZDL_HbaAdapterAttributes;

/* The HBA API port attributes record (632 bytes). */
typedef struct ZDL_HbaPortAttributes {
  uint8_t NodeWWN[8];
  uint8_t PortWWN[8];
  uint32_t PortFcId;
  uint32_t PortType;
  uint32_t PortState;
  uint32_t PortSupportedClassofService;
  uint8_t PortSupportedFc4Types[32];
  uint8_t PortActiveFc4Types[32];
  char PortSymbolicName[256];
  char OSDeviceName[256];
  uint32_t PortSupportedSpeed;
  uint32_t PortSpeed;
  uint32_t PortMaxFrameSize;
  uint8_t FabricName[8];
  uint32_t NumberofDiscoveredPorts;
} ZDL_HbaPortAttributes;

/* Frame and boards. */
char* ZDL_GetLibVer(char* text); /* at least 17 bytes */
uint32_t ZDL_InitDiagEnv(uint32_t* boardInfo, uint32_t capacity);
uint32_t ZDL_FreeDiagEnv(void);
uint32_t ZDL_GetAdapterAttributes(uint32_t board, ZDL_HbaAdapterAttributes* attributes);
int GetAdapterPortAttributes(uint32_t board, uint32_t port, uint8_t* portAttributes);
int KvtZdlQueryDriverType(uint32_t adapterNumber);

/* Driver and adapter information. */
int ZDL_GetDrvInfo(uint32_t board, ZDL_DriverInfo* record);
int ZDL_GetGenInfo(uint32_t board, uint8_t* out);  /* 128 bytes */
int ZDL_GetLinkInfo(uint32_t board, uint8_t* out); /* 168 bytes, ZDL_LinkInfo */
int ZDL_ReadPciCfg(uint32_t board, uint8_t* out, uint32_t offset, uint32_t count);
int ZDL_GetPCIIds(uint32_t board, uint8_t* out); /* 24 bytes, ZDL_PciIds */

/* Mailbox commands. The mailbox buffers hold at least 256 bytes: byte 1 the
 * command, bytes 2-3 the status the adapter wrote on the last try. */
int ZDL_IssueMboxWithRetry(uint32_t board, uint8_t* mailbox, uint32_t inLen, uint32_t outLen, int32_t retry,
                           uint32_t delayMs);
int ZDL_IssueMboxWithRetryEx(uint32_t board, uint8_t* mailbox, uint32_t* data, uint8_t mbOffset, uint32_t inLen,
                             uint32_t outLen, int32_t retry, uint32_t delayMs);
int ZDL_IssueMboxWithRetryV2(uint32_t board, uint8_t* mailbox, uint32_t inWLen, int32_t retry, uint32_t delayMs);
int ZDL_IssueUpdateCfgMBox(uint32_t board, uint32_t reqType, uint32_t region, uint8_t* data, uint32_t length,
                           uint32_t* respInfo);
int ZDL_IssueDumpMBox(uint32_t board, uint32_t type, uint32_t typeArg, uint32_t region, uint32_t offset,
                      uint8_t* buffer, uint32_t* pLen);

/* ---- Port settings in the registry ---- */

/* The latency driver's thresholds of a port, written in field order as
 * the REG_DWORD values named after the fields. */
typedef struct _LATENCY_INFO_ {
  uint32_t LatencyEnable;
  uint32_t defaultReadLatency;
  uint32_t defaultWriteLatency;
  uint32_t ReadLatency512;
  uint32_t ReadLatency2K;
  uint32_t ReadLatency4K;
  uint32_t ReadLatency8K;
  uint32_t ReadLatency16K;
  uint32_t ReadLatency32K;
  uint32_t ReadLatency64K;
  uint32_t ReadLatencyLarge;
  uint32_t WriteLatency512;
  uint32_t WriteLatency2K;
  uint32_t WriteLatency4K;
  uint32_t WriteLatency8K;
  uint32_t WriteLatency16K;
  uint32_t WriteLatency32K;
  uint32_t WriteLatency64K;
  uint32_t WriteLatencyLarge;
} ZDL_LatencyInfo;

/* The persistent link-down flag (0 or 1): 0, 1 (port unknown to the
 * driver), 3 bad board. A flag never set reads as 0. */
int ZDL_GetPersistLinkDown(uint32_t board, uint16_t* flag);
/* Only the low 16 bits of the flag count: 0, 4 (not 0 or 1), 3 bad board,
 * 1 registry or device failure, 17 no memory, else the driver's code. The
 * registry keeps the new flag even when the driver request fails. */
int ZDL_SetPersistLinkDown(uint32_t board, uint32_t flag);
/* 0 all written, 1 port unknown or a value not written, 3 bad board,
 * 0x800E / 0x800F / 0x8020 creating the service / Parameters / port key failed. */
uint32_t ZDL_SetLatency(uint32_t board, ZDL_LatencyInfo* info);

/* ---- Reset, loopback and ELS ---- */

/* One loopback transfer: both buffers hold at least 'length' bytes. */
typedef struct ZDL_LOOPBACK {
  uint32_t length;
  uint8_t* transmit;
  uint8_t* receive;
} ZDL_LOOPBACK;

/* ELS destination, 16 bytes. */
#define ZDL_ELS_BY_WWN 0u
#define ZDL_ELS_BY_DID 1u
typedef struct ZDL_ElsDestination {
  uint32_t kind; /* ZDL_ELS_BY_WWN or ZDL_ELS_BY_DID */
  uint32_t d_id;
  uint8_t wwn[8];
} ZDL_ElsDestination;

int ZDL_ResetAdapter(uint32_t board, uint32_t value);
/* type 1 internal, 2 external; wait: seconds plus one for the link. 0 up
 * in loopback, 1 failure, 2 link not up in time, 3 bad type or overheat,
 * else the converged chip's status. */
int ZDL_ConfigLoopback(uint32_t board, uint32_t type, uint32_t wait);
int ZDL_EndLoopback(uint32_t board);
int ZDL_RunLoopbackTest(uint32_t board, ZDL_LOOPBACK* test);
/* 0 or 7 (more data) with the response; *rspsize becomes the smaller of
 * the request size and the capacity. */
int ZDL_SendELSCmd(uint32_t board, uint8_t* destination, uint8_t* request, int32_t reqsize, uint8_t* response,
                   uint32_t* rspsize);

/* ---- Dump environment ---- */

/* Flags of ZDL_SetDumpEnv. Online, offline and warm start are for boards
 * other than SLI-4, the flash-file-system dump for SLI-4 boards; a flag the
 * board does not take answers 0. */
#define ZDL_DUMPENV_QUERY 0u          /* answers the current diagnostic mode (3: warm start) */
#define ZDL_DUMPENV_ONLINE 1u
#define ZDL_DUMPENV_OFFLINE 2u
#define ZDL_DUMPENV_WARM_START 3u
#define ZDL_DUMPENV_FORCE_FFS_DUMP 4u

/* The driver's answer (a set answers the flag on success); 1 for a bad
 * board, a board of the port driver or a failed device request. */
int ZDL_SetDumpEnv(uint32_t board, uint32_t flag);

/* ---- Converged chip command (boards with PCI device id 0xFE05) ---- */

/* 0, 6 bad board, 1 failure, 3 data overrun, 5 time-out. *rspSize is the
 * chip's full response length, which may exceed the capacity. */
int ZDL_SendOstrelCommand(uint32_t board, uint32_t* command, uint32_t cmdSize, uint8_t* response, uint32_t* rspSize);

/* ---- FCoE parameters and FCF lists ---- */

/* FIP parameters, 10 bytes. */
typedef struct ZDL_FipParams {
  uint8_t version; /* 1 */
  uint8_t reserved1[3];
  uint8_t fcMap[3];
  uint8_t vlanValid;
  uint16_t vlanId;
} ZDL_FipParams;

/* One FCF connect-list entry, 22 bytes. */
typedef struct ZDL_FcfConnectEntry {
  uint16_t flags; /* bit 0 valid, bits 1-5 kept; 1024 and above refused */
  uint16_t value;
  uint8_t fabricName[8];
  uint8_t switchName[8];
  uint8_t unused[2];
} ZDL_FcfConnectEntry;

#define ZDL_FCF_CONNECT_ENTRIES 16
typedef struct ZDL_FcfConnectList {
  uint8_t version; /* 1 */
  uint8_t reserved1;
  uint8_t numEntries; /* in: capacity (at most 16); out: valid entries */
  uint8_t maxEntries; /* out: 16 */
  ZDL_FcfConnectEntry entries[ZDL_FCF_CONNECT_ENTRIES];
} ZDL_FcfConnectList;

/* One discovered FCF as the driver reports it, 552 bytes. */
typedef struct ZDL_FcfEntry {
  uint8_t fabricName[8];
  uint8_t switchName[8];
  uint8_t mac[6];
  uint8_t state;
  uint8_t reserved23;
  uint8_t vlanBitmap[512];
  uint8_t fcMap[3];
  uint8_t reserved539;
  uint32_t keepAlivePeriod;
  uint8_t reserved544[4];
  uint16_t priority;
  uint8_t reserved550[2];
} ZDL_FcfEntry;

/* An FCF list: the head, then numEntries entries (the caller allocates
 * 8 + 552 x capacity bytes). */
typedef struct ZDL_FcfList {
  uint8_t version; /* 1 */
  uint8_t reserved1[3];
  uint16_t numEntries; /* in: capacity; out: FCFs the driver knows */
  uint16_t activeFcfs;
  ZDL_FcfEntry entries[1];
} ZDL_FcfList;

/* 0, 1 failure, 2 no FCoE function or refused, 3 bad board, 4 version,
 * 5 bad entry flags or busy, 7 too many entries or list full, 8 no
 * resource, 10 no memory. */
uint32_t ZDL_FCoEGetParams(uint32_t board, ZDL_FipParams* params);
uint32_t ZDL_FCoESetParams(uint32_t board, ZDL_FipParams* params);
uint32_t ZDL_FCoEGetFCFConnectList(uint32_t board, ZDL_FcfConnectList* list);
uint32_t ZDL_FCoESetFCFConnectList(uint32_t board, ZDL_FcfConnectList* list);
uint32_t ZDL_FCoEGetFCFList(uint32_t board, ZDL_FcfList* list);
uint32_t ZDL_GetQoSLinkSpeed(uint32_t board, uint16_t* speed);

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(ZDL_DriverInfo) == 160, "driver information record");
static_assert(__builtin_offsetof(ZDL_DriverInfo, featureList) == 144, "feature list offset");
static_assert(__builtin_offsetof(ZDL_DriverInfo, interfaceWord) == 152, "interface word offset");
static_assert(sizeof(ZDL_BrdInfo) == 108, "board information record");
static_assert(__builtin_offsetof(ZDL_BrdInfo, wwpn) == 100, "board information WWPN");
static_assert(sizeof(ZDL_LinkInfo) == 168, "link information record");
static_assert(sizeof(ZDL_PciIds) == 24, "PCI location record");
static_assert(sizeof(ZDL_HbaAdapterAttributes) == 2192, "HBA adapter attributes");
static_assert(sizeof(ZDL_HbaPortAttributes) == 632, "HBA port attributes");
static_assert(sizeof(ZDL_LatencyInfo) == 76, "latency record");
static_assert(sizeof(ZDL_ElsDestination) == 16, "ELS destination");
static_assert(sizeof(ZDL_FipParams) == 10, "FIP parameters");
static_assert(sizeof(ZDL_FcfConnectEntry) == 22, "FCF connect entry");
static_assert(sizeof(ZDL_FcfConnectList) == 356, "FCF connect list");
static_assert(sizeof(ZDL_FcfEntry) == 552, "FCF entry");
static_assert(__builtin_offsetof(ZDL_FcfEntry, fcMap) == 536, "FCF entry FC-MAP");
static_assert(__builtin_offsetof(ZDL_FcfList, entries) == 8, "FCF list entries");
#endif

/* Virtual ports, SCSI by WWN, pass-through, NVMe, in-band management. */
#include "zdl/zdl_fabric.h"
/* LUN masking, optimized-access LUNs, statistics, registers. */
#include "zdl/zdl_storage.h"
/* Driver dumps, driver events and WMI event delivery. */
#include "zdl/zdl_events.h"
/* DH-CHAP authentication. */
#include "zdl/zdl_auth.h"

#endif /* ZDL_ZDL_H */
