// RM_InitLib and RM_ExitLib: the library's start and exit, counted per
// process so that several users of one process share one started library.
//
// The start runs the start steps of the layers in a fixed order and never
// undoes one; only a CIM host table that cannot be created ends it early.
// The exit that brings the count back to zero takes the library apart (the
// per-adapter semaphores, the board join with its feature records and the
// converged-adapter manager, the CIM host table, the client transport); other
// exits only lower the count, so that users still holding a start keep a
// working library.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>

#include "access/CoreServices.h"
#include "access/MiniportBoards.h"
#include "access/UpperServices.h"
#include "download/FlashMailbox.h"
#include "download/LocalDownload.h"
#include "api/StatusTexts.h"
#include "api/Branches.h"
#include "api/CnaRoutines.h"
#include "api/LibraryState.h"
#include "api/LocalHelpers.h"
#include "api/ReportLayer.h"
#include "api/Status.h"
#include "cim/CimHostTable.h"
#include "core/AdapterFacade.h"
#include "core/HbaApiLibrary.h"
#include "core/HbaSemaphores.h"
#include "core/LocalAdapterTable.h"
#include "core/ModelServices.h"
#include "core/PortMaintenance.h"
#include "core/PortServices.h"
#include "cna/dcb/FcoeOperations.h"
#include "maint/diag/DiagManager.h"
#include "maint/diag/DiagOperations.h"
#include "maint/dump/AdapterDumps.h"
#include "maint/dump/FfsDump.h"
#include "base/RmSettings.h"
#include "base/ServiceSeam.h"
#include "base/Settings.h"
#include "base/SystemEventLog.h"
#include "base/Trace.h"
#include "mgmtcore/rm_api.h"
#include "plat/export.h"
#include "plat/host.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "remote/exchange/Exchange.h"
#include "remote/secure/SecureMgmt.h"
#include "remote/transport/OobCache.h"
#include "core/converged/CnaMgmt.h"
#include "core/converged/CnaPortMaintenance.h"

