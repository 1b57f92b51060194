#include "maint/diag/DiagTests.h"

#include <cstring>

#include "access/BoardPredicates.h"
#include "core/AdapterFacade.h"
#include "download/LocalDownload.h"
#include "maint/diag/DiagBodies.h"
#include "plat/clock.h"

namespace diag {

namespace {

constexpr uint64_t kDownloadPauseMs = 2000;
constexpr uint32_t kConvergedUnknownLoopback = 20;

// Loopback kind -> DiagTest.
constexpr uint32_t kLoopbackTests[] = {kTestCnaExternalLoopback, kTestLoopback, kTestCnaDma, kTestCnaMacLoopback,
                                       kTestCnaPhyLoopback};

// The converged layer's copy of the results record (the same twelve words).
static_assert(sizeof(core::RM_DiagResults) == sizeof(::RM_DiagResults));
core::RM_DiagResults* Cna(::RM_DiagResults& r) { return reinterpret_cast<core::RM_DiagResults*>(&r); }

bool IsConverged(int32_t board) { return board >= kFirstCnaBoard || kvtaccess::IsCnaBoard(board) != 0; }

// A converged routine that fails before it records anything (no port of
// that WWN, no converged manager) leaves the results as they were made:
// the failure is the test's error, not a pass.
void KeepConvergedFailure(uint32_t status, ::RM_DiagResults& r) {
  if (status != 0 && r.DiagStatus == 0) r.DiagStatus = kStatusError;
}

// A cancel of a running cycling test: the routine sees the 4 before its
// next cycle.
uint32_t RequestCancel(CKvtDiagBase& test) {
  test.SetState(kStateCanceling);
  return 1;
}

}  // namespace

uint32_t ElapsedTicks(uint32_t start, uint32_t now) {
  const uint32_t elapsed = now < start ? 0xFFFFFFFFu - start + now : now - start;
  return elapsed == 0 ? 5 : elapsed;
}

std::string PatternOf(const char* text) {
  if (text == nullptr) return {};
  return std::string(text, strnlen(text, kPatternSize));
}

CKvtDiagBase::CKvtDiagBase(const uint8_t* source, uint32_t kind, uint32_t count) : cycles(count) {
  std::memcpy(wwn.data(), source, 8);
  results.Test = kind;
  results.State = kStateQueued;
  results.RequestedCount = count;
}

void CKvtDiagPOST::Run() {
  Timed([&] { Diag_RunPostTest(board, &results); });
}
uint32_t CKvtDiagPOST::Cancel() { return RequestCancel(*this); }

void CKvtDiagDPort::Run() {
  Timed([&] { Diag_RunDPortTest(board, &dportResults); });
}
uint32_t CKvtDiagDPort::Cancel() {
  StoreState(dportResults.Words[1], kDPortCanceling);
  StopDPortTest(board);
  return 1;
}

CKvtDiagLoopbackTest::CKvtDiagLoopbackTest(const uint8_t* source, uint32_t kind, uint32_t count, uint32_t stop,
                                           uint32_t inf, const char* text)
    // A kind outside the table runs as a Fibre Channel external loopback
    // (and reports 20 on a converged function).
    : CKvtDiagBase(source, kind < std::size(kLoopbackTests) ? kLoopbackTests[kind] : kind, count),
      internal(kind == 1 ? 1 : 0) {
  stopOnError = stop;
  infinite = inf;
  pattern = PatternOf(text);
}

void CKvtDiagLoopbackTest::Run() {
  Timed([&] {
    if (IsConverged(board)) {
      const uint32_t kind = results.Test;
      if (kind < kTestCnaDma || kind > kTestCnaExternalLoopback) {
        results.DiagStatus = kConvergedUnknownLoopback;
        return;
      }
      uint8_t text[kPatternSize + 1] = {};
      std::memcpy(text, pattern.data(), pattern.size());
      KeepConvergedFailure(
          core::CnaPortLoopbackTest(wwn.data(), kind, cycles, stopOnError, infinite, text, Cna(results)), results);
      return;
    }
    results.Test = kTestLoopback;
    Diag_RunLoopbackTest(board, internal, cycles, stopOnError, &results, infinite, pattern.c_str());
  });
}
uint32_t CKvtDiagLoopbackTest::Cancel() { return RequestCancel(*this); }

CKvtDiagPciLoopBackTest::CKvtDiagPciLoopBackTest(const uint8_t* source, uint32_t count, uint32_t stop, uint32_t inf,
                                                 const char* text)
    : CKvtDiagBase(source, kTestPciLoopback, count) {
  stopOnError = stop;
  infinite = inf;
  pattern = PatternOf(text);
}
void CKvtDiagPciLoopBackTest::Run() {
  Timed([&] { Diag_RunPCILoopbackTest(board, cycles, stopOnError, &results, infinite, pattern.c_str()); });
}
uint32_t CKvtDiagPciLoopBackTest::Cancel() { return RequestCancel(*this); }

CKvtDiagEchoTest::CKvtDiagEchoTest(const uint8_t* source, const uint8_t* to, uint32_t count, uint32_t stop,
                                   uint32_t inf, const char* text)
    : CKvtDiagBase(source, kTestEcho, count) {
  std::memcpy(target.data(), to, 8);
  stopOnError = stop;
  infinite = inf;
  pattern = PatternOf(text);
}
void CKvtDiagEchoTest::Run() {
  Timed([&] { Diag_RunEchoTest(board, target.data(), cycles, stopOnError, &results, infinite, pattern.c_str()); });
}
uint32_t CKvtDiagEchoTest::Cancel() { return RequestCancel(*this); }

CKvtDiagDownloadFW::CKvtDiagDownloadFW(const uint8_t* source, const char* file, uint32_t word)
    : CKvtDiagBase(source, kTestDownload, 0), hasPath(file != nullptr), option(word) {
  if (file != nullptr) path = file;
  // The download takes the adapter's semaphores itself.
  usesSemaphore = false;
}

void CKvtDiagDownloadFW::Run() {
  if (!hasPath) {
    results.AdditionalErrorInfo = kStatusInvalidArgument;
  } else {
    plat::sleepMs(kDownloadPauseMs);
    SetState(kStateRunning);
    results.AdditionalErrorInfo = maint::RMDL_DownloadFirmware(wwn.data(), path.c_str());
  }
  SetState(kStateFinished);
}

void CKvtDiagMDIOSelfTest::Run() {
  Timed([&] {
    if (IsConverged(board))
      KeepConvergedFailure(core::CnaPortMdioSelfTest(wwn.data(), Cna(results)), results);
    else
      results.DiagStatus = kStatusError;
  });
}
uint32_t CKvtDiagMDIOSelfTest::Cancel() { return RequestCancel(*this); }

void CKvtDiagTDRTest::Run() {
  Timed([&] {
    if (IsConverged(board)) {
      core::TdrResults tdr{};
      KeepConvergedFailure(core::CnaPortTdrTest(wwn.data(), Cna(results), &tdr), results);
    } else {
      results.DiagStatus = kStatusError;
    }
  });
}
uint32_t CKvtDiagTDRTest::Cancel() { return RequestCancel(*this); }

}  // namespace diag
