// The NIC functions' NDIS driver: the standard OID queries.
#include "../Requests.h"

namespace simhw {

namespace {

constexpr uint32_t OID_GEN_MAXIMUM_FRAME_SIZE = 0x00010106;
constexpr uint32_t OID_GEN_LINK_SPEED = 0x00010107;
constexpr uint32_t OID_GEN_MEDIA_CONNECT_STATUS = 0x00010114;
constexpr uint32_t OID_802_3_PERMANENT_ADDRESS = 0x01010101;
constexpr uint32_t OID_802_3_CURRENT_ADDRESS = 0x01010102;

// A board state without "linkUp" counts as link up, so an untouched board answers as connected.
bool nicLinkUp(const FunctionRef& f) {
  auto s = boardState(f);
  return s.value("linkUp", true);
}

// Shared tail of the 32-bit queries: the room check comes before the write, and a short buffer
// leaves ctx.returned untouched.
plat::Status putU32(RequestContext& ctx, uint32_t v) {
  if (!ctx.fits(4)) return plat::err::kInsufficientBuffer;
  ctx.put<uint32_t>(0, v);
  ctx.returned = 4;
  return plat::err::kSuccess;
}

plat::Status mediaConnect(RequestContext& ctx) {
  // A stored "mediaState" wins over the link state; otherwise 0 means connected and 1
  // disconnected. The link speed ignores "mediaState", so the two answers can differ.
  return putU32(ctx, boardState(*ctx.fn).value("mediaState", nicLinkUp(*ctx.fn) ? 0u : 1u));
}
plat::Status maxFrame(RequestContext& ctx) { return putU32(ctx, boardState(*ctx.fn).value("maxFrameSize", 1500u)); }
// NDIS counts link speed in units of 100 bit/s, so 100000000 reads as 10 Gbit/s.
plat::Status linkSpeed(RequestContext& ctx) { return putU32(ctx, nicLinkUp(*ctx.fn) ? 100000000u : 0u); }

// Serves both the current and the permanent address, which are therefore always equal.
plat::Status address(RequestContext& ctx) {
  if (!ctx.fits(6)) return plat::err::kInsufficientBuffer;
  ctx.putBytes(0, ctx.fn->fn->mac.data(), 6);
  ctx.returned = 6;
  return plat::err::kSuccess;
}

#define NDIS_ROW(oid, fn) {DeviceKind::Nic, plat::dev::IOCTL_NDIS_QUERY_GLOBAL_STATS, nullptr, oid, #oid, fn}
const AnswerRow kRows[] = {
    NDIS_ROW(OID_GEN_MEDIA_CONNECT_STATUS, mediaConnect), NDIS_ROW(OID_GEN_MAXIMUM_FRAME_SIZE, maxFrame),
    NDIS_ROW(OID_GEN_LINK_SPEED, linkSpeed),             NDIS_ROW(OID_802_3_CURRENT_ADDRESS, address),
    NDIS_ROW(OID_802_3_PERMANENT_ADDRESS, address),
};
#undef NDIS_ROW

}  // namespace

AnswerTable ndisAnswers() { return {kRows, sizeof kRows / sizeof kRows[0]}; }

}  // namespace simhw
