#include "RemoteNodes.h"

#include <algorithm>
#include <cstring>

#include "Boards.h"
#include "Trace.h"
#include "plat/types.h"

namespace zdl::nodes {

bool inquireNodeList(uint32_t board, uint32_t vpBits, uint16_t capacity, Request& r) {
  r.reuse(cc::kInquireNodeList | vpBits);
  plat::StoreU16(r.data(), kOffCount, capacity);
  ZdlTrace("inquireNodeList: nodeCnt=%x\n", capacity);
  if (!r.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("IOCTL_ZKX900_INQUIRE_NODELIST I/O Failed Error=0x%x\n", plat::lastError());
    return false;
  }
  // The count, then the four bytes of the head the caller receives.
  const uint8_t* head = r.data() + kOffCount;
  ZdlTrace("inquireNodeList rcvNodeCnt=0x%x flag=%x %x %x %x\n", r.u16(kOffCount), head[0], head[1], head[2], head[3]);
  return true;
}

std::vector<Node> nodesOf(const Request& r) {
  const uint32_t room = r.size() > kOffEntries ? (r.size() - kOffEntries) / kEntryBytes : 0;
  const uint32_t n = std::min<uint32_t>(r.u16(kOffCount), room);
  std::vector<Node> out(n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* e = r.data() + kOffEntries + i * kEntryBytes;
    Node& node = out[i];
    node.targetId = plat::LoadU32(e, kEntryTargetId);
    node.lun = plat::LoadU32(e, kEntryLun);
    node.flags = plat::LoadU32(e, kEntryFlags);
    node.fcId = plat::LoadU32(e, kEntryFcId);
    std::memcpy(node.nodeWwn, e + kEntryNodeWwn, 8);
    std::memcpy(node.portWwn, e + kEntryPortWwn, 8);
  }
  return out;
}

bool nodeListWithRetry(uint32_t board, uint16_t capacity, uint32_t base, uint32_t perNode, std::vector<Node>& out) {
  uint16_t asked = capacity;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // At least the count and flags words, whatever the caller's sizes.
    Request r(std::max<size_t>(base + size_t{perNode} * asked, kOffEntries), cc::kInquireNodeList);
    if (!r.ok() || !inquireNodeList(board, 0, asked, r)) return false;
    const uint16_t reported = r.u16(kOffCount);
    out = nodesOf(r);
    if (out.size() > asked) out.resize(asked);
    if (reported <= asked) break;
    asked = reported;
  }
  return true;
}

bool inquireScsiId(uint32_t board, uint32_t vpBits, const uint8_t* remoteWwpn, uint32_t selector, Request& r,
                   ScsiId& out) {
  r.reuse(cc::kInquireScsiId | vpBits);
  std::memcpy(r.data() + kOffScsiIdWwpn, remoteWwpn, 8);
  r.setU32(kOffNodeState, selector);
  if (!r.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("IOCTL_ZK7300_INQUIRE_SCSIID I/O Failed Error=0x%x\n", plat::lastError());
    return false;
  }
  out.pathId = r.u32(kOffPathId);
  out.targetId = r.u32(kOffTargetId);
  out.nodeState = r.u32(kOffNodeState);
  return true;
}

}  // namespace zdl::nodes
