// The HBA API side of the drivers: the HBAAPI-signature requests that the
// driver interface library, the management library and our HBA API library
// send, and the enumeration device of the HBA API library.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>

#include "../FcFirmware.h"
#include "../Faults.h"
#include "../PortCounters.h"
#include "../Requests.h"
#include "../ScsiData.h"
#include "hbaapi/hbaapi.h"
#include "hbaapi/hbaapi_driver.h"

namespace simhw {

namespace {

using namespace hbaapi_driver;

void putWwn(HBA_WWN& dst, const Wwn& w) { std::memcpy(dst.wwn, w.data(), 8); }
// The field is zeroed first, so the text is NUL-terminated and no stale bytes follow it. Text
// longer than size - 1 is cut: a 10-byte field takes 9 characters. 'size' must be at least 1, or
// size - 1 wraps.
void copyText(char* dst, size_t size, const std::string& s) {
  std::memset(dst, 0, size);
  std::memcpy(dst, s.data(), std::min(s.size(), size - 1));
}

// Stale data is answered with the data filled and ReturnCode 8.
uint32_t dataReturnCode(const RequestContext& ctx) {
  // The handlers ask this only after their size check has passed, so a request refused for its
  // buffer does not reach the planned fault.
  if (faults::takeStale(static_cast<uint32_t>(ctx.fn->fn->scsiPort))) return HBA_STATUS_ERROR_STALE_DATA;
  return HBA_STATUS_OK;
}

// The request is answered with the whole output and this return code.
plat::Status answered(RequestContext& ctx, uint32_t returnCode) {
  // Two statuses travel separately: the HBA status goes into the request's own header, while the
  // platform call itself succeeds. An HBA error such as an illegal index therefore still returns
  // kSuccess with the whole output.
  ctx.setReturnCode(returnCode);
  ctx.returned = ctx.outSize;
  return plat::err::kSuccess;
}

// One remote port, whether it came from the FCP targets or the NVMe list; 'nvme' later decides
// which FC-4 type bit is reported.
struct Discovered {
  Wwn wwpn, wwnn;
  uint32_t portId;
  uint32_t portType;
  bool nvme;
};

// FCP targets come first, then NVMe ports, and the position is the index a caller asks for: with
// two targets and one NVMe port, index 2 is the NVMe port. fillPortAttributes takes its port count
// from this same list, so the count and the valid indexes agree. A link that is down leaves the
// list empty.
std::vector<Discovered> discovered(const FunctionRef& f, const FcPort& fc) {
  std::vector<Discovered> out;
  if (!fc.linkUp) return out;
  for (const auto& t : fc.targets) out.push_back({t.wwpn, t.wwnn, t.portId, t.portType, false});
  for (const auto& s : fc.nvme) out.push_back({s.wwpn, s.wwnn, s.portId, HBA_PORTTYPE_NPORT, true});
  return out;
}

}  // namespace

// Disk numbers run on from board to board: first_ becomes the number of LUNs on all boards that
// come before this one. With 3 and 5 LUNs on two earlier boards it is 8. The board is recognised
// by address, so 'f' must be the model's own object and not a copy of it.
BoardDisks::BoardDisks(const Model& m, const FunctionRef& f) {
  for (const FunctionRef* b : m.fcBoards()) {
    if (b == &f) {
      onHost_ = true;
      return;
    }
    const auto fc = sharedFc(*b);
    for (const Target& t : fc->targets) first_ += static_cast<uint32_t>(t.luns.size());
  }
}

std::string_view BoardDisks::name(size_t index, char* to, size_t size) const {
  // Written by hand: a mapping names every LUN of the board, and a
  // formatted print per entry cost more than the rest of the answer.
  static constexpr std::string_view kPrefix = "\\\\.\\PhysicalDrive";
  // Ten characters after the prefix hold any 32-bit number. to_chars writes no terminator, so the
  // length comes from the end pointer it returns.
  char text[kPrefix.size() + 10];
  std::memcpy(text, kPrefix.data(), kPrefix.size());
  char* end = std::to_chars(text + kPrefix.size(), text + sizeof text, number(index)).ptr;
  // One byte is kept for the NUL, and a longer name is cut to fit. With size 0 nothing is written
  // at all. The returned view leaves out the NUL and points into 'to', so it lives only as long as
  // the caller's buffer.
  const size_t n = size == 0 ? 0 : std::min(static_cast<size_t>(end - text), size - 1);
  std::memcpy(to, text, n);
  if (size) to[n] = 0;
  return {to, n};
}

namespace {

plat::Status adapterAttributes(RequestContext& ctx) {
  // Two request codes share this handler and differ only in where the record starts.
  const size_t at = ctx.code == MINIPORT_GET_HBA_API_DATA ? 32 : 28;
  // This check must come before the fill, which writes a whole record and is not told how much
  // room there is.
  if (!ctx.fits(at + sizeof(HBA_ADAPTERATTRIBUTES))) return plat::err::kInsufficientBuffer;
  fillAdapterAttributes(ctx.model, *ctx.fn, ctx.out + at);
  return answered(ctx, dataReturnCode(ctx));
}

// The driver of kind 1 (the port driver) answers the record at 28; the
// miniport drivers put the port index at 28 and the record at 32.
plat::Status portAttributes(RequestContext& ctx) {
  const bool portDriver = ctx.fn->fn->driver == "kvtsli2";
  const size_t at = portDriver ? 28 : 32;
  if (!ctx.fits(at + sizeof(HBA_PORTATTRIBUTES))) return plat::err::kInsufficientBuffer;
  // The index is only logged; the record describes the function the request was sent to, whatever
  // index was asked for.
  if (!portDriver) ctx.fields["portIndex"] = ctx.get<uint32_t>(28);
  fillPortAttributes(ctx.model, *ctx.fn, ctx.out + at);
  const uint32_t rc = dataReturnCode(ctx);
  const uint32_t port = static_cast<uint32_t>(ctx.fn->fn->scsiPort);
  // The return code has to be settled first, because it selects which of the two planned faults is
  // asked for: one belongs to a good answer, the other to a stale one. The port WWN is blanked
  // after the fill, and the node WWN stays as it was.
  if ((rc == HBA_STATUS_OK && faults::takeZeroWwn(port)) ||
      (rc == HBA_STATUS_ERROR_STALE_DATA && faults::takeStaleZeroWwn(port))) {
    std::memset(ctx.out + at + offsetof(HBA_PORTATTRIBUTES, PortWWN), 0, 8);
    ctx.fields["zeroWwn"] = true;
  }
  return answered(ctx, rc);
}

// The handlers fetch the port's state anew for each request, so there is nothing to rescan here
// and an acknowledgement is enough.
plat::Status refresh(RequestContext& ctx) {
  return answered(ctx, HBA_STATUS_OK);
}

plat::Status discoveredPort(RequestContext& ctx) {
  if (!ctx.fits(32 + sizeof(HBA_PORTATTRIBUTES))) return plat::err::kInsufficientBuffer;
  const uint32_t index = ctx.get<uint32_t>(28);
  ctx.fields["index"] = index;
  const auto fc = sharedFc(*ctx.fn);
  auto list = discovered(*ctx.fn, *fc);
  // This also covers a link that is down, since the list is then empty and even index 0 is
  // illegal. The return is made without asking for planned stale data.
  if (index >= list.size()) {
    return answered(ctx, HBA_STATUS_ERROR_ILLEGAL_INDEX);
  }
  const Discovered& d = list[index];
  HBA_PORTATTRIBUTES p{};
  putWwn(p.NodeWWN, d.wwnn);
  putWwn(p.PortWWN, d.wwpn);
  p.PortFcId = d.portId;
  p.PortType = d.portType;
  p.PortState = HBA_PORTSTATE_ONLINE;
  p.PortSupportedClassofService = 0x08;
  // The FC-4 types form a bitmap of big-endian 32-bit words. FCP is type 0x08, which is bit 8 of
  // word 0 and so bit 0 of byte 2; NVMe is type 0x28, which is bit 8 of word 1 and so bit 0 of
  // byte 6.
  if (d.nvme) {
    p.PortSupportedFc4Types[6] = 0x01;
    p.PortActiveFc4Types[6] = 0x01;
  } else {
    p.PortSupportedFc4Types[2] = 0x01;
    p.PortActiveFc4Types[2] = 0x01;
  }
  // A discovered port has no speed of its own in the list, so it is given the speed of the local
  // link.
  p.PortSupportedSpeed = hbaSpeedBits(fc->speedGb);
  p.PortSpeed = hbaSpeedBits(fc->speedGb);
  p.PortMaxFrameSize = 2048;
  if (fc->fabric.present) putWwn(p.FabricName, fc->fabric.name);
  ctx.putBytes(32, &p, sizeof p);
  return answered(ctx, dataReturnCode(ctx));
}

// The counters since the port's last clear, at a day's rates that differ
// from board to board.
plat::Status portStatistics(RequestContext& ctx) {
  if (!ctx.fits(28 + sizeof(HBA_PORTSTATISTICS))) return plat::err::kInsufficientBuffer;
  const auto fc = sharedFc(*ctx.fn);
  const counters::Span span = counters::span(*ctx.fn);
  // All counts use the one span taken above, so they match each other and SecondsSinceLastReset.
  auto count = [&](int64_t perDay) { return counters::counted(perDay, span); };
  // The + 1 keeps port 0 from counting nothing. Port 0 has a base of 1000 and sends 100,000 frames
  // a day; port 2 has 3000 and sends 300,000 frames, or 6,000,000 words.
  const int64_t base = 1000 * (ctx.fn->fn->scsiPort + 1);
  HBA_PORTSTATISTICS s{};
  s.SecondsSinceLastReset = static_cast<int64_t>(span.ms / 1000);
  s.TxFrames = count(100 * base);
  s.TxWords = count(2000 * base);
  s.RxFrames = count(120 * base);
  s.RxWords = count(2400 * base);
  s.LIPCount = count(fc->topology == "loop" ? 2 : 0);
  s.NOSCount = count(1);
  s.LinkFailureCount = counters::linkFailures(span);
  s.LossOfSyncCount = count(2);
  s.LossOfSignalCount = count(1);
  // The record has 64-bit fields and offset 28 is not a multiple of 8, so it is built in an
  // aligned local and copied as bytes.
  ctx.putBytes(28, &s, sizeof s);
  return answered(ctx, dataReturnCode(ctx));
}

// Target mapping: capacity at 28 in, count at 28 out, entries from 32.
plat::Status targetMapping(RequestContext& ctx) {
  if (!ctx.fits(32)) return plat::err::kInsufficientBuffer;
  // The capacity must be read before the total is written, as both use the word at 28.
  const uint32_t capacity = ctx.get<uint32_t>(28);
  ctx.fields["capacity"] = capacity;
  const auto fc = sharedFc(*ctx.fn);
  uint32_t total = 0;
  if (fc->linkUp)
    for (const Target& tg : fc->targets) total += static_cast<uint32_t>(tg.luns.size());
  // The full total is reported even when fewer entries fit, so the caller can size its next
  // request.
  ctx.put<uint32_t>(28, total);
  const uint32_t room = (ctx.outSize - 32) / sizeof(HBA_FCPSCSIENTRY);
  // With 10 LUNs, a capacity of 4 and room for 6, four entries are written, the count says 10 and
  // the return code is MORE_DATA. The earlier fits(32) keeps the subtraction for 'room' from
  // wrapping.
  const uint32_t n = std::min<uint32_t>({total, capacity, room});
  const BoardDisks disks(ctx.model, *ctx.fn);
  // The entries are cleared at once and written in their place ('room'
  // keeps them inside the output): a long mapping is asked page after page,
  // and building every entry aside and copying it doubled the answer's cost.
  std::memset(ctx.out + 32, 0, size_t{n} * sizeof(HBA_FCPSCSIENTRY));
  // The index runs on across targets and counts LUNs in the order BoardDisks counts them, so each
  // entry gets its own disk number. Both loops stop at n, which is 0 when the link is down.
  uint32_t index = 0;
  for (size_t t = 0; index < n && t < fc->targets.size(); ++t) {
    const Target& tg = fc->targets[t];
    for (size_t l = 0; index < n && l < tg.luns.size(); ++l, ++index) {
      uint8_t* entry = ctx.out + 32 + size_t{index} * sizeof(HBA_FCPSCSIENTRY);
      disks.name(index, reinterpret_cast<char*>(entry + offsetof(HBA_FCPSCSIENTRY, ScsiId.OSDeviceName)),
                 sizeof(HBA_SCSIID::OSDeviceName));
      const uint32_t scsiTarget = tg.scsiTarget, osLun = static_cast<uint32_t>(tg.luns[l].lun);
      // A non-zero mappingFcId replaces the target's real port id in the mapping only;
      // discoveredPort still reports portId.
      const uint32_t fcId = tg.mappingFcId != 0 ? tg.mappingFcId : tg.portId;
      // The LUN number sits in the top 16 bits: LUN 5 becomes 0x0005000000000000. ScsiFrame::parse
      // shifts it back by 48 for the log.
      const uint64_t fcpLun = tg.luns[l].lun << 48;
      std::memcpy(entry + offsetof(HBA_FCPSCSIENTRY, ScsiId.ScsiTargetNumber), &scsiTarget, 4);
      std::memcpy(entry + offsetof(HBA_FCPSCSIENTRY, ScsiId.ScsiOSLun), &osLun, 4);
      std::memcpy(entry + offsetof(HBA_FCPSCSIENTRY, FcpId.FcId), &fcId, 4);
      std::memcpy(entry + offsetof(HBA_FCPSCSIENTRY, FcpId.NodeWWN), tg.wwnn.data(), 8);
      std::memcpy(entry + offsetof(HBA_FCPSCSIENTRY, FcpId.PortWWN), tg.wwpn.data(), 8);
      std::memcpy(entry + offsetof(HBA_FCPSCSIENTRY, FcpId.FcpLun), &fcpLun, 8);
    }
  }
  // When entries are left out, MORE_DATA wins and dataReturnCode is not called, so planned stale
  // data is not asked for by this request.
  uint32_t rc = total > n ? static_cast<uint32_t>(HBA_STATUS_ERROR_MORE_DATA) : dataReturnCode(ctx);
  return answered(ctx, rc);
}

// SCSI commands to a target LUN (the frame of hbaapi_driver.h).
struct ScsiFrame {
  RequestContext& ctx;
  const Target* target = nullptr;
  const Lun* lun = nullptr;
  uint32_t respRoom = 0, senseRoom = 0;
  std::optional<BoardFc> fc;  // holds what 'target' and 'lun' point into

