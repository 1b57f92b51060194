// Labs prepared in this test process's root with their adapter model
// started as the agent starts it: a one-adapter lab with an 8Gb board of
// one port, and any lab with converged adapters, whose functions the
// converged-adapter manager serves over NODA.
#pragma once
#include <cstdint>
#include <vector>

#include "access/CoreServices.h"
#include "access/MiniportBoards.h"
#include "core/AdapterFacade.h"
#include "core/CnaManager.h"
#include "core/HbaApiLibrary.h"
#include "core/LocalAdapterTable.h"
#include "core/converged/CnaMgmt.h"
#include "maint/diag/DiagManager.h"
#include "plat/host.h"
#include "plat/registry.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "zdl/zdl.h"

namespace agenttest {

// The port's WWN; the board is 'deviceId' of the lab maker, 'switches':
// features the board answers otherwise; the port sees 'targets' targets.
inline simhw::Wwn StartOnePortLab(const std::vector<simhw::FeatureSwitch>& switches = {},
                                  uint16_t deviceId = 0xF100, uint32_t targets = 0) {
  simhw::LabBuilder b;
  b.fcAdapter("fc0", deviceId, 1);
  if (targets != 0) b.targets(0, targets, 1);
  b.function(0, simhw::FunctionKind::Fc).featureSwitches = switches;
  simhw::prepareRoot(b.build());
  ZDL_FreeDiagEnv();  // the driver library scanned before this root existed
  diag::ForgetDiagnostics();  // an earlier test of the process may have used it without a lab
  const uint32_t boards = kvtaccess::OpenMiniportBoards();
  core::InstallAccessCoreServices();
  core::HbaApiLoadLibrary();
  core::InitBoardNumberMap(boards);
  return simhw::currentLab().adapters.at(0).ports.at(0).functions.at(0).fc.wwpn;
}

// Lets the boards and their join go, as the last exit does, so the next
// test's start builds the table again.
inline void StopOnePortLab() {
  // The diagnostics the test started end first, and the next test's boards
  // are others, also under the same WWNs.
  diag::ForgetDiagnostics();
  core::ReleaseBoardNumberMap();
  kvtaccess::ResetCoreServices();
}

// The board numbers of converged functions begin here.
inline constexpr uint32_t kFirstConvergedBoard = 256;

// 'lab' with its converged adapters: the manager the library installs is
// created when the board table is built, and starts NODA over the lab.
// NODA finds NIC functions the way a Windows 10 workstation lists them.
inline void StartConvergedLab(const simhw::Lab& lab) {
  simhw::prepareRoot(lab);
  using plat::reg::Hive;
  plat::reg::setDword(Hive::LocalMachine, plat::kHostFactsKey, "OsMajor", 10);
  plat::reg::setDword(Hive::LocalMachine, plat::kHostFactsKey, "OsMinor", 0);
  plat::reg::setDword(Hive::LocalMachine, plat::kHostFactsKey, "OsProductType", plat::kWorkstation);
  ZDL_FreeDiagEnv();  // the driver library scanned before this root existed
  coremodel::InstallCnaManager();
  const uint32_t boards = kvtaccess::OpenMiniportBoards();
  core::InstallAccessCoreServices();
  core::HbaApiLoadLibrary();
  core::InitBoardNumberMap(boards);
}

// The WWN the manager gives converged board 'board' (zeros when none).
inline simhw::Wwn ConvergedFunctionWwn(uint32_t board = kFirstConvergedBoard) {
  simhw::Wwn wwn{};
  core::GetCnaWwnFromBoardNumber(board, wwn.data());
  return wwn;
}

// Ends the manager (and NODA with it) and the board table.
inline void StopConvergedLab() {
  core::ReleaseBoardNumberMap();
  kvtaccess::ResetCoreServices();
  core::SetCnaManagerFactory(nullptr);
}

}  // namespace agenttest
