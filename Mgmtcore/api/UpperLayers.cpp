// The services the layers above the adapter access install below
// themselves (api/LocalHelpers.h): the start of either management library
// and the agent's start run it before the boards are opened.
#include "access/CoreServices.h"
#include "access/UpperServices.h"
#include "api/CnaRoutines.h"
#include "api/LocalHelpers.h"
#include "api/StatusTexts.h"
#include "cna/dcb/FcoeOperations.h"
#include "core/AdapterFacade.h"
#include "core/ModelServices.h"
#include "core/PortMaintenance.h"
#include "core/PortServices.h"
#include "core/converged/CnaMgmt.h"
#include "core/converged/CnaPortMaintenance.h"
#include "download/FlashMailbox.h"
#include "download/LocalDownload.h"
#include "maint/diag/DiagOperations.h"
#include "maint/dump/AdapterDumps.h"
#include "maint/dump/FfsDump.h"
#include "remote/exchange/CommandBlock.h"
#include "remote/secure/SecureMgmt.h"

namespace api {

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

}  // namespace api
