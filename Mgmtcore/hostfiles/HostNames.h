// The host name a host list line is written with: what the host's server
// attributes give at the first of its ports that answers.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "mgmtcore/rm_api.h"

namespace hostfiles {

// 'read' fills a port's server attribute list (4096 bytes; its status).
// At the first port it answers 0 for: attribute 0x105 (wide) when present
// and not empty, else 0x101 (at most 128 characters); empty without either.
std::string HostNameOfPorts(const std::vector<HBA_WWN>& wwns,
                            const std::function<uint32_t(const HBA_WWN&, RM_AttributeList*, uint32_t*)>& read);

}  // namespace hostfiles
