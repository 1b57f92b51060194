/*
 * Creates, deletes, lists and describes virtual ports on a local adapter port, turning driver
 * statuses into the statuses callers know. The public functions first find the board from the
 * port's WWN and, apart from VPReadyStatus, refuse a port whose vport feature reads off. Deleting
 * first matches the virtual port's targets against this host's volumes and refuses while one is
 * mounted. Generated names come from a region stored on the adapter, which holds working names and
 * a next index; VPAutoGenCreate reads it, creates the port and advances the index while holding
 * the port's semaphore, so two callers that take it cannot use the same index.
 */
#include "vports/VirtualPorts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "access/AdapterWwn.h"
#include "access/ConfigRegions.h"
#include "base/Trace.h"
#include "StorageTrace.h"
#include "base/WorkList.h"
#include "core/AdapterFacade.h"
#include "core/HbaSemaphores.h"
#include "core/LocalAdapterTable.h"
#include "plat/volumes.h"
#include "zdl/zdl.h"

namespace storage {
namespace {

constexpr uint32_t kOk = 0;
constexpr uint32_t kError = 1;
constexpr uint32_t kInvalidHandle = 3;
// It plays two parts: the driver's list calls answer 7 when the room was too small, and the list
// functions hand the same 7 on to their callers.
constexpr uint32_t kMoreData = 7;
constexpr uint32_t kTargetMode = 9;
constexpr uint32_t kNoMemory = 35;
constexpr uint32_t kAdapterBusy = 64;
constexpr uint32_t kBadVersion = 129;
constexpr uint32_t kInvalidVportWwpn = 126;
constexpr uint32_t kNoVportSupport = 128;
constexpr uint32_t kNullBuffer = 186;
constexpr uint32_t kRegionNotInitialised = 217;
constexpr uint32_t kRegionUnreadable = 232;
constexpr uint32_t kRegionUnwritable = 233;
constexpr uint32_t kAutoGenExhausted = 234;
constexpr uint32_t kVportExists = 237;
constexpr uint32_t kVportMounted = 238;
constexpr uint32_t kFailedState = 241;
constexpr uint32_t kNotSupportedByHardware = 251;

constexpr uint32_t kAttributeInterfaceMode = 0x225;
constexpr uint32_t kDumpRegion = 2;
constexpr uint32_t kRegionBytes = sizeof(VportRegion);
constexpr uint32_t kCreateOptions = 16;
constexpr int32_t kDeleteOption = 2;
// The index goes into a single byte of the port name, so 255 is the last usable one and a stored
// 256 means that the names are used up.
constexpr uint16_t kIndexLimit = 256;
// These come on top of the first write, so the region is written at most four times.
constexpr int kRegionWriteRetries = 3;

constexpr uint32_t kVportEntryBytes = 24;
constexpr uint32_t kDriverVportEntryBytes = 20;
constexpr uint32_t kDriverVportListSlack = 1264;
constexpr uint32_t kTargetEntryBytes = sizeof(RM_TargetMappingEntry);
constexpr uint32_t kTargetListHeader = 8;
constexpr uint32_t kDriverTargetListSlack = 312;
constexpr uint32_t kMountedCheckRoom = 5;
constexpr uint32_t kInquiryBytes = 255;

// ---- traces ---------------------------------------------------------------

template <class... Args>
void TraceLine(const char* format, Args... args) {
  storage::TraceLine(core::kLogGeneral, format, args...);
}
// More text on the trace line begun last.
template <class... Args>
void TraceMore(const char* format, Args... args) {
  // The log is tested again because the line it continues was left out when the log is off.
  if (core::LogOn(core::kLogGeneral)) core::LogPrintf(core::RmLogFile.load(), format, args...);
}
void TraceWwn(Wwn w) {
  if (!core::LogOn(core::kLogGeneral)) return;
  core::LogPrintf(core::RmLogFile.load(), "%02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x", w[0], w[1], w[2], w[3], w[4],
                  w[5], w[6], w[7]);
}

// ---- status tables -----------------------------------------------------------

struct StatusRow {
  uint32_t driver, status;
};
// A driver status without a row becomes the general error 1. For a create, 5 gives 237 (the port
// exists already), while 99 is in no row and gives 1.
template <size_t N>
uint32_t Map(const StatusRow (&rows)[N], uint32_t driver) {
  for (const StatusRow& r : rows)
    if (r.driver == driver) return r.status;
  return kError;
}
constexpr StatusRow kCreateStatus[] = {{2, 128}, {8, 128}, {12, 128}, {3, 127}, {4, 127}, {9, 127},
                                       {5, 237}, {6, 126}, {7, 212},  {10, 211}, {11, 3}};
constexpr StatusRow kDeleteStatus[] = {{2, 128}, {3, 3}, {4, 126}, {5, 126}, {6, 126}, {7, 212}, {10, 211}, {15, 99}};
constexpr StatusRow kListStatus[] = {{2, 128}, {3, 3}};
constexpr StatusRow kAttributeStatus[] = {{2, 128}, {3, 3}, {4, 126}};

// A create refused with driver status 1 names the first readiness check
// that failed.
struct ChecklistRow {
  uint32_t bit, status;
};
// The order decides the answer, since the first clear bit wins: with adapter support present but
// both the NPIV parameter and the link missing, the caller gets 100 and not 212.
constexpr ChecklistRow kChecklistStatus[] = {{RM_VP_READY_ADAPTER_SUPPORT, 128}, {RM_VP_READY_NPIV_PARAMETER, 100},
                                             {RM_VP_READY_PORT_MODE, 101},       {RM_VP_READY_ADAPTER_RESOURCES, 105},
                                             {RM_VP_READY_LINK_UP, 212},         {RM_VP_READY_FABRIC, 102},
                                             {RM_VP_READY_FABRIC_SUPPORT, 103},  {RM_VP_READY_FABRIC_RESOURCES, 104}};
// A set bit means that the check passed. With all eight set the list explains nothing, and the
// general error is returned.
uint32_t ChecklistStatus(uint32_t checklist) {
  for (const ChecklistRow& r : kChecklistStatus)
    if ((checklist & r.bit) == 0) return r.status;
  return kError;
}

// ---- common checks -------------------------------------------------------------

// The board of a local port: 3 for an unknown one (traced with
// 'badPortText' and the WWN), 251 when the port reads the vport feature
// off (a failed read goes on).
uint32_t BoardOf(Wwn port, const char* badPortText, bool checkFeature, uint32_t& board) {
  const int32_t b = core::GetBoardNumberFromWwn(port);
  if (b < 0) {
    TraceLine(badPortText);
    TraceWwn(port);
    return kInvalidHandle;
  }
  board = static_cast<uint32_t>(b);
  if (!checkFeature) return kOk;
  // Starts as on, and only a query that succeeds and reads 0 refuses the port.
  uint32_t value = 1;
  if (core::_IntGetHBAFeature(port, kFeatureVport, &value) == 0 && value == 0) return kNotSupportedByHardware;
  return kOk;
}

bool TargetMode(Wwn port) { return core::IsWwnInTargetMode(port) != 0; }

bool ValidVersion(uint8_t version) { return version >= 1 && version <= 3; }

// What a successful create or a read copies back into the caller's record;
// 'read' adds the bytes only the attribute read carries.
void CopyBack(RM_VPortAttributes& out, const ZDL_VPortAttributes& in, uint8_t callerVersion, bool read) {
  // This replaces the version the caller came with, which is why that one is handed in separately
  // as callerVersion.
  out.version = in.version;
  if (read) std::memcpy(out.reserved1, in.reserved1, sizeof out.reserved1);
  std::memcpy(out.wwpn.wwn, in.wwpn, 8);
  std::memcpy(out.wwnn.wwn, in.wwnn, 8);
  std::memcpy(out.name, in.name, sizeof out.name);
  out.name[sizeof out.name - 1] = '\0';  // callers read it as a text
  out.fcId = in.fcId;
  out.state = in.state;
  out.driverByte1 = in.state2;
  if (read) out.driverByte2 = in.notWritten[0];
  std::memcpy(&out.driverValue, in.notWritten + 1, 8);
  // The later fields are touched only when both sides know them: a version 1 caller with a version
  // 3 driver record keeps its driverValue8, checklist and flags as they were.
  if (callerVersion >= 2 && in.version >= 2) {
    std::memcpy(out.driverValue8, in.value8, 8);
    out.checklist = in.checklist;
  }
  if (read && callerVersion >= 3 && in.version >= 3) out.flags = in.flags;
}

// ---- the auto-generation region ---------------------------------------------

bool UsesDumpMailbox(uint32_t board) {
  // Picks the way to the region for both reading and writing, so the two go through the same
  // interface. A mode that cannot be read counts as below 4 and leads to the BFS_ calls.
  uint32_t mode = 0;
  return core::HbaGetAttributeValueByBoardNum(static_cast<int32_t>(board), kAttributeInterfaceMode, &mode) == 0 &&
         mode >= 4;
}

// Which dump mailbox answers say the region was never written: "not
// initialised" (4) and "no entry in region" (5), except in the create
// loop's re-read, where only 4 does.
enum class NeverWritten { kNotInitialisedOrNoEntry, kNotInitialisedOnly };

// The raw region read: 0, 217 when it was never written, else another
// failure.
uint32_t ReadRegion(uint32_t board, VportRegion& region,
                    NeverWritten neverWritten = NeverWritten::kNotInitialisedOrNoEntry) {
  uint8_t bytes[kRegionBytes] = {};
  uint32_t length = kRegionBytes;
  if (UsesDumpMailbox(board)) {
    const int st = ZDL_IssueDumpMBox(board, kDumpRegion, 0, kvtaccess::kRegionVportNames, 0, bytes, &length);
    if (st == 4 || (st == 5 && neverWritten == NeverWritten::kNotInitialisedOrNoEntry)) return kRegionNotInitialised;
    if (st != 0) return kError;
  } else {
    const int st = kvtaccess::BFS_ReadConfigRegion(board, kvtaccess::kRegionVportNames, kRegionBytes, &length, bytes);
    if (st == kvtaccess::kRegionNotInitialized) return kRegionNotInitialised;
    if (st != 0) return kError;
  }
  std::memcpy(&region, bytes, kRegionBytes);
  // The region is stored with each half of a name reversed, so the names are turned here and
  // turned back in WriteRegion. Code between the two can rely on plain byte order, as NextNames
  // does when it sets byte 1.
  SwapWwnWords(region.workingWwpn);
  SwapWwnWords(region.workingWwnn);
  return kOk;
}

// The region is taken by value, so the swap leaves the caller's names in plain order and a retry
// with the same region writes the same bytes.
bool WriteRegion(uint32_t board, VportRegion region) {
  SwapWwnWords(region.workingWwpn);
  SwapWwnWords(region.workingWwnn);
  uint8_t bytes[kRegionBytes];
  std::memcpy(bytes, &region, kRegionBytes);
  if (UsesDumpMailbox(board)) {
    uint32_t info = 0;
    return ZDL_IssueUpdateCfgMBox(board, kDumpRegion, kvtaccess::kRegionVportNames, bytes, kRegionBytes, &info) == 0;
  }
  return kvtaccess::BFS_WriteConfigRegion(board, kvtaccess::kRegionVportNames, kRegionBytes, bytes) == 0;
}

// A fresh region: both working names are the adapter's default node name,
// the first index 1.
uint32_t VPAutoGenRegionInitialize(uint32_t board) {
  uint8_t wwpn[8], wwnn[8];
  // The default port name is read as well but not used, because both working names start from the
  // node name.
  if (kvtaccess::ReadAdapterWWN(board, kvtaccess::KVT_READ_WWN_DEFAULT, wwpn, wwnn) != 0) return kRegionUnreadable;
  VportRegion region{};
  std::memcpy(region.workingWwpn, wwnn, 8);
  std::memcpy(region.workingWwnn, wwnn, 8);
  region.nextIndex = 1;
  return WriteRegion(board, region) ? kOk : kRegionUnwritable;
}

// The names of the next generated virtual port (the region as read in
// 'region').
uint32_t NextNames(uint32_t board, VportRegion& region, uint8_t* wwpn, uint8_t* wwnn) {
  // The region is set up on first use and then read again, so the names come from what the adapter
  // really stored. If the set-up failed, its status is only traced and the failing second read
  // makes the answer 232. The index is not advanced here; VPAutoGenCreate does that once the name
  // is used.
  uint32_t st = ReadRegion(board, region);
  if (st == kRegionNotInitialised) {
    if (const uint32_t init = VPAutoGenRegionInitialize(board); init != kOk)
      TraceLine("VPAutoGenGetNext, VPAutoGenRegionInitialize Error %d ", static_cast<int>(init));
    st = ReadRegion(board, region);
  }
  if (st != kOk) return kRegionUnreadable;
  // Index 255 still gives a name; 256 is refused, since cut to one byte it would put 0 in the
  // name.
  if (region.nextIndex >= kIndexLimit) return kAutoGenExhausted;
  std::memcpy(wwpn, region.workingWwpn, 8);
  // Only byte 1 tells the generated ports apart: the working name 20:00:00:00:00:1f:2b:01 with
  // index 5 gives 20:05:00:00:00:1f:2b:01. The node name is the same for each port generated from
  // this region.
  wwpn[1] = static_cast<uint8_t>(region.nextIndex & 0xFF);
  std::memcpy(wwnn, region.workingWwnn, 8);
  return kOk;
}

// ---- the mounted check ------------------------------------------------------------

// The virtual port's targets, all of them (one more ask when the first
// room was too small).
uint32_t AllTargets(Wwn port, Wwn vport, core::WorkList& buffer) {
  uint32_t capacity = kMountedCheckRoom;
  uint32_t st = kError;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The product is formed in 64 bits, because the second capacity is whatever count the driver
    // reported and could overflow 32 bits.
    if (!buffer.Allocate(kTargetListHeader + uint64_t{capacity} * kTargetEntryBytes)) return kNoMemory;
    auto* list = reinterpret_cast<RM_TargetMappingList*>(buffer.Data());
    list->NumberOfEntries = capacity;
    st = VPListTargets(port, vport, list);
    if (st != kMoreData) return st;
    // With room for 5 and 12 targets present, the first call answers 7 and leaves 12 here for the
    // second. If the list grows again in between, 7 is returned and IsMounted refuses the delete.
    capacity = list->NumberOfEntries;
  }
  return st;
}

// The non-empty mount points (drive letters, folders) of a volume; -1 when
// they cannot be read.
int32_t NumberOfMountPoints(const plat::volumes::Volume& volume) {
  if (!volume.mountPointsReadable) return -1;
  return static_cast<int32_t>(std::count_if(volume.mountPoints.begin(), volume.mountPoints.end(),
                                            [](const std::string& m) { return !m.empty(); }));
}

bool IsWholeVolumeName(const std::string& name) {
  // The prefix is four characters and itself ends in a backslash, so the prefix alone would pass
  // the other two tests; the length test refuses it.
  return name.size() > 4 && name.compare(0, 4, "\\\\?\\") == 0 && name.back() == '\\';
}

// Whether a fixed volume of this host lies on a LUN the virtual port sees
// and has a mount point: 238; 0 when none does.
uint32_t IsMounted(Wwn port, Wwn vport, const VportInquiry& inquiry) {
  core::WorkList buffer;
  // No memory is told apart from the other failures and keeps its own status; the rest become the
  // general error.
  const uint32_t listed = AllTargets(port, vport, buffer);
  if (listed == kNoMemory) return kNoMemory;
  if (listed != kOk) {
    // Without the targets nothing shows the volumes are unmounted: refuse.
    TraceLine("IsMounted Failed, VPListTargets failed: status %d. VPort WWPN: ", static_cast<int>(listed));
    TraceWwn(vport);
    return kError;
  }
  const auto* list = reinterpret_cast<const RM_TargetMappingList*>(buffer.Data());
  std::vector<plat::volumes::Volume> volumes;
  if (!plat::volumes::enumerate(volumes)) return kError;
  for (const auto& v : volumes) {
    if (!IsWholeVolumeName(v.name)) {
      TraceLine("IsMounted Failed, Bad Path %s. VPort WWPN: ", v.name.c_str());
      TraceWwn(vport);
      continue;
    }
    if (v.driveType != plat::volumes::kDriveFixed) continue;
    // A fixed volume that cannot be opened may lie on this virtual port, so the check ends with an
    // error instead of reporting it unmounted.
    if (v.openFails) return kError;
    if (!v.addressReadable) continue;
    for (uint32_t i = 0; i < list->NumberOfEntries; ++i) {
      const RM_TargetMappingEntry& e = list->Entry[i];
      // The inquiry function is optional; without one, each target entry goes straight to the
      // address comparison.
      if (inquiry) {
        uint8_t response[kInquiryBytes] = {};
        // The low five bits of the first inquiry byte are the device type, and 0 is a disk: 0x05,
        // a CD drive, is passed over. When the inquiry itself fails the entry stays in, so a disk
        // that does not answer still counts.
        if (inquiry(port, vport, e.FcpId.PortWWN.wwn, e.FcpId.FcpLun, response, kInquiryBytes) == 0 &&
            (response[0] & 0x1F) != 0)
          continue;  // not a disk
      }
      // Volume and target are the same device only when bus, target and LUN all agree.
      if (v.address.pathId != e.ScsiId.nSCSIBusNumber || v.address.targetId != e.ScsiId.nSCSITargetNumber ||
          v.address.lun != e.ScsiId.nSCSIOSLun)
        continue;
      // A matching volume with no mount point does not block the delete, and the search goes on.
      // One whose mount points cannot be read does, because it may be in use.
      const int32_t points = NumberOfMountPoints(v);
      if (points < 0) return kError;
      if (points > 0) return kVportMounted;
    }
  }
  return kOk;
}

}  // namespace

