/* The driver interface library's fabric services: virtual ports, SCSI
 * commands by WWN, FCP and CT pass-through, NVMe subsystems and admin
 * commands, and the in-band management transport. Included by zdl/zdl.h.
 * WWN pointers name 8 bytes in wire order. */
#ifndef ZDL_ZDL_FABRIC_H
#define ZDL_ZDL_FABRIC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A WWN passed by value. */
typedef struct ZDL_Wwn {
  uint8_t wwn[8];
} ZDL_Wwn;

/* ---- virtual ports ---- */

typedef struct ZDL_VPortEntry {
  uint8_t wwpn[8];
  uint8_t wwnn[8];
  uint32_t fcId;
} ZDL_VPortEntry;

/* count: capacity in entries on the way in, the driver's number of virtual
 * ports on the way out; entries follow. */
typedef struct ZDL_VPortList {
  uint32_t count;
  ZDL_VPortEntry entries[1];
} ZDL_VPortList;

/* Options bits the library reads (all go to the driver). */
#define ZDL_VP_OPT_REGISTRY_KEEP 0x10u /* with 0x08 too: record only, no driver create */
#define ZDL_VP_OPT_REGISTRY_ONLY 0x08u
#define ZDL_VP_OPT_REFUSED_WITH_BOTH 0x02u
#define ZDL_VP_OPT_READY_TEST 0x100u

typedef struct ZDL_VPortAttributes {
  uint8_t version; /* 0: requested; 3 after a create; the driver's after a read */
  uint8_t reserved1[3];
  uint8_t wwpn[8];        /* 4 */
  uint8_t wwnn[8];        /* 12 */
  char name[256];         /* 20 */
  uint32_t options;       /* 276 */
  uint32_t fcId;          /* 280 */
  uint8_t state;          /* 284 */
  uint8_t state2;         /* 285 */
  uint8_t flags;          /* 286 */
  uint8_t notWritten[9];  /* 287 */
  uint8_t value8[8];      /* 296: version 2 and later */
  uint32_t checklist;     /* 304: NPIV readiness bits, version 2 and later */
  uint8_t block32[32];    /* 308: version 2 and later */
  uint32_t reserved340;   /* 340 */
} ZDL_VPortAttributes;

/* One record of the VirtualPort registry value. */
typedef struct ZDL_VPortRegistryEntry {
  uint8_t wwpn[8];
  uint8_t wwnn[8];
  uint8_t reserved[16];
  uint16_t name[64]; /* 32: at most 63 units, sign-widened bytes, then a zero unit */
} ZDL_VPortRegistryEntry;

uint32_t ZDL_VPGetList(uint32_t board, ZDL_VPortList* list);
uint32_t ZDL_VPGetResource(uint32_t board, uint8_t* resource); /* 16 bytes */
uint32_t ZDL_VPCreate(uint32_t board, const char* name, ZDL_VPortAttributes* attr);
uint32_t ZDL_VPDelete(uint32_t board, const uint8_t* wwpn);
/* option 1: the registry record only; 0 and 2: the driver, then the record. */
uint32_t ZDL_VPDeleteV2(uint32_t board, const uint8_t* wwpn, int32_t option);
uint32_t ZDL_VPGetLinkInfo(uint32_t board, uint8_t* link); /* 44 bytes; the WWPN at 16 in */
uint32_t ZDL_VPGetAttrib(uint32_t board, const uint8_t* wwpn, ZDL_VPortAttributes* attr);
uint32_t ZDL_NPIVReadyTest(uint32_t board, uint32_t* checklist);
uint32_t ZDL_VPSetupIOStats(uint32_t board, const uint8_t* wwpn, uint32_t option, const void* options);
uint32_t ZDL_VPGetIOStats(uint32_t board, const uint8_t* wwpn, uint32_t* count, uint32_t* stats);

/* ---- remote nodes and SCSI commands by WWN ---- */

