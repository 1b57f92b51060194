// Virtual ports (NPIV): create, delete, list, attributes, link information,
// resources, statistics and the readiness test, each one miniport request on
// the board's SCSI port device; and the VirtualPort registry value that
// records the virtual ports of a physical port for the driver's next start.
#include "VirtualPorts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Boards.h"
#include "Request.h"
#include "Trace.h"
#include "PortSettings.h"
#include "plat/export.h"
#include "plat/registry.h"
#include "plat/types.h"

namespace zdl::vport {

namespace {

namespace req {
// Offsets and sizes in this group count from the start of the request buffer, header included. The
// attributes request shows the header's length: 372 - 344 = 28. So the WWPN at 28 is the first
// field behind the header, and the index at 36 follows its 8 bytes.
constexpr uint32_t kGetVpiIdSize = 44;
constexpr uint32_t kOffVpiWwpn = 28;
constexpr uint32_t kOffVpiIndex = 36;
// Entries start at 32 and take 24 bytes each, so a list of 2 ends at 80, within the 36 + 48 = 84
// bytes requested.
constexpr uint32_t kGetListBase = 36;
constexpr uint32_t kListEntry = 24;
constexpr uint32_t kOffListCount = 28;
constexpr uint32_t kOffListEntries = 32;
constexpr uint32_t kResourceSize = 44;
constexpr uint32_t kResourceBytes = 16;
constexpr uint32_t kAttributesSize = 372;  // header and the 344-byte driver form
constexpr uint32_t kDeleteSize = 36;
constexpr uint32_t kQuerySize = 72;
constexpr uint32_t kLinkBlockBytes = 44;
// Counted from the start of the link block, not of the request: in the request buffer the WWPN
// stands at 28 + 16 = 44.
constexpr uint32_t kLinkWwpnInBlock = 16;
constexpr uint32_t kSetupStatsSize = 32;
constexpr uint32_t kBlock = srb::kHeaderLength;
}  // namespace req

// The driver form of the attributes: the record's first 288 bytes, then a
// tail whose place depends on the layout generation.
struct DriverLayout {
  uint32_t value8;
  uint32_t checklist;
  uint32_t block32;
};
// In both layouts the checklist follows the 8 bytes at value8, and the 32-byte block follows the
// checklist's 4. The old layout has all three 4 bytes later; its block ends at 304 + 32 = 336,
// still inside the 344-byte form.
constexpr DriverLayout kCurrentLayout{288, 296, 300};
constexpr DriverLayout kOldLayout{292, 300, 304};
// The caller's block always goes where the current layout has it.
constexpr uint32_t kBlockOnTheWayIn = 300;

namespace rec {
// Offsets into the caller's record. Up to kFlags they hold for the driver form too. kValue8 and
// kBlock32 hold for the record only and must be paired with the DriverLayout offsets when the tail
// is copied.
constexpr uint32_t kVersion = 0;
constexpr uint32_t kWwpn = 4;
constexpr uint32_t kWwnn = 12;
constexpr uint32_t kName = 20;
constexpr uint32_t kNameBytes = 256;
constexpr uint32_t kOptions = 276;
constexpr uint32_t kFcId = 280;
constexpr uint32_t kState = 284;
constexpr uint32_t kState2 = 285;
constexpr uint32_t kFlags = 286;
constexpr uint32_t kValue8 = 296;
constexpr uint32_t kBlock32 = 308;
constexpr uint32_t kSize = 344;
}  // namespace rec

constexpr uint8_t kStateNotLoggedIn = 4;
constexpr uint32_t kChecklistCreated = 0x80;
constexpr uint32_t kReadyTestCapacity = 255;
constexpr size_t kReadyTestListBytes = 5124;
constexpr uint32_t kReadyTestLibraryBits = 0xC0;
constexpr uint32_t kRegistryNameUnits = 63;

// Gives a byte view of the record, so that the rec offsets can be used on it.
uint8_t* recordBytes(ZDL_VPortAttributes* attr) { return reinterpret_cast<uint8_t*>(attr); }

// Returns one of the two layout constants by reference, so a caller can tell them apart by
// address, as ZDL_VPGetAttrib does. When the adapter attributes cannot be read the old layout
// comes back as a filler: look at *readable before using it.
const DriverLayout& layoutOf(uint32_t board, bool* readable) {
  ZDL_HbaAdapterAttributes attrs{};
  *readable = ZDL_GetAdapterAttributes(board, &attrs) == 0;
  return *readable && getDriverVer(attrs.DriverVersion) ? kCurrentLayout : kOldLayout;
}

// The value of one version tuple: every character before the first zero
// multiplies by ten (not the first), a decimal digit adds its value.
uint32_t tupleValue(const std::string& tuple) {
  uint32_t value = 0;
  for (size_t i = 0; i < tuple.size() && tuple[i] != '\0'; ++i) {
    // A character that is no digit still shifts the value: "12" gives 12, but "1a" gives 10.
    if (i > 0) value *= 10;
    if (tuple[i] >= '0' && tuple[i] <= '9') value += static_cast<uint32_t>(tuple[i] - '0');
  }
  return value;
}

// Characters from 'from' up to the next '.', at most up to 'last'; *stop is
// where the scan ended (the '.' or last + 1).
std::string tuple(const char* text, size_t from, size_t last, size_t* stop) {
  std::string out;
  size_t i = from;
  // 'last' is inclusive and is tested before the character is read, so the scan never touches
  // text[last + 1]. A zero byte does not stop it; *stop therefore marks the '.' or the bound, not
  // the end of the text.
  for (; i <= last && text[i] != '.'; ++i) out.push_back(text[i]);
  if (stop) *stop = i;
  // The text of a tuple ends at its first zero byte.
  return out.substr(0, out.find('\0'));
}

// Builds the registry form of a port from its WWPN, WWNN and name. The entry starts zeroed, so the
// name units behind the copied characters are zero.
ZDL_VPortRegistryEntry registryEntry(const ZDL_VPortAttributes& attr) {
  ZDL_VPortRegistryEntry e{};
  std::memcpy(e.wwpn, attr.wwpn, 8);
  std::memcpy(e.wwnn, attr.wwnn, 8);
  // Sign extension matters from 0x80 up: the byte 0xE9 is stored as 0xFFE9, not 0x00E9.
  for (uint32_t i = 0; i < kRegistryNameUnits && i < sizeof attr.name && attr.name[i] != '\0'; ++i) {
    // Each byte widened with its sign, as the driver reads the name.
    e.name[i] = static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(attr.name[i])));
  }
  return e;
}

