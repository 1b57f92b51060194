// Host-level and maintenance exports beside the per-port families: the
// discovery start on a remote agent, the interface library's debug level,
// the hidden maintenance and flash-object test commands, the target-mode
// port statistics, the search for an SES device behind a local port, the
// registration with a management host and the dead NIC ports of any host.
// (The connection cache, the address table, the port events, the board
// number, this host's dead NIC port list and the system log are in
// HostAddressFront.cpp, FrontOperations.cpp and HostServices.cpp.)
#include <cstdint>
#include <cstring>
#include <string>

#include "api/Branches.h"
#include "api/HostAddress.h"
#include "api/Routing.h"
#include "api/Status.h"
#include "base/Trace.h"
#include "core/HbaApiLibrary.h"
#include "core/HbaSemaphores.h"
#include "core/LocalAdapterTable.h"
#include "mgmtcore/rm_cna.h"
#include "plat/export.h"
#include "plat/host.h"
#include "remote/transport/OobResolve.h"

using namespace api;

// Every host kind goes to the remote operation; nothing is tested here.
KVT_EXPORT RM_STATUS RM_StartDiscoveryDaemon(RM_HostAddr host, HBA_WWN wwn) {
  return RouteOperation(Variant::RemoteExchange, host, wwn.wwn,
                        {.remote = [&] { return Remote().StartDiscoveryDaemon(host, wwn); }});
}

// Every address that is not a CIM host sets this host's level. The
// component is compared whole (362 is not 106 cut to a character).
KVT_EXPORT RM_STATUS RM_SetDebugTraces(RM_HostAddr host, int32_t guard, uint32_t level) {
  const auto here = [&]() -> uint32_t {
    if (guard != RM_DEBUG_TRACES_GUARD) return kStatusInvalidArgument;
    return LRM_SetDebugTraces(static_cast<char>(guard), level);
  };
  return RouteOperation(Variant::HostWithoutRemote, host, nullptr,
                        {.cim = [&] { return Cim().SetDebugTraces(host, guard, level); }, .local = here});
}

KVT_EXPORT RM_STATUS RM_SecretCommand(RM_HostAddr host, HBA_WWN wwn, int32_t type, int32_t v1, int32_t v2, int32_t v3) {
  return RouteOperation(Variant::LocalOnly, host, wwn.wwn,
                        {.local = [&] { return LRM_SecretCommand(wwn, type, v1, v2, v3); },
                         .otherStatus = kStatusNotSupported,
                         .skipCimTest = true});
}

// The port gate and the adapter test are made, but every port goes to this
// host's operation, which refuses a port that is not local.
KVT_EXPORT RM_STATUS RM_KorsitTest(RM_HostAddr host, HBA_WWN wwn, uint32_t subCommand, const char* p1, const char* p2,
                                   const char* p3, const char* p4, const char* p5, const char* p6) {
  const auto here = [&] { return LRM_KorsitTest(wwn, static_cast<int32_t>(subCommand), p1, p2, p3, p4, p5, p6); };
  return RouteOperation(Variant::WithoutCim, host, wwn.wwn, {.local = here, .remote = here});
}

KVT_EXPORT RM_STATUS RM_GetComstarPortStatistics(RM_HostAddr host, HBA_WWN wwn, ComstarPortStatistics* statistics) {
  return RouteOperation(Variant::CimRefused, host, wwn.wwn,
                        {.local = [&] { return LRM_GetComstarPortStatistics(wwn, statistics); },
                         .remote = [&] { return Remote().GetComstarPortStatistics(host, wwn, statistics); }});
}

namespace {

void SemaphoreTrace(const char* text) {
  if (core::LogOn(core::kLogSemaphore)) core::LogLine(core::RmLogFile.load(), text);
}

// Port 0's attributes under the port's semaphore (1 when it cannot be
// taken), refreshed once on stale data.
HBA_STATUS ReadPortUnderSemaphore(const uint8_t* wwn, HBA_HANDLE handle, HBA_PORTATTRIBUTES* port, bool* held) {
  SemaphoreTrace("RM_GetAdapterFiSpySwitch.1: calling acquireHbaSemaphoreByBoardNumber: ");
  *held = core::acquireHbaSemaphore(wwn) == 0;
  if (!*held) return HBA_STATUS_ERROR;
  const HBA_STATUS status = core::ReadPortAttributesFresh(handle, 0, port);
  SemaphoreTrace("RM_GetAdapterFiSpySwitch.1: calling releaseHbaSemaphore: ");
  core::releaseHbaSemaphore(wwn);
  return status;
}

bool AllZero(const HBA_WWN& wwn) {
  for (uint8_t b : wwn.wwn)
    if (b != 0) return false;
  return true;
}

constexpr HBA_UINT32 kPortOnline = 2;
constexpr uint32_t kSesFound = 1;

}  // namespace

// Looks for an SES device among the ports a local port sees directly (no
// fabric, online). Every failure answers 1; the adapter is always closed.
KVT_EXPORT RM_STATUS RM_GetAdapterFiSpySwitch(HBA_WWN wwn, HBA_WWN* device) {
  const int32_t index = core::GetHbaapiBoardNumberFromWwn(wwn.wwn);
  if (index < 0) return kStatusError;
  HBA_HANDLE handle = 0;
  if (core::OpenLocalAdapter(static_cast<uint32_t>(index), &handle) != 0) return kStatusError;
  struct Closer {
    HBA_HANDLE h;
    ~Closer() { core::CloseLocalAdapter(h); }
  } closer{handle};

  HBA_PORTATTRIBUTES port{};
  bool held = false;
  uint32_t status = ReadPortUnderSemaphore(wwn.wwn, handle, &port, &held);
  if (!held || status != HBA_STATUS_OK || !AllZero(port.FabricName) || port.PortState != kPortOnline)
    return kStatusError;

  static const RM_HostAddr kThisHost{};
  for (HBA_UINT32 i = 0; i < port.NumberofDiscoveredPorts; ++i) {
    HBA_PORTATTRIBUTES discovered{};
    if (status == HBA_STATUS_OK) status = core::ReadDiscoveredPortFresh(handle, 0, i, &discovered);
    if (status == HBA_STATUS_OK || status == HBA_STATUS_ERROR_STALE_DATA)
      status = RM_IsSesProcess(kThisHost, discovered.PortWWN, nullptr);
    if (status == kSesFound) {
      if (device != nullptr) *device = discovered.PortWWN;
      return kStatusOk;
    }
  }
  return kStatusError;
}

KVT_EXPORT RM_STATUS RM_RegisterMgmtHost(const char* host, uint16_t port, uint32_t option) {
  std::string computerName;
  plat::computerName(computerName);
  if (computerName.size() > 255) computerName.resize(255);
  if (port != 0 && port < kLowestPort) return kStatusInvalidArgument;
  RM_HostAddrV2 address{};
  if (ResolveHostAddress(host, &address) != 0) return kStatusInvalidArgument;
  address.port = port != 0 ? port : core::kDefaultAgentPort;  // port 0: the agents' standard port
  address.flags &= ~RM_HOSTADDRV2_CIM;
  return Remote().RegisterWithManagementHost(address, computerName.c_str(), option);
}

KVT_EXPORT RM_STATUS RM_ListAllDeadNicPorts(RM_HostAddr host, DeadNicPortEntry* list, uint32_t* count) {
  return RouteOperation(Variant::HostWithoutRemote, host, nullptr,
                        {.cim = [&] { return Cim().ListAllDeadNicPorts(host, list, count); },
                         .local = [&] { return RM_ListDeadNicPorts(list, count); }});
}
