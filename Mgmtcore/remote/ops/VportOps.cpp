// Remote NPIV virtual ports and virtual-machine queries of a port on
// another host. The virtual-port members read a reject as the agent writes
// it: reason 0x01 (an agent that does not know the command) is 2, any other
// reject the status word the member's reply names (a reject never reads as
// success). The virtual-machine members take a reject with reason 0xFF as
// its vendor-unique byte. Every copy out of a reply is bounded by what
// arrived (188 when a count reaches past it).
#include <algorithm>
#include <cstring>

#include "mgmtcore/rm_api.h"
#include "plat/bytes.h"
#include "plat/clock.h"
#include "remote/RemoteTrace.h"
#include "remote/ops/RemoteFrame.h"
#include "remote/ops/RemoteOps.h"
#include "remote/ops/VportRecords.h"

namespace remote::ops {
namespace {

constexpr uint32_t kMoreData = 7;
constexpr uint8_t kReasonMoreData = 0x16;

// Block offsets of reply payload offsets.
constexpr uint32_t Payload(uint32_t offset) { return kCtPayloadOffset + offset; }

// Time-outs of the exchange: creating and deleting a virtual port takes the
// driver a while.
constexpr uint32_t kVportChangeTimeoutSec = 120;
constexpr uint32_t kVmHostInfoTimeoutSec = 10;
constexpr uint32_t kVmQueryTimeoutSec = 20;

uint32_t VportStatus(const ReplyView& reply, uint32_t statusAt) {
  if (reply.accepted()) return kOk;
  if (!reply.rejected()) return kError;
  if (reply.reason() == kCtRejectUnsupported) return kNotSupported;
  const uint32_t status = reply.bigEndianWord(statusAt);
  return status != 0 ? status : kError;
}

uint32_t VmStatus(const ReplyView& reply) {
  if (reply.accepted()) return kOk;
  if (reply.rejected() && reply.reason() == kCtRejectVendor) return VendorStatus(reply);
  return kError;
}

// One request: 'fill' writes the payload, 'read' reads the reply once the
// exchange went through.
template <class Fill, class Read>
uint32_t Exchange(const ClientOperation& op, RM_HostAddr host, const uint8_t* port, uint32_t requestSize,
                  uint32_t replyCapacity, uint32_t timeoutSec, Fill fill, Read read) {
  TraceLine(kLogEntry, "%s:", op.name);
  RemoteRequest request(op, requestSize, replyCapacity);
  if (request.allocStatus()) return request.allocStatus();
  request.word(0, kCtPayloadMark);
  fill(request);
  if (const uint32_t s = request.issue(host, port, timeoutSec); s != 0) return s;
  return read(request.reply());
}

// ---- virtual ports ------------------------------------------------------------

constexpr uint32_t kRecordAt = Payload(8);
constexpr uint32_t kRecordStatusAt = Payload(352);
constexpr uint32_t kNameField = 100;

uint32_t RecordRequest(const ClientOperation& op, RM_HostAddr host, const uint8_t* port, const uint8_t* vport,
                       void* attributes, const char* name) {
  if (attributes == nullptr) return kNullBuffer;
  const bool withVport = vport != nullptr;
  return Exchange(
      op, host, port, withVport ? 480 : 576, MaxReply(host), withVport ? kOperationTimeoutSec : kVportChangeTimeoutSec,
      [&](RemoteRequest& r) {
        r.prefix(port, host);
        uint8_t record[kVportRecordBytes];
        std::memcpy(record, attributes, kVportRecordBytes);
        SwapVPortAttributesData(record);
        if (withVport) {
          r.bytes(24, vport, 8);
          r.bytes(32, record, kVportRecordBytes);
        } else {
          r.bytes(24, record, kVportRecordBytes);
          char field[kNameField] = {};
          if (name) std::memcpy(field, name, strnlen(name, kNameField - 1));
          r.bytes(368, field, kNameField);
        }
      },
      [&](const ReplyView& reply) {
        if (const uint32_t s = VportStatus(reply, kRecordStatusAt); s != kOk) return s;
        if (!reply.has(kRecordAt, kVportRecordBytes)) return kBadData;
        std::memcpy(attributes, reply.at(kRecordAt), kVportRecordBytes);
        SwapVPortAttributesData(attributes);
        // The caller reads the name as a text, whatever the agent sent.
        auto* record = static_cast<RM_VPortAttributes*>(attributes);
        record->name[sizeof record->name - 1] = '\0';
        return kOk;
      });
}

constexpr uint32_t kTargetCountAt = Payload(8);
constexpr uint32_t kTargetsAt = Payload(16);
constexpr uint32_t kMoreEntries = 0x80000000u;


constexpr uint32_t kVmIdBytes = 512;
constexpr uint32_t kVmListRequest = 648;
constexpr uint32_t kPagedCount = 0xFFFF;

// UTF-16 units up to and including the first zero, at most 'units'.
void CopyUnits(uint8_t* to, const uint8_t* from, uint32_t units) {
  for (uint32_t i = 0; i < units; ++i) {
    std::memcpy(to + 2 * i, from + 2 * i, 2);
    if (from[2 * i] == 0 && from[2 * i + 1] == 0) break;
  }
}

void VmHead(RemoteRequest& r, const RM_HostAddr& host) { r.bytes(8, &host, sizeof host); }

}  // namespace

}  // namespace remote::ops