  explicit ScsiFrame(RequestContext& c) : ctx(c) {}
  // Must run before the other methods, since it sets the rooms and pointers they use. False means
  // only that the buffer is too small; an unknown WWN or a link that is down returns true with a
  // null target, which reached() then answers.
  bool parse(bool needLun) {
    if (!ctx.fits(kScsiData)) return false;
    respRoom = ctx.get<uint32_t>(kScsiResponseRoom);
    senseRoom = ctx.get<uint32_t>(kScsiSenseRoom);
    // The sum is made in 64 bits, because two large 32-bit rooms could wrap to a small number and
    // pass. answer() and checkCondition() rely on this check when they write.
    if (kScsiData + uint64_t{respRoom} + senseRoom > ctx.outSize) return false;
    Wwn w{};
    std::memcpy(w.data(), ctx.out + kScsiTargetWwn, 8);
    const uint64_t fcpLun = ctx.get<uint64_t>(kScsiLun);
    ctx.fields["target"] = wwnText(w);
    if (needLun) ctx.fields["lun"] = fcpLun >> 48;
    fc = sharedFc(*ctx.fn);
    if (!(*fc)->linkUp) return true;
    for (const auto& t : (*fc)->targets) {
      if (t.wwpn != w) continue;
      target = &t;
      lun = scsi::findFcpLun(t, fcpLun);
    }
    return true;
  }
  void answer(uint8_t opcode, std::vector<uint8_t> data) {
    scsi::cutShort(static_cast<uint32_t>(ctx.fn->fn->scsiPort), opcode, data);
    // Measured after cutShort, which may have changed the data. The response length reported is
    // the number of bytes written, not the full size of the answer.
    uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(data.size()), respRoom);
    ctx.putBytes(kScsiData, data.data(), n);
    ctx.put<uint32_t>(kScsiStatus, 0);
    ctx.put<uint32_t>(kScsiResponseLength, n);
    ctx.put<uint32_t>(kScsiSenseLength, 0);
    ctx.setReturnCode(HBA_STATUS_OK);
  }
  // Whether the command reaches its target (and, with 'needLun', its LUN);
  // when not, the answer is given: an unknown WWN, or CHECK CONDITION for
  // a LUN the target does not have.
  bool reached(bool needLun) {
    // The target is tested first: without one the LUN is null too, and the caller would get a LUN
    // error for a wrong WWN.
    if (!target) {
      ctx.setReturnCode(HBA_STATUS_ERROR_ILLEGAL_WWN);
      return false;
    }
    if (needLun && !lun) {
      checkCondition(scsi::kAscLunNotSupported);
      return false;
    }
    return true;
  }
  // CHECK CONDITION with fixed-format sense: ILLEGAL REQUEST and the code,
  // padded to 'senseBytes' with the byte offsets.
  void checkCondition(uint8_t asc, uint32_t senseBytes = 0) {
    const std::vector<uint8_t> sense = scsi::illegalRequest(asc, senseBytes);
    uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(sense.size()), senseRoom);
    // Sense data starts after the whole response room, not after the response bytes in use: with a
    // room of 96 it begins at kScsiData + 96.
    ctx.putBytes(kScsiData + respRoom, sense.data(), n);
    ctx.put<uint32_t>(kScsiStatus, 2);
    ctx.put<uint32_t>(kScsiResponseLength, 0);
    ctx.put<uint32_t>(kScsiSenseLength, n);
    ctx.setReturnCode(HBA_STATUS_SCSI_CHECK_CONDITION);
  }
  // A check condition a test planned for this command, answered.
  bool injectedCheckCondition(uint8_t opcode) {
    const auto planned = faults::takeScsiCheckCondition(static_cast<uint32_t>(ctx.fn->fn->scsiPort), opcode);
    if (!planned) return false;
    ctx.fields["checkCondition"] = planned->senseBytes;
    checkCondition(scsi::kAscInvalidField, planned->senseBytes);
    return true;
  }
};

