// Readers of a controller, its physical ports and its NIC functions.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "cna/mal/MalNodes.h"
#include "cna/mal/MalReaders.h"

namespace mal {

namespace {

// A batch of texts with the "Not Available" rule; its status.
uint32_t readTextBatch(uint32_t group, std::initializer_list<MAL_PropertyRequest> texts) {
  const uint32_t status = readAll(MAL_ReadStringProperties, group, texts);
  markUnavailable(status, texts);
  return status;
}

// Reads LogicalLinkStatus: "n/a" when it exists but cannot be read.
uint32_t readLinkStatus(uint32_t group, char* linkStatus) {
  uint32_t property = 0;
  if (uint32_t status = findProperty(group, "LogicalLinkStatus", &property)) return status;
  char value[kNodaValueSize] = "";
  if (uint32_t status = get_property_val(group, property, value, kNodaValueSize)) {
    copyText(linkStatus, kNodaValueSize, "n/a");
    return status;
  }
  copyText(linkStatus, kNodaValueSize, value);
  return kMalOk;
}

// The MAC and permanent MAC of a group: an unreadable permanent MAC is the
// MAC when that was read. The permanent MAC's status (0 after the copy).
uint32_t readMacPair(uint32_t group, uint8_t mac[6], uint8_t permanent[6]) {
  const uint32_t macStatus = readMacValue(group, "MACAddress", mac);
  const uint32_t permanentStatus = readMacValue(group, "PermanentMACAddress", permanent);
  if (permanentStatus != 0 && macStatus == 0) {
    std::memcpy(permanent, mac, 6);
    return kMalOk;
  }
  return permanentStatus;
}

}  // namespace

uint32_t MAL_GetVKProperties(uint32_t controller, MalVKProperties* p) {
  uint32_t s = readTextBatch(controller, {textField("ActiveFirmwareVersion", p->ActiveFirmwareVersion),
                                          textField("BIOSVersion", p->BIOSVersion),
                                          textField("BootCodeVersion", p->BootCodeVersion),
                                          textField("Capabilities", p->Capabilities),
                                          textField("ControllerStatus", p->ControllerStatus),
                                          textField("Description", p->Description),
                                          textField("FirmwareStatus", p->FirmwareStatus),
                                          textField("FirmwareVersionOnFlash", p->FirmwareVersionOnFlash),
                                          textField("Manufacturer", p->Manufacturer),
                                          textField("ModelNumber", p->ModelNumber),
                                          textField("SerialNumber", p->SerialNumber),
                                          textField("PHYFirmwareVersion", p->PHYFirmwareVersion),
                                          textField("PHYConfigurationId", p->PHYConfigurationId)});
  if (isBusy(s)) return s;

  s = readAll(MAL_ReadInt32Properties, controller, {field("VandrelOnDieTemperature", &p->OnDieTemperature)});
  if (isBusy(s)) return s;
  p->OnDieTemperature &= 0xFF;

  s = readTextBatch(controller, {textField("IPLFileName", p->IPLFileName),
                                 textField("FCoEUniversalVersion", p->FCoEUniversalVersion),
                                 textField("FCoEx86BIOSVersion", p->FCoEx86BIOSVersion),
                                 textField("FCoEEFIVersion", p->FCoEEFIVersion),
                                 textField("FCoEFCODEVersion", p->FCoEFCODEVersion),
                                 textField("UEFIBIOSVersion", p->UEFIBIOSVersion),
                                 textField("UEFINICVersion", p->UEFINICVersion),
                                 textField("UEFIFCODEVersion", p->UEFIFCODEVersion),
                                 textField("UEFISCSIVersion", p->UEFISCSIVersion),
                                 textField("PXEBIOSVersion", p->PXEBIOSVersion)});
  if (isBusy(s)) return s;
  s = readTextBatch(controller, {textField("PCIExpressLinkSpeed", p->PCIExpressLinkSpeed),
                                 textField("PCIExpressBusWidth", p->PCIExpressBusWidth)});
  if (isBusy(s)) return s;
  s = readTextBatch(controller, {textField("FFVName", p->FFVName)});
  if (isBusy(s)) return s;

  uint32_t group = 0;
  if (findGroup(controller, "OEM", &group) == 0) {
    s = readAll(MAL_ReadHex32Properties, group, {field("PersonalityManagementWord", &p->PersonalityManagementWord)});
    if (isBusy(s)) return s;
    s = readAll(MAL_ReadStringProperties, group, {textField("OEMSerialNumber", p->OEMSerialNumber),
                                                  textField("KorvatSerialNumber", p->KorvatSerialNumber)});
    if (isBusy(s)) return s;
  }

  p->FATDataValid = 0;
  if (findGroup(controller, "FATData", &group) == 0) {
    s = readAll(MAL_ReadBoolProperties, group, {field("FATDataValid", &p->FATDataValid)});
    if (isBusy(s)) return s;
  }

  p->MaxSupportedController = 0;
  p->ControllerType[0] = p->PortControllerName[0] = p->ProtocolSupported[0] = '\0';
  if (findGroup(controller, "NICCIM", &group) == 0) {
    s = readAll(MAL_ReadInt32Properties, group, {field("MaxSupportedController", &p->MaxSupportedController)});
    if (isBusy(s)) return s;
    s = readAll(MAL_ReadStringProperties, group, {textField("ControllerType", p->ControllerType),
                                                  textField("PortControllerName", p->PortControllerName),
                                                  textField("ProtocolSupported", p->ProtocolSupported)});
    if (isBusy(s)) return s;
  }

  p->NCSIVersion[0] = '\0';
  s = findGroup(controller, "NCSI", &group);
  if (s == 0) {
    s = readAll(MAL_ReadStringProperties, group, {textField("NCSIVersion", p->NCSIVersion)});
    if (isBusy(s)) return s;
  }
  if (s != 0) copyText(p->NCSIVersion, "Not Available");
  return kMalOk;
}

uint32_t MAL_IsControllerAlive(uint32_t controller) {
  char status[kNodaValueSize] = "";
  if (readText(controller, "ControllerStatus", status) != 0) return 1;
  return strcasecmp(status, "Dead") == 0 ? 0 : 1;
}

uint32_t MAL_GetEventLog(uint32_t controller, uint32_t index, MalEventLogEntry* entry) {
  uint32_t log = 0;
  if (uint32_t s = findGroup(controller, "EventLog", &log)) return s;
  if (index == 0) {
    ActionBlock block;
    if (uint32_t s = runAction(log, "RefreshEventLog", block)) return s;
  }
  char name[64];
  std::snprintf(name, sizeof name, "%s%u", "EventLogEntry", index);
  uint32_t group = 0;
  if (uint32_t s = findGroup(log, name, &group)) return s;
  if (uint32_t s = readAll(MAL_ReadStringProperties, group,
                           {textField("Severity", entry->Severity), textField("Description", entry->Description)}))
    return s;
  return readAll(MAL_ReadInt32Properties, group,
                 {field("SequenceNumber", &entry->SequenceNumber), field("TimeStamp", &entry->TimeStamp),
                  field("ErrorCode", &entry->ErrorCode)});
}

uint32_t MAL_RetrieveFATData(uint32_t controller, const char* fileName) {
  uint32_t group = 0;
  if (uint32_t s = findGroup(controller, "FATData", &group)) return s;
  int32_t valid = 2;
  if (uint32_t s = readAll(MAL_ReadBoolProperties, group, {field("FATDataValid", &valid)})) return s;
  if (valid == 0) return kMalNoFatData;
  ActionBlock block;
  block.copy(0, fileName);
  const uint32_t s = runAction(group, "RetrieveFATData", block);
  if (s != 0) {
    uint32_t code = 0;
    lastStatusCode(&code);
  }
  return s;
}

uint32_t MAL_Diagnostics_GetAttributes(uint32_t controller, int32_t* loopbackSupported) {
  uint32_t group = 0;
  if (uint32_t s = findGroup(controller, "Diagnostics", &group)) return s;
  return readAll(MAL_ReadBoolProperties, group, {field("IsLoopbackSupported", loopbackSupported)});
}

uint32_t MAL_GetGroup_PortDiscoveryAndConfiguration(uint32_t port, MalPortProperties* p) {
  readAll(MAL_ReadStringProperties, port,
          {textField("PhysicalLinkStatus", p->PhysicalLinkStatus), textField("PortName", p->PortName),
           textField("FCoEWWPN", p->FCoEWWPN), textField("InterfaceType", p->InterfaceType),
           textField("FCoELinkSpeed", p->FCoELinkSpeed)});
  readAll(MAL_ReadBoolProperties, port, {field("PortState", &p->PortState), field("BeaconState", &p->BeaconState)});
  readAll(MAL_ReadInt32Properties, port, {field("PortNumber", &p->PortNumber)});
  readAll(MAL_ReadHex32Properties, port, {field("PHYType", &p->PHYType)});
  return kMalOk;
}

uint32_t MAL_GetPortLinkState(uint32_t port, char* physicalLinkStatus, int32_t* portState) {
  MAL_PropertyRequest link{"PhysicalLinkStatus", physicalLinkStatus, kNodaValueSize};
  MAL_ReadStringProperties(port, 1, &link);
  char state[kNodaValueSize] = "";
  if (uint32_t s = readText(port, "PortState", state)) return s;
  if (strcasecmp(state, "disabled") == 0) {
    *portState = 0;
  } else if (strcasecmp(state, "enabled") == 0) {
    *portState = 1;
  } else if (strcasecmp(state, "Not Supported") == 0 || strcasecmp(state, "NA") == 0 ||
             strcasecmp(state, "N/A") == 0 || state[0] == '\0') {
    *portState = 2;
  } else {
    return kMalNodaError;
  }
  return kMalOk;
}

uint32_t MAL_GetNicLinkStatus(uint32_t nicFunction, char* linkStatus) { return readLinkStatus(nicFunction, linkStatus); }

uint32_t MAL_GetiSCSILinkStatus(uint32_t iscsiFunction, char* linkStatus) {
  uint32_t group = 0;
  if (uint32_t s = findGroupPath(iscsiFunction, {"Network", "NICConfiguration"}, &group)) return s;
  return readLinkStatus(group, linkStatus);
}

uint32_t MAL_GetNicBasicProperties(uint32_t nic, MalNicProperties* p) {
  const uint32_t texts = readAll(MAL_ReadStringProperties, nic,
                                 {textField("IfName", p->IfName), textField("LogicalLinkStatus", p->LogicalLinkStatus),
                                  textField("PortSpeed", p->PortSpeed)});
  if (texts != 0 && p->LogicalLinkStatus[0] == '\0') copyText(p->LogicalLinkStatus, "n/a");
  readAll(MAL_ReadInt32Properties, nic,
          {field("MinBitsPerSecond", &p->MinBitsPerSecond), field("MaxBitsPerSecond", &p->MaxBitsPerSecond),
           field("MTUSize", &p->MTUSize), field("PortNumber", &p->PortNumber), field("MaxMTUSize", &p->MaxMTUSize)});
  readMacPair(nic, p->MACAddress, p->PermanentMACAddress);
  if (readMacValue(nic, "FactoryDefaultMACAddress", p->FactoryDefaultMACAddress) != 0)
    std::memset(p->FactoryDefaultMACAddress, 0xFF, 6);
  readAll(MAL_ReadBoolProperties, nic,
          {field("VEPAState", &p->VEPAState), field("SRIOVState", &p->SRIOVState), field("IsVF", &p->IsVF),
           field("IsRoCEEnabled", &p->IsRoCEEnabled)});
  return kMalOk;
}

uint32_t MAL_GetGroup_PCI(uint32_t function, MalPciIds* ids) {
  uint32_t group = 0;
  if (uint32_t s = findGroup(function, "PCI", &group)) return s;
  return readAll(MAL_ReadHex32Properties, group,
                 {field("DomainNumber", &ids->DomainNumber), field("BusNumber", &ids->BusNumber),
                  field("DeviceID", &ids->DeviceID), field("DeviceNumber", &ids->DeviceNumber),
                  field("FunctionNumber", &ids->FunctionNumber), field("SubsysDeviceID", &ids->SubsysDeviceID),
                  field("SubsysVendorID", &ids->SubsysVendorID), field("VendorID", &ids->VendorID)});
}

uint32_t MAL_GetGroup_Driver(uint32_t function, MalDriverInfo* driver) {
  uint32_t group = 0;
  if (uint32_t s = findGroup(function, "Driver", &group)) return s;
  return readAll(MAL_ReadStringProperties, group,
                 {textField("DriverName", driver->DriverName), textField("DriverVersion", driver->DriverVersion)});
}

uint32_t MAL_GetGroup_CIM(uint32_t nic, MalNicCimProperties* cim) {
  uint32_t group = 0;
  if (uint32_t s = findGroup(nic, "CIM", &group)) return s;
  uint32_t s = readAll(MAL_ReadStringProperties, group,
                       {textField("Capabilities", cim->Capabilities),
                        textField("EnabledCapabilities", cim->EnabledCapabilities),
                        textField("LinkTechnology", cim->LinkTechnology), textField("ProtocolIfType", cim->ProtocolIfType),
                        textField("AddressOrigin", cim->AddressOrigin),
                        textField("IPProtocolEndPointName", cim->IPProtocolEndPointName),
                        textField("IPProtocolIfType", cim->IPProtocolIfType)});
  if (isBusy(s)) return s;
  if ((s = readAll(MAL_ReadIPv4Properties, group,
                   {field("IPv4Address", cim->IPv4Address), field("SubnetMask", cim->SubnetMask),
                    field("GateWay", cim->GateWay)})))
    return s;
  return readAll(MAL_ReadIPv6Properties, group,
                 {field("IPv6Address", &cim->IPv6Address), field("IPv6Gateway", &cim->IPv6Gateway)});
}

uint32_t MAL_GetGroup_vNIC(uint32_t node, MalVNicInfo* vnic) {
  std::memset(vnic, 0, sizeof *vnic);
  uint32_t group = 0;
  if (uint32_t s = findGroup(node, "vNIC", &group)) return s;
  if (uint32_t s = readAll(MAL_ReadBoolProperties, group, {field("vNICEnabled", &vnic->vNICEnabled)})) return s;
  if (vnic->vNICEnabled == 0) return kMalOk;
  if (uint32_t s = readAll(MAL_ReadStringProperties, group, {textField("vNICName", vnic->vNICName)})) return s;
  return readAll(MAL_ReadInt32Properties, group,
                 {field("OuterVLANID", &vnic->OuterVLANID), field("MinBandwidth", &vnic->MinBandwidth),
                  field("MaxBandwidth", &vnic->MaxBandwidth)});
}

uint32_t MAL_GetGroup_NetworkBootConfiguration(uint32_t nic, MalNetworkBootConfig* boot) {
  uint32_t group = 0;
  const uint32_t found = findGroup(nic, "NetworkBootConfiguration", &group);
  if (found != 0) {
    // Every field takes its fallback.
    boot->NetworkBootState = 2;
    boot->AvailableNetworkBootMethods[0] = boot->NetworkBootMethod[0] = '\0';
    boot->VLANId = boot->VLANPriority = -1;
    std::memset(boot->VolatileMACAddress, 0xFF, 6);
    return found;
  }
  readAll(MAL_ReadBoolProperties, group, {field("NetworkBootState", &boot->NetworkBootState)});
  readAll(MAL_ReadStringProperties, group,
          {textField("AvailableNetworkBootMethods", boot->AvailableNetworkBootMethods),
           textField("NetworkBootMethod", boot->NetworkBootMethod)});
  if (readAll(MAL_ReadInt32Properties, group,
              {field("VLANId", &boot->VLANId), field("VLANPriority", &boot->VLANPriority)}) != 0) {
    boot->VLANId = boot->VLANPriority = -1;
  }
  const uint32_t s = readMacValue(group, "VolatileMACAddress", boot->VolatileMACAddress);
  if (s != 0) std::memset(boot->VolatileMACAddress, 0xFF, 6);
  return s;
}

uint32_t MAL_GetGroup_NICConfiguration(uint32_t node, MalNicConfig* config) {
  uint32_t group = 0;
  if (uint32_t s = findGroup(node, "NICConfiguration", &group)) return s;
  const uint32_t texts = readAll(MAL_ReadStringProperties, group,
                                 {textField("LogicalLinkStatus", config->LogicalLinkStatus),
                                  textField("PortMaxSpeed", config->PortMaxSpeed),
                                  textField("PortSpeed", config->PortSpeed)});
  if (isBusy(texts)) return texts;
  const uint32_t numbers = readAll(MAL_ReadInt32Properties, group,
                                   {field("ActivePort", &config->ActivePort), field("MaxMTUSize", &config->MaxMTUSize)});
  if (isBusy(numbers)) return numbers;
  const uint32_t permanent = readMacPair(group, config->MACAddress, config->PermanentMACAddress);
  return texts ? texts : numbers ? numbers : permanent;
}

uint32_t MAL_GetNicConfigProperties(uint32_t iscsiFunction, MalNicConfig* config) {
  uint32_t network = 0;
  if (uint32_t s = findGroup(iscsiFunction, "Network", &network)) return s;
  return MAL_GetGroup_NICConfiguration(network, config);
}

}  // namespace mal
