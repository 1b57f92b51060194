// The converged configuration operations behind the local layer's channel,
// profile, port configuration, virtual-function, link and firmware-command
// members, the attribute builders and setters (boot BIOS, SR-IOV, VEPA,
// driver parameters), the adapter model's VPD and the QoS pair. (The FRU
// VPD and NIC boot members of the local operations call them directly.)
#include "api/CnaRoutines.h"
#include "api/LocalHelpers.h"
#include "base/AttributeServices.h"
#include "cna/config/ConfigCommon.h"
#include "cna/config/ConfigOperations.h"
#include "cna/iscsi/IscsiOperations.h"
#include "core/ModelServices.h"

namespace api {

namespace {

using namespace cnaconfig;

template <typename T>
T* As(void* p) {
  return static_cast<T*>(p);
}

}  // namespace

void InstallConfigRoutines() {
  ConfigLookup lookup;
  // The API front's reading, which also knows the port driver's own ports.
  lookup.driverType = [](const uint8_t* wwn, uint32_t* type) { return GetDriverTypeByWwn(wwn, type); };
  InstallConfigLookup(lookup);

  CnaRoutines r;
  r.getQoS = [](const uint8_t* wwn, void* qos) { return iscsi::CRM_GetQoS(wwn, As<core::RM_QoS>(qos)); };
  r.setQoS = [](const uint8_t* wwn, void* qos) { return iscsi::CRM_SetQoS(wwn, As<core::RM_QoS>(qos)); };
  r.getVirtualFunctionList = [](const uint8_t* wwn, void* list) {
    return CRM_GetVirtualFunctionList(wwn, As<VirtualFunctionList>(list));
  };
  r.getVirtualFunctionProperties = [](const uint8_t* wwn, uint64_t mac, void* record) {
    return CRM_GetVirtualFunctionProperties(wwn, mac, As<VirtualFunctionProperties>(record));
  };
  r.setAdvertisedLineRate = [](const uint8_t* wwn, uint64_t rate) { return CRM_SetAdvertisedLineRate(wwn, rate); };
  r.getPortLinkReConfigInfo = [](const uint8_t* wwn, void* record) {
    return CRM_GetPortLinkReConfigInfo(wwn, As<PortLinkReConfigInfo>(record));
  };
  r.setPortLinkReConfigInfo = [](const uint8_t* wwn, int32_t id, int32_t factoryDefaults) {
    return CRM_SetPortLinkReConfigInfo(wwn, id, static_cast<uint8_t>(factoryDefaults));
  };
  r.runFwCli = [](const uint8_t* wwn, const char* command, char* fileName) {
    return CRM_RunFwCli(wwn, command, fileName);
  };
  r.getChannelMgmtCNAInfo = [](const uint8_t* wwn, void* record) {
    return CRM_GetChannelMgmtCNAInfo(wwn, As<ChannelMgmtCnaInfo>(record));
  };
  r.setChannelMgmtCNAInfo = [](const uint8_t* wwn, void* record) {
    return CRM_SetChannelMgmtCNAInfo(wwn, As<ChannelMgmtCnaInfo>(record));
  };
  r.getChannelMgmtPortInfo = [](const uint8_t* wwn, void* record) {
    return CRM_GetChannelMgmtPortInfo(wwn, As<ChannelMgmtPortInfo>(record));
  };
  r.setChannelMgmtPortInfo = [](const uint8_t* wwn, void* record) {
    return CRM_SetChannelMgmtPortInfo(wwn, As<ChannelMgmtPortInfo>(record));
  };
  r.getAdapterPortConfig = [](const uint8_t* wwn, void* record) {
    return CRM_GetAdapterPortConfig(wwn, As<AdapterConfigInfo>(record));
  };
  r.setAdapterPortConfig = [](const uint8_t* wwn, void* record) {
    return CRM_SetAdapterPortConfig(wwn, As<AdapterConfigInfo>(record));
  };
  r.setAdapterPortConfigDefaults = [](const uint8_t* wwn) { return CRM_SetAdapterPortConfigDefaults(wwn); };
  r.setAriFuncs = [](const uint8_t* wwn, int32_t count) { return CRM_SetAriFuncs(wwn, count); };
  r.listProfiles = [](const uint8_t* wwn, void* list) { return CRM_ListProfiles(wwn, As<ProfileList>(list)); };
  r.setPortProtocols = [](const uint8_t* wwn, void* protocols, int32_t profileId) {
    return CRM_SetPortProtocols(wwn, As<PortProtocolRequest>(protocols), profileId);
  };
  InstallCnaRoutines(r);

  core::AttributeServices attributes;
  attributes.iscsiSetBootBiosEnabled = [](const uint8_t* wwn, uint32_t enable) {
    return iscsi::CRM_iSCSI_SetBootBiosEnabled(wwn, enable);
  };
  attributes.nicSetSriovEnabled = [](const uint8_t* wwn, uint8_t state) { return CRM_NIC_SetSRIOVEnabled(wwn, state); };
  attributes.nicSetVepaState = [](const uint8_t* wwn, uint8_t state) { return CRM_NIC_SetVEPAState(wwn, state); };
  attributes.getDriverParamVal = [](const uint8_t* wwn, const char* name, uint32_t* value) {
    return getDriverParamVal(wwn, name, value);
  };
  core::InstallAttributeServices(attributes);

  core::ModelServices model;
  model.getCnaVpd = [](const uint8_t* wwn, uint8_t* buffer, uint32_t* length) {
    return iscsi::CRM_GetCNAVPD(wwn, buffer, length);
  };
  core::InstallModelServices(model);

}

}  // namespace api
