/* The management library's exported C interface (libMgmtcore.so, RM_ prefix).
 *
 * Every operation returns a 32-bit status (0 success; texts through
 * RM_StatusString) and fills caller-owned buffers. Host addresses and WWNs
 * are passed by value. Records are laid out as they cross the boundary;
 * their sizes are checked at the end of this header. Wide texts are UTF-16
 * (char16_t).
 *
 * Front ends load the library at run time and resolve these names; this
 * header gives them the exact prototypes. */
#ifndef KVT_MGMTCORE_RM_API_H
#define KVT_MGMTCORE_RM_API_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#include "hbaapi/hbaapi.h" /* HBA_WWN */

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t RM_STATUS;

/* ---- Host addresses ---------------------------------------------------- */

/* The same definitions stand in the remote transport's address header;
 * whichever is included first defines them. */
#ifndef KVT_RM_HOSTADDR_TYPES
#define KVT_RM_HOSTADDR_TYPES
/* Kind byte (byte 0) of an RM_HostAddr. Eight zero bytes name this host. */
#define RM_HOSTADDR_KIND_TCP 0xFF /* a host reached over TCP (its agent) */
#define RM_HOSTADDR_KIND_CIM 0xFE /* a CIM host */
/* Byte 1 of the table form: bytes 4-7 hold a key of the address table. */
#define RM_HOSTADDR_TABLE_FORM 0xAE

/* 8 bytes. Direct form: kind, 0, port (host byte order), IPv4 address
 * (network byte order). Table form: kind, 0xAE, 0, 0, table key. */
typedef struct RM_HostAddr {
  uint8_t kind;
  uint8_t form;
  uint16_t port;
  uint8_t address[4];
} RM_HostAddr;

/* RM_HostAddrV2 flag bits. */
#define RM_HOSTADDRV2_IPV6 0x0001 /* 16 address bytes; clear: IPv4 in bytes 0-3 */
#define RM_HOSTADDRV2_CIM 0x0002  /* the host is a CIM host */

/* 20 bytes: address in network byte order, port and flags in host order. */
typedef struct RM_HostAddrV2 {
  uint8_t address[16];
  uint16_t port;
  uint16_t flags;
} RM_HostAddrV2;
#endif

/* One CIM host: 324 bytes, texts NUL-terminated, Password in clear. */
typedef struct CIMCredentials {
  char IpAddress[64];
  uint32_t PortNumber;
  char UserName[64];
  char Password[64];
  char NameSpace[64];
  char HostName[64];
} CIMCredentials;

/* Operations of RM_HandleCimHostEntry. */
#define RM_CIM_ENTRY_ADD 0
#define RM_CIM_ENTRY_REMOVE 1
#define RM_CIM_ENTRY_REPLACE 2

/* ---- Attribute lists --------------------------------------------------- */

/* u32 entry count, then entries back to back: u16 id, u16 value length L,
 * L value bytes. At most 65,535 bytes in all; callers pass a buffer and its
 * size in bytes. */
typedef struct RM_AttributeList {
  uint32_t NumberOfEntries;
  uint8_t Entries[1];
} RM_AttributeList;

/* ---- Local adapter information ----------------------------------------- */

/* The caller's entry for one local port (24 bytes). */
typedef struct RM_LocalPortEntry {
  uint32_t Reserved0;       /* cleared by the operation */
  uint32_t BoardNumber;     /* in: board number (HBA API index for V1/V2) */
  uint32_t Reserved8;
  uint32_t Reserved12;
  uint32_t DiscoveredPorts; /* out: attribute 0x30E, 0 when absent */
  uint8_t FunctionPortState; /* out: attribute 0x306 */
  uint8_t PortState;        /* out: attribute 0x322 (converged functions) */
  uint8_t Reserved22[2];
} RM_LocalPortEntry;

/* HBA_info2_V4.Flags bits. */
#define RM_INFO_FLAG_FE05 0x0001
#define RM_INFO_FLAG_CONVERGED 0x0002
#define RM_INFO_FLAG_ISCSI 0x0004
#define RM_INFO_FLAG_NIC 0x0008
#define RM_INFO_FLAG_FCOE 0x0010
#define RM_INFO_FLAG_OEM_MODEL 0x0020
#define RM_INFO_FLAG_ATTR249 0x0040
#define RM_INFO_FLAG_FC_OF_CNA 0x0080
#define RM_INFO_FLAG_SUBADAPTER 0x0200
#define RM_INFO_FLAG_ROCE 0x0400
#define RM_INFO_FLAG_NVME 0x0800
/* HBA_info2_V4.nFlags bit of a port run by the SCSI target-mode driver. */
#define RM_INFO_NFLAG_TARGET_MODE 0x20000000u

/* Version 4 of the port information record (348 bytes); versions 1-3 are
 * its first 236, 304 and 312 bytes. */
