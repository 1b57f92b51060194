// LUN masking in the driver: the LUN list of a target with its mask
// states, masking a range of LUNs, a target or the HBA, the HBA and target
// flags, the bus rescan; and the exports that send the same operations to
// the registry store (LunMaskStore.cpp).
#include "LunMasking.h"

#include <algorithm>
#include <cstring>

#include "Boards.h"
#include "Request.h"
#include "Trace.h"
#include "plat/export.h"
#include "plat/types.h"

namespace zdl::lunmask {

namespace {

constexpr uint32_t kInquireLunList = 0x80000302;   // IOCTL_ZK7300_INQUIRE_LUNLIST
constexpr uint32_t kMultiLunMasking = 0x80000305;  // IOCTL_ZKX900_MULTI_LUNMASKING
constexpr uint32_t kRescanBus = 0x80000306;        // IOCTL_SCSI_RESCAN_BUS

// In the callers' mask word this bit set means mask and clear means unmask; the low three bits
// name the level.
constexpr uint32_t kMaskBit = 0x80000000u;
constexpr uint32_t kLevelBits = 0x7;

namespace lunlist {
// Room for the 40-byte header and 256 entries of 24 bytes: 40 + 256 * 24 = 6184.
constexpr uint32_t kListSize = 6184;
// Enough for the header and a single entry, which end at byte 64. ZDL_GetLunUnMaskbyTarget needs
// no more than that.
constexpr uint32_t kOneEntrySize = 68;
constexpr uint32_t kOffPathId = 28;
constexpr uint32_t kOffTargetId = 32;
// Used in both directions: sendLunList puts the capacity here and driverLunList reads the number
// of LUNs reported from the same place.
constexpr uint32_t kOffCount = 36;
constexpr uint32_t kOffEntries = 40;
constexpr uint32_t kEntryBytes = 24;
// This and the following entry offsets count from the start of an entry, not of the request.
constexpr uint32_t kEntryOsLun = 8;
constexpr uint32_t kEntryLunWord0 = 12;
constexpr uint32_t kEntryLunWord1 = 16;
constexpr uint32_t kEntryState = 20;
constexpr uint32_t kEntryUnmask = 21;
constexpr uint32_t kTracedEntries = 16;
constexpr uint32_t kDriverNoTarget = 1;
// Compared with the whole unmask byte, not tested as a bit.
constexpr uint8_t kTargetUnmasked = 2;
}  // namespace lunlist

namespace masking {
constexpr uint32_t kSize = 48;
constexpr uint32_t kOffPathId = 28;
constexpr uint32_t kOffTargetId = 32;
constexpr uint32_t kOffFirstLun = 36;
constexpr uint32_t kOffCount = 40;
constexpr uint32_t kOffMaskWord = 44;
}  // namespace masking

constexpr uint32_t kRescanSize = 68;
constexpr uint32_t kNodeListBase = 68;
constexpr uint16_t kHbaUnmaskedFlag = 0x8;
constexpr uint32_t kLunRangeEnd = 256;

// A ReturnCode of a LUN list or flag request as the callers read it.
uint32_t lunListStatus(uint32_t returnCode) { return returnCode == lunlist::kDriverNoTarget ? 3 : returnCode; }

// 'format' takes the option and the eight bytes of the target's WWPN.
void traceTarget(const char* format, uint32_t option, const uint8_t* w) {
  ZdlTrace(format, option, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
}

// The LUN-list request for one target, sent: 0, 5 no SCSI address, 1 the
// request failed.
uint32_t sendLunList(uint32_t board, const uint8_t* targetWwpn, uint32_t capacity, Request& r) {
  // A result of 0 means only that the request was carried out. The driver can still have refused
  // it, so callers look at returnCode() before they read the answer.
  uint32_t pathId = 0, targetId = 0;
  // Whatever the address lookup returns is folded into 5, so a bad board and an absent node look
  // the same to the caller.
  if (inquireScsiId(board, targetWwpn, pathId, targetId) != 0) return 5;
  r.setU32(lunlist::kOffPathId, pathId);
  r.setU32(lunlist::kOffTargetId, targetId);
  r.setU32(lunlist::kOffCount, capacity);
  if (!r.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("IOCTL_ZK7300_INQUIRE_LUNLIST I/O Failed Error=0x%x\n", plat::lastError());
    return 1;
  }
  return 0;
}

// Node list of the physical port with room for 'capacity' nodes: 0, 9 no
// memory, 1 the request failed, or the driver's refusal as a LUN list's
// (a refused list names no nodes and says nothing of the HBA's mask).
uint32_t nodeList(uint32_t board, uint16_t capacity, Request& r) {
  // The capacity has to match the size the caller gave r, which is 68 bytes plus one node entry
  // for each node asked for.
  if (!r.ok()) return 9;
  if (!nodes::inquireNodeList(board, 0, capacity, r)) return 1;
  return lunListStatus(r.returnCode());
}

}  // namespace

std::optional<Operation> operationOf(uint32_t maskWord) {
  // Each unmask operation lies 4 above its mask operation, so the enum values must keep that
  // distance. A word without the top bit adds 4, turning kMaskTarget into kUnmaskTarget.
  const uint32_t unmask = (maskWord & kMaskBit) ? 0 : 4;
  switch (maskWord & kLevelBits) {
    case ZDL_LUNMASK_LEVEL_LUN:
      return static_cast<Operation>(kMaskLuns + unmask);
    case ZDL_LUNMASK_LEVEL_TARGET:
      return static_cast<Operation>(kMaskTarget + unmask);
    case ZDL_LUNMASK_LEVEL_HBA:
      return static_cast<Operation>(kMaskHba + unmask);
    default:
      return std::nullopt;
  }
}

// The driver numbers the levels its own way: LUN is 2, target 1 and HBA 0, with the mask bit kept
// on top. Masking a target therefore sends 0x80000001, and unmasking the HBA sends 0.
uint32_t driverMaskWord(uint32_t maskWord) {
  const uint32_t mask = maskWord & kMaskBit;
  switch (maskWord & kLevelBits) {
    case ZDL_LUNMASK_LEVEL_LUN:
      return mask | 2;
    case ZDL_LUNMASK_LEVEL_TARGET:
      return mask | 1;
    case ZDL_LUNMASK_LEVEL_HBA:
      return mask;
    default:
      return maskWord & ~kMaskBit;
  }
}

// pathId and targetId are written only on success. Status 16 is a bad board, 2 a port driver
// board, 9 no memory and 1 a failed lookup or a node that doesn't exist.
uint32_t inquireScsiId(uint32_t board, const uint8_t* targetWwpn, uint32_t& pathId, uint32_t& targetId) {
  if (!validBoard(board)) return 16;
  if (isPortDriverBoard(board)) return 2;
  Request r(nodes::kScsiIdRequestSize, cc::kInquireScsiId);
  if (!r.ok()) return 9;
  nodes::ScsiId id;
  if (!nodes::inquireScsiId(board, 0, targetWwpn, nodes::kSelectorByWwpn, r, id)) return 1;
  // The lookup can succeed for a node that is not there, so its state is tested before the address
  // is used.
  if (!(id.nodeState & nodes::kStateExists)) {
    ZdlTrace("IOCTL_ZK7300_INQUIRE_SCSIID I/O Failed, node state %lx\n", static_cast<unsigned long>(id.nodeState));
    return 1;
  }
  pathId = id.pathId;
  targetId = id.targetId;
  return 0;
}

// On entry list->count is the room in the caller's array, on return the number of LUNs the driver
// reported. A failure or a refusal leaves the list untouched.
uint32_t driverLunList(uint32_t board, const uint8_t* targetWwpn, ZDL_LunList* list) {
  Request r(lunlist::kListSize, kInquireLunList);
  if (!r.ok()) return 14;
  if (uint32_t st = sendLunList(board, targetWwpn, kMaxLuns, r)) return st;
  if (r.returnCode() != 0) return lunListStatus(r.returnCode());
  const uint32_t reported = r.u32(lunlist::kOffCount);
  const uint32_t room = (r.size() - lunlist::kOffEntries) / lunlist::kEntryBytes;
  // Three limits apply: what the driver reports, what the caller has room for, and the (6184 - 40)
  // / 24 = 256 entries that the answer can hold. The last one keeps the reads inside the buffer
  // whatever count comes back.
  const uint32_t n = std::min({reported, list->count, room});
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* e = r.data() + lunlist::kOffEntries + i * lunlist::kEntryBytes;
    ZDL_LunEntry& out = list->entries[i];
    out.lunWord0 = plat::LoadU32(e, lunlist::kEntryLunWord0);
    out.lunWord1 = plat::LoadU32(e, lunlist::kEntryLunWord1);
    out.osLun = plat::LoadU16(e, lunlist::kEntryOsLun);
    out.state = e[lunlist::kEntryState] & 0x1;
    out.unmask = e[lunlist::kEntryUnmask];
    if (i < lunlist::kTracedEntries)
      ZdlTrace("osLun=%x State=%x %x unMask=%x\n", out.osLun, out.state, e[lunlist::kEntryState], out.unmask);
  }
  // The room must be read before count is replaced. With room for 10 and 12 reported, ten entries
  // are filled, the count becomes 12 and the result is 7.
  const uint32_t capacity = list->count;
  list->count = reported;
  return reported > capacity ? 7 : 0;
}

}  // namespace zdl::lunmask

