// The management library's own miniport requests on an FC board: the
// mailbox through the miniport (handed to the mailbox engine), adapter
// memory and control registers, the driver's maintenance mode and the
// adapter reset. Its adapter record, adapter information and HBA API data
// are answered in BoardIdentity.cpp and HbaApi.cpp.
//
// Adapter memory and registers persist in the board state: "memory" maps a
// word's offset from the memory base ("0x788") to its value, "registers"
// a register's offset from the register base to its value. A memory word
// never written reads as its own offset.
#include <cstring>
#include <string>

#include "../AdapterMemory.h"
#include "../FcFirmware.h"
#include "../MailboxEngine.h"
#include "../Requests.h"
#include "simhw/Host.h"

namespace simhw {

namespace {

constexpr uint32_t MINIPORT_RESET = 0x80010006;
constexpr uint32_t MINIPORT_ISSUE_MBOX = 0x80010106;
constexpr uint32_t MINIPORT_DRIVER_MODE2 = 0x80010107;
constexpr uint32_t MINIPORT_READ_CTLREG = 0x80010108;
constexpr uint32_t MINIPORT_WRITE_CTLREG = 0x80010109;
constexpr uint32_t MINIPORT_READ_MEM = 0x8001010a;
constexpr uint32_t MINIPORT_WRITE_MEM = 0x8001010b;
constexpr uint32_t PORT_DRIVER_RESET = 0x23082C;

// Payload offsets (from the start of the buffer: header 28, reserved 4).
constexpr uint32_t kPayload = 32;
constexpr uint32_t kMailboxBytes = 256;
constexpr uint32_t kInsize = kPayload + 4104;
constexpr uint32_t kMemoryData = kPayload;
constexpr uint32_t kMemoryRoom = 4096;
constexpr uint32_t kMemoryAddress = kPayload + 4096;
constexpr uint32_t kMemoryWords = kPayload + 4104;
constexpr uint32_t kRegisterAddress = kPayload;
constexpr uint32_t kRegisterValue = kPayload + 12;

uint32_t scsiPortOf(const RequestContext& ctx) { return static_cast<uint32_t>(ctx.fn->fn->scsiPort); }

plat::Status answered(RequestContext& ctx, uint32_t returnCode = 0) {
  ctx.setReturnCode(returnCode);
  ctx.returned = ctx.outSize;
  return plat::err::kSuccess;
}

// The mailbox at the payload's start; the caller's input size at 4104.
// The driver answers the header and the mailbox, and returns just those
// bytes: the rest of the frame stays as the caller sent it.
plat::Status issueMbox(RequestContext& ctx) {
  if (!ctx.fits(kInsize + 4)) return plat::err::kInsufficientBuffer;
  ctx.fields["insize"] = ctx.get<uint32_t>(kInsize);
  mbox::Call call{ctx, ctx.out + kPayload, mbox::Form::Classic};
  mbox::run(call);
  answered(ctx);
  ctx.returned = kPayload + kMailboxBytes;
  return plat::err::kSuccess;
}

bool issueMboxDirect(const FunctionRef& f, uint8_t* frame, uint32_t size, uint32_t& returned) {
  if (size < kInsize + 4 || !mbox::runDirect(f, frame + kPayload)) return false;
  reinterpret_cast<plat::dev::SRB_IO_CONTROL*>(frame)->ReturnCode = 0;
  returned = kPayload + kMailboxBytes;
  return true;
}

// Memory words by bus address: the board's memory base plus the offset.
bool memoryRange(RequestContext& ctx, uint64_t& offset, uint32_t& words) {
  if (!ctx.fits(kMemoryWords + 4)) return false;
  const uint64_t address = ctx.get<uint64_t>(kMemoryAddress);
  words = ctx.get<uint32_t>(kMemoryWords);
  ctx.fields["address"] = address;
  ctx.fields["words"] = words;
  const uint64_t base = memoryBase(*ctx.fn);
  if (address < base || words > kMemoryRoom / 4) return false;
  offset = address - base;
  return true;
}

plat::Status readMem(RequestContext& ctx) {
  uint64_t offset = 0;
  uint32_t words = 0;
  if (!memoryRange(ctx, offset, words)) return plat::err::kInvalidParameter;
  for (uint32_t i = 0; i < words; ++i)
    ctx.put<uint32_t>(kMemoryData + 4 * i, memoryWord(*ctx.fn, offset + 4 * i));
  return answered(ctx);
}

plat::Status writeMem(RequestContext& ctx) {
  uint64_t offset = 0;
  uint32_t words = 0;
  if (!memoryRange(ctx, offset, words)) return plat::err::kInvalidParameter;
  std::vector<uint32_t> values(words);
  for (uint32_t i = 0; i < words; ++i) values[i] = ctx.get<uint32_t>(kMemoryData + 4 * i);
  writeMemoryWords(*ctx.fn, offset, values);
  return answered(ctx);
}

bool registerOffset(RequestContext& ctx, uint64_t& offset) {
  if (!ctx.fits(kRegisterValue + 4)) return false;
  const uint64_t address = ctx.get<uint64_t>(kRegisterAddress);
  ctx.fields["address"] = address;
  const uint64_t base = controlRegisterBase(*ctx.fn);
  if (address < base) return false;
  offset = address - base;
  return true;
}

plat::Status readCtlReg(RequestContext& ctx) {
  uint64_t offset = 0;
  if (!registerOffset(ctx, offset)) return plat::err::kInvalidParameter;
  ctx.put<uint32_t>(kRegisterValue, controlRegister(*ctx.fn, offset));
  return answered(ctx);
}

plat::Status writeCtlReg(RequestContext& ctx) {
  uint64_t offset = 0;
  if (!registerOffset(ctx, offset)) return plat::err::kInvalidParameter;
  const uint32_t value = ctx.get<uint32_t>(kRegisterValue);
  ctx.fields["value"] = value;
  setControlRegister(*ctx.fn, offset, value);
  return answered(ctx);
}

// The driver's maintenance mode and the adapter reset leave a mark in the
// board state ("driverMode", "resets") besides the request log.
plat::Status enterDriverMode2(RequestContext& ctx) {
  updateBoardState(scsiPortOf(ctx), [](nlohmann::json& s) { s["driverMode"] = 2; });
  return answered(ctx);
}


plat::Status resetAdapter(RequestContext& ctx) {
  countReset(ctx);
  return answered(ctx);
}

// The SLI-2 port driver's reset: a plain control with 8 zero bytes in.
plat::Status portDriverReset(RequestContext& ctx) {
  if (ctx.inSize < 8) return plat::err::kInvalidParameter;
  countReset(ctx);
  ctx.returned = 0;
  return plat::err::kSuccess;
}

const AnswerRow kRows[] = {
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", MINIPORT_ISSUE_MBOX, "IssueMbox", issueMbox, issueMboxDirect},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", MINIPORT_READ_MEM, "ReadMem", readMem},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", MINIPORT_WRITE_MEM, "WriteMem", writeMem},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", MINIPORT_READ_CTLREG, "ReadCtlReg",
     readCtlReg},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", MINIPORT_WRITE_CTLREG, "WriteCtlReg",
     writeCtlReg},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", MINIPORT_DRIVER_MODE2, "EnterDriverMode2",
     enterDriverMode2},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", MINIPORT_RESET, "ResetAdapterViaMiniport",
     resetAdapter},
    {DeviceKind::FcScsiPort, PORT_DRIVER_RESET, nullptr, PORT_DRIVER_RESET, "PortDriverReset", portDriverReset},
};

}  // namespace

void countReset(RequestContext& ctx) {
  updateBoardState(scsiPortOf(ctx), [](nlohmann::json& s) {
    s["resets"] = s.value("resets", 0) + 1;
    s.erase("driverMode");
  });
  if (ctx.fn != nullptr) fw::startWakeupPrograms(*ctx.fn);
}

AnswerTable miniportAccessAnswers() { return {kRows, sizeof kRows / sizeof kRows[0]}; }

}  // namespace simhw