void SwapWwnWords(uint8_t* wwn) {
  // Bytes 0 1 2 3 4 5 6 7 become 3 2 1 0 7 6 5 4. Doing it twice restores the name, so one
  // function serves both reading and writing.
  std::reverse(wwn, wwn + 4);
  std::reverse(wwn + 4, wwn + 8);
}

uint32_t VPCreate(Wwn port, void* attributes, const char* name) {
  if (TargetMode(port)) return kTargetMode;
  if (attributes == nullptr || name == nullptr) return kNullBuffer;
  uint32_t board = 0;
  // The status is 0 only when the board was found, so board is not used unless it was set.
  if (const uint32_t st = BoardOf(port, "VPCreate, Bad ObjectPort: ", true, board)) return st;
  auto& caller = *static_cast<RM_VPortAttributes*>(attributes);
  if (!ValidVersion(caller.version)) {
    TraceLine("VPCreate, Bad struct version");
    return kBadVersion;
  }
  ZDL_VPortAttributes record{};
  // The driver is asked with version 3 whatever the caller's version; CopyBack then hands over
  // only the fields that the caller's version has.
  record.version = 3;
  std::memcpy(record.wwpn, caller.wwpn.wwn, 8);
  std::memcpy(record.wwnn, caller.wwnn.wwn, 8);
  record.options = kCreateOptions;
  const uint32_t rc = ZDL_VPCreate(board, name, &record);
  if (rc != 0) {
    TraceLine("VPCreate, ZDL_VPCreate failed, status: %d board: %d VP: ", static_cast<int>(rc),
              static_cast<int>(board));
    TraceWwn(caller.wwpn.wwn);
    TraceMore(" NN: ");
    TraceWwn(caller.wwnn.wwn);
    TraceMore(" VName: %s", name);
    // Status 1 has no row in kCreateStatus: its reason is in the checklist the driver left in the
    // record.
    return rc == 1 ? ChecklistStatus(record.checklist) : Map(kCreateStatus, rc);
  }
  const uint8_t callerVersion = caller.version;
  CopyBack(caller, record, callerVersion, false);
  // The driver made the port, but it came up in one of the states 3 to 7. The caller gets 241
  // together with a filled record, and the port is left in place.
  return caller.state >= 3 && caller.state <= 7 ? kFailedState : kOk;
}

