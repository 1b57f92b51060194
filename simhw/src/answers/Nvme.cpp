// The NVMe side of the FC drivers: the subsystems behind one NVMe target
// port and one admin command to a controller of a subsystem (Identify, Get
// Features, Get Log Page, Namespace Management and Namespace Attachment,
// answered from the lab; the namespaces a board changed live in its board
// state, NvmeState.h). The commands run on the controller of the port's
// association, the subsystem's controllerId. The namespace lists hold the
// ids above the one the command names, 1,024 at most, unless the lab's
// target ignores it. A driver whose feature list is below 0x8000 has no
// NVMe and answers ReturnCode 2; a lab subsystem may have its driver
// refuse every command to it.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "../FabricState.h"
#include "../Faults.h"
#include "../NvmeState.h"
#include "../Requests.h"
#include "../Store.h"
#include "plat/bytes.h"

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
constexpr uint8_t kOpNamespaceManagement = 0x0D;
constexpr uint8_t kOpNamespaceAttachment = 0x15;
constexpr uint32_t kNsid = kSqe + 4;
constexpr uint32_t kDword10 = kSqe + 40;
constexpr uint32_t kDword11 = kSqe + 44;
constexpr uint32_t kIdsPerList = 1024;
constexpr uint32_t kControllersPerList = 2047;
constexpr uint32_t kEveryNamespace = 0xFFFFFFFF;
}  // namespace admin

// Completion statuses: status code type << 8 | status code.
namespace completion {
constexpr uint16_t kInvalidOpcode = 0x001;
constexpr uint16_t kInvalidField = 0x002;
constexpr uint16_t kInvalidNamespace = 0x00B;
constexpr uint16_t kInvalidFormat = 0x10A;
constexpr uint16_t kInsufficientCapacity = 0x115;
constexpr uint16_t kNamespaceIdUnavailable = 0x116;
constexpr uint16_t kAlreadyAttached = 0x118;
constexpr uint16_t kNotAttached = 0x11A;
constexpr uint16_t kThinProvisioningNotSupported = 0x11B;
constexpr uint16_t kControllerListInvalid = 0x11C;
}  // namespace completion

bool hasNvme(const FunctionRef& f) { return f.fn->driverInfo.features >= kNvmeFeature; }

plat::Status subsystems(RequestContext& ctx) {
  if (!ctx.fits(48)) return plat::err::kInsufficientBuffer;
  const Wwn w = wwnAt(ctx, 28);
  ctx.fields["target"] = wwnText(w);
  ctx.fields["nodes"] = ctx.get<uint16_t>(36);
  if (!hasNvme(*ctx.fn)) return answered(ctx, RC_NOT_SUPPORTED);
  const BoardFc board = sharedFc(*ctx.fn);  // no copy: these answers come often
  const FcPort& fc = *board;
  const std::optional<fabric::NvmeTargetPort> found = fc.linkUp ? fabric::nvmeTargetPort(fc, w) : std::nullopt;
  const fabric::NvmeTargetPort* port = found ? &*found : nullptr;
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
    ctx.put<uint16_t>(at + 4, port->subsystems[k]->controllerId);
    ctx.put<uint16_t>(at + 8, kQueueSize);
    ctx.putText(at + 16, 256, port->subsystems[k]->nqn);
  }
  ctx.put<uint16_t>(36, static_cast<uint16_t>(total));
  ctx.putBytes(40, port->wwnn.data(), 8);
  return answered(ctx, total > room ? RC_MORE_SUBSYSTEMS : RC_OK);
}

bool attachedTo(const NvmeNamespace& n, const NvmeSubsystem& s, uint16_t controller) {
  const std::vector<uint16_t>& ids = n.attachedTo ? *n.attachedTo : s.controllers;
  return std::find(ids.begin(), ids.end(), controller) != ids.end();
}

const NvmeNamespace* findNamespace(const NvmeSubsystem& s, uint32_t nsid) {
  for (const auto& n : s.namespaces)
    if (n.nsid == nsid) return &n;
  return nullptr;
}

