#include "cimsim/Fixtures.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace cimsim {

using nlohmann::json;

namespace {

json klass(const char* name, const char* super, json keys = json::array(), json props = json::object()) {
  json c = {{"name", name}, {"keys", keys}, {"properties", props}};
  if (super && *super) c["superclass"] = super;
  return c;
}

json u16(unsigned v) { return {{"uint16", v}}; }
json u32(unsigned long v) { return {{"uint32", v}}; }
json u64(unsigned long long v) { return {{"uint64", v}}; }
json strings(std::vector<std::string> v) { return {{"string[]", v}}; }
json refTo(const std::string& id) { return {{"reference", "#" + id}}; }

std::string hex(uint64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(v));
  return buf;
}

// The keys of a logical device of the host.
json device(const HostProfile& p, const std::string& cls, const std::string& deviceId) {
  return {{"SystemCreationClassName", "OMC_UnitaryComputerSystem"},
          {"SystemName", p.hostName},
          {"CreationClassName", cls},
          {"DeviceID", deviceId}};
}

// Bytes as upper-case hex digits, 'separator' between them.
std::string hexBytes(const uint8_t* bytes, size_t n, const char* separator = "") {
  std::string out;
  char buf[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
    if (i) out += separator;
    out += buf;
  }
  return out;
}

std::string macHex(const simhw::Mac& m) { return hexBytes(m.data(), m.size()); }

std::vector<std::string> identityKeys() { return {"SerialNumber + Sub-AdapterID", "SerialNumber", "VPD:SERIAL_NUMBER"}; }

}  // namespace

std::string wwnHex(const simhw::Wwn& w) { return hexBytes(w.data(), w.size()); }

std::string macDashed(const simhw::Mac& m) { return hexBytes(m.data(), m.size(), "-"); }

json cimClasses() {
  json deviceKeys = {"SystemCreationClassName", "SystemName", "CreationClassName", "DeviceID"};
  json serviceKeys = {"SystemCreationClassName", "SystemName", "CreationClassName", "Name"};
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
  c.push_back(klass("REDIVU_FCPort", "CIM_FCPort", json::array(), {{"FWDownloadStatus", "uint16"}}));
  c.push_back(klass("VIVOVUZ_FCPort", "CIM_FCPort"));
  c.push_back(klass("CIM_EthernetPort", "CIM_NetworkPort"));
  c.push_back(klass("VIVOVUZ_EthernetPort", "CIM_EthernetPort", json::array(), {{"SRIOVState", "uint16"}}));
  c.push_back(klass("CIM_StorageExtent", "CIM_LogicalDevice", json::array(),
                    {{"BlockSize", "uint64"}, {"NumberOfBlocks", "uint64"}}));
  c.push_back(klass("CIM_LogicalDisk", "CIM_StorageExtent"));
  c.push_back(klass("REDIVU_LogicalDisk", "CIM_LogicalDisk", json::array(), {{"MaskingState", "string"}}));
  c.push_back(klass("VIVOVUZ_LogicalDisk", "CIM_LogicalDisk", json::array(), {{"MaskingState", "string"}}));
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
                     {"Model", "string"}, {"Manufacturer", "string"}}));
  c.push_back(klass("CIM_PhysicalPackage", "CIM_PhysicalElement"));
  c.push_back(klass("REDIVU_PhysicalPackage", "CIM_PhysicalPackage"));
  c.push_back(klass("VIVOVUZ_PhysicalPackage", "CIM_PhysicalPackage"));
  json realizes = klass("CIM_Realizes", "", {"Antecedent", "Dependent"},
                        {{"Antecedent", "reference"}, {"Dependent", "reference"}});
  realizes["association"] = true;
  c.push_back(realizes);
  c.push_back(klass("REDIVU_Realizes", "CIM_Realizes"));
  c.push_back(klass("VIVOVUZ_Realizes", "CIM_Realizes"));
  c.push_back(klass("CIM_SoftwareIdentity", "CIM_LogicalElement", {"InstanceID"},
                    {{"InstanceID", "string"}, {"MajorVersion", "uint16"}, {"MinorVersion", "uint16"},
                     {"RevisionNumber", "uint16"}, {"BuildNumber", "uint16"}, {"VersionString", "string"}}));
  c.push_back(klass("REDIVU_SoftwareIdentity", "CIM_SoftwareIdentity"));
  c.push_back(klass("VIVOVUZ_SoftwareIdentity", "CIM_SoftwareIdentity"));
  c.push_back(klass("CIM_System", "CIM_LogicalElement", {"CreationClassName", "Name"},
                    {{"CreationClassName", "string"}}));
  c.push_back(klass("CIM_ComputerSystem", "CIM_System"));
  c.push_back(klass("CIM_UnitaryComputerSystem", "CIM_ComputerSystem"));
  c.push_back(klass("OMC_UnitaryComputersystem", "CIM_UnitaryComputerSystem"));
  c.push_back(klass("CIM_Service", "CIM_LogicalElement", serviceKeys,
                    {{"SystemCreationClassName", "string"}, {"SystemName", "string"}, {"CreationClassName", "string"}}));
  c.push_back(klass("CIM_SoftwareInstallationService", "CIM_Service"));
  json install = klass("REDIVU_FCSoftwareInstallationService", "CIM_SoftwareInstallationService");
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
  c.push_back(klass("CIM_ConcreteJob", "CIM_LogicalElement", {"InstanceID"},
                    {{"InstanceID", "string"}, {"JobState", "uint16"}}));
  c.push_back(klass("REDIVU_ConcreteJob", "CIM_ConcreteJob"));
  return c;
}

