// The routed calls of code that both management libraries carry (the image
// check, the information records of ports a local adapter sees). Each
// library links its own definitions: the management library's route by the
// host address, as the RM_ operation of the same name does
// (api/FrontRoutes.cpp); the local-only library's ask this host's adapters
// through the LRM_ operation of the same name and leave the address unused
// (Localcore/LocalRoutes.cpp). The code is compiled once for both.
#pragma once
#include <cstdint>
#include <optional>

#include "mgmtcore/rm_api.h"

namespace api::routed {

uint32_t GetHBAFeature(RM_HostAddr host, HBA_WWN wwn, uint32_t tag, uint32_t* value);
uint32_t GetHBAAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
uint32_t GetDiscoveryAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
// 0 when the node WWN is one of the maker's (by its company identifier,
// else by the symbolic node name the fabric holds for it), else 190.
uint32_t CheckKorvatNodeName(RM_HostAddr host, HBA_WWN nodeWwn);
// The image check of a CIM host's provider: the status the verification
// answers at once, or none when the image is checked here.
std::optional<uint32_t> VerifyOnCimHost(RM_HostAddr host, HBA_WWN wwn);

}  // namespace api::routed