// The namespace ids a list answers: those above 'after' in ascending
// order (from the first for a target that ignores 'after'), at most 1,024;
// the active list only those attached to the controller.
std::vector<uint32_t> namespaceIds(const NvmeSubsystem& s, uint32_t after, bool activeOnly) {
  std::vector<uint32_t> ids;
  for (const auto& n : s.namespaces)
    if ((s.ignoresNsid || n.nsid > after) && (!activeOnly || attachedTo(n, s, s.controllerId))) ids.push_back(n.nsid);
  std::sort(ids.begin(), ids.end());
  if (ids.size() > admin::kIdsPerList) ids.resize(admin::kIdsPerList);
  return ids;
}

struct Identified {
  std::vector<uint8_t> data = std::vector<uint8_t>(4096, 0);
  void put(size_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) data[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  void text(size_t at, size_t width, const std::string& t) {
    for (size_t i = 0; i < width; ++i) data[at + i] = i < t.size() ? static_cast<uint8_t>(t[i]) : ' ';
  }
  // An NVMe controller list: the number of ids, then the ids.
  void controllers(const std::vector<uint16_t>& ids, uint16_t from) {
    uint32_t n = 0;
    for (uint16_t id : ids)
      if (id >= from && n < admin::kControllersPerList) put(2 + 2 * size_t{n++}, id, 2);
    put(0, n, 2);
  }
};

uint64_t bytesTaken(const NvmeSubsystem& s) {
  uint64_t used = 0;
  for (const auto& n : s.namespaces) used += n.blocks * n.blockSize;
  return used;
}

// Identify: controller (CNS 1), namespace (CNS 0: zeros for one not
// attached to the controller; 0x11 for any allocated one), the active and
// allocated namespace lists (CNS 2, 0x10) and the controller lists of a
// namespace and of the subsystem (CNS 0x12, 0x13, from the controller id
// in dword 10 bits 31:16). False for a CNS it lacks or an unknown namespace.
bool identify(const NvmeSubsystem& s, uint32_t dword10, uint32_t nsid, std::vector<uint8_t>& out) {
  Identified id;
  const uint8_t cns = static_cast<uint8_t>(dword10);
  const uint16_t fromController = static_cast<uint16_t>(dword10 >> 16);
  switch (cns) {
    case 0x01:
      id.put(0, 0x1F2B, 2);  // PCI vendor id
      id.put(2, 0x1F2B, 2);
      id.text(4, 20, "SIMNVME" + std::to_string(s.portId));
      id.text(24, 40, "KORVAT SIMNVME");
      id.text(64, 8, "1.0");
      id.put(78, s.controllerId, 2);
      id.put(256, 0x0008, 2);  // optional admin commands: namespace management
      id.put(280, s.capacityBytes, 8);
      id.put(296, s.capacityBytes > bytesTaken(s) ? s.capacityBytes - bytesTaken(s) : 0, 8);
      id.put(516, s.maxNamespaces, 4);
      id.put(520, 0x0010, 2);  // optional NVM commands: Save and Select of Get Features
      std::memcpy(id.data.data() + 768, s.nqn.data(), std::min<size_t>(s.nqn.size(), 255));
      break;
    case 0x00:
    case 0x11: {
      const NvmeNamespace* n = findNamespace(s, nsid);
      if (!n) return false;
      if (cns == 0x00 && !attachedTo(*n, s, s.controllerId)) break;  // an inactive id: all zeros
      id.put(0, n->blocks, 8);
      id.put(8, n->blocks, 8);
      id.put(16, n->blocks, 8);
      uint8_t shift = 0;
      while ((1u << shift) < n->blockSize) ++shift;
      id.data[128 + 2] = shift;  // LBA format 0: data size as a power of two
      break;
    }
    case 0x02:
    case 0x10: {
      const std::vector<uint32_t> ids = namespaceIds(s, nsid, cns == 0x02);
      for (size_t i = 0; i < ids.size(); ++i) id.put(4 * i, ids[i], 4);
      break;
    }
    case 0x12: {
      const NvmeNamespace* n = findNamespace(s, nsid);
      if (!n) return false;
      id.controllers(n->attachedTo ? *n->attachedTo : s.controllers, fromController);
      break;
    }
    case 0x13:
      id.controllers(s.controllers, fromController);
      break;
    default:
      return false;
  }
  out = std::move(id.data);
  return true;
}

// Get Features of the simulated controller: completion dword 0, and the
// data of the features that carry some. False for a feature it lacks. The
// select (dword 10 bits 10:8) asks for the current, default or saved value
// (the same here: nothing is ever set) or the supported capabilities
// (bit 0 saveable, bit 1 namespace specific, bit 2 changeable).
bool feature(uint32_t dword10, uint32_t dword11, uint32_t& result, std::vector<uint8_t>& data) {
  constexpr uint32_t kSelectCapabilities = 3;
  const uint32_t select = dword10 >> 8 & 0x7;
  if (select > kSelectCapabilities) return false;
  if (select == kSelectCapabilities) {
    switch (dword10 & 0xFF) {
      case 0x04: result = 0x5; return true;  // saveable, changeable
      case 0x07: result = 0x0; return true;  // fixed once the queues are made
      case 0x09: case 0x03: case 0x0C: case 0x0D: case 0x81: result = 0x4; return true;
      default: return false;
    }
  }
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

// Namespace Management: create (select 0) from the namespace data (size
// at 0, capacity at 8, formatted LBA size at 26: format 0 only), giving
// the lowest free id as completion dword 0; delete (select 1) one
// namespace or every one (0xFFFFFFFF).
uint16_t manageNamespaces(std::vector<NvmeNamespace>& namespaces, const NvmeSubsystem& s, uint32_t select,
                          uint32_t nsid, const uint8_t* data, uint32_t length, uint32_t& result) {
  if (select == 0) {
    if (length < 4096) return completion::kInvalidField;
    const uint64_t size = plat::LoadU64(data, 0), capacity = plat::LoadU64(data, 8);
    if (size == 0 || capacity > size) return completion::kInvalidField;
    if ((data[26] & 0x0F) != 0) return completion::kInvalidFormat;
    if (capacity < size) return completion::kThinProvisioningNotSupported;
    NvmeSubsystem now = s;
    now.namespaces = namespaces;
    constexpr uint32_t kBlockSize = 512;
    if (s.capacityBytes != 0 && bytesTaken(now) + size * kBlockSize > s.capacityBytes)
      return completion::kInsufficientCapacity;
    uint32_t id = 1;
    while (id <= s.maxNamespaces && findNamespace(now, id)) ++id;
    if (id > s.maxNamespaces) return completion::kNamespaceIdUnavailable;
    namespaces.push_back({id, size, kBlockSize, std::vector<uint16_t>{}});
    result = id;
    return 0;
  }
  if (select != 1) return completion::kInvalidField;
  if (nsid == admin::kEveryNamespace) {
    namespaces.clear();
    return 0;
  }
  const auto it = std::find_if(namespaces.begin(), namespaces.end(), [&](const NvmeNamespace& n) { return n.nsid == nsid; });
  if (it == namespaces.end()) return completion::kInvalidNamespace;
  namespaces.erase(it);
  return 0;
}

// Namespace Attachment: attach (select 0) or detach (select 1) the
// controllers of the controller list, all of them or none.
uint16_t attachNamespace(std::vector<NvmeNamespace>& namespaces, const NvmeSubsystem& s, uint32_t select,
                         uint32_t nsid, const uint8_t* data, uint32_t length) {
  if (select > 1) return completion::kInvalidField;
  auto it = std::find_if(namespaces.begin(), namespaces.end(), [&](const NvmeNamespace& n) { return n.nsid == nsid; });
  if (it == namespaces.end()) return completion::kInvalidNamespace;
  if (length < 4096) return completion::kControllerListInvalid;
  const uint16_t count = plat::LoadU16(data, 0);
  if (count == 0 || count > admin::kControllersPerList) return completion::kControllerListInvalid;
  std::vector<uint16_t> attached = it->attachedTo ? *it->attachedTo : s.controllers;
  std::vector<uint16_t> listed;
  for (uint16_t i = 0; i < count; ++i) {
    const uint16_t id = plat::LoadU16(data, 2 + 2 * size_t{i});
    if (std::find(s.controllers.begin(), s.controllers.end(), id) == s.controllers.end() ||
        std::find(listed.begin(), listed.end(), id) != listed.end())
      return completion::kControllerListInvalid;
    listed.push_back(id);
    const bool there = std::find(attached.begin(), attached.end(), id) != attached.end();
    if (select == 0 && there) return completion::kAlreadyAttached;
    if (select == 1 && !there) return completion::kNotAttached;
  }
  for (uint16_t id : listed) {
    if (select == 0) attached.push_back(id);
    else attached.erase(std::find(attached.begin(), attached.end(), id));
  }
  it->attachedTo = std::move(attached);
  return 0;
}

// A namespace change, made on the board state's namespaces of the
// subsystem (the lab's until the board changed them); kept only when it
// succeeds.
uint16_t changeNamespaces(const FunctionRef& f, const NvmeSubsystem& effective,
                          const std::function<uint16_t(std::vector<NvmeNamespace>&)>& change) {
  const std::string key = nvmestate::subsystemKey(effective);
  std::vector<NvmeNamespace> booted;
  for (const NvmeSubsystem& s : f.fn->fc.nvme)
    if (nvmestate::subsystemKey(s) == key) booted = s.namespaces;
  uint16_t outcome = 0;
  store::updateJson(store::stateFile(f.key), [&](nlohmann::json& state) {
    if (!state.is_object()) state = nlohmann::json::object();
    const nlohmann::json* stored = state.contains(nvmestate::kStateKey) && state[nvmestate::kStateKey].contains(key)
                                       ? &state[nvmestate::kStateKey][key]
                                       : nullptr;
    std::vector<NvmeNamespace> namespaces = stored ? nvmestate::fromJson(*stored) : booted;
    outcome = change(namespaces);
    if (outcome != 0) return false;
    state[nvmestate::kStateKey][key] = nvmestate::toJson(namespaces);
    return true;
  });
  return outcome;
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
  const BoardFc board = sharedFc(*ctx.fn);  // no copy: these answers come often
  const FcPort& fc = *board;
  const std::optional<fabric::NvmeTargetPort> found = fc.linkUp ? fabric::nvmeTargetPort(fc, w) : std::nullopt;
  const fabric::NvmeTargetPort* port = found ? &*found : nullptr;
  if (!port) return answered(ctx, RC_NO_TARGET);
  const NvmeSubsystem* subsystem = nullptr;
  for (const NvmeSubsystem* s : port->subsystems)
    if (s->nqn == nqn) subsystem = s;
  if (!subsystem) return answered(ctx, RC_NO_CONTROLLER);
  if (subsystem->driverRefusal != 0) return answered(ctx, subsystem->driverRefusal);

  static std::atomic<uint32_t> sequence{0};
  std::vector<uint8_t> data;
  uint16_t status = 0;
  uint32_t result = 0;
  const uint32_t nsid = ctx.get<uint32_t>(admin::kNsid);
  const uint32_t dword10 = ctx.get<uint32_t>(admin::kDword10);
  const uint8_t* written = ctx.out + admin::kData;
  const uint32_t writtenLength = read ? 0 : length;
  if (const auto planned = faults::takeNvmeCompletion(static_cast<uint32_t>(ctx.fn->fn->scsiPort), opcode)) {
    status = static_cast<uint16_t>(planned->type << 8 | planned->code);
  } else if (opcode == admin::kOpIdentify) {
    if (!identify(*subsystem, dword10, nsid, data)) status = completion::kInvalidField;
  } else if (opcode == admin::kOpGetLogPage) {
    data.assign(length, 0);
  } else if (opcode == admin::kOpGetFeatures) {
    if (!feature(dword10, ctx.get<uint32_t>(admin::kDword11), result, data)) status = completion::kInvalidField;
  } else if (opcode == admin::kOpNamespaceManagement) {
    status = changeNamespaces(*ctx.fn, *subsystem, [&](std::vector<NvmeNamespace>& namespaces) {
      return manageNamespaces(namespaces, *subsystem, dword10 & 0xF, nsid, written, writtenLength, result);
    });
  } else if (opcode == admin::kOpNamespaceAttachment) {
    status = changeNamespaces(*ctx.fn, *subsystem, [&](std::vector<NvmeNamespace>& namespaces) {
      return attachNamespace(namespaces, *subsystem, dword10 & 0xF, nsid, written, writtenLength);
    });
  } else {
    status = completion::kInvalidOpcode;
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
