#include "maint/diag/DiagBodies.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <vector>

#include "access/MiniportBoards.h"
#include "access/MiniportMailbox.h"
#include "access/BoardPredicates.h"
#include "access/SliConfig.h"
#include "access/ZdlCalls.h"
#include "base/Trace.h"
#include "base/WorkList.h"
#include "core/AdapterFacade.h"
#include "core/LocalAdapterTable.h"
#include "core/ModelServices.h"
#include "core/PortMaintenance.h"
#include "maint/diag/DiagTests.h"
#include "plat/bytes.h"
#include "plat/clock.h"
#include "zdl/zdl.h"

namespace diag {

namespace {

// DiagStatus values.
enum : uint32_t {
  kDiagError = 1,
  kDiagLinkDown = 2,
  kDiagSetupAfterReset = 4,
  kDiagTransmit = 5,
  kDiagData = 6,
  kDiagMailboxFailed = 7,
  kDiagEchoNotSupported = 8,
  kDiagEchoFailed = 9,
  kDiagEchoUnreachable = 10,
  kDiagOverheated = 11,
  kDiagDriverBusy = 17,
  kDiagResetFailed2 = 18,
  kDiagResetFailed3 = 19,
  kDiagEchoInvalidData = 24,
};

constexpr int kDriverOverheated = 3;
constexpr uint32_t kSli3MailboxBytes = 32;
constexpr uint32_t kMailboxRoom = 256;

void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Trace(const char* format, ...) {
  if (!core::LogOn(core::kLogFirmware)) return;
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  core::LogPrintf(core::RmLogFile.load(), "%s", line);
}

// Entry and exit lines of a body.
// A routine's entry and exit lines.
class TraceScope {
 public:
  TraceScope(const char* entered, const char* exit) : exit_(exit) { Trace("%s", entered); }
  ~TraceScope() { Trace("%s", exit_); }

