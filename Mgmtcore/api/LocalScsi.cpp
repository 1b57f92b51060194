// The local operations that show how a port maps its targets and send SCSI
// commands to target LUNs: the HBA API's FCP target mapping and REPORT
// LUNS, the storage features' INQUIRY and READ CAPACITY through the port or
// one of its virtual ports.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "api/LocalGates.h"
#include "api/PortCore.h"
#include "api/Status.h"
#include "api/WorkList.h"
#include "core/HbaApiLibrary.h"
#include "mgmtcore/rm_api.h"
#include "plat/export.h"

using namespace api;

namespace {

// Room kept ahead of the entries in the work list: the 4-byte count and any padding before the
// entries, which hold a 64-bit LUN.
constexpr uint32_t kListHeaderBytes = 8;
// Holds the 8-byte header and 2,047 LUNs of 8 bytes each: (16384 - 8) / 8.
constexpr uint32_t kReportLunsRoom = 16384;
constexpr uint32_t kSenseRoom = 255;
constexpr uint32_t kReportLunsMinimum = 4;
constexpr uint32_t kSenseMinimum = 18;
constexpr uint32_t kReportLunsHeaderBytes = 8;
constexpr uint32_t kHbaCheckCondition = 9;

// Copies field by field, since the library's entry and the caller's entry are separate types. The
// size of the name comes from the destination.
void CopyMappingEntry(RM_TargetMappingEntry& to, const HBA_FCPSCSIENTRY& from) {
  std::memcpy(to.ScsiId.cOSDeviceName, from.ScsiId.OSDeviceName, sizeof to.ScsiId.cOSDeviceName);
  to.ScsiId.nSCSIBusNumber = from.ScsiId.ScsiBusNumber;
  to.ScsiId.nSCSITargetNumber = from.ScsiId.ScsiTargetNumber;
  to.ScsiId.nSCSIOSLun = from.ScsiId.ScsiOSLun;
  to.FcpId.nFcpId = from.FcpId.FcId;
  to.FcpId.NodeWWN = from.FcpId.NodeWWN;
  to.FcpId.PortWWN = from.FcpId.PortWWN;
  to.FcpId.FcpLun = from.FcpId.FcpLun;
}

// Each high byte is widened before its shift, so a byte of 0x80 or more cannot reach the sign bit
// of an int. Bytes 00 00 01 08 give 264.
uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

// NumberOfEntries is the capacity on entry and the count on return. The library fills a work list,
// and the caller's entries are written only after it succeeds.
KVT_EXPORT RM_STATUS LRM_GetFcpTargetMapping(HBA_WWN wwn, RM_TargetMappingList* mapping) {
  TraceCall("LRM_GetFcpTargetMapping:");
  if (core::IsWwnInTargetMode(wwn.wwn)) return kStatusTargetMode;
  if (mapping == nullptr) return kStatusNullBuffer;
  if (FeatureOff(wwn.wwn, kFeatureTargetMap)) return kStatusHardwareOrFirmwareNotSupported;
  const uint32_t capacity = mapping->NumberOfEntries;
  WorkList work;
  // The size is worked out in 64 bits, because a large capacity from the caller times the entry
  // size would not fit in 32.
  if (!work.Allocate(kListHeaderBytes + uint64_t{capacity} * sizeof(HBA_FCPSCSIENTRY)))
    return kStatusBufferAllocation;
  auto* list = reinterpret_cast<HBA_FCPTARGETMAPPING*>(work.Data());
  list->NumberOfEntries = capacity;
  AdapterHandle adapter(wwn.wwn);
  if (!adapter.Opened()) return kStatusInvalidWwn;
  const auto fetch = core::HbaApi().GetFcpTargetMapping;
  // A library without this function is answered as a general HBA error instead of being called
  // through a null pointer.
  const uint32_t status = fetch != nullptr ? fetch(adapter.Get(), list) : static_cast<uint32_t>(HBA_STATUS_ERROR);
  if (status == HBA_STATUS_OK) {
    // Never copies more than the caller has room for, even if the library reports a higher count.
    const uint32_t n = std::min(list->NumberOfEntries, capacity);
    mapping->NumberOfEntries = n;
    for (uint32_t i = 0; i < n; ++i) CopyMappingEntry(mapping->Entry[i], list->entry[i]);
  } else if (status == HBA_STATUS_ERROR_MORE_DATA) {
    // Only the needed count is handed back, so the caller can retry: with room for 2 and 5
    // mappings reported, it reads 5 and its entries are untouched. Other failures leave the count
    // as it was.
    mapping->NumberOfEntries = list->NumberOfEntries;
  }
  return status;
}

KVT_EXPORT RM_STATUS LRM_ScsiReportLUNs(HBA_WWN wwn, HBA_WWN targetWwn, void* response, uint32_t size, void* sense,
                                        uint32_t senseSize) {
  TraceCall("LRM_ScsiReportLUNs:");
  if (core::IsWwnInTargetMode(wwn.wwn)) return kStatusTargetMode;
  if (response == nullptr || sense == nullptr) return kStatusNullBuffer;
  // Four bytes are the least that can take the list length, which the short answer below relies
  // on.
  if (size < kReportLunsMinimum || senseSize < kSenseMinimum) return kStatusInsufficientBuffer;
  WorkList data, senseData;
  if (!data.Allocate(kReportLunsRoom) || !senseData.Allocate(kSenseRoom)) {
    std::fputs("\nLRM_ScsiReportLUNs: Malloc error", stdout);
    return kStatusBufferAllocation;
  }
  AdapterHandle adapter(wwn.wwn);
  if (!adapter.Opened()) return kStatusInvalidWwn;
  const auto send = core::HbaApi().SendReportLUNs;
  const uint32_t status =
      send != nullptr ? send(adapter.Get(), targetWwn, data.Data(), kReportLunsRoom, senseData.Data(), kSenseRoom)
                      : static_cast<uint32_t>(HBA_STATUS_ERROR);
  if (status == HBA_STATUS_OK) {
    // The length in the response leaves out its own 8-byte header. The sum is 64-bit because
    // 0xFFFFFFFF + 8 would wrap to 7 in 32 bits and pass the test below. Three LUNs give 24 + 8 =
    // 32 bytes; a caller with 20 gets just the 4 length bytes and still kStatusOk, so it must
    // compare length + 8 with its size.
    const uint64_t total = uint64_t{BigEndian32(data.Data())} + kReportLunsHeaderBytes;
    if (total > kReportLunsRoom) return kStatusError;
    // A buffer too small for the list gets its length, to size a retry.
    std::memcpy(response, data.Data(), size < total ? kReportLunsMinimum : static_cast<size_t>(total));
    return kStatusOk;
  }
  if (status == kHbaCheckCondition) {
    // Sense data is copied in this case alone, at most 255 bytes, and the response buffer stays
    // untouched.
    std::memcpy(sense, senseData.Data(), std::min(senseSize, kSenseRoom));
    return kStatusCheckCondition;
  }
  return status;
}

KVT_EXPORT RM_STATUS LRM_ScsiInquiry(HBA_WWN wwn, HBA_WWN targetWwn, uint64_t lun, void* response, uint32_t size,
                                     void* sense, uint32_t senseSize) {
  TraceCall("LRM_ScsiInquiry:");
  // The null second argument stands where the virtual port's WWN goes: the command is sent through
  // the port itself.
  return Core().scsiInquiry(wwn.wwn, nullptr, targetWwn.wwn, lun, response, size, sense, senseSize);
}

KVT_EXPORT RM_STATUS LRM_ScsiReadCapacity(HBA_WWN wwn, HBA_WWN targetWwn, uint64_t lun, void* response,
                                          uint32_t size, void* sense, uint32_t senseSize) {
  TraceCall("LRM_ScsiReadCapacity:");
  return Core().scsiReadCapacity(wwn.wwn, nullptr, targetWwn.wwn, lun, response, size, sense, senseSize);
}

KVT_EXPORT RM_STATUS LRM_VpScsiInquiry(HBA_WWN wwn, HBA_WWN targetWwn, HBA_WWN vportWwn, uint64_t lun,
                                       void* response, uint32_t size, void* sense, uint32_t senseSize) {
  TraceCall("LRM_VpScsiInquiry:");
  // The core takes the virtual port before the target, the reverse of this function's parameters.
  // Both are plain byte pointers, so the compiler would not notice a swap.
  return Core().scsiInquiry(wwn.wwn, vportWwn.wwn, targetWwn.wwn, lun, response, size, sense, senseSize);
}

KVT_EXPORT RM_STATUS LRM_VpScsiReadCapacity(HBA_WWN wwn, HBA_WWN targetWwn, HBA_WWN vportWwn, uint64_t lun,
                                            void* response, uint32_t size, void* sense, uint32_t senseSize) {
  TraceCall("LRM_VpScsiReadCapacity:");
  // Same order as in LRM_VpScsiInquiry: port, virtual port, target.
  return Core().scsiReadCapacity(wwn.wwn, vportWwn.wwn, targetWwn.wwn, lun, response, size, sense, senseSize);
}

KVT_EXPORT RM_STATUS LRM_VpScsiReportLUNs(HBA_WWN wwn, HBA_WWN targetWwn, HBA_WWN vportWwn, void* response,
                                          uint32_t size, void* sense, uint32_t senseSize) {
  TraceCall("LRM_VpScsiReportLUNs:");
  // Unlike LRM_ScsiReportLUNs, this tests no buffer and no target mode itself; the core routine
  // gets the arguments as they came, and its status is returned unchanged.
  return Core().vpScsiReportLuns(wwn.wwn, vportWwn.wwn, targetWwn.wwn, response, size, sense, senseSize);
}
