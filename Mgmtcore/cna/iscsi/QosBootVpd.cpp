// The QoS operations of a converged function, which go to the NIC
// function's own (the iSCSI values reach callers only through the port
// attributes), the iSCSI boot BIOS switch and the raw VPD of a converged
// function.
#include <cstring>

#include "cna/config/ConfigCommon.h"
#include "cna/config/ConfigOperations.h"
#include "cna/iscsi/IscsiCommon.h"
#include "cna/iscsi/IscsiOperations.h"
#include "cna/mal/MalOperations.h"
#include "cna/mal/MalSetters.h"

namespace iscsi {

namespace {

constexpr uint32_t kNotIscsiOrNic = 106;
constexpr uint32_t kHardwareRefuses = 251;
constexpr uint16_t kTypeNic = 1;
constexpr uint16_t kTypeIscsi = 2;

// The function kind by its features (a failing query is returned).
uint32_t Kind(const uint8_t* wwn, const char* caller, bool* iscsiFunction, bool* nicFunction) {
  uint32_t iscsiValue = 0, nicValue = 0;
  if (const uint32_t s = cnaconfig::Feature(wwn, kFeatureIscsiFunction, &iscsiValue)) {
    CRM_Trace("%s: _IntGetHBAFeature(FEATURE_TAG_IS_ZT_iSCSI) returned error 0x%08x.", caller, s);
    return s;
  }
  if (const uint32_t s = cnaconfig::Feature(wwn, kFeatureNicFunction, &nicValue)) {
    CRM_Trace("%s: _IntGetHBAFeature(FEATURE_TAG_IS_ZT_NIC) returned error 0x%08x.", caller, s);
    return s;
  }
  *iscsiFunction = iscsiValue == 1;
  *nicFunction = nicValue == 1;
  return 0;
}

cnaconfig::NicQoS* AsNic(core::RM_QoS* qos) { return reinterpret_cast<cnaconfig::NicQoS*>(qos); }
const cnaconfig::NicQoS* AsNic(const core::RM_QoS* qos) { return reinterpret_cast<const cnaconfig::NicQoS*>(qos); }

}  // namespace

uint32_t CRM_GetQoS(const uint8_t* wwn, core::RM_QoS* qos) {
  bool iscsiFunction = false, nicFunction = false;
  if (const uint32_t s = Kind(wwn, "CRM_GetQoS()", &iscsiFunction, &nicFunction)) return s;
  if (iscsiFunction) return kHardwareRefuses;
  if (nicFunction) return cnaconfig::CRM_NIC_GetQoS(wwn, AsNic(qos));
  return kNotIscsiOrNic;
}

uint32_t CRM_SetQoS(const uint8_t* wwn, const core::RM_QoS* qos) {
  bool iscsiFunction = false, nicFunction = false;
  if (const uint32_t s = Kind(wwn, "CRM_SetQoS()", &iscsiFunction, &nicFunction)) return s;
  if (iscsiFunction && qos->Type == kTypeIscsi) return kHardwareRefuses;
  if (nicFunction && qos->Type == kTypeNic) return cnaconfig::CRM_NIC_SetQoS(wwn, AsNic(qos));
  return kNotIscsiOrNic;
}

uint32_t CRM_iSCSI_SetBootBiosEnabled(const uint8_t* wwn, uint32_t enable) {
  IscsiTags tags;
  if (const uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  const int32_t value = enable != 0 ? 1 : 0;
  return mal::MAL_SetiSCSIPhysicalProperties(tags.physical, &value);
}

uint32_t CRM_GetCNAVPD(const uint8_t* wwn, uint8_t* buffer, uint32_t* length) {
  std::memset(buffer, 0, *length);
  uint32_t controller = 0, physical = 0, logical = 0, index = 0;
  const uint32_t s = cnaconfig::Lookup().functionTags(wwn, &controller, &physical, &logical, &index);
  if (cnaconfig::NoSuchFunction(s)) {
    CRM_Trace(
        "Could not get NODA entity tag.\nKvtGetCNATags returned error 0x%08x.\nReturning RM_STATUS_ERROR_ILLEGAL_MAC.",
        s);
    return kNotIscsiOrNic;
  }
  if (s != 0) return s;
  return mal::MAL_GetVPDData(physical, buffer, length);
}

}  // namespace iscsi
