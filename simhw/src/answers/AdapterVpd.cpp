// The adapter's vital product data (IOCTL_GET_VPD): the driver answers the
// port identifier at offset 624, its first byte the port's character.
#include "../Requests.h"

namespace simhw {

namespace {

constexpr uint32_t IOCTL_GET_VPD = 0x80000136;
constexpr uint32_t kOffPortId = 624;
constexpr uint32_t kPortIdBytes = 20;

plat::Status getVpd(RequestContext& ctx) {
  if (!ctx.fits(kOffPortId + kPortIdBytes)) return plat::err::kInsufficientBuffer;
  ctx.fields["word"] = ctx.get<uint32_t>(28);
  uint8_t id[kPortIdBytes] = {};
  id[0] = static_cast<uint8_t>('0' + ctx.fn->port->number);
  ctx.putBytes(kOffPortId, id, sizeof id);
  ctx.setReturnCode(0);
  ctx.returned = ctx.outSize;
  return plat::err::kSuccess;
}

const AnswerRow kRows[] = {
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", IOCTL_GET_VPD, "IOCTL_GET_VPD", getVpd},
};

}  // namespace

AnswerTable adapterVpdAnswers() { return {kRows, sizeof kRows / sizeof kRows[0]}; }

}  // namespace simhw
