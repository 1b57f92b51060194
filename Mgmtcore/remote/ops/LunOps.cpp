// Remote LUN lists, LUN masking and optimized-access (OAS) LUNs of a port
// on another host. Every member answers by one rule: an accept is 0, a
// reject with reason 0xFF its vendor-unique byte (0 counts as 1), any other
// reply 1, a failed exchange the exchange's status (the setters read the
// byte that stands for 375 as 375). The OAS lists come in
// pages: the first reply gives the total, further requests name the index
// of the first entry still missing.
#include <algorithm>
#include <bit>
#include <cstring>

#include "mgmtcore/rm_api.h"
#include "plat/bytes.h"
#include "remote/RemoteTrace.h"
#include "remote/ops/LunRecords.h"
#include "remote/ops/RemoteFrame.h"
#include "remote/ops/RemoteOps.h"

namespace remote::ops {

void SwapLunListData(void* list, int32_t count) {
  if constexpr (std::endian::native == std::endian::big) return;
  auto* l = static_cast<RM_LunList*>(list);
  l->count = __builtin_bswap32(l->count);
  l->flags = __builtin_bswap32(l->flags);
  for (int32_t i = 0; i < count; ++i) l->entry[i].osLun = __builtin_bswap16(l->entry[i].osLun);
}

namespace {

constexpr uint32_t kMoreData = 7;
constexpr uint32_t kLunListAt = 112;  // reply: the list at payload 8
constexpr uint32_t kLunListHeader = 8;
constexpr uint32_t kUnmaskStateAt = 108;
constexpr uint32_t kMaskReply = 112;
// Follow-up requests of one OAS list, at most.
constexpr int kMaxFollowUps = 100;

uint32_t RuleA(const ReplyView& reply) {
  if (reply.accepted()) return kOk;
  return reply.rejected() && reply.reason() == kCtRejectVendor ? VendorStatus(reply) : kError;
}


// Sends a request built by 'fill' and answers by 'rule'; 'accepted' reads
// an accept.
template <class Fill, class Accepted>
uint32_t Exchange(const ClientOperation& op, RM_HostAddr host, const uint8_t* port, uint32_t requestSize,
                  uint32_t replyCapacity, Fill fill, Accepted accepted, uint32_t (*rule)(const ReplyView&) = RuleA) {
  TraceLine(kLogEntry, "%s:", op.name);
  RemoteRequest request(op, requestSize, replyCapacity);
  if (request.allocStatus()) return request.allocStatus();
  request.word(0, kCtPayloadMark);
  fill(request);
  if (const uint32_t s = request.issue(host, port); s != 0) return s;
  const ReplyView reply = request.reply();
  if (const uint32_t s = rule(reply); s != kOk) return s;
  return accepted(reply);
}
constexpr auto kNothingToRead = [](const ReplyView&) { return kOk; };

uint32_t UnmaskState(const ReplyView& reply, uint32_t* state) {
  if (!reply.has(kUnmaskStateAt, 4)) return kBadData;
  if (state) *state = plat::LoadU32(reply.at(kUnmaskStateAt), 0);
  return kOk;
}

// The two OAS list forms: where the caller's count word and entries lie,
// where the reply has the total and the entries, and whether the request's
// words travel converted.
struct OasForm {
  const ClientOperation& operation;
  uint32_t countAt;       // caller's list
  uint32_t entriesAt;     // caller's list
  uint32_t entrySize;
  uint32_t replyTotalAt;  // block offsets
  uint32_t replyEntriesAt;
  bool littleEndianWords;
};
const OasForm kOasV1{sends::RRM_GetOASLunList, 0, 4, sizeof(RM_OASLunEntry), 112, 116, false};
const OasForm kOasV2{sends::RRM_GetOASLunListV2, 4, 8, sizeof(RM_OASLunEntryV2), 116, 120, true};

uint32_t GetOasList(const OasForm& form, RM_HostAddr host, const uint8_t* port, const uint8_t* vport,
                    const uint8_t* target, uint32_t option, void* list) {
  TraceLine(kLogEntry, "%s:", form.operation.name);
  if (list == nullptr) return kNullBuffer;
  auto* caller = static_cast<uint8_t*>(list);
  const uint32_t capacity = plat::LoadU32(caller, form.countAt);
  uint32_t total = 0, received = 0;
  auto ask = [&](uint32_t first, uint32_t& status) {
    RemoteRequest request(form.operation, 144, MaxReply(host));
    if ((status = request.allocStatus()) != 0) return false;
    request.word(0, kCtPayloadMark);
    const uint32_t words[3] = {option, first, capacity};
    for (uint32_t i = 0; i < 3; ++i) {
      if (form.littleEndianWords)
        request.bytes(4 + 4 * i, &words[i], 4);
      else
        request.word(4 + 4 * i, words[i]);
    }
    request.bytes(16, port, 8);
    request.bytes(24, vport, 8);
    request.bytes(32, target, 8);
    if ((status = request.issue(host, port)) != 0) return false;
    const ReplyView reply = request.reply();
    if ((status = RuleA(reply)) != kOk) return false;
    if (first == 0) {
      total = reply.bigEndianWord(form.replyTotalAt);
      if (capacity < total) {
        plat::StoreU32(caller, form.countAt, total);
        status = kMoreData;
        return false;
      }
      plat::StoreU32(caller, form.countAt, total);
    } else if (const uint32_t now = reply.bigEndianWord(form.replyTotalAt); now > capacity) {
      // The list grew past the caller's room between the pages: the agent's
      // accept carries the new count alone (its padding is no entry).
      plat::StoreU32(caller, form.countAt, now);
      status = kMoreData;
      return false;
    }
    // The entries this reply holds, each whole, as far as it really holds them.
    const uint32_t length = reply.effective();
    const uint32_t inReply = length > form.replyEntriesAt ? (length - form.replyEntriesAt) / form.entrySize : 0;
    const uint32_t take = std::min(inReply, total - received);
    std::memcpy(caller + form.entriesAt + uint64_t{received} * form.entrySize, reply.at(form.replyEntriesAt),
                uint64_t{take} * form.entrySize);
    received += take;
    return true;
  };
  uint32_t status = kOk;
  if (!ask(0, status)) return status;
  for (int followUps = 0; received < total; ++followUps) {
    if (followUps == kMaxFollowUps) {
      // The agent stopped short: the list holds what came, and says so.
      plat::StoreU32(caller, form.countAt, received);
      return kError;
    }
    if (!ask(received, status)) return status;
  }
  return kOk;
}

}  // namespace

}  // namespace remote::ops

