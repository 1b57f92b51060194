// The converged adapter functions the local layer's iSCSI, NIC, DCB, FCoE
// and configuration operations forward to (the CRM_ routines above the
// converged-adapter interface library), and the port enable of the
// adapter model. The start of either management library and the agent's
// start install every member (api/UpperLayers.cpp): the DCB and FCoE
// members are the cna/dcb operations (InstallDcbRoutines,
// api/DcbCore.cpp), the iSCSI, initiator network, ping, ARP and route
// members the cna/iscsi operations (InstallIscsiRoutines,
// api/IscsiCore.cpp), the line rate, virtual function, channel, profile,
// port configuration, link, ARI and firmware command members the
// cna/config operations (InstallConfigRoutines, api/ConfigCore.cpp, which
// also installs the QoS pair of cna/iscsi), the port enable and the event
// log the adapter model's. Before that, each answers 2 ("Not Supported")
// and writes nothing. Tests install recording ones (members left empty
// keep what is installed) and call ResetCnaRoutines afterwards.
//
// The records of the iSCSI members are cna/iscsi/IscsiRecords.h's, in the
// order of the converged operations (the portal add and the target login
// and add take the login options before the authentication options).
//
// Every routine takes the function's WWN first and then the arguments of
// its LRM_ operation in the same order; the records are the converged
// layer's own and pass through untouched.
#pragma once
#include <cstdint>
#include <functional>

namespace api {

struct CnaRoutines {
  using Plain = std::function<uint32_t(const uint8_t* wwn)>;
  using Record = std::function<uint32_t(const uint8_t* wwn, void* record)>;
  // A DCB read of the operational or the configured values.
  using RecordView = std::function<uint32_t(const uint8_t* wwn, void* record, int32_t view)>;
  using TwoRecords = std::function<uint32_t(const uint8_t* wwn, void* first, void* second)>;
  using Value = std::function<uint32_t(const uint8_t* wwn, int32_t value)>;
  using Named = std::function<uint32_t(const uint8_t* wwn, const char* name, void* record)>;
  using NamedTwo = std::function<uint32_t(const uint8_t* wwn, const char* name, void* first, void* second)>;

  // iSCSI initiator: portals, targets, sessions, LUNs, initiator, iSNS.
  Record iscsiGetSendTargetPortals;
  TwoRecords iscsiGetSendTargetPortalProperties;
  TwoRecords iscsiSetSendTargetPortalProperties;
  std::function<uint32_t(const uint8_t* wwn, void* portal, int32_t value, void* login, void* auth)>
      iscsiAddSendTargetPortal;
  Record iscsiRemoveSendTargetPortal;
  // 'start' and 'count' bound the targets written (-1, -1: all).
  std::function<uint32_t(const uint8_t* wwn, int32_t refresh, void* list, int32_t start, int32_t count)>
      iscsiGetTargets;
  Named iscsiGetTargetProperties;
  Named iscsiSetTargetProperties;
  // The CHAP settings: the authentication record, then the login options.
  NamedTwo iscsiGetTargetLoginAuthProperties;
  NamedTwo iscsiSetTargetLoginAuthProperties;
  std::function<uint32_t(const uint8_t* wwn, int32_t login, int32_t boot, const char* name, void* portal,
                         void* options, void* auth)>
      iscsiAddTarget;
  std::function<uint32_t(const uint8_t* wwn, const char* name)> iscsiRemoveTarget;
  std::function<uint32_t(const uint8_t* wwn, const char* name, int32_t value, void* portal, void* options,
                         void* auth)>
      iscsiTargetLogin;
  Named iscsiTargetLogout;
  Named iscsiGetTargetPortals;
  std::function<uint32_t(const uint8_t* wwn, const void* selection, const void* properties)>
      iscsiSetTargetPortalProperties;
  Named iscsiGetSessions;
  NamedTwo iscsiGetSessionInfo;
  std::function<uint32_t(const uint8_t* wwn, const char* name, void* session, int32_t boot)> iscsiSetBootSession;
  Named iscsiGetLuns;
  std::function<uint32_t(const uint8_t* wwn, const char* name, int32_t lun, void* record)> iscsiGetLunProperties;
  TwoRecords iscsiGetInitiatorProperties;
  Record iscsiSetInitiatorProperties;
  Record iscsiGetPortStatistics;
  Record iscsiGetiSNSServers;
  Record iscsiAddiSNSServer;
  Record iscsiRemoveiSNSServer;
  Value iscsiSetiSNSState;
  Record iscsiGetiSNSState;
  Plain iscsiDiscoveriSNSServersViaDHCP;
  TwoRecords ping;

