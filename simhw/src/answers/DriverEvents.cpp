// Driver events: the request that asks the driver to raise an event, which
// the driver then raises as a WMI event of the category's class.
#include "../Requests.h"
#include "../Wmi.h"

namespace simhw {

namespace {

constexpr uint32_t IOCTL_ZKX900_FORCE_WMI_EVENT = 0x80000999;

// Payload: u32 category, u32 sub-category at 28.
plat::Status forceEvent(RequestContext& ctx) {
  if (!ctx.fits(36)) return plat::err::kInsufficientBuffer;
  const uint32_t category = ctx.get<uint32_t>(28), subCategory = ctx.get<uint32_t>(32);
  ctx.fields["category"] = category;
  ctx.fields["subCategory"] = subCategory;
  const bool known = raiseDriverEvent(ctx.model, *ctx.fn, category, subCategory, {});
  ctx.setReturnCode(known ? 0u : 1u);
  ctx.returned = ctx.outSize;
  return plat::err::kSuccess;
}

const AnswerRow kRows[] = {
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", IOCTL_ZKX900_FORCE_WMI_EVENT,
     "IOCTL_ZKX900_FORCE_WMI_EVENT", forceEvent},
};

}  // namespace

AnswerTable driverEventAnswers() { return {kRows, sizeof kRows / sizeof kRows[0]}; }

}  // namespace simhw
