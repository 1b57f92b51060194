// RM_InitLib and RM_ExitLib: the library's start and exit, counted per
// process so that several users of one process share one started library.
//
// The start runs the start steps of the layers in a fixed order and never
// undoes one; only a CIM host table that cannot be created ends it early.
// Every exit deletes the CIM host table (with its enumeration cache) and
// stops the client transport, whatever the count; the exit that brings the
// count back to zero also closes the per-adapter semaphores and releases
// the board join with its feature records and the converged-adapter
// manager. Users still holding a start after an earlier exit get a status
// from a remote operation (1011: the transport is not running) or a CIM
// one (no host table), never a crash.
#include <cstdio>
#include <mutex>
#include <utility>

#include "access/MiniportBoards.h"
#include "api/LibraryState.h"
#include "api/LocalHelpers.h"
#include "api/ReportFront.h"
#include "api/Status.h"
#include "base/RmSettings.h"
#include "base/ServiceSeam.h"
#include "base/SystemEventLog.h"
#include "base/Trace.h"
#include "cim/CimDiagnostics.h"
#include "cim/CimHostTable.h"
#include "cim/CimInstanceCache.h"
#include "core/HbaApiLibrary.h"
#include "core/HbaSemaphores.h"
#include "core/LocalAdapterTable.h"
#include "maint/diag/DiagManager.h"
#include "mgmtcore/rm_api.h"
#include "plat/export.h"
#include "plat/root.h"
#include "remote/exchange/CommandBlock.h"
#include "remote/secure/SecureMgmt.h"
#include "remote/transport/OobCache.h"

namespace api {
namespace {

constexpr size_t kInstallFolderBytes = 256;

std::mutex gStartMu;  // one start or exit at a time
int32_t gStartCount = 0;

AdapterStartSteps DefaultSteps() {
  AdapterStartSteps s;
  s.openMiniportBoards = [] { return kvtaccess::OpenMiniportBoards(); };
  s.loadHbaApiLibrary = [] { return core::HbaApiLoadLibrary(); };
  s.initBoardNumberMap = [](uint32_t boards) { core::InitBoardNumberMap(boards); };
  s.createHbaSemaphores = [] { return core::createHbaSemaphore(1); };
  s.closeHbaSemaphores = [] { return core::closeHbaSemaphore(); };
  return s;
}
AdapterStartSteps gSteps = DefaultSteps();

void WarnSecureMgmtUnreadable() {
  const char* texts[] = {
      "The secure management setting (SecureMgmt) of the product key is missing or not 0 or 1; "
      "the management library runs with secure management off."};
  core::WriteSystemEventLog(core::kEventTypeWarning, kEventSecureMgmtUnreadable, texts, 1);
}

uint32_t FirstStart(uint32_t setting) {
  const bool settingUnreadable = setting != kStatusOk;
  uint32_t remembered = settingUnreadable ? kStatusErrorOpeningResource : kStatusOk;

  SetUpLibraryFolders(kInstallFolderBytes);
  core::SetRmIniDefaults();
  if (core::OpenRmIniFile()) core::ParseRmIniFile();
  core::OpenRmLogFile();
  core::LogPrintf(core::RmLogFile.load(), " (Mgmtcore.DLL)");
  if (settingUnreadable) WarnSecureMgmtUnreadable();

  InitOOBTransport();  // its status is not looked at

  InstallServicesOfUpperLayers();
  InstallReportRoutines();
  const uint32_t boards = gSteps.openMiniportBoards();
  BuildBoardDriverVersionTable();
  remote::NoConversionFlag = false;

  if (gSteps.loadHbaApiLibrary() == 1) {
    std::printf("\nRM_InitLib: Error loading HbaApi");
    std::fflush(stdout);
    remembered = kStatusError;
  }
  gSteps.initBoardNumberMap(boards);
  if (gSteps.createHbaSemaphores() != 0) {
    std::printf("\nRM_InitLib: Error creating semaphores.");
    std::fflush(stdout);
    remembered = kStatusError;
  }
  remote::ResetMgmtRequestTag();
  if (InitCimLookupTable() != 0) return kStatusBufferAllocation;
  return remembered;
}

}  // namespace

int32_t LibraryStartCount() {
  std::lock_guard<std::mutex> lock(gStartMu);
  return gStartCount;
}

void InstallAdapterStartSteps(const AdapterStartSteps& steps) {
  AdapterStartSteps merged = DefaultSteps();
  core::TakeSetMembers(merged, steps, &AdapterStartSteps::openMiniportBoards, &AdapterStartSteps::loadHbaApiLibrary,
                       &AdapterStartSteps::initBoardNumberMap, &AdapterStartSteps::createHbaSemaphores,
                       &AdapterStartSteps::closeHbaSemaphores);
  gSteps = std::move(merged);
}

}  // namespace api

using namespace api;

KVT_EXPORT RM_STATUS RM_InitLib(void) {
  // A folder that is no set-up root is no host the product is installed on
  // (a Java VM started on a mistyped root): the library reads and makes
  // nothing there. The programs refuse such a root before they start it.
  if (plat::rootState(plat::systemRoot()) != plat::RootState::SetUp) return kStatusInstallDirNotFound;
  // Read again by every start: a caller that may not use the library is
  // refused even when another user of the process started it. The setting
  // answers 0 (read) or 1 (missing, mistyped or not 0 or 1: secure
  // management off, and the start answers 200). Whether the caller may read
  // the secure-management keys does not count here: a caller that may not
  // gets the command-line program's own secure-management answer.
  const uint32_t setting = InitSecureMgmt();
  if (setting == kStatusOk && GetSecureMgmtMode() == 0 && !IsUserAdministrator()) return kStatusNotAdministrator;

  std::lock_guard<std::mutex> lock(gStartMu);
  if (gStartCount++ > 0) return kStatusOk;
  return FirstStart(setting);
}

KVT_EXPORT RM_STATUS RM_ExitLib(void) {
  uint32_t status;
  {
    std::lock_guard<std::mutex> lock(gStartMu);
    if (gStartCount > 0 && --gStartCount == 0) {
      // No diagnostic runs on past this exit: the tables its test reads go next.
      diag::StopDiagnostics();
      cim::StopCimDiagnostics();
      if (gSteps.closeHbaSemaphores() != 0) std::printf("\nRM_ExitLib: error closing semaphore");
      // The next start finds the hardware as it is then, not as this one did.
      core::ReleaseBoardNumberMap();
    }
    DeleteCimLookupTable();
    // Nor is an enumeration of a CIM host kept: its key leaves out the port,
    // and a later table may name another host on that address.
    cim::GetCimInstanceCache().Clear();
    status = ExitOOBTransport();
  }
  std::printf("\n");
  std::fflush(stdout);
  return status;
}

KVT_EXPORT RM_STATUS RM_VSInit(void) { return kStatusOk; }
KVT_EXPORT RM_STATUS RM_VDSInit(void) { return kStatusOk; }
KVT_EXPORT RM_STATUS RM_VSExit(void) { return kStatusOk; }