plat::Status reportLuns(RequestContext& ctx) {
  ScsiFrame f(ctx);
  if (!f.parse(false)) return plat::err::kInsufficientBuffer;
  // Set before the early returns below, so that a refused command also hands back the whole buffer
  // holding its return code and sense data.
  ctx.returned = ctx.outSize;
  if (!f.reached(false)) return plat::err::kSuccess;
  if (f.injectedCheckCondition(scsi::kOpReportLuns)) return plat::err::kSuccess;
  f.answer(scsi::kOpReportLuns, scsi::reportLuns(*f.target));
  return plat::err::kSuccess;
}

plat::Status inquiry(RequestContext& ctx) {
  ScsiFrame f(ctx);
  if (!f.parse(true)) return plat::err::kInsufficientBuffer;
  // Both are read and logged before reached(), so the log also shows what was asked of a target or
  // LUN that does not exist.
  const uint8_t evpd = ctx.get<uint8_t>(kScsiEvpd), page = ctx.get<uint8_t>(kScsiPage);
  ctx.fields["evpd"] = evpd;
  ctx.fields["page"] = page;
  ctx.returned = ctx.outSize;
  if (!f.reached(true)) return plat::err::kSuccess;
  if (f.injectedCheckCondition(scsi::kOpInquiry)) return plat::err::kSuccess;
  std::vector<uint8_t> data;
  if (scsi::inquiry(*f.target, *f.lun, evpd, page, data)) {
    f.answer(scsi::kOpInquiry, data);
  } else {
    f.checkCondition(scsi::kAscInvalidField);
  }
  return plat::err::kSuccess;
}