uint32_t VPDelete(Wwn port, Wwn vport, const VportInquiry& inquiry) {
  if (TargetMode(port)) return kTargetMode;
  uint32_t board = 0;
  if (const uint32_t st = BoardOf(port, "VPDelete, Bad ObjectPort: ", true, board)) return st;
  // Any status other than 0 stops the delete, so a check that could not be completed protects the
  // port just as a mounted volume does.
  if (const uint32_t st = IsMounted(port, vport, inquiry)) {
    TraceLine("VPDelete Failed, IsMounted returned status %d for VPort: ", static_cast<int>(st));
    TraceWwn(vport);
    return st;
  }
  const uint32_t rc = ZDL_VPDeleteV2(board, vport, kDeleteOption);
  return rc == 0 ? kOk : Map(kDeleteStatus, rc);
}

uint32_t VPList(Wwn port, void* list) {
  if (TargetMode(port)) return kTargetMode;
  if (list == nullptr) return kNullBuffer;
  uint32_t board = 0;
  if (const uint32_t st = BoardOf(port, "VPList, Bad ObjectPort: ", true, board)) return st;
  auto& out = *static_cast<RM_VirtualPortList*>(list);
  // count carries the caller's room on the way in and the number of ports on the way out, so it is
  // read before anything is written to the list.
  const uint32_t capacity = out.count;
  core::WorkList buffer;
  if (!buffer.Allocate(uint64_t{capacity} * kDriverVportEntryBytes + kDriverVportListSlack)) return kNoMemory;
  auto* driver = reinterpret_cast<ZDL_VPortList*>(buffer.Data());
  driver->count = capacity;
  const uint32_t rc = ZDL_VPGetList(board, driver);
  // Status 7 is no failure here: the driver has filled what fits, and those entries are still
  // copied.
  if (rc != 0 && rc != kMoreData) {
    TraceLine("VPList, ZDL_VPGetList failed, status: %d board: %d", static_cast<int>(rc), static_cast<int>(board));
    return Map(kListStatus, rc);
  }
  // Never more than the caller has room for, whatever the driver says.
  const uint32_t copied = std::min(capacity, driver->count);
  for (uint32_t i = 0; i < copied; ++i) {
    RM_VirtualPortEntry& e = out.entry[i];
    std::memcpy(e.wwpn.wwn, driver->entries[i].wwpn, 8);
    std::memcpy(e.wwnn.wwn, driver->entries[i].wwnn, 8);
    e.fcId = driver->entries[i].fcId;
    e.reserved = 0;
  }
  // The full number goes back even when fewer were copied, so the caller can come again with
  // enough room: with room for 2 and 5 ports present it gets 2 entries, a count of 5 and status 7.
  out.count = driver->count;
  return rc == kMoreData || driver->count > capacity ? kMoreData : kOk;
}

