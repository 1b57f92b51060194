// LRM_InitLib and LRM_ExitLib: the local-only library's own start and exit.
//
// The start is refused (65) to a caller who is not an administrator, before
// anything is counted. Only the first counted start initialises; later
// ones answer 0, also after a first start that answered 1. The first start
// finds the adapters before it reads RM.INI and opens RM.LOG, so its
// discovery writes no trace lines. There is no transport, no CIM host table
// and no secure-management setting to read.
//
// The exit that brings the count to 0 stops the running diagnostics, closes
// the per-adapter semaphores and releases the boards, their join and the
// feature list, so that a later start finds the adapters as they are then;
// the HBA API library and the trace log stay. Every exit answers 0.
//
// The count takes no lock: a process starts and ends the library from one
// thread at a time, as at its own start and end.
#include <cstdint>

#include "LocalReport.h"
#include "access/MiniportBoards.h"
#include "api/LibraryState.h"
#include "api/LocalHelpers.h"
#include "api/Status.h"
#include "base/RmSettings.h"
#include "base/Trace.h"
#include "core/HbaApiLibrary.h"
#include "core/HbaSemaphores.h"
#include "core/LocalAdapterTable.h"
#include "maint/diag/DiagManager.h"
#include "mgmtcore/rm_api.h"
#include "plat/export.h"
#include "plat/root.h"
#include "remote/exchange/CommandBlock.h"

namespace {

// The install folder's buffer: a setting of 200 characters or more does
// not fit and counts as missing.
constexpr size_t kInstallFolderBytes = 200;

int32_t gStartCount = 0;

uint32_t FirstStart() {
  uint32_t status = api::kStatusOk;
  api::SetUpLibraryFolders(kInstallFolderBytes);

  api::InstallServicesOfUpperLayers();
  const uint32_t boards = kvtaccess::OpenMiniportBoards();
  api::BuildBoardDriverVersionTable();
  remote::NoConversionFlag = false;
  if (core::HbaApiLoadLibrary() == 1) {
    core::DebugPrintf("\nLRM_InitLib: Error loading HbaApi");
    status = api::kStatusError;
  }
  core::InitBoardNumberMap(boards);

  core::SetRmIniDefaults();
  if (core::OpenRmIniFile()) core::ParseRmIniFile();
  core::OpenRmLogFile();
  core::LogPrintf(core::RmLogFile.load(), " (Mgmtcore.DLL)");

  if (core::createHbaSemaphore(1) != 0) {
    core::DebugPrintf("\nLRM_InitLib: Error creating semaphores.");
    status = api::kStatusError;
  }
  remote::ResetMgmtRequestTag();
  localcore::InstallLocalReport();
  return status;
}

}  // namespace

KVT_EXPORT RM_STATUS LRM_InitLib(void) {
  // A folder that is no set-up root is no host the product is installed on.
  if (plat::rootState(plat::systemRoot()) != plat::RootState::SetUp) return api::kStatusInstallDirNotFound;
  if (!api::IsUserAdministrator()) return api::kStatusNotAdministrator;
  if (gStartCount++ > 0) return api::kStatusOk;
  return FirstStart();
}

KVT_EXPORT RM_STATUS LRM_ExitLib(void) {
  if (gStartCount > 0 && --gStartCount == 0) {
    // No diagnostic runs on past this exit: the tables its test reads go next.
    diag::StopDiagnostics();
    core::closeHbaSemaphore();
    core::ReleaseBoardNumberMap();
  }
  return api::kStatusOk;
}
