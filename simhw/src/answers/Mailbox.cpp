// The mailbox requests of the drivers: the classic mailbox
// (IOCTL_ZK7300_ISSUEMB) with its data-buffer and event-log forms, the
// mailbox with extended data, and the 64-word mailbox with its extension
// area (IOCTL_ZKX900_ISSUEMB_V2). Each unpacks its frame and hands the
// mailbox to the engine (MailboxEngine.cpp).
#include <algorithm>
#include <cstring>

#include "../Faults.h"
#include "../MailboxEngine.h"
#include "../Requests.h"

namespace simhw {

namespace {

constexpr uint32_t IOCTL_ZK7300_ISSUEMB = 0x80000106;
constexpr uint32_t IOCTL_ZK7300_MBX_DATA = 0x80000138;
constexpr uint32_t IOCTL_ZK7300_MBX_EXT_DATA = 0x8000013B;
constexpr uint32_t IOCTL_ZK7300_READ_EVENT_LOG = 0x8000013E;
constexpr uint32_t IOCTL_ZKX900_ISSUEMB_V2 = 0x80000143;

constexpr uint32_t kMailboxBytes = 256;
constexpr uint64_t kExtendedMailboxFeature = 0x1000;

// Driver return codes of the 64-word request.
constexpr uint32_t kRcNotSupported = 1;
constexpr uint32_t kRcInvalidMbLen = 2;

// The feature bits the board's driver reports (the lab's, or an injected set).
uint64_t driverFeatures(const FunctionRef& f) {
  const auto over = faults::boardOverrides(static_cast<uint32_t>(f.fn->scsiPort));
  return over.contains("features") ? over["features"].get<uint64_t>() : f.fn->driverInfo.features;
}

plat::Status answered(RequestContext& ctx, uint32_t returnCode) {
  ctx.setReturnCode(returnCode);
  ctx.returned = ctx.outSize;
  return plat::err::kSuccess;
}

// Classic mailbox: the mailbox at 28, the caller's input length at 4128.
plat::Status issueMb(RequestContext& ctx) {
  if (!ctx.fits(4132)) return plat::err::kInsufficientBuffer;
  ctx.fields["inLen"] = ctx.get<uint32_t>(4128);
  mbox::Call call{ctx, ctx.out + 28, mbox::Form::Classic};
  mbox::run(call);
  return answered(ctx, 0);
}

// Data-buffer form of command 0x84: N at 284, the transmit area at 288 and
// the receive area right after the transmit size.
plat::Status mailboxData(RequestContext& ctx) {
  if (!ctx.fits(288)) return plat::err::kInsufficientBuffer;
  uint8_t* mb = ctx.out + 28;
  const uint32_t n = ctx.get<uint32_t>(284);
  const uint32_t transmit = mbox::word(mb, 2) & 0xFFFFFF;
  ctx.fields["count"] = n;
  if (static_cast<uint64_t>(288) + transmit + n > ctx.outSize || n > transmit) return plat::err::kInvalidParameter;
  mbox::Call call{ctx, mb, mbox::Form::Classic, mbox::DataKind::Transfer, ctx.out + 288, n};
  call.transmitLen = transmit;
  mbox::run(call);
  return answered(ctx, 0);
}

// Event-log form of command 0x38: the size at 284 (the count on return),
// the log data from 288.
plat::Status readEventLog(RequestContext& ctx) {
  if (!ctx.fits(292)) return plat::err::kInsufficientBuffer;
  const uint32_t size = ctx.get<uint32_t>(284);
  ctx.fields["size"] = size;
  if (static_cast<uint64_t>(288) + size > ctx.outSize) return plat::err::kInvalidParameter;
  mbox::Call call{ctx, ctx.out + 28, mbox::Form::Classic, mbox::DataKind::EventLog, ctx.out + 288, size};
  uint16_t status = mbox::run(call);
  ctx.put<uint32_t>(284, status == mbox::kOk ? call.dataOut : 0);
  return answered(ctx, 0);
}

// Mailbox with extended data: the mailbox offset at 28, the input and
// output lengths in words at 32 and 36, the mailbox at 40, the data words
// from 296.
plat::Status mailboxExtData(RequestContext& ctx) {
  constexpr uint32_t kMaxWords = 512;
  if (!ctx.fits(296 + kMaxWords * 4)) return plat::err::kInsufficientBuffer;
  const uint32_t inWords = std::min(ctx.get<uint32_t>(32), kMaxWords);
  const uint32_t outWords = std::min(ctx.get<uint32_t>(36), kMaxWords);
  ctx.fields["mbOffset"] = ctx.get<uint8_t>(28);
  ctx.fields["inWords"] = inWords;
  ctx.fields["outWords"] = outWords;
  mbox::Call call{ctx, ctx.out + 40, mbox::Form::Classic, mbox::DataKind::DataWords, ctx.out + 296, inWords * 4};
  uint16_t status = mbox::run(call);
  ctx.put<uint32_t>(36, status == mbox::kOk ? std::min(outWords, (call.dataOut + 3) / 4) : 0);
  return answered(ctx, 0);
}

// 64-word mailbox: the mailbox length (256) at 28, the extension length E
// at 32, the mailbox at 36, the extension from 292.
plat::Status issueMbV2(RequestContext& ctx) {
  if (!ctx.fits(292)) return plat::err::kInsufficientBuffer;
  const uint32_t mbLen = ctx.get<uint32_t>(28);
  const uint32_t extLen = ctx.get<uint32_t>(32);
  ctx.fields["mbLen"] = mbLen;
  ctx.fields["extLen"] = extLen;
  if (mbLen != kMailboxBytes || static_cast<uint64_t>(292) + extLen > ctx.outSize)
    return answered(ctx, kRcInvalidMbLen);
  // Only a driver with the extended mailbox takes an extension area.
  if (extLen > 0 && !(driverFeatures(*ctx.fn) & kExtendedMailboxFeature)) return answered(ctx, kRcNotSupported);
  mbox::Call call{
      ctx,           ctx.out + 36, mbox::Form::Sli4, extLen ? mbox::DataKind::Extension : mbox::DataKind::None,
      ctx.out + 292, extLen};
  mbox::run(call);
  return answered(ctx, call.driverReturnCode);
}

const AnswerRow kRows[] = {
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", IOCTL_ZK7300_ISSUEMB, "IOCTL_ZK7300_ISSUEMB",
     issueMb},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", IOCTL_ZK7300_MBX_DATA, "IOCTL_ZK7300_MBX_DATA",
     mailboxData},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", IOCTL_ZK7300_READ_EVENT_LOG,
     "IOCTL_ZK7300_READ_EVENT_LOG", readEventLog},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", IOCTL_ZK7300_MBX_EXT_DATA,
     "IOCTL_ZK7300_MBX_EXT_DATA", mailboxExtData},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", IOCTL_ZKX900_ISSUEMB_V2,
     "IOCTL_ZKX900_ISSUEMB_V2", issueMbV2},
};

}  // namespace

AnswerTable mailboxAnswers() { return {kRows, sizeof kRows / sizeof kRows[0]}; }

}  // namespace simhw
