#include "service/StartupSteps.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "access/BindingStore.h"
#include "access/BoardPredicates.h"
#include "access/DriverParamStrings.h"
#include "api/LocalHelpers.h"
#include "access/MiniportBoards.h"
#include "core/AdapterFacade.h"
#include "core/HbaApiLibrary.h"
#include "core/HbaSemaphores.h"
#include "core/LocalAdapterTable.h"
#include "core/ModelServices.h"
#include "maint/dump/AdapterDumps.h"
#include "maint/dump/CnaDumps.h"
#include "maint/dump/DumpFolder.h"
#include "maint/dump/FfsDump.h"
#include "base/ServiceSeam.h"
#include "plat/clock.h"
#include "plat/host.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "remote/secure/SecureKeys.h"
#include "remote/secure/SecureMgmt.h"
#include "base/Trace.h"
#include "plat/eventlog.h"
#include "plat/text.h"
#include "remote/address/AddressTable.h"
#include "remote/transport/OobServer.h"
#include "server/MgmtHostRegistration.h"
#include "server/RequestProcessor.h"
#include "service/AgentEvents.h"
#include "service/DriverEvents.h"
#include "service/InterfaceService.h"

namespace agent {
namespace {

// Connections the server closed to free their slots: an event, and a line
// in RM.LOG.
void ReportReclaimedConnections(const remote::OobReclaimReport& report) {
  char peer[64] = {};
  IPAddrToStringA(&report.lastPeer, peer);
  if (core::RmLogFile.load() != nullptr)
    core::LogLine(core::RmLogFile.load(),
                  plat::format("Connections closed to free their slots: %u idle past the time-out, %u to let a new "
                               "one in; the last from %s.",
                               report.idleTimeouts, report.madeRoom, peer)
                      .c_str());
  ReportAgentEvent(kEventConnectionsReclaimed, plat::evt::kWarning,
                   {std::to_string(report.idleTimeouts), std::to_string(report.madeRoom), peer});
}

StartupSteps Defaults() {
  StartupSteps s;
  s.isAdministrator = [] { return plat::isAdministrator(); };

  s.openMiniportBoards = [] {
    // The services the layers below ask of the ones above reach them before
    // the board table is built, as in the library's start; the model's
    // secure-management mode is the agent's own.
    api::InstallServicesOfUpperLayers();
    core::ModelServices model;
    model.getSecureMgmtMode = [] { return remote::secure::SecureServer::process().mode() ? 1 : 0; };
    core::InstallModelServices(model);
    return kvtaccess::OpenMiniportBoards();
  };
  s.closeMiniportBoards = [] { kvtaccess::CloseMiniportBoards(); };
  s.loadHbaApi = [] { return static_cast<uint32_t>(core::HbaApiLoadLibrary()); };
  s.freeHbaApi = [] { core::HbaApiFreeLibrary(); };
  s.hbaApiAdapterCount = [] { return static_cast<uint32_t>(core::HbaApiGetNumberOfAdapters()); };
  s.initBoardNumberMap = [](uint32_t boards) { core::InitBoardNumberMap(boards); };
  s.initCnaManagement = [](int32_t force) { core::InitCnaMgmt(force); };
  s.cnaCount = [] {
    uint32_t count = 0;
    core::GetCnaBoardCount(&count);
    return count;
  };
  s.wwpnOfBoard = [](int32_t board, uint8_t* wwn) { return core::KvtGetWwpn(board, wwn); };
  s.createHbaSemaphores = [] { return core::createHbaSemaphore(1); };
  s.closeHbaSemaphores = [] { return core::closeHbaSemaphore(); };

  s.driverType = [](uint32_t board) {
    uint32_t type = 0;
    return api::GetDriverType(board, &type) == 0 ? type : 0u;
  };
  s.isCnaBoard = [](uint32_t board) { return kvtaccess::IsCnaBoard(static_cast<int32_t>(board)) != 0; };
  s.isFc16Or32GbBoard = [](uint32_t board) { return kvtaccess::IsFc16Or32GbBoard(static_cast<int32_t>(board)) != 0; };
  s.isFc16GbChipConvergedBoard = [](uint32_t board) {
    return kvtaccess::IsFc16GbChipConvergedBoard(static_cast<int32_t>(board)) != 0;
  };

  s.convertPbMappingsToWwpn = [] { return kvtaccess::ConvertFilterMapToWwpn(); };
  s.hasDriverParameterSet = [](uint32_t board) { return kvtaccess::HasDriverParameterSet(board); };
  s.hasWwpnParameterSet = [](uint32_t board, const char* wwpnText) {
    return kvtaccess::DrvParamRegValueExists({kvtaccess::ParamScope::Adapter, board, wwpnText}) != 0;
  };
  s.copyDriverParametersToWwpn = [](uint32_t board, const char* wwpnText) {
    kvtaccess::DrvParamRegCopyBoardToAdapterKey(board, wwpnText);
  };

  s.registerForEvent = [](uint32_t board, uint32_t eventType, DriverEventCallback callback) {
    return RegisterDriverEvent(board, eventType, std::move(callback));
  };
  s.unregisterForEvent = [](uint32_t board, uint32_t eventId) { return UnregisterDriverEvent(board, eventId); };

  s.cleanupDumpDirectory = [] { dump::Dump_CleanupDumpDir(); };
  s.driverDumpEvent = [](uint32_t board, const void* data, uint32_t length) {
    dump::Dump_DriverDumpEpt(board, data, length);
  };
  // The temperature event's data: the event type and the temperature.
  s.temperatureDumpEvent = [](uint32_t board, const void* data, uint32_t length) {
    uint32_t words[2] = {};
    if (data != nullptr && length >= sizeof words) std::memcpy(words, data, sizeof words);
    dump::Dump_TemperatureDumpEpt(board, words[0], words[1]);
  };
  s.flashDumpPending = [](uint32_t board) {
    bool available = false;
    dump::Dump_IsFFSDumpAvailable(board, &available);
    return available;
  };
  s.collectConvergedDumps = [] { dump::Dump_Oskerlins(); };
  s.autoDumpMonitor = [](plat::Handle stop) { dump::Dump_VKAutoDump(stop); };

  // The agent's own secure-management state: the setting SecureMgmt (and,
  // when on, the key file; without it every protected request fails its
  // check).
  s.secureManagementMode = [] {
    remote::secure::SecureServer& server = remote::secure::SecureServer::process();
    server.init();
    return server.mode();
  };
  s.secureKeysAreDefaults = [] {
    remote::secure::SecureKeys keys;
    return remote::secure::CurrentSecureKeys(&keys) && remote::secure::AreDefaultSecureKeys(keys);
  };
  s.seedRandom = [] { std::srand(static_cast<unsigned>(plat::clock().utcMicros() / 1000000 / 2)); };

  s.startServer = [](uint16_t port) {
    remote::OobServerHalf::process().setReclaimObserver(ReportReclaimedConnections);
    uint32_t status = 0;
    OOBRegisterForEvents(port, OOB_ProcessReceivedCmd, &status);
    return status;
  };
  s.stopServer = [] { KvtOBTcpSockStopServer(); };

  s.startRegistration = [](uint16_t port) { RegisterHostWithMgmtHost(port); };
  s.stopRegistration = [] { StopMgmtHostRegistration(); };

  s.interfaceServiceNeeded = [] { return IsInterfaceServiceNeeded() != 0; };
  s.controlInterfaceService = [](bool start) { return ControlInterfaceService(start ? 1 : 0); };
  return s;
}

using SeamType = core::ServiceSeam<
    StartupSteps, &StartupSteps::isAdministrator, &StartupSteps::openMiniportBoards, &StartupSteps::closeMiniportBoards,
    &StartupSteps::loadHbaApi, &StartupSteps::freeHbaApi, &StartupSteps::hbaApiAdapterCount,
    &StartupSteps::initBoardNumberMap, &StartupSteps::initCnaManagement, &StartupSteps::cnaCount,
    &StartupSteps::wwpnOfBoard, &StartupSteps::createHbaSemaphores, &StartupSteps::closeHbaSemaphores,
    &StartupSteps::driverType, &StartupSteps::isCnaBoard, &StartupSteps::isFc16Or32GbBoard,
    &StartupSteps::isFc16GbChipConvergedBoard, &StartupSteps::convertPbMappingsToWwpn,
    &StartupSteps::hasDriverParameterSet, &StartupSteps::hasWwpnParameterSet, &StartupSteps::copyDriverParametersToWwpn,
    &StartupSteps::registerForEvent, &StartupSteps::unregisterForEvent, &StartupSteps::cleanupDumpDirectory,
    &StartupSteps::driverDumpEvent, &StartupSteps::temperatureDumpEvent, &StartupSteps::flashDumpPending,
    &StartupSteps::collectConvergedDumps, &StartupSteps::autoDumpMonitor, &StartupSteps::secureManagementMode,
    &StartupSteps::secureKeysAreDefaults, &StartupSteps::seedRandom, &StartupSteps::startServer, &StartupSteps::stopServer, &StartupSteps::startRegistration,
    &StartupSteps::stopRegistration, &StartupSteps::interfaceServiceNeeded, &StartupSteps::controlInterfaceService>;

SeamType& Seam() {
  static SeamType seam(Defaults);
  return seam;
}

}  // namespace

void InstallStartupSteps(const StartupSteps& s) { Seam().Install(s); }

void ResetStartupSteps() { Seam().Reset(); }

const StartupSteps& Steps() { return Seam().Get(); }

}  // namespace agent
