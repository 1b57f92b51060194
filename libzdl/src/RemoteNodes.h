// What a local port sees of the fabric, as the driver tells it: the node
// list and the SCSI address of one remote port. The SCSI commands by WWN,
// LUN masking, NVMe and optimized-access LUNs all ask these two requests.
#pragma once
#include <cstdint>
#include <vector>

#include "Request.h"

namespace zdl::nodes {

// IOCTL_ZKX900_INQUIRE_NODELIST: u16 count (capacity in, the driver's
// number of nodes out), u16 list flags (bit 3: the HBA is unmasked as a
// whole), then 36-byte node entries.
inline constexpr uint32_t kOffCount = 28;
inline constexpr uint32_t kOffFlags = 30;
inline constexpr uint32_t kOffEntries = 32;
inline constexpr uint32_t kEntryBytes = 36;
inline constexpr uint32_t kEntryTargetId = 4;
inline constexpr uint32_t kEntryLun = 8;
inline constexpr uint32_t kEntryFlags = 12;
inline constexpr uint32_t kEntryFcId = 16;
inline constexpr uint32_t kEntryNodeWwn = 20;
inline constexpr uint32_t kEntryPortWwn = 28;

inline constexpr uint32_t kNodeExists = 0x1;
inline constexpr uint32_t kNodeReady = 0x2;
inline constexpr uint32_t kNodeNvme = 0x40;

struct Node {
  uint32_t targetId = 0;
  uint32_t lun = 0;
  uint32_t flags = 0;
  uint32_t fcId = 0;
  uint8_t nodeWwn[8] = {};
  uint8_t portWwn[8] = {};
};

// Send the node list request in 'r' (its size chosen by the caller) with
// this capacity and the local port's virtual-port bits. False when the
// device request failed.
bool inquireNodeList(uint32_t board, uint32_t vpBits, uint16_t capacity, Request& r);
// The entries of an answered node list: the driver's count, at most what
// the request buffer holds.
std::vector<Node> nodesOf(const Request& r);
// The node list of the physical port, asked with 'capacity' and asked once
// more with the driver's count when it has more nodes; requests of
// base + perNode x capacity bytes. False when a request failed.
bool nodeListWithRetry(uint32_t board, uint16_t capacity, uint32_t base, uint32_t perNode, std::vector<Node>& out);

// IOCTL_ZK7300_INQUIRE_SCSIID: the remote port WWPN in; path id, target id
// and node state out.
inline constexpr uint32_t kScsiIdRequestSize = 48;
inline constexpr uint32_t kOffScsiIdWwpn = 28;
inline constexpr uint32_t kOffPathId = 36;
inline constexpr uint32_t kOffTargetId = 40;
inline constexpr uint32_t kOffNodeState = 44;  // the lookup selector on the way in
inline constexpr uint32_t kSelectorByWwpn = 2;
inline constexpr uint32_t kStateExists = 0x1;
inline constexpr uint32_t kStateReady = 0x2;
inline constexpr uint32_t kStateLinkDown = 0x4;

struct ScsiId {
  uint32_t pathId = 0;
  uint32_t targetId = 0;
  uint32_t nodeState = 0;
};
// Send the SCSI-id inquiry in 'r' (at least 48 bytes; it is made a fresh
// request first). False when the device request failed.
bool inquireScsiId(uint32_t board, uint32_t vpBits, const uint8_t* remoteWwpn, uint32_t selector, Request& r,
                   ScsiId& out);

}  // namespace zdl::nodes