#pragma pack(push, 4)
typedef struct ZDL_NodeInfoEntry {
  uint32_t listFlags;      /* 0: the driver's list flags word */
  char osDeviceName[256];  /* 4: not written */
  uint32_t scsiBus;        /* 260: not written */
  uint32_t scsiTargetId;   /* 264 */
  uint32_t lun;            /* 268 */
  uint32_t fcId;           /* 272 */
  uint8_t nodeWwn[8];      /* 276 */
  uint8_t portWwn[8];      /* 284 */
  uint64_t fcpLun;         /* 292: not written */
  uint32_t reserved300;
  uint32_t nodeState;      /* 304: bit 0 exists, bit 1 ready, bit 6 NVMe target */
  uint32_t reserved308;
} ZDL_NodeInfoEntry;

/* count: capacity (at most 512) in, the driver's number of nodes out. */
typedef struct ZDL_NodeInfoList {
  uint32_t count;
  uint32_t reserved;
  ZDL_NodeInfoEntry entries[1];
} ZDL_NodeInfoList;

typedef struct ZDL_ScsiIdQuery {
  uint8_t wwpn[8];   /* remote port, in */
  uint32_t pathId;   /* out */
  uint32_t targetId; /* out */
  uint32_t selector; /* in */
} ZDL_ScsiIdQuery;

typedef struct ZDL_FcpMappingEntry {
  char osDeviceName[256];
  uint32_t scsiBus;      /* 256 */
  uint32_t scsiTarget;   /* 260 */
  uint32_t scsiOsLun;    /* 264 */
  uint32_t reserved268;
  uint32_t fcId;         /* 272 */
  uint8_t nodeWwn[8];    /* 276 */
  uint8_t portWwn[8];    /* 284 */
  uint64_t fcpLun;       /* 292 */
  uint32_t reserved300;
} ZDL_FcpMappingEntry;
#pragma pack(pop)

/* count: capacity in, the number of mappings out. */
typedef struct ZDL_FcpTargetMapping {
  uint32_t count;
  uint32_t reserved;
  ZDL_FcpMappingEntry entries[1];
} ZDL_FcpTargetMapping;

/* The local port is the board's physical port or one of its virtual ports.
 * The response and sense lengths are in/out: on results 0 and 18 (a short
 * transfer) they tell what arrived. */
uint32_t ZDL_GetAllNodeInfoByWWN(uint32_t board, const uint8_t* localWwpn, ZDL_NodeInfoList* list);
uint32_t ZDL_GetScsiID(uint32_t board, const uint8_t* localWwpn, ZDL_ScsiIdQuery* query);
uint32_t ZDL_GetFcpTargetMappingByWWN(uint32_t board, const uint8_t* localWwpn, ZDL_FcpTargetMapping* mapping);
uint32_t ZDL_SendReadCapacityByWWN(uint32_t board, const uint8_t* localWwpn, const uint8_t* targetWwpn, uint32_t lun,
                                   uint8_t* response, uint32_t* responseLength, uint8_t* sense, uint32_t* senseLength);
uint32_t ZDL_SendReportLUNsByWWN(uint32_t board, const uint8_t* localWwpn, const uint8_t* targetWwpn,
                                 uint8_t* response, uint32_t* responseLength, uint8_t* sense, uint32_t* senseLength);
uint32_t ZDL_SendScsiInquiryByWWN(uint32_t board, const uint8_t* localWwpn, const uint8_t* targetWwpn, uint64_t fcpLun,
                                  uint32_t evpd, uint32_t pageCode, uint8_t* response, uint32_t* responseLength,
                                  uint8_t* sense, uint32_t* senseLength);

/* ---- FCP and CT pass-through ---- */

/* The 32-byte FCP command record. */
typedef struct ZDL_FcpCommand {
  uint64_t lun;        /* host order */
  uint8_t notRead8[2];
  uint8_t control;     /* 10: bits 0 and 1 together are refused */
  uint8_t direction;   /* 11: bit 0 write data, bit 1 read data */
  uint8_t cdb[16];     /* 12 */
  uint32_t notRead28;
} ZDL_FcpCommand;