namespace api {
namespace {

constexpr size_t kFolderBytes = 256;
constexpr const char* kRepositoryName = "Korvat Repository\\";
constexpr const char* kDefaultInstallTail = "\\Program Files\\Korvat\\Util\\";

std::mutex gStartMu;  // one start or exit at a time
int32_t gStartCount = 0;
std::mutex gFoldersMu;  // the folders are read by operations at any time
std::string gInstallFolder;
std::string gRepositoryFolder;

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

// The install folder setting (its key is created when missing), else the
// Windows drive followed by the default folder.
std::string FindInstallFolder() {
  plat::reg::Key key;
  if (plat::reg::createKey(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::reg::kAllAccess, key) ==
      plat::err::kSuccess)
    key.close();
  return core::InstallFolderSetting().value_or(plat::windowsFolder().substr(0, 2) + kDefaultInstallTail);
}

void WarnSecureMgmtUnreadable() {
  const char* texts[] = {
      "The secure management setting (SecureMgmt) of the product key is missing or not 0 or 1; "
      "the management library runs with secure management off."};
  core::WriteSystemEventLog(core::kEventTypeWarning, kEventSecureMgmtUnreadable, texts, 1);
}

uint32_t FirstStart(uint32_t setting) {
  const bool settingUnreadable = setting != kStatusOk;
  uint32_t remembered = settingUnreadable ? kStatusErrorOpeningResource : kStatusOk;

  const std::string install = FindInstallFolder();
  const std::string repository = (install + kRepositoryName).substr(0, kFolderBytes - 1);
  {
    std::lock_guard<std::mutex> lock(gFoldersMu);
    gInstallFolder = install;
    gRepositoryFolder = repository;
  }
  std::error_code ec;
  std::filesystem::create_directory(plat::hostPath(repository), ec);  // exists already, or no rights

  core::SetRmIniDefaults();
  if (core::OpenRmIniFile()) core::ParseRmIniFile();
  core::OpenRmLogFile();
  core::LogPrintf(core::RmLogFile.load(), " (Mgmtcore.DLL)");
  if (settingUnreadable) WarnSecureMgmtUnreadable();

  InitOOBTransport();  // its status is not looked at

  InstallServicesOfUpperLayers();
  const uint32_t boards = gSteps.openMiniportBoards();
  BuildBoardDriverVersionTable();
  Remote().SetNoSwapFlag(0);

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
  Remote().SetExchangeTag(1);
  if (InitCimLookupTable() != 0) return kStatusBufferAllocation;
  return remembered;
}

}  // namespace

void InstallServicesOfUpperLayers() {
  core::InstallAccessCoreServices();
  kvtaccess::CoreServices access;
  access.mapAuthStatus = [](uint32_t* status) { MapAuthStatus(status); };
  access.noSwapSetting = [] { return remote::NoConversionFlag.load(); };
  access.readFlashLoadList = [](uint32_t board, kvtaccess::FlashLoadList* list) {
    return maint::ReadFlashLoadList(board, list);
  };
  kvtaccess::InstallCoreServices(access);
  maint::InstallDownloadStatusTexts(LookupStatusText);
  kvtaccess::UpperServices upper;
  upper.setBootBiosState = [](const uint8_t* wwn, uint32_t enable) { return SetBootBiosState(wwn, enable); };
  upper.readCnaTransceiverData = [](uint32_t board, uint8_t* pageA0, uint8_t* pageA2) {
    return coremodel::ReadCnaTransceiverData(board, pageA0, pageA2);
  };
  upper.dumpForceFfsDump = [](uint32_t board) { return static_cast<int>(dump::Dump_ForceFFSDump(board)); };
  kvtaccess::InstallUpperServices(upper);
  InstallBridgeChipRoutines();
  InstallDcbRoutines();
  InstallIscsiRoutines();
  InstallConfigRoutines();
  InstallDumpLayerRoutines();
  InstallEncryptionLayerRoutines();
  InstallReportRoutines();
  diag::InstallDiagnosticsServices(diag::Diagnostics());
  CnaRoutines cna;
  cna.setPortEnabled = [](const uint8_t* wwn, uint8_t enable, void* detail) {
    uint8_t ignored = 0;
    return core::CRM_SetPortEnabled(wwn, enable, detail != nullptr ? static_cast<uint8_t*>(detail) : &ignored);
  };
  cna.getEventLog = [](const uint8_t* wwn, void* log) {
    return core::GetCnaEventLog(wwn, static_cast<core::CnaEventLogRecord*>(log));
  };
  cna.clearEventLog = [](const uint8_t* wwn) { return core::ClearCnaEventLog(wwn); };
  InstallCnaRoutines(cna);
  core::PortServices port;
  port.setCnaPortEnabled = [](const uint8_t* wwn, uint8_t enable) { return dcb::CRM_SetCNAPortEnabled(wwn, enable); };
  // The dump reads what it needs from the adapter; the event brings no data.
  port.driverDumpEpt = [](int32_t board) { return dump::Dump_DriverDumpEpt(static_cast<uint32_t>(board), nullptr, 0); };
  port.temperatureDumpEpt = [](int32_t board, uint32_t type, uint32_t temperature) {
    return dump::Dump_TemperatureDumpEpt(static_cast<uint32_t>(board), type, temperature);
  };
  core::InstallPortServices(port);
  core::ModelServices model;
  model.getSecureMgmtMode = [] { return static_cast<int>(GetSecureMgmtMode()); };
  core::InstallModelServices(model);
  coremodel::InstallCnaManager();
}

int32_t LibraryStartCount() {
  std::lock_guard<std::mutex> lock(gStartMu);
  return gStartCount;
}

std::string InstallFolder() {
  std::lock_guard<std::mutex> lock(gFoldersMu);
  return gInstallFolder;
}

std::string RepositoryFolder() {
  std::lock_guard<std::mutex> lock(gFoldersMu);
  return gRepositoryFolder;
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
  uint32_t status = kStatusTransportNotRunning;
  {
    std::lock_guard<std::mutex> lock(gStartMu);
    if (gStartCount > 0 && --gStartCount == 0) {
      // No diagnostic runs on past this exit: the tables its test reads go next.
      diag::StopDiagnostics();
      if (gSteps.closeHbaSemaphores() != 0) std::printf("\nRM_ExitLib: error closing semaphore");
      // The next start finds the hardware as it is then, not as this one did.
      core::ReleaseBoardNumberMap();
      DeleteCimLookupTable();
      status = ExitOOBTransport();
    } else if (gStartCount > 0) {
      status = kStatusOk;  // other users still hold a start: everything stays
    }
  }
  std::printf("\n");
  std::fflush(stdout);
  return status;
}

KVT_EXPORT RM_STATUS RM_VSInit(void) { return kStatusOk; }
KVT_EXPORT RM_STATUS RM_VDSInit(void) { return kStatusOk; }
KVT_EXPORT RM_STATUS RM_VSExit(void) { return kStatusOk; }
