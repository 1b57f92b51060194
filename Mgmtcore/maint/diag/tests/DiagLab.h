// A simulated host for the diagnostics tests: a lab prepared in the test's
// root and the library's start steps over it (board table, HBA API, local
// adapter table, semaphores), and helpers that wait for a test's outcome.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>

#include "CoreTestSupport.h"
#include "access/CoreServices.h"
#include "access/MiniportBoards.h"
#include "core/AdapterFacade.h"
#include "core/HbaApiLibrary.h"
#include "core/HbaSemaphores.h"
#include "core/LocalAdapterTable.h"
#include "maint/diag/DiagManager.h"
#include "simhw/Faults.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "simhw/RequestLog.h"
#include "zdl/zdl.h"

namespace diagtest {

using Wwn = std::array<uint8_t, 8>;

class DiagLab : public ::testing::Test {
 protected:
  static simhw::Lab DefaultLab() {
    simhw::LabBuilder b;
    b.fcAdapter("fc0", 0xE200, 1).fcAdapter("fc1", 0xE200, 1);
    return b.build();
  }
  uint32_t Start(const simhw::Lab& lab = DefaultLab()) {
    coretest::setInstallFolder();
    simhw::prepareRoot(lab);
    lab_ = simhw::currentLab();
    ZDL_FreeDiagEnv();
    const uint32_t boards = kvtaccess::OpenMiniportBoards();
    core::InstallAccessCoreServices();
    core::HbaApiLoadLibrary();
    core::InitBoardNumberMap(boards);
    core::createHbaSemaphore(0);
    return boards;
  }
  void TearDown() override {
    core::closeHbaSemaphore();
    kvtaccess::CloseMiniportBoards();
    kvtaccess::ResetCoreServices();
    simhw::faults::clear();
  }
  Wwn WwnOf(int32_t board) {
    Wwn w{};
    core::KvtGetWwpn(board, w.data());
    return w;
  }
  // The SCSI port of a board, found by its port WWN.
  uint32_t ScsiPortOf(int32_t board) {
    const Wwn w = WwnOf(board);
    for (const auto& a : lab_.adapters)
      for (const auto& p : a.ports)
        for (const auto& f : p.functions)
          if (f.kind != simhw::FunctionKind::Nic && f.fc.wwpn == w) return static_cast<uint32_t>(f.scsiPort);
    ADD_FAILURE() << "no SCSI port for board " << board;
    return 0;
  }
  std::string DeviceOf(int32_t board) { return "\\\\.\\Scsi" + std::to_string(ScsiPortOf(board)) + ":"; }

  simhw::Lab lab_;

 public:
  // Reads the results until the test is no longer queued or running (the
  // workers run on their own threads; nothing here sleeps).
  static uint32_t WaitForResults(diag::CKvtDiagnostics& m, const Wwn& wwn, uint32_t id, RM_DiagResults* out) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    uint32_t status = 0;
    while ((status = m.GetResults(wwn.data(), id, out)) == diag::kStatusTestInProgress &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    return status;
  }
};

}  // namespace diagtest