typedef struct HBA_info2_V4 {
  HBA_WWN PortWWN;        /* NIC/iSCSI: permanent MAC in bytes 0-5, iSCSI logical number in 6 */
  HBA_WWN NodeWWN;        /* NIC/iSCSI: current MAC in bytes 0-5 */
  HBA_WWN FabricName;
  uint32_t nFlags;        /* low 24 bits: HBA Type; bit 29 target mode; bit 31 */
  char cName[32];         /* host name */
  char cMfg[32];
  char cModel_ID[80];
  char16_t cNameUC[32];   /* host name in UTF-16 */
  char SerialNumber[60];  /* V2 */
  char PortNumber[8];     /* V2: port number text, "NA" when not available */
  int16_t CnaPortNumber;  /* V3: -1 not available */
  int16_t PciFuncNumber;  /* V3: -1 not available */
  uint32_t Flags;         /* V3: RM_INFO_FLAG_* */
  int16_t PciBusNumber;   /* V4: -1 not available */
  char SubAdapterId[32];  /* V4 */
  uint8_t Reserved[2];
} HBA_info2_V4;

/* One NIC port of a converged controller in an inoperative state. */
#pragma pack(push, 1)
typedef struct DeadNicPortEntry {
  uint8_t MacAddress[6];
  char SerialNumber[64];
  char ModelNumber[32];
} DeadNicPortEntry;
#pragma pack(pop)

/* List of WWNs of RM_GetAllNodeAddr: u32 count (capacity in, number out),
 * u32 reserved, then the WWNs. */
typedef struct RM_NodeAddrList {
  uint32_t Count;
  uint32_t Reserved;
  HBA_WWN Wwn[1];
} RM_NodeAddrList;

/* ---- Firmware parameters ----------------------------------------------- */

/* One firmware parameter (120 bytes). */
typedef struct RM_FwParamEntry {
  char Name[16];
  uint32_t LowLimit;
  uint32_t HighLimit;
  uint32_t DefaultValue;
  uint32_t CurrentValue;
  uint16_t Activation; /* 0 or 3 reboot, 1 at once, 4 driver reload, 5 port reset */
  uint8_t Reserved34[2];
  uint32_t ReadStatus; /* 0: CurrentValue is valid */
  char ValueText[80];
} RM_FwParamEntry;

/* ---- Target-mode port statistics --------------------------------------- */

typedef struct ComstarPortStatistics {
  uint8_t Reserved0[8];
  uint64_t WriteCommands[16];
  uint64_t ReadCommands[16];
  uint64_t OtherCommands;
  uint8_t Reserved272[8];
  uint64_t BytesRead;
  uint64_t BytesWritten;
  uint8_t Reserved296[32];
  uint32_t Dropped;
  uint32_t QueueDepthOverflows;
  uint32_t Outstanding;
  uint8_t Reserved340[12];
  uint32_t Aborted;
  uint32_t NoReceiveBuffer;
  uint32_t StatusErrors;
  uint32_t QueueFullErrors;
  uint32_t ResidualOver;
  uint32_t ResidualUnder;
  uint32_t SenseErrors;
  uint8_t Reserved380[4];
} ComstarPortStatistics;

/* ---- Version texts ----------------------------------------------------- */

/* RM_GetAllVersions fills seven texts of 64 bytes ("Not Available" where a
 * version cannot be read). */
#define RM_VERSION_TEXT_BYTES 64
#define RM_VERSION_TEXT_COUNT 7
enum {
  RM_VERSION_CLI = 0,
  RM_VERSION_MGMTCORE = 1,
  RM_VERSION_DISCOVERY = 2,
  RM_VERSION_ZDL = 3,
  RM_VERSION_NODA = 4,
  RM_VERSION_RESERVED = 5,
  RM_VERSION_AGENT = 6
};

/* ---- Library start and exit -------------------------------------------- */

RM_STATUS RM_InitLib(void);
RM_STATUS RM_ExitLib(void);
uint8_t RM_RunningInVM(void);
RM_STATUS RM_GetSecureMgmtConfig(uint32_t* mode);
RM_STATUS RM_AuthenticateUser(const char* userName, const char* password, uint32_t* privilegeLevel);
RM_STATUS RM_LoadKvtSecLibrary(void);
RM_STATUS RM_CloseKvtSecLibrary(void);
RM_STATUS RM_GetAppInstallDirA(char* buffer, uint32_t sizeBytes);

/* ---- Status texts ------------------------------------------------------ */

RM_STATUS RM_StatusString(int32_t status, char* text, uint32_t sizeBytes);

/* ---- Host addresses and the CIM host table ----------------------------- */