using namespace remote;
using namespace remote::ops;

uint32_t RRM_VPCreate(RM_HostAddr host, const uint8_t* port, void* attributes, const char* name) {
  return RecordRequest(sends::RRM_VPCreate, host, port, nullptr, attributes, name);
}

uint32_t RRM_VPAutoGenCreate(RM_HostAddr host, const uint8_t* port, void* attributes, const char* name) {
  return RecordRequest(sends::RRM_VPAutoGenCreate, host, port, nullptr, attributes, name);
}

uint32_t RRM_VPGetAttributes(RM_HostAddr host, const uint8_t* port, const uint8_t* vport, void* attributes) {
  return RecordRequest(sends::RRM_VPGetAttributes, host, port, vport, attributes, nullptr);
}

uint32_t RRM_VPDelete(RM_HostAddr host, const uint8_t* port, const uint8_t* vport) {
  return Exchange(
      sends::RRM_VPDelete, host, port, 136, MaxReply(host), kVportChangeTimeoutSec,
      [&](RemoteRequest& r) {
        r.prefix(port, host);
        r.bytes(24, vport, 8);
      },
      [&](const ReplyView& reply) { return VportStatus(reply, Payload(8)); });
}

// Copies as many entries as the caller has room for; more virtual ports
// than that is 7 with the number of them.
uint32_t RRM_VPList(RM_HostAddr host, const uint8_t* port, void* list) {
  if (list == nullptr) return kNullBuffer;
  auto* caller = static_cast<RM_VirtualPortList*>(list);
  const uint32_t capacity = caller->count;
  return Exchange(
      sends::RRM_VPList, host, port, 156, MaxReply(host), kOperationTimeoutSec,
      [&](RemoteRequest& r) {
        r.prefix(port, host);
        r.bigEndianWord(24, capacity);
      },
      [&](const ReplyView& reply) {
        if (reply.rejected() && reply.reason() == kReasonMoreData) {
          caller->count = reply.bigEndianWord(Payload(8));
          return kMoreData;
        }
        if (const uint32_t s = VportStatus(reply, Payload(36)); s != kOk) return s;
        const uint32_t count = reply.bigEndianWord(Payload(8));
        if (!reply.has(Payload(8), 4 + uint64_t{count} * kVportEntryBytes)) return kBadData;
        const uint32_t copied = std::min(capacity, count);
        for (uint32_t i = 0; i < copied; ++i) {
          uint8_t* e = reinterpret_cast<uint8_t*>(&caller->entry[i]);
          std::memcpy(e, reply.at(Payload(12)) + uint64_t{i} * kVportEntryBytes, kVportEntryBytes);
          SwapVPortListEntry(e);
        }
        caller->count = count;
        return count > capacity ? kMoreData : kOk;
      });
}

