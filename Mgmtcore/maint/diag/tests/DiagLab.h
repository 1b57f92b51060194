// A simulated host for the diagnostics tests and a helper that waits for a
// test's outcome.
#pragma once
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "CoreTestSupport.h"
#include "ModelLab.h"
#include "maint/diag/DiagBodies.h"
#include "maint/diag/DiagManager.h"
#include "testsupport/TempRoot.h"

namespace diagtest {

using Wwn = std::array<uint8_t, 8>;

// Another process of this host holding a port's semaphore (the core's
// semaphore peer) from construction until Release.
class PortHolder {
 public:
  explicit PortHolder(const Wwn& wwn) {
    const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(++count_);
    ready_ = kvttest::testBinDir().parent_path() / ("diagtest-ready-" + tag);
    release_ = kvttest::testBinDir().parent_path() / ("diagtest-release-" + tag);
    std::filesystem::remove(ready_);
    std::filesystem::remove(release_);
    char hex[17];
    for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02x", wwn[i]);
    pid_ = kvttest::startHelper("core_semaphore_peer", {hex, ready_.string(), release_.string()});
    holding_ = kvttest::waitForFile(ready_);
  }
  ~PortHolder() { Release(); }
  PortHolder(const PortHolder&) = delete;
  PortHolder& operator=(const PortHolder&) = delete;
  bool holding() const { return holding_; }
  // Lets the port go and waits for the helper: true when it held the port
  // until then.
  bool Release() {
    if (pid_ <= 0) return false;
    std::ofstream(release_) << "go";
    int status = -1;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    std::filesystem::remove(ready_);
    std::filesystem::remove(release_);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  static inline int count_ = 0;
  std::filesystem::path ready_, release_;
  int pid_ = -1;
  bool holding_ = false;
};

// The boards of the default lab.
constexpr int32_t kOlder = 0;   // SLI-3 board
constexpr int32_t kNewer = 1;   // SLI-4 board, D_Port capable
constexpr int32_t kTarget = 2;  // a board in target mode

// The adapter model's start steps (ModelLab) with the diagnostics' default
// lab and helpers by board number. Each test ends as the library's last
// exit does, the process's manager (Diagnostics()) stopped before the model
// goes; that manager forgets its adapters and the busy table its marks:
// the next test's boards are others, also under the same WWNs and numbers.
class DiagLab : public modeltest::ModelLab {
 protected:
  void TearDown() override {
    diag::ForgetDiagnostics();
    diag::ForgetDiagBusyTable();
    ModelLab::TearDown();
  }
  static simhw::Lab DefaultLab() {
    simhw::LabBuilder b;
    b.fcAdapter("fc0", 0xE200, 1).fcAdapter("fc1", 0xE200, 1);
    return b.build();
  }
  uint32_t Start(const simhw::Lab& lab = DefaultLab()) {
    coretest::setInstallFolder();
    return ModelLab::Start(lab);
  }
  std::string DeviceOf(int32_t board) { return modeltest::scsiName(ScsiPortOf(board)); }
  // No one holds the board's port semaphore (a look that takes and gives it back).
  bool SemaphoreFree(int32_t board) {
    if (core::acquireHbaSemaphore(WwnOf(board).data()) != 0) return false;
    core::releaseHbaSemaphore(WwnOf(board).data());
    return true;
  }

 public:
  // Reads the results until the test is no longer queued or running (the
  // workers run on their own threads; nothing here sleeps).
  static uint32_t WaitForResults(diag::CKvtDiagnostics& m, const Wwn& wwn, uint32_t id, RM_DiagResults* out) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    uint32_t status = 0;
    while ((status = m.GetResults(wwn.data(), id, out)) == kStatusTestInProgress &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    return status;
  }
  // A finished test's worker still holds the port's semaphore until it
  // returns: waits until the adapter runs no test (nothing may be queued
  // behind), so that a call taking the semaphore next never meets it.
  static void WaitUntilIdle(diag::CKvtDiagnostics& m, const Wwn& wwn) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    diag::CKvtAdapterDiagnostic* adapter = m.FindAdapter(wwn.data());
    while (adapter != nullptr && adapter->IsRunning() && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
  }
};

}  // namespace diagtest
