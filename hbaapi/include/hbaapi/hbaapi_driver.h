// What the HBA API library and the Fibre Channel drivers say to each other:
// the control codes of the HBAAPI-signature miniport requests, the
// enumeration device and its adapter list, and the frame of the SCSI
// commands. The library sends these; the simulated drivers answer them.
// Offsets count from the start of the request buffer (the 28-byte miniport
// header first).
#pragma once
#include <cstddef>
#include <cstdint>

namespace hbaapi_driver {

// HBAAPI-signature miniport requests on a port's SCSI port device.
inline constexpr uint32_t IOCTL_HBA_GET_ADAPTER_ATTRIBUTES = 0x80000203;
inline constexpr uint32_t IOCTL_HBA_GET_ADAPTER_PORT_ATTRIBUTES = 0x80000204;
inline constexpr uint32_t IOCTL_HBA_GET_DISCOVERED_PORT_ATTRIBUTES = 0x80000205;
inline constexpr uint32_t IOCTL_HBA_GET_PORT_STATISTICS = 0x80000206;
inline constexpr uint32_t IOCTL_HBA_GET_FCP_TARGET_MAPPING = 0x80000207;
// The drivers' CT pass-through: u32 destination (the fabric service's
// address) at 28, u32 request length 32, u32 response room 36, the request
// from 40 and the response after it. The ReturnCode is the response length
// (above 0) or a CT error (0 or below).
inline constexpr uint32_t IOCTL_HBA_SEND_CT_PASSTHRU = 0x80000208;
inline constexpr size_t kCtDestination = 28;
inline constexpr size_t kCtRequestLength = 32;
inline constexpr size_t kCtResponseRoom = 36;
inline constexpr size_t kCtRequest = 40;
inline constexpr uint32_t kCtFabricServices = 0xFFFF00;  // | the request's GS type (wire byte 4)
inline constexpr size_t kCtGsTypeByte = 4;
// The SCSI commands sit apart from the CT pass-through.
inline constexpr uint32_t IOCTL_HBA_SEND_REPORT_LUNS = 0x80000228;
inline constexpr uint32_t IOCTL_HBA_SEND_INQUIRY = 0x80000229;
inline constexpr uint32_t IOCTL_HBA_SEND_READ_CAPACITY = 0x8000022A;
inline constexpr uint32_t IOCTL_HBA_REFRESH_INFORMATION = 0x80000213;
// The management library's adapter attributes (record at 32, not 28).
inline constexpr uint32_t MINIPORT_GET_HBA_API_DATA = 0x80010203;

// The enumeration device and its one request: u32 count, then one entry a
// adapter in HBA API order: u32 SCSI port, u32 driver kind, the name.
inline constexpr const char* kEnumerationDevice = "\\\\.\\KvtHbaApi";
inline constexpr uint32_t IOCTL_KVTHBAAPI_LIST_ADAPTERS = 0x80000200;
inline constexpr size_t kListHeader = 4;
inline constexpr size_t kListEntry = 264;
inline constexpr size_t kEntryScsiPort = 0;
inline constexpr size_t kEntryDriverKind = 4;
inline constexpr size_t kEntryName = 8;
inline constexpr size_t kEntryNameBytes = 256;
inline constexpr uint32_t kPortDriver = 1;      // port attributes come without the index word
inline constexpr uint32_t kMiniportDriver = 2;

// SCSI commands to a target LUN. In: target WWPN, u64 FCP LUN, u8 EVPD,
// u8 page, u32 response room, u32 sense room. Out: u32 SCSI status, u32
// response length, u32 sense length, the response bytes, and the sense
// bytes after the whole response room.
inline constexpr size_t kScsiTargetWwn = 28;
inline constexpr size_t kScsiLun = 36;
inline constexpr size_t kScsiEvpd = 44;
inline constexpr size_t kScsiPage = 45;
inline constexpr size_t kScsiResponseRoom = 48;
inline constexpr size_t kScsiSenseRoom = 52;
inline constexpr size_t kScsiStatus = 56;
inline constexpr size_t kScsiResponseLength = 60;
inline constexpr size_t kScsiSenseLength = 64;
inline constexpr size_t kScsiData = 68;

}  // namespace hbaapi_driver
