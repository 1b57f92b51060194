// The management library's routed calls of the shared code (api/Routed.h):
// the RM_ operations of the same names, and the CIM branch for a CIM host.
#include "api/Routed.h"

#include "api/Branches.h"
#include "api/HostAddress.h"
#include "api/Status.h"

namespace api::routed {

uint32_t GetHBAFeature(RM_HostAddr host, HBA_WWN wwn, uint32_t tag, uint32_t* value) {
  return RM_GetHBAFeature(host, wwn, tag, value);
}

uint32_t GetHBAAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  return RM_GetHBAAttributes(host, wwn, list, size);
}

uint32_t GetDiscoveryAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  return RM_GetDiscoveryAttributes(host, wwn, list, size);
}

uint32_t CheckKorvatNodeName(RM_HostAddr host, HBA_WWN nodeWwn) { return Remote().CheckKorvatNodeName(host, nodeWwn); }

std::optional<uint32_t> VerifyOnCimHost(RM_HostAddr host, HBA_WWN wwn) {
  if (!IsCimAddress(host)) return std::nullopt;
  const uint32_t support = Cim().RouteCimVerifyFirmwareA(host, wwn);
  // 248: the provider cannot take part, and the image counts as suitable.
  if (support == kStatusHardwareNotSupported) return kStatusOk;
  if (support != 0) return support;
  return std::nullopt;
}

}  // namespace api::routed
