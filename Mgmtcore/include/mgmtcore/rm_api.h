/* The management library's exported C interface (libMgmtcore.so): the RM_
 * operations the front ends call, the LRM_ local operations behind them,
 * and IsCimHost.
 *
 * Every operation returns a 32-bit status (0 success; texts through
 * RM_StatusString) and fills caller-owned buffers whose sizes are passed by
 * pointer; nothing is allocated for the caller. Host addresses and WWNs are
 * passed by value. Records are laid out as they cross the boundary; their
 * sizes are checked at the end of this header. Wide texts are UTF-16
 * (char16_t).
 *
 * Front ends load the library at run time and resolve these names; this
 * header gives them the exact prototypes. */
#ifndef KVT_MGMTCORE_RM_API_H
#define KVT_MGMTCORE_RM_API_H

#include <stdint.h>
#include <stdio.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

/* Self-contained: a front end includes this header alone (no other folder
 * of the tree on its include path). The management core's own code takes
 * the host address and CIM host records from here too. */

/* ---- Status and feature-tag names ---------------------------------------- */

/* Every status an operation returns and every feature tag it asks has one
 * name, from one table each beside this header: rm_status.def (which also
 * gives RM_StatusString its texts) and rm_features.def (which also gives
 * the feature list its tag names). C spells the names RM_STATUS_<Name> and
 * RM_FEATURE_<Name> (enumerators); C++ spells them kStatus<Name> and
 * kFeature<Name> (uint32_t constants, so they compare with the uint32_t
 * and int32_t statuses of callers as plain numbers). */
#ifdef __cplusplus
#define KVT_STATUS_TEXT(code, name, text) inline constexpr uint32_t kStatus##name = static_cast<uint32_t>(code);
#define KVT_STATUS_NO_TEXT(code, name) inline constexpr uint32_t kStatus##name = static_cast<uint32_t>(code);
#define KVT_STATUS_ALIAS(name, other) inline constexpr uint32_t kStatus##name = kStatus##other;
#include "rm_status.def"
#undef KVT_STATUS_TEXT
#undef KVT_STATUS_NO_TEXT
#undef KVT_STATUS_ALIAS
#define KVT_FEATURE_TAG(tag, name, text) inline constexpr uint32_t kFeature##name = tag;
#define KVT_FEATURE_TAG_NO_TEXT(tag, name) inline constexpr uint32_t kFeature##name = tag;
#include "rm_features.def"
#undef KVT_FEATURE_TAG
#undef KVT_FEATURE_TAG_NO_TEXT
#else
enum RM_StatusName {
#define KVT_STATUS_TEXT(code, name, text) RM_STATUS_##name = (code),
#define KVT_STATUS_NO_TEXT(code, name) RM_STATUS_##name = (code),
#define KVT_STATUS_ALIAS(name, other) RM_STATUS_##name = RM_STATUS_##other,
#include "rm_status.def"
#undef KVT_STATUS_TEXT
#undef KVT_STATUS_NO_TEXT
#undef KVT_STATUS_ALIAS
};
enum RM_FeatureName {
#define KVT_FEATURE_TAG(tag, name, text) RM_FEATURE_##name = (tag),
#define KVT_FEATURE_TAG_NO_TEXT(tag, name) RM_FEATURE_##name = (tag),
#include "rm_features.def"
#undef KVT_FEATURE_TAG
#undef KVT_FEATURE_TAG_NO_TEXT
};
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t RM_STATUS;

/* ---- HBA API records ----------------------------------------------------- */

/* The two records of the HBA API (hbaapi/hbaapi.h) that this interface
 * passes. Both headers define them under one guard, token for token, so a
 * file may include either or both; the sizes are checked at the end of
 * each header. */
#ifndef KVT_HBA_PORT_RECORDS
#define KVT_HBA_PORT_RECORDS
typedef uint32_t HBA_UINT32;
#pragma pack(push, 1)
typedef struct HBA_wwn {
  uint8_t wwn[8];
} HBA_WWN;

/* 632 bytes; also the record of a discovered port. */
typedef struct HBA_PortAttributes {
  HBA_WWN NodeWWN;
  HBA_WWN PortWWN;
  HBA_UINT32 PortFcId;
  HBA_UINT32 PortType;
  HBA_UINT32 PortState;
  HBA_UINT32 PortSupportedClassofService;
  uint8_t PortSupportedFc4Types[32];
  uint8_t PortActiveFc4Types[32];
  char PortSymbolicName[256];
  char OSDeviceName[256];
  HBA_UINT32 PortSupportedSpeed;
  HBA_UINT32 PortSpeed;
  HBA_UINT32 PortMaxFrameSize;
  HBA_WWN FabricName;
  HBA_UINT32 NumberofDiscoveredPorts;
} HBA_PORTATTRIBUTES;
#pragma pack(pop)
#endif

/* ---- Host addresses ------------------------------------------------------ */

/* Kind byte (byte 0) of an RM_HostAddr. */
#define RM_HOSTADDR_KIND_TCP 0xFF /* a host reached over TCP (its agent) */
#define RM_HOSTADDR_KIND_CIM 0xFE /* a CIM host */
/* Byte 1 of the table form: bytes 4-7 hold a key of the address table. */
#define RM_HOSTADDR_TABLE_FORM 0xAE

/* The 8-byte handle every RM_ operation takes. Direct form: kind, 0, port
 * (host byte order), IPv4 address (network byte order). Table form: kind,
 * 0xAE, 0, 0, table key (host byte order). */
typedef struct RM_HostAddr {
  uint8_t kind;
  uint8_t form;
  uint16_t port;
  uint8_t address[4];
} RM_HostAddr;

/* RM_HostAddrV2 flag bits. */
#define RM_HOSTADDRV2_IPV6 0x0001 /* 16 address bytes; clear: IPv4 in bytes 0-3 */
#define RM_HOSTADDRV2_CIM 0x0002  /* the host is a CIM host */

/* 20 bytes naming an IPv4 or IPv6 host and port: address in network byte
 * order, port and flags in host order. */
typedef struct RM_HostAddrV2 {
  uint8_t address[16];
  uint16_t port;
  uint16_t flags;
} RM_HostAddrV2;

/* ---- CIM hosts ----------------------------------------------------------- */

/* One CIM host: the record the command-line program, the discovery engine,
 * the discovery service and the GUI bridge exchange with the library. 324
 * bytes; its layout is a format. Texts are NUL-terminated 8-bit strings;
 * the password is in clear in memory only (files keep it scrambled, logs
 * never show it). */