RM_STATUS RM_RemoteOOBHostAddrV2(const char* host, uint16_t port, RM_HostAddrV2* address);
RM_STATUS RM_RemoteCimHostAddrV2(const char* host, uint16_t port, RM_HostAddrV2* address);
RM_STATUS RM_AddOOBAddressToLookupTable(RM_HostAddr* handle, RM_HostAddrV2 address);
RM_STATUS RM_HandleCimHostEntry(CIMCredentials* entry, uint32_t operation);
RM_STATUS RM_IsLocalHBA(HBA_WWN wwn, uint32_t* isLocal);

/* ---- Local adapter information ----------------------------------------- */

RM_STATUS RM_GetAllLocalHBAInstances(uint32_t* count, uint32_t* boardNumbers);
RM_STATUS RM_GetLocalHBAInfoV4(RM_LocalPortEntry* entry, HBA_info2_V4* info);
RM_STATUS RM_ListAllDeadNicPorts(RM_HostAddr host, DeadNicPortEntry* list, uint32_t* count);
RM_STATUS RM_GetAllNodeAddr(RM_HostAddr host, RM_NodeAddrList* list);
RM_STATUS RM_GetAdapterType(uint32_t hbaType, char* name);

/* Pointer to the value of 'id' inside the list, or none (status 4). */
void* RM_GetAttributeValue(RM_AttributeList* list, uint16_t id, uint16_t* length, uint32_t* status);

/* ---- Attributes and statistics ----------------------------------------- */

RM_STATUS RM_GetHBAAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
RM_STATUS RM_GetPortAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
RM_STATUS RM_GetPortStatistics(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
RM_STATUS RM_GetServerAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
RM_STATUS RM_GetDiscoveryAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
RM_STATUS RM_GetHBAAttributes2(HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
RM_STATUS RM_GetPortAttributes2(HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
RM_STATUS RM_GetPortStatistics2(HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
RM_STATUS RM_GetHBAFeature(RM_HostAddr host, HBA_WWN wwn, uint32_t feature, uint32_t* value);
RM_STATUS RM_GetDriverType(RM_HostAddr host, HBA_WWN wwn, uint32_t* driverType);
RM_STATUS RM_Clear10GBaseTCounter(RM_HostAddr host, HBA_WWN wwn);
RM_STATUS RM_ResetPortStatistics(RM_HostAddr host, HBA_WWN wwn);
RM_STATUS RM_GetComstarPortStatistics(RM_HostAddr host, HBA_WWN wwn, ComstarPortStatistics* statistics);
/* 'count': entries of room in, entries of the table out (7 or 191 when the
 * room is too small). */
RM_STATUS RM_GetFwParams(RM_HostAddr host, HBA_WWN wwn, RM_FwParamEntry* entries, uint32_t* count);

/* ---- Versions ---------------------------------------------------------- */

/* 'versions' holds RM_VERSION_TEXT_COUNT texts of RM_VERSION_TEXT_BYTES. */
RM_STATUS RM_GetAllVersions(RM_HostAddr host, char* versions);

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(RM_HostAddr) == 8, "RM_HostAddr is 8 bytes");
static_assert(sizeof(RM_HostAddrV2) == 20, "RM_HostAddrV2 is 20 bytes");
static_assert(sizeof(CIMCredentials) == 324, "CIMCredentials is 324 bytes");
static_assert(sizeof(RM_LocalPortEntry) == 24, "RM_LocalPortEntry is 24 bytes");
static_assert(sizeof(HBA_info2_V4) == 348, "HBA_info2_V4 is 348 bytes");
static_assert(__builtin_offsetof(HBA_info2_V4, cNameUC) == 172, "cNameUC at 172");
static_assert(__builtin_offsetof(HBA_info2_V4, SerialNumber) == 236, "SerialNumber at 236");
static_assert(__builtin_offsetof(HBA_info2_V4, CnaPortNumber) == 304, "CnaPortNumber at 304");
static_assert(__builtin_offsetof(HBA_info2_V4, Flags) == 308, "Flags at 308");
static_assert(__builtin_offsetof(HBA_info2_V4, SubAdapterId) == 314, "SubAdapterId at 314");
static_assert(sizeof(DeadNicPortEntry) == 102, "DeadNicPortEntry is 102 bytes");
static_assert(sizeof(RM_FwParamEntry) == 120, "RM_FwParamEntry is 120 bytes");
static_assert(__builtin_offsetof(RM_FwParamEntry, ReadStatus) == 36, "ReadStatus at 36");
static_assert(__builtin_offsetof(ComstarPortStatistics, OtherCommands) == 264, "OtherCommands at 264");
static_assert(__builtin_offsetof(ComstarPortStatistics, BytesRead) == 280, "BytesRead at 280");
static_assert(__builtin_offsetof(ComstarPortStatistics, Dropped) == 328, "Dropped at 328");
static_assert(__builtin_offsetof(ComstarPortStatistics, Aborted) == 352, "Aborted at 352");
static_assert(__builtin_offsetof(ComstarPortStatistics, SenseErrors) == 376, "SenseErrors at 376");
#endif

#endif /* KVT_MGMTCORE_RM_API_H */
