#include "FixtureSettingParts.h"

#include <map>
#include <string>

#include "FixtureJson.h"
#include "cimsim/StorageFixtures.h"

namespace cimsim::settingparts {

using namespace fixturejson;

namespace {

std::string lowered(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// The names each kind of ReadWWN answers for a port (by Type; volatile:
// none), in the provider's form for that kind.
struct WwnKind {
  const char* type;
  const char* property;  // the port's properties that hold them
  unsigned status;
};
constexpr WwnKind kWwnKinds[] = {
    {"1", "NonVolatile", 4}, {"2", "FactoryDefault", 0xFFFF}, {"3", "Current", 4}, {"4", "Configured", 6}};

std::string wwnOfKind(const std::string& hex, const std::string& type) {
  if (type == "1") return withColons(lowered(hex));
  if (type == "3") return withColons(hex);
  return hex;
}

// The configured kind's status: a name change waits for a reboot (6), or
// none does (4).
constexpr unsigned kWwnChangePending = 6;
constexpr unsigned kWwnNoChangePending = 4;

// A port's names of each kind, as its properties, and the configured
// kind's status: a host starts as one just booted, with no change pending,
// unless its profile says one is.
void portWwns(json& props, const std::string& wwpn, const std::string& wwnn, bool changePending) {
  props["ConfiguredWWNStatus"] = u16(changePending ? kWwnChangePending : kWwnNoChangePending);
  for (const WwnKind& k : kWwnKinds) {
    props[std::string(k.property) + "WWPN"] = wwnOfKind(wwpn, k.type);
    props[std::string(k.property) + "WWNN"] = wwnOfKind(wwnn, k.type);
  }
}

// The WWN services' answers from the port the Target names: the five kinds
// of ReadWWN by Type (volatile: none, status 9), the capability, a change
// (a non-volatile one becomes the port's non-volatile names, pending) and
// a restore.
void wwnMethods(json& c) {
  json cases = {{"0", {{"out", {{"WWPN", "0000000000000000"}, {"WWNN", "0000000000000000"},
                                {"WWNOperationStatus", u16(9)}}}}}};
  cases["0"]["return"] = 1;
  for (const WwnKind& k : kWwnKinds) {
    auto fromPort = [&](const std::string& name) {
      return json{{"from", "param:Target"}, {"property", std::string(k.property) + name}};
    };
    cases[k.type] = {
        {"out", {{"WWPN", fromPort("WWPN")}, {"WWNN", fromPort("WWNN")}, {"WWNOperationStatus", u16(k.status)}}}};
  }
  // The configured kind's status tells a pending change (6) from none (4).
  cases["4"]["out"]["WWNOperationStatus"] = {{"from", "param:Target"}, {"property", "ConfiguredWWNStatus"}};
  for (const char* cls : {"REDIVU_FCHBAWWNService", "VIVOVUZ_FCWWNService"}) {
    json* service = classNamed(c, cls);
    if (!service) continue;
    json read = method({{"Target", "reference"}, {"Type", "uint16"}});
    read["outBy"] = {{"param", "Type"}, {"cases", cases}};
    json capability = method({{"Target", "reference"}});
    capability["out"] = {{"WWNCapability", "12"}};
    json change = method({{"Target", "reference"}, {"Type", "uint16"}, {"NewWWPN", "string"}, {"NewWWNN", "string"}});
    change["out"] = {{"WWNOperationStatus", u16(6)}};
    change["effects"] = json::array();
    for (const char* name : {"WWPN", "WWNN"})
      change["effects"].push_back({{"set", "param:Target"},
                                   {"property", std::string("NonVolatile") + name},
                                   {"valueFrom", std::string("param:New") + name},
                                   {"if", {{"Type", 1}}}});
    change["effects"].push_back(
        {{"set", "param:Target"}, {"property", "ConfiguredWWNStatus"}, {"value", u16(kWwnChangePending)},
         {"if", {{"Type", 1}}}});
    json restore = method({{"Target", "reference"}, {"Type", "uint16"}});
    restore["out"] = {{"WWNOperationStatus", u16(8)}};
    (*service)["methods"] = {{"ReadWWN", read}, {"GetWWNCapability", capability}, {"ChangeWWN", change},
                          {"RestoreWWN", restore}};
  }
}

// The OAS LUNs of an FC port's first target (LUN 1: persistent and the
// driver's; LUN 10: persistent) and the marker that the driver offers them
// (none of them a parameter of the port's own list: no DeviceID).
void oasLuns(json& instances, const simhw::Function& f) {
  const std::string wwpn = wwnHex(f.fc.wwpn);
  add(instances, "REDIVU_DriverParams",
      {{"paramname", "EnableBway"}, {"InstanceID", "REDIVU:DriverParam:" + wwpn + ":EnableBway"}});
  if (f.fc.targets.empty()) return;
  const std::string pair = wwpn + ":" + wwnHex(f.fc.targets[0].wwpn) + ":";
  for (const std::string& id : {"KVT:Brtway:Config:" + pair + "1", "KVT:Brtway:Driver:" + pair + "1",
                                "KVT:Brtway:Config:" + pair + "10"})
    add(instances, "REDIVU_DriverParams", {{"InstanceID", id}});
}

// A converged adapter's link configurations: the active one with those on
// offer, and the configured one.
void linkData(json& instances, const simhw::Adapter& a) {
  add(instances, "VIVOVUZ_LinkReConfigSettingData",
      {{"InstanceID", "VIVOVUZ:LinkReConfig:Active:" + a.serial},
       {"LinkID", u32(1)},
       {"AvailLinkConfigID", {{"uint32[]", {1, 2, 4}}}},
       {"AvailLinkConfigDesc", strings({"2 x 25G", "4 x 10G", "1 x 100G"})},
       {"FactoryDefault", {{"sint32", 0}}}});
  add(instances, "VIVOVUZ_LinkReConfigSettingData",
      {{"InstanceID", "VIVOVUZ:LinkReConfig:Config:" + a.serial}, {"LinkID", u32(2)}, {"FactoryDefault", {{"sint32", 0}}}});
}

// The older FCoE chip of a port: its CEE parameters and firmware.
void ceeParameters(json& instances, const simhw::Adapter& a, const simhw::Function& f) {
  const std::string wwpn = wwnHex(f.fc.wwpn);
  unsigned value = 1;
  for (const char* name : {"PauseType", "PfcPriority", "FcoePriority", "UifPortType"}) {
    add(instances, "REDIVU_CEEDriverParameter",
        {{"InstanceID", "REDIVU:CEE:" + wwpn + ":" + name}, {"Current", u32(value)}, {"Configured", u32(value)}});
    ++value;
  }
  add(instances, "REDIVU_SoftwareIdentity",
      {{"InstanceID", "REDIVU:CEE Firmware " + wwpn},
       {"ElementName", "CEE " + a.firmwareVersion},
       {"VersionString", a.firmwareVersion}});
}

// Every OAS LUN of the initiator and target switched off: the instances of
// the class whose InstanceID holds both, the persistent ones with Option 1,
// the driver's with 0.
json disableAllOas(const char* cls) {
  json m = method({{"InitiatorWWPN", "string"}, {"TargetWWPN", "string"}, {"Option", "uint8"}});
  json effects = json::array();
  for (const auto& [option, kind] : {std::pair{"1", "KVT:Brtway:Config:"}, std::pair{"0", "KVT:Brtway:Driver:"}})
    effects.push_back({{"delete",
                        {{"class", cls},
                         {"property", "InstanceID"},
                         {"holds", json::array({kind, "param:InitiatorWWPN", "param:TargetWWPN"})}}},
                       {"if", {{"Option", option}}}});
  m["effects"] = effects;
  return m;
}

}  // namespace

void appendClasses(json& c) {
  // WWN management: one service per provider.
  c.push_back(klass("REDIVU_FCHBAWWNService", "CIM_Service"));
  c.push_back(klass("VIVOVUZ_FCWWNService", "CIM_Service"));
  // OAS LUNs are FC driver parameters named by their InstanceID alone; both
  // parameter services switch a pair's LUNs off; the FC one also sets the
  // older FCoE chip's CEE parameters.
  for (json& cls : c) {
    const std::string name = cls.at("name");
    if (name == "REDIVU_DriverParams") {
      cls["keys"].push_back("InstanceID");
      cls["properties"]["InstanceID"] = "string";
    }
    if (name == "REDIVU_FCHBADriverParamService") {
      cls["methods"]["DisableAllBrtwayLuns"] = disableAllOas("REDIVU_DriverParams");
      cls["methods"]["CEESetDriverParameter"] =
          method({{"Target", "reference"}, {"strParam", "string"}, {"strValue", "string"}});
    }
  }
  json convergedService = klass("VIVOVUZ_DriverParameterService", "CIM_Service");
  convergedService["methods"] = {{"DisableAllBrtwayLuns", disableAllOas("VIVOVUZ_DriverParameterSettingData")}};
  c.push_back(convergedService);
  // The older FCoE chip's CEE parameters.
  c.push_back(klass("REDIVU_CEEDriverParameter", "CIM_SettingData", json::array(),
                    {{"Current", "uint32"}, {"Configured", "uint32"}}));
  // Link reconfiguration of a converged adapter, priority of an FC port.
  c.push_back(klass("VIVOVUZ_LinkReConfigSettingData", "CIM_SettingData", json::array(),
                    {{"LinkID", "uint32"},
                     {"AvailLinkConfigID", "uint32[]"},
                     {"AvailLinkConfigDesc", "string[]"},
                     {"FactoryDefault", "sint32"}}));
  for (const char* cls : {"REDIVU_PriorityLevelSettingData", "VIVOVUZ_PriorityLevelSettingData"})
    c.push_back(klass(cls, "CIM_SettingData", json::array(),
                      {{"PriorityLevel", "string"},
                       {"PriorityValue", "uint32"},
                       {"LowRangeVal", "uint8[]"},
                       {"HighRangeVal", "uint8[]"}}));
}

void completeHost(json& fixture, const simhw::Lab& lab, const HostProfile& p) {
  json& instances = fixture["instances"];
  json& classes = fixture["classes"];
  bool fc = false, converged = false;
  for (const simhw::Adapter& a : lab.adapters) (a.kind == simhw::AdapterKind::Converged ? converged : fc) = true;
  auto provides = [&](const char* cls) { return classNamed(classes, cls) != nullptr; };
  wwnMethods(classes);
  std::map<std::string, std::string> nodeOfPort;
  for (const simhw::Adapter& a : lab.adapters)
    for (const simhw::Port& port : a.ports)
      for (const simhw::Function& f : port.functions)
        if (f.kind == simhw::FunctionKind::Fc || f.kind == simhw::FunctionKind::Fcoe)
          nodeOfPort[wwnHex(f.fc.wwpn)] = wwnHex(f.fc.wwnn);
  for (json& i : instances) {
    const std::string cls = i.value("class", "");
    if (cls != "REDIVU_FCPort" && cls != "VIVOVUZ_FCPort") continue;
    json& props = i["properties"];
    const auto node = nodeOfPort.find(props.value("DeviceID", ""));
    if (node != nodeOfPort.end()) portWwns(props, node->first, node->second, p.wwnChangePending);
  }
  if (fc && provides("REDIVU_FCHBAWWNService"))
    add(instances, "REDIVU_FCHBAWWNService", service(p, "REDIVU_FCHBAWWNService"));
  if (converged && provides("VIVOVUZ_FCWWNService"))
    add(instances, "VIVOVUZ_FCWWNService", service(p, "VIVOVUZ_FCWWNService"));
  if (converged) add(instances, "VIVOVUZ_DriverParameterService", service(p, "VIVOVUZ_DriverParameterService"));
  for (const simhw::Adapter& a : lab.adapters) {
    if (a.kind == simhw::AdapterKind::Converged) linkData(instances, a);
    for (const simhw::Port& port : a.ports)
      for (const simhw::Function& f : port.functions) {
        if (f.kind != simhw::FunctionKind::Fc) continue;
        oasLuns(instances, f);
        const std::string wwpn = wwnHex(f.fc.wwpn);
        add(instances, "REDIVU_PriorityLevelSettingData",
            {{"InstanceID", "REDIVU:Priority:" + wwpn},
             {"ElementName", "Priority " + wwpn},
             {"PriorityLevel", "Low"},
             {"PriorityValue", u32(0)},
             {"LowRangeVal", {{"uint8[]", {1, 43, 86}}}},
             {"HighRangeVal", {{"uint8[]", {42, 85, 127}}}}});
        if (f.ids.deviceId == 0xFE05) ceeParameters(instances, a, f);
      }
  }
  // An older provider lacks some of the classes altogether.
  json present = json::array();
  for (const json& i : instances)
    if (provides(i.at("class").get<std::string>().c_str())) present.push_back(i);
  instances = present;
}

}  // namespace cimsim::settingparts

namespace cimsim {

using namespace fixturejson;

std::string storageLunField(uint16_t major, uint32_t lun) {
  char t[24];
  if (major < 2)
    std::snprintf(t, sizeof t, "%02X000000", lun & 0xFF);
  else
    std::snprintf(t, sizeof t, "%04X000000000000", lun & 0xFFFF);
  return t;
}

std::string storageTarget(uint32_t i) {
  char t[24];
  std::snprintf(t, sizeof t, "5000001F2B%06X", i + 1);
  return t;
}

json storageFixture(const StorageHostSpec& spec, const std::string& user, const std::string& password) {
  HostProfile p;
  p.hostName = "storage-host";
  p.user = user;
  p.password = password;
  p.providerMajor = spec.providerMajor;
  p.providerMinor = spec.providerMinor;
  p.providerRevision = spec.providerRevision;
  json f = fixtureFromLab(simhw::Lab{}, p);
  json& instances = f["instances"];
  for (uint32_t i = 0; i < spec.devices; ++i) {
    const bool mine = i < spec.matching;
    const uint32_t lun = mine ? i : i - spec.matching;
    const std::string id = std::string(mine ? spec.port : "1000001F2BA1FFFF") + "_" +
                           (mine ? spec.target : storageTarget(i)) + "_" + storageLunField(spec.providerMajor, lun);
    json disk = device(p, "REDIVU_LogicalDisk", id);
    disk.update({{"MaskingState", u8(0)},
                 {"Description", "KVTDISK VOL" + std::to_string(i) + " Revision 1.0 Serial " + std::to_string(i)},
                 {"DeviceType", u16(0)},
                 {"BlockSize", u64(512)},
                 {"NumberOfBlocks", u64(1000000 + i)}});
    settingparts::add(instances, "REDIVU_LogicalDisk", disk);
  }
  for (uint32_t i = 0; i < spec.targets; ++i)
    settingparts::add(instances, "REDIVU_SCSIProtocolEndpoint",
        {{"SystemCreationClassName", "OMC_UnitaryComputerSystem"},
         {"SystemName", p.hostName},
         {"CreationClassName", "REDIVU_SCSIProtocolEndpoint"},
         {"Name", spec.port + ":" + storageTarget(i)},
         {"TargetWWNN", "2" + storageTarget(i).substr(1)},
         {"FCID", u64(0x010000 + i)},
         {"SCSIBusNumber", u32(0)},
         {"SCSITargetNumber", u32(i)},
         {"IdentifyingDescriptions", strings({"OS Device Name"})},
         {"OtherIdentifyingInfo", strings({"vmhba" + std::to_string(i)})}});
  // The port itself, so that it classifies as an FC port.
  json port = device(p, "REDIVU_FCPort", spec.port);
  port.update({{"PermanentAddress", spec.port}, {"Name", "20" + spec.port.substr(2)}});
  settingparts::add(instances, "REDIVU_FCPort", port);
  return f;
}

}  // namespace cimsim