using namespace zdl;
using namespace zdl::lunmask;

KVT_EXPORT uint32_t ZDL_GetLunList(uint32_t board, const uint8_t* targetWwpn, uint32_t option, ZDL_LunList* list) {
  if (!validBoard(board)) return 1;
  if (!targetWwpn || !list) return 1;
  ZdlTrace("ZDL_GetLunList:, board=%d\n", board);
  traceTarget("GetLunList: option=%x target=%x.%x.%x.%x.%x.%x.%x.%x\n", option, targetWwpn);
  if (option == ZDL_LUNMASK_REGISTRY) {
    // RegisterCmd replaces list->count with the number stored, which can exceed the array. The
    // trace loop below needs the old value to stay within the entries that were filled.
    const uint32_t capacity = list->count;
    StoreRequest r;
    r.command = kReadLunList;
    r.target = targetWwpn;
    r.list = list;
    const uint32_t st = RegisterCmd(board, r);
    if (st == 0 || st == 7)
      for (uint32_t i = 0; i < std::min(list->count, capacity); ++i)
        ZdlTrace("osLun=%x State=%x unMask=%x\n", list->entries[i].osLun, list->entries[i].state,
                 list->entries[i].unmask);
    return st;
  }
  if (option != ZDL_LUNMASK_DRIVER) return 2;
  return driverLunList(board, targetWwpn, list);
}

