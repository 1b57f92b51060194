// The neighbouring services the agent's start-up and teardown call: the
// board model of its own build of the core, the driver event
// registrations, the dump services, secure management, the TCP server and
// the management-host registration.
//
// Each member is one call of the start order. Those whose layer is not in
// the agent yet answer "nothing there" (noted beside them); tests install
// their own steps and call ResetStartupSteps() afterwards.
#pragma once
#include <cstdint>
#include <functional>

#include "plat/handles.h"

namespace agent {

// A driver event callback: (board, event data, data length).
using DriverEventCallback = std::function<void(uint32_t board, const void* data, uint32_t length)>;

struct StartupSteps {
  std::function<bool()> isAdministrator;  // plat::isAdministrator

  // Board model. openMiniportBoards gives the number of boards.
  std::function<uint32_t()> openMiniportBoards;
  std::function<void()> closeMiniportBoards;
  std::function<uint32_t()> loadHbaApi;  // 0, or 1 without the library
  std::function<void()> freeHbaApi;
  std::function<uint32_t()> hbaApiAdapterCount;
  // Builds the local adapter table, the feature list and its converged
  // adapter objects.
  std::function<void(uint32_t boards)> initBoardNumberMap;
  std::function<void(int32_t force)> initCnaManagement;
  std::function<uint32_t()> cnaCount;
  std::function<int32_t(int32_t board, uint8_t* wwn)> wwpnOfBoard;
  std::function<int32_t()> createHbaSemaphores;  // 0 on success
  std::function<int32_t()> closeHbaSemaphores;

  // Board predicates and the driver type (0: no driver).
  std::function<uint32_t(uint32_t board)> driverType;
  std::function<bool(uint32_t board)> isCnaBoard;
  std::function<bool(uint32_t board)> isFc16Or32GbBoard;
  std::function<bool(uint32_t board)> isFc16GbChipConvergedBoard;

  // Driver settings: flags of the persistent-binding conversion (0 none);
  // the board-numbered driver parameter set exists; the set named by the
  // WWPN text exists under the board's driver; copy the first to the second.
  std::function<uint32_t()> convertPbMappingsToWwpn;
  std::function<bool(uint32_t board)> hasDriverParameterSet;
  std::function<bool(uint32_t board, const char* wwpnText)> hasWwpnParameterSet;
  std::function<void(uint32_t board, const char* wwpnText)> copyDriverParametersToWwpn;

  // Driver events of the driver interface library (service/DriverEvents.h):
  // the registration id (0 when refused), and the unregistration's status
  // (0 success).
  std::function<uint32_t(uint32_t board, uint32_t eventType, DriverEventCallback callback)> registerForEvent;
  std::function<uint32_t(uint32_t board, uint32_t eventId)> unregisterForEvent;

  // Dump services: the clean-up of unfinished core dumps, the driver's
  // dump and temperature events, a flash-file-system dump left on a board,
  // the converged controllers' FAT and EFD data.
  std::function<void()> cleanupDumpDirectory;
  DriverEventCallback driverDumpEvent;
  DriverEventCallback temperatureDumpEvent;
  std::function<bool(uint32_t board)> flashDumpPending;
  std::function<void()> collectConvergedDumps;
  // The auto-dump monitor's loop; it returns once 'stop' is signalled.
  std::function<void(plat::Handle stop)> autoDumpMonitor;

  // Secure management: the setting (false when off or unreadable), whether
  // the key file holds the default keys every installation starts with,
  // and the seeding of the random generator.
  std::function<bool()> secureManagementMode;
  std::function<bool()> secureKeysAreDefaults;
  std::function<void()> seedRandom;

  // The TCP server: the server's start status (0 started).
  std::function<uint32_t(uint16_t port)> startServer;
  std::function<void()> stopServer;

  // Management-host registration (its thread is joined by stop).
  // (the agent's TCP port is the one the management host is asked on).
  std::function<void(uint16_t agentPort)> startRegistration;
  std::function<void()> stopRegistration;

  // The interface service of the converged adapters.
  std::function<bool()> interfaceServiceNeeded;
  std::function<uint32_t(bool start)> controlInterfaceService;
};

// Members left empty keep what is installed.
void InstallStartupSteps(const StartupSteps& steps);
void ResetStartupSteps();
const StartupSteps& Steps();

}  // namespace agent