// Board checks shared by the exports: 0 to go on, else the result.
uint32_t checkBoard(uint32_t board, uint32_t badBoard) {
  // The exports differ in their answer to a bad board number (1 or 3), so the caller passes it in.
  // Validity is tested first, before the number is used for the port-driver question.
  if (!validBoard(board)) return badBoard;
  if (isPortDriverBoard(board)) return 2;
  return 0;
}

}  // namespace

// Asks the driver and returns either an index or one of the reserved answers. kUnknownWwpn is
// never produced here: it can reach the caller only as the content of the driver's index field.
uint32_t zdlFindVPIid(uint32_t board, const uint8_t* wwpn) {
  if (!validBoard(board) || !wwpn) return kRequestFailed;
  Request r(req::kGetVpiIdSize, cc::kNpivGetVpiId);
  if (!r.ok()) return kRequestFailed;
  std::memcpy(r.data() + req::kOffVpiWwpn, wwpn, 8);
  if (!r.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("zdlFindVPIid: IOCTL_ZKX900_NPIV_GETVPIID Failed Error=0x%x\n", plat::lastError());
    return kRequestFailed;
  }
  // Tested before the index is read, so that a refusal is not mistaken for an index.
  if (r.returnCode() == 2) return kNotSupported;
  uint32_t index = r.u32(req::kOffVpiIndex);
  ZdlTrace("zdlFindVPIid: wwpn=%s vpiid=%x\n", wwnKeyName(wwpn).c_str(), index);
  return index;
}

