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
  uint32_t linkWord; /* 16: cached at scan time */
  uint8_t zero20;
  uint8_t a_linkState; /* 21: 2 online, 1 not determined, 7 error */
  uint8_t zero22[2];
  uint8_t genInfo[128]; /* 24: cached general block */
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
#endif

/* Virtual ports, SCSI by WWN, pass-through, NVMe, in-band management. */
#include "zdl/zdl_fabric.h"

#endif /* ZDL_ZDL_H */
