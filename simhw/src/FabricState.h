// The board state the fabric answers share: virtual ports and NPIV
// settings ("vports", "npiv", "nodeListFlags" in the board state), the
// local port a request addresses, and what that port sees.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "Model.h"
#include "Requests.h"
#include "simhw/Fabric.h"

namespace simhw::fabric {

// The whole buffer answered with this ReturnCode.
inline plat::Status answered(RequestContext& ctx, uint32_t returnCode) {
  ctx.setReturnCode(returnCode);
  ctx.returned = ctx.outSize;
  return plat::err::kSuccess;
}

// The 8 bytes of a WWN in the request (zeros beyond the buffer).
inline Wwn wwnAt(const RequestContext& ctx, size_t offset) {
  Wwn w{};
  if (offset + 8 <= ctx.outSize) std::memcpy(w.data(), ctx.out + offset, 8);
  return w;
}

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
// The one target port 'wwpn' as nvmeTargetPorts groups it, without grouping
// the others (the answers about one target come for every subsystem).
std::optional<NvmeTargetPort> nvmeTargetPort(const FcPort& fc, const Wwn& wwpn);

}  // namespace simhw::fabric