// Turns the lookup into control-code bits. *bits is cleared first, so it is 0 on every failure.
// Index 3 gives 0x00300000; index 0, the physical port, gives no bits and leaves the control code
// as it is.
uint32_t localPortBits(uint32_t board, const uint8_t* localWwpn, uint32_t* bits) {
  *bits = 0;
  switch (uint32_t index = zdlFindVPIid(board, localWwpn)) {
    case kRequestFailed:
      return 1;
    case kNotSupported:
      return 2;
    case kUnknownWwpn:
      return 5;
    default:
      *bits = vpBits(index);
      return 0;
  }
}

int getDriverVer(const char* driverVersion) {
  // The text is a 256-byte field: the scans below stay within its first 16.
  char text[16];
  std::memcpy(text, driverVersion, sizeof text);
  std::string first = tuple(text, 0, 11, nullptr);
  if (first.empty()) return 0;
  if (tupleValue(first) >= 10) return 1;  // a four-part version: the current layout
  size_t stop = 0;
  // The scan starts at offset 2, behind a one-digit first part and its '.'. With 9 as the bound,
  // stop is at most 10, so the third scan starts no later than 11 and stays inside the 16 bytes.
  std::string second = tuple(text, 2, 9, &stop);
  if (second.empty()) return 0;
  std::string third = tuple(text, stop + 1, 15, nullptr);
  if (third.empty()) return 0;
  uint32_t minor = tupleValue(second);
  uint32_t build = tupleValue(third);
  // The current layout begins after 2.20, and the first part plays no role in this comparison.
  if (minor < 2) return 0;
  if (minor == 2 && build <= 20) return 0;
  return 1;
}

// Reads the whole value, changes the list in memory and writes it back. The value is named after
// the physical port's WWPN and holds ZDL_VPortRegistryEntry records one after another, with no
// count or header.
uint32_t updateRegistry(uint32_t board, const ZDL_VPortRegistryEntry& entry, int option) {
  namespace reg = plat::reg;
  const ZDL_DriverInfo& di = boardEntry(board).drvInfo;
  // strnlen bounds the read to the field in case the name fills it without a terminator.
  std::string driver(di.drvName, strnlen(di.drvName, sizeof di.drvName));
  reg::Key key;
  if (reg::createKey(reg::Hive::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\" + driver + "\\Parameters\\Device",
                     reg::kAllAccess, key) != plat::err::kSuccess) {
    ZdlTrace("updateRegistry: cannot open the Device key of %s\n", driver.c_str());
    return 18;
  }
  ZDL_HbaPortAttributes port{};
  if (GetAdapterPortAttributes(board, 0, reinterpret_cast<uint8_t*>(&port)) != 0) return 1;
  const std::string name = wwnKeyName(port.PortWWN);

  constexpr uint32_t kRecord = sizeof(ZDL_VPortRegistryEntry);
  uint32_t size = 0;
  // A query without a buffer asks only for the size. kMoreData also proves that the value exists;
  // kFileNotFound is the one failure taken as an empty list.
  plat::Status st = reg::queryValue(key, name, nullptr, nullptr, &size);
  const bool exists = st == plat::err::kSuccess || st == plat::err::kMoreData;
  if (!exists && st != plat::err::kFileNotFound) return 17;
  std::vector<ZDL_VPortRegistryEntry> records;
  if (exists) {
    // The room for one more record keeps the buffer non-empty when the value has zero bytes; the
    // query is still told the real size.
    std::vector<uint8_t> data(size + kRecord);
    if (reg::queryValue(key, name, nullptr, data.data(), &size) != plat::err::kSuccess) return 17;
    // The division drops an incomplete record at the end, and the next write leaves it out of the
    // value.
    records.resize(size / kRecord);
    std::memcpy(records.data(), data.data(), records.size() * kRecord);
  }
  // The WWPN alone identifies a record. Adding a known WWPN with another name or WWNN therefore
  // changes nothing and still returns 0.
  auto sameWwpn = [&](const ZDL_VPortRegistryEntry& r) { return std::memcmp(r.wwpn, entry.wwpn, 8) == 0; };

  if (option == kRegistryAdd) {
    if (std::any_of(records.begin(), records.end(), sameWwpn)) return 0;
    records.push_back(entry);
  } else {
    // Removing from a value that does not exist succeeds, while a value that lacks this WWPN gives
    // 5.
    if (!exists) return 0;
    auto kept = std::remove_if(records.begin(), records.end(), sameWwpn);
    if (kept == records.end()) return 5;
    records.erase(kept, records.end());
    // No empty value is left behind: the last record takes the value with it.
    if (records.empty()) return reg::deleteValue(key, name) == plat::err::kSuccess ? 0 : 19;
  }
  if (reg::setValue(key, name, reg::kBinary, records.data(), static_cast<uint32_t>(records.size() * kRecord)) !=
      plat::err::kSuccess)
    return 19;
  return 0;
}

}  // namespace zdl::vport

