// Optimized-access LUNs in the FC drivers: the table of (initiator,
// target) pairs with their LUN bitmaps, the LUN list of one pair (by WWPNs,
// or by SCSI address from the local port the control code names), and the
// settings of one LUN. The second forms (304-byte table entries, state and
// priority setting) are known to drivers whose feature list is at least
// 0x4000. The pairs live in the board state (StorageState.h).
#include <algorithm>

#include "../FabricState.h"
#include "../Requests.h"
#include "../ScsiData.h"
#include "../StorageState.h"
#include "simhw/Host.h"

namespace simhw {

namespace {

using namespace storage;

constexpr uint32_t OAS_LUNLIST_BY_ADDRESS = 0x8000014A;
constexpr uint32_t OAS_TABLE = 0x8000014B;
constexpr uint32_t INQUIRE_OAS_LUNLISTV2 = 0x8000014C;
constexpr uint32_t SET_LUNOASV2 = 0x8000014D;
constexpr uint32_t SET_LUNOASV3 = 0x8000014E;
constexpr uint32_t OAS_TABLE_V2 = 0x8000014F;

constexpr uint64_t kOasV2Features = 0x4000;  // compared as a number

// Driver statuses.
constexpr uint32_t RC_BAD_VALUE = 1;
constexpr uint32_t RC_NO_TARGET = 2;
constexpr uint32_t RC_NOT_SUPPORTED = 3;
constexpr uint32_t RC_TABLE_TOO_SMALL = 6;
constexpr uint32_t RC_NO_INITIATOR = 7;
constexpr uint32_t RC_BAD_VERSION = 8;

constexpr uint32_t kMaxLun = 255;
constexpr size_t kTableCount = 30;
constexpr size_t kTableEntries = 32;
constexpr size_t kTableEntryBytes = 48;
constexpr size_t kTableEntryBytesV2 = 304;
constexpr size_t kLunEntryBytes = 16;

bool knowsV2(const RequestContext& ctx) { return driverFeatureList(*ctx.fn) >= kOasV2Features; }

// The local port with this WWPN: the physical port or a virtual port.
bool isLocalPort(const FunctionRef& f, const Wwn& wwpn) {
  if (effectiveFc(f).wwpn == wwpn) return true;
  for (const auto& p : fabric::portsOf(f))
    if (p.wwpn == wwpn) return true;
  return false;
}

const Target* targetByWwpn(const FcPort& fc, const Wwn& wwpn) {
  for (const auto& t : fc.targets)
    if (t.wwpn == wwpn) return &t;
  return nullptr;
}

// The pair's LUN list: every LUN of the target, with its OAS state and
// priority, at most 'capacity' entries; the target's number of LUNs at
// 'countAt'.
plat::Status putLunList(RequestContext& ctx, const Target& t, const Wwn& initiator, uint32_t capacity, size_t countAt,
                        size_t entriesAt) {
  ctx.fields["capacity"] = capacity;
  const std::vector<OasPair> pairs = oasPairsOf(boardState(*ctx.fn));
  const OasPair* pair = findPair(pairs, initiator, t.wwpn);
  const size_t room = ctx.outSize > entriesAt ? (ctx.outSize - entriesAt) / kLunEntryBytes : 0;
  const size_t n = std::min({t.luns.size(), size_t{capacity}, room});
  for (size_t i = 0; i < n; ++i) {
    const size_t at = entriesAt + kLunEntryBytes * i;
    const uint64_t osLun = t.luns[i].lun;
    const uint64_t fcLun = scsi::fcLunValue(osLun);
    const OasLun* oas = nullptr;
    if (pair)
      for (const auto& l : pair->luns)
        if (l.lun == osLun) oas = &l;
    ctx.put<uint32_t>(at, static_cast<uint32_t>(osLun));
    ctx.put<uint32_t>(at + 4, static_cast<uint32_t>(fcLun));
    ctx.put<uint32_t>(at + 8, static_cast<uint32_t>(fcLun >> 32));
    ctx.put<uint8_t>(at + 12, t.luns[i].usable ? 1 : 0);
    ctx.put<uint8_t>(at + 13, oas ? 1 : 0);
    ctx.put<uint8_t>(at + 14, oas ? oas->priority : 0);
  }
  ctx.put<uint32_t>(countAt, static_cast<uint32_t>(t.luns.size()));
  return answeredWith(ctx, 0);
}

plat::Status table(RequestContext& ctx, size_t entryBytes) {
  if (!ctx.fits(kTableEntries)) return plat::err::kInsufficientBuffer;
  const uint16_t asked = ctx.get<uint16_t>(kTableCount);
  ctx.fields["entries"] = asked;
  const std::vector<OasPair> pairs = oasPairsOf(boardState(*ctx.fn));
  ctx.fields["pairs"] = pairs.size();
  const size_t room = (ctx.outSize - kTableEntries) / entryBytes;
  ctx.put<uint16_t>(kTableCount, static_cast<uint16_t>(pairs.size()));
  if (pairs.size() > std::min<size_t>(asked, room)) return answeredWith(ctx, RC_TABLE_TOO_SMALL);
  for (size_t i = 0; i < pairs.size(); ++i) {
    const size_t at = kTableEntries + entryBytes * i;
    ctx.putBytes(at, pairs[i].initiator.data(), 8);
    ctx.putBytes(at + 8, pairs[i].target.data(), 8);
    for (const auto& l : pairs[i].luns) {
      const size_t word = at + 16 + 4 * (l.lun / 32);
      ctx.put<uint32_t>(word, ctx.get<uint32_t>(word) | 1u << (l.lun % 32));
      // The second form's further 256 bytes: the priority of each LUN.
      if (entryBytes == kTableEntryBytesV2) ctx.put<uint8_t>(at + kTableEntryBytes + l.lun, l.priority);
    }
  }
  return answeredWith(ctx, 0);
}

plat::Status tableV1(RequestContext& ctx) { return table(ctx, kTableEntryBytes); }

plat::Status tableV2(RequestContext& ctx) {
  if (!knowsV2(ctx)) return answeredWith(ctx, RC_NOT_SUPPORTED);
  return table(ctx, kTableEntryBytesV2);
}

// Pair list by WWPNs: initiator 28, target 36, count 44, entries from 48.
plat::Status lunListByWwpn(RequestContext& ctx) {
  if (!ctx.fits(48)) return plat::err::kInsufficientBuffer;
  const Wwn initiator = fabric::wwnAt(ctx, 28), target = fabric::wwnAt(ctx, 36);
  ctx.fields["initiator"] = wwnText(initiator);
  ctx.fields["target"] = wwnText(target);
  const uint32_t capacity = ctx.get<uint32_t>(44);
  ctx.put<uint32_t>(44, 0);
  if (!isLocalPort(*ctx.fn, initiator)) return answeredWith(ctx, RC_NO_INITIATOR);
  const FcPort fc = effectiveFc(*ctx.fn);
  const Target* t = targetByWwpn(fc, target);
  if (!t) return answeredWith(ctx, RC_NO_TARGET);
  return putLunList(ctx, *t, initiator, capacity, 44, 48);
}

// Pair list by SCSI address from the local port of the control code: path
// id 28, target id 32, count 36, entries from 40.
plat::Status lunListByAddress(RequestContext& ctx) {
  if (!ctx.fits(40)) return plat::err::kInsufficientBuffer;
  const uint32_t pathId = ctx.get<uint32_t>(28), targetId = ctx.get<uint32_t>(32);
  ctx.fields["pathId"] = pathId;
  ctx.fields["targetId"] = targetId;
  const fabric::LocalPort lp = fabric::localPort(*ctx.fn, ctx.vpIndex);
  const FcPort fc = effectiveFc(*ctx.fn);
  const Target* t = nullptr;
  if (pathId == 0)
    for (const auto& tg : fc.targets)
      if (tg.scsiTarget == targetId) t = &tg;
  const uint32_t capacity = ctx.get<uint32_t>(36);
  ctx.put<uint32_t>(36, 0);
  if (!lp.found || !t) return answeredWith(ctx, RC_NO_TARGET);
  return putLunList(ctx, *t, lp.wwpn, capacity, 36, 40);
}

// One LUN's setting, after the checks both forms share.
plat::Status setLunState(RequestContext& ctx, const Wwn& initiator, const Wwn& target, uint32_t lun, uint32_t state,
                         uint8_t priority) {
  ctx.fields["initiator"] = wwnText(initiator);
  ctx.fields["target"] = wwnText(target);
  ctx.fields["lun"] = lun;
  ctx.fields["state"] = state;
  if (!isLocalPort(*ctx.fn, initiator)) return answeredWith(ctx, RC_NO_INITIATOR);
  if (!targetByWwpn(effectiveFc(*ctx.fn), target)) return answeredWith(ctx, RC_NO_TARGET);
  if (lun > kMaxLun || state > 1) return answeredWith(ctx, RC_BAD_VALUE);
  updateBoardState(boardScsiPort(ctx), [&](nlohmann::json& s) {
    std::vector<OasPair> pairs = oasPairsOf(s);
    setLun(pairs, initiator, target, lun, state == 1, priority);
    saveOasPairs(s, pairs);
  });
  return answeredWith(ctx, 0);
}

// initiator 28, target 36, LUN 44, OAS state 48.
plat::Status setLunV2(RequestContext& ctx) {
  if (!ctx.fits(52)) return plat::err::kInsufficientBuffer;
  return setLunState(ctx, fabric::wwnAt(ctx, 28), fabric::wwnAt(ctx, 36), ctx.get<uint32_t>(44),
                     ctx.get<uint32_t>(48), 0);
}

// version 28, OAS state 29, priority 30, initiator 32, target 40, LUN 48.
plat::Status setLunV3(RequestContext& ctx) {
  if (!ctx.fits(52)) return plat::err::kInsufficientBuffer;
  if (!knowsV2(ctx)) return answeredWith(ctx, RC_NOT_SUPPORTED);
  const uint8_t version = ctx.get<uint8_t>(28), priority = ctx.get<uint8_t>(30);
  ctx.fields["version"] = version;
  ctx.fields["priority"] = priority;
  if (version != 1) return answeredWith(ctx, RC_BAD_VERSION);
  return setLunState(ctx, fabric::wwnAt(ctx, 32), fabric::wwnAt(ctx, 40), ctx.get<uint32_t>(48),
                     ctx.get<uint8_t>(29), priority);
}

const AnswerRow kRows[] = {
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", OAS_LUNLIST_BY_ADDRESS, "OasLunListByAddress",
     lunListByAddress},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", OAS_TABLE, "OasTable", tableV1},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", INQUIRE_OAS_LUNLISTV2, "InquireOasLunListV2",
     lunListByWwpn},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", SET_LUNOASV2, "SetLunOasV2", setLunV2},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", SET_LUNOASV3, "SetLunOasV3", setLunV3},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", OAS_TABLE_V2, "OasTableV2", tableV2},
};

}  // namespace

AnswerTable oasAnswers() { return {kRows, sizeof kRows / sizeof kRows[0]}; }

}  // namespace simhw