plat::Status readCapacity(RequestContext& ctx) {
  ScsiFrame f(ctx);
  if (!f.parse(true)) return plat::err::kInsufficientBuffer;
  ctx.returned = ctx.outSize;
  if (!f.reached(true)) return plat::err::kSuccess;
  if (f.injectedCheckCondition(scsi::kOpReadCapacity10)) return plat::err::kSuccess;
  f.answer(scsi::kOpReadCapacity10, scsi::readCapacity10(*f.lun));
  return plat::err::kSuccess;
}

// The HBA API library's enumeration: the adapters in HBA API order (the
// port driver is the one of kind 1, the others are miniport drivers).
plat::Status listAdapters(RequestContext& ctx) {
  auto adapters = ctx.model.hbaApiAdapters();
  if (!ctx.fits(kListHeader)) return plat::err::kInsufficientBuffer;
  // This is the number of adapters present, not of entries returned. With five adapters and room
  // for three, it says 5, three entries follow, and the status is kMoreData.
  ctx.put<uint32_t>(0, static_cast<uint32_t>(adapters.size()));
  const uint32_t room = static_cast<uint32_t>((ctx.outSize - kListHeader) / kListEntry);
  for (uint32_t i = 0; i < adapters.size() && i < room; ++i) {
    const size_t at = kListHeader + i * kListEntry;
    ctx.put<uint32_t>(at + kEntryScsiPort, static_cast<uint32_t>(adapters[i]->fn->scsiPort));
    ctx.put<uint32_t>(at + kEntryDriverKind, adapters[i]->fn->driver == "kvtsli2" ? kPortDriver : kMiniportDriver);
    // The position in the list ends the name, so two adapters of the same model still get
    // different names.
    ctx.putText(at + kEntryName, kEntryNameBytes,
                "com.korvat-" + adapters[i]->adapter->model + "-" + std::to_string(i));
  }
  ctx.returned =
      static_cast<uint32_t>(kListHeader + std::min<uint32_t>(static_cast<uint32_t>(adapters.size()), room) * kListEntry);
  return adapters.size() > room ? plat::err::kMoreData : plat::err::kSuccess;
}