using namespace zdl;
using namespace zdl::vport;

// list->count goes in as the room of the entries array and comes back as the driver's count. The
// latter may be larger: with room for 2 and 5 ports, two entries are filled and count is 5, which
// tells the caller to ask again with more room.
KVT_EXPORT uint32_t ZDL_VPGetList(uint32_t board, ZDL_VPortList* list) {
  ZdlTrace("ZDL_VPGetList: board=%x\n", board);
  if (uint32_t sts = checkBoard(board, 1)) return sts;
  if (!list) return 1;
  const uint32_t capacity = list->count;
  // The size is computed as size_t, so that on a 64-bit host a large capacity does not wrap at 32
  // bits and yield a buffer too small for it.
  Request r(req::kGetListBase + size_t{req::kListEntry} * capacity, cc::kNpivGetList);
  if (!r.ok()) return 17;
  r.setU32(req::kOffListCount, capacity);
  if (!r.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("ZDL_VPGetList: IOCTL_ZKX900_NPIV_GETLIST Failed Error=0x%x\n", plat::lastError());
    return 1;
  }
  const uint32_t count = r.u32(req::kOffListCount);
  list->count = count;
  // Bounded by both counts: the request has room for 'capacity' entries and no more, whatever the
  // driver reports. Of each 24-byte entry the first 20 bytes are read.
  for (uint32_t i = 0; i < std::min(capacity, count); ++i) {
    const uint8_t* e = r.data() + req::kOffListEntries + size_t{req::kListEntry} * i;
    std::memcpy(list->entries[i].wwpn, e, 8);
    std::memcpy(list->entries[i].wwnn, e + 8, 8);
    list->entries[i].fcId = plat::LoadU32(e, 16);
  }
  ZdlTrace("ZDL_VPGetList: count=%x status=%x\n", count, r.returnCode());
  return r.returnCode();
}

// Copies the 16-byte resource block to the caller; on any failure the caller's buffer stays
// untouched.
KVT_EXPORT uint32_t ZDL_VPGetResource(uint32_t board, uint8_t* resource) {
  ZdlTrace("ZDL_VPGetResource: board=%x\n", board);
  if (uint32_t sts = checkBoard(board, 1)) return sts;
  if (!resource) return 1;
  Request r(req::kResourceSize, cc::kNpivResource);
  if (!r.ok()) return 17;
  if (!r.send(boardEntry(board).scsiHandle)) return 1;
  // A refusal is the driver's answer, not a resource block.
  if (r.returnCode() != 0) {
    ZdlTrace("ZDL_VPGetResource: status=%x\n", r.returnCode());
    return r.returnCode();
  }
  std::memcpy(resource, r.data() + req::kBlock, req::kResourceBytes);
  return 0;
}

