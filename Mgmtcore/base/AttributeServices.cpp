#include "base/AttributeServices.h"

#include "base/ServiceSeam.h"

namespace core {

namespace {

constexpr uint32_t kNotIscsiFunction = 106;
constexpr uint32_t kNotSupported = 251;
constexpr uint32_t kNoSuchParameter = 2;

AttributeServices defaults() {
  AttributeServices s;
  s.iscsiGetQoS = [](const uint8_t*, RM_QoS*) -> uint32_t { return kNotIscsiFunction; };
  s.iscsiSetBootBiosEnabled = [](const uint8_t*, uint32_t) -> uint32_t { return kNotIscsiFunction; };
  s.nicSetSriovEnabled = [](const uint8_t*, uint8_t) -> uint32_t { return kNotSupported; };
  s.nicSetVepaState = [](const uint8_t*, uint8_t) -> uint32_t { return kNotSupported; };
  s.getDriverParamVal = [](const uint8_t*, const char*, uint32_t*) -> uint32_t { return kNoSuchParameter; };
  return s;
}

using SeamType = ServiceSeam<AttributeServices, &AttributeServices::iscsiGetQoS,
                             &AttributeServices::iscsiSetBootBiosEnabled, &AttributeServices::nicSetSriovEnabled,
                             &AttributeServices::nicSetVepaState, &AttributeServices::getDriverParamVal>;

SeamType& Seam() {
  static SeamType seam(defaults);
  return seam;
}

// A copy, so that a caller never runs a function that is being replaced.
AttributeServices current() { return Seam().Snapshot(); }

}  // namespace

void InstallAttributeServices(const AttributeServices& s) { Seam().Install(s); }

void ResetAttributeServices() { Seam().Reset(); }

uint32_t CRM_iSCSI_GetQoS(const uint8_t* wwn, RM_QoS* qos) { return current().iscsiGetQoS(wwn, qos); }
uint32_t CRM_iSCSI_SetBootBiosEnabled(const uint8_t* wwn, uint32_t enable) {
  return current().iscsiSetBootBiosEnabled(wwn, enable);
}
uint32_t CRM_NIC_SetSRIOVEnabled(const uint8_t* wwn, uint8_t enable) {
  return current().nicSetSriovEnabled(wwn, enable);
}
uint32_t CRM_NIC_SetVEPAState(const uint8_t* wwn, uint8_t state) { return current().nicSetVepaState(wwn, state); }
uint32_t getDriverParamVal(const uint8_t* wwn, const char* name, uint32_t* value) {
  return current().getDriverParamVal(wwn, name, value);
}

}  // namespace core
