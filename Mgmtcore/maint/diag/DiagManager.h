// The diagnostics manager: per local adapter a record of 32 test slots and a
// queue, and a pool of at most 8 workers that runs the queued tests, one
// test at a time per adapter, adapters in parallel.
//
// A caller starts a test and gets a diagnostic id at once (bits 24-31, 16-23
// and 8-15 bytes 5, 6 and 7 of the port WWN, bits 0-7 the slot), then polls
// the results with it (60 while queued or running) and may cancel it. A
// test's results stay readable until a later start reuses its slot (only
// slots of finished or cancelled tests are reused).
//
// The manager learns its adapters on its first use, and again on the first
// use after a stop (the library's last exit, the agent's stop), when the
// board table may have been built anew: a board that appeared meanwhile is
// known from then on, one that went is unknown (190), and an adapter still
// there keeps its record, so its results stay readable. Between two stops
// the adapters stay as learned. One manager serves the process
// (Diagnostics()); tests may build their own.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/Threads.h"
#include "maint/diag/DiagTests.h"
#include "mgmtcore/rm_api.h"
#include "zdl/zdl.h"

namespace diag {

inline constexpr uint32_t kSlotCount = 32;
inline constexpr int kMaxDiagWorkers = 8;
inline constexpr uint32_t kDiagnosticsLevel = 4;

uint32_t MakeDiagId(const uint8_t* wwn, uint32_t slot);
bool DiagIdMatchesWwn(uint32_t id, const uint8_t* wwn);

// Whether a board may run diagnostics (family, converged function, the
// driver's feature bit or version, the driver type).
bool IsDiagEnabledBoard(int32_t board);
// The driver information's answer: enabled, disabled, or nothing when the
// record does not tell (the driver type decides then). The driver version
// texts are compared byte-wise: type 0x10 from "8.0.16.22" on, type 0x11
// by its first three characters from "6.1" on.
std::optional<bool> DiagEnabledByDriverInfo(int answer, const ZDL_DriverInfo& info);

class CKvtAdapterDiagnostic {
 public:
  CKvtAdapterDiagnostic(int32_t board, const uint8_t* wwn, bool enabled);
  virtual ~CKvtAdapterDiagnostic() = default;
  // The adapter's board number and gate as the board table of a new start
  // has them (no test runs then).
  void Relearn(int32_t board, bool enabled) {
    board_ = board;
    enabled_ = enabled;
  }

  // 0 and the slot; 63 not enabled; 62 all slots live. Takes the test on 0.
  uint32_t EnqueueTest(std::unique_ptr<CKvtDiagBase>& test, uint32_t* slot);
  uint32_t GetResults(uint32_t slot, RM_DiagResults* out);
  uint32_t GetResultsDPort(uint32_t slot, RM_DiagResultsDPort* out);
  uint32_t CancelTest(uint32_t slot);
  // Asks every queued or running test to stop (the manager's end).
  void CancelAll();
  // 1 when the pass did work (ran a test or waits for the semaphore).
  uint32_t RunNextTest();

  bool HasWork();
  bool IsRunning() const { return running_.load() != 0; }
  bool enabled() const { return enabled_; }
  const uint8_t* wwn() const { return wwn_.data(); }
  int32_t board() const { return board_; }
  uint32_t level() const { return level_; }

 private:
  void Unlink(CKvtDiagBase* test);
  // Still waiting for a worker (cancelled or not); under the lock.
  bool InQueue(const CKvtDiagBase* test) const;

  int32_t board_;
  std::array<uint8_t, 8> wwn_{};
  core::CKvtThreadLock lock_;
  uint8_t nextSlot_ = 0;
  std::array<std::unique_ptr<CKvtDiagBase>, kSlotCount> slots_;
  CKvtDiagBase* head_ = nullptr;
  // The test a worker runs: its slot is not reused until the worker is done
  // with it, even once the test has ended.
  CKvtDiagBase* runningTest_ = nullptr;
  std::atomic<uint32_t> running_{0};
  bool enabled_;
  uint32_t level_ = kDiagnosticsLevel;
};

class CKvtDiagnostics {
 public:
  CKvtDiagnostics() = default;
  // Stops the workers, then deletes the adapter records.
  virtual ~CKvtDiagnostics();
  // Cancels every queued and running test and waits until every worker has
  // ended; results stay readable, and a later start brings new workers. The
  // next use learns the adapters again. No call may run meanwhile.
  void Stop();
  // Stop, then the adapter records go with their results: the next use
  // learns the adapters as a new manager does. For tests, whose next lab
  // has other boards under the same WWNs.
  void Forget();
  CKvtDiagnostics(const CKvtDiagnostics&) = delete;
  CKvtDiagnostics& operator=(const CKvtDiagnostics&) = delete;

  uint32_t StartPOST(const uint8_t* wwn, uint32_t* id);
  uint32_t StartMDIOSelfTest(const uint8_t* wwn, uint32_t* id);
  uint32_t StartTDRTest(const uint8_t* wwn, uint32_t* id);
  uint32_t StartDPortTest(const uint8_t* wwn, uint32_t* id);
  uint32_t StartLoopbackTest(const uint8_t* wwn, uint32_t kind, uint32_t cycles, uint32_t stopOnError, uint32_t* id,
                             uint8_t infinite, const char* pattern);
  uint32_t StartPciLoopbackTest(const uint8_t* wwn, uint32_t cycles, uint32_t stopOnError, uint32_t* id,
                                uint8_t infinite, const char* pattern);
  uint32_t StartEchoTest(const uint8_t* wwn, const uint8_t* target, uint32_t cycles, uint32_t stopOnError,
                         uint32_t* id, uint8_t infinite, const char* pattern);
  uint32_t StartDownloadFW(const uint8_t* wwn, const char* path, uint32_t option, uint32_t* id);

  // 0 and the id; 190 not a local adapter; 63 refused. Deletes the test on
  // any other answer than 0.
  uint32_t QueueTest(std::unique_ptr<CKvtDiagBase> test, uint32_t* id);
  uint32_t GetResults(const uint8_t* wwn, uint32_t id, RM_DiagResults* out);
  uint32_t GetResultsDPort(const uint8_t* wwn, uint32_t id, RM_DiagResultsDPort* out);
  uint32_t CancelTest(const uint8_t* wwn, uint32_t id);
  uint32_t GetDiagLevel(const uint8_t* wwn, uint32_t* level);

  CKvtAdapterDiagnostic* FindAdapter(const uint8_t* wwn);
  uint32_t WorkerCount() const { return workerCount_.load(); }

 private:
  void Init();
  static uint32_t DiagWorkerProc(core::CKvtTpThread* worker, void* parameter);

  std::mutex initMu_;
  std::atomic<bool> learned_{false};
  // Whether the adapters were ever learned: a later board list that fails
  // keeps what was learned.
  bool everLearned_ = false;
  std::vector<std::unique_ptr<CKvtAdapterDiagnostic>> adapters_;
  std::mutex growMu_;
  std::atomic<uint32_t> workerCount_{0};
  core::CKvtThreadPool pool_;
};

// The process's manager.
CKvtDiagnostics& Diagnostics();
// Stops the process's manager, when it was ever used: the library's last
// exit and the agent's stop call it before the tables the tests read go,
// and so does the process's exit (no worker outlives main).
void StopDiagnostics();
// Forget() on the process's manager, when it was ever used (tests).
void ForgetDiagnostics();

}  // namespace diag
