/* The HBA API library: the common C interface to the host's Fibre Channel
 * adapter ports (libHBAAPI.so, loaded by name at run time).
 *
 * Each adapter of this library is one Fibre Channel port of the host (an FC
 * port or the FCoE function of a converged adapter), with port index 0.
 * Records are packed exactly as the drivers return them; their sizes are
 * checked below. All functions return an HBA_STATUS unless noted. */
#ifndef KVT_HBAAPI_H
#define KVT_HBAAPI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t HBA_STATUS;
typedef uint32_t HBA_HANDLE; /* 0 is no handle */
typedef uint64_t HBA_UINT64;
typedef uint8_t HBA_UINT8;

enum {
  HBA_STATUS_OK = 0,
  HBA_STATUS_ERROR = 1,
  HBA_STATUS_ERROR_NOT_SUPPORTED = 2,
  HBA_STATUS_ERROR_INVALID_HANDLE = 3,
  HBA_STATUS_ERROR_ARG = 4,
  HBA_STATUS_ERROR_ILLEGAL_WWN = 5,
  HBA_STATUS_ERROR_ILLEGAL_INDEX = 6,
  HBA_STATUS_ERROR_MORE_DATA = 7,
  HBA_STATUS_ERROR_STALE_DATA = 8,
  HBA_STATUS_SCSI_CHECK_CONDITION = 9,
  HBA_STATUS_ERROR_BUSY = 10,
  HBA_STATUS_ERROR_TRY_AGAIN = 11,
  HBA_STATUS_ERROR_UNAVAILABLE = 12
};

/* Port types and states. */
enum {
  HBA_PORTTYPE_UNKNOWN = 1,
  HBA_PORTTYPE_OTHER = 2,
  HBA_PORTTYPE_NOTPRESENT = 3,
  HBA_PORTTYPE_NPORT = 5,
  HBA_PORTTYPE_NLPORT = 6,
  HBA_PORTTYPE_FLPORT = 7,
  HBA_PORTTYPE_FPORT = 8,
  HBA_PORTTYPE_LPORT = 20,
  HBA_PORTTYPE_PTP = 21
};
enum {
  HBA_PORTSTATE_UNKNOWN = 1,
  HBA_PORTSTATE_ONLINE = 2,
  HBA_PORTSTATE_OFFLINE = 3,
  HBA_PORTSTATE_BYPASSED = 4,
  HBA_PORTSTATE_DIAGNOSTICS = 5,
  HBA_PORTSTATE_LINKDOWN = 6,
  HBA_PORTSTATE_ERROR = 7,
  HBA_PORTSTATE_LOOPBACK = 8
};
/* Port speed bits. */
enum {
  HBA_PORTSPEED_UNKNOWN = 0,
  HBA_PORTSPEED_1GBIT = 0x1,
  HBA_PORTSPEED_2GBIT = 0x2,
  HBA_PORTSPEED_10GBIT = 0x4,
  HBA_PORTSPEED_4GBIT = 0x8,
  HBA_PORTSPEED_8GBIT = 0x10,
  HBA_PORTSPEED_16GBIT = 0x20,
  HBA_PORTSPEED_32GBIT = 0x40,
  HBA_PORTSPEED_NOT_NEGOTIATED = 0x8000
};

/* The WWN and the port attributes: the management library's exported
 * header (mgmtcore/rm_api.h) carries the same block under the same guard,
 * token for token, so that it needs no other header. */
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

#pragma pack(push, 1)

/* 2192 bytes. */
typedef struct HBA_AdapterAttributes {
  char Manufacturer[64];
  char SerialNumber[64];
  char Model[256];
  char ModelDescription[256];
  HBA_WWN NodeWWN;
  char NodeSymbolicName[256];
  char HardwareVersion[256];
  char DriverVersion[256];
  char OptionROMVersion[256];
  char FirmwareVersion[256];
  HBA_UINT32 VendorSpecificID;
  HBA_UINT32 NumberOfPorts;
  char DriverName[256];
} HBA_ADAPTERATTRIBUTES;

/* 120 bytes. */
typedef struct HBA_PortStatistics {
  int64_t SecondsSinceLastReset;
  int64_t TxFrames;
  int64_t TxWords;
  int64_t RxFrames;
  int64_t RxWords;
  int64_t LIPCount;
  int64_t NOSCount;
  int64_t ErrorFrames;
  int64_t DumpedFrames;
  int64_t LinkFailureCount;
  int64_t LossOfSyncCount;
  int64_t LossOfSignalCount;
  int64_t PrimitiveSeqProtocolErrCount;
  int64_t InvalidTxWordCount;
  int64_t InvalidCRCCount;
} HBA_PORTSTATISTICS;

