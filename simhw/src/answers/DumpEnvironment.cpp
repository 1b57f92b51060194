// The driver's dump environment switch (IOCTL_ZKX900_SET_DUMPENV): the
// adapter's diagnostic mode, kept in board state "diagMode" (1 online, the
// default; 2 offline; 3 warm start), and the forced flash-file-system dump
// of SLI-4 boards (counted in "ffsDumps"): the firmware writes its dump
// object "/dbg/dump.bin" into the flash file system, "ffsDumpSize" bytes
// of a pattern (default 4096; any size, odd or 0, is kept as it is), unless
// board state "ffsDumpRefused" is set.
//
// Flags, payload u32 at 28, the answer in ReturnCode: 0 the current mode;
// 1, 2 and 3 set that mode on boards other than SLI-4 and answer it (warm
// start only from offline or warm start; otherwise the mode stays and is
// answered); 4 the dump on SLI-4 boards, answered 4 (refused: 0). A flag the board's SLI
// mode does not take, and any other flag, answers 0xFFFFFFFF.
//
// The driver's dump regions (IOCTL_ZKX900_GETDRVDUMP_REGION): regions 0-7
// of board state "dumpRegions" (hex), by default 1024 x (region + 1) bytes
// of a pattern. Region at 28, byte offset at 32, words at 36 (0 asks the
// size: answered there in words), data from 40; the answer delivers the
// words asked that the region still has from the offset and writes their
// count at 36. A region above 7 answers ReturnCode 2.
#include <algorithm>

#include "../AdapterMemory.h"
#include "../FcFirmware.h"
#include "../Requests.h"
#include "simhw/DriverEvents.h"
#include "simhw/Host.h"

namespace simhw {

namespace {

constexpr uint32_t IOCTL_ZKX900_SET_DUMPENV = 0x80000128;
constexpr uint32_t kOffFlag = 28;
constexpr uint32_t kNotValid = 0xFFFFFFFFu;
constexpr const char* kFfsDumpObject = "/dbg/dump.bin";

enum DiagMode : uint32_t { kOnline = 1, kOffline = 2, kWarmStart = 3 };
enum Flag : uint32_t { kQuery = 0, kSetOnline = 1, kSetOffline = 2, kSetWarmStart = 3, kForceFfsDump = 4 };

plat::Status setDumpEnv(RequestContext& ctx) {
  if (!ctx.fits(kOffFlag + 4)) return plat::err::kInsufficientBuffer;
  const uint32_t flag = ctx.get<uint32_t>(kOffFlag);
  const bool sli4 = fw::isSli4(*ctx.fn);
  const uint32_t mode = boardState(*ctx.fn).value("diagMode", uint32_t{kOnline});
  uint32_t answer = kNotValid;
  uint32_t next = mode;
  switch (flag) {
    case kQuery: answer = mode; break;
    case kSetOnline:
    case kSetOffline:
      if (!sli4) next = answer = flag;
      break;
    case kSetWarmStart:
      if (!sli4) next = answer = (mode == kOffline || mode == kWarmStart) ? uint32_t{kWarmStart} : mode;
      break;
    case kForceFfsDump:
      if (sli4) {
        const nlohmann::json state = boardState(*ctx.fn);
        if (state.value("ffsDumpRefused", false)) {
          answer = 0;
          break;
        }
        answer = kForceFfsDump;
        updateBoardState(boardScsiPort(ctx), [](nlohmann::json& s) { s["ffsDumps"] = s.value("ffsDumps", 0u) + 1; });
        std::vector<uint8_t> image(state.value("ffsDumpSize", 4096u));
        for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(0xD0 + i * 3);
        fw::putFlashObject(*ctx.fn, kFfsDumpObject, image);
      }
      break;
  }
  if (next != mode) updateBoardState(boardScsiPort(ctx), [&](nlohmann::json& s) { s["diagMode"] = next; });
  ctx.fields["flag"] = flag;
  ctx.fields["mode"] = next;
  return answeredWith(ctx, answer);
}

constexpr uint32_t IOCTL_ZKX900_GETDRVDUMP_REGION = 0x80000129;
constexpr uint32_t kDumpRegions = 8;
constexpr uint32_t kOffRegion = 28;
constexpr uint32_t kOffRegionOffset = 32;
constexpr uint32_t kOffWords = 36;
constexpr uint32_t kOffData = 40;

std::vector<uint8_t> defaultDumpRegion(uint32_t region) {
  std::vector<uint8_t> bytes(1024 * (region + 1));
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(region * 37 + i);
  return bytes;
}

std::vector<uint8_t> dumpRegionOf(const nlohmann::json& state, uint32_t region) {
  const std::string id = std::to_string(region);
  if (state.contains("dumpRegions") && state["dumpRegions"].contains(id))
    return fw::bytesOf(state["dumpRegions"][id].get<std::string>());
  return defaultDumpRegion(region);
}

plat::Status getDriverDumpRegion(RequestContext& ctx) {
  if (!ctx.fits(kOffData)) return plat::err::kInsufficientBuffer;
  const uint32_t region = ctx.get<uint32_t>(kOffRegion), offset = ctx.get<uint32_t>(kOffRegionOffset),
                 words = ctx.get<uint32_t>(kOffWords);
  ctx.fields["region"] = region;
  ctx.fields["offset"] = offset;
  ctx.fields["words"] = words;
  if (region >= kDumpRegions) return answeredWith(ctx, 2);
  const std::vector<uint8_t> bytes = dumpRegionOf(boardState(*ctx.fn), region);
  if (words == 0) {
    const nlohmann::json state = boardState(*ctx.fn);
    const std::string id = std::to_string(region);
    const bool told = state.contains("dumpRegionSizeAnswers") && state["dumpRegionSizeAnswers"].contains(id);
    const uint64_t size = told ? state["dumpRegionSizeAnswers"][id].get<uint32_t>() : bytes.size();
    ctx.put<uint32_t>(kOffWords, static_cast<uint32_t>((size + 3) / 4));
    return answeredWith(ctx, 0);
  }
  const size_t room = (ctx.outSize - kOffData) / 4;
  const size_t left = offset < bytes.size() ? (bytes.size() - offset + 3) / 4 : 0;
  const size_t delivered = std::min<size_t>({words, room, left});
  const size_t n = std::min(delivered * 4, offset < bytes.size() ? bytes.size() - offset : 0);
  if (n > 0) ctx.putBytes(kOffData, bytes.data() + offset, n);
  ctx.put<uint32_t>(kOffWords, static_cast<uint32_t>(delivered));
  return answeredWith(ctx, 0);
}

const AnswerRow kRows[] = {
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", IOCTL_ZKX900_SET_DUMPENV,
     "IOCTL_ZKX900_SET_DUMPENV", setDumpEnv},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", IOCTL_ZKX900_GETDRVDUMP_REGION,
     "IOCTL_ZKX900_GETDRVDUMP_REGION", getDriverDumpRegion},
};

}  // namespace

