// What a local port sees of the fabric: the node list, the SCSI address of
// a remote port, the SCSI pass-through by path and target id, FCP commands
// by target WWPN, the FCP target mapping of a local port, and CT requests
// to the fabric's name server. Requests for a virtual port carry its index
// in the control code (RequestContext::vpIndex); the pass-through and FCP
// commands go from the physical port.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "../FabricState.h"
#include "../Faults.h"
#include "../Requests.h"
#include "../ScsiData.h"

namespace simhw {

namespace {

using namespace fabric;

constexpr uint32_t INQUIRE_SCSIID = 0x8000011B;
constexpr uint32_t SCSI_PASS_THROUGH = 0x8000011D;
constexpr uint32_t INQUIRE_NODELIST = 0x8000011E;
constexpr uint32_t FCP_COMMAND = 0x80000134;
constexpr uint32_t GET_CT_INFO = 0x80000208;
constexpr uint32_t FCP_TARGET_MAPPING = 0x8000031A;

// SCSI request statuses of the drivers (bit 0x80: sense data is valid).
constexpr uint32_t SRB_SUCCESS = 0x01;
constexpr uint32_t SRB_ERROR = 0x04;
constexpr uint32_t SRB_DATA_OVERRUN = 0x12;  // also an underrun: the length tells what arrived
constexpr uint32_t SRB_INVALID_TARGET = 0x21;
constexpr uint32_t SRB_SENSE_VALID = 0x80;
constexpr uint32_t RC_ILLEGAL_WWPN = 7;
constexpr uint32_t RC_ILLEGAL_PORT = 5;

constexpr uint32_t kNodeExists = 0x1, kNodeReady = 0x2, kNodeNvme = 0x40;
constexpr uint32_t kStateExists = 0x1, kStateReady = 0x2, kStateLinkDown = 0x4;

// The FCP targets a local port sees (none while it does not see the fabric).
std::vector<const Target*> visibleTargets(const FcPort& fc, const LocalPort& lp) {
  std::vector<const Target*> out;
  if (!lp.seesFabric) return out;
  for (const auto& t : fc.targets) out.push_back(&t);
  return out;
}

// Node list: u16 count at 28, u16 flags at 30, 36-byte entries from 32:
// target id 4, LUN 8 (the target's first LUN), flags 12, FC id 16, WWNN 20,
// WWPN 28. FCP targets first, then the NVMe target ports.
plat::Status nodeList(RequestContext& ctx) {
  if (!ctx.fits(32)) return plat::err::kInsufficientBuffer;
  const uint16_t capacity = ctx.get<uint16_t>(28);
  ctx.fields["capacity"] = capacity;
  const LocalPort lp = localPort(*ctx.fn, ctx.vpIndex);
  if (!lp.found) {
    ctx.put<uint16_t>(28, 0);
    return answered(ctx, RC_ILLEGAL_PORT);
  }
  const BoardFc board = sharedFc(*ctx.fn);  // no copy: these answers come often
  const FcPort& fc = *board;
  struct Entry {
    uint32_t targetId, lun, flags, fcId;
    Wwn wwnn, wwpn;
  };
  std::vector<Entry> nodes;
  for (const Target* t : visibleTargets(fc, lp))
    nodes.push_back({t->scsiTarget, t->luns.empty() ? 0 : static_cast<uint32_t>(t->luns[0].lun),
                     kNodeExists | kNodeReady, t->portId, t->wwnn, t->wwpn});
  if (lp.seesFabric)
    for (const auto& p : nvmeTargetPorts(fc)) nodes.push_back({0, 0, kNodeExists | kNodeReady | kNodeNvme, p.portId, p.wwnn, p.wwpn});
  const uint32_t room = (ctx.outSize - 32) / 36;
  const uint32_t n = std::min<uint32_t>({static_cast<uint32_t>(nodes.size()), capacity, room});
  for (uint32_t i = 0; i < n; ++i) {
    const size_t at = 32 + size_t{36} * i;
    ctx.put<uint32_t>(at + 4, nodes[i].targetId);
    ctx.put<uint32_t>(at + 8, nodes[i].lun);
    ctx.put<uint32_t>(at + 12, nodes[i].flags);
    ctx.put<uint32_t>(at + 16, nodes[i].fcId);
    ctx.putBytes(at + 20, nodes[i].wwnn.data(), 8);
    ctx.putBytes(at + 28, nodes[i].wwpn.data(), 8);
  }
  ctx.put<uint16_t>(28, static_cast<uint16_t>(nodes.size()));
  ctx.put<uint16_t>(30, nodeListFlagsOf(*ctx.fn));
  ctx.fields["nodes"] = nodes.size();
  return answered(ctx, 0);
}

// SCSI id of a remote port: path id 36 (bus 0), target id 40, node state 44
// (the lookup selector on the way in).
plat::Status scsiId(RequestContext& ctx) {
  if (!ctx.fits(48)) return plat::err::kInsufficientBuffer;
  const Wwn w = wwnAt(ctx, 28);
  ctx.fields["wwpn"] = wwnText(w);
  ctx.fields["selector"] = ctx.get<uint32_t>(44);
  const LocalPort lp = localPort(*ctx.fn, ctx.vpIndex);
  const BoardFc board = sharedFc(*ctx.fn);  // no copy: these answers come often
  const FcPort& fc = *board;
  uint32_t state = 0;
  ctx.put<uint32_t>(36, 0);
  ctx.put<uint32_t>(40, 0);
  if (!fc.linkUp) {
    // The driver still knows the targets it logged in to before.
    state = kStateLinkDown;
    for (const auto& t : fc.targets)
      if (t.wwpn == w) state |= kStateExists;
  } else if (lp.found) {
    for (const Target* t : visibleTargets(fc, lp)) {
      if (t->wwpn != w) continue;
      state = kStateExists | kStateReady;
      ctx.put<uint32_t>(40, t->scsiTarget);
    }
  }
  ctx.put<uint32_t>(44, state);
  return answered(ctx, lp.found ? 0 : RC_ILLEGAL_PORT);
}

// What a target answered, written into a request's data and sense areas.
struct Written {
  uint32_t status;
  uint32_t transferred;  // bytes that arrived
  uint32_t full;         // bytes the target had
  uint8_t senseLength;
};
Written putOutcome(RequestContext& ctx, const scsi::Outcome& o, size_t dataAt, uint32_t dataRoom, size_t senseAt,
                   uint8_t senseRoom) {
  if (o.checkCondition()) {
    const uint8_t n = static_cast<uint8_t>(std::min<size_t>(o.sense.size(), senseRoom));
    ctx.putBytes(senseAt, o.sense.data(), n);
    return {SRB_ERROR | SRB_SENSE_VALID, 0, 0, n};
  }
  const uint32_t full = static_cast<uint32_t>(o.data.size());
  const uint32_t n = std::min(full, dataRoom);
  ctx.putBytes(dataAt, o.data.data(), n);
  return {full == dataRoom ? SRB_SUCCESS : SRB_DATA_OVERRUN, n, full, 0};
}

// SCSI pass-through: path 28, target id 32, LUN 36, CDB length 40, sense
// room 41 (the sense length on the way out), data-in 42, transfer length
// 44, CDB 48, data from 64, sense after the data.
plat::Status passThrough(RequestContext& ctx) {
  if (!ctx.fits(64)) return plat::err::kInsufficientBuffer;
  const uint32_t targetId = ctx.get<uint32_t>(32);
  const uint32_t lun = ctx.get<uint32_t>(36);
  const uint32_t length = ctx.get<uint32_t>(44);
  const uint8_t senseRoom = ctx.get<uint8_t>(41);
  if (64 + uint64_t{length} + senseRoom > ctx.outSize) return plat::err::kInsufficientBuffer;
  uint8_t cdb[16];
  std::memcpy(cdb, ctx.out + 48, 16);
  ctx.fields["targetId"] = targetId;
  ctx.fields["lun"] = lun;
  ctx.fields["cdbLength"] = ctx.get<uint8_t>(40);
  char cdbText[48] = "";
  for (int i = 0; i < 16; ++i) std::snprintf(cdbText + 2 * i, 3, "%02x", cdb[i]);
  ctx.fields["cdb"] = cdbText;
  const BoardFc board = sharedFc(*ctx.fn);  // no copy: these answers come often
  const FcPort& fc = *board;
  const Target* target = nullptr;
  if (fc.linkUp)
    for (const auto& t : fc.targets)
      if (t.scsiTarget == targetId) target = &t;
  ctx.put<uint8_t>(41, 0);
  if (!target) return answered(ctx, SRB_INVALID_TARGET);
  scsi::Outcome o = scsi::execute(*target, scsi::findLun(*target, lun), cdb);
  scsi::cutShort(static_cast<uint32_t>(ctx.fn->fn->scsiPort), cdb[0], o.data);
  const Written w = putOutcome(ctx, o, 64, length, 64 + length, senseRoom);
  ctx.put<uint32_t>(44, w.transferred);
  ctx.put<uint8_t>(41, w.senseLength);
  return answered(ctx, w.status);
}

// FCP command: target WWPN 28, LUN high 36 and low 40, flags 44 (bit 2 read
// data), CDB length 45, sense room 46, data length 48, CDB 52, data from 68,
// sense after the data. An overrun reports the length the target had.
plat::Status fcpCommand(RequestContext& ctx) {
  if (!ctx.fits(68)) return plat::err::kInsufficientBuffer;
  const Wwn w = wwnAt(ctx, 28);
  const uint64_t lun = uint64_t{ctx.get<uint32_t>(36)} << 32 | ctx.get<uint32_t>(40);
  const uint32_t length = ctx.get<uint32_t>(48);
  const uint8_t senseRoom = ctx.get<uint8_t>(46);
  const bool readData = ctx.get<uint8_t>(44) & 0x4;
  if (68 + uint64_t{length} + senseRoom > ctx.outSize) return plat::err::kInsufficientBuffer;
  ctx.fields["target"] = wwnText(w);
  ctx.fields["lun"] = lun;
  ctx.fields["opcode"] = ctx.get<uint8_t>(52);
  ctx.fields["flags"] = ctx.get<uint8_t>(44);
  const BoardFc board = sharedFc(*ctx.fn);  // no copy: these answers come often
  const FcPort& fc = *board;
  const Target* target = nullptr;
  if (fc.linkUp)
    for (const auto& t : fc.targets)
      if (t.wwpn == w) target = &t;
  ctx.put<uint8_t>(46, 0);
  if (!target) return answered(ctx, RC_ILLEGAL_WWPN);
  scsi::Outcome o = scsi::execute(*target, scsi::findLun(*target, lun), ctx.out + 52);
  const auto planned = faults::takeScsiCheckCondition(static_cast<uint32_t>(ctx.fn->fn->scsiPort), ctx.out[52]);
  if (planned) o = {{}, scsi::illegalRequest(scsi::kAscInvalidField, planned->senseBytes)};
  scsi::cutShort(static_cast<uint32_t>(ctx.fn->fn->scsiPort), ctx.out[52], o.data);
  if (!readData) o.data.clear();
  const Written wr = putOutcome(ctx, o, 68, length, 68 + length, senseRoom);
  ctx.put<uint32_t>(48, wr.status == SRB_DATA_OVERRUN ? wr.full : wr.transferred);
  const bool overstated = planned && planned->claimedLength != 0;
  ctx.put<uint8_t>(46, overstated ? static_cast<uint8_t>(planned->claimedLength) : wr.senseLength);
  return answered(ctx, readData || o.checkCondition() ? wr.status : SRB_SUCCESS);
}

// Target mapping of a local port: its WWPN 28, count 36 (capacity in), 304-
// byte entries from 44: OS device name, bus 256, target 260, OS LUN 264,
// FC id 272, WWNN 276, WWPN 284, FCP LUN 292.
plat::Status targetMapping(RequestContext& ctx) {
  if (!ctx.fits(44)) return plat::err::kInsufficientBuffer;
  const uint32_t capacity = ctx.get<uint32_t>(36);
  ctx.fields["capacity"] = capacity;
  const LocalPort lp = localPort(*ctx.fn, ctx.vpIndex);
  if (!lp.found || lp.wwpn != wwnAt(ctx, 28)) {
    ctx.put<uint32_t>(36, 0);
    return answered(ctx, RC_ILLEGAL_PORT);
  }
  const BoardFc board = sharedFc(*ctx.fn);  // no copy: these answers come often
  const FcPort& fc = *board;
  const uint32_t room = (ctx.outSize - 44) / 304;
  const BoardDisks disks(ctx.model, *ctx.fn);
  uint32_t count = 0;
  for (size_t t = 0; lp.seesFabric && t < fc.targets.size(); ++t) {
    const Target& tg = fc.targets[t];
    for (size_t l = 0; l < tg.luns.size(); ++l, ++count) {
      if (count >= std::min(capacity, room)) continue;
      const size_t at = 44 + size_t{304} * count;
      char name[64];
      ctx.putText(at, 256, disks.name(count, name, sizeof name));
      ctx.put<uint32_t>(at + 256, 0);
      ctx.put<uint32_t>(at + 260, tg.scsiTarget);
      ctx.put<uint32_t>(at + 264, static_cast<uint32_t>(tg.luns[l].lun));
      ctx.put<uint32_t>(at + 272, tg.mappingFcId != 0 ? tg.mappingFcId : tg.portId);
      ctx.putBytes(at + 276, tg.wwnn.data(), 8);
      ctx.putBytes(at + 284, tg.wwpn.data(), 8);
      ctx.put<uint64_t>(at + 292, tg.luns[l].lun << 48);
    }
  }
  ctx.put<uint32_t>(36, count);
  return answered(ctx, count > capacity ? 7 : 0);
}

// ---- CT to the fabric services ----

constexpr int32_t CT_TIMEOUT = 0;
constexpr int32_t CT_NOT_AVAILABLE = -1;
constexpr int32_t CT_INVALID_REQUEST = -3;
constexpr int32_t CT_DATA_OVERRUN = -5;
constexpr uint8_t kGsDirectory = 0xFC;
constexpr uint8_t kGsManagement = 0xFA;
constexpr uint16_t kCtAccept = 0x8002;
constexpr uint16_t kCtReject = 0x8001;
constexpr uint16_t GID_FT = 0x0171;
constexpr uint16_t GPN_ID = 0x0112;
constexpr uint16_t GNN_ID = 0x0113;
constexpr uint16_t GSNN_NN = 0x0139;  // symbolic node name of a node name
constexpr uint16_t GFO = 0x0103;      // the management service's fabric object
constexpr uint8_t kReasonUnsupported = 0x0B;

// The fabric object's entries: u32 tag << 16 | size (big-endian), then the
// value; the size counts the header.
void putEntry(std::vector<uint8_t>& rsp, uint16_t tag, const std::vector<uint8_t>& value) {
  const auto size = static_cast<uint16_t>(4 + value.size());
  for (uint16_t half : {tag, size}) {
    rsp.push_back(static_cast<uint8_t>(half >> 8));
    rsp.push_back(static_cast<uint8_t>(half));
  }
  rsp.insert(rsp.end(), value.begin(), value.end());
}

uint32_t portIdAt(const uint8_t* p) { return uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

// The request's CT header turned into a reject with this reason.
std::vector<uint8_t> rejectOf(std::vector<uint8_t> rsp, uint8_t reason, uint8_t explanation) {
  rsp.resize(16);
  rsp[8] = kCtReject >> 8;
  rsp[9] = kCtReject & 0xFF;
  rsp[13] = reason;
  rsp[14] = explanation;
  return rsp;
}

// The management service's fabric object: the entry count, a tag-1 entry
// (the fabric name), the tag-2 state and one tag-3 entry a priority level.
std::vector<uint8_t> managementService(const FcPort& fc, const uint8_t* req) {
  std::vector<uint8_t> rsp(req, req + 16);
  const uint16_t command = static_cast<uint16_t>(req[8] << 8 | req[9]);
  const FabricPriority& p = fc.fabric.priority;
  if (command != GFO) return rejectOf(rsp, 0x09, 0x00);
  if (fc.fabric.ctRejectReason) return rejectOf(rsp, fc.fabric.ctRejectReason, 0x00);
  if (!p.supported) return rejectOf(rsp, kReasonUnsupported, 0x00);
  rsp[8] = kCtAccept >> 8;
  rsp[9] = kCtAccept & 0xFF;
  const uint32_t count = 2 + static_cast<uint32_t>(p.levels.size());
  for (int shift : {24, 16, 8, 0}) rsp.push_back(static_cast<uint8_t>(count >> shift));
  putEntry(rsp, 1, std::vector<uint8_t>(fc.fabric.name.begin(), fc.fabric.name.end()));
  putEntry(rsp, 2, {p.state, 0, 0, 0});
  for (uint16_t level : p.levels) putEntry(rsp, 3, {static_cast<uint8_t>(level >> 8), static_cast<uint8_t>(level), 0, 0});
  return rsp;
}

// The name server's answer: the request's CT header, accept or reject, and
// the payload.
std::vector<uint8_t> nameServer(const FcPort& fc, const uint8_t* req, uint32_t len) {
  std::vector<uint8_t> rsp(req, req + 16);
  const uint16_t command = static_cast<uint16_t>(req[8] << 8 | req[9]);
  auto accept = [&] {
    rsp[8] = kCtAccept >> 8;
    rsp[9] = kCtAccept & 0xFF;
  };
  if (command == GSNN_NN && len >= 24) {
    if (fc.fabric.ctRejectReason) return rejectOf(rsp, fc.fabric.ctRejectReason, 0x00);
    const Wwn node = [&] {
      Wwn w{};
      std::memcpy(w.data(), req + 16, 8);
      return w;
    }();
    const std::string* name = node == fc.wwnn ? &fc.nodeSymbolicName : nullptr;
    for (const auto& t : fc.targets)
      if (t.wwnn == node) name = &t.nodeSymbolicName;
    if (name) {
      accept();
      const size_t n = std::min<size_t>(name->size(), 255);
      rsp.push_back(static_cast<uint8_t>(n));
      rsp.insert(rsp.end(), name->begin(), name->begin() + static_cast<std::ptrdiff_t>(n));
      return rsp;
    }
  }
  auto portOf = [&](uint32_t id, bool node) -> const Wwn* {
    for (const auto& t : fc.targets)
      if (t.portId == id) return node ? &t.wwnn : &t.wwpn;
    for (const auto& s : fc.nvme)
      if (s.portId == id) return node ? &s.wwnn : &s.wwpn;
    return nullptr;
  };
  if (command == GID_FT && len >= 20) {
    const uint8_t fc4 = req[19];  // 0x08 FCP, 0x28 NVMe
    std::vector<uint32_t> ids;
    if (fc4 == 0x08)
      for (const auto& t : fc.targets) ids.push_back(t.portId);
    if (fc4 == 0x28)
      for (const auto& p : fabric::nvmeTargetPorts(fc)) ids.push_back(p.portId);
    if (!ids.empty()) {
      accept();
      for (size_t i = 0; i < ids.size(); ++i) {
        rsp.push_back(i + 1 == ids.size() ? 0x80 : 0);
        rsp.push_back(static_cast<uint8_t>(ids[i] >> 16));
        rsp.push_back(static_cast<uint8_t>(ids[i] >> 8));
        rsp.push_back(static_cast<uint8_t>(ids[i]));
      }
      return rsp;
    }
  } else if ((command == GPN_ID || command == GNN_ID) && len >= 20) {
    if (const Wwn* w = portOf(portIdAt(req + 16), command == GNN_ID)) {
      accept();
      rsp.insert(rsp.end(), w->begin(), w->end());
      return rsp;
    }
  }
  return rejectOf(rsp, 0x09, 0x07);  // unable to perform the command
}

// IOCTL_GET_CT_INFO: destination 28 (0: an in-band request by WWN), request
// length 32, response room 36, request from 40, response after it. The
// ReturnCode is the response length or a CT error.
plat::Status ctInfo(RequestContext& ctx) {
  if (!ctx.fits(40)) return plat::err::kInsufficientBuffer;
  const uint32_t destination = ctx.get<uint32_t>(28);
  if (destination == 0) return sendManagementByWwn(ctx);
  const uint32_t reqLen = ctx.get<uint32_t>(32), rspLen = ctx.get<uint32_t>(36);
  if (40 + uint64_t{reqLen} + rspLen > ctx.outSize || reqLen < 16) return plat::err::kInsufficientBuffer;
  ctx.fields["destination"] = destination;
  const uint8_t* req = ctx.out + 40;
  ctx.fields["command"] = req[8] << 8 | req[9];
  char header[33];
  for (int i = 0; i < 16; ++i) std::snprintf(header + 2 * i, 3, "%02x", req[i]);
  ctx.fields["ctHeader"] = header;  // wire order, as the fabric reads it
  const BoardFc board = sharedFc(*ctx.fn);  // no copy: these answers come often
  const FcPort& fc = *board;
  auto rc = [&](int32_t v) { return answered(ctx, static_cast<uint32_t>(v)); };
  if (!fc.linkUp) return rc(CT_TIMEOUT);
  if (!fc.fabric.present || fc.topology != "fabric") return rc(CT_NOT_AVAILABLE);
  std::vector<uint8_t> rsp;
  if (destination == (0xFFFF00u | kGsDirectory))
    rsp = nameServer(fc, req, reqLen);
  else if (destination == (0xFFFF00u | kGsManagement))
    rsp = managementService(fc, req);
  else
    return rc(CT_INVALID_REQUEST);
  if (rsp.size() > rspLen) return rc(CT_DATA_OVERRUN);
  ctx.putBytes(40 + reqLen, rsp.data(), rsp.size());
  return rc(static_cast<int32_t>(rsp.size()));
}

#define ROW(code, name, fn) {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", code, name, fn}
const AnswerRow kRows[] = {
    ROW(INQUIRE_SCSIID, "IOCTL_ZK7300_INQUIRE_SCSIID", scsiId),
    ROW(SCSI_PASS_THROUGH, "SCSI_PASS_THROUGH", passThrough),
    ROW(INQUIRE_NODELIST, "IOCTL_ZKX900_INQUIRE_NODELIST", nodeList),
    ROW(FCP_COMMAND, "FCP_COMMAND", fcpCommand),
    ROW(FCP_TARGET_MAPPING, "FCP_TARGET_MAPPING", targetMapping),
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "HBAAPI", GET_CT_INFO, "IOCTL_GET_CT_INFO", ctInfo},
};
#undef ROW

}  // namespace

AnswerTable remoteNodeAnswers() { return {kRows, sizeof kRows / sizeof kRows[0]}; }

}  // namespace simhw