// Works on the same terms as VPList: NumberOfEntries is the caller's room going in and the full
// number of targets coming out, and 7 says that some did not fit. AllTargets relies on this to
// size its second call.
uint32_t VPListTargets(Wwn port, Wwn vport, void* list) {
  if (TargetMode(port)) return kTargetMode;
  if (list == nullptr) return kNullBuffer;
  uint32_t board = 0;
  if (const uint32_t st = BoardOf(port, "VPList, Bad ObjectPort: ", true, board)) return st;
  auto& out = *static_cast<RM_TargetMappingList*>(list);
  const uint32_t capacity = out.NumberOfEntries;
  core::WorkList buffer;
  if (!buffer.Allocate(uint64_t{capacity} * kTargetEntryBytes + kDriverTargetListSlack)) return kNoMemory;
  auto* driver = reinterpret_cast<ZDL_FcpTargetMapping*>(buffer.Data());
  driver->count = capacity;
  const uint32_t rc = ZDL_GetFcpTargetMappingByWWN(board, vport, driver);
  if (rc != 0 && rc != kMoreData) {
    TraceLine("VPListTargets, ZDL_GetFcpTargetMappingByWWN failed, status: %d board: %d", static_cast<int>(rc),
              static_cast<int>(board));
    return Map(kListStatus, rc);
  }
  const uint32_t copied = std::min(capacity, driver->count);
  for (uint32_t i = 0; i < copied; ++i) {
    const ZDL_FcpMappingEntry& in = driver->entries[i];
    RM_TargetMappingEntry& e = out.Entry[i];
    // Cleared first, so that nothing of a longer old name is left behind a shorter new one.
    std::memset(e.ScsiId.cOSDeviceName, 0, sizeof e.ScsiId.cOSDeviceName);
    std::memcpy(e.ScsiId.cOSDeviceName, in.osDeviceName,
                strnlen(in.osDeviceName, sizeof in.osDeviceName - 1));
    e.ScsiId.nSCSIBusNumber = in.scsiBus;
    e.ScsiId.nSCSITargetNumber = in.scsiTarget;
    e.ScsiId.nSCSIOSLun = in.scsiOsLun;
    e.FcpId.nFcpId = in.fcId;
    std::memcpy(e.FcpId.NodeWWN.wwn, in.nodeWwn, 8);
    std::memcpy(e.FcpId.PortWWN.wwn, in.portWwn, 8);
    e.FcpId.FcpLun = in.fcpLun;
  }
  out.NumberOfEntries = driver->count;
  return rc == kMoreData || driver->count > capacity ? kMoreData : kOk;
}