// Bits 0x18 of the options choose the path. With both set, the port is only written to the
// registry and no create request is sent. With the value ZDL_VP_OPT_REGISTRY_KEEP, the driver
// creates the port and the record follows. Otherwise the driver creates it and the registry is
// left alone.
KVT_EXPORT uint32_t ZDL_VPCreate(uint32_t board, const char* name, ZDL_VPortAttributes* attr) {
  ZdlTrace("ZDL_VPCreate: board=%x\n", board);
  if (uint32_t sts = checkBoard(board, 1)) return sts;
  if (!attr) return 1;
  const uint32_t options = attr->options;
  const bool recordOnly = (options & 0x18) == 0x18;
  if (recordOnly && (options & ZDL_VP_OPT_REFUSED_WITH_BOTH)) return 12;
  bool readable = false;
  const DriverLayout& layout = layoutOf(board, &readable);
  // This comes before the record-only path as well, so an adapter that cannot be read gives 1 with
  // the caller's record unchanged.
  if (!readable) return 1;

  // The record's name field keeps its NUL: a longer name is cut.
  if (name) {
    const size_t n = std::min<size_t>(std::strlen(name), rec::kNameBytes - 1);
    std::memcpy(attr->name, name, n);
    attr->name[n] = '\0';
  }
  // Taken before the request is sent: the record holds the names the caller passed, not those
  // copied back from the driver below.
  const ZDL_VPortRegistryEntry entry = registryEntry(*attr);
  if (recordOnly) return updateRegistry(board, entry, kRegistryAdd) == 0 ? 0 : 1;

  Request r(req::kAttributesSize, cc::kNpivCreate);
  if (!r.ok()) return 17;
  uint8_t* block = r.data() + req::kBlock;
  uint8_t* record = recordBytes(attr);
  std::memcpy(block, record, rec::kSize);
  // Moves the 32 bytes from 308 in the record to 300 in the block. It must follow the full copy,
  // which would otherwise overwrite them.
  std::memcpy(block + kBlockOnTheWayIn, record + rec::kBlock32, 32);
  if (!r.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("ZDL_VPCreate: IOCTL_ZKX900_NPIV_APP_CREATE Failed Error=0x%x\n", plat::lastError());
    return 1;
  }
  const uint32_t rc = r.returnCode();
  // Saved now because the record's version is set to 3 further down, while the tail may be copied
  // back only for a caller who asked with a version above 1.
  const uint8_t requestedVersion = record[rec::kVersion];
  attr->checklist = 0;
  if (requestedVersion > 1) {
    attr->checklist = plat::LoadU32(block, layout.checklist);
    attr->state = block[rec::kState];
  }
  ZdlTrace("ZDL_VPCreate: status=%x checklist=%x state=%x\n", rc, attr->checklist, attr->state);
  // Status 5 counts as success when checklist bit 0x80 is clear and the state is 4: a checklist of
  // 0x03 returns 0 with no FC id, one of 0x83 returns 5.
  if (rc == 5 && !(attr->checklist & kChecklistCreated) && attr->state == kStateNotLoggedIn) {
    attr->fcId = 0;
    return 0;
  }
  if (rc != 0) return rc;
  const uint32_t fcId = plat::LoadU32(block, rec::kFcId);
  if (fcId == 0) return 1;
  attr->fcId = fcId;
  attr->version = 3;
  attr->state = block[rec::kState];
  attr->state2 = block[rec::kState2];
  std::memcpy(attr->wwnn, block + rec::kWwnn, 8);
  std::memcpy(attr->wwpn, block + rec::kWwpn, 8);
  if (requestedVersion > 1) {
    std::memcpy(record + rec::kValue8, block + layout.value8, 8);
    std::memcpy(record + rec::kBlock32, block + layout.block32, 32);
  }
  // The record is written only after the driver's success, so a 1 from here comes with the port
  // already created and attr filled in.
  if ((options & 0x18) == ZDL_VP_OPT_REGISTRY_KEEP && updateRegistry(board, entry, kRegistryAdd) != 0) return 1;
  return 0;
}