using namespace remote::ops;

uint32_t RRM_GetLunList(RM_HostAddr host, const uint8_t* port, const uint8_t* target, uint32_t option, void* list) {
  if (list == nullptr) return kNullBuffer;
  auto* out = static_cast<RM_LunList*>(list);
  return Exchange(
      remote::sends::RRM_GetLunList, host, port, 136, MaxReply(host),
      [&](RemoteRequest& r) {
        r.word(4, option);
        r.bytes(16, port, 8);
        r.bytes(24, target, 8);
      },
      [&](const ReplyView& reply) {
        const uint32_t n = reply.bigEndianWord(kLunListAt);
        if (out->count < n) {
          out->count = n;
          return kMoreData;
        }
        const uint64_t bytes = kLunListHeader + uint64_t{n} * sizeof(RM_LunEntry);
        if (!reply.has(kLunListAt, bytes)) return kBadData;
        std::memcpy(out, reply.at(kLunListAt), bytes);
        SwapLunListData(out, static_cast<int32_t>(n));
        return kOk;
      });
}

uint32_t RRM_SetLunMask(RM_HostAddr host, const uint8_t* port, const uint8_t* target, uint32_t option,
                        uint32_t firstLun, uint32_t count, uint32_t operation) {
  return Exchange(
      remote::sends::RRM_SetLunMask, host, port, 152, kMaskReply,
      [&](RemoteRequest& r) {
        r.word(4, option);
        r.word(8, firstLun);
        r.word(12, count);
        r.word(16, operation);
        r.bytes(32, port, 8);
        r.bytes(40, target, 8);
      },
      kNothingToRead);
}