  // NIC network settings, QoS, the initiator's ARP and route tables.
  Record getQoS;
  Record setQoS;
  Record iniGetNetworkProperties;
  Record iniSetNetworkProperties;
  Record iniGetARPTable;
  Record iniAddARPTableEntry;
  Record iniDeleteARPTableEntry;
  Record iniGetRouteTable;
  Record iniAddRouteTableEntry;
  Record iniDeleteRouteTableEntry;

  // Port enable of the adapter model (8-bit enable, the caller's detail).
  std::function<uint32_t(const uint8_t* wwn, uint8_t enable, void* detail)> setPortEnabled;
  // The adapter's firmware event log through the adapter function facade:
  // the caller's record (capacity, then 524-byte entries); 7 with the
  // count needed when it is too small.
  Record getEventLog;
  Plain clearEventLog;

  // DCB. The DCBX read answers 222 when DCB is not available on the port.
  Record cnaGetDcbxPortVars;
  Record cnaSetDcbxPortVars;
  Record cnaGetLldp;
  Record cnaSetLldp;
  RecordView cnaGetPFC;
  Record cnaSetPFC;
  RecordView cnaGetPGPriorityBitmaps;
  Record cnaSetPGPriorityBitmaps;
  Record cnaSetPGPriorityBitmapsExt;
  RecordView cnaGetPGBandwidth;
  Record cnaSetPGBandwidth;
  RecordView cnaGetPGSetting;
  Record cnaSetPGSetting;
  RecordView cnaGetTLV;
  Record cnaSetTLV;
  Record cnaGetCEEParams;
  Record cnaSetCEEParams;
  Record cnaGetQCNParams;
  Record cnaSetQCNParams;

  // FCoE initialisation.
  Record fcoeGetFIPParams;
  Record fcoeSetFIPParams;
  Record fcoeGetFCFConnectList;
  Record fcoeSetFCFConnectList;
  Record fcoeGetFcfList;

  // Port, function and channel configuration.
  std::function<uint32_t(const uint8_t* wwn, uint64_t rate)> setAdvertisedLineRate;
  Record getVirtualFunctionList;
  std::function<uint32_t(const uint8_t* wwn, uint64_t key, void* record)> getVirtualFunctionProperties;
  Record getChannelMgmtCNAInfo;
  Record setChannelMgmtCNAInfo;
  Record getChannelMgmtPortInfo;
  Record setChannelMgmtPortInfo;
  Record listProfiles;
  std::function<uint32_t(const uint8_t* wwn, void* protocols, int32_t key)> setPortProtocols;
  Record getAdapterPortConfig;
  Record setAdapterPortConfig;
  Plain setAdapterPortConfigDefaults;
  Record getPortLinkReConfigInfo;
  std::function<uint32_t(const uint8_t* wwn, int32_t configurationId, int32_t value)> setPortLinkReConfigInfo;
  Value setAriFuncs;
  std::function<uint32_t(const uint8_t* wwn, const char* command, char* result)> runFwCli;
};

void InstallCnaRoutines(const CnaRoutines& routines);
void ResetCnaRoutines();
const CnaRoutines& Cna();

}  // namespace api
