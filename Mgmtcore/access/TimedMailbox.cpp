#include "access/TimedMailbox.h"

#include "access/AccessTrace.h"
#include "access/BoardPredicates.h"
#include "access/ZdlCalls.h"
#include "base/Trace.h"

namespace kvtaccess {
namespace {

constexpr int kRegionUpdateFailed = 219;

// Times 'call' when the timing bit is set and writes the line for 'entry'.
template <typename Call>
int Timed(uint32_t board, const char* entry, Call call) {
  const bool timing = TraceOn(core::kLogTiming);
  if (timing) core::StartTiming();
  const int status = call();
  if (timing) {
    core::StopTiming();
    uint32_t seconds = 0, micros = 0;
    core::GetElapsedTiming(&seconds, &micros);
    TraceLine("board = %d, %s completed in %u.%06u seconds", static_cast<int>(board), entry, seconds, micros);
  }
  return status;
}

}  // namespace

int IssueMboxTimed(uint32_t board, uint8_t* mailbox, uint32_t insize, uint32_t outsize) {
  const auto b = static_cast<int32_t>(board);
  if (IsFc16Or32GbBoard(b) || IsFc16GbChipConvergedBoard(b))
    return Timed(board, "ZDL_IssueMboxWithRetry", [&] { return ZdlIssueMboxWithRetryV2(board, mailbox, 64, 3, 100); });
  return Timed(board, "ZDL_IssueMboxWithRetry",
               [&] { return ZdlIssueMboxWithRetry(board, mailbox, insize, outsize, 3, 100); });
}

int IssueMboxExTimed(uint32_t board, uint8_t* mailbox, uint32_t* data, uint8_t mbOffset, uint32_t inLen,
                     uint32_t outLen, int32_t retry, uint32_t delayMs) {
  return Timed(board, "ZDL_IssueMboxWithRetryEx", [&] {
    return ZdlIssueMboxWithRetryEx(board, mailbox, data, mbOffset, inLen, outLen, retry, delayMs);
  });
}

int IssueDumpMBoxTimed(uint32_t board, uint32_t type, uint32_t region, uint32_t typeArg, uint8_t* buffer,
                       uint32_t* length) {
  return Timed(board, "ZDL_IssueDumpMBox",
               [&] { return ZdlIssueDumpMBox(board, type, typeArg, region, 0, buffer, length); });
}

int IssueUpdateCfgMBoxTimed(uint32_t board, uint32_t reqType, uint32_t region, uint8_t* data, uint32_t length,
                            uint32_t* respInfo) {
  uint32_t unused = 0;
  if (respInfo == nullptr) respInfo = &unused;
  const int status = Timed(board, "ZDL_IssueUpdateCfgMBox",
                           [&] { return ZdlIssueUpdateCfgMBox(board, reqType, region, data, length, respInfo); });
  return status == 0 ? 0 : kRegionUpdateFailed;
}

}  // namespace kvtaccess
