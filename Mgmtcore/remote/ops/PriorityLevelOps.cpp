// The priority level list of a remote host's port: the port's own level
// and the levels its switch offers, as the agent reads them. The request
// and reply travel in the extended (GS-4) form, payload at block byte 240.
#include <algorithm>
#include <cstring>

#include "plat/bytes.h"
#include "remote/RemoteTrace.h"
#include "remote/ops/RemoteFrame.h"
#include "remote/ops/RemoteOps.h"

namespace remote::ops {
namespace {

constexpr uint8_t kExtendedVariant = 5;
constexpr uint32_t kRequestSize = kCtSecurePayloadOffset + 24;
constexpr uint32_t kReplySize = 272;
// Reply fields (block offsets): the port's level and the count in network
// order, the byte pairs of the levels.
constexpr uint32_t kReplyLevel = kCtSecurePayloadOffset + 8;
constexpr uint32_t kReplyCount = kCtSecurePayloadOffset + 12;
constexpr uint32_t kReplyPairs = kCtSecurePayloadOffset + 24;
constexpr uint32_t kExtendedStatusOffset = 112;
// The caller's list: the level at 0, the count at 4, the pairs from 16;
// the reply holds four pairs.
constexpr uint32_t kListCount = 4;
constexpr uint32_t kListPairs = 16;
constexpr uint32_t kMaxPairs = (kReplySize - kReplyPairs) / 2;

constexpr uint32_t kLinkDown = 351;
constexpr uint32_t kNoLevelPrioritization = 376;

}  // namespace
}  // namespace remote::ops

using namespace remote;
using namespace remote::ops;

uint32_t RRM_GetPriorityLevelList(RM_HostAddr host, const uint8_t* wwn, void* list) {
  TraceLine(kLogEntry, "RRM_GetPriorityLevelList:");
  if (list == nullptr) return kNullBuffer;
  RemoteRequest request(sends::RRM_GetPriorityLevelList, kRequestSize, kReplySize, kExtendedVariant);
  if (request.allocStatus()) return request.allocStatus();
  uint8_t* block = request.block();
  CtSetWord(block, kCtSecurePayloadOffset, kCtPayloadMark);
  std::memcpy(block + kCtSecurePayloadOffset + 8, wwn, 8);
  std::memcpy(block + kCtSecurePayloadOffset + 16, &host, sizeof host);
  if (const uint32_t s = request.issue(host, wwn); s != 0) return s;
  const ReplyView reply = request.reply();
  if (!reply.hasHeader() || !CtIsGs4(reply.at(0))) return kNotSupported;
  auto* out = static_cast<uint8_t*>(list);
  auto takeLevel = [&] { plat::StoreU32(out, 0, reply.bigEndianWord(kReplyLevel)); };
  if (reply.accepted()) {
    if (reply.reported() == kCtSecurePayloadOffset || !reply.has(kReplyPairs, 0)) return kBadData;
    // The count is the agent's: never more pairs than the reply holds.
    const uint32_t count = std::min(reply.bigEndianWord(kReplyCount), kMaxPairs);
    if (!reply.has(kReplyPairs, 2 * count)) return kBadData;
    takeLevel();
    plat::StoreU32(out, kListCount, count);
    std::memcpy(out + kListPairs, reply.at(kReplyPairs), 2 * count);
    return kOk;
  }
  if (!reply.rejected()) return kError;
  if (reply.reason() == kCtRejectUnsupported) return kNotSupported;
  if (reply.reason() != kCtRejectVendor || !reply.has(kExtendedStatusOffset, 4)) return kError;
  const uint32_t status = CtGetWord(reply.at(0), kExtendedStatusOffset);
  // The port's own level still came with these two.
  if ((status == kNoLevelPrioritization || status == kLinkDown) && reply.has(kReplyLevel, 4)) takeLevel();
  return status;
}