#define HBA_ROW(code, name, fn) {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "HBAAPI", code, name, fn}
const AnswerRow kRows[] = {
    HBA_ROW(IOCTL_HBA_GET_ADAPTER_ATTRIBUTES, "IOCTL_HBA_GET_ADAPTER_ATTRIBUTES", adapterAttributes),
    HBA_ROW(MINIPORT_GET_HBA_API_DATA, "GetMiniportHbaApiData", adapterAttributes),
    HBA_ROW(IOCTL_HBA_GET_ADAPTER_PORT_ATTRIBUTES, "IOCTL_HBA_GET_ADAPTER_PORT_ATTRIBUTES", portAttributes),
    HBA_ROW(IOCTL_HBA_REFRESH_INFORMATION, "IOCTL_HBA_REFRESH_INFORMATION", refresh),
    HBA_ROW(IOCTL_HBA_GET_DISCOVERED_PORT_ATTRIBUTES, "IOCTL_HBA_GET_DISCOVERED_PORT_ATTRIBUTES", discoveredPort),
    HBA_ROW(IOCTL_HBA_GET_PORT_STATISTICS, "IOCTL_HBA_GET_PORT_STATISTICS", portStatistics),
    HBA_ROW(IOCTL_HBA_GET_FCP_TARGET_MAPPING, "IOCTL_HBA_GET_FCP_TARGET_MAPPING", targetMapping),
    HBA_ROW(IOCTL_HBA_SEND_REPORT_LUNS, "IOCTL_HBA_SEND_REPORT_LUNS", reportLuns),
    HBA_ROW(IOCTL_HBA_SEND_INQUIRY, "IOCTL_HBA_SEND_INQUIRY", inquiry),
    HBA_ROW(IOCTL_HBA_SEND_READ_CAPACITY, "IOCTL_HBA_SEND_READ_CAPACITY", readCapacity),
    {DeviceKind::HbaApiControl, IOCTL_KVTHBAAPI_LIST_ADAPTERS, nullptr, IOCTL_KVTHBAAPI_LIST_ADAPTERS,
     "IOCTL_KVTHBAAPI_LIST_ADAPTERS", listAdapters},
};
#undef HBA_ROW

}  // namespace

