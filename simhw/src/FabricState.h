// The board state the fabric answers share: virtual ports and NPIV
// settings ("vports", "npiv", "nodeListFlags" in the board state), the
// local port a request addresses, and what that port sees.
#pragma once
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "Model.h"
#include "simhw/Fabric.h"

namespace simhw::fabric {

std::vector<VirtualPort> portsOf(const FunctionRef& f);
void savePorts(const FunctionRef& f, const std::vector<VirtualPort>& ports);
// The lowest index no virtual port of the list has (1 up).
uint32_t nextFreeIndex(const std::vector<VirtualPort>& ports);
NpivSettings settingsOf(const FunctionRef& f);
uint16_t nodeListFlagsOf(const FunctionRef& f);

// The physical port (index 0) or a virtual port of a board.
struct LocalPort {
  bool found = false;
  uint32_t index = 0;
  Wwn wwpn{};
  Wwn wwnn{};
  uint32_t fcId = 0;
  bool seesFabric = false;  // the link is up and the port is logged in
};
LocalPort localPort(const FunctionRef& f, uint32_t vpIndex);

// What a local port sees: FCP targets and the distinct NVMe target ports
// (each with its subsystems), nothing while it does not see the fabric.
struct NvmeTargetPort {
  Wwn wwpn{};
  Wwn wwnn{};
  uint32_t portId = 0;
  std::vector<const NvmeSubsystem*> subsystems;
};
std::vector<NvmeTargetPort> nvmeTargetPorts(const FcPort& fc);

}  // namespace simhw::fabric