json fixtureFromLab(const simhw::Lab& lab, const HostProfile& p) {
  json instances = json::array();
  instances.push_back({{"id", "system"},
                       {"class", "OMC_UnitaryComputersystem"},
                       {"namespace", "root/cimv2"},
                       {"properties",
                        {{"CreationClassName", "OMC_UnitaryComputersystem"},
                         {"Name", p.hostName},
                         {"ElementName", p.hostName}}}});
  bool converged = false;
  for (const simhw::Adapter& a : lab.adapters) converged = converged || a.kind == simhw::AdapterKind::Converged;
  std::string identityClass = converged ? "VIVOVUZ_SoftwareIdentity" : "REDIVU_SoftwareIdentity";
  instances.push_back({{"class", identityClass},
                       {"properties",
                        {{"InstanceID", converged ? "VIVOVUZ:DOVA Provider" : "REDIVU:Provider"},
                         {"MajorVersion", u16(p.providerMajor)},
                         {"MinorVersion", u16(p.providerMinor)},
                         {"RevisionNumber", u16(p.providerRevision)},
                         {"BuildNumber", u16(p.providerBuild)},
                         {"VersionString", std::to_string(p.providerMajor) + "." + std::to_string(p.providerMinor) +
                                               "." + std::to_string(p.providerRevision) + "." +
                                               std::to_string(p.providerBuild)}}}});
  instances.push_back({{"class", "REDIVU_FCSoftwareInstallationService"},
                       {"properties",
                        {{"SystemCreationClassName", "OMC_UnitaryComputerSystem"},
                         {"SystemName", p.hostName},
                         {"CreationClassName", "REDIVU_FCSoftwareInstallationService"},
                         {"Name", "REDIVU FC Software Installation Service"}}}});

  auto identity = [&](const simhw::Adapter& a) {
    return json{{"IdentifyingDescriptions", strings(identityKeys())},
                {"OtherIdentifyingInfo", strings({a.serial, a.serial, a.serial})}};
  };
  auto addPort = [&](json& port, const std::string& packageId, const std::string& realizesClass) {
    std::string id = port["id"].get<std::string>();
    instances.push_back(port);
    instances.push_back({{"class", realizesClass},
                         {"properties", {{"Antecedent", refTo(packageId)}, {"Dependent", refTo(id)}}}});
  };

  int portCounter = 0;
  for (const simhw::Adapter& a : lab.adapters) {
    bool fc = a.kind == simhw::AdapterKind::Fc;
    std::string packageId = "package-" + a.id;
    std::string packageClass = fc ? "REDIVU_PhysicalPackage" : "VIVOVUZ_PhysicalPackage";
    instances.push_back({{"id", packageId},
                         {"class", packageClass},
                         {"properties",
                          {{"CreationClassName", packageClass},
                           {"Tag", a.serial},
                           {"SerialNumber", a.serial},
                           {"Model", a.model},
                           {"Manufacturer", a.manufacturer},
                           {"ElementName", a.modelDescription}}}});
    for (const simhw::Port& port : a.ports) {
      int sriov = 0;
      for (const simhw::Function& f : port.functions) {
        std::string id = "port" + std::to_string(portCounter++);
        json props = identity(a);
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
          if (cls == "REDIVU_FCPort") props["FWDownloadStatus"] = u16(0);
          json inst = {{"id", id}, {"class", cls}, {"properties", props}};
          addPort(inst, packageId, fc ? "REDIVU_Realizes" : "VIVOVUZ_Realizes");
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
              json disk = device(p, diskClass, wwpn + "_" + target + "_" + hex(l.lun));
              disk.update({{"MaskingState", "0"},
                           {"BlockSize", u64(l.blockSize)},
                           {"NumberOfBlocks", u64(l.blocks)},
                           {"ElementName", l.vendor + " " + l.product}});
              instances.push_back({{"class", diskClass}, {"properties", disk}});
            }
          }
        } else {
          cls = "VIVOVUZ_EthernetPort";
          bool iscsi = f.kind == simhw::FunctionKind::Iscsi;
          std::string mac = macDashed(f.mac);
          props.update(device(p, cls, mac));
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
          if (!iscsi) {
            // Two virtual functions of the NIC function: same serial, MACs
            // of their own.
            for (int vf = 0; vf < 2; ++vf) {
              simhw::Mac vfMac = f.mac;
              vfMac[0] = 0x02;
              vfMac[5] = static_cast<uint8_t>(vfMac[5] + 0x10 + vf + 2 * sriov);
              json vp = identity(a);
              vp.update(device(p, cls, macDashed(vfMac)));
              vp.update({{"Name", "nic"},
                         {"Description", "SRIOV"},
                         {"ElementName", "Port " + std::to_string(port.number) + " VF " + std::to_string(vf)},
                         {"PortNumber", u16(port.number)},
                         {"SRIOVState", u16(1)}});
              json vinst = {{"id", "port" + std::to_string(portCounter++)}, {"class", cls}, {"properties", vp}};
              addPort(vinst, packageId, "VIVOVUZ_Realizes");
            }
            ++sriov;
          }
        }
      }
    }
  }
  return {{"host", p.hostName},
          {"namespace", p.providerNamespace},
          {"namespaces", {p.providerNamespace, "root/cimv2"}},
          {"users", json::array({{{"user", p.user}, {"password", p.password}}})},
          {"classes", cimClasses()},
          {"instances", instances}};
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

json baseFixture(BaseHost host, const std::string& user, const std::string& password) {
  HostProfile p;
  p.hostName = std::string(baseHostName(host)) + "-host";
  p.user = user;
  p.password = password;
  if (host == BaseHost::OlderFc) {
    p.providerMajor = 1;
    p.providerMinor = 2;
    p.providerRevision = 22;
  }
  return fixtureFromLab(baseLab(host), p);
}

nlohmann::json sessionFixture(SessionHost host, const std::string& user, const std::string& password) {
  const std::string file = std::string(KVT_CIMSIM_FIXTURE_DIR) + "/session.json";
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file);
  const json all = json::parse(in);
  const json& h = all.at("hosts").at(host == SessionHost::Session ? "session" : "ethernetOnly");
  json f = {{"host", h.at("host")},
            {"namespace", "root/korvat"},
            {"namespaces", all.at("namespaces")},
            {"classes", all.at("classes")},
            {"instances", h.at("instances")}};
  f["users"] = json::array();
  if (!user.empty()) f["users"].push_back({{"user", user}, {"password", password}});
  return f;
}

}  // namespace cimsim
