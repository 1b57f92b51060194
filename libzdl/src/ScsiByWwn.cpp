// Remote targets from a local port named by WWPN (the physical port or one
// of its virtual ports): the node list, the SCSI address of a remote port,
// the FCP target mapping, and READ CAPACITY (10), REPORT LUNS and INQUIRY
// sent through the driver's SCSI pass-through.
#include <algorithm>
#include <cstring>

#include "Boards.h"
#include "RemoteNodes.h"
#include "Request.h"
#include "Trace.h"
#include "VirtualPorts.h"
#include "plat/export.h"
#include "plat/types.h"

namespace zdl {

namespace {

constexpr uint32_t kNodeListRequestSize = 18464;  // room for 512 nodes
constexpr uint32_t kMaxNodeInfoCapacity = 512;

namespace mapping {
constexpr uint32_t kOffWwpn = 28;
constexpr uint32_t kOffCount = 36;
constexpr uint32_t kOffEntries = 44;
constexpr uint32_t kEntryBytes = sizeof(ZDL_FcpMappingEntry);
}  // namespace mapping

// SCSI pass-through (0x8000011D), addressed by path and target id.
namespace pass {
constexpr uint32_t kOffPathId = 28;
constexpr uint32_t kOffTargetId = 32;
constexpr uint32_t kOffLun = 36;
constexpr uint32_t kOffCdbLength = 40;
constexpr uint32_t kOffSenseLength = 41;
constexpr uint32_t kOffDataIn = 42;
constexpr uint32_t kOffTransferLength = 44;
constexpr uint32_t kOffCdb = 48;
constexpr uint32_t kOffData = 64;
constexpr uint32_t kBase = 68;
constexpr uint32_t kPassSenseValid = 0x80;
constexpr uint32_t kPassDataOverrun = 0x12;
}  // namespace pass

struct ScsiCommand {
  const char* name;
  uint8_t cdbLength;
  uint8_t cdb[16];
  uint32_t lun;
  bool inquiry;  // INQUIRY maps the driver's statuses more strictly
};

// The pass-through's driver status (sense bit removed) as the result of a
// command; 'senseValid' tells whether the driver supplied sense data.
uint32_t passThroughResult(uint32_t status, bool senseValid, bool inquiry) {
  switch (status) {
    case 1:
    case pass::kPassDataOverrun:
      return 0;
    case 2:
    case 4:
    case 8:
    case 10:
      return inquiry || senseValid ? 1 : 0;
    case 7:
    case 32:
    case 33:
      return 5;
    case 21:
      return 7;
    default:
      return inquiry ? 1 : 0;
  }
}

// The checks every export starts with: 0 and the local port's bits, or the
// result.
uint32_t startByWwn(uint32_t board, uint32_t badBoard, const uint8_t* localWwpn, uint32_t* bits) {
  if (!validBoard(board)) return badBoard;
  if (isPortDriverBoard(board)) return 2;
  if (!localWwpn) return 1;
  return vport::localPortBits(board, localWwpn, bits);
}

uint32_t sendScsiByWwn(uint32_t board, const uint8_t* localWwpn, const uint8_t* targetWwpn, const ScsiCommand& cmd,
                       uint8_t* response, uint32_t* responseLength, uint8_t* sense, uint32_t* senseLength) {
  ZdlTrace("%s: board=%x\n", cmd.name, board);
  uint32_t bits = 0;
  if (uint32_t sts = startByWwn(board, 3, localWwpn, &bits)) return sts;
  if (!targetWwpn || !responseLength || !senseLength) return 1;
  const uint32_t respLen = *responseLength;
  const uint8_t senseLen = static_cast<uint8_t>(*senseLength);  // a byte on the wire
  if ((respLen > 0 && !response) || (senseLen > 0 && !sense)) return 1;

  // One buffer serves the SCSI-id inquiry and then the command.
  Request r(std::max<size_t>(size_t{senseLen} + respLen + pass::kBase, nodes::kScsiIdRequestSize),
            cc::kInquireScsiId);
  if (!r.ok()) return 17;
  nodes::ScsiId id;
  if (!nodes::inquireScsiId(board, bits, targetWwpn, nodes::kSelectorByWwpn, r, id)) return 1;
  if (!(id.nodeState & nodes::kStateExists)) {
    ZdlTrace("%s: no such target, node state %x\n", cmd.name, id.nodeState);
    return 1;
  }

  r.reuse(cc::kScsiPassThrough);
  uint8_t* b = r.data();
  r.setU32(pass::kOffPathId, id.pathId);
  r.setU32(pass::kOffTargetId, id.targetId);
  r.setU32(pass::kOffLun, cmd.lun);
  b[pass::kOffCdbLength] = cmd.cdbLength;
  b[pass::kOffSenseLength] = senseLen;
  b[pass::kOffDataIn] = 1;
  r.setU32(pass::kOffTransferLength, respLen);
  std::memcpy(b + pass::kOffCdb, cmd.cdb, sizeof cmd.cdb);
  if (!r.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("%s: SCSI pass-through Failed Error=0x%x\n", cmd.name, plat::lastError());
    return 1;
  }

  const uint32_t rc = r.returnCode();
  const uint32_t status = rc & ~pass::kPassSenseValid;
  const bool senseValid = (rc & pass::kPassSenseValid) != 0;
  const uint32_t result = passThroughResult(status, senseValid, cmd.inquiry);
  const uint8_t answeredSense = std::min<uint8_t>(b[pass::kOffSenseLength], senseLen);
  ZdlTrace("%s: status=%x result=%x\n", cmd.name, rc, result);
  if (senseValid && (status == 2 || status == 4 || status == 8 || status == 10)) {
    std::memcpy(sense, b + pass::kOffData + respLen, answeredSense);
    *senseLength = answeredSense;
  }
  if (result != 0) return result;

  const uint32_t transferred = std::min(r.u32(pass::kOffTransferLength), respLen);
  const bool shortTransfer = rc == pass::kPassDataOverrun;
  if (respLen > 0) std::memcpy(response, b + pass::kOffData, shortTransfer ? transferred : respLen);
  // The lengths tell the caller what arrived.
  *responseLength = transferred;
  *senseLength = answeredSense;
  return shortTransfer ? 18 : 0;
}

}  // namespace

}  // namespace zdl

