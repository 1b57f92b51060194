/*
 * Each wrapper puts its library call into a lambda and hands it to Timed, which runs it once and,
 * when the timing bit is on, measures it and logs the elapsed time. The library's status goes back
 * to the caller unchanged, except for the configuration update, which folds failures into one
 * code.
 */
#include "access/TimedMailbox.h"

#include "access/AccessTrace.h"
#include "access/BoardPredicates.h"
#include "access/ZdlCalls.h"
#include "base/Trace.h"

namespace kvtaccess {
namespace {

constexpr int kRegionUpdateFailed = 219;

// The timing line of each driver entry: the board, seconds, microseconds.
constexpr const char kMboxTiming[] = "board = %d, ZDL_IssueMboxWithRetry completed in %d.%06d seconds";
constexpr const char kMboxExTiming[] = "board = %d, ZDL_IssueMboxWithRetryEx completed in %d.%06d seconds";
constexpr const char kDumpTiming[] = "board = %d, ZDL_IssueDumpMBox completed in %d.%06d seconds";
constexpr const char kUpdateCfgTiming[] = "board = %d, ZDL_IssueUpdateCfgMBox completed in %d.%06d seconds";

// Times 'call' when the timing bit is set and writes its line ('format').
template <typename Call>
int Timed(uint32_t board, const char* format, Call call) {
  // The bit is read once, so a change of the log mode during the call cannot leave a start without
  // its stop.
  const bool timing = TraceOn(core::kLogTiming);
  if (timing) core::StartTiming();
  const int status = call();
  if (timing) {
    core::StopTiming();
    uint32_t seconds = 0, micros = 0;
    core::GetElapsedTiming(&seconds, &micros);
    // The microseconds are padded to six digits: 1 s and 2500 us print as 1.002500.
    TraceLine(format, static_cast<int>(board), static_cast<int>(seconds), static_cast<int>(micros));
  }
  return status;
}

}  // namespace

int IssueMboxTimed(uint32_t board, uint8_t* mailbox, uint32_t insize, uint32_t outsize) {
  const auto b = static_cast<int32_t>(board);
  // On these boards insize and outsize are ignored, so the mailbox needs room for 64 words (256
  // bytes) whatever the caller passes.
  if (IsFc16Or32GbBoard(b) || IsFc16GbChipConvergedBoard(b))
    return Timed(board, kMboxTiming, [&] { return ZdlIssueMboxWithRetryV2(board, mailbox, 64, 3, 100); });
  return Timed(board, kMboxTiming,
               [&] { return ZdlIssueMboxWithRetry(board, mailbox, insize, outsize, 3, 100); });
}

int IssueMboxExTimed(uint32_t board, uint8_t* mailbox, uint32_t* data, uint8_t mbOffset, uint32_t inLen,
                     uint32_t outLen, int32_t retry, uint32_t delayMs) {
  return Timed(board, kMboxExTiming, [&] {
    return ZdlIssueMboxWithRetryEx(board, mailbox, data, mbOffset, inLen, outLen, retry, delayMs);
  });
}

int IssueDumpMBoxTimed(uint32_t board, uint32_t type, uint32_t region, uint32_t typeArg, uint8_t* buffer,
                       uint32_t* length) {
  // The library takes the type argument before the region, the reverse of this wrapper's parameter
  // order.
  return Timed(board, kDumpTiming,
               [&] { return ZdlIssueDumpMBox(board, type, typeArg, region, 0, buffer, length); });
}

int IssueUpdateCfgMBoxTimed(uint32_t board, uint32_t reqType, uint32_t region, uint8_t* data, uint32_t length,
                            uint32_t* respInfo) {
  uint32_t unused = 0;
  // Callers that do not want the response information may pass null; the library still gets a
  // valid pointer.
  if (respInfo == nullptr) respInfo = &unused;
  const int status = Timed(board, kUpdateCfgTiming,
                           [&] { return ZdlIssueUpdateCfgMBox(board, reqType, region, data, length, respInfo); });
  return status == 0 ? 0 : kRegionUpdateFailed;
}

}  // namespace kvtaccess
