// The driver's dump environment switch (IOCTL_ZKX900_SET_DUMPENV): the
// adapter's diagnostic mode, kept in board state "diagMode" (1 online, the
// default; 2 offline; 3 warm start), and the forced flash-file-system dump
// of SLI-4 boards (counted in "ffsDumps").
//
// Flags, payload u32 at 28, the answer in ReturnCode: 0 the current mode;
// 1, 2 and 3 set that mode on boards other than SLI-4 and answer it (warm
// start only from offline or warm start; otherwise the mode stays and is
// answered); 4 the dump on SLI-4 boards, answered 0. A flag the board's SLI
// mode does not take, and any other flag, answers 0xFFFFFFFF.
#include "../FcFirmware.h"
#include "../Requests.h"
#include "simhw/Host.h"

namespace simhw {

namespace {

constexpr uint32_t IOCTL_ZKX900_SET_DUMPENV = 0x80000128;
constexpr uint32_t kOffFlag = 28;
constexpr uint32_t kNotValid = 0xFFFFFFFFu;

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
        answer = 0;
        updateBoardState(boardScsiPort(ctx), [](nlohmann::json& s) { s["ffsDumps"] = s.value("ffsDumps", 0u) + 1; });
      }
      break;
  }
  if (next != mode) updateBoardState(boardScsiPort(ctx), [&](nlohmann::json& s) { s["diagMode"] = next; });
  ctx.fields["flag"] = flag;
  ctx.fields["mode"] = next;
  return answeredWith(ctx, answer);
}

const AnswerRow kRows[] = {
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", IOCTL_ZKX900_SET_DUMPENV,
     "IOCTL_ZKX900_SET_DUMPENV", setDumpEnv},
};

}  // namespace

AnswerTable dumpEnvironmentAnswers() { return {kRows, sizeof kRows / sizeof kRows[0]}; }

}  // namespace simhw