using namespace zdl;

KVT_EXPORT uint32_t ZDL_GetAllNodeInfoByWWN(uint32_t board, const uint8_t* localWwpn, ZDL_NodeInfoList* list) {
  ZdlTrace("ZDL_GetAllNodeInfoByWWN: board=%x\n", board);
  if (!validBoard(board)) return 1;
  if (isPortDriverBoard(board)) return 2;
  if (!list || !localWwpn) return 1;
  const uint32_t capacity = list->count;
  if (capacity > kMaxNodeInfoCapacity) return 7;
  uint32_t bits = 0;
  if (uint32_t sts = vport::localPortBits(board, localWwpn, &bits)) return sts;
  Request r(kNodeListRequestSize, cc::kInquireNodeList);
  if (!r.ok()) return 17;
  if (!nodes::inquireNodeList(board, bits, static_cast<uint16_t>(capacity), r)) return 1;
  const uint32_t listFlags = r.u16(nodes::kOffFlags);
  std::vector<nodes::Node> found = nodes::nodesOf(r);
  list->count = r.u16(nodes::kOffCount);
  for (uint32_t i = 0; i < std::min<size_t>(capacity, found.size()); ++i) {
    ZDL_NodeInfoEntry& e = list->entries[i];
    e.listFlags = listFlags;
    e.scsiTargetId = found[i].targetId;
    e.lun = found[i].lun;
    e.fcId = found[i].fcId;
    std::memcpy(e.nodeWwn, found[i].nodeWwn, 8);
    std::memcpy(e.portWwn, found[i].portWwn, 8);
    e.nodeState = found[i].flags;
  }
  return r.returnCode();
}

KVT_EXPORT uint32_t ZDL_GetScsiID(uint32_t board, const uint8_t* localWwpn, ZDL_ScsiIdQuery* query) {
  ZdlTrace("ZDL_GetScsiID: board=%x\n", board);
  uint32_t bits = 0;
  if (uint32_t sts = startByWwn(board, 3, localWwpn, &bits)) return sts;
  if (!query) return 1;
  Request r(nodes::kScsiIdRequestSize, cc::kInquireScsiId);
  if (!r.ok()) return 17;
  nodes::ScsiId id;
  if (!nodes::inquireScsiId(board, bits, query->wwpn, query->selector, r, id)) return 1;
  // The node state decides; the ReturnCode is not examined.
  if (!(id.nodeState & nodes::kStateExists)) return 5;
  if (id.nodeState & nodes::kStateLinkDown) return 7;
  if (!(id.nodeState & nodes::kStateReady)) return 1;
  query->pathId = id.pathId;
  query->targetId = id.targetId;
  return 0;
}

