// The asynchronous diagnostic tests: one object per started test, queued in
// its adapter's record (DiagManager.h) and run once by a diagnostics worker.
//
// A test owns its results record; the running test writes it without the
// adapter record's lock and readers copy it under that lock, so a reader may
// see a running test's record in the middle of an update. The state word is
// the one field two threads write (a cancel and the running test) and is
// always accessed atomically (State/SetState); a test sets its final state
// after its last result, and readers read the state before the record, so
// a finished test's record is read whole.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "mgmtcore/rm_api.h"
#include "plat/clock.h"

namespace diag {

// DiagTest values.
enum : uint32_t {
  kTestPost = 1,
  kTestLoopback = 2,
  kTestPciLoopback = 3,
  kTestEcho = 4,
  kTestCnaDma = 8,
  kTestCnaMacLoopback = 9,
  kTestCnaPhyLoopback = 10,
  kTestCnaExternalLoopback = 11,
  kTestMdio = 12,
  kTestTdr = 13,
  kTestDownload = 14,
  kTestDPort = 15,
};

// DiagState values (3 is counted as in progress but set by no test).
enum : uint32_t {
  kStateQueued = 1,
  kStateRunning = 2,
  kStateInProgress = 3,
  kStateCanceling = 4,
  kStateCancelled = 5,
  kStateFinished = 6,
};

// States of the D_Port record.
enum : uint32_t {
  kDPortStarted = 2,
  kDPortCanceling = 4,
  kDPortCancelled = 5,
  kDPortNotStarted = 6,
  kDPortStarting = 7,
  kDPortRefused = 8,
  kDPortOtherRunning = 9,
};

// Board numbers from this one on are converged-adapter functions.
inline constexpr int32_t kFirstCnaBoard = 256;
inline constexpr size_t kPatternSize = 8;

inline uint32_t LoadState(const uint32_t& word) {
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(word)).load();
}
inline void StoreState(uint32_t& word, uint32_t value) { std::atomic_ref<uint32_t>(word).store(value); }
// Marks a test running unless a cancel was asked already: the routine then
// sees the cancel before its next cycle instead of running on.
inline void StoreRunningState(uint32_t& word) {
  std::atomic_ref<uint32_t> state(word);
  uint32_t seen = state.load();
  while (seen != kStateCanceling && !state.compare_exchange_weak(seen, kStateRunning)) {
  }
}

class CKvtDiagBase {
 public:
  CKvtDiagBase(const uint8_t* wwn, uint32_t kind, uint32_t cycles);
  virtual ~CKvtDiagBase() = default;
  CKvtDiagBase(const CKvtDiagBase&) = delete;
  CKvtDiagBase& operator=(const CKvtDiagBase&) = delete;

  // Runs the test on the calling worker; the routine's own status is not
  // kept (the results tell).
  virtual void Run() = 0;
  // Nonzero when the cancel was taken.
  virtual uint32_t Cancel() = 0;

  uint32_t State() const { return LoadState(results.State); }
  void SetState(uint32_t state) { StoreState(results.State, state); }

  uint32_t id = 0;
  std::array<uint8_t, 8> wwn{};
  int32_t board = -1;
  uint32_t cycles = 0;
  uint32_t stopOnError = 0;
  RM_DiagResults results{};
  RM_DiagResultsDPort dportResults{};
  CKvtDiagBase* next = nullptr;
  bool usesSemaphore = true;
  uint32_t infinite = 0;
  // The caller's pattern: up to 8 characters, empty when none was given.
  std::string pattern;

 protected:
  // Times 'routine' on the tick count and sets the final state (5 when a
  // cancel was asked meanwhile, else 6).
  template <class Routine>
  void Timed(Routine routine);
};

// Ticks from 'start' to 'now' across a wrap; a test under a millisecond
// reads 5.
uint32_t ElapsedTicks(uint32_t start, uint32_t now);

template <class Routine>
void CKvtDiagBase::Timed(Routine routine) {
  const uint32_t start = plat::tickCount32();
  routine();
  results.TimeToExecute = ElapsedTicks(start, plat::tickCount32());
  SetState(State() == kStateCanceling ? kStateCancelled : kStateFinished);
}

// The pattern text as a test keeps it (at most 8 characters, up to a NUL).
std::string PatternOf(const char* text);

class CKvtDiagPOST : public CKvtDiagBase {
 public:
  explicit CKvtDiagPOST(const uint8_t* wwn) : CKvtDiagBase(wwn, kTestPost, 1) {}
  void Run() override;
  uint32_t Cancel() override;
};

class CKvtDiagDPort : public CKvtDiagBase {
 public:
  explicit CKvtDiagDPort(const uint8_t* wwn) : CKvtDiagBase(wwn, kTestDPort, 1) {}
  void Run() override;
  uint32_t Cancel() override;
};

class CKvtDiagLoopbackTest : public CKvtDiagBase {
 public:
  // Kinds: 0 external, 1 internal, 2 converged DMA, 3 MAC, 4 PHY loopback.
  CKvtDiagLoopbackTest(const uint8_t* wwn, uint32_t kind, uint32_t cycles, uint32_t stopOnError, uint32_t infinite,
                       const char* pattern);
  void Run() override;
  uint32_t Cancel() override;
  uint32_t internal = 0;
};

class CKvtDiagPciLoopBackTest : public CKvtDiagBase {
 public:
  CKvtDiagPciLoopBackTest(const uint8_t* wwn, uint32_t cycles, uint32_t stopOnError, uint32_t infinite,
                          const char* pattern);
  void Run() override;
  uint32_t Cancel() override;
};

class CKvtDiagEchoTest : public CKvtDiagBase {
 public:
  CKvtDiagEchoTest(const uint8_t* wwn, const uint8_t* target, uint32_t cycles, uint32_t stopOnError,
                   uint32_t infinite, const char* pattern);
  void Run() override;
  uint32_t Cancel() override;
  std::array<uint8_t, 8> target{};
};

class CKvtDiagDownloadFW : public CKvtDiagBase {
 public:
  CKvtDiagDownloadFW(const uint8_t* wwn, const char* path, uint32_t option);
  void Run() override;
  uint32_t Cancel() override { return 0; }
  std::string path;
  bool hasPath = false;
  uint32_t option = 0;  // kept; the agent gives it no meaning yet
};

class CKvtDiagMDIOSelfTest : public CKvtDiagBase {
 public:
  explicit CKvtDiagMDIOSelfTest(const uint8_t* wwn) : CKvtDiagBase(wwn, kTestMdio, 1) {}
  void Run() override;
  uint32_t Cancel() override;
};

class CKvtDiagTDRTest : public CKvtDiagBase {
 public:
  explicit CKvtDiagTDRTest(const uint8_t* wwn) : CKvtDiagBase(wwn, kTestTdr, 1) {}
  void Run() override;
  uint32_t Cancel() override;
};

}  // namespace diag