// The registry goes first and the driver second. With ZDL_LUNMASK_BOTH, a registry failure ends
// the call before the driver is touched, and a driver failure puts the registry back from the
// snapshot.
KVT_EXPORT uint32_t ZDL_SetLunMask(uint32_t board, const uint8_t* targetWwpn, uint32_t type, uint32_t firstLun,
                                   uint32_t count, uint32_t maskWord) {
  if (!validBoard(board)) return 1;
  if (!targetWwpn) return 1;
  ZdlTrace("ZDL_SetLunMask:, board=%d\n", board);
  const uint8_t* w = targetWwpn;
  ZdlTrace("SetLunMask: lun=%x cnt=%x maskFlag=%x target=%x.%x.%x.%x.%x.%x.%x.%x\n", firstLun, count, maskWord, w[0],
           w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
  // The sum is taken in 64 bits so that a large firstLun cannot wrap round to a small number. 250
  // + 5 = 255 passes; 250 + 6 = 256 is refused.
  if (uint64_t{firstLun} + count >= kLunRangeEnd) return 2;
  if (type > ZDL_LUNMASK_BOTH) return 2;

  // A mask the driver then refuses is taken back out of the store: both
  // places keep what they held.
  TargetSnapshot before;
  // The snapshot has to be taken before RegisterCmd writes, since it records which keys and values
  // were there.
  if (type == ZDL_LUNMASK_BOTH) before = snapshotTarget(board, targetWwpn);
  if (type == ZDL_LUNMASK_REGISTRY || type == ZDL_LUNMASK_BOTH) {
    StoreRequest r;
    r.command = kSetMask;
    r.target = targetWwpn;
    r.firstLun = firstLun;
    r.count = count;
    r.maskWord = maskWord;
    const uint32_t registryResult = RegisterCmd(board, r);
    // A mask the store could not keep is not set in the driver either: a
    // failed call leaves both as they were.
    if (type == ZDL_LUNMASK_REGISTRY || registryResult != 0) return registryResult;
  }

  uint32_t pathId = 0, targetId = 0;
  uint32_t driverResult = 0;
  if (inquireScsiId(board, targetWwpn, pathId, targetId) != 0) {
    driverResult = 5;
  } else if (Request m(masking::kSize, kMultiLunMasking); !m.ok()) {
    driverResult = 14;
  } else {
    m.setU32(masking::kOffPathId, pathId);
    m.setU32(masking::kOffTargetId, targetId);
    m.setU32(masking::kOffFirstLun, firstLun);
    m.setU32(masking::kOffCount, count);
    // The registry was given the callers' mask word as it is; the driver needs its own numbering
    // of the levels.
    m.setU32(masking::kOffMaskWord, driverMaskWord(maskWord));
    if (!m.send(boardEntry(board).scsiHandle)) {
      ZdlTrace("IOCTL_ZKX900_MULTI_LUNMASKING I/O Failed Error=0x%x\n", plat::lastError());
      driverResult = 1;
    } else {
      ZdlTrace("SetLunMask: ReturnCode=%x\n", m.returnCode());
      // Each refusal by the driver is returned as 2; its own code appears only in the trace.
      driverResult = m.returnCode() != 0 ? 2 : 0;
    }
  }
  // Getting here with ZDL_LUNMASK_BOTH means that the registry write succeeded, so there is
  // something to take back.
  if (type == ZDL_LUNMASK_BOTH && driverResult != 0) restoreTarget(board, targetWwpn, before);
  return driverResult;
}

KVT_EXPORT uint32_t ZDL_GetLunUnMaskbyHBA(uint32_t board, uint32_t option, uint32_t* flag) {
  if (!validBoard(board)) return 1;
  if (!flag) return 1;
  ZdlTrace("GetLunUnMaskByHBA: board=%x option=%x\n", board, option);
  if (option == ZDL_LUNMASK_REGISTRY) {
    // This starts at 0 because RegisterCmd writes it only when a flag is stored. A missing flag
    // thus gives status 3 with *flag 0, and an unmasked HBA gives 4, which is reported as 1.
    uint32_t found = 0;
    StoreRequest r;
    r.command = kReadHbaFlag;
    r.flag = &found;
    const uint32_t st = RegisterCmd(board, r);
    *flag = found != 0 ? 1 : 0;
    ZdlTrace("GetLunUnMaskbyHBA: status=%x flag=%x\n", st, *flag);
    return st;
  }
  if (option != ZDL_LUNMASK_DRIVER) return 2;
  // The HBA's flags stand outside the node entries, so room for one node is enough. nodeList
  // checks that the buffer was allocated.
  Request r(kNodeListBase + nodes::kEntryBytes, cc::kInquireNodeList);
  const uint32_t st = nodeList(board, 1, r);
  *flag = st == 0 && (r.u16(nodes::kOffFlags) & kHbaUnmaskedFlag) ? 1 : 0;
  ZdlTrace("GetLunUnMaskbyHBA: status=%x HBA flag=%x\n", st, *flag);
  return st;
}

KVT_EXPORT uint32_t ZDL_GetLunUnMaskbyTarget(uint32_t board, const uint8_t* targetWwpn, uint32_t option,
                                             uint32_t* flag) {
  if (!validBoard(board)) return 1;
  if (!targetWwpn || !flag) return 1;
  ZdlTrace("ZDL_GetLunUnMaskbyTarget:, board=%d\n", board);
  traceTarget("GetLunUnMaskbyTarget: option=%x target=%x.%x.%x.%x.%x.%x.%x.%x\n", option, targetWwpn);
  uint32_t st = 0;
  if (option == ZDL_LUNMASK_REGISTRY) {
    uint32_t found = 0;
    StoreRequest r;
    r.command = kReadTargetFlag;
    r.target = targetWwpn;
    r.flag = &found;
    st = RegisterCmd(board, r);
    *flag = found != 0 ? 1 : 0;
  } else if (option == ZDL_LUNMASK_DRIVER) {
    // One entry is asked for: the answer is taken from the unmask byte of the first LUN listed.
    Request r(lunlist::kOneEntrySize, kInquireLunList);
    if (!r.ok()) return 14;
    st = sendLunList(board, targetWwpn, 1, r);
    // *flag is left as it was on this and the other driver failures, so callers should read it
    // only when the status is 0.
    if (st != 0) return st;
    // A refusal is not an answer about the target's mask.
    if (r.returnCode() != 0) return lunListStatus(r.returnCode());
    *flag = r.data()[lunlist::kOffEntries + lunlist::kEntryUnmask] == lunlist::kTargetUnmasked ? 1 : 0;
  } else {
    return 2;
  }
  ZdlTrace("GetLunUnMaskbyTarget: flag=%x\n", *flag);
  return st;
}

// The request carries no parameters beyond what Request sets up, as the rescan covers the whole
// bus of the board. A return code of 1 from the driver reaches the caller as 3.
KVT_EXPORT uint32_t ZDL_RescanLUNs(uint32_t board) {
  if (!validBoard(board)) return 16;
  ZdlTrace("ZDL_RescanLUNs:, board=%d\n", board);
  Request r(kRescanSize, kRescanBus);
  if (!r.ok()) return 14;
  if (!r.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("IOCTL_SCSI_RESCAN_BUS I/O Failed Error=0x%x\n", plat::lastError());
    return 1;
  }
  // A refused rescan did not happen.
  return lunListStatus(r.returnCode());
}

KVT_EXPORT uint32_t ZDL_MoveRegLUNMask(uint32_t board, uint32_t source, uint32_t destination) {
  ZdlTrace("MoveRegLUNMask: board=%d, source=%x dest=%x\n", board, source, destination);
  if (!validBoard(board)) return 16;
  // Keys whose node lies beyond the first 512 find no match in moveLunMaskInfo and are not copied.
  constexpr uint16_t kNodes = 512;
  Request r(kNodeListBase + size_t{nodes::kEntryBytes} * kNodes, cc::kInquireNodeList);
  if (!r.ok()) return 14;
  // The node list is what links a port's WWPN, WWNN and D_ID, so without it no key could be
  // renamed and the registry is left alone.
  if (const uint32_t st = nodeList(board, kNodes, r)) return st;
  const std::vector<nodes::Node> found = nodes::nodesOf(r);
  StoreRequest move;
  move.command = kMoveKeys;
  move.source = source;
  move.destination = destination;
  // Only the address is handed over, so the list must live until RegisterCmd returns.
  move.nodes = &found;
  return RegisterCmd(board, move);
}