// The targets come in pages: each request names how many have arrived.
uint32_t RRM_VPListTargets(RM_HostAddr host, const uint8_t* port, const uint8_t* vport, void* list) {
  TraceLine(kLogEntry, "RRM_VPListTargets:");
  if (list == nullptr) return kNullBuffer;
  auto* caller = static_cast<RM_TargetMappingList*>(list);
  const uint32_t capacity = caller->NumberOfEntries;
  caller->NumberOfEntries = 0;
  uint32_t received = 0;
  for (;;) {
    RemoteRequest request(sends::RRM_VPListTargets, 148, MaxReply(host));
    if (request.allocStatus()) return request.allocStatus();
    request.prefix(port, host);
    request.bytes(24, vport, 8);
    request.bigEndianWord(32, capacity);
    request.bigEndianWord(40, received);
    if (request.issue(host, port) != 0) return kError;
    const ReplyView reply = request.reply();
    if (reply.rejected() && reply.reason() == kReasonMoreData) {
      caller->NumberOfEntries = reply.bigEndianWord(kTargetCountAt);
      return kMoreData;
    }
    if (const uint32_t s = VportStatus(reply, Payload(16)); s != kOk) return s;
    const uint32_t word = reply.bigEndianWord(kTargetCountAt);
    uint32_t n = word & ~kMoreEntries;
    if (!reply.has(kTargetsAt, uint64_t{n} * kVportTargetBytes)) return kBadData;
    if (n == 0 || capacity == 0) return kOk;
    n = std::min(n, capacity - caller->NumberOfEntries);
    for (uint32_t i = 0; i < n; ++i) {
      RM_TargetMappingEntry& e = caller->Entry[caller->NumberOfEntries + i];
      std::memcpy(&e, reply.at(kTargetsAt) + uint64_t{i} * kVportTargetBytes, kVportTargetBytes);
      SwapVPortTargetData(&e);
    }
    caller->NumberOfEntries += n;
    received += n;
    if (caller->NumberOfEntries == capacity || (word & kMoreEntries) == 0) return kOk;
  }
}

uint32_t RRM_VPAutoGenGetNext(RM_HostAddr host, const uint8_t* port, uint8_t* wwpn, uint8_t* wwnn) {
  return Exchange(
      sends::RRM_VPAutoGenGetNext, host, port, 128, MaxReply(host), kOperationTimeoutSec,
      [&](RemoteRequest& r) { r.prefix(port, host); },
      [&](const ReplyView& reply) {
        if (const uint32_t s = VportStatus(reply, Payload(24)); s != kOk) return s;
        if (!reply.has(Payload(8), 16)) return kBadData;
        if (wwpn) std::memcpy(wwpn, reply.at(Payload(8)), 8);
        if (wwnn) std::memcpy(wwnn, reply.at(Payload(16)), 8);
        return kOk;
      });
}

// The agent writes a refusal's status in its own (little-endian) order.
uint32_t RRM_VPReadyStatus(RM_HostAddr host, const uint8_t* port, uint32_t* checklist, uint32_t* featureList) {
  return Exchange(
      sends::RRM_VPReadyStatus, host, port, 128, MaxReply(host), kOperationTimeoutSec,
      [&](RemoteRequest& r) { r.prefix(port, host); },
      [&](const ReplyView& reply) {
        if (reply.rejected() && reply.reason() != kCtRejectUnsupported) {
          const uint32_t status = reply.has(Payload(16), 4) ? plat::LoadU32(reply.at(Payload(16)), 0) : 0;
          return status != 0 ? status : kError;
        }
        if (const uint32_t s = VportStatus(reply, Payload(16)); s != kOk) return s;
        if (!reply.has(Payload(8), 8)) return kBadData;
        if (checklist) *checklist = reply.bigEndianWord(Payload(8));
        if (featureList) *featureList = reply.bigEndianWord(Payload(12));
        return kOk;
      });
}

