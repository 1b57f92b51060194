// The lists of a remote client's host walk: the port WWNs of every local
// board (0x0182), with which a client lists the ports of this host before
// asking for each port's attributes.
#include <algorithm>

#include "api/LocalOperations.h"
#include "base/Trace.h"
#include "handlers/Handlers.h"

namespace agent {
namespace {

// 0x0182: the request's host address (payload 16) is not read. The reply
// is the local list as the local layer writes it (count, a reserved word,
// the WWNs), its count converted.
constexpr uint32_t kNodeCapacity = 256;
constexpr ReplyNetworkWordField kNodeCount{108};
constexpr uint32_t kNodeWwnsOffset = 116;
constexpr uint32_t kEmptyNodeListReplySize = 112;
constexpr uint8_t kVendorNodeListFailed = 254;

// A node-address list with room for kNodeCapacity WWNs.
struct NodeAddrRoom {
  RM_NodeAddrList list;
  HBA_WWN more[kNodeCapacity - 1];
};

}  // namespace

// Every local port's WWN. A failure of the local list (191 beyond 256
// boards, 8 without memory, the board list's own status) is a reject with
// vendor-unique code 254 (108 bytes); no port gives count 0 and 112 bytes.
void ProcessCmdGana(AgentRequest& request) {
  request.TraceCall("EPT: ProcessCmdGana");
  ReplyWriter& reply = request.Accept();
  NodeAddrRoom room{};
  room.list.Count = kNodeCapacity;
  if (api::Local().getAllNodeAddr(&room.list) != 0) {
    reply.Reject(remote::kCtRejectVendor, 0, kVendorNodeListFailed);
    reply.SetSize(kPresetReplySize);
    return;
  }
  const uint32_t count = std::min(room.list.Count, kNodeCapacity);
  if (core::LogOn(core::kLogGeneral))
    core::LogPrintf(core::RmLogFile.load(), "\nGANA: nNumMappingEntries=%08lx", static_cast<unsigned long>(count));
  reply.Put(kNodeCount, count);
  reply.PutBytes(kNodeWwnsOffset, room.list.Wwn, count * sizeof(HBA_WWN));
  reply.SetSize(count == 0 ? kEmptyNodeListReplySize : kNodeWwnsOffset + count * sizeof(HBA_WWN));
}

}  // namespace agent
