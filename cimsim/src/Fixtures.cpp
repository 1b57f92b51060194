#include "cimsim/Fixtures.h"

#include "FixtureJson.h"
#include "FixtureConvergedParts.h"
#include "FixtureMaintParts.h"
#include "FixtureParts.h"
#include "FixtureSettingParts.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <stdexcept>

namespace cimsim {

using nlohmann::json;
using namespace fixturejson;

std::string wwnHex(const simhw::Wwn& w) { return hexBytes(w.data(), w.size()); }
std::string macHex(const simhw::Mac& m) { return hexBytes(m.data(), m.size()); }
std::string macDashed(const simhw::Mac& m) { return hexBytes(m.data(), m.size(), "-"); }
std::string ethernetPortAddress(const simhw::Mac& m) { return macHex(m) + "0000"; }

json cimClasses() {
  json deviceKeys = {"SystemCreationClassName", "SystemName", "CreationClassName", "DeviceID"};
  json serviceKeys = {"SystemCreationClassName", "SystemName", "CreationClassName", "Name"};
  json instanceKey = {"InstanceID"};
  json c = json::array();
  c.push_back(klass("CIM_ManagedElement", "", json::array(),
                    {{"Caption", "string"}, {"Description", "string"}, {"ElementName", "string"}}));
  c.push_back(klass("CIM_ManagedSystemElement", "CIM_ManagedElement", json::array(), {{"Name", "string"}}));
  c.push_back(klass("CIM_LogicalElement", "CIM_ManagedSystemElement"));
  c.push_back(klass("CIM_LogicalDevice", "CIM_LogicalElement", deviceKeys,
                    {{"SystemCreationClassName", "string"}, {"SystemName", "string"}, {"CreationClassName", "string"},
                     {"DeviceID", "string"}, {"IdentifyingDescriptions", "string[]"},
                     {"OtherIdentifyingInfo", "string[]"}}));
  c.push_back(klass("CIM_LogicalPort", "CIM_LogicalDevice", json::array(),
                    {{"Speed", "uint64"}, {"MaxSpeed", "uint64"}, {"PortType", "uint16"}}));
  c.push_back(klass("CIM_NetworkPort", "CIM_LogicalPort", json::array(),
                    {{"PermanentAddress", "string"}, {"PortNumber", "uint16"}, {"LinkTechnology", "uint16"}}));
  c.push_back(klass("CIM_FCPort", "CIM_NetworkPort"));
  c.push_back(klass("REDIVU_FCPort", "CIM_FCPort", json::array(),
                    {{"FWDownloadStatus", "uint16"}, {"BootBiosStatus", "uint32"}}));
  c.push_back(klass("VIVOVUZ_FCPort", "CIM_FCPort"));
  c.push_back(klass("CIM_EthernetPort", "CIM_NetworkPort"));
  c.push_back(klass("VIVOVUZ_EthernetPort", "CIM_EthernetPort", json::array(), {{"SRIOVState", "uint16"}}));
  // Ethernet functions that are down are no logical ports.
  c.push_back(klass("VIVOVUZ_DownEthernetPort", "CIM_LogicalDevice"));
  c.push_back(klass("VIVOVUZ_NICLogicalDevice", "CIM_LogicalDevice", json::array(),
                    {{"MACAddress", "string"}, {"VLanId", "uint32"}, {"TransmitRate", "string"},
                     {"LinkStatus", "uint32"}}));
  c.push_back(klass("CIM_Controller", "CIM_LogicalDevice"));
  c.push_back(klass("CIM_PortController", "CIM_Controller", json::array(), {{"ControllerType", "uint16"}}));
  c.push_back(klass("VIVOVUZ_PortController", "CIM_PortController"));
  c.push_back(klass("CIM_PCIDevice", "CIM_Controller", json::array(),
                    {{"VendorID", "uint16"}, {"SubVendorID", "uint16"}, {"SubSystemID", "uint16"},
                     {"RevisionID", "uint8"}, {"BusNumber", "uint8"}, {"DeviceNumber", "uint8"},
                     {"FunctionNumber", "uint8"}}));
  c.push_back(klass("REDIVU_PCIDEVICE", "CIM_PCIDevice"));
  c.push_back(klass("VIVOVUZ_PciDevice", "CIM_PCIDevice"));
  c.push_back(association("CIM_ControlledBy", "", "Antecedent", "Dependent"));
  c.push_back(association("CIM_ConcreteIdentity", "", "SystemElement", "SameElement"));
  c.push_back(klass("VIVOVUZ_ConcreteIdentity", "CIM_ConcreteIdentity"));
  c.push_back(klass("CIM_StorageExtent", "CIM_LogicalDevice", json::array(),
                    {{"BlockSize", "uint64"}, {"NumberOfBlocks", "uint64"}}));
  c.push_back(klass("CIM_LogicalDisk", "CIM_StorageExtent"));
  c.push_back(klass("REDIVU_LogicalDisk", "CIM_LogicalDisk", json::array(), {{"MaskingState", "uint8"}}));
  c.push_back(klass("VIVOVUZ_LogicalDisk", "CIM_LogicalDisk", json::array(), {{"MaskingState", "uint8"}}));
  c.push_back(klass("CIM_ProtocolEndpoint", "CIM_LogicalElement", serviceKeys,
                    {{"SystemCreationClassName", "string"}, {"SystemName", "string"}, {"CreationClassName", "string"}}));
  c.push_back(klass("CIM_SCSIProtocolEndpoint", "CIM_ProtocolEndpoint", json::array(),
                    {{"FCID", "uint64"}, {"SCSIBusNumber", "uint32"}, {"SCSITargetNumber", "uint32"},
                     {"TargetWWNN", "string"}, {"IdentifyingDescriptions", "string[]"},
                     {"OtherIdentifyingInfo", "string[]"}}));
  c.push_back(klass("REDIVU_SCSIProtocolEndpoint", "CIM_SCSIProtocolEndpoint"));
  c.push_back(klass("VIVOVUZ_SCSIProtocolEndpoint", "CIM_SCSIProtocolEndpoint"));
  c.push_back(klass("CIM_PhysicalElement", "CIM_ManagedSystemElement", {"CreationClassName", "Tag"},
                    {{"CreationClassName", "string"}, {"Tag", "string"}, {"SerialNumber", "string"},
                     {"Model", "string"}, {"Manufacturer", "string"}, {"PartNumber", "string"},
                     {"Version", "string"}}));
  c.push_back(klass("CIM_PhysicalPackage", "CIM_PhysicalElement"));
  c.push_back(klass("REDIVU_PhysicalPackage", "CIM_PhysicalPackage"));
  c.push_back(klass("VIVOVUZ_PhysicalPackage", "CIM_PhysicalPackage"));
  json cardIds = {{"ModelID", "uint32"}, {"DeviceID", "uint32"}, {"VendorSpecID", "uint32"}};
  c.push_back(klass("CIM_Card", "CIM_PhysicalPackage"));
  json fcCard = cardIds;
  fcCard["KVTSerialNumber"] = "string";
  c.push_back(klass("REDIVU_Card", "CIM_Card", json::array(), fcCard));
  json dovaCard = cardIds;
  dovaCard["KvtSerialNumber"] = "string";
  dovaCard["OtherIdentifyingInfo"] = "string";
  c.push_back(klass("VIVOVUZ_Card", "CIM_Card", json::array(), dovaCard));
  c.push_back(klass("CIM_PhysicalComponent", "CIM_PhysicalElement"));
  c.push_back(klass("CIM_Chip", "CIM_PhysicalComponent"));
  c.push_back(klass("REDIVU_Chip", "CIM_Chip", json::array(), cardIds));
  c.push_back(klass("VIVOVUZ_Chip", "CIM_Chip", json::array(), cardIds));
  json transceiver = {{"Identifier", "uint8"}, {"Connector", "uint8"}, {"WaveLength", "uint16"}};
  c.push_back(klass("REDIVU_Transceiver", "CIM_PhysicalComponent", json::array(), transceiver));
  c.push_back(klass("VIVOVUZ_Transceiver", "CIM_PhysicalComponent", json::array(), transceiver));
  c.push_back(association("CIM_Realizes", "", "Antecedent", "Dependent"));
  c.push_back(klass("REDIVU_Realizes", "CIM_Realizes"));
  c.push_back(klass("VIVOVUZ_Realizes", "CIM_Realizes"));
  c.push_back(klass("CIM_SoftwareIdentity", "CIM_LogicalElement", instanceKey,
                    {{"InstanceID", "string"}, {"MajorVersion", "uint16"}, {"MinorVersion", "uint16"},
                     {"RevisionNumber", "uint16"}, {"BuildNumber", "uint16"}, {"VersionString", "string"},
                     {"IdentityInfoType", "string[]"}, {"IdentityInfoValue", "string[]"}}));
  c.push_back(klass("REDIVU_SoftwareIdentity", "CIM_SoftwareIdentity"));
  c.push_back(klass("VIVOVUZ_SoftwareIdentity", "CIM_SoftwareIdentity"));
  c.push_back(klass("VMWARE_HypervisorSoftwareIdentity", "CIM_SoftwareIdentity"));
  c.push_back(klass("REDIVU_DiagnosticIdentity", "CIM_SoftwareIdentity"));
  c.push_back(klass("VIVOVUZ_DiagnosticIdentity", "CIM_SoftwareIdentity"));
  c.push_back(klass("VIVOVUZ_FlashImageSoftwareIdentity", "CIM_SoftwareIdentity", json::array(),
                    {{"NCSIVersion", "string"}, {"FCOEUniversalVersion", "string"}, {"UEFI_BIOSVersion", "string"},
                     {"PXE_BIOSVersion", "string"}, {"PCI_Express_LinkSpeed", "string"},
                     {"PCI_Express_BusWidth", "string"}}));
  json vpd = {{"InstanceID", "string"}, {"ProductName", "string"}, {"PartNumber", "string"},
              {"VPDSerialNumber", "string"}, {"VPDTags", "string[]"}, {"VPDTagValues", "string[]"}};
  c.push_back(klass("REDIVU_VitalProductData", "CIM_ManagedElement", instanceKey, vpd));
  c.push_back(klass("VIVOVUZ_VitalProductData", "CIM_ManagedElement", instanceKey, vpd));
  json fru = {{"InstanceID", "string"}, {"ProductName", "string"}, {"SerialNumber", "string"},
              {"PartNumber", "string"}, {"Manufacturer", "string"}, {"FRUNumber", "string"},
              {"Date", "string"}, {"UUID", "string"}, {"CardFunction", "uint32"},
              {"RevisionID", "uint32"}, {"FRUFirmwareDetail", "string"}};
  c.push_back(klass("REDIVU_FRUVitalProductData", "CIM_ManagedElement", instanceKey, fru));
  c.push_back(klass("VIVOVUZ_FRUVitalProductData", "CIM_ManagedElement", instanceKey, fru));
  c.push_back(klass("CIM_SettingData", "CIM_ManagedElement", instanceKey,
                    {{"InstanceID", "string"}, {"BootMethod", "string"}, {"AvailableMethods", "string"},
                     {"Value", "uint32"}}));
  c.push_back(klass("VIVOVUZ_VLANEndpointSettingData", "CIM_SettingData", json::array(), {{"AccessVLAN", "uint16"}}));
  c.push_back(klass("CIM_System", "CIM_LogicalElement", {"CreationClassName", "Name"},
                    {{"CreationClassName", "string"}}));
  c.push_back(klass("CIM_ComputerSystem", "CIM_System"));
  c.push_back(klass("CIM_UnitaryComputerSystem", "CIM_ComputerSystem"));
  c.push_back(klass("OMC_UnitaryComputersystem", "CIM_UnitaryComputerSystem"));
  c.push_back(klass("CIM_Service", "CIM_LogicalElement", serviceKeys,
                    {{"SystemCreationClassName", "string"}, {"SystemName", "string"}, {"CreationClassName", "string"}}));
  c.push_back(klass("CIM_SoftwareInstallationService", "CIM_Service"));
  json redivuInstall = klass("REDIVU_SoftwareInstallationService", "CIM_SoftwareInstallationService");
  redivuInstall["methods"] = {{"Resethba", targetMethod()}};
  c.push_back(redivuInstall);
  json install = klass("REDIVU_FCSoftwareInstallationService", "REDIVU_SoftwareInstallationService");
  // Installing an image: a job with its record, and the port's download
  // status set to done.
  json job = {{"id", "fwjob"},
             {"class", "REDIVU_ConcreteJob"},
             {"properties", {{"InstanceID", "REDIVU:FWJob:1"}, {"JobState", u16(7)}}}};
  json setStatus = {{"set", "param:Target"}, {"property", "FWDownloadStatus"}, {"value", u16(2)}};
  json createJob = {{"create", job}};
  json installFromUri = {{"returnType", "uint32"},
                         {"return", 0},
                         {"in", json::array({json::array({"URI", "string"}), json::array({"Target", "reference"})})},
                         {"out", {{"Job", refTo("fwjob")}}},
                         {"effects", json::array({setStatus, createJob})}};
  install["methods"] = {{"InstallFromURI", installFromUri}};
  c.push_back(install);
  // SR-IOV switched on the port the Target names; the converged reset.
  json dovaInstall = klass("VIVOVUZ_SoftwareInstallationService", "CIM_SoftwareInstallationService");
  json sriovState = {{"set", "param:Target"}, {"property", "SRIOVState"}};
  json sriovOn = sriovState, sriovOff = sriovState;
  sriovOn["value"] = u16(1);
  sriovOn["if"] = {{"EnableState", true}};
  sriovOff["value"] = u16(0);
  sriovOff["if"] = {{"EnableState", false}};
  json setSriov = {{"returnType", "uint32"},
                   {"return", 0},
                   {"in", json::array({json::array({"EnableState", "boolean"}), json::array({"Target", "reference"})})},
                   {"effects", json::array({sriovOn, sriovOff})}};
  dovaInstall["methods"] = {{"SetSRIOVState", setSriov}, {"Reset", targetMethod()}};
  c.push_back(dovaInstall);
  // The boot BIOS of the port the Target names: read, switched on or off.
  c.push_back(klass("CIM_BootService", "CIM_Service"));
  json fcBoot = klass("REDIVU_BootBIOSService", "CIM_BootService");
  json getStatus = targetMethod();
  getStatus["out"] = {{"nBootBIOSStatus", u32(0)}};
  fcBoot["methods"] = {{"GetBootBIOSStatus", getStatus},
                       {"EnableBootBIOS", targetMethod("BootBiosStatus", u32(1))},
                       {"DisableBootBIOS", targetMethod("BootBiosStatus", u32(0))}};
  c.push_back(fcBoot);
  json dovaBoot = klass("VIVOVUZ_BootBIOSService", "CIM_BootService");
  dovaBoot["methods"] = {{"EnableBootBIOS", targetMethod("BootBiosStatus", u32(1))},
                         {"DisableBootBIOS", targetMethod("BootBiosStatus", u32(0))}};
  c.push_back(dovaBoot);
  c.push_back(klass("CIM_ConcreteJob", "CIM_LogicalElement", {"InstanceID"},
                    {{"InstanceID", "string"}, {"JobState", "uint16"}}));
  c.push_back(klass("REDIVU_ConcreteJob", "CIM_ConcreteJob"));
  fixtureparts::appendClasses(c);
  settingparts::appendClasses(c);
  maintparts::appendClasses(c);
  convergedparts::appendClasses(c);
  return c;
}

namespace {

std::string padded(std::string text, size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

}  // namespace

json fixtureFromLab(const simhw::Lab& lab, const HostProfile& p) {
  json instances = json::array();
  auto add = [&](const std::string& cls, json props, const std::string& id = "") {
    json i = {{"class", cls}, {"properties", props}};
    if (!id.empty()) i["id"] = id;
    instances.push_back(i);
  };
  auto associate = [&](const std::string& cls, const char* one, const std::string& a, const char* other,
                       const std::string& b) { add(cls, {{one, refTo(a)}, {other, refTo(b)}}); };
  instances.push_back({{"id", "system"},
                       {"class", "OMC_UnitaryComputersystem"},
                       {"namespace", "root/cimv2"},
                       {"properties",
                        {{"CreationClassName", "OMC_UnitaryComputersystem"},
                         {"Name", p.hostName},
                         {"ElementName", p.hostName}}}});
  instances.push_back({{"class", "VMWARE_HypervisorSoftwareIdentity"},
                       {"namespace", "root/cimv2"},
                       {"properties", {{"InstanceID", p.hypervisorVersion}, {"VersionString", p.hypervisorVersion}}}});
  bool converged = false;
  for (const simhw::Adapter& a : lab.adapters) converged = converged || a.kind == simhw::AdapterKind::Converged;
  std::string identityClass = converged ? "VIVOVUZ_SoftwareIdentity" : "REDIVU_SoftwareIdentity";
  add(identityClass,
      {{"InstanceID", converged ? "VIVOVUZ:Korvat CMPI DOVA Provider" : "REDIVU:Korvat CMPI HBA Provider"},
       {"MajorVersion", u16(p.providerMajor)},
       {"MinorVersion", u16(p.providerMinor)},
       {"RevisionNumber", u16(p.providerRevision)},
       {"BuildNumber", u16(p.providerBuild)},
       {"VersionString", std::to_string(p.providerMajor) + "." + std::to_string(p.providerMinor) + "." +
                             std::to_string(p.providerRevision) + "." + std::to_string(p.providerBuild)}});
  if (!lab.adapters.empty()) {
    // The provider's driver: the first FCoE function's on a converged host.
    const simhw::Function* first = &lab.adapters[0].ports.at(0).functions.at(0);
    if (converged)
      for (const simhw::Adapter& a : lab.adapters)
        for (const simhw::Port& port : a.ports)
          for (const simhw::Function& f : port.functions)
            if (f.kind == simhw::FunctionKind::Fcoe && first->kind != simhw::FunctionKind::Fcoe) first = &f;
    std::string driver = converged ? "gnfcoe" : first->driver;
    auto driverIdentity = [&](const std::string& cls, const std::string& kind, const simhw::Function& f,
                              const std::string& name) {
      add(cls, {{"InstanceID", kind + name},
                {"ElementName", name + " v" + f.driverVersion},
                {"VersionString", f.driverVersion},
                {"IdentityInfoType", strings({"KORVAT:GNFC_DRIVER_TYPE"})},
                {"IdentityInfoValue", strings({std::to_string(p.driverType)})}});
    };
    driverIdentity(identityClass, converged ? "VIVOVUZ:FCoE: Driver " : "REDIVU:HBA: Driver ", *first, driver);
    // A host with FC adapters beside converged ones has the FC provider's
    // driver too (its first FC function's), among the FC identities.
    if (converged) {
      const simhw::Function* fcFirst = nullptr;
      for (const simhw::Adapter& a : lab.adapters)
        if (a.kind == simhw::AdapterKind::Fc && !fcFirst) fcFirst = &a.ports.at(0).functions.at(0);
      if (fcFirst) driverIdentity("REDIVU_SoftwareIdentity", "REDIVU:HBA: Driver ", *fcFirst, fcFirst->driver);
    }
  }
  add("REDIVU_FCSoftwareInstallationService", service(p, "REDIVU_FCSoftwareInstallationService"));
  add("REDIVU_BootBIOSService", service(p, "REDIVU_BootBIOSService"));
  if (converged) {
    add("VIVOVUZ_SoftwareInstallationService", service(p, "VIVOVUZ_SoftwareInstallationService"));
    add("VIVOVUZ_BootBIOSService", service(p, "VIVOVUZ_BootBIOSService"));
  }
  bool fcAdapters = false;
  for (const simhw::Adapter& a : lab.adapters) fcAdapters = fcAdapters || a.kind != simhw::AdapterKind::Converged;
  fixtureparts::appendHost(instances, p, converged, fcAdapters);

  auto identity = [&](const simhw::Adapter& a) {
    return json{{"IdentifyingDescriptions", strings(identityKeys())},
                {"OtherIdentifyingInfo", strings({a.serial, a.serial, a.serial})}};
  };
  auto addPort = [&](json& port, const std::string& packageId, const std::string& realizesClass) {
    std::string id = port["id"].get<std::string>();
    instances.push_back(port);
    associate(realizesClass, "Antecedent", packageId, "Dependent", id);
  };
  // The PCI device of a function, named by its port's text.
  auto pciDevice = [&](const std::string& cls, const std::string& portText, const simhw::Function& f,
                       const simhw::Adapter& a, const std::string& id) {
    json props = device(p, cls, portText + ":0x" + hex4(f.ids.deviceId));
    props.update({{"VendorID", u16(f.ids.vendorId)},
                  {"SubVendorID", u16(f.ids.subsystemVendorId)},
                  {"SubSystemID", u16(f.ids.subsystemId)},
                  {"RevisionID", u8(f.ids.revision)},
                  {"BusNumber", u8(a.bus)},
                  {"DeviceNumber", u8(a.device)},
                  {"FunctionNumber", u8(static_cast<unsigned>(std::max(f.pciFunction, 0)))}});
    add(cls, props, id);
  };
  auto transceiver = [&](const std::string& cls, const std::string& name) {
    add(cls, {{"CreationClassName", cls},
              {"Tag", name},
              {"Name", name},
              {"Identifier", u8(3)},
              {"Connector", u8(7)},
              {"WaveLength", u16(850)},
              {"Manufacturer", "Korvat"},
              {"PartNumber", "KVT-SFP"},
              {"SerialNumber", "T" + name}});
  };

  int portCounter = 0;
  for (const simhw::Adapter& a : lab.adapters) {
    bool fc = a.kind == simhw::AdapterKind::Fc;
    const std::string maker = fc ? "REDIVU_" : "VIVOVUZ_";
    const std::string idPrefix = fc ? "REDIVU:" : "VIVOVUZ:";
    std::string packageId = "package-" + a.id;
    std::string packageClass = maker + "PhysicalPackage";
    std::string packageTag = a.serial;
    if (p.packageTagsNamePorts)
      for (const simhw::Port& port : a.ports)
        for (const simhw::Function& f : port.functions)
          if (f.kind == simhw::FunctionKind::Fc) packageTag += ":" + wwnHex(f.fc.wwnn);
    add(packageClass,
        {{"CreationClassName", packageClass},
         {"Tag", packageTag},
         {"SerialNumber", a.serial},
         {"Model", a.model},
         {"Manufacturer", a.manufacturer},
         {"ElementName", a.modelDescription}},
        packageId);
    // The card and its chip (the chip's own identity numbers are the
    // chip's; the card's are what the methods copy onto it).
    const simhw::PciIds& ids = a.ports.at(0).functions.at(0).ids;
    json card = {{"CreationClassName", maker + "Card"},
                 {"Tag", a.serial},
                 {"SerialNumber", a.serial},
                 {"Model", a.model},
                 {"Manufacturer", a.manufacturer},
                 {"Description", a.modelDescription},
                 {"Version", a.hardwareVersion},
                 {"ModelID", u32(ids.subsystemId)},
                 {"DeviceID", u32(ids.deviceId)},
                 {"VendorSpecID", u32(ids.vendorId)}};
    if (fc) {
      card["KVTSerialNumber"] = a.serial;
    } else {
      card["KvtSerialNumber"] = a.serial;
      card["OtherIdentifyingInfo"] = a.serial;
    }
    add(maker + "Card", card);
    add(maker + "Chip", {{"CreationClassName", maker + "Chip"},
                         {"Tag", a.serial},
                         {"SerialNumber", a.serial},
                         {"Description", "ASIC"},
                         {"Version", "chip"},
                         {"ModelID", u32(0)},
                         {"DeviceID", u32(0)},
                         {"VendorSpecID", u32(0)}});
    // The FRU values the adapter's EEPROM holds on that host (one source).
    const simhw::FruValues fru = simhw::fruValues(a);
    add(maker + "FRUVitalProductData", {{"InstanceID", idPrefix + "FRU:" + a.serial},
                                        {"ProductName", a.modelDescription},
                                        {"SerialNumber", a.serial},
                                        {"PartNumber", a.model},
                                        {"Manufacturer", fru.manufacturerId},
                                        {"FRUNumber", fru.number},
                                        {"Date", fru.date},
                                        {"UUID", hexBytes(fru.uuid.data(), fru.uuid.size())},
                                        {"CardFunction", u32(fru.cardFunction)},
                                        {"RevisionID", u32(fru.revisionId)},
                                        {"FRUFirmwareDetail", fru.firmware}});
    add(maker + "DiagnosticIdentity", {{"InstanceID", idPrefix + "Diagnostics:" + a.serial},
                                       {"MajorVersion", u16(1)},
                                       {"MinorVersion", u16(4)}});
    // The adapter's VPD keywords as the board holds them (none: PN and V2
    // the model, SN the serial): PN, SN and V0-V5 in their own fields, the
    // others as tags.
    auto vpd = [&](const std::string& portText) {
      json props = {{"InstanceID", idPrefix + "VPD:" + portText},
                    {"ProductName", a.vpdIdentifier.empty() ? a.modelDescription : a.vpdIdentifier},
                    {"PartNumber", a.model},
                    {"VPDSerialNumber", a.serial}};
      std::vector<std::pair<std::string, std::string>> keywords = a.vpdKeywords;
      if (keywords.empty()) keywords = {{"PN", a.model}, {"SN", a.serial}, {"V2", a.model}};
      std::vector<std::string> tags, values;
      for (const auto& [keyword, value] : keywords) {
        if (keyword == "PN") {
          props["PartNumber"] = value;
        } else if (keyword == "SN") {
          props["VPDSerialNumber"] = value;
        } else if (keyword.size() == 2 && keyword[0] == 'V' && keyword[1] >= '0' && keyword[1] <= '5') {
          props["FieldV" + keyword.substr(1)] = value;
        } else {
          tags.push_back(keyword);
          values.push_back(value);
        }
      }
      props["VPDTags"] = strings(tags);
      props["VPDTagValues"] = strings(values);
      add(maker + "VitalProductData", props);
    };
    for (const simhw::Port& port : a.ports) {
      int sriov = 0;
      std::string controllerId;
      if (!fc) {
        controllerId = "controller-" + a.id + "-" + std::to_string(port.number);
        add("VIVOVUZ_PortController", device(p, "VIVOVUZ_PortController", a.serial + ":" + std::to_string(port.number)),
            controllerId);
      }
      for (const simhw::Function& f : port.functions) {
        std::string id = "port" + std::to_string(portCounter++);
        json props = identity(a);
        // A converged function names its PCI place itself.
        if (!fc)
          props.update({{"PCIBusNumber", u32(a.bus)},
                        {"Generation", u64(static_cast<unsigned>(std::max(f.pciFunction, 0)))}});
        std::string cls;
        if (f.kind == simhw::FunctionKind::Fc || f.kind == simhw::FunctionKind::Fcoe) {
          cls = f.kind == simhw::FunctionKind::Fc ? "REDIVU_FCPort" : "VIVOVUZ_FCPort";
          std::string wwpn = wwnHex(f.fc.wwpn);
          props.update(device(p, cls, wwpn));
          uint32_t maxGb = 0;
          for (uint32_t s : f.fc.supportedSpeedsGb) maxGb = std::max(maxGb, s);
          props.update({{"PermanentAddress", wwpn},
                        {"Name", wwnHex(f.fc.wwnn)},
                        {"ElementName", "Port " + std::to_string(port.number)},
                        {"PortNumber", u16(port.number)},
                        {"Speed", u64(f.fc.linkUp ? f.fc.speedGb * 1000000000ull : 0)},
                        {"MaxSpeed", u64(maxGb * 1000000000ull)},
                        {"PortType", u16(10)}});
          if (cls == "REDIVU_FCPort") {
            props["FWDownloadStatus"] = u32(0);
            // Port 0 publishes its boot BIOS state; the others answer
            // through the boot BIOS service.
            if (port.number == 0) props["BootBiosStatus"] = u32(1);
          }
          props["IdentifyingDescriptions"]["string[]"].push_back("NodeWWN");
          props["OtherIdentifyingInfo"]["string[]"].push_back(wwnHex(f.fc.wwnn));
          // The IEEE address: the port WWN's last six bytes.
          props["IdentifyingDescriptions"]["string[]"].push_back("KORVAT:IEEE_ADDRESS");
          props["OtherIdentifyingInfo"]["string[]"].push_back(wwpn.substr(4));
          if (cls == "REDIVU_FCPort") {
            // The running firmware: an SLI-4 board's version, the overlay
            // an older board runs.
            const uint32_t sli = f.driverInfo.sliMode;
            props["OperationalFirmware"] = sli >= 4 ? a.firmwareVersion : "SLI-" + std::to_string(sli) + " Overlay";
          }
          json inst = {{"id", id}, {"class", cls}, {"properties", props}};
          addPort(inst, packageId, fc ? "REDIVU_Realizes" : "VIVOVUZ_Realizes");
          fixtureparts::appendFcPort(instances, a, port, f, id);
          pciDevice(fc ? "REDIVU_PCIDEVICE" : "VIVOVUZ_PciDevice", wwpn, f, a, "pci-" + id);
          if (fc) {
            vpd(wwpn);
            transceiver("REDIVU_Transceiver", wwpn);
          } else {
            vpd(wwpn);
            associate("CIM_ControlledBy", "Antecedent", controllerId, "Dependent", id);
          }
          std::string endpointClass = fc ? "REDIVU_SCSIProtocolEndpoint" : "VIVOVUZ_SCSIProtocolEndpoint";
          std::string diskClass = fc ? "REDIVU_LogicalDisk" : "VIVOVUZ_LogicalDisk";
          for (const simhw::Target& t : f.fc.targets) {
            std::string target = wwnHex(t.wwpn);
            instances.push_back({{"class", endpointClass},
                                 {"properties",
                                  {{"SystemCreationClassName", "OMC_UnitaryComputerSystem"},
                                   {"SystemName", p.hostName},
                                   {"CreationClassName", endpointClass},
                                   {"Name", wwpn + ":" + target},
                                   {"TargetWWNN", wwnHex(t.wwnn)},
                                   {"FCID", u64(t.portId)},
                                   {"SCSIBusNumber", u32(0)},
                                   {"SCSITargetNumber", u32(t.scsiTarget)},
                                   {"IdentifyingDescriptions", strings({"OS Device Name"})},
                                   {"OtherIdentifyingInfo", strings({"vmhba" + std::to_string(f.scsiPort)})}}}});
            for (const simhw::Lun& l : t.luns) {
              json disk = device(p, diskClass, fixtureparts::diskDeviceId(wwpn, target, l.lun));
              disk.update({{"MaskingState", u8(0)},
                           {"BlockSize", u64(l.blockSize)},
                           {"NumberOfBlocks", u64(l.blocks)},
                           {"ElementName", l.vendor + " " + l.product},
                           // The INQUIRY texts as the disk gives them,
                           // blank-padded to their widths.
                           {"Description", padded(l.vendor, 8) + " " + padded(l.product, 16) + " Revision " +
                                               padded(l.revision, 4) + " Serial " + target + "-" +
                                               std::to_string(l.lun)},
                           {"DeviceType", u16(l.deviceType)}});
              instances.push_back({{"class", diskClass}, {"properties", disk}});
            }
          }
        } else {
          cls = "VIVOVUZ_EthernetPort";
          bool iscsi = f.kind == simhw::FunctionKind::Iscsi;
          std::string address = ethernetPortAddress(f.mac);
          props.update(device(p, cls, address));
          props.update({{"PermanentAddress", macHex(f.mac)},
                        {"Name", iscsi ? "iscsi" : "nic"},
                        {"Description", iscsi ? "iSCSI function" : "NIC function"},
                        {"ElementName", "Port " + std::to_string(port.number)},
                        {"PortNumber", u16(port.number)},
                        {"Speed", u64(10000000000ull)},
                        {"MaxSpeed", u64(10000000000ull)},
                        {"SRIOVState", u16(iscsi ? 0 : 1)}});
          json inst = {{"id", id}, {"class", cls}, {"properties", props}};
          addPort(inst, packageId, "VIVOVUZ_Realizes");
          associate("CIM_ControlledBy", "Antecedent", controllerId, "Dependent", id);
          vpd(address);
          // The NIC's PCI device is found through its identity, not by name.
          pciDevice("VIVOVUZ_PciDevice", "PCI " + a.serial + " " + std::to_string(f.pciFunction), f, a, "pci-" + id);
          associate("VIVOVUZ_ConcreteIdentity", "SystemElement", "pci-" + id, "SameElement", id);
          if (!iscsi) {
            fixtureparts::appendNicPort(instances, address);
            transceiver("VIVOVUZ_Transceiver", address);
            add("CIM_SettingData", {{"InstanceID", "KVT:NICNetworkboot:" + address},
                                    {"BootMethod", "PXE"},
                                    {"AvailableMethods", "PXE"},
                                    {"Value", u32(1)}});
            add("VIVOVUZ_FlashImageSoftwareIdentity", {{"InstanceID", "VIVOVUZ:" + macDashed(f.mac)},
                                                       {"NCSIVersion", a.firmwareVersion},
                                                       {"FCOEUniversalVersion", a.bootVersion},
                                                       {"UEFI_BIOSVersion", a.bootVersion},
                                                       {"PXE_BIOSVersion", a.bootVersion},
                                                       {"PCI_Express_LinkSpeed", "8.0 GT/s"},
                                                       {"PCI_Express_BusWidth", "x8"}});
            // Two virtual functions of the NIC function: same serial, MACs
            // of their own, each with its NIC logical device and VLAN
            // endpoint settings.
            for (int vf = 0; vf < 2; ++vf) {
              simhw::Mac vfMac = f.mac;
              vfMac[0] = 0x02;
              vfMac[5] = static_cast<uint8_t>(vfMac[5] + 0x10 + vf + 2 * sriov);
              json vp = identity(a);
              vp.update(device(p, cls, ethernetPortAddress(vfMac)));
              vp.update({{"Name", "nic"},
                         {"Description", "SRIOV"},
                         {"ElementName", "Port " + std::to_string(port.number) + " VF " + std::to_string(vf)},
                         {"PortNumber", u16(port.number)},
                         {"SRIOVState", u16(1)}});
              json vinst = {{"id", "port" + std::to_string(portCounter++)}, {"class", cls}, {"properties", vp}};
              addPort(vinst, packageId, "VIVOVUZ_Realizes");
              json logical = device(p, "VIVOVUZ_NICLogicalDevice", macHex(vfMac));
              logical.update({{"OtherIdentifyingInfo", macDashed(f.mac)},
                              {"MACAddress", macHex(vfMac)},
                              {"VLanId", u32(0)},
                              {"TransmitRate", "10 Gb"},
                              {"LinkStatus", u32(1)}});
              add("VIVOVUZ_NICLogicalDevice", logical);
              add("VIVOVUZ_VLANEndpointSettingData",
                  {{"InstanceID", "KVT:VLANEndpointSettingData DOVA:" + a.serial + ":VNIC:" + macDashed(vfMac) + ":0"},
                   {"AccessVLAN", u16(0)}});
            }
            ++sriov;
          }
        }
      }
    }
    // After the NICs' own: the images named by the adapter's serial (and
    // sub-adapter).
    if (!fc) {
      fixtureparts::appendConvergedAdapter(instances, a);
      add("VIVOVUZ_FlashImageSoftwareIdentity", {{"InstanceID", "VIVOVUZ:" + a.serial + ":1"},
                                                 {"NCSIVersion", a.firmwareVersion},
                                                 {"UEFI_BIOSVersion", a.bootVersion}});
      add("VIVOVUZ_FlashImageSoftwareIdentity", {{"InstanceID", "VIVOVUZ:" + a.serial},
                                                 {"NCSIVersion", a.firmwareVersion},
                                                 {"UEFI_BIOSVersion", a.bootVersion}});
    }
  }
  fixtureparts::appendWrapperData(instances, lab);
  // An older provider lacks some classes altogether.
  json classes = cimClasses();
  if (!p.missingClasses.empty()) {
    const std::set<std::string> missing(p.missingClasses.begin(), p.missingClasses.end());
    json kept = json::array();
    for (const json& c : classes)
      if (!missing.count(c.at("name").get<std::string>())) kept.push_back(c);
    classes = kept;
    json present = json::array();
    for (const json& i : instances)
      if (!missing.count(i.at("class").get<std::string>())) present.push_back(i);
    instances = present;
  }
  json fixture = {{"host", p.hostName},
                 {"namespace", p.providerNamespace},
                 {"namespaces", {p.providerNamespace, "root/cimv2"}},
                 {"users", json::array({{{"user", p.user}, {"password", p.password}}})},
                 {"classes", classes},
                 {"instances", instances}};
  settingparts::completeHost(fixture, lab, p);
  maintparts::completeHost(fixture, lab, p);
  convergedparts::completeHost(fixture, lab, p);
  return fixture;
}

const char* baseHostName(BaseHost host) {
  switch (host) {
    case BaseHost::Fc: return "fc";
    case BaseHost::OlderFc: return "olderfc";
    case BaseHost::Converged: return "converged";
    case BaseHost::Bare: return "bare";
  }
  return "?";
}

simhw::Lab baseLab(BaseHost host) {
  switch (host) {
    case BaseHost::Fc:
      return simhw::LabBuilder().fcAdapter("fc0", 0xE200, 2).targets(0, 2, 2).targets(1, 1, 1).build();
    case BaseHost::OlderFc:
      return simhw::LabBuilder().fcAdapter("fc0", 0xF100, 2).targets(0, 1, 2).build();
    case BaseHost::Converged:
      return simhw::LabBuilder().convergedAdapter("cna0", 2).targets(0, 1, 1).build();
    case BaseHost::Bare:
      break;
  }
  return simhw::LabBuilder().build();
}

std::vector<FeatureListPort> featureListPorts(const simhw::Lab& lab) {
  std::vector<FeatureListPort> ports;
  for (const simhw::Adapter& a : lab.adapters)
    for (const simhw::Port& p : a.ports)
      for (const simhw::Function& f : p.functions) {
        FeatureListPort port;
        if (f.kind == simhw::FunctionKind::Fc || f.kind == simhw::FunctionKind::Fcoe) {
          port.name = f.fc.wwpn;
          port.deviceId = wwnHex(f.fc.wwpn);
        } else if (f.kind == simhw::FunctionKind::Nic) {
          std::copy(f.mac.begin(), f.mac.end(), port.name.begin());
          port.deviceId = ethernetPortAddress(f.mac);
        } else {
          continue;
        }
        ports.push_back(port);
      }
  return ports;
}

json baseFixture(BaseHost host, const std::string& user, const std::string& password) {
  return fixtureFromLab(baseLab(host), baseProfile(host, user, password));
}

HostProfile baseProfile(BaseHost host, const std::string& user, const std::string& password) {
  HostProfile p;
  p.hostName = std::string(baseHostName(host)) + "-host";
  p.user = user;
  p.password = password;
  if (host == BaseHost::OlderFc) {
    p.providerMajor = 1;
    p.providerMinor = 2;
    p.providerRevision = 22;
    p.driverType = 8;
    p.missingClasses = {"REDIVU_Card", "REDIVU_Chip", "REDIVU_VitalProductData", "REDIVU_FRUVitalProductData",
                        "REDIVU_DiagnosticIdentity"};
    p.packageTagsNamePorts = true;
  }
  return p;
}

namespace {

json readFixtureFile(const char* name) {
  const std::string file = std::string(KVT_CIMSIM_FIXTURE_DIR) + "/" + name;
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file);
  return json::parse(in);
}

json withUser(json f, const std::string& user, const std::string& password) {
  f["users"] = json::array();
  if (!user.empty()) f["users"].push_back({{"user", user}, {"password", password}});
  return f;
}

}  // namespace

nlohmann::json sessionFixture(SessionHost host, const std::string& user, const std::string& password) {
  const json all = readFixtureFile("session.json");
  const json& h = all.at("hosts").at(host == SessionHost::Session ? "session" : "ethernetOnly");
  json f = {{"host", h.at("host")},
            {"namespace", "root/korvat"},
            {"namespaces", all.at("namespaces")},
            {"classes", all.at("classes")},
            {"instances", h.at("instances")}};
  return withUser(f, user, password);
}

nlohmann::json methodFixture(const std::string& host, const std::string& user, const std::string& password) {
  // The method hosts of each area's file, by name.
  json hosts = readFixtureFile("methods.json").at("hosts");
  hosts.update(readFixtureFile("ports.json").at("hosts"));
  const json& h = hosts.at(host);
  json f = {{"host", h.value("host", host + "-host")},
            {"namespace", "root/korvat"},
            {"namespaces", {"root/korvat", "root/cimv2"}},
            {"classes", cimClasses()},
            {"instances", h.at("instances")}};
  return withUser(f, user, password);
}

}  // namespace cimsim