#define ZDL_FCP_WRITE_DATA 0x1u
#define ZDL_FCP_READ_DATA 0x2u

/* The FCP response record the library writes (at least 32 bytes). */
typedef struct ZDL_FcpResponse {
  uint8_t untouched0[11];
  uint8_t scsiStatus;     /* 11: 0 good, 2 check condition, 8 busy */
  uint8_t untouched12[4];
  uint32_t senseLength;   /* 16 */
  uint8_t untouched20[12];
  uint8_t sense[128];     /* 32 */
} ZDL_FcpResponse;

uint32_t SendFcpCmd(uint32_t board, const uint8_t* targetWwpn, const void* command, uint32_t commandSize, void* data,
                    uint32_t* dataLength, void* response, uint32_t* responseSize);
/* *responseLength is the capacity and is not changed. */
uint32_t SendCTPassThru(uint32_t board, const void* request, uint32_t requestLength, void* response,
                        uint32_t* responseLength);

/* ---- NVMe ---- */

typedef struct ZDL_NvmeSubsystemEntry {
  char subNqn[256];
  uint16_t cntlId;        /* 256 */
  uint16_t sqSize;        /* 258 */
  uint8_t targetWwpn[8];  /* 260 */
  uint8_t targetWwnn[8];  /* 268 */
} ZDL_NvmeSubsystemEntry;

typedef struct ZDL_NvmeSubsystemListEntry {
  ZDL_NvmeSubsystemEntry entry;
  uint32_t reserved;
} ZDL_NvmeSubsystemListEntry;

/* version must be 1; count: capacity in, number of subsystems out. */
typedef struct ZDL_NvmeSubsystemList {
  uint32_t version;
  uint32_t count;
  uint32_t reserved;
  ZDL_NvmeSubsystemListEntry entries[1];
} ZDL_NvmeSubsystemList;

typedef struct ZDL_FCTargetPortEntry {
  uint16_t portType; /* 1 FCP target, 2 NVMe target */
  uint16_t fcpWord;  /* 255 for an FCP target, 0 for an NVMe target */
  uint32_t fcId;
  uint8_t portWwn[8];
  uint8_t nodeWwn[8];
  uint32_t zero;
} ZDL_FCTargetPortEntry;

typedef struct ZDL_FCTargetPortList {
  uint32_t version;
  uint32_t count;
  uint32_t reserved;
  ZDL_FCTargetPortEntry entries[1];
} ZDL_FCTargetPortList;

/* The 32-byte response record, laid out as the extended response IU. */
typedef struct ZDL_NvmeResponse {
  uint8_t status;
  uint8_t reserved1;
  uint16_t iuLength;
  uint32_t sequence;
  uint32_t transferred;
  uint32_t reserved12;
  uint8_t cqe[16];
} ZDL_NvmeResponse;

#define ZDL_NVME_ADD 1u
#define ZDL_NVME_DELETE 2u
#define ZDL_NVME_FROM_REGISTRY 1u
#define ZDL_NVME_FROM_DRIVER 2u

uint32_t ZDL_ManageNvmeSubsystemTable(uint32_t board, uint32_t action, const ZDL_NvmeSubsystemEntry* entry);
/* A target of all 0xFF bytes lists every target. */
uint32_t ZDL_GetNvmeSubsystemList(uint32_t board, ZDL_Wwn target, uint32_t source, ZDL_NvmeSubsystemList* list);
uint32_t ZDL_SendNvmeAdminCommand(uint32_t board, ZDL_Wwn target, const char* subNqn, uint16_t controllerId,
                                  const uint8_t* command, uint8_t* response, const uint8_t* writeData,
                                  uint32_t writeLength, uint8_t* readData, uint32_t* readLength);