 private:
  const char* exit_;
};

// ---- busy table --------------------------------------------------------

constexpr int32_t kBusyBoards = 256;
std::atomic<uint32_t> gBusy[kBusyBoards];
std::once_flag gBusyOnce;

bool BusyBoard(int32_t board) { return board >= 0 && board < kBusyBoards; }

// ---- mailboxes -------------------------------------------------------------

uint32_t B(int32_t board) { return static_cast<uint32_t>(board); }

struct Mailbox {
  uint8_t bytes[kMailboxRoom] = {};
};

// The SLI-3 form: host-owned, the command in byte 1.
Mailbox Sli3(uint8_t command) {
  Mailbox m;
  m.bytes[0] = 1;
  m.bytes[1] = command;
  return m;
}

int SendSli3(int32_t board, Mailbox& m, int32_t retries, uint32_t delayMs) {
  return kvtaccess::ZdlIssueMboxWithRetry(static_cast<uint32_t>(board), m.bytes, kSli3MailboxBytes,
                                          kSli3MailboxBytes, retries, delayMs);
}

uint16_t MailboxStatus(const Mailbox& m) { return plat::mbox::Status(m.bytes); }

// The SLI-4 form: an embedded SLI_CONFIG request of the given opcode and one
// body word.
constexpr uint8_t kSliConfig = 0x9B;
constexpr uint32_t kSliHeader = 24;
constexpr uint8_t kSubsystemCommon = 1;
Mailbox Sli4(uint8_t opcode, uint32_t bodyWord) {
  Mailbox m;
  m.bytes[1] = kSliConfig;
  plat::StoreU32(m.bytes, 4, 1);
  plat::StoreU32(m.bytes, 8, 232);
  m.bytes[kSliHeader] = opcode;
  m.bytes[kSliHeader + 1] = kSubsystemCommon;
  plat::StoreU32(m.bytes, kSliHeader + 8, 20);
  plat::StoreU32(m.bytes, kSliHeader + 16, bodyWord);
  return m;
}
int SendSli4(int32_t board, Mailbox& m, int32_t retries, uint32_t delayMs) {
  return kvtaccess::ZdlIssueMboxWithRetryV2(static_cast<uint32_t>(board), m.bytes, kvtaccess::kSli4MailboxWords,
                                            retries, delayMs);
}

constexpr uint32_t kAttributeInterfaceMode = 0x225;
bool UsesSli4(int32_t board) {
  uint32_t mode = 0;
  return core::HbaGetAttributeValueByBoardNum(board, kAttributeInterfaceMode, &mode) == 0 && mode >= 4;
}

size_t PatternLength(const char* pattern) { return pattern == nullptr ? 0 : strnlen(pattern, kPatternSize); }

// The next cycle of a cycling test: with the infinite flag the count
// restarts after a block of cycles, so the test runs until it is cancelled.
// True when a block ended (the caller traces it; 'blocks' counts them).
bool NextCycle(uint32_t& cycle, uint32_t infinite, uint32_t& blocks, RM_DiagResults* r) {
  ++cycle;
  const bool blockEnded = infinite != 0 && cycle >= kInfiniteCycleBlock;
  if (blockEnded) {
    ++blocks;
    cycle = 0;
  }
  if (r->CompletedCycles == 0xFFFFFFFFu) r->CompletedCycles = 0;
  return blockEnded;
}

bool Canceled(const RM_DiagResults* r) { return LoadState(r->State) == kStateCanceling; }

}  // namespace

void InitDiagBusyTable() {
  std::call_once(gBusyOnce, [] {
    for (auto& w : gBusy) w.store(0);
    (void)core::GetNumberOfLocalAdapters();
  });
}
void ForgetDiagBusyTable() {
  for (auto& w : gBusy) w.store(0);
}
void SetDiagBusy(int32_t board, uint32_t bit) {
  if (BusyBoard(board)) gBusy[board].fetch_or(1u << bit);
}
void ClearDiagBusy(int32_t board, uint32_t bit) {
  if (BusyBoard(board)) gBusy[board].fetch_and(~(1u << bit));
}
bool IsDiagBusy(int32_t board, uint32_t bit) { return BusyBoard(board) && (gBusy[board].load() & (1u << bit)) != 0; }

uint32_t MapMailboxStatus(int driverResult, uint16_t status) {
  if (driverResult == kDriverOverheated) return kStatusOverheat;
  switch (status) {
    case 0x12: return 2;
    case 0xFA: return kStatusOverheat;
    case 0xFC: return 148;
    case 0xFD:
    case 0xFF: return 150;
    case 0xFE: return 254;
    default: return kStatusError;
  }
}

void FillWithPattern(uint8_t* buffer, size_t size, const char* pattern) {
  const size_t n = PatternLength(pattern);
  for (size_t i = 0; i < size; ++i) buffer[i] = n == 0 ? static_cast<uint8_t>(i) : static_cast<uint8_t>(pattern[i % n]);
}

// ---- PCI loopback ----------------------------------------------------------------

uint32_t Diag_RunPCILoopbackTest(int32_t board, uint32_t cycles, uint32_t stopOnError, RM_DiagResults* r,
                                 uint32_t infinite, const char* pattern) {
  TraceScope scope("[Diag_RunPCILoopbackTest] Entered\n", "[Diag_RunPCILoopbackTest] Exit \n");
  InitDiagBusyTable();
  if (IsDiagBusy(board, kBusyPciLoopback)) return kStatusTestInProgress;
  SetDiagBusy(board, kBusyPciLoopback);
  StoreRunningState(r->State);
  r->DiagStatus = r->CompletedCycles = r->Cycle = 0;

  constexpr uint32_t kTransfer = 0x400;
  std::vector<uint8_t> transmit, receive;
  const bool haveTransmit = core::AssignZeroed(transmit, kTransfer);
  if (!haveTransmit || !core::AssignZeroed(receive, kTransfer)) {
    if (!haveTransmit)
      Trace("[Diag_RunPCILoopbackTest] Failed to malloc XmtBuffer. Returning...\n");
    else
      Trace("[Diag_RunPCILoopbackTest] Failed to malloc RcvBuffer. Returning...\n");
    r->DiagStatus = kDiagError;
    ClearDiagBusy(board, kBusyPciLoopback);
    return 1;
  }
  if (PatternLength(pattern) != 0) {
    FillWithPattern(transmit.data(), transmit.size(), pattern);
  } else {
    std::srand(static_cast<unsigned>(plat::clock().utcMicros() / 1000000));
    for (auto& b : transmit) b = static_cast<uint8_t>(std::rand());
  }
  const bool extended = kvtaccess::IsIssueMboxV2ExtSupported(static_cast<uint8_t>(board));
  uint32_t result = 0, blocks = 0;
  for (uint32_t cycle = 0; cycle < cycles && !Canceled(r);) {
    Mailbox m = Sli3(0x84);
    const auto tx = reinterpret_cast<uintptr_t>(transmit.data());
    const auto rx = reinterpret_cast<uintptr_t>(receive.data());
    plat::StoreU32(m.bytes, 8, kTransfer);
    plat::StoreU32(m.bytes, 12, static_cast<uint32_t>(tx));
    plat::StoreU32(m.bytes, 16, static_cast<uint32_t>(static_cast<uint64_t>(tx) >> 32));
    plat::StoreU32(m.bytes, 20, kTransfer);
    plat::StoreU32(m.bytes, 24, static_cast<uint32_t>(rx));
    plat::StoreU32(m.bytes, 28, static_cast<uint32_t>(static_cast<uint64_t>(rx) >> 32));
    const int answer = extended ? SendSli4(board, m, 3, 300) : SendSli3(board, m, 3, 300);
    if (answer == kDriverOverheated) {
      Trace("[Diag_RunPCILoopbackTest] Board is overheat during test. Returning...\n");
      r->DiagStatus = kDiagOverheated;
      result = kStatusOverheat;
      break;
    }
    ++r->CompletedCycles;
    if (answer != 0) {
      ++r->Cycle;
      const uint16_t status = MailboxStatus(m);
      result = MapMailboxStatus(answer, status);
      r->DiagStatus = result == 254 ? kDiagSetupAfterReset : result == kStatusOverheat ? kDiagOverheated
                                                                                          : kDiagMailboxFailed;
      Trace("[Diag_RunPCILoopbackTest](Error) ReturnStat=%d (mbx.mbxStatus=%x, rslt=%x). Cycle=%d\n", answer, status,
            result, cycle);
      if (stopOnError != 0) break;
    }
    if (NextCycle(cycle, infinite, blocks, r))
      Trace("[Diag_RunPCILoopbackTest] Cycle count=(%d)x%d. CycleErrors=%d. RecvErrors=%d. XmitErrors=%d\n", blocks,
            kInfiniteCycleBlock, r->Cycle, r->ReceiveErrors, r->TransmitErrors);
  }
  ClearDiagBusy(board, kBusyPciLoopback);
  return result;
}


// ---- Fibre Channel loopback ------------------------------------------------------

namespace {

constexpr uint32_t kLoopbackBytes = 4096;
constexpr uint32_t kLoopbackWaitSeconds = 15;
constexpr uint32_t kModeInternal = 1;
constexpr uint32_t kModeExternal = 2;

uint32_t ResetFailureStatus(int answer) {
  return answer == 2 ? kDiagResetFailed2 : answer == 3 ? kDiagResetFailed3 : kDiagError;
}

// DiagStatus of a failed loopback cycle by the driver's answer.
uint32_t LoopbackCycleStatus(int answer) {
  switch (answer) {
    case 3: return 12;
    case 4: return 13;
    case 5: return 14;
    case 6: return kDiagTransmit;
    case 7: return 15;
    case 8: return 16;
    default: return kDiagError;
  }
}

}  // namespace

uint32_t RetryConfigLoopback(int32_t board, uint32_t internal, RM_DiagResults* r) {
  const uint32_t mode = internal != 0 ? kModeInternal : kModeExternal;
  if (kvtaccess::ZdlEndLoopback(B(board)) != 0) {
    const int reset = core::ZdlResetAdapter(static_cast<uint32_t>(board), 1);
    if (reset != 0) {
      r->DiagStatus = ResetFailureStatus(reset);
      return 1;
    }
  }
  if (kvtaccess::ZdlConfigLoopback(B(board), mode, kLoopbackWaitSeconds) == 0) {
    r->DiagStatus = 0;
    return 0;
  }
  int reset = core::ZdlResetAdapter(static_cast<uint32_t>(board), 1);
  if (reset != 0) {
    r->DiagStatus = ResetFailureStatus(reset);
    return 1;
  }
  // The last attempt: when it sets up the loopback the test goes on.
  const int last = kvtaccess::ZdlConfigLoopback(B(board), mode, kLoopbackWaitSeconds);
  if (last == 0) {
    r->DiagStatus = 0;
    return 0;
  }
  r->DiagStatus = last == 2 ? kDiagSetupAfterReset : kDiagError;
  core::ZdlResetAdapter(static_cast<uint32_t>(board), 1);
  return 1;
}

uint32_t Diag_RunLoopbackTest(int32_t board, uint32_t internal, uint32_t cycles, uint32_t stopOnError,
                              RM_DiagResults* r, uint32_t infinite, const char* pattern) {
  TraceScope scope("[Diag_RunLoopbackTest] Entered\n", "[Diag_RunLoopbackTest] Exit \n");
  InitDiagBusyTable();
  if (IsDiagBusy(board, kBusyLoopback)) {
    r->DiagStatus = kDiagError;
    return kStatusTestInProgress;
  }
  SetDiagBusy(board, kBusyLoopback);
  StoreRunningState(r->State);
  r->DiagStatus = r->CompletedCycles = r->Cycle = r->ReceiveErrors = r->TransmitErrors = 0;
  const uint32_t mode = internal != 0 ? kModeInternal : kModeExternal;
  uint32_t result = 0;

  const int config = kvtaccess::ZdlConfigLoopback(B(board), mode, kLoopbackWaitSeconds);
  bool ready = true;
  if (config == 1 || config == 2) {
    Trace("[Diag_RunLoopbackTest] ZDL_ConfigLoopback failed (Status = %d, TestType = %d). Retrying...\n", config,
          mode);
    if (RetryConfigLoopback(board, internal, r) != 0) {
      result = 1;
      ready = false;
    }
  } else if (config != 0) {
    Trace("[Diag_RunLoopbackTest] ZDL_ConfigLoopback failed (Unknown error). Status = %d, TestType = %d. "
          "Returning...\n",
          config, mode);
    std::printf("\nDiag_RunLoopbackTest: Failed ZDL_ConfigLoopback (Unknown error). Status = %d, TestType = %d\n",
                config, mode);
    r->DiagStatus = kDiagError;
    ClearDiagBusy(board, kBusyLoopback);
    return 4;
  }

  std::vector<uint8_t> transmit, receive;
  if (ready && (!core::AssignZeroed(transmit, kLoopbackBytes) || !core::AssignZeroed(receive, kLoopbackBytes))) {
    if (transmit.empty())
      Trace("[Diag_RunLoopbackTest] Failed to malloc XmitBuf. Returning...\n");
    else
      Trace("[Diag_RunLoopbackTest] Failed to malloc RcvBuf. Returning...\n");
    r->DiagStatus = kDiagError;
    result = 1;
    ready = false;
  }
  if (ready) {
    FillWithPattern(transmit.data(), transmit.size(), pattern);
    ZDL_LOOPBACK transfer{};
    transfer.length = kLoopbackBytes;
    transfer.transmit = transmit.data();
    transfer.receive = receive.data();
    uint32_t busyRetries = 0, notReady = 0, blocks = 0;
    for (uint32_t cycle = 0; cycle < cycles && !Canceled(r);) {
      std::fill(receive.begin(), receive.end(), 0);
      const int answer = kvtaccess::ZdlRunLoopbackTest(B(board), &transfer);
      if (answer == 1 && cycle == 0 && notReady < 2)
        r->CompletedCycles = 0;
      else
        ++r->CompletedCycles;
      bool failed = false;
      if (answer == 0) {
        for (uint32_t i = 0; i < kLoopbackBytes; ++i) {
          if (receive[i] == transmit[i]) continue;
          Trace("[Diag_RunLoopbackTest] (RunTest) Error: Data mis-compare. Cycle: %d, Byte index: %d\n", cycle, i);
          Trace("\tRcvBuf[%d] = %x,\tXmitBuf[%d] = %x\n", i, receive[i], i, transmit[i]);
          std::printf("\nDiag_RunLoopbackTest: Error: Data mis-compare.\n");
          ++r->Cycle;
          ++r->ReceiveErrors;
          r->DiagStatus = kDiagData;
          result = 1;
          failed = true;
          break;
        }
      } else if (answer == 2) {
        Trace("[Diag_RunLoopbackTest] (RunTest) Error: RM_DIAG_STATUS_ERROR_LINK_DOWN.\n");
        std::printf("\nDiag_RunLoopbackTest: Error: RM_DIAG_STATUS_ERROR_LINK_DOWN.\n");
        ++r->Cycle;
        r->DiagStatus = kDiagLinkDown;
        result = kStatusLinkUnavailable;
        break;
      } else if (answer == 9 && busyRetries < 3) {
        ++busyRetries;
        --r->CompletedCycles;
        Trace("[Diag_RunLoopbackTest] (RunTest) Error: DIAG_DRIVER_BUSY(9). Cycle: %d, Retry#: %d", cycle,
              busyRetries);
        plat::sleepMs(1000);
        continue;
      } else if (answer == 9) {
        busyRetries = 0;
        ++r->Cycle;
        r->DiagStatus = kDiagDriverBusy;
        result = 1;
        failed = true;
      } else if (answer == 1 && cycle == 0 && notReady < 2) {
        // The board is not ready yet: wait, then set the loopback up again.
        if (notReady++ == 0) {
          plat::sleepMs(2000);
          continue;
        }
        if (RetryConfigLoopback(board, internal, r) == 0) continue;
        r->DiagStatus = kDiagError;
        result = 1;
        break;
      } else {
        ++r->Cycle;
        if (answer == 6) ++r->TransmitErrors;
        r->DiagStatus = LoopbackCycleStatus(answer);
        result = 1;
        failed = true;
      }
      if (failed && stopOnError != 0) break;
      if (NextCycle(cycle, infinite, blocks, r))
        Trace("[Diag_RunLoopbackTest] Cycle count=(%d)x%d. TestType=%d. CycleErrors=%d. RecvErrors=%d. XmitErrors=%d\n",
              blocks, kInfiniteCycleBlock, mode, r->Cycle, r->ReceiveErrors, r->TransmitErrors);
    }
  }
  if (kvtaccess::ZdlEndLoopback(B(board)) != 0) Trace("[Diag_RunLoopbackTest] ZDL_EndLoopback failed\n");
  ClearDiagBusy(board, kBusyLoopback);
  return result;
}

// ---- ELS ECHO ------------------------------------------------------------------------

namespace {
constexpr uint32_t kEchoPayload = 100;
constexpr uint32_t kEchoFrame = 4 + kEchoPayload;
constexpr uint8_t kElsEcho = 0x10;
constexpr uint8_t kLsRjt = 0x01;
constexpr uint8_t kLsAcc = 0x02;
}  // namespace

uint32_t Diag_RunEchoTest(int32_t board, const uint8_t* target, uint32_t cycles, uint32_t stopOnError,
                          RM_DiagResults* r, uint32_t infinite, const char* pattern) {
  TraceScope scope("[Diag_RunEchoTest] Entered\n", "[Diag_RunEchoTest] Exit \n");
  InitDiagBusyTable();
  if (IsDiagBusy(board, kBusyEcho)) return kStatusTestInProgress;
  SetDiagBusy(board, kBusyEcho);
  StoreRunningState(r->State);
  r->DiagStatus = r->CompletedCycles = r->Cycle = 0;

  uint8_t request[kEchoFrame] = {kElsEcho};
  FillWithPattern(request + 4, kEchoPayload, pattern);
  if (PatternLength(pattern) == 0)
    for (uint32_t i = 0; i < kEchoPayload; ++i) request[4 + i] = static_cast<uint8_t>(i);
  uint8_t destination[16] = {};
  std::memcpy(destination + 8, target, 8);

  uint32_t result = 0, driverFailures = 0, blocks = 0;
  for (uint32_t cycle = 0; cycle < cycles && !Canceled(r);) {
    uint8_t reply[kEchoFrame] = {};
    uint32_t replySize = kEchoFrame;
    const int answer = kvtaccess::ZdlSendELSCmd(B(board), destination, request, kEchoFrame, reply, &replySize);
    ++r->CompletedCycles;
    bool failed = false, stop = false;
    if (answer == 2) {
      r->DiagStatus = kDiagLinkDown;
      ++r->Cycle;
      result = kStatusLinkUnavailable;
      break;
    }
    if (answer == 3) {
      Trace("[Diag_RunEchoTest](Error) RM_DIAG_STATUS_ECHO_TARGET_UNREACHABLE\n");
      r->DiagStatus = kDiagEchoUnreachable;
      ++r->Cycle;
      result = 1;
      break;
    }
    if (answer != 0) {
      r->DiagStatus = kDiagEchoFailed;
      ++r->Cycle;
      failed = true;
      result = static_cast<uint32_t>(answer);
      stop = ++driverFailures >= 2;
    } else if (reply[0] == kLsAcc) {
      const uint32_t compared = replySize > 4 ? std::min(replySize - 4, kEchoPayload) : 0;
      if (compared < kEchoPayload || std::memcmp(reply + 4, request + 4, kEchoPayload) != 0) {
        // A reply that does not carry what was sent is a failed cycle.
        r->DiagStatus = kDiagEchoInvalidData;
        ++r->Cycle;
        result = 1;
        break;
      }
      r->DiagStatus = 0;
    } else if (reply[0] == kLsRjt) {
      const uint8_t reason = reply[5];
      ++r->Cycle;
      failed = true;
      result = 1;
      if (reason == 0x03 || reason == 0x05 || reason == 0x09) {
        r->DiagStatus = kDiagEchoFailed;
      } else {
        Trace("[Diag_RunEchoTest](Reject) RM_DIAG_STATUS_ERROR_ECHO_NOT_SUPPORTED (%d). Cycle = %d\n", reason, cycle);
        r->DiagStatus = kDiagEchoNotSupported;
        stop = reason == 0x01 || reason == 0x0B;
      }
    } else {
      Trace("[Diag_RunEchoTest](Reject) UNKNOWN ERROR!!! (%d); Cycle = %d\n", reply[0], cycle);
      r->DiagStatus = kDiagEchoNotSupported;
    }
    if (stop || (failed && stopOnError != 0)) break;
    if (NextCycle(cycle, infinite, blocks, r))
      Trace("[Diag_RunEchoTest] Cycle count=(%d)x%d. CycleErrors=%d. RecvErrors=%d. XmitErrors=%d\n", blocks,
            kInfiniteCycleBlock, r->Cycle, r->ReceiveErrors, r->TransmitErrors);
  }
  ClearDiagBusy(board, kBusyEcho);
  return result;
}

// ---- power-on self test ---------------------------------------------------------------

namespace {
constexpr uint32_t kFamilyWaitsForReady = 0xF180;
constexpr uint32_t kHostStatusReady = 0x400000 | 0x800000;
}  // namespace

uint32_t Diag_RunPostTest(int32_t board, RM_DiagResults* r) {
  TraceScope scope("[Diag_RunPostTest] Entered\n", "[Diag_RunPostTest] Exit \n");
  InitDiagBusyTable();
  if (IsDiagBusy(board, kBusyPost)) return kStatusTestInProgress;
  const int32_t family = core::GetBoardFamily(board);
  SetDiagBusy(board, kBusyPost);
  StoreRunningState(r->State);
  r->DiagStatus = 0;
  uint32_t result = 0;

  const int offline = kvtaccess::ZdlSetDumpEnv(static_cast<uint32_t>(board), 2);
  int warm = 3;
  if (offline == 2) {
    plat::sleepMs(1000);
    warm = kvtaccess::ZdlSetDumpEnv(static_cast<uint32_t>(board), 3);
  }
  if (offline != 2) {
    Trace("[Diag_RunPostTest] Putting the HBA offline: ZDL_SetDumpEnv(board, 2) NOT SUCCESSFUL. Current state=%d\n",
          offline);
  } else if (warm != 3) {
    Trace("[Diag_RunPostTest] Putting the HBA warmstart: ZDL_SetDumpEnv(board, 3) NOT SUCCESSFUL. Current "
          "state=%d\n",
          warm);
  } else {
    Mailbox m = Sli3(0x1A);
    int answer = SendSli3(board, m, 10, 100);
    if (answer == kDriverOverheated) {
      Trace("[Diag_RunPostTest] Board is overheat during test. Returning...\n");
      r->DiagStatus = kDiagOverheated;
      ClearDiagBusy(board, kBusyPost);
      return kStatusOverheat;
    }
    if (answer != 0) {
      r->DiagStatus = kDiagError;
      for (int retry = 0; retry < 3 && answer != 0 && (MailboxStatus(m) == 0xFD || MailboxStatus(m) == 0xFF);
           ++retry) {
        Trace("[Diag_RunPostTest] ZDL_IssueMboxWithRetry failed. ReturnStat = %d (mb.mbxStatus = %x, Status = %x)\n",
              answer, MailboxStatus(m), 150);
        plat::sleepMs(1000);
        m = Sli3(0x1A);
        answer = SendSli3(board, m, 10, 100);
      }
      if (answer == 0) {
        r->DiagStatus = 0;
      } else {
        result = MapMailboxStatus(answer, MailboxStatus(m));
        if (result == kStatusOverheat) {
          r->DiagStatus = kDiagOverheated;
          ClearDiagBusy(board, kBusyPost);
          return result;
        }
      }
    }
  }
  if (static_cast<uint32_t>(family) == kFamilyWaitsForReady) {
    for (int i = 0; i < 1000; ++i) {
      plat::sleepMs(100);
      uint32_t status = 0;
      if (kvtaccess::ReadCtlReg(static_cast<uint32_t>(board), &status, 8) == 0 &&
          (status & kHostStatusReady) == kHostStatusReady)
        break;
    }
  }
  core::ZdlResetAdapter(static_cast<uint32_t>(board), 1);
  ClearDiagBusy(board, kBusyPost);
  return result;
}

// ---- beacon ---------------------------------------------------------------------------

namespace {
constexpr uint8_t kBeaconCommand = 0x2A;
constexpr uint8_t kOpSetBeacon = 0x45;
constexpr uint8_t kOpGetBeacon = 0x46;
constexpr uint32_t kBeaconBodyPortKind = 1u << 6;

// The beacon request's port word, or nothing for a board without a port
// number.
bool BeaconBody(int32_t board, uint32_t& word) {
  const int32_t port = core::GetBoardPortNumber(board);
  if (port == 255) return false;
  word = (static_cast<uint32_t>(port) & 0x3F) | kBeaconBodyPortKind;
  return true;
}

struct Sli4Answer {
  int driver;
  uint16_t sliStatus;
  uint8_t status;
  uint8_t additional;
};
Sli4Answer SendBeacon4(int32_t board, Mailbox& m) {
  const int driver = SendSli4(board, m, 1, 100);
  return {driver, MailboxStatus(m), m.bytes[kSliHeader + 4], m.bytes[kSliHeader + 5]};
}
}  // namespace

uint32_t Diag_GetBeaconState(int32_t board, uint8_t* state) {
  TraceScope scope("[Diag_GetBeaconState] Entered\n", "[Diag_GetBeaconState] Exit \n");
  *state = kBeaconUnavailable;
  auto stateOf = [](uint32_t value) { return value == 0 ? kBeaconOff : value == 1 ? kBeaconOn : kBeaconUnavailable; };
  if (!UsesSli4(board)) {
    Mailbox m = Sli3(kBeaconCommand);
    const int driver = SendSli3(board, m, 1, 100);
    const uint16_t status = driver != 0 ? MailboxStatus(m) : 0;
    Trace("[Diag_GetBeaconState] MBX: zdlStat=%x, sliConfigStat=%x, beaconCmdStat=%d\n", driver, 0, status);
    if (status == 0) *state = stateOf(m.bytes[8]);
    return driver == 0 ? 0 : MapMailboxStatus(driver, MailboxStatus(m));
  }
  uint32_t body = 0;
  if (!BeaconBody(board, body)) return kStatusError;
  Mailbox m = Sli4(kOpGetBeacon, body);
  const Sli4Answer a = SendBeacon4(board, m);
  Trace("[Diag_GetBeaconState] MBX: zdlStat=%x, sliConfigStat=%x, beaconCmdStat=%d\n", a.driver, a.sliStatus,
        a.status);
  if (a.driver == kDriverOverheated) return kStatusOverheat;
  if (a.driver != 0) return kStatusError;
  if (a.sliStatus != 0) return kStatusInternalCallFailed;
  if (a.status != 0) return kStatusError;
  *state = stateOf(m.bytes[kSliHeader + 16]);
  return 0;
}

uint32_t Diag_SetBeaconState(int32_t board, uint8_t state) {
  TraceScope scope("[Diag_SetBeaconState] Entered\n", "[Diag_SetBeaconState] Exit \n");
  const bool on = state == kBeaconOn;
  if (!UsesSli4(board)) {
    Mailbox m = Sli3(kBeaconCommand);
    plat::StoreU32(m.bytes, 4, 1);
    m.bytes[8] = on ? 1 : 0;
    const int driver = SendSli3(board, m, 1, 100);
    return driver == 0 ? 0 : MapMailboxStatus(driver, MailboxStatus(m));
  }
  uint32_t body = 0;
  if (!BeaconBody(board, body)) return kStatusError;
  if (on) body |= 1u << 8;
  Mailbox m = Sli4(kOpSetBeacon, body);
  const Sli4Answer a = SendBeacon4(board, m);
  if (a.driver == kDriverOverheated) return kStatusOverheat;
  if (a.driver != 0) return kStatusError;
  if (a.sliStatus != 0) return kStatusInternalCallFailed;
  if (a.status == 0 || (a.status == 1 && a.additional == 0x67)) return 0;
  return a.status == 3 ? 21 : kStatusError;
}


// ---- D_Port ---------------------------------------------------------------------------

namespace {

struct QualifiedTransceiver {
  const char* vendor;
  const char* partNumber;
  const char* shortName;
  uint8_t unused;
};
constexpr QualifiedTransceiver kQualified[] = {
#define KVT_QUALIFIED_TRANSCEIVER(vendor, part, name, byte) {vendor, part, name, byte},
#include "maint/diag/Transceivers.def"
#undef KVT_QUALIFIED_TRANSCEIVER
};
// Part numbers of optics certified by a marker in their vendor-specific
// area, and the marker's two spellings.
constexpr const char* kCertifiedPrefixes[] = {"KVT-OEM-", "KVTX-"};
constexpr const char* kCertificationMarkers[] = {"KORVAT-CERTIFIED", "Korvat-Certified"};

// Offsets in the transceiver record (page A0h from byte 8).
constexpr size_t kVendorName = 8 + 20;
constexpr size_t kPartNumber = 8 + 40;
constexpr size_t kVendorSpecific = 8 + 96;
constexpr size_t kMarkerBytes = 16;

bool StartsWith(const uint8_t* field, const char* text) {
  return std::memcmp(field, text, std::strlen(text)) == 0;
}

constexpr uint32_t kLinkDiagEnter = 5;

}  // namespace

bool IsQualifiedTransceiver(const uint8_t* record) {
  for (const auto& q : kQualified)
    if (StartsWith(record + kVendorName, q.vendor) && StartsWith(record + kPartNumber, q.partNumber)) return true;
  for (const char* prefix : kCertifiedPrefixes) {
    if (!StartsWith(record + kPartNumber, prefix)) continue;
    for (const char* marker : kCertificationMarkers)
      if (std::memcmp(record + kVendorSpecific, marker, kMarkerBytes) == 0) return true;
  }
  return false;
}

uint32_t StopDPortTest(int32_t board) {
  uint32_t supported = 0, state = 0;
  kvtaccess::SC_Perform_FcoeSetDPortMode(static_cast<uint32_t>(board), kvtaccess::kDPortStartStop, 1, &supported,
                                         &state);
  return 0;
}

uint32_t Diag_RunDPortTest(int32_t board, RM_DiagResultsDPort* d) {
  TraceScope scope("[Diag_RunDPortTest] Entered\n", "[Diag_RunDPortTest] Exit \n");
  InitDiagBusyTable();
  uint32_t& state = d->Words[1];
  if (IsDiagBusy(board, kBusyDPort)) {
    d->Words[5] = kDiagError;
    StoreState(state, kDPortOtherRunning);
    return kStatusError;
  }
  SetDiagBusy(board, kBusyDPort);
  StoreState(state, kDPortStarting);
  d->Words[5] = 0;
  d->Words[3] = d->Words[7] = d->Words[8] = d->Words[9] = 0;

  auto notStarted = [&](uint32_t status) {
    ClearDiagBusy(board, kBusyDPort);
    d->Words[5] = kDiagError;
    d->Result = static_cast<uint8_t>(status);
    StoreState(state, kDPortNotStarted);
    return status;
  };
  uint8_t wwn[8] = {};
  const int32_t found = core::KvtGetWwpn(board, wwn);
  if (found != 0) {
    ClearDiagBusy(board, kBusyDPort);
    return static_cast<uint32_t>(found);
  }
  if (kvtaccess::IsDPortUnsupportedBoard(board)) return notStarted(248);
  core::SffDataRecord record{};
  uint32_t size = sizeof record;
  if (core::CRM_GetSffData(wwn, &record, &size) != 0) return notStarted(13);
  if (!IsQualifiedTransceiver(reinterpret_cast<const uint8_t*>(&record))) return notStarted(16);

  StoreState(state, kDPortStarting);
  uint32_t supported = 0, mode = 0;
  const uint32_t linkDiag = kvtaccess::SC_Perform_FcoeSetLinkDiagState(static_cast<uint32_t>(board), kLinkDiagEnter);
  if (linkDiag == 0 && kvtaccess::SC_Perform_FcoeSetDPortMode(static_cast<uint32_t>(board), kvtaccess::kDPortStartStop,
                                                              0, &supported, &mode) != kStatusTestInProgress) {
    // Any other answer of the start counts as started: its error shows
    // when the results are collected. The busy bit stays until then.
    StoreState(state, kDPortStarted);
    return 0;
  }
  ClearDiagBusy(board, kBusyDPort);
  d->Words[5] = kDiagError;
  StoreState(state, kDPortRefused);
  return kStatusError;
}

}  // namespace diag