// Deletes the port in the driver only; the registry record is left to ZDL_VPDeleteV2.
KVT_EXPORT uint32_t ZDL_VPDelete(uint32_t board, const uint8_t* wwpn) {
  ZdlTrace("ZDL_VPDelete: board=%x\n", board);
  if (uint32_t sts = checkBoard(board, 3)) return sts;
  if (!wwpn) return 1;
  Request r(req::kDeleteSize, cc::kNpivDelete);
  if (!r.ok()) return 17;
  std::memcpy(r.data() + req::kBlock, wwpn, 8);
  if (!r.send(boardEntry(board).scsiHandle)) return 1;
  return r.returnCode();
}

// Option 1 removes only the registry record; 0 and 2 delete the port in the driver and then the
// record. If the driver refuses, its status is returned and the record stays, so a port that still
// exists keeps its entry.
KVT_EXPORT uint32_t ZDL_VPDeleteV2(uint32_t board, const uint8_t* wwpn, int32_t option) {
  ZdlTrace("ZDL_VPDeleteV2: board=%x option=%d\n", board, option);
  if (!validBoard(board)) return 3;
  if (isPortDriverBoard(board) || option < 0 || option > 2) return 2;
  if (!wwpn) return 1;
  ZDL_VPortRegistryEntry entry{};
  std::memcpy(entry.wwpn, wwpn, 8);
  if (option == 1) return updateRegistry(board, entry, kRegistryRemove);
  if (uint32_t rc = ZDL_VPDelete(board, wwpn)) return rc;
  return updateRegistry(board, entry, kRegistryRemove);
}

// The link block is both question and answer: the WWPN at its offset 16 selects the port, then all
// 44 bytes are overwritten. That copy happens for a nonzero ReturnCode too.
KVT_EXPORT uint32_t ZDL_VPGetLinkInfo(uint32_t board, uint8_t* link) {
  ZdlTrace("ZDL_VPGetLinkInfo: board=%x\n", board);
  if (uint32_t sts = checkBoard(board, 1)) return sts;
  if (!link) return 1;
  Request r(req::kQuerySize, cc::kNpivQuery);
  if (!r.ok()) return 17;
  std::memcpy(r.data() + req::kBlock + req::kLinkWwpnInBlock, link + req::kLinkWwpnInBlock, 8);
  if (!r.send(boardEntry(board).scsiHandle)) return 1;
  std::memcpy(link, r.data() + req::kBlock, req::kLinkBlockBytes);
  return r.returnCode();
}

// Fetches the attributes of one port by WWPN and translates the driver's tail to the record's
// offsets. The caller sets attr->version first: above 1 it also gets the tail and the checklist.
// On return the field holds the version the driver answered with.
KVT_EXPORT uint32_t ZDL_VPGetAttrib(uint32_t board, const uint8_t* wwpn, ZDL_VPortAttributes* attr) {
  ZdlTrace("ZDL_VPGetAttrib: board=%x\n", board);
  if (uint32_t sts = checkBoard(board, 3)) return sts;
  if (!wwpn || !attr) return 1;
  bool readable = false;
  const DriverLayout& layout = layoutOf(board, &readable);
  if (!readable) return 1;
  Request r(req::kAttributesSize, cc::kNpivPortAttributes);
  if (!r.ok()) return 17;
  uint8_t* block = r.data() + req::kBlock;
  const uint8_t callerVersion = attr->version;
  // The layouts are told apart by address. A driver of the old layout is asked with version 2,
  // whatever the caller's version.
  block[rec::kVersion] = &layout == &kCurrentLayout ? callerVersion : 2;
  std::memcpy(block + rec::kWwpn, wwpn, 8);
  if (!r.send(boardEntry(board).scsiHandle)) return 1;
  switch (uint32_t rc = r.returnCode()) {
    case 0:
      break;
    case 2:
      return 2;
    case 5:
      return 4;  // a WWPN the driver does not know
    default:
      ZdlTrace("ZDL_VPGetAttrib: status=%x\n", rc);
      return 1;  // 7 (link down) and every other refusal
  }
  uint8_t* record = recordBytes(attr);
  std::memcpy(attr->wwnn, block + rec::kWwnn, 8);
  std::memcpy(attr->wwpn, block + rec::kWwpn, 8);
  std::memcpy(attr->name, block + rec::kName, rec::kNameBytes);
  attr->checklist = 0;
  if (callerVersion > 1) {
    std::memcpy(record + rec::kValue8, block + layout.value8, 8);
    std::memcpy(record + rec::kBlock32, block + layout.block32, 32);
    attr->checklist = plat::LoadU32(block, layout.checklist);
  }
  attr->version = block[rec::kVersion];
  attr->options = plat::LoadU32(block, rec::kOptions);
  attr->fcId = plat::LoadU32(block, rec::kFcId);
  attr->state = block[rec::kState];
  attr->state2 = block[rec::kState2];
  attr->flags = block[rec::kFlags];
  return 0;
}

