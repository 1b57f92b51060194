// The routed calls of the shared code (api/Routed.h) in the local-only
// library: this host's adapters answer through the LRM_ operation of the
// same name, the host address is not used, and no CIM host takes part.
#include "api/Routed.h"

#include "remote/fabric/FabricQueries.h"

namespace api::routed {

uint32_t GetHBAFeature(RM_HostAddr /*host*/, HBA_WWN wwn, uint32_t tag, uint32_t* value) {
  return LRM_GetHBAFeature(wwn, static_cast<int32_t>(tag), value);
}

uint32_t GetHBAAttributes(RM_HostAddr /*host*/, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  return LRM_GetHBAAttributes(wwn, list, size);
}

uint32_t GetDiscoveryAttributes(RM_HostAddr /*host*/, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  return LRM_GetDiscoveryAttributes(wwn, list, size);
}

// The fabric is asked through this host's own ports.
uint32_t CheckKorvatNodeName(RM_HostAddr host, HBA_WWN nodeWwn) {
  return remote::fabric::IsKorvatNodeName(host, nodeWwn.wwn);
}

std::optional<uint32_t> VerifyOnCimHost(RM_HostAddr /*host*/, HBA_WWN /*wwn*/) { return std::nullopt; }

}  // namespace api::routed
