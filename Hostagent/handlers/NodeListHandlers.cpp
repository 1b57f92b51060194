// The lists of a remote client's host walk: the port WWNs of every local
// board (0x0182), with which a client lists the ports of this host before
// asking for each port's attributes, and the node (target) list of a port
// in chunks (0x0178, 0x017C).
#include <algorithm>
#include <vector>

#include "access/DriverBindings.h"
#include "api/LocalGates.h"
#include "api/LocalOperations.h"
#include "api/PortCore.h"
#include "base/Trace.h"
#include "handlers/EntryPages.h"
#include "handlers/Handlers.h"
#include "handlers/TracedList.h"
#include "plat/bytes.h"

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

// The node lists: 568-byte entries after the count and a reserved word.
constexpr uint32_t kNodeEntryBytes = sizeof(RM_NodeInfoEntry);
constexpr uint32_t kNodeListHeader = 8;
constexpr uint32_t kFirstCapacity = 20;
constexpr int kNodeListId = 7;
constexpr uint8_t kVendorNoMemory = 254;
constexpr uint32_t kNodeReplyHeader = kPageHeader;
constexpr uint32_t kNodeCountReplySize = kPageCountReplySize;
constexpr uint32_t kNodeRejectSize = kPageRejectSize;
constexpr ReplyWordField kLastFlag{108};
constexpr ReplyWordField kEntriesInReply{112};
constexpr ReplyNetworkWordField kTotal{120};

struct NodeListRequest {
  bool entries;         // control bit 0: entries, else the total only
  uint32_t first;       // first entry index
  const uint8_t* wwn;
  const uint8_t* host;  // the request's host address
  bool version2;        // 0x017C: flags in the client's order, total and pages from the level-1 list
};

void LogNodes(const char* format, uint32_t count) {
  if (core::LogOn(core::kLogGeneral)) core::LogPrintf(core::RmLogFile.load(), format, static_cast<unsigned long>(count));
}

// The flags of a version-2 reply stay in the client's (little-endian) order.
void PutFlag(ReplyWriter& reply, const NodeListRequest& r, ReplyWordField field, uint32_t value) {
  if (!r.version2) return void(reply.Put(field, value));
  uint8_t bytes[4];
  plat::StoreU32(bytes, 0, value);
  reply.PutBytes(field.offset, bytes, 4);
}

std::vector<uint8_t> NodeList(uint32_t capacity) {
  std::vector<uint8_t> list(kNodeListHeader + size_t{kNodeEntryBytes} * capacity, 0);
  plat::StoreU32(list.data(), 0, capacity);
  return list;
}