AnswerTable hbaApiAnswers() { return {kRows, sizeof kRows / sizeof kRows[0]}; }

// The results are flag bits, not numbers of gigabits, so fillPortAttributes can OR several into
// one mask. A speed that is not listed gives UNKNOWN.
uint32_t hbaSpeedBits(uint32_t gb) {
  switch (gb) {
    case 1: return HBA_PORTSPEED_1GBIT;
    case 2: return HBA_PORTSPEED_2GBIT;
    case 4: return HBA_PORTSPEED_4GBIT;
    case 8: return HBA_PORTSPEED_8GBIT;
    case 10: return HBA_PORTSPEED_10GBIT;
    case 16: return HBA_PORTSPEED_16GBIT;
    case 32: return HBA_PORTSPEED_32GBIT;
    default: return HBA_PORTSPEED_UNKNOWN;
  }
}

// 'out' must have room for a whole record, which the caller checks. It needs no alignment, since
// the record is built in a local and copied at the end.
void fillAdapterAttributes(const Model& m, const FunctionRef& f, uint8_t* out) {
  HBA_ADAPTERATTRIBUTES a{};
  const auto fc = sharedFc(f);
  const Adapter& ad = *f.adapter;
  copyText(a.Manufacturer, sizeof a.Manufacturer, ad.manufacturer);
  copyText(a.SerialNumber, sizeof a.SerialNumber, ad.serial);
  copyText(a.Model, sizeof a.Model, ad.model);
  copyText(a.ModelDescription, sizeof a.ModelDescription, ad.modelDescription);
  putWwn(a.NodeWWN, fc->wwnn);
  copyText(a.NodeSymbolicName, sizeof a.NodeSymbolicName, fc->nodeSymbolicName);
  copyText(a.HardwareVersion, sizeof a.HardwareVersion, ad.hardwareVersion);
  copyText(a.DriverVersion, sizeof a.DriverVersion, f.fn->driverVersion);
  copyText(a.OptionROMVersion, sizeof a.OptionROMVersion, fw::runningOptionRomVersion(f));
  copyText(a.FirmwareVersion, sizeof a.FirmwareVersion, fw::runningFirmwareVersion(f));
  // The device id takes the high half and the vendor id the low half: 0x1234 and 0xABCD give
  // 0x1234ABCD.
  a.VendorSpecificID = static_cast<uint32_t>(f.fn->ids.deviceId) << 16 | f.fn->ids.vendorId;
  a.NumberOfPorts = 1;
  copyText(a.DriverName, sizeof a.DriverName, f.fn->driver);
  (void)m;
  std::memcpy(out, &a, sizeof a);
}

