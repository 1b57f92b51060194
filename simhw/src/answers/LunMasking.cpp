// LUN masking in the FC drivers: the LUN list of a target by SCSI address,
// masking at LUN, target and HBA level, and the bus rescan. The masks live
// in the board state (StorageState.h); the HBA level is bit 3 of the node
// list flags that the node list answers.
#include <algorithm>

#include "../FabricState.h"
#include "../Requests.h"
#include "../ScsiData.h"
#include "../StorageState.h"
#include "simhw/Host.h"

namespace simhw {

namespace {

using namespace storage;

constexpr uint32_t INQUIRE_LUNLIST = 0x80000302;
constexpr uint32_t MULTI_LUNMASKING = 0x80000305;
constexpr uint32_t SCSI_RESCAN_BUS = 0x80000306;

constexpr uint32_t RC_NO_TARGET = 1;
constexpr uint32_t RC_BAD_LEVEL = 1;

// Request fields.
constexpr size_t kOffPathId = 28;
constexpr size_t kOffTargetId = 32;
constexpr size_t kOffCount = 36;  // LUN list: capacity in, the driver's count out
constexpr size_t kOffFirstLun = 36;
constexpr size_t kOffLunCount = 40;
constexpr size_t kOffMaskWord = 44;
constexpr size_t kOffEntries = 40;
constexpr size_t kEntryBytes = 24;
constexpr size_t kEntryOsLun = 8;
constexpr size_t kEntryLunLow = 12;
constexpr size_t kEntryLunHigh = 16;
constexpr size_t kEntryState = 20;
constexpr size_t kEntryUnmask = 21;

// Driver mask word: bit 31 masks, the rest is the level.
constexpr uint32_t kMaskBit = 0x80000000u;
constexpr uint32_t kLevelHba = 0;
constexpr uint32_t kLevelTarget = 1;
constexpr uint32_t kLevelLun = 2;
constexpr uint16_t kHbaUnmaskedFlag = 0x8;

const Target* targetAt(const FcPort& fc, uint32_t pathId, uint32_t targetId) {
  if (pathId != 0) return nullptr;
  for (const auto& t : fc.targets)
    if (t.scsiTarget == targetId) return &t;
  return nullptr;
}

std::vector<uint64_t> lunsOf(const Target& t) {
  std::vector<uint64_t> out;
  for (const auto& l : t.luns) out.push_back(l.lun);
  return out;
}

TargetMask wholeTarget(const Target& t, bool mask) {
  TargetMask m;
  m.whole = !mask;
  if (mask) m.masked = lunsOf(t);
  return m;
}

plat::Status lunList(RequestContext& ctx) {
  if (!ctx.fits(kOffEntries)) return plat::err::kInsufficientBuffer;
  const uint32_t pathId = ctx.get<uint32_t>(kOffPathId), targetId = ctx.get<uint32_t>(kOffTargetId);
  const uint32_t capacity = ctx.get<uint32_t>(kOffCount);
  ctx.fields["pathId"] = pathId;
  ctx.fields["targetId"] = targetId;
  ctx.fields["capacity"] = capacity;
  const FcPort fc = effectiveFc(*ctx.fn);
  const Target* t = targetAt(fc, pathId, targetId);
  ctx.put<uint32_t>(kOffCount, 0);
  if (!t) return answeredWith(ctx, RC_NO_TARGET);
  const TargetMask mask = targetMask(boardState(*ctx.fn), t->wwpn);
  const size_t room = (ctx.outSize - kOffEntries) / kEntryBytes;
  const size_t n = std::min({t->luns.size(), size_t{capacity}, room});
  for (size_t i = 0; i < n; ++i) {
    const size_t at = kOffEntries + kEntryBytes * i;
    const uint64_t osLun = t->luns[i].lun;
    const uint64_t fcLun = scsi::fcLunValue(osLun);
    ctx.put<uint16_t>(at + kEntryOsLun, static_cast<uint16_t>(osLun));
    ctx.put<uint32_t>(at + kEntryLunLow, static_cast<uint32_t>(fcLun));
    ctx.put<uint32_t>(at + kEntryLunHigh, static_cast<uint32_t>(fcLun >> 32));
    ctx.put<uint8_t>(at + kEntryState, t->luns[i].usable ? 1 : 0);
    ctx.put<uint8_t>(at + kEntryUnmask, unmaskByteOf(mask, osLun));
  }
  ctx.put<uint32_t>(kOffCount, static_cast<uint32_t>(t->luns.size()));
  ctx.fields["luns"] = t->luns.size();
  return answeredWith(ctx, 0);
}

plat::Status lunMasking(RequestContext& ctx) {
  if (!ctx.fits(kOffMaskWord + 4)) return plat::err::kInsufficientBuffer;
  const uint32_t pathId = ctx.get<uint32_t>(kOffPathId), targetId = ctx.get<uint32_t>(kOffTargetId);
  const uint32_t first = ctx.get<uint32_t>(kOffFirstLun), count = ctx.get<uint32_t>(kOffLunCount);
  const uint32_t word = ctx.get<uint32_t>(kOffMaskWord);
  ctx.fields["pathId"] = pathId;
  ctx.fields["targetId"] = targetId;
  ctx.fields["firstLun"] = first;
  ctx.fields["count"] = count;
  ctx.fields["maskWord"] = word;
  const bool mask = word & kMaskBit;
  const uint32_t level = word & ~kMaskBit;
  const FcPort fc = effectiveFc(*ctx.fn);
  if (level == kLevelHba) {
    updateBoardState(boardScsiPort(ctx), [&](nlohmann::json& s) {
      const uint16_t flags = s.value("nodeListFlags", uint16_t{0});
      s["nodeListFlags"] = mask ? flags & ~kHbaUnmaskedFlag : flags | kHbaUnmaskedFlag;
      for (const auto& t : fc.targets) saveTargetMask(s, t.wwpn, wholeTarget(t, mask));
    });
    return answeredWith(ctx, 0);
  }
  if (level != kLevelTarget && level != kLevelLun) return answeredWith(ctx, RC_BAD_LEVEL);
  const Target* t = targetAt(fc, pathId, targetId);
  if (!t) return answeredWith(ctx, RC_NO_TARGET);
  updateBoardState(boardScsiPort(ctx), [&](nlohmann::json& s) {
    if (level == kLevelTarget) {
      saveTargetMask(s, t->wwpn, wholeTarget(*t, mask));
      return;
    }
    TargetMask m = targetMask(s, t->wwpn);
    for (uint64_t lun = first; lun < uint64_t{first} + count; ++lun) {
      auto at = std::find(m.masked.begin(), m.masked.end(), lun);
      if (mask && at == m.masked.end()) m.masked.push_back(lun);
      if (!mask && at != m.masked.end()) m.masked.erase(at);
    }
    if (mask) m.whole = false;
    saveTargetMask(s, t->wwpn, m);
  });
  return answeredWith(ctx, 0);
}

plat::Status rescanBus(RequestContext& ctx) {
  updateBoardState(boardScsiPort(ctx), [](nlohmann::json& s) { s["rescans"] = s.value("rescans", 0u) + 1; });
  return answeredWith(ctx, 0);
}

const AnswerRow kRows[] = {
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", INQUIRE_LUNLIST, "InquireLunList", lunList},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", MULTI_LUNMASKING, "MultiLunMasking",
     lunMasking},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", SCSI_RESCAN_BUS, "ScsiRescanBus", rescanBus},
};

}  // namespace

AnswerTable lunMaskingAnswers() { return {kRows, sizeof kRows / sizeof kRows[0]}; }

}  // namespace simhw
