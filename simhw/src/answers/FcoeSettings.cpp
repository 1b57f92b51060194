// What the FCoE driver reports of its function: the FCoE forwarders (FCFs)
// it discovered (IOCTL_ZKX900_GET_FCFLIST) and the QoS link speed
// (IOCTL_ZKX900_GET_LINKINFO).
//
// An FCoE function whose link is up behind a fabric knows board state
// "fcfCount" FCFs (default 1), each on VLAN "fcfVlan" (default 1002), all
// active. Board state "qosLinkSpeed" replaces the QoS speed (in units of
// 10 Mb/s; default the link speed, 0 while the link is down).
#include <algorithm>
#include <cstring>

#include "../Requests.h"

namespace simhw {

namespace {

constexpr uint32_t IOCTL_ZKX900_GET_FCFLIST = 0x80000141;
constexpr uint32_t IOCTL_ZKX900_GET_LINKINFO = 0x80000144;

constexpr uint32_t kOffVersion = 28;
constexpr uint32_t kOffCount = 32;
constexpr uint32_t kOffActive = 34;
constexpr uint32_t kOffEntries = 36;
constexpr uint32_t kEntryBytes = 552;
constexpr uint8_t kListVersion = 1;
constexpr uint32_t kRcVersion = 1;
constexpr uint32_t kRcNotFcoe = 2;
constexpr uint32_t kOffQosSpeed = 30;

// Entry fields.
constexpr uint32_t kOffFabric = 0;
constexpr uint32_t kOffSwitch = 8;
constexpr uint32_t kOffMac = 16;
constexpr uint32_t kOffState = 22;
constexpr uint32_t kOffVlanBitmap = 24;
constexpr uint32_t kOffFcMap = 536;
constexpr uint32_t kOffKeepAlive = 540;
constexpr uint32_t kOffPriority = 548;
constexpr uint8_t kStateAvailable = 1;
constexpr uint32_t kKeepAliveMs = 8000;
constexpr uint16_t kPriority = 128;

// FCF 'index' of the function's fabric.
void fillFcf(uint8_t* e, const FcPort& fc, uint32_t index, uint32_t vlan) {
  std::memset(e, 0, kEntryBytes);
  std::memcpy(e + kOffFabric, fc.fabric.name.data(), 8);
  Wwn sw = fc.fabric.switchPortWwn;
  sw[7] = static_cast<uint8_t>(sw[7] + index);
  std::memcpy(e + kOffSwitch, sw.data(), 8);
  const uint8_t mac[6] = {0x02, 0x00, 0x1F, 0x2B, 0xFC, static_cast<uint8_t>(index)};  // locally administered
  std::memcpy(e + kOffMac, mac, sizeof mac);
  e[kOffState] = kStateAvailable;
  if (vlan < 4096) e[kOffVlanBitmap + vlan / 8] |= static_cast<uint8_t>(1u << (vlan % 8));
  const uint8_t fcMap[3] = {0x0E, 0xFC, 0x00};
  std::memcpy(e + kOffFcMap, fcMap, sizeof fcMap);
  std::memcpy(e + kOffKeepAlive, &kKeepAliveMs, 4);
  std::memcpy(e + kOffPriority, &kPriority, 2);
}

plat::Status getFcfList(RequestContext& ctx) {
  if (!ctx.fits(kOffEntries)) return plat::err::kInsufficientBuffer;
  const uint8_t version = ctx.get<uint8_t>(kOffVersion);
  const uint16_t capacity = ctx.get<uint16_t>(kOffCount);
  ctx.fields["version"] = version;
  ctx.fields["capacity"] = capacity;
  if (version != kListVersion) {
    ctx.put<uint8_t>(kOffVersion, kListVersion);
    return answeredWith(ctx, kRcVersion);
  }
  if (ctx.fn->fn->kind != FunctionKind::Fcoe) return answeredWith(ctx, kRcNotFcoe);
  const FcPort fc = effectiveFc(*ctx.fn);
  const nlohmann::json s = boardState(*ctx.fn);
  const uint16_t known = fc.linkUp && fc.fabric.present ? s.value("fcfCount", uint16_t{1}) : uint16_t{0};
  const uint32_t vlan = s.value("fcfVlan", 1002u);
  const uint32_t room = (ctx.outSize - kOffEntries) / kEntryBytes;
  const uint32_t n = std::min<uint32_t>({known, capacity, room});
  for (uint32_t i = 0; i < n; ++i) fillFcf(ctx.out + kOffEntries + i * kEntryBytes, fc, i, vlan);
  ctx.put<uint16_t>(kOffCount, known);
  ctx.put<uint16_t>(kOffActive, known);
  return answeredWith(ctx, 0);
}

plat::Status getLinkInfo(RequestContext& ctx) {
  if (!ctx.fits(kOffQosSpeed + 2)) return plat::err::kInsufficientBuffer;
  const FcPort fc = effectiveFc(*ctx.fn);
  const uint32_t natural = fc.linkUp ? fc.speedGb * 100 : 0;
  ctx.put<uint16_t>(kOffQosSpeed, static_cast<uint16_t>(boardState(*ctx.fn).value("qosLinkSpeed", natural)));
  return answeredWith(ctx, 0);
}

const AnswerRow kRows[] = {
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", IOCTL_ZKX900_GET_FCFLIST,
     "IOCTL_ZKX900_GET_FCFLIST", getFcfList},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", IOCTL_ZKX900_GET_LINKINFO,
     "IOCTL_ZKX900_GET_LINKINFO", getLinkInfo},
};

}  // namespace

AnswerTable fcoeSettingAnswers() { return {kRows, sizeof kRows / sizeof kRows[0]}; }

}  // namespace simhw
