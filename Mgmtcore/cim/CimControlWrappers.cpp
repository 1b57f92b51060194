// The host-wide wrappers, the port-type and provider-version gates, and the
// small adapter controls and queries.
#include <cstring>

#include "cim/CimWrapperFrame.h"
#include "cim/CimWrappers.h"

namespace cim {

using kvtcim::String;
using W = CimWrapperId;

uint32_t CimGetAllNodeAddr(CIMCredentials entry, RM_NodeAddrList* list) {
  return RunCimWrapper(W::CimGetAllNodeAddr, entry, nullptr,
                       {.attempt = [&](CimClientApi& s, const String&) { return s.GetAllNodeAddr(list); }});
}

uint32_t CimGetPortType(CIMCredentials entry, HBA_WWN wwn, uint32_t* type) {
  return RunCimWrapper(W::CimGetPortType, entry, wwn.wwn,
                       {.attempt = [&](CimClientApi& s, const String& port) { return s.GetPortType(port, *type); }});
}

uint32_t CimGetProviderVersion(CIMCredentials entry, CimProviderVersion* version) {
  return RunCimWrapper(W::CimGetProviderVersion, entry, nullptr,
                       {.attempt = [&](CimClientApi& s, const String&) { return s.GetProviderVersion(*version); }});
}

uint32_t CimGetProviderVersionNumbers(CIMCredentials entry, uint16_t* major, uint16_t* minor, uint16_t* revision,
                                      uint16_t* build) {
  const uint32_t status = RunCimWrapper(W::CimGetProviderVersionNumbers, entry, nullptr,
                                        {.attempt = [&](CimClientApi& s, const String&) {
                                          return s.GetProviderVersionNumbers(*major, *minor, *revision, *build);
                                        }});
  // A provider that cannot be read is taken for the oldest one.
  if (status != kStatusOk) *major = 1;
  return kStatusOk;
}

uint32_t CimGetDriverType(CIMCredentials entry, HBA_WWN wwn, uint32_t* type) {
  return RunCimWrapper(W::CimGetDriverType, entry, wwn.wwn,
                       {.attempt = [&](CimClientApi& s, const String&) { return s.GetDriverType(*type); }});
}

uint32_t CimIsAdapterSRIOVEnabled(CIMCredentials entry, HBA_WWN wwn, uint32_t* state) {
  return RunCimWrapper(W::CimIsAdapterSRIOVEnabled, entry, wwn.wwn,
                       {.attempt = [&](CimClientApi& s, const String& port) {
                         return s.IsAdapterSRIOVEnabled(port, *state);
                       }});
}

uint32_t CimIsCIMServerRunning(CIMCredentials entry) {
  return RunCimWrapper(W::CimIsCIMServerRunning, entry, nullptr,
                       {.attempt = [](CimClientApi& s, const String&) { return s.DiscoveryCheck(); }});
}

uint32_t CimResetHBA(CIMCredentials entry, HBA_WWN wwn) {
  return RunCimWrapper(W::CimResetHBA, entry, wwn.wwn,
                       {.gate = [&](CimClientApi&, const String&) -> std::optional<uint32_t> {
                          uint32_t type = kCimPortTypeFc;
                          if (CimGetPortType(entry, wwn, &type) == kStatusOk && type != kCimPortTypeFc &&
                              type != kCimPortTypeFcoe)
                            return kStatusNotSupported;
                          return std::nullopt;
                        },
                        .attempt = [](CimClientApi& s, const String& port) { return s.ResetHBA(port); }});
}

uint32_t CimGetAdapterSerialNo(CIMCredentials entry, HBA_WWN wwn, char* serial) {
  std::memset(serial, 0, kCimSerialBytes);
  return RunCimWrapper(W::CimGetAdapterSerialNo, entry, wwn.wwn,
                       {.attempt = [&](CimClientApi& s, const String& port) {
                         return s.GetAdapterSerialNo(port, serial, kCimSerialBytes);
                       }});
}

uint32_t CimSetPortEnabled(CIMCredentials entry, HBA_WWN wwn, int32_t enable, uint8_t* answer) {
  return RunCimWrapper(W::CimSetPortEnabled, entry, wwn.wwn,
                       {.attempt = [&](CimClientApi& s, const String& port) {
                         return s.SetPortEnabled(port, static_cast<uint32_t>(enable), *answer);
                       }});
}

uint32_t CimGetQoS(CIMCredentials entry, HBA_WWN mac, core::RM_QoS* qos) {
  kvtcim::CIMInstance port;
  return RunCimWrapper(W::CimGetQoS, entry, mac.wwn,
                       {.attempt = [&](CimClientApi& s, const String& text) {
                          return s.GetNicPortInformation(text, port);
                        },
                        .convert = [&] {
                          std::memset(qos, 0, sizeof *qos);
                          qos->Version = 1;
                          qos->Type = 1;
                          // Only "No Limit" converts (to a maximum of 0); the
                          // provider's other bandwidth texts have no settled
                          // form, so the maximum stays 0 for them too.
                          return kStatusOk;
                        }});
}

}  // namespace cim