void fillPortAttributes(const Model& m, const FunctionRef& f, uint8_t* out) {
  HBA_PORTATTRIBUTES p{};
  const auto fc = sharedFc(f);
  putWwn(p.NodeWWN, fc->wwnn);
  putWwn(p.PortWWN, fc->wwpn);
  // A link that is down also clears the speed and the fabric name and brings the discovered count
  // to 0. The port type still follows the configured topology.
  p.PortFcId = fc->linkUp ? fc->portId : 0;
  p.PortType = fc->topology == "loop"             ? HBA_PORTTYPE_NLPORT
               : fc->topology == "point-to-point" ? HBA_PORTTYPE_PTP
                                                 : HBA_PORTTYPE_NPORT;
  p.PortState = fc->linkUp ? HBA_PORTSTATE_ONLINE : HBA_PORTSTATE_LINKDOWN;
  p.PortSupportedClassofService = 0x08;
  p.PortSupportedFc4Types[2] = 0x01;  // FCP
  // NVMe counts as supported if the port has NVMe entries or the driver's feature bit is set, but
  // as active only if there are entries.
  if (!fc->nvme.empty() || (f.fn->driverInfo.features & 0x8000)) p.PortSupportedFc4Types[6] = 0x01;
  p.PortActiveFc4Types[2] = 0x01;
  if (!fc->nvme.empty()) p.PortActiveFc4Types[6] = 0x01;
  copyText(p.PortSymbolicName, sizeof p.PortSymbolicName, fc->portSymbolicName);
  copyText(p.OSDeviceName, sizeof p.OSDeviceName, "\\\\.\\Scsi" + std::to_string(f.fn->scsiPort) + ":");
  for (uint32_t s : fc->supportedSpeedsGb) p.PortSupportedSpeed |= hbaSpeedBits(s);
  p.PortSpeed = fc->linkUp ? hbaSpeedBits(fc->speedGb) : static_cast<uint32_t>(HBA_PORTSPEED_UNKNOWN);
  p.PortMaxFrameSize = fc->maxFrameSize;
  if (fc->fabric.present && fc->linkUp) putWwn(p.FabricName, fc->fabric.name);
  p.NumberofDiscoveredPorts = static_cast<uint32_t>(discovered(f, *fc).size());
  (void)m;
  std::memcpy(out, &p, sizeof p);
}

}  // namespace simhw