#pragma pack(pop)

/* FCP target mapping: the OS view (device name, SCSI bus, target, LUN) and
 * the FC view (address, WWNs, FCP LUN) of each LUN the port maps. */
typedef struct HBA_ScsiId {
  char OSDeviceName[256];
  HBA_UINT32 ScsiBusNumber;
  HBA_UINT32 ScsiTargetNumber;
  HBA_UINT32 ScsiOSLun;
} HBA_SCSIID;

typedef struct HBA_FcpId {
  HBA_UINT32 FcId;
  HBA_WWN NodeWWN;
  HBA_WWN PortWWN;
  HBA_UINT64 FcpLun;
} HBA_FCPID;

/* 304 bytes. */
typedef struct HBA_FcpScsiEntry {
  HBA_SCSIID ScsiId;
  HBA_FCPID FcpId;
} HBA_FCPSCSIENTRY;

/* A count, then the entries from byte 8. On input NumberOfEntries is the
 * capacity; HBA_STATUS_ERROR_MORE_DATA sets it to the count available. */
typedef struct HBA_FCPTargetMapping {
  HBA_UINT32 NumberOfEntries;
  HBA_FCPSCSIENTRY entry[1];
} HBA_FCPTARGETMAPPING;

HBA_UINT32 HBA_GetVersion(void);
HBA_STATUS HBA_LoadLibrary(void);
HBA_STATUS HBA_FreeLibrary(void);
HBA_UINT32 HBA_GetNumberOfAdapters(void);
HBA_STATUS HBA_GetAdapterName(HBA_UINT32 adapterIndex, char* adapterName);
HBA_HANDLE HBA_OpenAdapter(char* adapterName);
void HBA_CloseAdapter(HBA_HANDLE handle);
HBA_STATUS HBA_GetAdapterAttributes(HBA_HANDLE handle, HBA_ADAPTERATTRIBUTES* attributes);
HBA_STATUS HBA_GetAdapterPortAttributes(HBA_HANDLE handle, HBA_UINT32 portIndex, HBA_PORTATTRIBUTES* attributes);
HBA_STATUS HBA_GetDiscoveredPortAttributes(HBA_HANDLE handle, HBA_UINT32 portIndex, HBA_UINT32 discoveredPortIndex,
                                           HBA_PORTATTRIBUTES* attributes);
HBA_STATUS HBA_GetPortStatistics(HBA_HANDLE handle, HBA_UINT32 portIndex, HBA_PORTSTATISTICS* statistics);
void HBA_RefreshInformation(HBA_HANDLE handle);
HBA_STATUS HBA_GetFcpTargetMapping(HBA_HANDLE handle, HBA_FCPTARGETMAPPING* mapping);
HBA_STATUS HBA_SendReportLUNs(HBA_HANDLE handle, HBA_WWN portWWN, void* responseBuffer, HBA_UINT32 responseSize,
                              void* senseBuffer, HBA_UINT32 senseSize);
HBA_STATUS HBA_SendScsiInquiry(HBA_HANDLE handle, HBA_WWN portWWN, HBA_UINT64 fcLun, HBA_UINT8 evpd,
                               HBA_UINT32 pageCode, void* responseBuffer, HBA_UINT32 responseSize, void* senseBuffer,
                               HBA_UINT32 senseSize);
HBA_STATUS HBA_SendReadCapacity(HBA_HANDLE handle, HBA_WWN portWWN, HBA_UINT64 fcLun, void* responseBuffer,
                                HBA_UINT32 responseSize, void* senseBuffer, HBA_UINT32 senseSize);
/* A common-transport request (wire order, 16-byte header first) to the
 * fabric service its GS type names, through the adapter's port; the
 * response fills at most responseSize bytes. */
HBA_STATUS HBA_SendCTPassThru(HBA_HANDLE handle, void* requestBuffer, HBA_UINT32 requestSize, void* responseBuffer,
                              HBA_UINT32 responseSize);

#ifdef __cplusplus
}

static_assert(sizeof(HBA_ADAPTERATTRIBUTES) == 2192, "adapter attributes are 2192 bytes");
static_assert(sizeof(HBA_PORTATTRIBUTES) == 632, "port attributes are 632 bytes");
static_assert(sizeof(HBA_PORTSTATISTICS) == 120, "port statistics are 120 bytes");
static_assert(sizeof(HBA_FCPSCSIENTRY) == 304, "target mapping entries are 304 bytes");
static_assert(offsetof(HBA_FCPTARGETMAPPING, entry) == 8, "entries start at byte 8");
#endif

#endif
