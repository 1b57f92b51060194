// Readers of the iSCSI initiator: logical HBA, physical function, TCP/IP
// configuration, ARP table, iSNS servers and statistics.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cna/mal/MalNodes.h"
#include "cna/mal/MalReaders.h"

namespace mal {

uint32_t MAL_GetGroup_Authentication(uint32_t authenticationGroup, MalAuthOptions* auth) {
  return readAll(MAL_ReadStringProperties, authenticationGroup,
                 {textField("AuthenticationMethod", auth->AuthenticationMethod),
                  textField("InitiatorCHAPName", auth->InitiatorCHAPName),
                  textField("InitiatorSecret", auth->InitiatorSecret),
                  textField("TargetCHAPName", auth->TargetCHAPName), textField("TargetSecret", auth->TargetSecret)});
}

uint32_t MAL_GetGroup_LoginOptions(uint32_t parent, const char* prefix, MalLoginOptions* options) {
  char name[64];
  std::snprintf(name, sizeof name, "%s%s", prefix, "LoginOptions");
  uint32_t group = 0;
  if (uint32_t s = findGroup(parent, name, &group)) return s;
  return readAll(MAL_ReadStringProperties, group,
                 {textField("DataDigest", options->DataDigest), textField("HeaderDigest", options->HeaderDigest),
                  textField("ImmediateData", options->ImmediateData), textField("InitialR2T", options->InitialR2T)});
}

uint32_t MAL_GetGroup_InitiatorDefaultLoginOptions(uint32_t logicalHba, MalDefaultLoginOptions* o) {
  uint32_t group = 0;
  if (uint32_t s = findGroup(logicalHba, "InitiatorDefaultLoginOptions", &group)) return s;
  return readAll(MAL_ReadInt32Properties, group,
                 {field("DataPDUInOrder", &o->DataPDUInOrder), field("DataSequenceInOrder", &o->DataSequenceInOrder),
                  field("DefaultTime2Retain", &o->DefaultTime2Retain), field("DefaultTime2Wait", &o->DefaultTime2Wait),
                  field("ErrorRecoveryLevel", &o->ErrorRecoveryLevel), field("FirstBurstLength", &o->FirstBurstLength),
                  field("MaxBurstLength", &o->MaxBurstLength), field("MaxConnections", &o->MaxConnections),
                  field("MaxOutstandingR2T", &o->MaxOutstandingR2T),
                  field("MaxRecvDataSegmentLength", &o->MaxRecvDataSegmentLength)});
}

uint32_t MAL_GetGroup_InitiatoriSCSIName(uint32_t logicalHba, MaliSCSILogicalProperties* p) {
  uint32_t group = 0;
  if (uint32_t s = findGroup(logicalHba, "InitiatoriSCSIName", &group)) return s;
  return readAll(MAL_ReadStringProperties, group,
                 {textField("InitiatorAlias", p->InitiatorAlias), textField("InitiatoriSCSIName", p->InitiatoriSCSIName)});
}

uint32_t MAL_GetGroup_iSCSIQoS(uint32_t logicalHba, MaliSCSIQoS* qos) {
  uint32_t group = 0;
  uint32_t s = findGroup(logicalHba, "iSCSIQoS", &group);
  if (s == 0)
    s = readAll(MAL_ReadInt32Properties, group,
                {field("MinBitsPerSecond", &qos->MinBitsPerSecond), field("MaxBitsPerSecond", &qos->MaxBitsPerSecond),
                 field("MaxBytesPerSecond", &qos->MaxBytesPerSecond), field("MaxIosPerSecond", &qos->MaxIosPerSecond)});
  if (s != 0) std::memset(qos, 0, sizeof *qos);
  return s;
}

uint32_t MAL_GetiSCSILogicalProperties(uint32_t logicalHba, MaliSCSILogicalProperties* p) {
  if (uint32_t s = readAll(MAL_ReadBoolProperties, logicalHba, {field("Enabled", &p->Enabled)})) return s;
  uint32_t auth = 0;
  if (uint32_t s = findGroupPath(logicalHba, {"InitiatorLoginOptions", "Authentication"}, &auth)) return s;
  if (uint32_t s = MAL_GetGroup_Authentication(auth, &p->auth)) return s;
  if (uint32_t s = MAL_GetGroup_InitiatorDefaultLoginOptions(logicalHba, &p->defaults)) return s;
  if (uint32_t s = MAL_GetGroup_InitiatoriSCSIName(logicalHba, p)) return s;
  // The QoS block is optional: a failed read clears it and the reader goes
  // on. A busy adapter is answered as busy, so that QoS values of zero are
  // never reported for an adapter that was only busy.
  const uint32_t qos = MAL_GetGroup_iSCSIQoS(logicalHba, &p->qos);
  if (isBusy(qos)) return qos;
  if (uint32_t s = MAL_GetGroup_LoginOptions(logicalHba, "Initiator", &p->loginOptions)) return s;
  return MAL_GetGroup_LoginOptions(logicalHba, "InitiatorDefault", &p->defaults.texts);
}

uint32_t MAL_GetiSCSIPhysicalBase(uint32_t f, MaliSCSIPhysicalProperties* p) {
  if (uint32_t s = readAll(MAL_ReadBoolProperties, f, {field("iSCSIBIOSEnable", &p->iSCSIBIOSEnable)})) return s;
  if (uint32_t s = readAll(MAL_ReadInt32Properties, f,
                           {field("DefaultETO", &p->DefaultETO), field("LDTO", &p->LDTO),
                            field("MaxCDBLength", &p->MaxCDBLength), field("PortNumber", &p->PortNumber)}))
    return s;
  // Timeouts the function does not report read as -1.
  const struct {
    const char* name;
    int32_t* field;
  } timeouts[] = {{"DefaultETO", &p->DefaultETO}, {"LDTO", &p->LDTO}};
  for (const auto& t : timeouts) {
    char text[kNodaValueSize] = "";
    if (uint32_t s = readText(f, t.name, text)) return s;
    if (strcasecmp(text, "N/A") == 0) *t.field = -1;
  }
  return kMalOk;
}

uint32_t MAL_GetiSCSIPhysicalProperties(uint32_t f, MaliSCSIPhysicalProperties* p) {
  if (uint32_t s = MAL_GetiSCSIPhysicalBase(f, p)) return s;
  if (uint32_t s = MAL_GetGroup_Driver(f, &p->driver)) return s;
  if (uint32_t s = MAL_GetGroup_PCI(f, &p->pci)) return s;
  p->vnic.vNICEnabled = 0;
  uint32_t nicConfig = 0;
  if (findGroupPath(f, {"Network", "NICConfiguration"}, &nicConfig) == 0) MAL_GetGroup_vNIC(nicConfig, &p->vnic);
  return MAL_DumpPCIConfigRegion(f, "DumpiSCSIPCIConfigRegion", p->pciConfig);
}

uint32_t MAL_GetGroup_TCPIPConfiguration(uint32_t f, MalTcpIpConfig* c) {
  uint32_t tcpip = 0;
  uint32_t ipv6 = 0;
  if (uint32_t s = findGroupPath(f, {"Network", "TCPIPConfiguration"}, &tcpip)) return s;
  if (uint32_t s = findGroup(tcpip, "IPv6Configuration", &ipv6)) return s;
  if (uint32_t s = readAll(MAL_ReadBoolProperties, tcpip,
                           {field("DHCPEnabled", &c->DHCPEnabled), field("VLANEnabled", &c->VLANEnabled)}))
    return s;
  if (uint32_t s = readAll(MAL_ReadInt32Properties, tcpip, {field("Priority", &c->Priority), field("VLANId", &c->VLANId)}))
    return s;
  char state[kNodaValueSize] = "";
  if (uint32_t s = readText(ipv6, "IPv6State", state, 35)) return s;
  if (uint32_t s = readAll(MAL_ReadIPv4Properties, tcpip,
                           {field("InitiatorIPAddress", c->InitiatorIPAddress),
                            field("InitiatorSubnetMask", c->InitiatorSubnetMask),
                            field("DefaultGateway", c->DefaultGateway)}))
    return s;
  if (std::strcmp(state, "N/A") == 0) {
    c->IPv6Enabled = c->IPv6AutoAssign = 0;
    return kMalOk;
  }
  c->IPv6Enabled = 1;
  c->IPv6AutoAssign = std::strcmp(state, "AutoAssign") == 0 ? 1 : 0;
  return readAll(MAL_ReadIPv6Properties, ipv6,
                 {field("DefaultIPv6Gateway", &c->DefaultIPv6Gateway),
                  field("InitiatorLinkLocalAddress", &c->InitiatorLinkLocalAddress),
                  field("InitiatorRoutableAddress1", &c->InitiatorRoutableAddress1),
                  field("InitiatorRoutableAddress2", &c->InitiatorRoutableAddress2)});
}

uint32_t MAL_GetArpTable(uint32_t f, uint32_t* count, MalArpEntry* entries) {
  uint32_t table = 0;
  if (uint32_t s = findGroupPath(f, {"Network", "TCPIPConfiguration", "ARPTable"}, &table)) return s;
  std::vector<uint32_t> tags;
  if (uint32_t s = limitedInstanceTags(table, "ARPTableEntry", kMalMaxArpEntries, &tags)) return s;
  for (size_t i = 0; i < tags.size(); ++i) entries[i].tag = static_cast<int32_t>(tags[i]);
  for (size_t i = 0; i < tags.size(); ++i) {
    readAll(MAL_ReadIPv4Properties, tags[i], {field("IPAddress", entries[i].IPAddress)});
    readAll(MAL_ReadMacProperties, tags[i], {field("MACAddress", entries[i].MACAddress)});
  }
  *count = static_cast<uint32_t>(tags.size());
  return kMalOk;
}

uint32_t MAL_GetiSNSProperties(uint32_t f, uint32_t* count, MaliSNSProperties* p) {
  uint32_t isns = 0;
  if (uint32_t s = findGroup(f, "iSNS", &isns)) return s;
  if (uint32_t s = readAll(MAL_ReadBoolProperties, isns, {field("iSNSEnabled", &p->iSNSEnabled)})) return s;
  std::vector<uint32_t> tags;
  if (uint32_t s = limitedInstanceTags(isns, "iSNSServer", kMalMaxIsnsServers, &tags)) return s;
  for (size_t i = 0; i < tags.size(); ++i) p->servers[i].tag = static_cast<int32_t>(tags[i]);
  for (size_t i = 0; i < tags.size(); ++i) {
    MaliSNSServer& server = p->servers[i];
    char address[kNodaValueSize] = "";
    if (uint32_t s = readText(tags[i], "IPAddress", address)) return s;
    // The longest dotted IPv4 text has 15 characters.
    if (std::strlen(address) <= 15) {
      if (uint32_t s = readAll(MAL_ReadIPv4Properties, tags[i], {field("IPAddress", server.ipv4)})) return s;
      server.flags &= static_cast<uint16_t>(~kMalFlagIPv6);
    } else {
      if (uint32_t s = readAll(MAL_ReadIPv6Properties, tags[i], {field("IPAddress", &server.ipv6)})) return s;
      server.flags |= kMalFlagIPv6;
    }
    if (uint32_t s = readAll(MAL_ReadInt32Properties, tags[i], {field("PortNumber", &server.PortNumber)})) return s;
  }
  *count = static_cast<uint32_t>(tags.size());
  return kMalOk;
}

uint32_t MAL_GetGroup_iSCSIStatistics(uint32_t logicalHba, MaliSCSIStatistics* st) {
  uint32_t g = 0;
  if (uint32_t s = findGroup(logicalHba, "iSCSIStatistics", &g)) return s;
  if (uint32_t s = readAll(MAL_ReadStringProperties, g,
                           {textField("LastFailureType", st->LastFailureType),
                            textField("LastSessionFailureType", st->LastSessionFailureType),
                            textField("LastSessionRmtNodeName", st->LastSessionRmtNodeName),
                            textField("LastTgtFailureAddr", st->LastTgtFailureAddr),
                            textField("LastTgtFailureName", st->LastTgtFailureName)}))
    return s;
  return readAll(
      MAL_ReadInt32Properties, g,
      {field("LastFailureTime", &st->LastFailureTime), field("LoginAcceptRsps", &st->LoginAcceptRsps),
       field("LoginAuthFailRsps", &st->LoginAuthFailRsps), field("LoginAuthFails", &st->LoginAuthFails),
       field("LoginFailures", &st->LoginFailures), field("LoginNegoFails", &st->LoginNegoFails),
       field("LoginOtherFailRsps", &st->LoginOtherFailRsps), field("LoginRedirectRsps", &st->LoginRedirectRsps),
       field("LogoutNormals", &st->LogoutNormals), field("LogoutOthers", &st->LogoutOthers),
       field("NodeCount", &st->NodeCount), field("NodeRoles", &st->NodeRoles), field("PortalCount", &st->PortalCount),
       field("PortalProtocol", &st->PortalProtocol), field("PortalRole", &st->PortalRole),
       field("PortalTag", &st->PortalTag), field("PortRowStatus", &st->PortRowStatus),
       field("SessionConnectionTimeout", &st->SessionConnectionTimeout), field("SessionCount", &st->SessionCount),
       field("SessionDigestErrors", &st->SessionDigestErrors), field("SessionFailureCount", &st->SessionFailureCount),
       field("SessionFormatErrors", &st->SessionFormatErrors)});
}

uint32_t MAL_GetiSCSIStatistics(uint32_t logicalHba, MaliSCSIStatistics* s) {
  return MAL_GetGroup_iSCSIStatistics(logicalHba, s);
}

}  // namespace mal