uint32_t VPGetAttributes(Wwn port, Wwn vport, void* attributes) {
  if (attributes == nullptr) return kNullBuffer;
  uint32_t board = 0;
  if (const uint32_t st = BoardOf(port, "VPGetAttributes, Bad ObjectPort: ", true, board)) return st;
  auto& caller = *static_cast<RM_VPortAttributes*>(attributes);
  if (!ValidVersion(caller.version)) {
    TraceLine("VPGetAttributes, Bad struct version");
    return kBadVersion;
  }
  ZDL_VPortAttributes record{};
  record.version = 3;
  const uint32_t rc = ZDL_VPGetAttrib(board, vport, &record);
  if (rc != 0) {
    TraceLine("VPGetAttributes, ZDL_VPGetAttrib failed, status: %d board: %d VP: ", static_cast<int>(rc),
              static_cast<int>(board));
    TraceWwn(vport);
    return Map(kAttributeStatus, rc);
  }
  // caller.version is passed by value, so the version tests still see the caller's own number
  // after the record has been overwritten.
  CopyBack(caller, record, caller.version, true);
  return kOk;
}

uint32_t VPReadyStatus(Wwn port, uint32_t* checklist, uint32_t* featureList) {
  if (checklist == nullptr || featureList == nullptr) return kNullBuffer;
  uint32_t board = 0;
  // The vport feature is not tested here, so a port that has it switched off still gets its
  // checklist.
  if (const uint32_t st = BoardOf(port, "VPGetAttributes, Bad ObjectPort: ", false, board)) return st;
  // A test that fails without writing leaves no stale bits behind.
  *checklist = 0;
  ZDL_NPIVReadyTest(board, checklist);
  *featureList = (*checklist & RM_VP_READY_ADAPTER_SUPPORT) ? 0x01 : 0;
  TraceLine("VPReadyStatus, board %d, readychecklist %08X", static_cast<int>(board), *checklist);
  return kOk;
}