void AnswerNodeList(AgentRequest& request, const NodeListRequest& r) {
  request.TraceEntry("EPT: ProcessCmdGani: ");
  ReplyWriter& reply = request.Accept();
  reply.SetSize(kPresetReplySize);
  if (r.wwn == nullptr) return;
  const api::AdapterHandle adapter(r.wwn);
  if (!adapter.Opened()) return;  // no data: the client reads bad data
  const api::PortCore& core = api::Core();
  auto asList = [](std::vector<uint8_t>& list) { return reinterpret_cast<RM_NodeInfoList*>(list.data()); };

  if (!r.entries) {
    std::vector<uint8_t> list = NodeList(0);
    const uint32_t status = r.version2 ? core.nodeInfoList(r.wwn, adapter.Get(), 1, asList(list))
                                       : core.allNodeInfo(r.wwn, adapter.Get(), asList(list));
    if (status != 0 && status != kStatusMoreData) {
      reply.SetSize(kNodeRejectSize);
      return reply.Reject(remote::kCtRejectVendor, 0, static_cast<uint8_t>(status));
    }
    const uint32_t count = plat::LoadU32(list.data(), 0);
    if (count == 0) LogNodes("\nGANI: nNumMappingEntries=%08lx - LAST_ENTRY set", count);
    reply.Put(kTotal, count);
    PutFlag(reply, r, kEntriesInReply, 0);
    PutFlag(reply, r, kLastFlag, count == 0 ? 1 : 0);
    reply.SetSize(kNodeCountReplySize);
    return;
  }

  // One driver call, and a second when the list grew past the first room.
  TracedList list(kNodeListId, "GANI");
  uint32_t capacity = kFirstCapacity;
  uint32_t status = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!list.Allocate(kNodeListHeader + size_t{kNodeEntryBytes} * capacity)) {
      reply.SetSize(kNodeRejectSize);
      return reply.Reject(remote::kCtRejectVendor, 0, kVendorNoMemory);
    }
    plat::StoreU32(list.data(), 0, capacity);
    LogNodes("\nGANI: nNumMappingEntries=%08lx", capacity);
    // The pages come from the list the total was counted in: on a port
    // that sees NVMe target ports the level-1 list holds the SCSI targets
    // only, and pages of every node would bring the client more entries
    // than the total it was told (bad data for the whole listing).
    auto* nodes = reinterpret_cast<RM_NodeInfoList*>(list.data());
    status =
        r.version2 ? core.nodeInfoList(r.wwn, adapter.Get(), 1, nodes) : core.allNodeInfo(r.wwn, adapter.Get(), nodes);
    capacity = plat::LoadU32(list.data(), 0);
    if (status != kStatusMoreData) break;
  }
  if (status != 0) {
    reply.SetSize(kNodeRejectSize);
    return reply.Reject(remote::kCtRejectVendor, 0, static_cast<uint8_t>(status));
  }
  // Never more entries than the list holds, nor than fit the reply.
  const uint32_t held = static_cast<uint32_t>((list.size() - kNodeListHeader) / kNodeEntryBytes);
  const uint32_t total = std::min(plat::LoadU32(list.data(), 0), held);
  const uint32_t returned = EntriesInPage(total, r.first, r.host, reply.Capacity(), kNodeEntryBytes);
  // 'first' is the client's: the entries are addressed only when some are sent.
  if (uint8_t* out = returned > 0 ? reply.At(kNodeReplyHeader, returned * kNodeEntryBytes) : nullptr)
    kvtaccess::SwapBindingData(out, list.data() + kNodeListHeader + size_t{kNodeEntryBytes} * r.first,
                               returned * kNodeEntryBytes);
  PutFlag(reply, r, kEntriesInReply, returned);
  PutFlag(reply, r, kLastFlag, r.first + returned >= total ? 1 : 0);
  reply.SetSize(returned == 0 ? kNodeCountReplySize : kNodeReplyHeader + returned * kNodeEntryBytes);
}

}  // namespace

void ProcessCmdGani(AgentRequest& request) {
  const RequestView& p = request.payload();
  const uint8_t* host = p.Read(BytesField{24, 1});
  AnswerNodeList(request, {(p.Read(WordField{4}).value_or(0) & 1) != 0, p.Read(WordField{8}).value_or(0),
                           p.Read(WwnField{16}), host, false});
}

// The control word and the index travel in the client's order here.
void ProcessCmdGani2(AgentRequest& request) {
  const RequestView& p = request.payload();
  const uint8_t* words = p.Read(BytesField{4, 8});
  const uint8_t* host = p.Read(BytesField{28, 1});
  const uint32_t control = words != nullptr ? plat::LoadU32(words, 0) : 0;
  const uint32_t first = words != nullptr ? plat::LoadU32(words, 4) : 0;
  AnswerNodeList(request, {(control & 1) != 0, first, p.Read(WwnField{20}), host,
                           true});
}

// Every local port's WWN. A failure of the local list (191 beyond 256
// boards, 8 without memory, the board list's own status) is a reject with
// vendor-unique code 254 (108 bytes); no port gives count 0 and 112 bytes.
void ProcessCmdGana(AgentRequest& request) {
  request.TraceCall("\nEPT: ProcessCmdGana: pCmd=%08lx, cSize=%08lx, pRsp=%08lx, rSize=%08lx, rSizeAct=%08lx");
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