/* type 1 FCP targets, 2 NVMe targets, any other value all. */
uint32_t ZDL_GetFCTargetPortList(uint32_t board, uint16_t type, ZDL_FCTargetPortList* list);

/* ---- in-band management transport ---- */

/* Runs on the registration's receive thread: adapter number, GS type,
 * received data, its length, the request's tag, the caller's context. The
 * data stays valid until the response for the tag is sent. */
typedef void (*ZDL_CtEventCallback)(uint32_t adapter, uint32_t gsType, void* data, uint32_t length, uint32_t tag,
                                    void* context);

#define ZDL_GS_TYPE_ANY 0xFFFFu

/* Returns a registration handle, or null with *status telling why. */
void* KvtZdlRegisterForCTEvents(uint32_t board, uint16_t gsType, ZDL_CtEventCallback callback, void* context,
                                uint32_t* status);
int KvtZdlUnregisterForCTEvents(uint32_t adapter, void* handle);
int KvtZdlSendMgmtResponse(uint32_t adapter, const uint8_t* response, uint32_t responseLength, uint32_t tag);
/* *responseLength: the capacity in, the bytes copied out. */
int KvtZdlSendMgmtCommand(uint32_t board, const uint8_t* remoteWwn, const uint8_t* request, uint32_t requestLength,
                          uint8_t* response, uint32_t* responseLength, uint32_t timeoutSeconds);

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(ZDL_VPortEntry) == 20, "virtual port list entry");
static_assert(__builtin_offsetof(ZDL_VPortList, entries) == 4, "virtual port list entries");
static_assert(sizeof(ZDL_VPortAttributes) == 344, "virtual port attributes");
static_assert(__builtin_offsetof(ZDL_VPortAttributes, options) == 276, "virtual port options");
static_assert(__builtin_offsetof(ZDL_VPortAttributes, checklist) == 304, "virtual port checklist");
static_assert(__builtin_offsetof(ZDL_VPortAttributes, block32) == 308, "virtual port block");
static_assert(sizeof(ZDL_VPortRegistryEntry) == 160, "virtual port registry record");
static_assert(sizeof(ZDL_NodeInfoEntry) == 312, "node information entry");
static_assert(__builtin_offsetof(ZDL_NodeInfoEntry, nodeState) == 304, "node state");
static_assert(__builtin_offsetof(ZDL_NodeInfoList, entries) == 8, "node list entries");
static_assert(sizeof(ZDL_ScsiIdQuery) == 20, "SCSI id query");
static_assert(sizeof(ZDL_FcpMappingEntry) == 304, "target mapping entry");
static_assert(__builtin_offsetof(ZDL_FcpMappingEntry, fcpLun) == 292, "target mapping FCP LUN");
static_assert(__builtin_offsetof(ZDL_FcpTargetMapping, entries) == 8, "target mapping entries");
static_assert(sizeof(ZDL_FcpCommand) == 32, "FCP command record");
static_assert(__builtin_offsetof(ZDL_FcpResponse, senseLength) == 16, "FCP response sense length");
static_assert(__builtin_offsetof(ZDL_FcpResponse, sense) == 32, "FCP response sense");
static_assert(sizeof(ZDL_NvmeSubsystemEntry) == 276, "NVMe subsystem entry");
static_assert(sizeof(ZDL_NvmeSubsystemListEntry) == 280, "NVMe subsystem list entry");
static_assert(__builtin_offsetof(ZDL_NvmeSubsystemList, entries) == 12, "NVMe subsystem list entries");
static_assert(sizeof(ZDL_FCTargetPortEntry) == 28, "target port entry");
static_assert(__builtin_offsetof(ZDL_FCTargetPortList, entries) == 12, "target port list entries");
static_assert(sizeof(ZDL_NvmeResponse) == 32, "NVMe response record");
#endif

#endif /* ZDL_ZDL_FABRIC_H */
