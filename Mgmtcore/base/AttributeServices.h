// What the attribute builders ask of layers above the core: the converged
// functions' QoS and settings, and the driver-parameter table.
//
// Those layers link on top of the core and hand their answers in at start
// (InstallAttributeServices). Until a service is installed its function
// here gives the answer listed beside it, which is what the service itself
// answers for a port it has nothing to say about. Tests install their own
// answers and call ResetAttributeServices() afterwards.
#pragma once
#include <cstdint>
#include <functional>

namespace core {

// The QoS record of an iSCSI function; bandwidths in units of 100 Mbit/s.
struct RM_QoS {
  uint16_t Version;
  uint16_t Type;
  uint16_t MinBandwidth;  // byte 4
  uint16_t MaxBandwidth;  // byte 6
  uint32_t MaxBytesPerSecond;
  uint32_t MaxIOsPerSecond;
};
static_assert(sizeof(RM_QoS) == 16, "QoS record");

struct AttributeServices {
  // Converged functions. Defaults: 106 for the iSCSI operations (not an
  // iSCSI function), 251 for the NIC settings (feature off).
  std::function<uint32_t(const uint8_t* wwn, RM_QoS* qos)> iscsiGetQoS;
  std::function<uint32_t(const uint8_t* wwn, uint32_t enable)> iscsiSetBootBiosEnabled;
  std::function<uint32_t(const uint8_t* wwn, uint8_t enable)> nicSetSriovEnabled;
  std::function<uint32_t(const uint8_t* wwn, uint8_t state)> nicSetVepaState;
  // Driver parameters: 0 when the port's driver has the named parameter.
  // Default: 2 (no such parameter).
  std::function<uint32_t(const uint8_t* wwn, const char* name, uint32_t** value)> getDriverParamVal;
};

// Replace the services that 'services' sets (empty members keep what is
// installed).
void InstallAttributeServices(const AttributeServices& services);
// Back to the defaults.
void ResetAttributeServices();

uint32_t CRM_iSCSI_GetQoS(const uint8_t* wwn, RM_QoS* qos);
uint32_t CRM_iSCSI_SetBootBiosEnabled(const uint8_t* wwn, uint32_t enable);
uint32_t CRM_NIC_SetSRIOVEnabled(const uint8_t* wwn, uint8_t enable);
uint32_t CRM_NIC_SetVEPAState(const uint8_t* wwn, uint8_t state);
uint32_t getDriverParamVal(const uint8_t* wwn, const char* name, uint32_t** value);

}  // namespace core