uint32_t RRM_GetLunUnMaskByHba(RM_HostAddr host, const uint8_t* port, uint32_t option, uint32_t* state) {
  return Exchange(
      remote::sends::RRM_GetLunUnMaskByHba, host, port, 128, kMaskReply,
      [&](RemoteRequest& r) {
        r.word(4, option);
        r.bytes(16, port, 8);
      },
      [&](const ReplyView& reply) { return UnmaskState(reply, state); });
}

uint32_t RRM_GetLunUnMaskByTarget(RM_HostAddr host, const uint8_t* port, const uint8_t* target, uint32_t option,
                                  uint32_t* state) {
  return Exchange(
      remote::sends::RRM_GetLunUnMaskByTarget, host, port, 136, kMaskReply,
      [&](RemoteRequest& r) {
        r.word(4, option);
        r.bytes(16, port, 8);
        r.bytes(24, target, 8);
      },
      [&](const ReplyView& reply) { return UnmaskState(reply, state); });
}

uint32_t RRM_RescanLuns(RM_HostAddr host, const uint8_t* port, const uint8_t* target) {
  return Exchange(
      remote::sends::RRM_RescanLuns, host, port, 136, kMaskReply,
      [&](RemoteRequest& r) {
        r.bytes(16, port, 8);
        r.bytes(24, target, 8);
      },
      kNothingToRead);
}

uint32_t RRM_SetOASLunState(RM_HostAddr host, const uint8_t* port, const uint8_t* vport, const uint8_t* target,
                            uint32_t lun, uint32_t state, uint32_t option) {
  return Exchange(
      remote::sends::RRM_SetOASLunState, host, port, 152, MaxReply(host),
      [&](RemoteRequest& r) {
        r.word(4, lun);
        r.word(8, state);
        r.word(12, option);
        r.bytes(16, port, 8);
        r.bytes(32, vport, 8);
        r.bytes(40, target, 8);
      },
      kNothingToRead);
}

uint32_t RRM_SetOASLunInfo(RM_HostAddr host, const uint8_t* port, const uint8_t* vport, const uint8_t* target,
                           uint32_t option, const void* info) {
  if (info == nullptr) return kNullBuffer;
  RM_OASLunInfo record;
  std::memcpy(&record, info, sizeof record);
  return Exchange(
      remote::sends::RRM_SetOASLunInfo, host, port, 156, MaxReply(host),
      [&](RemoteRequest& r) {
        r.bytes(4, &record.version, 1);
        r.bytes(5, &record.priority, 1);
        r.bigEndianWord(8, static_cast<uint32_t>(record.osLun));
        r.bigEndianWord(12, record.oasState);
        r.bytes(16, &option, 4);  // travels little-endian
        r.bytes(20, port, 8);
        r.bytes(36, vport, 8);
        r.bytes(44, target, 8);
      },
      kNothingToRead);
}

uint32_t RRM_GetOASLunList(RM_HostAddr host, const uint8_t* port, const uint8_t* vport, const uint8_t* target,
                           uint32_t option, void* list) {
  return GetOasList(kOasV1, host, port, vport, target, option, list);
}

uint32_t RRM_GetOASLunListV2(RM_HostAddr host, const uint8_t* port, const uint8_t* vport, const uint8_t* target,
                             uint32_t option, void* list) {
  return GetOasList(kOasV2, host, port, vport, target, option, list);
}
