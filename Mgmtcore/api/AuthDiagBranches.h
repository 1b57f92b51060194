// What the remote branch's extended PCI register read decides on this
// side: the adapter class of a remote port from its HBA attributes.
#pragma once
#include <cstdint>

#include "remote/ops/RemoteOps.h"

namespace api {

// The class of the port's PCI device id (0 when the attributes list none),
// or 4 for the two dual-channel adapters the board classification knows by
// their model name.
uint32_t RemoteAdapterClass(const remote::ops::PciPortFacts& facts);

}  // namespace api