// Shows the next names without using them up: the index stays where it is, so the same names come
// back until VPAutoGenCreate advances it. On an adapter whose region was never written, the call
// does write a fresh one.
uint32_t VPAutoGenGetNext(Wwn port, uint8_t* wwpn, uint8_t* wwnn) {
  if (wwpn == nullptr || wwnn == nullptr) return kNullBuffer;
  uint32_t board = 0;
  if (const uint32_t st = BoardOf(port, "VPAutoGenGetNext, Bad ObjectPort: ", true, board)) return st;
  VportRegion region{};
  return NextNames(board, region, wwpn, wwnn);
}

uint32_t VPAutoGenCreate(Wwn port, void* attributes, const char* name) {
  if (TargetMode(port)) return kTargetMode;
  if (attributes == nullptr || name == nullptr) return kNullBuffer;
  uint32_t board = 0;
  if (const uint32_t st = BoardOf(port, "VPAutoGenCreate, Bad ObjectPort: ", true, board)) return st;
  auto& caller = *static_cast<RM_VPortAttributes*>(attributes);
  // Reserved names steer the region instead of naming a port. No port is made, so the caller gets
  // 1 whether or not the reset worked, and the real status goes to the trace.
  if (std::strcmp(name, "***RESET***") == 0 || std::strcmp(name, "***reset***") == 0) {
    const uint32_t st = VPAutoGenRegionInitialize(board);
    TraceLine("VPAutoGenCreate, VPAutoGenRegionInitialize status = %d", static_cast<int>(st));
    return kError;
  }
  if (std::strcmp(name, "***READONLY***") == 0) {
    VportRegion region{};
    uint8_t wwpn[8] = {}, wwnn[8] = {};
    const uint32_t st = NextNames(board, region, wwpn, wwnn);
    TraceLine("VPAutoGenCreate, ***READONLY***: status %d, next WWPN: ", static_cast<int>(st));
    TraceWwn(wwpn);
    TraceMore(" WWNN: ");
    TraceWwn(wwnn);
    return kError;
  }
  // Taken before the index is read and kept until the new one is stored. The board lookup and the
  // reserved names above run without it.
  if (core::acquireHbaSemaphore(port) != 0) {
    if (core::LogOn(core::kLogSemaphore))
      core::LogLinePrintf(core::RmLogFile.load(), "VPAutoGenCreate: ERROR: could not acquire semaphore: board %d",
                          static_cast<int>(board));
    return kAdapterBusy;
  }
  uint32_t st = kOk;
  bool retry = false;
  do {
    retry = false;
    VportRegion region{};
    // The names go straight into the caller's record, over whatever it held, and VPCreate reads
    // them from there.
    st = NextNames(board, region, caller.wwpn.wwn, caller.wwnn.wwn);
    if (st == kOk) {
      st = VPCreate(port, &caller, name);
      if (st != kOk && st != kFailedState) {
        TraceLine("VPAutoGenCreate, VPCreate Error %d ", static_cast<int>(st));
        // Clears up what a failed create may have left. The two excepted statuses mean that the
        // name was not valid or belongs to a port that was there before, and that port must not be
        // deleted.
        if (st != kInvalidVportWwpn && st != kVportExists) VPDelete(port, caller.wwpn.wwn);
        // The name is taken, so the index is moved on and stored below before the next round reads
        // it: if index 5 is in use, 6 is tried, until a name is free or NextNames answers 234.
        if (st == kVportExists) retry = true;
      }
    }
    if (st != kOk && !retry) break;
    // Kept now because the undo further down must tell a port made in this round from one that
    // already existed, when the loop came here only to step past a taken name.
    const bool created = st == kOk;
    const uint32_t reread = ReadRegion(board, region, NeverWritten::kNotInitialisedOnly);
    uint32_t advance = kOk;
    if (reread == kRegionNotInitialised) {
      st = kRegionNotInitialised;
      break;
    }
    if (reread != kOk) {
      advance = kRegionUnreadable;
    } else {
      // Going from 255 to 256 is allowed and stored; the next NextNames refuses it with 234.
      ++region.nextIndex;
      bool written = WriteRegion(board, region);
      for (int i = 0; !written && i < kRegionWriteRetries; ++i) {
        TraceLine(UsesDumpMailbox(board) ? "VPAutoGenCreate, Retrying ZDL_IssueUpdateCfgMBox %d...\n"
                                         : "VPAutoGenCreate, Retrying BFS_WriteConfigRegion %d...\n",
                  i);
        written = WriteRegion(board, region);
      }
      if (!written) advance = kRegionUnwritable;
    }
    // A port whose index could not be stored is taken back, since the next call would generate its
    // name again.
    if (advance != kOk) {
      // Only the virtual port this call made goes again.
      if (created) VPDelete(port, caller.wwpn.wwn);
      st = advance;
      break;
    }
  } while (retry);
  // The loop is left only by its condition or by break, so each way out passes here. A return
  // added inside it would keep the semaphore held.
  core::releaseHbaSemaphore(port);
  return st;
}

}  // namespace storage