AnswerTable dumpEnvironmentAnswers() { return {kRows, sizeof kRows / sizeof kRows[0]}; }

void events::setDriverDumpRegion(uint32_t scsiPort, uint32_t region, const std::vector<uint8_t>& bytes) {
  updateBoardState(scsiPort, [&](nlohmann::json& s) { s["dumpRegions"][std::to_string(region)] = fw::hexOf(bytes); });
}

void events::setAdapterMemory(uint32_t scsiPort, uint64_t offset, const std::vector<uint32_t>& words) {
  const auto model = currentModel();
  if (const FunctionRef* f = model->byScsiPort(scsiPort)) writeMemoryWords(*f, offset, words);
}

std::optional<std::vector<uint8_t>> events::flashObject(uint32_t scsiPort, const std::string& name) {
  const auto model = currentModel();
  const FunctionRef* f = model->byScsiPort(scsiPort);
  return f != nullptr ? fw::flashObject(*f, name) : std::nullopt;
}

void events::setFlashObject(uint32_t scsiPort, const std::string& name,
                            const std::optional<std::vector<uint8_t>>& bytes) {
  const auto model = currentModel();
  if (const FunctionRef* f = model->byScsiPort(scsiPort)) fw::putFlashObject(*f, name, bytes);
}

void events::setDriverDumpRegionSizeAnswer(uint32_t scsiPort, uint32_t region, std::optional<uint32_t> size) {
  updateBoardState(scsiPort, [&](nlohmann::json& s) {
    if (size) s["dumpRegionSizeAnswers"][std::to_string(region)] = *size;
    else if (s.contains("dumpRegionSizeAnswers")) s["dumpRegionSizeAnswers"].erase(std::to_string(region));
  });
}

void events::setFlashObjectSizeAnswer(uint32_t scsiPort, const std::string& name, std::optional<uint32_t> size) {
  updateBoardState(scsiPort, [&](nlohmann::json& s) {
    if (size) s["objectSizeAnswers"][name] = *size;
    else if (s.contains("objectSizeAnswers")) s["objectSizeAnswers"].erase(name);
  });
}

std::vector<uint8_t> events::driverDumpRegion(uint32_t scsiPort, uint32_t region) {
  return dumpRegionOf(readBoardState(scsiPort), region);
}

}  // namespace simhw