// Gets the checklist in one of two ways: without virtual ports from a test create, otherwise from
// the attributes of the first listed port. The library's own bits 0xC0 are added only in the first
// case.
KVT_EXPORT uint32_t ZDL_NPIVReadyTest(uint32_t board, uint32_t* checklist) {
  ZdlTrace("ZDL_NPIVReadyTest: board=%x\n", board);
  if (uint32_t sts = checkBoard(board, 3)) return sts;
  if (!checklist) return 1;
  std::vector<uint8_t> listBytes(kReadyTestListBytes);
  auto* list = reinterpret_cast<ZDL_VPortList*>(listBytes.data());
  list->count = kReadyTestCapacity;
  if (uint32_t sts = ZDL_VPGetList(board, list)) return sts;

  ZDL_VPortAttributes attr{};
  attr.version = 3;
  if (list->count == 0) {
    // A test create: the driver answers its readiness checklist.
    *checklist = kReadyTestLibraryBits;
    attr.options = ZDL_VP_OPT_READY_TEST;
    ZDL_VPCreate(board, "", &attr);  // its result does not decide
    // ZDL_VPCreate clears the field before it reads the driver's answer, so zero means that no
    // checklist came back.
    if (attr.checklist == 0) return 1;
    *checklist |= attr.checklist;
    return 0;
  }
  uint32_t sts = ZDL_VPGetAttrib(board, list->entries[0].wwpn, &attr);
  *checklist = sts == 0 && attr.version > 1 ? attr.checklist : 0;
  return sts;
}

KVT_EXPORT uint32_t ZDL_VPSetupIOStats(uint32_t board, const uint8_t* /*wwpn*/, uint32_t /*option*/,
                                       const void* /*options*/) {
  if (uint32_t sts = checkBoard(board, 1)) return sts;
  Request r(req::kSetupStatsSize, cc::kNpivSetupStats);
  if (!r.ok()) return 17;
  if (!r.send(boardEntry(board).scsiHandle)) return 1;
  return r.returnCode();
}

// *count is the number of 32-bit words wanted and is not changed: 10 makes a request of 28 + 40 =
// 68 bytes. A null 'stats' is accepted only with a count of 0.
KVT_EXPORT uint32_t ZDL_VPGetIOStats(uint32_t board, const uint8_t* /*wwpn*/, uint32_t* count, uint32_t* stats) {
  if (uint32_t sts = checkBoard(board, 1)) return sts;
  if (!count || (*count > 0 && !stats)) return 1;
  Request r(srb::kHeaderLength + size_t{4} * *count, cc::kNpivGetStats);
  if (!r.ok()) return 17;
  if (!r.send(boardEntry(board).scsiHandle)) return 1;
  if (*count > 0) std::memcpy(stats, r.data() + req::kBlock, size_t{4} * *count);
  return r.returnCode();
}
