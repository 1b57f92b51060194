// The driver's port diagnostics: a parameter item handed to the running
// driver (IOCTL_ZK7300_ISSUE_PARSE), the adapter reset, the loopback data
// transfer and ELS requests to a remote port by D_ID or by WWN.
//
// ELS answers: a port of the SAN (target or NVMe subsystem) answers ECHO
// (0x10) with LS_ACC and the payload it was sent, any other ELS with LS_RJT
// reason 0x0B (command not supported). The driver answers ReturnCode 2 while
// the link is down and 3 for a destination it cannot reach. Board state
// changes the answer: "elsRejectReason" (LS_RJT with that reason),
// "elsResponseLength" (the response length the driver reports),
// "elsOtherWwn" (by WWN: the answer names another port), "elsCorruptEcho"
// (the echoed payload comes back changed). A loopback transfer comes back
// with the byte at "loopbackMiscompareAt" changed.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "../LinkUp.h"
#include "../Requests.h"
#include "simhw/Host.h"

namespace simhw {

namespace {

using nlohmann::json;

constexpr uint32_t IOCTL_ZK7300_ISSUE_PARSE = 0x80000116;
constexpr uint32_t IOCTL_ZKX900_RESET_ADAPTER = 0x80000127;
constexpr uint32_t IOCTL_ZKX900_LOOPBACK_TEST = 0x8000012B;
constexpr uint32_t IOCTL_ZK7300_ISSUE_ELS_CMD = 0x80000132;

constexpr uint32_t kPayload = 28;
constexpr uint32_t kMaxItem = 256;

// Driver return codes of the diagnostics.
constexpr uint32_t kRcBadRequest = 1;
constexpr uint32_t kRcLinkDown = 2;
constexpr uint32_t kRcUnreachable = 3;

// ELS request layouts (see the library's ZDL_SendELSCmd).
constexpr uint32_t kOffCommandLength = 28;
constexpr uint32_t kOffResponseLength = 32;
constexpr uint32_t kOffDid = 36;
constexpr uint32_t kOffDidRequest = 40;
constexpr uint32_t kOffDidResponse = 44;
constexpr uint32_t kOffCode = 40;
constexpr uint32_t kOffWwn = 44;
constexpr uint32_t kOffWwnRequest = 52;
constexpr uint32_t kOffWwnResponseCode = 52;
constexpr uint32_t kOffWwnRejectReason = 56;
constexpr uint32_t kOffWwnAcceptPayload = 64;
constexpr uint32_t kWwnResponseHead = 12;  // code word, reason word, a reserved word
constexpr uint8_t kElsEcho = 0x10;
constexpr uint8_t kLsRjt = 0x01;
constexpr uint8_t kLsAcc = 0x02;
constexpr uint8_t kReasonNotSupported = 0x0B;


// The item text at 28 up to its terminating zero.
plat::Status issueParse(RequestContext& ctx) {
  if (!ctx.fits(kPayload + 1)) return plat::err::kInsufficientBuffer;
  const char* text = reinterpret_cast<const char*>(ctx.out + kPayload);
  const std::string item(text, strnlen(text, std::min(ctx.outSize - kPayload, kMaxItem)));
  ctx.fields["item"] = item;
  const size_t eq = item.find('=');
  if (eq == std::string::npos || eq == 0) return answeredWith(ctx, kRcBadRequest);
  // The running driver keeps the item until its next start.
  updateBoardState(boardScsiPort(ctx), [&](json& s) { s["parsedItems"][item.substr(0, eq)] = item.substr(eq + 1); });
  return answeredWith(ctx, 0);
}

plat::Status resetAdapter(RequestContext& ctx) {
  if (!ctx.fits(kPayload + 4)) return plat::err::kInsufficientBuffer;
  ctx.fields["value"] = ctx.get<uint32_t>(kPayload);
  countReset(ctx);
  startLinkUp(*ctx.fn);  // a reset takes the port out of loopback
  return answeredWith(ctx, 0);
}

// The length at 28 (the received count on return), the transmit data at
// 32 and the received data right after it.
plat::Status loopbackTest(RequestContext& ctx) {
  if (!ctx.fits(32)) return plat::err::kInsufficientBuffer;
  const uint32_t length = ctx.get<uint32_t>(kPayload);
  ctx.fields["length"] = length;
  if (32 + 2 * static_cast<uint64_t>(length) > ctx.outSize) return answeredWith(ctx, kRcBadRequest);
  if (!effectiveFc(*ctx.fn).linkUp) return answeredWith(ctx, kRcLinkDown);
  std::memcpy(ctx.out + 32 + length, ctx.out + 32, length);
  // A faulty loop: the byte at "loopbackMiscompareAt" comes back changed.
  const json state = boardState(*ctx.fn);
  if (state.contains("loopbackMiscompareAt")) {
    const uint32_t at = state["loopbackMiscompareAt"].get<uint32_t>();
    if (at < length) ctx.out[32 + length + at] ^= 0xFF;
  }
  return answeredWith(ctx, 0);
}

// ---- ELS ----

bool sameWwn(const Wwn& w, const uint8_t* bytes) { return std::memcmp(w.data(), bytes, 8) == 0; }

// A port of the board's SAN with this WWN or this port id.
std::optional<Wwn> sanPort(const FcPort& fc, const uint8_t* wwn, std::optional<uint32_t> portId) {
  for (const Target& t : fc.targets)
    if (wwn ? sameWwn(t.wwpn, wwn) : t.portId == *portId) return t.wwpn;
  for (const NvmeSubsystem& n : fc.nvme)
    if (wwn ? sameWwn(n.wwpn, wwn) : n.portId == *portId) return n.wwpn;
  return std::nullopt;
}

// What the remote port answers: LS_ACC with a payload, or LS_RJT with a reason.
struct ElsReply {
  bool accept = false;
  uint8_t reason = 0;
};
ElsReply remoteReply(const json& state, uint8_t elsCode) {
  if (state.contains("elsRejectReason")) return {false, state["elsRejectReason"].get<uint8_t>()};
  if (elsCode == kElsEcho) return {true, 0};
  return {false, kReasonNotSupported};
}

plat::Status issueEls(RequestContext& ctx) {
  if (!ctx.fits(kOffWwnRequest)) return plat::err::kInsufficientBuffer;
  const uint32_t commandLength = ctx.get<uint32_t>(kOffCommandLength);
  const uint32_t responseRoom = ctx.get<uint32_t>(kOffResponseLength);
  // By WWN the word at 36 is 0 and the WWN follows the code word; by D_ID
  // the D_ID is there and the request follows it.
  const uint32_t did = ctx.get<uint32_t>(kOffDid);
  const bool byWwn = did == 0;
  const uint8_t elsCode = ctx.get<uint8_t>(kOffCode);
  ctx.fields["byWwn"] = byWwn;
  ctx.fields["commandLength"] = commandLength;
  ctx.fields["responseLength"] = responseRoom;
  ctx.fields["elsCode"] = elsCode;
  Wwn wwn{};
  std::memcpy(wwn.data(), ctx.out + kOffWwn, 8);
  if (byWwn) {
    ctx.fields["wwn"] = wwnText(wwn);
  } else {
    ctx.fields["did"] = did;
  }
  const FcPort fc = effectiveFc(*ctx.fn);
  if (!fc.linkUp) return answeredWith(ctx, kRcLinkDown);
  const std::optional<Wwn> remote = byWwn ? sanPort(fc, wwn.data(), std::nullopt) : sanPort(fc, nullptr, did);
  if (!remote) return answeredWith(ctx, kRcUnreachable);

  const json state = boardState(*ctx.fn);
  const ElsReply reply = remoteReply(state, elsCode);
  // The ELS is command length - 4 bytes: its code word and the payload.
  const uint32_t payloadAt = byWwn ? kOffWwnRequest : kOffDidRequest + 4;
  const uint32_t replyAt = byWwn ? kOffWwnAcceptPayload : kOffDidResponse + 4;
  const uint32_t room = ctx.outSize > replyAt ? ctx.outSize - replyAt : 0;
  const uint32_t payload = std::min({commandLength >= 8 ? commandLength - 8 : 0u, room,
                                     ctx.outSize > payloadAt ? ctx.outSize - payloadAt : 0u});
  uint32_t length = 0;
  if (byWwn) {
    uint8_t head[kWwnResponseHead] = {reply.accept ? kLsAcc : kLsRjt};
    if (!reply.accept) head[kOffWwnRejectReason - kOffWwnResponseCode + 1] = reply.reason;
    if (reply.accept) std::memmove(ctx.out + kOffWwnAcceptPayload, ctx.out + kOffWwnRequest, payload);
    // "elsCorruptEcho": the remote port echoes its first payload byte changed.
    if (reply.accept && payload > 4 && state.value("elsCorruptEcho", false)) ctx.out[kOffWwnAcceptPayload + 4] ^= 0xFF;
    ctx.putBytes(kOffWwnResponseCode, head, sizeof head);
    length = reply.accept ? kWwnResponseHead + payload : kWwnResponseHead + 4;
    if (state.value("elsOtherWwn", false)) {
      Wwn other = *remote;
      other[7] ^= 0xFF;
      ctx.putBytes(kOffWwn, other.data(), 8);
    }
  } else {
    uint8_t head[8] = {reply.accept ? kLsAcc : kLsRjt};
    if (reply.accept) {
      std::memmove(ctx.out + kOffDidResponse + 4, ctx.out + kOffDidRequest + 4, payload);
      ctx.putBytes(kOffDidResponse, head, 4);
      length = 4 + payload;
    } else {
      head[5] = reply.reason;
      ctx.putBytes(kOffDidResponse, head, sizeof head);
      length = sizeof head;
    }
  }
  ctx.put<uint32_t>(kOffResponseLength, state.value("elsResponseLength", length));
  ctx.fields["accepted"] = reply.accept;
  return answeredWith(ctx, 0);
}

const AnswerRow kRows[] = {
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", IOCTL_ZK7300_ISSUE_PARSE,
     "IOCTL_ZK7300_ISSUE_PARSE", issueParse},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", IOCTL_ZKX900_RESET_ADAPTER,
     "IOCTL_ZKX900_RESET_ADAPTER", resetAdapter},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", IOCTL_ZKX900_LOOPBACK_TEST,
     "IOCTL_ZKX900_LOOPBACK_TEST", loopbackTest},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", IOCTL_ZK7300_ISSUE_ELS_CMD,
     "IOCTL_ZK7300_ISSUE_ELS_CMD", issueEls},
};

}  // namespace

AnswerTable portDiagnosticAnswers() { return {kRows, sizeof kRows / sizeof kRows[0]}; }

}  // namespace simhw