KVT_EXPORT uint32_t ZDL_GetFcpTargetMappingByWWN(uint32_t board, const uint8_t* localWwpn,
                                                 ZDL_FcpTargetMapping* target) {
  ZdlTrace("ZDL_GetFcpTargetMappingByWWN: board=%x\n", board);
  uint32_t bits = 0;
  if (uint32_t sts = startByWwn(board, 1, localWwpn, &bits)) return sts;
  if (!target) return 1;
  const uint32_t capacity = target->count;
  // Sized for one entry when the caller only asks how many there are.
  Request r(mapping::kOffEntries + size_t{mapping::kEntryBytes} * std::max(capacity, 1u), cc::kFcpTargetMapping | bits);
  if (!r.ok()) return 17;
  std::memcpy(r.data() + mapping::kOffWwpn, localWwpn, 8);
  r.setU32(mapping::kOffCount, std::max(capacity, 1u));
  if (!r.send(boardEntry(board).scsiHandle)) return 1;
  const uint32_t rc = r.returnCode();
  const uint32_t count = r.u32(mapping::kOffCount);
  if (rc != 0 && rc != 7 && count == 0) return rc;
  target->count = count;
  const uint32_t n = std::min({capacity, count, std::max(capacity, 1u)});
  if (n > 0) std::memcpy(target->entries, r.data() + mapping::kOffEntries, size_t{n} * mapping::kEntryBytes);
  return rc;
}

KVT_EXPORT uint32_t ZDL_SendReadCapacityByWWN(uint32_t board, const uint8_t* localWwpn, const uint8_t* targetWwpn,
                                              uint32_t lun, uint8_t* response, uint32_t* responseLength,
                                              uint8_t* sense, uint32_t* senseLength) {
  ScsiCommand cmd{"ZDL_SendReadCapacityByWWN", 10, {0x25, static_cast<uint8_t>((lun & 7) << 5)}, lun, false};
  return sendScsiByWwn(board, localWwpn, targetWwpn, cmd, response, responseLength, sense, senseLength);
}

KVT_EXPORT uint32_t ZDL_SendReportLUNsByWWN(uint32_t board, const uint8_t* localWwpn, const uint8_t* targetWwpn,
                                            uint8_t* response, uint32_t* responseLength, uint8_t* sense,
                                            uint32_t* senseLength) {
  const uint32_t len = responseLength ? *responseLength : 0;
  ScsiCommand cmd{"ZDL_SendReportLUNsByWWN", 12, {0xA0}, 0, false};
  cmd.cdb[6] = static_cast<uint8_t>(len >> 24);
  cmd.cdb[7] = static_cast<uint8_t>(len >> 16);
  cmd.cdb[8] = static_cast<uint8_t>(len >> 8);
  cmd.cdb[9] = static_cast<uint8_t>(len);
  return sendScsiByWwn(board, localWwpn, targetWwpn, cmd, response, responseLength, sense, senseLength);
}

KVT_EXPORT uint32_t ZDL_SendScsiInquiryByWWN(uint32_t board, const uint8_t* localWwpn, const uint8_t* targetWwpn,
                                             uint64_t fcpLun, uint32_t evpd, uint32_t pageCode, uint8_t* response,
                                             uint32_t* responseLength, uint8_t* sense, uint32_t* senseLength) {
  uint8_t lunBytes[8];
  std::memcpy(lunBytes, &fcpLun, 8);
  const uint32_t len = responseLength ? *responseLength : 0;
  // The LUN of single-level addressing is byte 1 of the FCP LUN; an
  // allocation length of 256 goes out as 0.
  ScsiCommand cmd{"ZDL_SendScsiInquiryByWWN",
                  6,
                  {0x12, static_cast<uint8_t>(evpd), static_cast<uint8_t>(pageCode), 0, static_cast<uint8_t>(len), 0},
                  lunBytes[1],
                  true};
  return sendScsiByWwn(board, localWwpn, targetWwpn, cmd, response, responseLength, sense, senseLength);
}