// ---- virtual machines -----------------------------------------------------------


uint32_t RRM_VMGetHostInfo(RM_HostAddr host, const uint8_t* port, void* info) {
  if (info == nullptr) return kNullBuffer;
  auto* out = static_cast<uint8_t*>(info);
  return Exchange(
      sends::RRM_VMGetHostInfo, host, port, 128, 884, kVmHostInfoTimeoutSec,
      [&](RemoteRequest& r) {
        VmHead(r, host);
        r.bytes(16, port, 8);
      },
      [&](const ReplyView& reply) {
        if (const uint32_t s = VmStatus(reply); s != kOk) return s;
        if (!reply.has(Payload(8), 772)) return kBadData;
        for (uint32_t text : {0u, 256u, 512u}) CopyUnits(out + text, reply.at(Payload(8 + text)), 128);
        plat::StoreU32(out, 768, reply.bigEndianWord(Payload(776)));
        return kOk;
      });
}

// A list larger than one reply goes paged: the count field carries the
// entries wanted plus 0xFFFF and each request names the first index.
uint32_t RRM_ListVM(RM_HostAddr host, const uint8_t* port, void* list) {
  TraceLine(kLogEntry, "RRM_ListVM:");
  if (list == nullptr) return kNullBuffer;
  auto* caller = static_cast<uint8_t*>(list);
  const uint32_t capacity = plat::LoadU32(caller, 0);
  const bool paged = host.kind == RM_HOSTADDR_KIND_TCP && 4 + uint64_t{kVmIdBytes} * capacity > kMaxReplyTcp;
  // Identifiers of one reply into the caller's entries from 'index' on.
  auto store = [&](const ReplyView& reply, uint32_t index, uint32_t n) {
    const uint32_t fit = std::min(n, capacity - index);
    if (!reply.has(Payload(12), uint64_t{fit} * kVmIdBytes)) return false;
    std::memcpy(caller + 4 + uint64_t{index} * kVmIdBytes, reply.at(Payload(12)), uint64_t{fit} * kVmIdBytes);
    return true;
  };
  auto ask = [&](uint32_t countField, uint32_t index, bool withPort, auto read) -> uint32_t {
    return Exchange(
        sends::RRM_ListVM, host, port, kVmListRequest, MaxReply(host), kVmQueryTimeoutSec,
        [&](RemoteRequest& r) {
          VmHead(r, host);
          r.bigEndianWord(16, countField);
          if (withPort) r.bytes(532, port, 8);
          if (paged) r.bigEndianWord(540, index);
        },
        read);
  };
  uint32_t index = 0, remaining = 0;
  uint32_t status = ask(paged ? capacity + kPagedCount : capacity, 0, true, [&](const ReplyView& reply) -> uint32_t {
    const uint32_t n = reply.bigEndianWord(Payload(8));
    if (reply.rejected() && reply.reason() == kReasonMoreData) {
      plat::StoreU32(caller, 0, n);
      return kMoreData;
    }
    if (const uint32_t s = VmStatus(reply); s != kOk) return s;
    if (!(paged && n >= kPagedCount)) {
      const uint32_t entries = std::min(std::max(n, 1u), std::max(capacity, 1u));
      if (!reply.has(Payload(8), 4 + uint64_t{entries} * kVmIdBytes)) return kBadData;
      std::memcpy(caller + 4, reply.at(Payload(12)), uint64_t{entries} * kVmIdBytes);
      plat::StoreU32(caller, 0, n);
      return kOk;
    }
    const uint32_t got = n - kPagedCount;
    index = reply.bigEndianWord(Payload(524));
    remaining = capacity > got ? capacity - got : 0;
    if (index >= capacity) {
      remaining = 0;
      return kError;
    }
    if (!store(reply, index, got)) return kBadData;
    index += got;
    return kOk;
  });
  if (status != kOk || !paged) return status;
  while (remaining > 0) {
    bool stop = false;
    status = ask(remaining + kPagedCount, index, false, [&](const ReplyView& reply) -> uint32_t {
      if (const uint32_t s = VmStatus(reply); s != kOk) return s;
      const uint32_t n = reply.bigEndianWord(Payload(8));
      const uint32_t at = reply.bigEndianWord(Payload(524));
      const uint32_t got = n >= kPagedCount ? n - kPagedCount : 0;
      if (got == 0) {
        stop = true;
        return kOk;
      }
      remaining = remaining > got ? remaining - got : 0;
      if (at >= capacity) {
        remaining = 0;
        return kError;
      }
      if (!store(reply, at, got)) return kBadData;
      index = at + got;
      return kOk;
    });
    if (status != kOk || stop) break;
  }
  plat::StoreU32(caller, 0, remaining == 0 && status == kOk ? capacity : index);
  return status;
}

