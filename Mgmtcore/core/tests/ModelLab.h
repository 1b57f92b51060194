// A simulated host for the adapter-model tests: a lab prepared in the
// test's root and the library's start steps that build the model from it
// (board table, the access layer's view of the core, HBA API library,
// local adapter table, semaphores). The tables are built once per start,
// as in the product; each test lets them go at its end, as the library's
// last exit does, so the next test of the process builds them again.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "access/CoreServices.h"
#include "access/MiniportBoards.h"
#include "core/AdapterFacade.h"
#include "core/HbaApiLibrary.h"
#include "core/HbaSemaphores.h"
#include "core/LocalAdapterTable.h"
#include "plat/handles.h"
#include "simhw/Faults.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "simhw/RequestLog.h"
#include "zdl/zdl.h"

namespace modeltest {

using Wwn = std::array<uint8_t, 8>;

inline std::string scsiName(uint32_t port) { return "\\\\.\\Scsi" + std::to_string(port) + ":"; }

// Another process holds this named semaphore now (a look that takes and
// gives back a free one).
inline bool IsHeld(const char* name) {
  const plat::Handle h = plat::openSemaphore(name);
  if (h == plat::kNullHandle) return false;
  const bool held = plat::waitForSingleObject(h, 0) != plat::kWaitObject0;
  if (!held) plat::releaseSemaphore(h, 1);
  plat::closeHandle(h);
  return held;
}

// Two boards of one adapter that the HBA API lists the other way round,
// and an HBA API adapter of another maker's driver that is no board.
inline simhw::Lab SwappedLab() {
  simhw::LabBuilder b;
  b.fcAdapter("fc0", 0xF100, 2).fcAdapter("fx0", 0xF100, 1);
  b.function(0, simhw::FunctionKind::Fc).driver = "otherfc";
  b.hbaApiOrder({1, 0, 2});
  return b.build();
}

// The start steps of the library that build the adapter model. Returns the
// number of boards of the access layer's table.
inline uint32_t StartModel() {
  const uint32_t boards = kvtaccess::OpenMiniportBoards();
  core::InstallAccessCoreServices();
  core::HbaApiLoadLibrary();
  core::InitBoardNumberMap(boards);
  core::createHbaSemaphore(0);
  return boards;
}

// What the library's last exit lets go of the model: the semaphores, the
// boards with their join, feature list and converged manager, and the
// access layer's view of the core. The next start builds them again.
inline void StopModel() {
  core::closeHbaSemaphore();
  core::ReleaseBoardNumberMap();
  kvtaccess::ResetCoreServices();
}

class ModelLab : public ::testing::Test {
 protected:
  // Prepares the root; the driver library scanned at load, before this
  // root existed, so its boards are released for a fresh scan.
  void Prepare(const simhw::Lab& lab) {
    simhw::prepareRoot(lab);
    lab_ = simhw::currentLab();
    ZDL_FreeDiagEnv();
  }
  uint32_t Start(const simhw::Lab& lab) {
    Prepare(lab);
    return StartModel();
  }
  void TearDown() override {
    StopModel();
    simhw::faults::clear();
  }

  // The function on a SCSI port and its port WWN.
  const simhw::Function& AtScsiPort(int32_t port) const {
    for (const auto& a : lab_.adapters)
      for (const auto& p : a.ports)
        for (const auto& f : p.functions)
          if (f.scsiPort == port && f.kind != simhw::FunctionKind::Nic) return f;
    ADD_FAILURE() << "no function on SCSI port " << port;
    static simhw::Function none;
    return none;
  }
  Wwn WwnAt(int32_t port) const { return AtScsiPort(port).fc.wwpn; }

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

  simhw::Lab lab_;
};

}  // namespace modeltest