typedef struct CIMCredentials {
  char IpAddress[64]; /* address text or host name: the key of the CIM host table */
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
 * size in bytes (only the low 16 bits of the size count). */
typedef struct RM_AttributeList {
  uint32_t NumberOfEntries;
  uint8_t Entries[1];
} RM_AttributeList;

/* ---- Local adapter information ----------------------------------------- */

/* The caller's entry for one local port (24 bytes). */
typedef struct RM_LocalPortEntry {
  uint32_t Reserved0;        /* cleared by the operation */
  uint32_t BoardNumber;      /* in: board number (HBA API adapter index for V1/V2) */
  uint32_t Reserved8;
  uint32_t Reserved12;
  uint32_t DiscoveredPorts;  /* out: attribute 0x30E, 0 when absent */
  uint8_t FunctionPortState; /* out: attribute 0x306 */
  uint8_t PortState;         /* out: attribute 0x322 (converged functions) */
  uint8_t Reserved22[2];
} RM_LocalPortEntry;

/* Bytes 20-23 of an RM_LocalPortEntry of an adapter stopped out of its
 * operational range (status 231 of the discovery attributes). */
#define RM_LOCAL_PORT_STOPPED 0xEE000000u

/* The caller's reference to an HBA API adapter and one port it sees. */
typedef struct RM_AdapterRef {
  uint32_t Reserved0;
  uint32_t AdapterIndex;    /* HBA API adapter index (board number for V3/V4) */
  uint32_t Valid;           /* must be nonzero (0 gives 192) */
  uint32_t DiscoveredIndex; /* index of a discovered port */
  uint32_t DiscoveredCount; /* out of RM_GetLocalAdapterInfo */
} RM_AdapterRef;

/* HBA_info2_V3/V4 Flags bits. */
#define RM_INFO_FLAG_FE05 0x0001
#define RM_INFO_FLAG_CONVERGED 0x0002
#define RM_INFO_FLAG_ISCSI 0x0004
#define RM_INFO_FLAG_NIC 0x0008
#define RM_INFO_FLAG_FCOE 0x0010
#define RM_INFO_FLAG_OEM_MODEL 0x0020
#define RM_INFO_FLAG_ATTR249 0x0040
#define RM_INFO_FLAG_FC_OF_CNA 0x0080 /* Function Type 4 */
#define RM_INFO_FLAG_SUBADAPTER 0x0200
#define RM_INFO_FLAG_ROCE 0x0400
#define RM_INFO_FLAG_NVME 0x0800
/* nFlags bits above the HBA Type value (low 24 bits). */
#define RM_INFO_NFLAG_TARGET_MODE 0x20000000u /* attribute 0x22A nonzero */
#define RM_INFO_NFLAG_VALID 0x80000000u

/* Version 1 of the port information record (236 bytes). */
typedef struct HBA_info2 {
  HBA_WWN PortWWN;
  HBA_WWN NodeWWN;
  HBA_WWN FabricName;
  uint32_t nFlags;
  char cName[32];        /* host name */
  char cMfg[32];
  char cModel_ID[80];
  char16_t cNameUC[32];  /* host name in UTF-16 */
} HBA_info2;

/* Version 2 (304 bytes): version 1, then the serial and port number. */
typedef struct HBA_info2_V2 {
  HBA_WWN PortWWN;
  HBA_WWN NodeWWN;
  HBA_WWN FabricName;
  uint32_t nFlags;
  char cName[32];
  char cMfg[32];
  char cModel_ID[80];
  char16_t cNameUC[32];
  char SerialNumber[60];
  char PortNumber[8];
} HBA_info2_V2;

/* Version 3 (312 bytes): version 2, then the converged port and function. */
typedef struct HBA_info2_V3 {
  HBA_WWN PortWWN;
  HBA_WWN NodeWWN;
  HBA_WWN FabricName;
  uint32_t nFlags;
  char cName[32];
  char cMfg[32];
  char cModel_ID[80];
  char16_t cNameUC[32];
  char SerialNumber[60];
  char PortNumber[8];
  int16_t CnaPortNumber;
  int16_t PciFuncNumber; /* -1 when not known */
  uint32_t Flags;        /* RM_INFO_FLAG_* */
} HBA_info2_V3;

/* Version 4 (348 bytes): version 3, then the PCI bus and sub-adapter id. */
typedef struct HBA_info2_V4 {
  HBA_WWN PortWWN;
  HBA_WWN NodeWWN;
  HBA_WWN FabricName;
  uint32_t nFlags;
  char cName[32];
  char cMfg[32];
  char cModel_ID[80];
  char16_t cNameUC[32];
  char SerialNumber[60];
  char PortNumber[8];
  int16_t CnaPortNumber;
  int16_t PciFuncNumber;
  uint32_t Flags;
  int16_t PciBusNumber;  /* -1 when not known */
  char SubAdapterId[32];
  uint8_t Reserved[2];
} HBA_info2_V4;

/* One target mapping of a port (568 bytes). */
typedef struct RM_ScsiId {
  char cOSDeviceName[256];
  uint32_t nSCSIBusNumber;
  uint32_t nSCSITargetNumber;
  uint32_t nSCSIOSLun;
} RM_ScsiId;

typedef struct RM_FcpId {
  uint32_t nFcpId;
  HBA_WWN NodeWWN;
  HBA_WWN PortWWN;
  uint32_t fiReserved;
  uint64_t FcpLun;
} RM_FcpId;

typedef struct RM_LUID {
  uint8_t buffer[256];
} RM_LUID;

#define RM_NODE_STATE_SCSI_TARGET 0x20
#define RM_NODE_STATE_NVME_TARGET 0x40

typedef struct RM_NodeInfoEntry {
  uint32_t Type;
  RM_ScsiId ScsiId;
  RM_FcpId FcpId;
  RM_LUID LUID;
  uint32_t NodeState;
  uint8_t nvmeDevice;
  uint8_t Reserved[3];
} RM_NodeInfoEntry;

/* List of WWNs of RM_GetAllNodeAddr: u32 count (capacity in, number out),
 * u32 reserved, then the WWNs. */
typedef struct RM_NodeAddrList {
  uint32_t Count;
  uint32_t Reserved;
  HBA_WWN Wwn[1];
} RM_NodeAddrList;

/* One NIC port of a converged controller in an inoperative state (102
 * bytes). */
#pragma pack(push, 1)
typedef struct DeadNicPortEntry {
  uint8_t MacAddress[6];
  char SerialNumber[64];
  char ModelNumber[32];
} DeadNicPortEntry;
#pragma pack(pop)

/* ---- Target mappings, bindings and node lists -------------------------- */

/* One FCP target mapping (304 bytes): the OS view, then the FC view. */
typedef struct RM_TargetMappingEntry {
  RM_ScsiId ScsiId;
  uint32_t Reserved;
  RM_FcpId FcpId;
} RM_TargetMappingEntry;

/* u32 count (capacity in entries on entry; entries returned, or with 7 the
 * number available), 4 reserved bytes, then the entries. */
typedef struct RM_TargetMappingList {
  uint32_t NumberOfEntries;
  uint32_t Reserved;
  RM_TargetMappingEntry Entry[1];
} RM_TargetMappingList;

/* Persistent bindings and node lists share one layout: u32 count (as
 * above), 4 reserved bytes, then 568-byte entries. A binding's entry
 * status is NodeState. */
typedef struct RM_NodeInfoList {
  uint32_t NumberOfEntries;
  uint32_t Reserved;
  RM_NodeInfoEntry Entry[1];
} RM_NodeInfoList;

/* Binding flags and write scopes. */
#define RM_BIND_BY_DID 0x1u
#define RM_BIND_BY_WWPN 0x2u
#define RM_BIND_BY_WWNN 0x4u
#define RM_BIND_AUTOMAP 0x1000u
#define RM_BIND_PERSISTENT 0x2000u
#define RM_BIND_SCOPE_STORE 0x1u
#define RM_BIND_SCOPE_DRIVER 0x2u

/* ---- Driver parameters ------------------------------------------------- */

/* One driver parameter (132 bytes). */
typedef struct RM_DriverParamEntry {
  char Name[32];
  uint32_t LowLimit;
  uint32_t HighLimit;
  uint32_t DefaultValue;
  uint32_t CurrentValue;
  uint16_t Flags;
  uint16_t Activation;
  char HelpText[80];
} RM_DriverParamEntry;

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

/* ---- Boot parameters --------------------------------------------------- */

/* The boot settings of a Fibre Channel port as three fixed records, one
 * per kind of boot code (x86 BIOS, EFI, OpenBoot). The API front hands
 * them out, the remote client and the agent send them (in network byte
 * order, see BOOT_PARAMS_TYPE_*), the command-line program and the GUI
 * bridge print and edit them field by field: their layouts never change.
 *
 * One parameter: its value and the default, minimum and maximum the
 * library fills in when it reads the record. Only the value is read from
 * and written to the adapter. A value of -1 means the parameter does not
 * apply to this adapter. */
typedef struct BootParam {
  int32_t Value;
  int32_t Default;
  int32_t Minimum;
  int32_t Maximum;
} BootParam;

/* Record type numbers of the remote protocol, and the record sizes. */
#define BOOT_PARAMS_TYPE_X86 1u
#define BOOT_PARAMS_TYPE_EFI 2u
#define BOOT_PARAMS_TYPE_OB 3u
#define BOOT_PARAMS_X86_SIZE 356u
#define BOOT_PARAMS_EFI_SIZE 392u
#define BOOT_PARAMS_OB_SIZE 184u
#define BOOT_DEVICE_COUNT 8

typedef struct BootDeviceX86 {
  uint8_t TargetWwpn[8]; /* in name byte order */
  uint32_t D_ID;         /* 24-bit address */
  uint32_t LUN;          /* 0-255 */
} BootDeviceX86;

/* x86 BIOS (configuration regions 8 and 9). */
typedef struct BootParamsX86 {
  uint32_t Configured; /* 1: region 8 carried the tag "BIOS" */
  BootParam EnableAdapterBoot;
  BootParam EnableBootFromSAN;
  BootParam LinkSpeed; /* 0 auto, 1, 2, 4, 8, 16, 32 Gbit/s */
  BootParam Topology;  /* 0 auto loop first, 1 auto point-to-point first, 2 loop, 3 point-to-point */
  BootParam Reserved68; /* zero */
  BootParam Reserved84; /* zero */
  BootParam AutoBootSectorEnable;
  BootParam AutoScan; /* 0 off, 1 first device, 2 first LUN 0 device, 3 first non-LUN 0 device */
  BootParam DefaultAlpa;
  BootParam EDD30Enable;
  BootParam EnvVarEnable;
  BootParam PlogiRetryTimer; /* 0 none, 1 50 ms, 2 100 ms, 3 200 ms */
  BootParam SpinupDelayEnable;
  BootParam StartUnitCommandEnable;
  BootDeviceX86 BootDevices[BOOT_DEVICE_COUNT];
} BootParamsX86;

typedef struct BootDeviceEFI {
  uint8_t TargetWwpn[8];
  uint32_t D_ID;
  uint8_t Padding12[4];
  uint64_t LUN; /* the adapter keeps 16 bits of it */
} BootDeviceEFI;

/* EFI (configuration region 10). */
typedef struct BootParamsEFI {
  uint32_t Configured; /* 1: region 10 carried the tag "EFIB" */
  BootParam EnableAdapterBoot;
  BootParam EnableBootFromSAN;
  BootParam LinkSpeed;
  BootParam Topology;
  BootParam Reserved68;
  BootParam Reserved84;
  BootParam BootTargetScan; /* 0 none, 1 NVRAM targets, 2 discovered targets */
  BootParam DefaultAlpa;
  BootParam DevicePathSelection; /* 0 FC, 1 SCSI */
  BootParam MaxLunsPerTarget;    /* 1-4096, default 256 */
  BootParam PlogiRetryTimer;
  BootParam ResetDelayTimer; /* 0-255 */
  uint8_t Padding196[4];
  BootDeviceEFI BootDevices[BOOT_DEVICE_COUNT];
} BootParamsEFI;

/* OpenBoot (configuration region 8 in its OpenBoot form). */
typedef struct BootParamsOB {
  uint32_t Configured; /* 1: region 8 carried the tag "OPEN" */
  BootParam EnableAdapterBoot;
  BootParam EnableBootFromSAN;
  BootParam LinkSpeed; /* -1 also for a code the library does not know */
  BootParam Topology;  /* -1 also for a code the library does not know */
  BootParam Reserved68;
  BootParam Reserved84;
  BootParam DefaultAlpa;
  BootParam PlogiRetryTimer;
  BootParam SfsFlag;
  uint8_t Padding148[4];
  uint8_t TargetWwpn[8];
  uint32_t D_ID;
  uint32_t Lun8; /* 8-bit LUN */
  uint64_t Lun64;
  uint32_t TargetId; /* 16 bits used */
  uint8_t Padding180[4];
} BootParamsOB;

/* ---- Versions ---------------------------------------------------------- */

/* Version types of RM_GetVersion. */
enum {
  RM_VERSION_TYPE_CLI = 101,
  RM_VERSION_TYPE_MGMTCORE = 102,
  RM_VERSION_TYPE_DISCOVERY = 103,
  RM_VERSION_TYPE_ZDL = 104,
  RM_VERSION_TYPE_NODA_SERVICE = 105,
  RM_VERSION_TYPE_NODA_LIBRARY = 106,
  RM_VERSION_TYPE_AGENT = 107,
  RM_VERSION_TYPE_QUENTA = 108
};

/* ---- Diagnostic results ------------------------------------------------ */

/* The result record of a diagnostic test (RM_DiagGetResults). */
typedef struct RM_DiagResults {
  uint32_t Test;
  uint32_t State;
  uint32_t RequestedCount;
  uint32_t CompletedCycles;
  uint32_t TimeToExecute;
  uint32_t DiagStatus;
  uint32_t AdditionalErrorInfo;
  uint32_t Cycle;
  uint32_t TransmitErrors;
  uint32_t ReceiveErrors;
  uint32_t DataMiscompares;
  uint32_t Reserved44;
} RM_DiagResults;

/* One stage of a D_Port test: the first word holds the result (bits 0-7),
 * a second code (bits 8-15) and, in bit 16, the flag that makes ThirdWord
 * valid. */
#define RM_DPORT_STAGE_THIRD_VALID 0x00010000u
#define RM_DPORT_MAX_STAGES 37
typedef struct RM_DPortStage {
  uint32_t FirstWord;
  uint32_t SecondWord;
  uint32_t ThirdWord;
} RM_DPortStage;

/* The 512-byte D_Port results record (RM_DiagGetResultsDPort). */
typedef struct RM_DiagResultsDPort {
  uint32_t Words[11]; /* 0-40: the general results */
  uint32_t Word44;    /* not copied by the local read */
  uint8_t Result;     /* 48 */
  uint8_t StageCount; /* 49: at most RM_DPORT_MAX_STAGES are read */
  uint8_t Reserved50[2];
  uint32_t RoundTripLatency; /* 52 */
  uint32_t LinkDistance;     /* 56 */
  uint16_t FrameSize;        /* 60 */
  uint16_t BuffersRequired;  /* 62 */
  RM_DPortStage Stages[RM_DPORT_MAX_STAGES]; /* 64 */
  uint32_t Reserved508;
} RM_DiagResultsDPort;

/* PCI register records: version 1 is the 256 bytes of configuration space;
 * version 2 holds up to 316 bytes and the register-set kind. */
#define RM_PCI_REGISTERS_V1_SIZE 256
#define RM_PCI_REGISTERS_V2_DATA 316
typedef struct RM_PciRegistersV2 {
  uint8_t Data[RM_PCI_REGISTERS_V2_DATA];
  uint32_t Kind; /* 316 */
} RM_PciRegistersV2;

/* The flash load list (RM_DiagGetLoadListParams): a count, then one entry
 * per image; the library fills at most the room. */
#define RM_LOAD_LIST_MAX_ENTRIES 64
typedef struct RM_LoadListEntry {
  uint32_t Next;        /* 0 */
  uint32_t Previous;    /* 4 */
  uint32_t Start;       /* 8 */
  uint32_t Length;      /* 12 */
  uint32_t Image[2];    /* 16: the image's two id words */
  char Description[24]; /* 24 */
  uint32_t WakeupImage; /* 48: not 0 when the wakeup parameters name it */
  char ProgramType[24]; /* 52 */
  char Revision[24];    /* 76 */
} RM_LoadListEntry;
typedef struct RM_LoadList {
  uint32_t Count;
  RM_LoadListEntry Entries[RM_LOAD_LIST_MAX_ENTRIES];
} RM_LoadList;

/* The wakeup parameters (RM_DiagGetWakeupParams): each pair names an image. */
typedef struct RM_WakeupParams {
  uint32_t InitialLoad[2];
  uint32_t Flags;
  uint32_t BootBios[2];
  uint32_t Sli1[2];
  uint32_t Sli2[2];
  uint32_t Sli3[2];
  uint32_t Sli4[2];
  uint32_t ExpansionRom[2];
  uint32_t HasExpansionRom; /* 60 */
} RM_WakeupParams;

/* The arbitrated-loop map (RM_DiagGetLoopMap): a count, then one entry per
 * loop address; types 1 another port, 2 this port, 4 a storage device. */
#define RM_LOOP_MAP_MAX_ENTRIES 128
typedef struct RM_LoopMapEntry {
  uint8_t Type;
  uint8_t Alpa;
  uint8_t Reserved[2];
} RM_LoopMapEntry;
typedef struct RM_LoopMap {
  uint32_t Count;
  RM_LoopMapEntry Entries[RM_LOOP_MAP_MAX_ENTRIES];
} RM_LoopMap;

/* RM_GetAllVersions fills seven texts of 64 bytes, in the order of the
 * version types 101-107 ("Not Available" where a version cannot be read). */
#define RM_VERSION_TEXT_BYTES 64
#define RM_VERSION_TEXT_COUNT 7
enum {
  RM_VERSION_CLI = 0,
  RM_VERSION_MGMTCORE = 1,
  RM_VERSION_DISCOVERY = 2,
  RM_VERSION_ZDL = 3,
  RM_VERSION_NODA = 4,
  RM_VERSION_NODA_LIBRARY = 5,
  RM_VERSION_RESERVED = 5, /* older name of the interface library's file version */
  RM_VERSION_AGENT = 6
};

/* ---- Library start and exit -------------------------------------------- */

RM_STATUS RM_InitLib(void);
RM_STATUS RM_ExitLib(void);
RM_STATUS RM_VSInit(void);
RM_STATUS RM_VDSInit(void);
RM_STATUS RM_VSExit(void);
/* The local-only library (libLocalcore.so) starts and ends with these two
 * instead (it has no RM_InitLib or RM_ExitLib): 0, 1 when the HBA API
 * library or the semaphores failed (the start completes), 65 for a caller
 * who is not an administrator; the exit always answers 0. What else it
 * exports (the LRM_ operations and a set of RM_ operations) is listed in
 * Localcore/Exports.txt. */
RM_STATUS LRM_InitLib(void);
RM_STATUS LRM_ExitLib(void);

/* ---- Status texts ------------------------------------------------------ */

/* 0 with the text; 4 and an empty text for a code without one. */
RM_STATUS RM_StatusString(int32_t status, char* text, uint32_t sizeBytes);

/* ---- Host addresses ---------------------------------------------------- */

/* Port 0 is the default (23333 for an agent, 5988 for a CIM host); ports
 * below 1024 and names without an address give 4. */
RM_STATUS RM_RemoteOOBHostAddr(const char* host, uint16_t port, RM_HostAddr* address);
RM_STATUS RM_RemoteCimHostAddr(const char* host, uint16_t port, RM_HostAddr* address);
RM_STATUS RM_RemoteOOBHostAddrV2(const char* host, uint16_t port, RM_HostAddrV2* address);
RM_STATUS RM_RemoteCimHostAddrV2(const char* host, uint16_t port, RM_HostAddrV2* address);
/* 0, or 1005 when the text does not resolve. */
RM_STATUS RM_Str2Net6(const char* host, RM_HostAddrV2* address);
void RM_SetOOBTimeout(uint32_t timeout);
/* 0 for a CIM host (kind byte 0xFE), else 1. */
uint32_t IsCimHost(RM_HostAddr host);
/* The CIM host table itself (the RM_ forms of the global-lock section
 * call these and answer the same). 0, or 1 for every failure of the table
 * (no table, null argument, duplicate on add, absent on remove or lookup,
 * unknown operation); InitCimLookupTable 193 when the table cannot be
 * made; DeleteCimLookupTable always 0. Lookups copy all 324 bytes of the
 * entry; GetCimEntries zeroes the records it has no entry for. */
RM_STATUS InitCimLookupTable(void);
RM_STATUS DeleteCimLookupTable(void);
RM_STATUS ClearCimLookupTable(void);
/* 'operation': RM_CIM_ENTRY_ADD, _REMOVE or _REPLACE (replace adds an
 * absent host). */
RM_STATUS HandleCimHostEntry(const CIMCredentials* record, int32_t operation);
/* 'host': a NUL-terminated host text; its first 63 bytes are the key. */
RM_STATUS GetCimHostEntry(const char* host, CIMCredentials* entry);
/* A handle of kind 0xFE: the key "%u.%u.%u.%u" of its bytes 4-7. */
RM_STATUS GetCimHostEntryByProxyAddr(RM_HostAddr handle, CIMCredentials* entry);
/* An address with the CIM flag: IPv4 by its dotted text, IPv6 by the
 * address however the entry writes it. */
RM_STATUS GetCimHostEntryByIpAddr(const RM_HostAddrV2* address, CIMCredentials* entry);
RM_STATUS GetCimCount(uint32_t* count);
RM_STATUS GetCimEntries(uint32_t count, CIMCredentials** records);
/* The host name the CIM server of the handle's host reports (1 when
 * 'name' is null). */
RM_STATUS GetRemoteCimServerHostName(RM_HostAddr host, char* name);
/* Always 0; *isLocal is 1 when the WWN is a port of this host. */
RM_STATUS RM_IsLocalHBA(HBA_WWN wwn, uint32_t* isLocal);
char* RM_IPtoStrA(const RM_HostAddrV2* address, char* text);
char16_t* RM_IPtoStrW(const RM_HostAddrV2* address, char16_t* text);
RM_STATUS RM_AddOOBAddressToLookupTable(RM_HostAddr* handle, RM_HostAddrV2 address);
RM_STATUS RM_RemoveOOBAddrFromLookupTable(RM_HostAddrV2 address);
/* In: the new connection-cache mode (-1 only reads); out: the mode before. */
RM_STATUS RM_OOBHandleCacheControl(int32_t* mode);

/* ---- Global locks and the CIM host table ------------------------------- */

/* Named locks every process of the host shares ("hbahost_lock",
 * "hbacimhost_lock"); a take waits up to 5000 ms. 0 success, 1 failure. */
typedef void* RM_LockHandle;
RM_STATUS RM_OpenGlobalLock(const char* name, RM_LockHandle* handle);
RM_STATUS RM_GetGlobalLock(RM_LockHandle handle);
RM_STATUS RM_ReleaseGlobalLock(RM_LockHandle handle);
RM_STATUS RM_CloseGlobalLock(RM_LockHandle handle);

/* 'operation': RM_CIM_ENTRY_ADD, _REMOVE or _REPLACE. */
RM_STATUS RM_HandleCimHostEntry(CIMCredentials* entry, uint32_t operation);
RM_STATUS RM_GetCimHostEntry(CIMCredentials* host, CIMCredentials* entry);
RM_STATUS RM_InitCimLookupTable(void);
void RM_DeleteCimLookupTable(void);
RM_STATUS RM_ClearCimLookupTable(void);
RM_STATUS RM_GetCimCount(uint32_t* count);
RM_STATUS RM_GetCimEntries(uint32_t count, CIMCredentials** entries);
RM_STATUS RM_GetRemoteCimServerHostName(RM_HostAddr host, char* name);
RM_STATUS RM_IsCIMServerRunning(RM_HostAddr host);
RM_STATUS RM_GetReportHostCount(uint8_t* count);

/* ---- Versions, adapter type names and host-level services -------------- */

RM_STATUS RM_GetVersion(uint32_t versionType, char* text, uint32_t* size);
RM_STATUS RM_GetVersionFromWinFile(const char* fileName, char* text, uint32_t* size);
RM_STATUS RM_GetNodaLibraryVersion(char* text, uint32_t* size);
RM_STATUS RM_GetRMAgentVersion(char* text, uint32_t* size);
RM_STATUS RM_NodaVersion(char* text, uint32_t size);
RM_STATUS RM_GetZdlLibVer(char* text); /* at least 17 bytes */
/* 0 and the model name (at most 80 bytes); 4 and "" for an unknown type. */
RM_STATUS RM_GetAdapterType(uint32_t hbaType, char* name);
RM_STATUS RM_GetAppInstallDirA(char* buffer, uint32_t sizeBytes);
/* The text report of the converged-adapter node tree into 'file' (null:
 * standard output), groups below depth 'selector' as headers only (0: the
 * whole tree); then "\nTotal nodes: %d\n" on standard output. 0. */
RM_STATUS RM_NodaReport(uint32_t selector, FILE* file);
/* The converged-adapter self-test: test 'test' with up to six texts (null:
 * missing), always on this host whatever the host and WWN; its printing
 * tests write to standard output. The test's status, 4 for an unknown test. */
RM_STATUS RM_MalTest(RM_HostAddr host, HBA_WWN wwn, uint32_t test, const char* text1, const char* text2,
                     const char* text3, const char* text4, const char* text5, const char* text6);
RM_STATUS RM_GetAppInstallDirW(char16_t* buffer, uint32_t sizeChars);
uint32_t RM_GetNumberOfLocalAdapters(void);
RM_STATUS RM_GetAllLocalHBAInstances(uint32_t* count, uint32_t* boardNumbers);
RM_STATUS RM_GetAllDiscoveredPortsInfo(uint32_t adapter, uint32_t* count);
RM_STATUS RM_CloseAdapter(uint32_t adapter);
void RM_NewThread(uint32_t value);
void RM_ThreadExit(uint32_t value);
const uint8_t* RM_GetNextVpdEntry(const uint8_t* cursor, char* keyword, uint32_t keywordSize, uint8_t* data,
                                  uint32_t dataSize);
RM_STATUS RM_ValidateWwn(const HBA_WWN* wwn);
/* Registers this host (its computer name) with the agent of the management
 * host 'host' (port 0: the agent's default), or with a non-zero 'option'
 * removes the registration. 0, 4 for an unknown host or a port below 1024,
 * or the management host's or the exchange's status. */
RM_STATUS RM_RegisterMgmtHost(const char* host, uint16_t port, uint32_t option);
/* The SAN report of every known host into 'fileName' (null: standard
 * output), format 1 XML, any other flat tables. Always 0. */
RM_STATUS RM_GenerateSANReport(const char* fileName, uint8_t format);
uint8_t RM_RunningInVM(void);
RM_STATUS RM_AuthenticateUser(const char* userName, const char* password, uint32_t* privilegeLevel);
RM_STATUS RM_GetSecureMgmtConfig(uint32_t* mode);
RM_STATUS RM_UpdateTargetMode(HBA_WWN wwn);
/* The outside disk-encryption client library. */
RM_STATUS RM_LoadKvtSecLibrary(void);
RM_STATUS RM_CloseKvtSecLibrary(void);
/* The inoperative NIC ports of this host ('count': entries of room in,
 * entries written out); the host form answers a CIM host through its CIM
 * provider and every other address with this host's ports. */
RM_STATUS RM_ListDeadNicPorts(DeadNicPortEntry* list, uint32_t* count);
RM_STATUS RM_ListAllDeadNicPorts(RM_HostAddr host, DeadNicPortEntry* list, uint32_t* count);
/* One property or action of this host's converged-adapter node tree named
 * by a path ("/Vandrel0/..."): 4 for a bad path or argument, 27 for a name
 * not found, 7 with the value's length in '*length' for a value longer than
 * the buffer (a value as long as the buffer loses its last character to
 * the terminator); a secret reads as an empty value. '*nodaStatus': the
 * interface library's last status after a failed read or write, the
 * action's own status (the result is then 114). 'parameters': texts
 * "Name=value". The caller's path is not changed. */
RM_STATUS RM_GetNodaPropValFromPath(const char* path, char* value, uint32_t* length, int32_t* nodaStatus);
RM_STATUS RM_SetNodaPropValFromPath(const char* path, const char* value, int32_t length, int32_t* nodaStatus);
RM_STATUS RM_DoNodaActionFromPath(const char* path, uint32_t count, const char* const* parameters,
                                  int32_t* nodaStatus);

/* ---- Local adapter information ----------------------------------------- */

RM_STATUS RM_GetLocalHBAInfo(RM_LocalPortEntry* entry, HBA_info2* info);
RM_STATUS RM_GetLocalHBAInfoV2(RM_LocalPortEntry* entry, HBA_info2_V2* info);
RM_STATUS RM_GetLocalHBAInfoV3(RM_LocalPortEntry* entry, HBA_info2_V3* info);
RM_STATUS RM_GetLocalHBAInfoV4(RM_LocalPortEntry* entry, HBA_info2_V4* info);
RM_STATUS RM_GetDiscoveredAdapterInfo(RM_AdapterRef* ref, HBA_info2* info);
RM_STATUS RM_GetDiscoveredAdapterInfoV2(RM_AdapterRef* ref, HBA_info2_V2* info);
RM_STATUS RM_GetDiscoveredAdapterInfoV3(RM_AdapterRef* ref, HBA_info2_V3* info);
RM_STATUS RM_GetDiscoveredAdapterInfoV4(RM_AdapterRef* ref, HBA_info2_V4* info);
RM_STATUS RM_GetDiscoveredPortInfo(RM_AdapterRef* ref, HBA_PORTATTRIBUTES* attributes);
RM_STATUS RM_GetLocalAdapterInfo(RM_AdapterRef* ref, HBA_info2* info);
RM_STATUS RM_GetAllNodeAddr(RM_HostAddr host, RM_NodeAddrList* list);

/* Pointer to the value of 'id' inside the list, or none; *status (may be
 * null) 0 when found, 4 when not. */
void* RM_GetAttributeValue(RM_AttributeList* list, uint16_t id, uint16_t* length, uint32_t* status);

/* ---- Adapter attributes, statistics, identity and events --------------- */

RM_STATUS RM_GetHBAAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
RM_STATUS RM_GetDiscoveryAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
RM_STATUS RM_GetPortAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
RM_STATUS RM_GetPortStatistics(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
RM_STATUS RM_GetServerAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
RM_STATUS RM_GetLunAttributes(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn, uint64_t lun,
                              RM_AttributeList* list, uint32_t* size);
/* 'versions' holds RM_VERSION_TEXT_COUNT texts of RM_VERSION_TEXT_BYTES. */
RM_STATUS RM_GetAllVersions(RM_HostAddr host, char* versions);
RM_STATUS RM_ResetPortStatistics(RM_HostAddr host, HBA_WWN wwn);
RM_STATUS RM_Clear10GBaseTCounter(RM_HostAddr host, HBA_WWN wwn);
RM_STATUS RM_GetHBAFeature(RM_HostAddr host, HBA_WWN wwn, uint32_t feature, uint32_t* value);
RM_STATUS RM_GetHBAFeatureList(RM_HostAddr host, HBA_WWN wwn, uint32_t size, uint8_t* features);
RM_STATUS RM_GetBoardNumber(RM_HostAddr host, HBA_WWN wwn, int32_t* board);
RM_STATUS RM_mplGetAdapterDriverDeviceInstance(RM_HostAddr host, HBA_WWN wwn, int32_t* instance);
RM_STATUS RM_mplGetAdapterWwn(RM_HostAddr host, HBA_WWN wwn, int32_t instance, HBA_WWN* adapterWwn);
RM_STATUS RM_GetDriverType(RM_HostAddr host, HBA_WWN wwn, uint32_t* driverType);
/* 'states': u32 count, then the states. */
RM_STATUS RM_GetPortState(RM_HostAddr host, HBA_WWN wwn, uint32_t* states, uint32_t selector);
RM_STATUS RM_SetAdapterAttribute(RM_HostAddr host, HBA_WWN wwn, uint16_t id, void* value, uint32_t length);
RM_STATUS RM_GetVPD(RM_HostAddr host, HBA_WWN wwn, void* vpd, uint32_t* size);
RM_STATUS RM_GetVPDV2(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, void* vpd, uint32_t* size);
/* The transceiver record of RM_GetSffData (948 bytes): the raw pages, then
 * what the library decoded of them. Texts NUL-terminated within their
 * fields; the floats in their units (degrees Celsius, volts, milliamperes,
 * milliwatts). */
typedef struct RM_SffData {
  uint32_t Version; /* the speed byte is present from version 2 */
  uint8_t Pages[580];
  uint8_t IdValid;        /* 584 */
  uint8_t DiagImplemented; /* 585 */
  uint8_t VendorValid;    /* 586 */
  uint8_t Reserved587;
  uint8_t Identifier;    /* 588 */
  uint8_t ExtIdentifier; /* 589 */
  uint8_t Connector;     /* 590 */
  uint8_t FcSpeed;       /* 591 */
  uint16_t Wavelength;   /* 592, nanometres */
  uint8_t Reserved594[2];
  float Temperature; /* 596 */
  float Voltage;     /* 600 */
  float BiasCurrent; /* 604 */
  float TxPower;     /* 608 */
  float RxPower;     /* 612 */
  uint8_t VendorOui[3]; /* 616 */
  uint8_t Reserved619;
  char VendorName[18];   /* 620 */
  char PartNumber[18];   /* 638 */
  char Revision[6];      /* 656 */
  char SerialNumber[18]; /* 662 */
  char DateCode[9];      /* 680 */
  uint8_t Reserved689[259];
} RM_SffData;
#define RM_SFF_DATA_SIZE 948u
RM_STATUS RM_GetSffData(RM_HostAddr host, HBA_WWN wwn, void* sff, uint32_t* size);
/* Adapter and port events of a port of this host: the callback gets the
 * port id, the event type, the event data and its size (valid during the
 * call only). The handle names the registration. */
typedef void (*RM_AdapterPortEventCallback)(HBA_WWN port, uint32_t type, void* data, uint32_t size);
typedef void* RM_EventHandle;
RM_STATUS RM_RegisterForAdapterPortEvents(RM_AdapterPortEventCallback callback, HBA_WWN wwn, uint32_t* type,
                                          RM_EventHandle* handle);
RM_STATUS RM_UnRegisterForAdapterPortEvents(RM_EventHandle handle);
RM_STATUS RM_SystemLog(RM_HostAddr host, HBA_WWN wwn, uint16_t type, uint32_t id, const char** texts,
                       uint16_t count);
RM_STATUS RM_QueryHBA(RM_HostAddr host, HBA_WWN wwn);
RM_STATUS RM_getZdlLibraryVersion(RM_HostAddr host, HBA_WWN wwn, uint32_t* major, uint32_t* minor);
/* The older-numbered lists, served by remote hosts only (249 for a port of
 * this host). */
RM_STATUS RM_GetHBAAttributes2(HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
RM_STATUS RM_GetPortAttributes2(HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
RM_STATUS RM_GetPortStatistics2(HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
RM_STATUS RM_GetComstarPortStatistics(RM_HostAddr host, HBA_WWN wwn, ComstarPortStatistics* statistics);
/* 'count': entries of room in, entries of the table out (7 or 191 when the
 * room is too small). */
RM_STATUS RM_GetFwParams(RM_HostAddr host, HBA_WWN wwn, RM_FwParamEntry* entries, uint32_t* count);

/* ---- Adapter, port, firmware and binding operations ------------------- */

RM_STATUS RM_GetFcpTargetMapping(RM_HostAddr host, HBA_WWN wwn, RM_TargetMappingList* mapping);
RM_STATUS RM_ScsiInquiry(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn, uint64_t lun, void* data, uint32_t size,
                         void* sense, uint32_t senseSize);
RM_STATUS RM_ScsiReadCapacity(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn, uint64_t lun, void* data,
                              uint32_t size, void* sense, uint32_t senseSize);
RM_STATUS RM_ScsiReportLUNs(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn, void* data, uint32_t size, void* sense,
                            uint32_t senseSize);
RM_STATUS RM_VpScsiInquiry(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vportWwn, HBA_WWN targetWwn, uint64_t lun,
                           void* data, uint32_t size, void* sense, uint32_t senseSize);
RM_STATUS RM_VpScsiReadCapacity(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vportWwn, HBA_WWN targetWwn, uint64_t lun,
                                void* data, uint32_t size, void* sense, uint32_t senseSize);
RM_STATUS RM_VpScsiReportLUNs(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vportWwn, HBA_WWN targetWwn, void* data,
                              uint32_t size, void* sense, uint32_t senseSize);
/* 'count': entries of room in, parameters of the table out. */
RM_STATUS RM_GetDriverParams(RM_HostAddr host, HBA_WWN wwn, RM_DriverParamEntry* entries, uint32_t* count);
RM_STATUS RM_GetDriverParamsGlobal(RM_HostAddr host, HBA_WWN wwn, RM_DriverParamEntry* entries, uint32_t* count);
/* 'text' is "name=value" (decimal, or hexadecimal after 0x). */
RM_STATUS RM_SetDriverParam(RM_HostAddr host, HBA_WWN wwn, const char* text, uint32_t flags);
RM_STATUS RM_GetAllNodeInfo(RM_HostAddr host, HBA_WWN wwn, RM_NodeInfoList* list);
/* 'selection': 1 SCSI targets, 2 NVMe targets, 3 both. */
RM_STATUS RM_GetAllNodeInfoV2(RM_HostAddr host, HBA_WWN wwn, uint8_t selection, RM_NodeInfoList* list);
RM_STATUS RM_SetBootBiosState(RM_HostAddr host, HBA_WWN wwn, uint32_t state);
RM_STATUS RM_SetNetbootParams(RM_HostAddr host, HBA_WWN wwn, uint32_t value, const char* text);
RM_STATUS RM_SetPersistentBinding(RM_HostAddr host, HBA_WWN wwn, uint32_t scope, RM_NodeInfoList* list);
RM_STATUS RM_GetRangeValue(RM_HostAddr host, HBA_WWN wwn, void* range);
RM_STATUS RM_AutoPBConfigure(RM_HostAddr host, HBA_WWN wwn, uint32_t flags);
RM_STATUS RM_AutoPBState(RM_HostAddr host, HBA_WWN wwn, uint32_t* state);
RM_STATUS RM_SetFwParam(RM_HostAddr host, HBA_WWN wwn, RM_FwParamEntry* entry);
RM_STATUS RM_GetBindingCapability(RM_HostAddr host, HBA_WWN wwn, uint32_t* capability);
/* 'kind': 0 the store, 1 the running driver. */
RM_STATUS RM_GetBindingSupport(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, uint32_t* flags);
RM_STATUS RM_SetBindingSupport(RM_HostAddr host, HBA_WWN wwn, uint32_t flags);
RM_STATUS RM_GetPersistentBinding(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, RM_NodeInfoList* list);
RM_STATUS RM_RemovePersistentBinding(RM_HostAddr host, HBA_WWN wwn, RM_NodeInfoList* list);
RM_STATUS RM_RemoveAllPersistentBindings(RM_HostAddr host, HBA_WWN wwn);
RM_STATUS RM_SetHBAAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list);
RM_STATUS RM_SetPortAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list);
RM_STATUS RM_SetServerAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list);
RM_STATUS RM_GetStatus(RM_HostAddr host, HBA_WWN wwn, uint32_t value);
RM_STATUS RM_GetSwitchConfigParams(RM_HostAddr host, HBA_WWN wwn, void* params, uint32_t* size);
RM_STATUS RM_SetSwitchConfigParam(RM_HostAddr host, HBA_WWN wwn, void* param);
RM_STATUS RM_SetMultSwitchConfigParams(RM_HostAddr host, HBA_WWN wwn, void* params, uint32_t count);
RM_STATUS RM_IsSesProcess(RM_HostAddr host, HBA_WWN wwn, uint32_t* isSes);
RM_STATUS RM_IsDefaultSesPassword(RM_HostAddr host, HBA_WWN wwn, uint32_t* isDefault);
RM_STATUS RM_Test(RM_HostAddr host, HBA_WWN wwn, void* test, uint64_t value);
RM_STATUS RM_UpgradeFirmwareA(RM_HostAddr host, uint64_t value, HBA_WWN wwn, const char* fileName);
RM_STATUS RM_UpgradeFirmwareW(RM_HostAddr host, uint64_t value, HBA_WWN wwn, const char16_t* fileName);
RM_STATUS RM_CreateSoftwareResource(uint64_t first, uint64_t second, uint64_t third);
/* Files go from the repository folder to the agent of another host. */
RM_STATUS RM_SendHBAFileA(RM_HostAddr host, HBA_WWN wwn, const char* destination, const char* localFile);
RM_STATUS RM_SendHBAFileW(RM_HostAddr host, HBA_WWN wwn, const char16_t* destination, const char16_t* localFile);
/* Flag bit 0x4: the download's own status, without the completion wait. */
RM_STATUS RM_DownloadFirmwareA(RM_HostAddr host, HBA_WWN wwn, const char* fileName, uint32_t flags);
RM_STATUS RM_DownloadFirmwareW(RM_HostAddr host, HBA_WWN wwn, const char16_t* fileName, uint32_t flags);
/* Whether the image file (read on this host) suits the port's adapter: 0
 * suits; 190 not a port of ours; 194 incompatible; 200 the file cannot be
 * opened (or a wide name does not fit 259 bytes); 251 no download feature;
 * 64 busy; or a status of the adapter queries and image readers. */
RM_STATUS RM_VerifyFirmwareA(RM_HostAddr host, HBA_WWN wwn, const char* fileName);
RM_STATUS RM_VerifyFirmwareW(RM_HostAddr host, HBA_WWN wwn, const char16_t* fileName);
/* A firmware file of the older FCoE bridge chip, checked alone: 0, 251,
 * 200 not opened, 195 a failed validation, 1 anything else. */
RM_STATUS RM_VerifyOstrelFirmwareFileA(const char* fileName);
RM_STATUS RM_VerifyOstrelFirmwareFileW(const char16_t* fileName);
/* Downloads the firmware file (a path on this host) to a port of this
 * host: 4 null path (or a wide path without a narrow form or longer than
 * 1,023 characters), 190 not a port of ours, else the download's status. */
RM_STATUS RM_LocalDownloadFirmware(HBA_WWN wwn, const char* path);
RM_STATUS RM_LocalDownloadFirmwareW(HBA_WWN wwn, const char16_t* path);
RM_STATUS RM_ResetHBA(RM_HostAddr host, HBA_WWN wwn);
/* Copies the file into the repository folder; the path buffer (260
 * characters) receives the repository name. */
RM_STATUS RM_ImportHBAFileA(char* path);
RM_STATUS RM_ImportHBAFileW(char16_t* path);
/* ---- DH-CHAP authentication -------------------------------------------- */

/* The records are the driver interface library's (zdl/zdl_auth.h), passed
 * through unchanged: the configuration entry (40 bytes: local and remote
 * port WWN, then the settings), a password entry (132 bytes: u16 length,
 * u16 type, 128 bytes), the password record (544 bytes: the pair, the
 * current local and remote passwords, the new ones), the state record (32
 * bytes: the pair, state at 16, failure reason at 17, flags at 21) and the
 * list of configured peers (u32 count, capacity in, then 8-byte WWNs). The
 * peer of a pair is named by its WWN (the switch is ff:ff:ff:ff:ff:ff:ff:ff).
 * Settings of another host's port are not changed from here (122). */
RM_STATUS RM_GetAuthenticationConfig(RM_HostAddr host, HBA_WWN wwn, void* config);
RM_STATUS RM_SetAuthenticationConfig(RM_HostAddr host, HBA_WWN wwn, void* config, void* password);
RM_STATUS RM_DeleteAuthenticationConfig(RM_HostAddr host, HBA_WWN wwn, HBA_WWN remoteWwn, void* password);
RM_STATUS RM_InitiateAuthentication(RM_HostAddr host, HBA_WWN wwn, HBA_WWN remoteWwn);
RM_STATUS RM_GetAuthenticationPassWord(RM_HostAddr host, HBA_WWN wwn, void* password);
RM_STATUS RM_SetAuthenticationPassWord(RM_HostAddr host, HBA_WWN wwn, void* password);
RM_STATUS RM_GetAuthenticationState(RM_HostAddr host, HBA_WWN wwn, void* state);
RM_STATUS RM_GetAuthConfigList(RM_HostAddr host, HBA_WWN wwn, void* list);

/* ---- Diagnostics ------------------------------------------------------- */

/* A test starts at once and writes its test identifier to 'result'; its
 * results are read with RM_DiagGetResults. A non-zero 'runForever' runs a
 * test until it is cancelled (the count passed on becomes -1); a zero
 * count is refused before that (4). 'pattern' is a NUL-terminated data
 * pattern, or null. */
RM_STATUS RM_DiagReadPCIRegisters(RM_HostAddr host, HBA_WWN wwn, void* registers);
RM_STATUS RM_DiagReadPCIRegistersV2(RM_HostAddr host, HBA_WWN wwn, RM_PciRegistersV2* registers);
RM_STATUS RM_DiagGetLoadListParams(RM_HostAddr host, HBA_WWN wwn, void* loadList);
RM_STATUS RM_DiagGetWakeupParams(RM_HostAddr host, HBA_WWN wwn, void* wakeup);
RM_STATUS RM_DiagGetLoopMap(RM_HostAddr host, HBA_WWN wwn, void* loopMap);
RM_STATUS RM_DiagBeacon(RM_HostAddr host, HBA_WWN wwn, uint32_t state);
RM_STATUS RM_DiagBeaconState(RM_HostAddr host, HBA_WWN wwn, uint32_t* state);
RM_STATUS RM_DiagRunPOST(RM_HostAddr host, HBA_WWN wwn, uint32_t* result);
RM_STATUS RM_DiagLoopBackTest(RM_HostAddr host, HBA_WWN wwn, uint8_t type, uint32_t count, uint8_t stopOnError,
                              uint32_t* result);
RM_STATUS RM_DiagLoopBackTestV2(RM_HostAddr host, HBA_WWN wwn, uint8_t type, uint32_t count, uint8_t stopOnError,
                                uint32_t* result, uint8_t runForever, const char* pattern);
RM_STATUS RM_DiagLoopBackTestV3(RM_HostAddr host, HBA_WWN wwn, uint32_t type, uint32_t count, uint8_t stopOnError,
                                uint32_t* result, uint8_t runForever, const char* pattern);
RM_STATUS RM_DiagPciLoopBackTest(RM_HostAddr host, HBA_WWN wwn, uint32_t count, uint8_t stopOnError,
                                 uint32_t* result);
RM_STATUS RM_DiagPciLoopBackTestV2(RM_HostAddr host, HBA_WWN wwn, uint32_t count, uint8_t stopOnError,
                                   uint32_t* result, uint8_t runForever, const char* pattern);
RM_STATUS RM_DiagEchoTest(RM_HostAddr host, HBA_WWN wwn, HBA_WWN destination, uint32_t count, uint8_t stopOnError,
                          uint32_t* result);
RM_STATUS RM_DiagEchoTestV2(RM_HostAddr host, HBA_WWN wwn, HBA_WWN destination, uint32_t count, uint8_t stopOnError,
                            uint32_t* result, uint8_t runForever, const char* pattern);
RM_STATUS RM_DiagGetResults(RM_HostAddr host, HBA_WWN wwn, uint32_t testId, RM_DiagResults* results);
RM_STATUS RM_DiagCancelDiagnostic(RM_HostAddr host, HBA_WWN wwn, uint32_t testId);
RM_STATUS RM_DiagMDIOSelfTest(RM_HostAddr host, HBA_WWN wwn, uint32_t* result);
RM_STATUS RM_DiagRunTDR(RM_HostAddr host, HBA_WWN wwn, uint32_t* result, void* tdrData);
RM_STATUS RM_DiagSetNVP(RM_HostAddr host, HBA_WWN wwn, uint32_t nvp);
RM_STATUS RM_DiagDPortTest(RM_HostAddr host, HBA_WWN wwn, uint32_t mode, uint32_t* result);
RM_STATUS RM_DiagGetResultsDPort(RM_HostAddr host, HBA_WWN wwn, uint32_t testId, RM_DiagResultsDPort* results);

/* ---- WWNs, adapter identity and virtual ports -------------------------- */

/* WWN kinds: read 0 volatile, 1 non-volatile, 2 factory default, 3 current,
 * 4 configured; change 0 volatile, 1 non-volatile; restore 0 the default
 * WWNs, 1 those kept in NVRAM. */
RM_STATUS RM_GetWWNCapability(RM_HostAddr host, HBA_WWN wwn, uint32_t* capability);
RM_STATUS RM_ReadWWN(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, HBA_WWN* wwpn, HBA_WWN* wwnn, uint32_t* detail);
RM_STATUS RM_ChangeWWN(RM_HostAddr host, HBA_WWN wwn, HBA_WWN newWwpn, HBA_WWN newWwnn, uint32_t kind,
                       uint32_t* detail);
RM_STATUS RM_RestoreWWN(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, uint32_t* detail);
/* The symbolic node name the fabric holds for the node WWN 'wwn'. */
RM_STATUS RM_GetSymbolicNodeName(RM_HostAddr host, HBA_WWN wwn, char* name);
/* 0 when bytes 2-4 of the WWN hold the maker's company identifier, else 1
 * (also for null). */
uint32_t RM_IsKorvatPort(const HBA_WWN* wwn);
/* 0 when the node WWN is one of the maker's, else 190. */
RM_STATUS RM_IsKorvatNodeName(RM_HostAddr host, HBA_WWN nodeWwn);

/* Virtual ports. The attributes of one virtual port (344 bytes, host
 * order): the caller sets the version (1-3); the WWNs are the input of a
 * create. The bytes the driver defines (285, 287, 288-295, 300-307) are
 * carried, never read. */
typedef struct RM_VPortAttributes {
  uint8_t version;
  uint8_t reserved1[3];
  HBA_WWN wwpn;        /* 4 */
  HBA_WWN wwnn;        /* 12 */
  char name[256];      /* 20 */
  uint32_t options;    /* 276 */
  uint32_t fcId;       /* 280 */
  uint8_t state;       /* 284 */
  uint8_t driverByte1; /* 285 */
  uint8_t flags;       /* 286 */
  uint8_t driverByte2; /* 287 */
  uint64_t driverValue; /* 288 */
  uint32_t reserved296;
  uint8_t driverValue8[8]; /* 300: version 2 and later */
  uint32_t checklist;      /* 308: readiness bits, version 2 and later */
  uint8_t reserved312[32];
} RM_VPortAttributes;

/* Readiness checklist bits of a port for virtual ports. */
#define RM_VP_READY_NPIV_PARAMETER 0x01u
#define RM_VP_READY_PORT_MODE 0x02u
#define RM_VP_READY_ADAPTER_SUPPORT 0x04u
#define RM_VP_READY_ADAPTER_RESOURCES 0x08u
#define RM_VP_READY_LINK_UP 0x10u
#define RM_VP_READY_FABRIC 0x20u
#define RM_VP_READY_FABRIC_SUPPORT 0x40u
#define RM_VP_READY_FABRIC_RESOURCES 0x80u

typedef struct RM_VirtualPortEntry {
  HBA_WWN wwpn;
  HBA_WWN wwnn;
  uint32_t fcId;
  uint32_t reserved;
} RM_VirtualPortEntry;

/* u32 count (capacity in entries on entry, the number of virtual ports on
 * return), then the entries. */
typedef struct RM_VirtualPortList {
  uint32_t count;
  RM_VirtualPortEntry entry[1];
} RM_VirtualPortList;

/* The targets one virtual port sees: an RM_TargetMappingList. */

/* Virtual ports: the records are those of the virtual-port layer. */
RM_STATUS RM_VPCreate(RM_HostAddr host, HBA_WWN wwn, void* vport, const char* name);
RM_STATUS RM_VPDelete(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vportWwn);
RM_STATUS RM_VPList(RM_HostAddr host, HBA_WWN wwn, void* list);
RM_STATUS RM_VPListTargets(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vportWwn, void* list);
RM_STATUS RM_VPAutoGenGetNext(RM_HostAddr host, HBA_WWN wwn, char* name, void* next);
RM_STATUS RM_VPAutoGenCreate(RM_HostAddr host, HBA_WWN wwn, void* vport, const char* name);
RM_STATUS RM_VPGetAttributes(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vportWwn, void* attributes);
RM_STATUS RM_VPReadyStatus(RM_HostAddr host, HBA_WWN wwn, uint32_t* checklist, uint32_t* ready);
/* Virtual machines: not supported on this host's ports (2). Texts are
 * NUL-terminated within their fields. */
#define RM_VM_TEXT_BYTES 256u
#define RM_VM_NAME_BYTES 512u
typedef struct RM_VMHostInfo {
  char ServerName[RM_VM_TEXT_BYTES];
  char ServerVersion[RM_VM_TEXT_BYTES];
  char MgmtAddress[RM_VM_TEXT_BYTES];
  uint32_t UpTime;
} RM_VMHostInfo; /* 772 bytes */
/* u32 count (room in names on entry, number of names on return), then the
 * names. */
typedef struct RM_VMList {
  uint32_t Count;
  char Names[1][RM_VM_NAME_BYTES];
} RM_VMList;
typedef struct RM_VMInfo {
  uint32_t Version;
  RM_VMHostInfo Host;                /* 4 */
  char Name[RM_VM_TEXT_BYTES];       /* 776 */
  uint32_t State;                    /* 1032 */
  uint32_t Memory;                   /* 1036 */
  char GuestOs[RM_VM_TEXT_BYTES];    /* 1040 */
} RM_VMInfo; /* 1,296 bytes */
/* The input of RM_GetVMFromVPort, and its answer: the virtual machine's
 * name, then a second text. */
typedef struct RM_VPortPair {
  HBA_WWN PhysicalWwpn;
  HBA_WWN VportWwpn;
} RM_VPortPair;
/* The virtual ports of a virtual machine (RM_GetVPortFromVM) are an
 * RM_VirtualPortList. */
RM_STATUS RM_VMGetHostInfo(RM_HostAddr host, HBA_WWN wwn, void* info);
RM_STATUS RM_ListVM(RM_HostAddr host, HBA_WWN wwn, void* list);
RM_STATUS RM_GetVMInfo(RM_HostAddr host, HBA_WWN wwn, const char* vmName, void* info);
RM_STATUS RM_GetVMFromVPort(RM_HostAddr host, HBA_WWN wwn, const void* vport, char* vmName);
RM_STATUS RM_GetVPortFromVM(RM_HostAddr host, HBA_WWN wwn, const char* vmName, void* vport);

/* ---- Local operations (the local half of the RM_ operations) ----------- */

RM_STATUS LRM_GetHBAAttributes(HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
RM_STATUS LRM_GetDiscoveryAttributes(HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
RM_STATUS LRM_GetPortAttributes(HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
RM_STATUS LRM_GetPortStatistics(HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
RM_STATUS LRM_GetServerAttributes(HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
RM_STATUS LRM_GetLunAttributes(HBA_WWN wwn, HBA_WWN targetWwn, uint64_t lun, RM_AttributeList* list,
                               uint32_t* size);
RM_STATUS LRM_GetAllVersions(char* versions);
RM_STATUS LRM_ResetPortStatistics(HBA_WWN wwn);
RM_STATUS LRM_Clear10GBaseTCounter(HBA_WWN wwn);
RM_STATUS LRM_GetHBAFeature(HBA_WWN wwn, int32_t feature, uint32_t* value);
RM_STATUS LRM_GetHBAFeatureList(HBA_WWN wwn, uint32_t selector, uint8_t* features);
RM_STATUS LRM_GetBoardNumber(HBA_WWN wwn, int32_t* board);
RM_STATUS LRM_mplGetAdapterDriverDeviceInstance(HBA_WWN wwn, int32_t* instance);
RM_STATUS LRM_mplGetAdapterWwn(HBA_WWN wwn, int32_t board, HBA_WWN* adapterWwn);
RM_STATUS LRM_GetDriverType(HBA_WWN wwn, uint32_t* driverType);
RM_STATUS LRM_GetPortState(HBA_WWN wwn, uint32_t* states, int32_t kind);
RM_STATUS LRM_SetAdapterAttribute(HBA_WWN wwn, int32_t id, void* value, int32_t length);
RM_STATUS LRM_GetVPD(HBA_WWN wwn, void* vpd, uint32_t* size);
RM_STATUS LRM_GetVPDV2(HBA_WWN wwn, int32_t kind, void* vpd, uint32_t* size);
RM_STATUS LRM_GetSffData(HBA_WWN wwn, void* sff, uint32_t* size);
RM_STATUS LRM_RegisterForAdapterPortEvents(RM_AdapterPortEventCallback callback, HBA_WWN wwn, uint32_t* type,
                                           RM_EventHandle* handle);
RM_STATUS LRM_UnRegisterForAdapterPortEvents(RM_EventHandle handle);
RM_STATUS LRM_SystemLog(int32_t type, int32_t id, const char** texts, int32_t count);
RM_STATUS LRM_QueryHBA(HBA_WWN wwn);
RM_STATUS LRM_getZdlLibraryVersion(HBA_WWN wwn, uint32_t* major, uint32_t* minor);
RM_STATUS LRM_IsHostSorvennaEnabled(HBA_WWN wwn, int32_t* enabled, uint32_t reserved);
RM_STATUS LRM_GetAllNodeAddr(RM_NodeAddrList* list);
RM_STATUS LRM_MalTest(HBA_WWN wwn, uint32_t test, const char* text1, const char* text2, const char* text3,
                      const char* text4, const char* text5, const char* text6);

/* Firmware, driver parameters, boot and the older FCoE chip. */
RM_STATUS LRM_DownloadFirmware(HBA_WWN wwn, const char* fileName, int32_t flags);
RM_STATUS LRM_DownloadFirmwareW(HBA_WWN wwn, const char16_t* fileName, int32_t flags);
RM_STATUS LRM_ResetHBA(HBA_WWN wwn, uint32_t kind);
RM_STATUS LRM_GetFwParams(HBA_WWN wwn, RM_FwParamEntry* entries, uint32_t* count);
RM_STATUS LRM_SetFwParam(HBA_WWN wwn, RM_FwParamEntry* entry);
RM_STATUS LRM_GetDriverParams(HBA_WWN wwn, RM_DriverParamEntry* entries, uint32_t* count);
RM_STATUS LRM_GetDriverParamsGlobal(HBA_WWN wwn, RM_DriverParamEntry* entries, uint32_t* count);
RM_STATUS LRM_SetDriverParam(HBA_WWN wwn, const char* text, int32_t scope);
RM_STATUS LRM_GetBootParamsX86(HBA_WWN wwn, BootParamsX86* record);
RM_STATUS LRM_GetBootParamsEFI(HBA_WWN wwn, BootParamsEFI* record);
RM_STATUS LRM_GetBootParamsOB(HBA_WWN wwn, BootParamsOB* record);
RM_STATUS LRM_SetBootParamsX86(HBA_WWN wwn, const BootParamsX86* record);
RM_STATUS LRM_SetBootParamsEFI(HBA_WWN wwn, const BootParamsEFI* record);
RM_STATUS LRM_SetBootParamsOB(HBA_WWN wwn, const BootParamsOB* record);
RM_STATUS LRM_SetBootBiosState(HBA_WWN wwn, int32_t state);
RM_STATUS LRM_SetNetbootParams(HBA_WWN wwn, int32_t kind, const char* text);
RM_STATUS LRM_GetOstrelParams(HBA_WWN wwn, void* record);
RM_STATUS LRM_SetOstrelParam(HBA_WWN wwn, int32_t id, int32_t value);
RM_STATUS LRM_OstrelDownload(HBA_WWN wwn, const char* fileName, int32_t flags);
RM_STATUS LRM_OstrelDownloadW(HBA_WWN wwn, const char16_t* fileName, int32_t flags);
RM_STATUS LRM_OstrelTest(HBA_WWN wwn, int32_t test, int32_t port, int32_t words, int32_t v1, int32_t v2, int32_t v3,
                         int32_t v4);
RM_STATUS LRM_CEE_GetAddlParams(HBA_WWN wwn, void* record);
RM_STATUS LRM_GetEtsPgInfo(HBA_WWN wwn, void* record);
RM_STATUS LRM_SetEtsPgInfo(HBA_WWN wwn, void* record);
RM_STATUS LRM_GetFcoeFipParams(HBA_WWN wwn, void* record);
RM_STATUS LRM_SetFcoeFipParams(HBA_WWN wwn, void* record);
RM_STATUS LRM_GetFcfList(HBA_WWN wwn, void* list);
RM_STATUS LRM_GetComstarPortStatistics(HBA_WWN wwn, ComstarPortStatistics* statistics);
/* Hidden flash-object test command: up to five text parameters (the sixth
 * is not used); its report goes to standard output. */
RM_STATUS LRM_KorsitTest(HBA_WWN wwn, int32_t subCommand, const char* p1, const char* p2, const char* p3,
                         const char* p4, const char* p5, const char* p6);
RM_STATUS LRM_SecretCommand(HBA_WWN wwn, int32_t type, int32_t v1, int32_t v2, int32_t v3);

/* Persistent bindings, target mapping, node lists and SCSI commands. */
RM_STATUS LRM_GetPersistentBinding(HBA_WWN wwn, uint32_t kind, RM_NodeInfoList* list);
RM_STATUS LRM_SetPersistentBinding(HBA_WWN wwn, uint32_t scope, RM_NodeInfoList* list);
RM_STATUS LRM_RemovePersistentBinding(HBA_WWN wwn, RM_NodeInfoList* list);
RM_STATUS LRM_RemoveAllPersistentBindings(HBA_WWN wwn);
RM_STATUS LRM_GetBindingCapability(HBA_WWN wwn, uint32_t* capability);
RM_STATUS LRM_GetBindingSupport(HBA_WWN wwn, uint32_t kind, uint32_t* flags);
RM_STATUS LRM_SetBindingSupport(HBA_WWN wwn, uint32_t flags);
RM_STATUS LRM_GetRangeValue(HBA_WWN wwn, void* range);
RM_STATUS LRM_AutoPBConfigure(HBA_WWN wwn, uint32_t flags);
RM_STATUS LRM_AutoPBState(HBA_WWN wwn, uint32_t* state);
RM_STATUS LRM_GetAllNodeInfo(HBA_WWN wwn, RM_NodeInfoList* list);
RM_STATUS LRM_GetAllNodeInfoV2(HBA_WWN wwn, uint32_t level, RM_NodeInfoList* list);
/* The Fibre Channel target ports the port sees (the driver interface
 * library's list: 12-byte header with the capacity at byte 4, 28-byte
 * entries). */
RM_STATUS LRM_GetAllFCTargetPorts(HBA_WWN wwn, int32_t kind, void* list);
RM_STATUS LRM_GetFcpTargetMapping(HBA_WWN wwn, RM_TargetMappingList* mapping);
RM_STATUS LRM_ScsiInquiry(HBA_WWN wwn, HBA_WWN targetWwn, uint64_t lun, void* response, uint32_t size, void* sense,
                          uint32_t senseSize);
RM_STATUS LRM_ScsiReadCapacity(HBA_WWN wwn, HBA_WWN targetWwn, uint64_t lun, void* response, uint32_t size,
                               void* sense, uint32_t senseSize);
RM_STATUS LRM_ScsiReportLUNs(HBA_WWN wwn, HBA_WWN targetWwn, void* response, uint32_t size, void* sense,
                             uint32_t senseSize);
/* The virtual port comes after the target here. */
RM_STATUS LRM_VpScsiInquiry(HBA_WWN wwn, HBA_WWN targetWwn, HBA_WWN vportWwn, uint64_t lun, void* response,
                            uint32_t size, void* sense, uint32_t senseSize);
RM_STATUS LRM_VpScsiReadCapacity(HBA_WWN wwn, HBA_WWN targetWwn, HBA_WWN vportWwn, uint64_t lun, void* response,
                                 uint32_t size, void* sense, uint32_t senseSize);
RM_STATUS LRM_VpScsiReportLUNs(HBA_WWN wwn, HBA_WWN targetWwn, HBA_WWN vportWwn, void* response, uint32_t size,
                               void* sense, uint32_t senseSize);
/* Local authentication, diagnostics, WWNs and virtual ports. */
RM_STATUS LRM_GetAuthenticationConfig(HBA_WWN wwn, void* config);
RM_STATUS LRM_SetAuthenticationConfig(HBA_WWN wwn, void* config, void* password);
RM_STATUS LRM_DeleteAuthenticationConfig(HBA_WWN wwn, HBA_WWN remoteWwn, void* password);
RM_STATUS LRM_InitiateAuthentication(HBA_WWN wwn, HBA_WWN remoteWwn);
RM_STATUS LRM_GetAuthenticationPassWord(HBA_WWN wwn, void* password);
RM_STATUS LRM_SetAuthenticationPassWord(HBA_WWN wwn, void* password);
RM_STATUS LRM_GetAuthenticationState(HBA_WWN wwn, void* state);
RM_STATUS LRM_GetAuthConfigList(HBA_WWN wwn, void* list);
RM_STATUS LRM_DiagReadPCIRegisters(HBA_WWN wwn, void* registers);
RM_STATUS LRM_DiagReadPCIRegistersV2(HBA_WWN wwn, RM_PciRegistersV2* registers);
RM_STATUS LRM_DiagGetLoadListParams(HBA_WWN wwn, void* loadList);
RM_STATUS LRM_DiagGetWakeupParams(HBA_WWN wwn, void* wakeup);
RM_STATUS LRM_DiagGetLoopMap(HBA_WWN wwn, void* loopMap);
RM_STATUS LRM_DiagBeacon(HBA_WWN wwn, int32_t on);
RM_STATUS LRM_DiagBeaconState(HBA_WWN wwn, uint32_t* state);
RM_STATUS LRM_DiagRunPOST(HBA_WWN wwn, int32_t* testId);
RM_STATUS LRM_DiagLoopBackTest(HBA_WWN wwn, int32_t kind, int32_t count, int32_t stopOnError, int32_t* testId);
RM_STATUS LRM_DiagLoopBackTestV2(HBA_WWN wwn, int32_t kind, int32_t count, int32_t stopOnError, int32_t* testId,
                                 int32_t infinite, const char* pattern);
RM_STATUS LRM_DiagLoopBackTestV3(HBA_WWN wwn, int32_t kind, int32_t count, int32_t stopOnError, int32_t* testId,
                                 int32_t infinite, const char* pattern);
RM_STATUS LRM_DiagPciLoopBackTest(HBA_WWN wwn, int32_t count, int32_t stopOnError, int32_t* testId);
RM_STATUS LRM_DiagPciLoopBackTestV2(HBA_WWN wwn, int32_t count, int32_t stopOnError, int32_t* testId,
                                    int32_t infinite, const char* pattern);
RM_STATUS LRM_DiagEchoTest(HBA_WWN wwn, HBA_WWN destination, int32_t count, int32_t stopOnError, int32_t* testId);
RM_STATUS LRM_DiagEchoTestV2(HBA_WWN wwn, HBA_WWN destination, int32_t count, int32_t stopOnError,
                             int32_t* testId, int32_t infinite, const char* pattern);
RM_STATUS LRM_DiagGetResults(HBA_WWN wwn, int32_t testId, RM_DiagResults* results);
RM_STATUS LRM_DiagCancelDiagnostic(HBA_WWN wwn, int32_t testId);
RM_STATUS LRM_DiagMDIOSelfTest(HBA_WWN wwn, int32_t* testId);
RM_STATUS LRM_DiagRunTDR(HBA_WWN wwn, int32_t* testId, uint64_t reserved);
RM_STATUS LRM_DiagSetNVP(HBA_WWN wwn, int32_t nvp);
RM_STATUS LRM_DiagDPortTest(HBA_WWN wwn, int32_t mode, int32_t* testId);
RM_STATUS LRM_DiagGetResultsDPort(HBA_WWN wwn, int32_t testId, RM_DiagResultsDPort* results);
RM_STATUS LRM_GetWWNCapability(HBA_WWN wwn, int32_t* capability);
RM_STATUS LRM_ReadWWN(HBA_WWN wwn, int32_t kind, HBA_WWN* wwpn, HBA_WWN* wwnn, int32_t* flags);
RM_STATUS LRM_ChangeWWN(HBA_WWN wwn, HBA_WWN newWwpn, HBA_WWN newWwnn, int32_t kind, int32_t* flags);
RM_STATUS LRM_RestoreWWN(HBA_WWN wwn, int32_t kind, int32_t* flags);
RM_STATUS LRM_VPCreate(HBA_WWN wwn, void* vport, const char* name);
RM_STATUS LRM_VPDelete(HBA_WWN wwn, HBA_WWN vportWwn);
RM_STATUS LRM_VPList(HBA_WWN wwn, void* list);
RM_STATUS LRM_VPListTargets(HBA_WWN wwn, HBA_WWN vportWwn, void* list);
RM_STATUS LRM_VPAutoGenGetNext(HBA_WWN wwn, char* name, void* next);
RM_STATUS LRM_VPAutoGenCreate(HBA_WWN wwn, void* vport, const char* name);
RM_STATUS LRM_VPGetAttributes(HBA_WWN wwn, HBA_WWN vportWwn, void* attributes);
RM_STATUS LRM_VPReadyStatus(HBA_WWN wwn, uint32_t* checklist, int32_t* ready);
RM_STATUS LRM_VMGetHostInfo(void* info);
RM_STATUS LRM_ListVM(void* list);
RM_STATUS LRM_GetVMInfo(const char* vmName, void* info);
RM_STATUS LRM_GetVMFromVPort(const void* vport, char* vmName);
RM_STATUS LRM_GetVPortFromVM(const char* vmName, void* vport);


/* ---- LUNs, optimized-access LUNs, NVMe, priority and VMID tables ---------- */

/* Operation codes of RM_SetLunMask. */
#define RM_LUNMASK_OP_1 1u
#define RM_LUNMASK_OP_2 2u
#define RM_LUNMASK_OP_4 4u
#define RM_LUNMASK_OP_80000001 0x80000001u
#define RM_LUNMASK_OP_80000002 0x80000002u
#define RM_LUNMASK_OP_80000004 0x80000004u

/* A LUN of a target as the port's driver lists it, 12 bytes. */
typedef struct RM_LunEntry {
  uint8_t fcpLun[8]; /* as the driver reports it: a single-level LUN below 256 in byte 1 */
  uint16_t osLun;    /* the number the host's operating system uses */
  uint8_t state;     /* 0: the LUN is not usable */
  uint8_t unmask;    /* 0: masked */
} RM_LunEntry;

/* count: the capacity in entries on the way in, the LUNs of the target on
   the way out (7 when they do not fit); flags 1 when entries were filled. */
typedef struct RM_LunList {
  uint32_t count;
  uint32_t flags;
  RM_LunEntry entry[1];
} RM_LunList;

/* An optimized-access LUN, list version 1, 36 bytes (numbers as bytes in
   host order: the list packs its entries on 4-byte bounds). */
typedef struct RM_OASLunEntry {
  uint8_t fcpLun[8];
  uint8_t osLun[8]; /* u64 */
  uint8_t lunState;
  uint8_t oasState; /* non-zero: optimized access on */
  uint8_t reserved[18];
} RM_OASLunEntry;

typedef struct RM_OASLunList {
  uint32_t count;
  RM_OASLunEntry entry[1];
} RM_OASLunList;

/* Version 2, 24 bytes an entry, with the LUN's priority. */
typedef struct RM_OASLunEntryV2 {
  uint8_t fcpLun[8];
  uint8_t osLun[8]; /* u64 */
  uint8_t lunState;
  uint8_t oasState;
  uint8_t priority;
  uint8_t reserved[5];
} RM_OASLunEntryV2;

typedef struct RM_OASLunListV2 {
  uint32_t reserved;
  uint32_t count;
  RM_OASLunEntryV2 entry[1];
} RM_OASLunListV2;

/* The setting of RM_SetOASLunInfo, 12 bytes. */
typedef struct RM_OASLunInfo {
  uint8_t version; /* 1 */
  uint8_t priority;
  uint8_t reserved[2];
  int32_t osLun;     /* -1: every optimized-access LUN of the pair */
  uint32_t oasState; /* 0 off, 1 on */
} RM_OASLunInfo;

/* The records above pass as void*; NVMe lists are the storage features'
   own. A LUN list begins with its u32 capacity (entries). */
RM_STATUS RM_GetLunList(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn, uint32_t source, void* list);
RM_STATUS RM_SetLunMask(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn, uint32_t destination, uint32_t firstLun,
                        uint32_t lunCount, uint32_t operation);
RM_STATUS RM_GetLunUnMaskByHba(RM_HostAddr host, HBA_WWN wwn, uint32_t source, uint32_t* state);
RM_STATUS RM_GetLunUnMaskByTarget(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn, uint32_t source,
                                  uint32_t* state);
RM_STATUS RM_RescanLuns(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn);
RM_STATUS RM_SetOASLunState(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vportWwn, HBA_WWN targetWwn, uint32_t lun,
                            uint32_t state, uint32_t destination);
RM_STATUS RM_SetOASLunInfo(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vportWwn, HBA_WWN targetWwn, uint32_t lun,
                           void* setting);
RM_STATUS RM_GetOASLunList(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vportWwn, HBA_WWN targetWwn, uint32_t source,
                           void* list);
RM_STATUS RM_GetOASLunListV2(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vportWwn, HBA_WWN targetWwn, uint32_t source,
                             void* list);
/* No WWN: the mount runs on the named host. */
RM_STATUS RM_MountRemoteLun(RM_HostAddr host, const void* lun, uint32_t length, char16_t* mountPoint, uint8_t flag);

RM_STATUS RM_SetNvmeSubystemTable(RM_HostAddr host, HBA_WWN wwn, uint8_t action, void* entry);
RM_STATUS RM_GetNvmeSubsystemList(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn, void* list, uint8_t value1,
                                  uint8_t value2);
RM_STATUS RM_GetNvmeControllerList(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn, const char* nqn,
                                   uint32_t namespaceId, void* list);
RM_STATUS RM_GetNvmeFeatures(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn, const char* nqn, uint16_t value1,
                             uint32_t value2, void* features, uint8_t value3);
RM_STATUS RM_GetNvmeControllerAttributes(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn, const char* nqn,
                                         uint16_t controllerId, void* identify, uint32_t value1, uint8_t value2);
RM_STATUS RM_GetNvmeNamespaceAttributes(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn, const char* nqn,
                                        uint16_t value1, uint32_t value2, uint32_t value3, void* identify,
                                        uint32_t value4, uint8_t value5);
RM_STATUS RM_GetNvmeNamespaceList(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn, const char* nqn,
                                  uint16_t controllerId, uint32_t selector, void* list, uint8_t value);
RM_STATUS RM_DeleteNamespace(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn, const char* nqn, uint16_t value1,
                             uint32_t value2, uint8_t value3);
RM_STATUS RM_CreateNamespace(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn, const char* nqn,
                             uint16_t controllerId, uint64_t size, uint32_t* namespaceId, uint8_t value);
RM_STATUS RM_AttachNamespace(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn, const char* nqn, uint64_t value1,
                             uint32_t value2);
RM_STATUS RM_DetachNamespace(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn, const char* nqn, uint64_t value1,
                             uint32_t value2);

/* The port's BwayPriority and the fabric's priority ranges (byte pairs). */
#define RM_PRIORITY_RANGES_MAX 8
typedef struct RM_PriorityLevelList {
  uint32_t CurrentPriority;
  uint32_t Count;
  uint32_t Reserved8[2];
  uint8_t Ranges[RM_PRIORITY_RANGES_MAX][2];
} RM_PriorityLevelList;
RM_STATUS RM_GetPriorityLevelList(RM_HostAddr host, HBA_WWN wwn, void* list);
RM_STATUS RM_GetQFPAPriorityList(RM_HostAddr host, HBA_WWN wwn, void* list);
RM_STATUS RM_GetVMIDMapping(RM_HostAddr host, HBA_WWN wwn, void* table);
RM_STATUS RM_UpdateVMIDMapping(RM_HostAddr host, HBA_WWN wwn, void* update);

RM_STATUS LRM_GetLunList(HBA_WWN wwn, HBA_WWN targetWwn, int32_t source, void* list);
RM_STATUS LRM_GetOASLunList(HBA_WWN wwn, HBA_WWN vportWwn, HBA_WWN targetWwn, int32_t kind, void* list);
RM_STATUS LRM_GetOASLunListV2(HBA_WWN wwn, HBA_WWN vportWwn, HBA_WWN targetWwn, int32_t kind, void* list);
RM_STATUS LRM_SetLunMask(HBA_WWN wwn, HBA_WWN targetWwn, int32_t option, int32_t firstLun, int32_t lunCount,
                         int32_t operation);
RM_STATUS LRM_GetLunUnMaskByHba(HBA_WWN wwn, int32_t option, int32_t* state);
RM_STATUS LRM_GetLunUnMaskByTarget(HBA_WWN wwn, HBA_WWN targetWwn, int32_t option, int32_t* state);
RM_STATUS LRM_RescanLuns(HBA_WWN wwn, HBA_WWN targetWwn);
RM_STATUS LRM_SetOASLunState(HBA_WWN wwn, HBA_WWN vportWwn, HBA_WWN targetWwn, int32_t lun, int32_t value,
                             int32_t kind);
RM_STATUS LRM_SetOASLunInfo(HBA_WWN wwn, HBA_WWN vportWwn, HBA_WWN targetWwn, int32_t lun, void* setting);

RM_STATUS LRM_SetNvmeSubystemTable(HBA_WWN wwn, uint8_t action, void* entry);
RM_STATUS LRM_GetNvmeSubsystemList(HBA_WWN wwn, HBA_WWN targetWwn, void* list, uint8_t value1, uint8_t value2);
RM_STATUS LRM_GetNvmeControllerList(HBA_WWN wwn, HBA_WWN targetWwn, const char* nqn, uint32_t namespaceId,
                                    void* list);
RM_STATUS LRM_GetNvmeFeatures(HBA_WWN wwn, HBA_WWN targetWwn, const char* nqn, uint16_t value1, uint32_t value2,
                              void* features, uint8_t value3);
RM_STATUS LRM_GetNvmeControllerAttributes(HBA_WWN wwn, HBA_WWN targetWwn, const char* nqn, uint16_t controllerId,
                                          void* identify, uint32_t value1, uint8_t value2);
RM_STATUS LRM_GetNvmeNamespaceAttributes(HBA_WWN wwn, HBA_WWN targetWwn, const char* nqn, uint16_t value1,
                                         uint32_t value2, uint32_t value3, void* identify, uint32_t value4,
                                         uint8_t value5);
RM_STATUS LRM_GetNvmeNamespaceList(HBA_WWN wwn, HBA_WWN targetWwn, const char* nqn, uint16_t controllerId,
                                   uint32_t selector, void* list, uint8_t value);
RM_STATUS LRM_DeleteNamespace(HBA_WWN wwn, HBA_WWN targetWwn, const char* nqn, uint16_t value1, uint32_t value2,
                              uint8_t flag);
RM_STATUS LRM_CreateNamespace(HBA_WWN wwn, HBA_WWN targetWwn, const char* nqn, uint16_t controllerId, uint64_t size,
                              uint32_t* namespaceId, uint8_t value);
RM_STATUS LRM_AttachNamespace(HBA_WWN wwn, HBA_WWN targetWwn, const char* nqn, uint64_t value1, uint32_t value2);
RM_STATUS LRM_DetachNamespace(HBA_WWN wwn, HBA_WWN targetWwn, const char* nqn, uint64_t value1, uint32_t value2);

RM_STATUS LRM_GetPriorityLevelList(HBA_WWN wwn, void* list);
RM_STATUS LRM_GetQFPAPriorityList(HBA_WWN wwn, void* list);
RM_STATUS LRM_GetVMIDMapping(HBA_WWN wwn, void* table);
RM_STATUS LRM_UpdateVMIDMapping(HBA_WWN wwn, void* update);

/* ---- Dumps, boot parameters, older FCoE chip ------------------------------ */

/* Dump file list: u32 count (capacity in names on entry), u32 0, then
   256-byte names. */
#define RM_DUMP_NAME_BYTES 256u
typedef struct RM_DumpFileList {
  uint32_t Count;
  uint32_t Reserved;
  char Names[1][RM_DUMP_NAME_BYTES];
} RM_DumpFileList;
/* The record the chip's parameters read fills. */
#define RM_OSTREL_PARAMS_SIZE 72u

RM_STATUS RM_GetDumpRetentionCount(RM_HostAddr host, HBA_WWN wwn, uint32_t* count);
RM_STATUS RM_SetDumpRetentionCount(RM_HostAddr host, HBA_WWN wwn, int32_t count);
RM_STATUS RM_GetDumpDirectoryA(RM_HostAddr host, HBA_WWN wwn, char* folder, uint32_t size);
RM_STATUS RM_GetDumpDirectoryW(RM_HostAddr host, HBA_WWN wwn, char16_t* folder, uint32_t sizeChars);
RM_STATUS RM_SetDumpDirectory(RM_HostAddr host, HBA_WWN wwn, const char* folder);
RM_STATUS RM_GetDumpFileNames(RM_HostAddr host, HBA_WWN wwn, RM_DumpFileList* list);
RM_STATUS RM_DeleteDumpFiles(RM_HostAddr host, HBA_WWN wwn);
RM_STATUS RM_GenerateDump(RM_HostAddr host, HBA_WWN wwn);
RM_STATUS RM_GetDumpFile(RM_HostAddr host, HBA_WWN wwn, const char* fileName);
RM_STATUS RM_GenerateEfdDump(RM_HostAddr host, HBA_WWN wwn, int32_t setting1, int32_t setting2);
RM_STATUS RM_GenerateCoreDump(RM_HostAddr host, HBA_WWN wwn, const char* fileName);
RM_STATUS RM_RetrieveFATDump(RM_HostAddr host);
RM_STATUS RM_RetrieveFATDump2(RM_HostAddr host, HBA_WWN wwn);

RM_STATUS RM_GetBootParamsX86(RM_HostAddr host, HBA_WWN wwn, BootParamsX86* record);
RM_STATUS RM_GetBootParamsEFI(RM_HostAddr host, HBA_WWN wwn, BootParamsEFI* record);
RM_STATUS RM_GetBootParamsOB(RM_HostAddr host, HBA_WWN wwn, BootParamsOB* record);
RM_STATUS RM_SetBootParamsX86(RM_HostAddr host, HBA_WWN wwn, const BootParamsX86* record);
RM_STATUS RM_SetBootParamsEFI(RM_HostAddr host, HBA_WWN wwn, const BootParamsEFI* record);
RM_STATUS RM_SetBootParamsOB(RM_HostAddr host, HBA_WWN wwn, const BootParamsOB* record);

/* The older FCoE chip's version (minor, build type, middle, major) and its
 * configured and current DCB values for the port's channel. */
typedef struct RM_OstrelParams {
  uint8_t FwVersion[4];
  uint32_t ResetStatus;
  uint32_t MaintStatus;
  uint32_t FwType;
  uint32_t DcxPresent; /* 16 */
  uint32_t LogConfigSize;
  uint32_t PanicLogSize;
  uint32_t FcoeFormatSupported;
  uint32_t ConfigPauseType; /* 32 */
  uint32_t ConfigPriority;
  uint32_t ConfigFcoeCos;
  uint32_t ConfigUifPortType;
  uint32_t FcoeFormat;
  uint32_t CurrentPauseType; /* 52 */
  uint32_t CurrentPriority;
  uint32_t CurrentFcoeCos;
  uint32_t CurrentUifPortType;
  uint32_t FcoeFormatCurrent;
} RM_OstrelParams;
RM_STATUS RM_GetOstrelParams(RM_HostAddr host, HBA_WWN wwn, void* record);
RM_STATUS RM_SetOstrelParam(RM_HostAddr host, HBA_WWN wwn, uint32_t id, uint32_t value);
RM_STATUS RM_OstrelDownloadA(RM_HostAddr host, HBA_WWN wwn, const char* fileName, uint32_t flags);
RM_STATUS RM_OstrelDownloadW(RM_HostAddr host, HBA_WWN wwn, const char16_t* fileName, uint32_t flags);
RM_STATUS RM_OstrelTest(RM_HostAddr host, HBA_WWN wwn, uint32_t test, uint32_t port, uint32_t words, uint32_t v1,
                        uint32_t v2, uint32_t v3, uint32_t v4);

RM_STATUS LRM_GetDumpRetentionCount(HBA_WWN wwn, uint32_t* count);
RM_STATUS LRM_SetDumpRetentionCount(HBA_WWN wwn, int32_t count);
RM_STATUS LRM_GetDumpFileNames(HBA_WWN wwn, RM_DumpFileList* list);
RM_STATUS LRM_GetDumpDirectoryA(HBA_WWN wwn, char* folder, uint32_t size);
RM_STATUS LRM_GetDumpDirectoryW(HBA_WWN wwn, char16_t* folder, uint32_t sizeChars);
RM_STATUS LRM_SetDumpDirectory(HBA_WWN wwn, const char* folder);
RM_STATUS LRM_DeleteDumpFiles(HBA_WWN wwn);
RM_STATUS LRM_GenerateDump(RM_HostAddr host, HBA_WWN wwn);
RM_STATUS LRM_GenerateEfdDump(HBA_WWN wwn, int32_t setting1, int32_t setting2);
RM_STATUS LRM_GenerateCoreDump(HBA_WWN wwn, const char* fileName);
RM_STATUS LRM_RetrieveFATDump(void);
RM_STATUS LRM_RetrieveFATDump2(HBA_WWN wwn);
RM_STATUS LRM_Get_VK_EventLogConfigDataAll(HBA_WWN wwn, void* configuration);
RM_STATUS LRM_Set_VK_EventLogConfigDataModule(HBA_WWN wwn, void* module);
RM_STATUS LRM_Set_VK_EventLogTraceLevel(HBA_WWN wwn, int32_t level, int32_t module, int32_t destination1,
                                        int32_t destination2, int32_t destination3);
RM_STATUS LRM_Set_VK_DefaultLoggingConfig(HBA_WWN wwn);

/* ---- Disk-encryption pass-through (served by this host's library) --------- */

/* The error text of the library's last status. */
const char* RM_GetKvtSecErrorString(RM_HostAddr host, HBA_WWN wwn);
const char* LRM_GetKvtSecErrorString(void);
RM_STATUS RM_ListEAdapters(RM_HostAddr host, HBA_WWN wwn, int32_t* count, void* list);
RM_STATUS RM_SetSoftwareEncryption(RM_HostAddr host, HBA_WWN wwn, void* adapter, int32_t on);
RM_STATUS RM_AssociateELun(RM_HostAddr host, HBA_WWN wwn, const char* lun, void* association);
RM_STATUS RM_ExportELunAssociation(RM_HostAddr host, HBA_WWN wwn, const char* lun, void* association);
RM_STATUS RM_GetELunInformation(RM_HostAddr host, HBA_WWN wwn, const char* lun, void* information);
RM_STATUS RM_ListELuns(RM_HostAddr host, HBA_WWN wwn, int32_t* count, void* list);
RM_STATUS RM_ListCryptoParams(RM_HostAddr host, HBA_WWN wwn, int32_t* count, void* list);
RM_STATUS RM_ProvisionELun(RM_HostAddr host, HBA_WWN wwn, const char* lun);
RM_STATUS RM_GetCryptoParams(RM_HostAddr host, HBA_WWN wwn, int32_t* params);
RM_STATUS RM_SetCryptoParams(RM_HostAddr host, HBA_WWN wwn, int32_t params);
RM_STATUS RM_ShredELun(RM_HostAddr host, HBA_WWN wwn, const char* lun);
RM_STATUS RM_UnprovisionELun(RM_HostAddr host, HBA_WWN wwn, const char* lun);
RM_STATUS RM_ConfigureKeyManagerClient(RM_HostAddr host, HBA_WWN wwn, void* configuration);
RM_STATUS RM_GetKeyManagerClientParamsFile(RM_HostAddr host, HBA_WWN wwn, void* file);
RM_STATUS RM_GetKeyManagerVersion(RM_HostAddr host, HBA_WWN wwn, void* version);
RM_STATUS RM_GetSelectedKeyManagerClient(RM_HostAddr host, HBA_WWN wwn, void* client);
RM_STATUS RM_InitializeKeyManagerClient(RM_HostAddr host, HBA_WWN wwn);
RM_STATUS RM_ListKeyManagerClients(RM_HostAddr host, HBA_WWN wwn, int32_t* count, void* list);
RM_STATUS RM_SelectKeyManagerClient(RM_HostAddr host, HBA_WWN wwn, void* client);
RM_STATUS RM_GetKvtSecInfo(RM_HostAddr host, HBA_WWN wwn, const char* text, void* information);
RM_STATUS RM_ApplyPolicy(RM_HostAddr host, HBA_WWN wwn, const char* file);
RM_STATUS RM_GetPolicyFile(RM_HostAddr host, HBA_WWN wwn, const char* file);
RM_STATUS RM_CreateServerKey(RM_HostAddr host, HBA_WWN wwn, int32_t kind, const char* text);
RM_STATUS RM_InstallServerKeys(RM_HostAddr host, HBA_WWN wwn, const char* file);
RM_STATUS RM_ListServerKeys(RM_HostAddr host, HBA_WWN wwn, int32_t* count, void* list);
RM_STATUS RM_ListServerKeyAttributes(RM_HostAddr host, HBA_WWN wwn, const char* key, int32_t* count, void* list);
RM_STATUS RM_GetELunMigrationStatus(RM_HostAddr host, HBA_WWN wwn, const char* lun, int32_t* count, void* list);
RM_STATUS RM_PauseELunMigration(RM_HostAddr host, HBA_WWN wwn, const char* lun);
RM_STATUS RM_ResumeELunMigration(RM_HostAddr host, HBA_WWN wwn, const char* lun);
RM_STATUS RM_StartELunMigration(RM_HostAddr host, HBA_WWN wwn, const char* lun);
RM_STATUS RM_StopELunMigration(RM_HostAddr host, HBA_WWN wwn, const char* lun);

RM_STATUS LRM_ListEAdapters(int32_t* count, void* list);
RM_STATUS LRM_SetSoftwareEncryption(void* adapter, int32_t on);
RM_STATUS LRM_AssociateELun(const char* lun, void* association);
RM_STATUS LRM_ExportELunAssociation(const char* lun, void* association);
RM_STATUS LRM_GetELunInformation(const char* lun, void* information);
RM_STATUS LRM_ListELuns(int32_t* count, void* list);
RM_STATUS LRM_ListCryptoParams(int32_t* count, void* list);
RM_STATUS LRM_ProvisionELun(const char* lun);
RM_STATUS LRM_GetCryptoParams(int32_t* params);
RM_STATUS LRM_SetCryptoParams(int32_t params);
RM_STATUS LRM_ShredELun(const char* lun);
RM_STATUS LRM_UnprovisionELun(const char* lun);
RM_STATUS LRM_ConfigureKeyManagerClient(void* configuration);
RM_STATUS LRM_GetKeyManagerClientParamsFile(void* file);
RM_STATUS LRM_GetKeyManagerVersion(void* version);
RM_STATUS LRM_GetSelectedKeyManagerClient(void* client);
RM_STATUS LRM_InitializeKeyManagerClient(void);
RM_STATUS LRM_ListKeyManagerClients(int32_t* count, void* list);
RM_STATUS LRM_SelectKeyManagerClient(void* client);
RM_STATUS LRM_GetKvtSecInfo(const char* text, void* information);
RM_STATUS LRM_ApplyPolicy(const char* file);
RM_STATUS LRM_GetPolicyFile(const char* file);
RM_STATUS LRM_CreateServerKey(int32_t kind, const char* text);
RM_STATUS LRM_InstallServerKeys(const char* file);
RM_STATUS LRM_ListServerKeys(int32_t* count, void* list);
RM_STATUS LRM_ListServerKeyAttributes(const char* key, int32_t* count, void* list);
RM_STATUS LRM_GetELunMigrationStatus(const char* lun, int32_t* count, void* list);
RM_STATUS LRM_PauseELunMigration(const char* lun);
RM_STATUS LRM_ResumeELunMigration(const char* lun);
RM_STATUS LRM_StartELunMigration(const char* lun);
RM_STATUS LRM_StopELunMigration(const char* lun);


#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(HBA_WWN) == 8, "HBA_WWN is 8 bytes");
static_assert(sizeof(HBA_PORTATTRIBUTES) == 632, "HBA_PORTATTRIBUTES is 632 bytes");
static_assert(__builtin_offsetof(HBA_PORTATTRIBUTES, PortSymbolicName) == 96, "PortSymbolicName at 96");
static_assert(__builtin_offsetof(HBA_PORTATTRIBUTES, FabricName) == 620, "FabricName at 620");
static_assert(sizeof(RM_HostAddr) == 8, "RM_HostAddr is 8 bytes");
static_assert(sizeof(RM_VPortAttributes) == 344, "RM_VPortAttributes is 344 bytes");
static_assert(__builtin_offsetof(RM_VPortAttributes, checklist) == 308, "checklist at 308");
static_assert(sizeof(RM_VirtualPortEntry) == 24, "RM_VirtualPortEntry is 24 bytes");
static_assert(sizeof(RM_VMHostInfo) == 772, "RM_VMHostInfo is 772 bytes");
static_assert(sizeof(RM_VMInfo) == 1296, "RM_VMInfo is 1,296 bytes");
static_assert(__builtin_offsetof(RM_VMInfo, Name) == 776 && __builtin_offsetof(RM_VMInfo, State) == 1032 &&
                  __builtin_offsetof(RM_VMInfo, GuestOs) == 1040,
              "RM_VMInfo fields");
static_assert(__builtin_offsetof(RM_VMList, Names) == 4, "VM names at 4");
static_assert(sizeof(RM_VPortPair) == 16, "RM_VPortPair is 16 bytes");
static_assert(sizeof(RM_SffData) == RM_SFF_DATA_SIZE, "RM_SffData is 948 bytes");
static_assert(__builtin_offsetof(RM_SffData, IdValid) == 584 && __builtin_offsetof(RM_SffData, Wavelength) == 592 &&
                  __builtin_offsetof(RM_SffData, Temperature) == 596 &&
                  __builtin_offsetof(RM_SffData, VendorOui) == 616 &&
                  __builtin_offsetof(RM_SffData, VendorName) == 620 &&
                  __builtin_offsetof(RM_SffData, Revision) == 656 &&
                  __builtin_offsetof(RM_SffData, SerialNumber) == 662 &&
                  __builtin_offsetof(RM_SffData, DateCode) == 680,
              "RM_SffData fields");
static_assert(sizeof(RM_HostAddrV2) == 20, "RM_HostAddrV2 is 20 bytes");
static_assert(sizeof(CIMCredentials) == 324, "CIMCredentials is 324 bytes");
static_assert(__builtin_offsetof(CIMCredentials, Password) == 132, "Password at 132");
static_assert(__builtin_offsetof(CIMCredentials, HostName) == 260, "HostName at 260");
static_assert(sizeof(RM_LocalPortEntry) == 24, "RM_LocalPortEntry is 24 bytes");
static_assert(sizeof(RM_AdapterRef) == 20, "RM_AdapterRef is 20 bytes");
static_assert(sizeof(HBA_info2) == 236, "HBA_info2 is 236 bytes");
static_assert(sizeof(HBA_info2_V2) == 304, "HBA_info2_V2 is 304 bytes");
static_assert(sizeof(HBA_info2_V3) == 312, "HBA_info2_V3 is 312 bytes");
static_assert(sizeof(HBA_info2_V4) == 348, "HBA_info2_V4 is 348 bytes");
static_assert(__builtin_offsetof(HBA_info2_V4, cNameUC) == 172, "cNameUC at 172");
static_assert(__builtin_offsetof(HBA_info2_V4, SerialNumber) == 236, "SerialNumber at 236");
static_assert(__builtin_offsetof(HBA_info2_V4, PortNumber) == 296, "PortNumber at 296");
static_assert(__builtin_offsetof(HBA_info2_V4, CnaPortNumber) == 304, "CnaPortNumber at 304");
static_assert(__builtin_offsetof(HBA_info2_V4, Flags) == 308, "Flags at 308");
static_assert(__builtin_offsetof(HBA_info2_V4, PciBusNumber) == 312, "PciBusNumber at 312");
static_assert(__builtin_offsetof(HBA_info2_V4, SubAdapterId) == 314, "SubAdapterId at 314");
static_assert(sizeof(DeadNicPortEntry) == 102, "DeadNicPortEntry is 102 bytes");
static_assert(sizeof(RM_FwParamEntry) == 120, "RM_FwParamEntry is 120 bytes");
static_assert(sizeof(RM_OstrelParams) == 72 && __builtin_offsetof(RM_OstrelParams, CurrentPauseType) == 52,
              "RM_OstrelParams is 72 bytes");
static_assert(sizeof(RM_PriorityLevelList) == 32, "RM_PriorityLevelList is 32 bytes");
static_assert(__builtin_offsetof(RM_FwParamEntry, ReadStatus) == 36, "ReadStatus at 36");
static_assert(__builtin_offsetof(ComstarPortStatistics, OtherCommands) == 264, "OtherCommands at 264");
static_assert(__builtin_offsetof(ComstarPortStatistics, BytesRead) == 280, "BytesRead at 280");
static_assert(__builtin_offsetof(ComstarPortStatistics, Dropped) == 328, "Dropped at 328");
static_assert(__builtin_offsetof(ComstarPortStatistics, Aborted) == 352, "Aborted at 352");
static_assert(__builtin_offsetof(ComstarPortStatistics, SenseErrors) == 376, "SenseErrors at 376");
static_assert(sizeof(RM_NodeInfoEntry) == 568, "RM_NodeInfoEntry is 568 bytes");
static_assert(__builtin_offsetof(RM_NodeInfoEntry, FcpId) == 272, "FcpId at 272");
static_assert(__builtin_offsetof(RM_NodeInfoEntry, NodeState) == 560, "NodeState at 560");
static_assert(sizeof(RM_TargetMappingEntry) == 304, "RM_TargetMappingEntry is 304 bytes");
static_assert(__builtin_offsetof(RM_TargetMappingEntry, FcpId) == 272, "mapping FcpId at 272");
static_assert(__builtin_offsetof(RM_TargetMappingList, Entry) == 8, "mapping entries at 8");
static_assert(__builtin_offsetof(RM_NodeInfoList, Entry) == 8, "node entries at 8");
static_assert(sizeof(RM_DriverParamEntry) == 132, "RM_DriverParamEntry is 132 bytes");
static_assert(sizeof(RM_DiagResults) == 48, "RM_DiagResults is 48 bytes");
static_assert(sizeof(RM_DPortStage) == 12, "RM_DPortStage is 12 bytes");
static_assert(sizeof(RM_DiagResultsDPort) == 512, "RM_DiagResultsDPort is 512 bytes");
static_assert(__builtin_offsetof(RM_DiagResultsDPort, Result) == 48, "D_Port result at 48");
static_assert(__builtin_offsetof(RM_DiagResultsDPort, StageCount) == 49, "D_Port stage count at 49");
static_assert(__builtin_offsetof(RM_DiagResultsDPort, FrameSize) == 60, "D_Port frame size at 60");
static_assert(__builtin_offsetof(RM_DiagResultsDPort, Stages) == 64, "D_Port stages at 64");
static_assert(sizeof(RM_PciRegistersV2) == 320, "RM_PciRegistersV2 is 320 bytes");
static_assert(sizeof(RM_LoadListEntry) == 100, "RM_LoadListEntry is 100 bytes");
static_assert(__builtin_offsetof(RM_LoadListEntry, WakeupImage) == 48, "WakeupImage at 48");
static_assert(__builtin_offsetof(RM_LoadListEntry, Revision) == 76, "Revision at 76");
static_assert(sizeof(RM_LoadList) == 6404, "RM_LoadList is 6,404 bytes");
static_assert(sizeof(RM_WakeupParams) == 64, "RM_WakeupParams is 64 bytes");
static_assert(sizeof(RM_LoopMap) == 516, "RM_LoopMap is 516 bytes");
static_assert(sizeof(BootParam) == 16, "BootParam is 16 bytes");
static_assert(sizeof(BootDeviceX86) == 16, "BootDeviceX86 is 16 bytes");
static_assert(sizeof(BootParamsX86) == BOOT_PARAMS_X86_SIZE, "BootParamsX86 is 356 bytes");
static_assert(alignof(BootParamsX86) == 4, "BootParamsX86 aligns on 4");
static_assert(__builtin_offsetof(BootParamsX86, EnableAdapterBoot) == 4, "x86 EnableAdapterBoot at 4");
static_assert(__builtin_offsetof(BootParamsX86, LinkSpeed) == 36, "x86 LinkSpeed at 36");
static_assert(__builtin_offsetof(BootParamsX86, Reserved68) == 68, "x86 reserved group at 68");
static_assert(__builtin_offsetof(BootParamsX86, AutoBootSectorEnable) == 100, "x86 AutoBootSectorEnable at 100");
static_assert(__builtin_offsetof(BootParamsX86, DefaultAlpa) == 132, "x86 DefaultAlpa at 132");
static_assert(__builtin_offsetof(BootParamsX86, StartUnitCommandEnable) == 212, "x86 StartUnitCommandEnable at 212");
static_assert(__builtin_offsetof(BootParamsX86, BootDevices) == 228, "x86 boot devices at 228");
static_assert(__builtin_offsetof(BootDeviceX86, D_ID) == 8 && __builtin_offsetof(BootDeviceX86, LUN) == 12,
              "x86 boot device D_ID at 8, LUN at 12");
static_assert(sizeof(BootDeviceEFI) == 24, "BootDeviceEFI is 24 bytes");
static_assert(__builtin_offsetof(BootDeviceEFI, LUN) == 16, "EFI boot device LUN at 16");
static_assert(sizeof(BootParamsEFI) == BOOT_PARAMS_EFI_SIZE, "BootParamsEFI is 392 bytes");
static_assert(alignof(BootParamsEFI) == 8, "BootParamsEFI aligns on 8");
static_assert(__builtin_offsetof(BootParamsEFI, BootTargetScan) == 100, "EFI BootTargetScan at 100");
static_assert(__builtin_offsetof(BootParamsEFI, DefaultAlpa) == 116, "EFI DefaultAlpa at 116");
static_assert(__builtin_offsetof(BootParamsEFI, MaxLunsPerTarget) == 148, "EFI MaxLunsPerTarget at 148");
static_assert(__builtin_offsetof(BootParamsEFI, ResetDelayTimer) == 180, "EFI ResetDelayTimer at 180");
static_assert(__builtin_offsetof(BootParamsEFI, Padding196) == 196, "EFI padding at 196");
static_assert(__builtin_offsetof(BootParamsEFI, BootDevices) == 200, "EFI boot devices at 200");
static_assert(sizeof(BootParamsOB) == BOOT_PARAMS_OB_SIZE, "BootParamsOB is 184 bytes");
static_assert(alignof(BootParamsOB) == 8, "BootParamsOB aligns on 8");
static_assert(__builtin_offsetof(BootParamsOB, DefaultAlpa) == 100, "OB DefaultAlpa at 100");
static_assert(__builtin_offsetof(BootParamsOB, SfsFlag) == 132, "OB SfsFlag at 132");
static_assert(__builtin_offsetof(BootParamsOB, TargetWwpn) == 152, "OB TargetWwpn at 152");
static_assert(__builtin_offsetof(BootParamsOB, D_ID) == 160, "OB D_ID at 160");
static_assert(__builtin_offsetof(BootParamsOB, Lun8) == 164, "OB Lun8 at 164");
static_assert(__builtin_offsetof(BootParamsOB, Lun64) == 168, "OB Lun64 at 168");
static_assert(__builtin_offsetof(BootParamsOB, TargetId) == 176, "OB TargetId at 176");
#endif

#endif /* KVT_MGMTCORE_RM_API_H */
