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

// The QoS record of a converged function (Type 1 NIC, 2 iSCSI); for
// iSCSI the four values are the low 16 bits of the function's QoS limits
// (bandwidths in units of 100 Mbit/s).
struct RM_QoS {
  uint16_t Version;  // 1
  uint16_t Type;
  uint16_t MinBitsPerSecond;   // byte 4
  uint16_t MaxBitsPerSecond;   // byte 6
  uint16_t MaxBytesPerSecond;  // byte 8
  uint16_t MaxIosPerSecond;    // byte 10
};
static_assert(sizeof(RM_QoS) == 12, "QoS record");

struct AttributeServices {
  // Converged functions. Defaults: 106 for the iSCSI operations (not an
  // iSCSI function), 251 for the NIC settings (feature off).
  std::function<uint32_t(const uint8_t* wwn, RM_QoS* qos)> iscsiGetQoS;
  std::function<uint32_t(const uint8_t* wwn, uint32_t enable)> iscsiSetBootBiosEnabled;
  std::function<uint32_t(const uint8_t* wwn, uint8_t enable)> nicSetSriovEnabled;
  std::function<uint32_t(const uint8_t* wwn, uint8_t state)> nicSetVepaState;
  // Driver parameters: 0 with the current value copied out when the port's
  // driver has the named parameter. Default: 2 (no such parameter).
  std::function<uint32_t(const uint8_t* wwn, const char* name, uint32_t* value)> getDriverParamVal;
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
uint32_t getDriverParamVal(const uint8_t* wwn, const char* name, uint32_t* value);

}  // namespace core