uint32_t RRM_GetVMInfo(RM_HostAddr host, const uint8_t* port, const char16_t* vmId, void* info) {
  if (vmId == nullptr || info == nullptr) return kNullBuffer;
  auto* out = static_cast<uint8_t*>(info);
  return Exchange(
      sends::RRM_GetVMInfo, host, port, 1936, MaxReply(host), kVmQueryTimeoutSec,
      [&](RemoteRequest& r) {
        VmHead(r, host);
        uint8_t id[904 * 2] = {};
        CopyUnits(id, reinterpret_cast<const uint8_t*>(vmId), 904);
        r.bytes(16, id, sizeof id);
        r.bytes(1824, port, 8);
      },
      [&](const ReplyView& reply) {
        if (reply.rejected() && reply.reason() == kReasonMoreData) return kMoreData;
        if (const uint32_t s = VmStatus(reply); s != kOk) return s;
        if (!reply.has(Payload(8), 1296)) return kBadData;
        std::memcpy(out, reply.at(Payload(8)), 1296);
        for (uint32_t field : {0u, 772u, 1032u, 1036u}) plat::StoreU32(out, field, reply.bigEndianWord(Payload(8 + field)));
        return kOk;
      });
}

uint32_t RRM_GetVMFromVPort(RM_HostAddr host, const uint8_t* port, const void* vport, void* vm) {
  if (vport == nullptr || vm == nullptr) return kNullBuffer;
  auto* out = static_cast<uint8_t*>(vm);
  return Exchange(
      sends::RRM_GetVMFromVPort, host, port, 656, MaxReply(host), kVmQueryTimeoutSec,
      [&](RemoteRequest& r) {
        VmHead(r, host);
        r.bytes(16, vport, 16);
        r.bytes(544, port, 8);
      },
      [&](const ReplyView& reply) {
        if (reply.rejected() && reply.reason() == kReasonMoreData) return kMoreData;
        if (const uint32_t s = VmStatus(reply); s != kOk) return s;
        if (!reply.has(Payload(8), 512)) return kBadData;
        for (uint32_t text : {0u, 256u}) {
          const auto* from = reinterpret_cast<const char*>(reply.at(Payload(8 + text)));
          std::memset(out + text, 0, 256);
          std::memcpy(out + text, from, strnlen(from, 255));
        }
        return kOk;
      });
}

