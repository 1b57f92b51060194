// The NVMe side of the FC drivers: the subsystems behind one NVMe target
// port and one admin command to a controller of a subsystem (Identify, Get
// Features and Get Log Page answered from the lab). The namespace lists
// hold the ids above the one the command names, 1,024 at most, unless the
// lab's target ignores it. A driver whose feature list is below
// 0x8000 has no NVMe and answers ReturnCode 2.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "../FabricState.h"
#include "../Requests.h"

namespace simhw {

std::string nvmePortKey(const Wwn& w) {
  const uint32_t high = uint32_t{w[0]} << 24 | uint32_t{w[1]} << 16 | uint32_t{w[2]} << 8 | w[3];
  const uint32_t low = uint32_t{w[4]} << 24 | uint32_t{w[5]} << 16 | uint32_t{w[6]} << 8 | w[7];
  char text[24];
  std::snprintf(text, sizeof text, "%x%x", high, low);
  return text;
}

namespace {

using fabric::answered;
using fabric::wwnAt;

constexpr uint32_t NVME_SUBSYSTEMS = 0x80000242;
constexpr uint32_t NVME_ADMIN_COMMAND = 0x80000243;
constexpr uint64_t kNvmeFeature = 0x8000;

constexpr uint32_t RC_OK = 0;
constexpr uint32_t RC_SHORT = 1;
constexpr uint32_t RC_NOT_SUPPORTED = 2;
constexpr uint32_t RC_MORE_SUBSYSTEMS = 4;
constexpr uint32_t RC_NO_CONTROLLER = 4;
constexpr uint32_t RC_NO_TARGET = 5;
constexpr uint32_t RC_EXTENDED_RESPONSE = 7;

constexpr uint32_t kSubsystemEntry = 2312;
constexpr uint8_t kSubsystemActive = 0x07;  // flags bits 0-2, bit 3 clear
constexpr uint16_t kQueueSize = 128;

// The admin command request.
namespace admin {
constexpr uint32_t kTarget = 28;
constexpr uint32_t kNqn = 36;
constexpr uint32_t kControllerId = 292;
constexpr uint32_t kDirection = 294;
constexpr uint32_t kDataLength = 296;
constexpr uint32_t kIu = 300;
constexpr uint32_t kSqe = kIu + 24;
constexpr uint32_t kResponse = 396;
constexpr uint32_t kData = 428;
constexpr uint8_t kOpGetLogPage = 0x02;
constexpr uint8_t kOpIdentify = 0x06;
constexpr uint8_t kOpGetFeatures = 0x0A;
constexpr uint32_t kNsid = kSqe + 4;
constexpr uint32_t kDword10 = kSqe + 40;
constexpr uint32_t kDword11 = kSqe + 44;
constexpr uint32_t kIdsPerList = 1024;
constexpr uint16_t kStatusInvalidOpcode = 0x01;
constexpr uint16_t kStatusInvalidField = 0x02;
}  // namespace admin

bool hasNvme(const FunctionRef& f) { return f.fn->driverInfo.features >= kNvmeFeature; }

const fabric::NvmeTargetPort* targetPort(const std::vector<fabric::NvmeTargetPort>& ports, const Wwn& w) {
  for (const auto& p : ports)
    if (p.wwpn == w) return &p;
  return nullptr;
}

plat::Status subsystems(RequestContext& ctx) {
  if (!ctx.fits(48)) return plat::err::kInsufficientBuffer;
  const Wwn w = wwnAt(ctx, 28);
  ctx.fields["target"] = wwnText(w);
  ctx.fields["nodes"] = ctx.get<uint16_t>(36);
  if (!hasNvme(*ctx.fn)) return answered(ctx, RC_NOT_SUPPORTED);
  const FcPort fc = effectiveFc(*ctx.fn);
  const auto ports = fabric::nvmeTargetPorts(fc);
  const fabric::NvmeTargetPort* port = fc.linkUp ? targetPort(ports, w) : nullptr;
  if (!port) {
    ctx.put<uint16_t>(36, 0);
    return answered(ctx, RC_NO_TARGET);
  }
  const uint32_t room = (ctx.outSize - 48) / kSubsystemEntry;
  const uint32_t total = static_cast<uint32_t>(port->subsystems.size());
  for (uint32_t k = 0; k < std::min(total, room); ++k) {
    const size_t at = 48 + size_t{kSubsystemEntry} * k;
    std::memset(ctx.out + at, 0, kSubsystemEntry);
    ctx.put<uint8_t>(at, kSubsystemActive);
    ctx.put<uint16_t>(at + 4, static_cast<uint16_t>(k + 1));
    ctx.put<uint16_t>(at + 8, kQueueSize);
    ctx.putText(at + 16, 256, port->subsystems[k]->nqn);
  }
  ctx.put<uint16_t>(36, static_cast<uint16_t>(total));
  ctx.putBytes(40, port->wwnn.data(), 8);
  return answered(ctx, total > room ? RC_MORE_SUBSYSTEMS : RC_OK);
}

// The namespace ids a list answers: those above 'after' in ascending
// order (from the first for a target that ignores 'after'), at most 1,024.
std::vector<uint32_t> namespaceIds(const NvmeSubsystem& s, uint32_t after) {
  std::vector<uint32_t> ids;
  for (const auto& n : s.namespaces)
    if (s.ignoresNsid || n.nsid > after) ids.push_back(n.nsid);
  std::sort(ids.begin(), ids.end());
  if (ids.size() > admin::kIdsPerList) ids.resize(admin::kIdsPerList);
  return ids;
}

// Identify: controller (CNS 1), namespace (CNS 0, and 0x11 for an
// allocated one) and the active and allocated namespace lists (CNS 2,
// 0x10; every namespace of the lab is attached) of the subsystem.
bool identify(const NvmeSubsystem& s, uint8_t cns, uint32_t nsid, std::vector<uint8_t>& out) {
  out.assign(4096, 0);
  auto put = [&](size_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  auto text = [&](size_t at, size_t width, const std::string& t) {
    for (size_t i = 0; i < width; ++i) out[at + i] = i < t.size() ? static_cast<uint8_t>(t[i]) : ' ';
  };
  switch (cns) {
    case 0x01:
      put(0, 0x1F2B, 2);  // PCI vendor id
      put(2, 0x1F2B, 2);
      text(4, 20, "SIMNVME" + std::to_string(s.portId));
      text(24, 40, "KORVAT SIMNVME");
      text(64, 8, "1.0");
      put(516, s.namespaces.size(), 4);
      std::memcpy(out.data() + 768, s.nqn.data(), std::min<size_t>(s.nqn.size(), 255));
      return true;
    case 0x00:
    case 0x11:
      for (const auto& n : s.namespaces) {
        if (n.nsid != nsid) continue;
        put(0, n.blocks, 8);
        put(8, n.blocks, 8);
        put(16, n.blocks, 8);
        uint8_t shift = 0;
        while ((1u << shift) < n.blockSize) ++shift;
        out[128 + 2] = shift;  // LBA format 0: data size as a power of two
        return true;
      }
      return false;
    case 0x02:
    case 0x10: {
      const std::vector<uint32_t> ids = namespaceIds(s, nsid);
      for (size_t i = 0; i < ids.size(); ++i) put(4 * i, ids[i], 4);
      return true;
    }
    default:
      return false;
  }
}

// Get Features of the simulated controller: completion dword 0, and the
// data of the features that carry some. False for a feature it lacks.
bool feature(uint32_t dword10, uint32_t dword11, uint32_t& result, std::vector<uint8_t>& data) {
  switch (dword10 & 0xFF) {
    case 0x04:  // temperature threshold: 343 K over, 273 K under, per sensor
      result = (dword11 >> 20 & 0x3) == 0 ? 343 : 273;
      return true;
    case 0x07:  // number of queues: 64 submission and completion queues
      result = 0x003F003F;
      return true;
    case 0x09:  // interrupt vector configuration: the vector asked, coalescing off
      result = dword11 & 0xFFFF;
      return true;
    case 0x03:  // LBA range type: one range entry
    case 0x0C:  // autonomous power state transition
    case 0x0D:  // host memory buffer
    case 0x81:  // host identifier
      data.assign(4096, 0);
      return true;
    default:
      return false;
  }
}

plat::Status adminCommand(RequestContext& ctx) {
  if (!ctx.fits(admin::kData)) return plat::err::kInsufficientBuffer;
  const Wwn w = wwnAt(ctx, admin::kTarget);
  const std::string nqn(reinterpret_cast<const char*>(ctx.out + admin::kNqn),
                        strnlen(reinterpret_cast<const char*>(ctx.out + admin::kNqn), 256));
  const uint32_t length = ctx.get<uint32_t>(admin::kDataLength);
  const bool read = ctx.get<uint8_t>(admin::kDirection) == 2;
  if (admin::kData + uint64_t{length} > ctx.outSize) return plat::err::kInsufficientBuffer;
  const uint8_t opcode = ctx.get<uint8_t>(admin::kSqe);
  const uint8_t* iu = ctx.out + admin::kIu;
  ctx.fields["target"] = wwnText(w);
  ctx.fields["nqn"] = nqn;
  ctx.fields["controllerId"] = ctx.get<uint16_t>(admin::kControllerId);
  ctx.fields["opcode"] = opcode;
  ctx.fields["direction"] = ctx.get<uint8_t>(admin::kDirection);
  ctx.fields["iuFlags"] = iu[7];
  ctx.fields["iuDataLength"] = uint32_t{iu[20]} << 24 | uint32_t{iu[21]} << 16 | uint32_t{iu[22]} << 8 | iu[23];
  ctx.fields["sqeFlags"] = iu[25];
  ctx.fields["sglLength"] = ctx.get<uint32_t>(admin::kIu + 56);
  ctx.fields["nsid"] = ctx.get<uint32_t>(admin::kNsid);
  ctx.fields["dword10"] = ctx.get<uint32_t>(admin::kDword10);
  ctx.fields["dword11"] = ctx.get<uint32_t>(admin::kDword11);
  if (!hasNvme(*ctx.fn)) return answered(ctx, RC_NOT_SUPPORTED);
  const FcPort fc = effectiveFc(*ctx.fn);
  const auto ports = fabric::nvmeTargetPorts(fc);
  const fabric::NvmeTargetPort* port = fc.linkUp ? targetPort(ports, w) : nullptr;
  if (!port) return answered(ctx, RC_NO_TARGET);
  const NvmeSubsystem* subsystem = nullptr;
  for (const NvmeSubsystem* s : port->subsystems)
    if (s->nqn == nqn) subsystem = s;
  if (!subsystem) return answered(ctx, RC_NO_CONTROLLER);

  static std::atomic<uint32_t> sequence{0};
  std::vector<uint8_t> data;
  uint16_t status = 0;
  uint32_t result = 0;
  if (opcode == admin::kOpIdentify) {
    if (!identify(*subsystem, ctx.get<uint8_t>(admin::kSqe + 40), ctx.get<uint32_t>(admin::kSqe + 4), data))
      status = admin::kStatusInvalidField;
  } else if (opcode == admin::kOpGetLogPage) {
    data.assign(length, 0);
  } else if (opcode == admin::kOpGetFeatures) {
    if (!feature(ctx.get<uint32_t>(admin::kDword10), ctx.get<uint32_t>(admin::kDword11), result, data))
      status = admin::kStatusInvalidField;
  } else {
    status = admin::kStatusInvalidOpcode;
  }
  const uint32_t transferred = read ? std::min<uint32_t>(static_cast<uint32_t>(data.size()), length) : 0;
  if (read) ctx.putBytes(admin::kData, data.data(), transferred);
  // The extended response: status 0, IU length 8 words, sequence,
  // transferred length, the completion queue entry (status field at 14).
  const size_t r = admin::kResponse;
  ctx.put<uint8_t>(r, 0);
  ctx.put<uint16_t>(r + 2, 8);
  ctx.put<uint32_t>(r + 4, ++sequence);
  ctx.put<uint32_t>(r + 8, transferred);
  ctx.put<uint32_t>(r + 16, result);  // completion dword 0
  ctx.put<uint16_t>(r + 16 + 12, ctx.get<uint16_t>(admin::kSqe + 2));  // command id
  ctx.put<uint16_t>(r + 16 + 14, static_cast<uint16_t>(status << 1));
  ctx.fields["status"] = status;
  // A completion with a status or a result needs the extended response.
  if (status != 0 || result != 0) return answered(ctx, RC_EXTENDED_RESPONSE);
  return answered(ctx, read && transferred < length && opcode == admin::kOpIdentify ? RC_SHORT : RC_OK);
}

#define ROW(code, name, fn) {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", code, name, fn}
const AnswerRow kRows[] = {
    ROW(NVME_SUBSYSTEMS, "NVME_SUBSYSTEMS", subsystems),
    ROW(NVME_ADMIN_COMMAND, "NVME_ADMIN_COMMAND", adminCommand),
};
#undef ROW

}  // namespace

AnswerTable nvmeAnswers() { return {kRows, sizeof kRows / sizeof kRows[0]}; }

}  // namespace simhw
