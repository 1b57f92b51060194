/*
 * Routes five attribute calls through a replaceable table of functions, so that callers keep fixed
 * entry points while the implementation is chosen at run time. Each entry point copies the table
 * under g_mu and calls through the copy once the lock is released. Until a function is installed,
 * its default answers with a fixed error status.
 */
#include "core/AttributeServices.h"

#include <mutex>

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
  // This default leaves *value unwritten, so a caller must test the status before using it.
  s.getDriverParamVal = [](const uint8_t*, const char*, uint32_t**) -> uint32_t { return kNoSuchParameter; };
  return s;
}

std::mutex g_mu;
AttributeServices g_services = defaults();

// A copy, so that a caller never runs a function that is being replaced.
AttributeServices current() {
  // The lock ends with this function, so a service may itself install or reset services without
  // deadlock. A call already under way can still finish in the old function after a swap.
  std::lock_guard<std::mutex> lock(g_mu);
  return g_services;
}

}  // namespace

void InstallAttributeServices(const AttributeServices& s) {
  std::lock_guard<std::mutex> lock(g_mu);
  // An empty member keeps the function already in place, so the table can be filled in several
  // partial installs.
  if (s.iscsiGetQoS) g_services.iscsiGetQoS = s.iscsiGetQoS;
  if (s.iscsiSetBootBiosEnabled) g_services.iscsiSetBootBiosEnabled = s.iscsiSetBootBiosEnabled;
  if (s.nicSetSriovEnabled) g_services.nicSetSriovEnabled = s.nicSetSriovEnabled;
  if (s.nicSetVepaState) g_services.nicSetVepaState = s.nicSetVepaState;
  if (s.getDriverParamVal) g_services.getDriverParamVal = s.getDriverParamVal;
}

void ResetAttributeServices() {
  std::lock_guard<std::mutex> lock(g_mu);
  g_services = defaults();
}

uint32_t CRM_iSCSI_GetQoS(const uint8_t* wwn, RM_QoS* qos) { return current().iscsiGetQoS(wwn, qos); }
uint32_t CRM_iSCSI_SetBootBiosEnabled(const uint8_t* wwn, uint32_t enable) {
  return current().iscsiSetBootBiosEnabled(wwn, enable);
}
uint32_t CRM_NIC_SetSRIOVEnabled(const uint8_t* wwn, uint8_t enable) {
  return current().nicSetSriovEnabled(wwn, enable);
}
uint32_t CRM_NIC_SetVEPAState(const uint8_t* wwn, uint8_t state) { return current().nicSetVepaState(wwn, state); }
uint32_t getDriverParamVal(const uint8_t* wwn, const char* name, uint32_t** value) {
  return current().getDriverParamVal(wwn, name, value);
}

}  // namespace core