uint32_t RRM_GetVPortFromVM(RM_HostAddr host, const uint8_t* port, const char* vmName, void* vports) {
  if (vmName == nullptr || vports == nullptr) return kNullBuffer;
  auto* out = static_cast<uint8_t*>(vports);
  const uint32_t capacity = plat::LoadU32(out, 0);
  return Exchange(
      sends::RRM_GetVPortFromVM, host, port, 668, MaxReply(host), kVmQueryTimeoutSec,
      [&](RemoteRequest& r) {
        VmHead(r, host);
        char name[540] = {};
        std::memcpy(name, vmName, strnlen(vmName, 539));
        r.bytes(16, name, sizeof name);
        r.bytes(556, port, 8);
      },
      [&](const ReplyView& reply) {
        if (reply.rejected() && reply.reason() == kReasonMoreData) return kMoreData;
        if (const uint32_t s = VmStatus(reply); s != kOk) return s;
        const uint64_t bytes = uint64_t{capacity} * kVportEntryBytes;
        if (!reply.has(Payload(12), bytes)) return kBadData;
        std::memcpy(out + 4, reply.at(Payload(12)), bytes);
        return kOk;
      });
}

// ---- LUN mount ----------------------------------------------------------------

namespace {

constexpr uint32_t kMountRequestHead = 648;
constexpr uint32_t kMountPathUnits = 256;
constexpr uint32_t kStillRunning = 49;
constexpr uint32_t kUnexpectedReply = 46;
constexpr uint32_t kPathLength = 31;
constexpr uint64_t kPollMs = 5000;
constexpr uint64_t kGiveUpMs = 120000;
constexpr uint32_t kMountTimeoutSec = 30;
const uint8_t kNoPort[8] = {};

}  // namespace

// The agent starts its mount utility and answers 49 with two cookies; the
// client polls with them every 5 s until the utility has ended (at most
// 120 s after the first 49).
uint32_t RRM_MountRemoteLun(RM_HostAddr host, const void* data, uint32_t length, char16_t* path, uint8_t nextFree) {
  TraceLine(kLogEntry, "RRM_MountRemoteLun:");
  if (data == nullptr || path == nullptr) return kInvalidArgument;
  size_t units = 0;
  while (units < kMountPathUnits && path[units] != 0) ++units;
  if (units >= kMountPathUnits) return kPathLength;
  if (units == 0 && !nextFree) return kInvalidArgument;
  uint8_t cookies[16] = {};
  uint64_t firstBusyMs = 0;
  for (bool first = true;; first = false) {
    RemoteRequest request(sends::RRM_MountRemoteLun, kMountRequestHead + length, MaxReply(host));
    if (request.allocStatus()) return request.allocStatus();
    request.word(0, kCtPayloadMark);
    request.bytes(4, &nextFree, 1);
    if (first) {
      uint8_t wide[2 * kMountPathUnits] = {};
      for (size_t i = 0; i < units; ++i) {
        wide[2 * i] = static_cast<uint8_t>(path[i] >> 8);
        wide[2 * i + 1] = static_cast<uint8_t>(path[i]);
      }
      request.bytes(8, wide, sizeof wide);
      request.bigEndianWord(520, length);
      request.bytes(544, data, length);
    }
    request.bytes(528, cookies, sizeof cookies);
    if (const uint32_t s = request.issue(host, kNoPort, kMountTimeoutSec); s != 0) return s;
    const ReplyView reply = request.reply();
    uint32_t status = kUnexpectedReply;
    if (reply.accepted()) {
      status = kOk;
      if (nextFree && reply.has(Payload(4), 1)) {
        path[0] = *reply.at(Payload(4));
        path[1] = 0;
      }
    } else if (reply.rejected() && reply.reason() == kCtRejectVendor) {
      status = VendorStatus(reply);  // a reject is never a success: 0 reads as 1
    }
    if (status != kStillRunning) return status;
    if (first) {
      if (!reply.has(Payload(8), 16)) return kBadData;
      std::memcpy(cookies, reply.at(Payload(8)), 16);
      firstBusyMs = plat::tickCountMs();
    }
    if (plat::tickCountMs() - firstBusyMs > kGiveUpMs) return kError;
    plat::sleepMs(kPollMs);
  }
}
