#include "FixtureSettingParts.h"

#include <string>

#include "FixtureJson.h"
#include "cimsim/StorageFixtures.h"

namespace cimsim::settingparts {

using namespace fixturejson;

namespace {

void add(json& instances, const std::string& cls, json props) {
  instances.push_back({{"class", cls}, {"properties", props}});
}

// The declaration of a class (null when the host's provider lacks it).
json* classNamed(json& classes, const std::string& name) {
  for (json& c : classes)
    if (c.at("name") == name) return &c;
  return nullptr;
}

// A provider method with typed in-parameters and a uint32 return value 0.
json method(std::initializer_list<std::pair<const char*, const char*>> in) {
  json params = json::array();
  for (const auto& [name, type] : in) params.push_back(json::array({name, type}));
  return {{"returnType", "uint32"}, {"return", 0}, {"in", params}};
}

std::string withColons(const std::string& hex16) {
  std::string out;
  for (size_t i = 0; i < hex16.size(); i += 2) {
    if (i) out += ':';
    out += hex16.substr(i, 2);
  }
  return out;
}

std::string lowered(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// The WWN services' answers from the lab's first FC or FCoE function: the
// five kinds of ReadWWN by Type (volatile: none, status 9), the
// capability, a change and a restore.
void wwnMethods(json& c, const simhw::Lab& lab) {
  std::string wwpn = "1000000000000000", wwnn = "2000000000000000";
  bool found = false;
  for (const simhw::Adapter& a : lab.adapters)
    for (const simhw::Port& port : a.ports)
      for (const simhw::Function& f : port.functions)
        if (!found && (f.kind == simhw::FunctionKind::Fc || f.kind == simhw::FunctionKind::Fcoe)) {
          wwpn = wwnHex(f.fc.wwpn);
          wwnn = wwnHex(f.fc.wwnn);
          found = true;
        }
  auto kind = [](const std::string& p, const std::string& n, unsigned status) {
    return json{{"out", {{"WWPN", p}, {"WWNN", n}, {"WWNOperationStatus", u16(status)}}}};
  };
  json cases = {{"0", kind("0000000000000000", "0000000000000000", 9)},
                {"1", kind(withColons(lowered(wwpn)), withColons(lowered(wwnn)), 4)},
                {"2", kind(wwpn, wwnn, 0xFFFF)},
                {"3", kind(withColons(wwpn), withColons(wwnn), 4)},
                {"4", kind(wwpn, wwnn, 6)}};
  cases["0"]["return"] = 1;
  for (const char* cls : {"REDIVU_FCHBAWWNService", "VIVOVUZ_FCWWNService"}) {
    json* service = classNamed(c, cls);
    if (!service) continue;
    json read = method({{"Target", "reference"}, {"Type", "uint16"}});
    read["outBy"] = {{"param", "Type"}, {"cases", cases}};
    json capability = method({{"Target", "reference"}});
    capability["out"] = {{"WWNCapability", "12"}};
    json change = method({{"Target", "reference"}, {"Type", "uint16"}, {"NewWWPN", "string"}, {"NewWWNN", "string"}});
    change["out"] = {{"WWNOperationStatus", u16(6)}};
    json restore = method({{"Target", "reference"}, {"Type", "uint16"}});
    restore["out"] = {{"WWNOperationStatus", u16(8)}};
    (*service)["methods"] = {{"ReadWWN", read}, {"GetWWNCapability", capability}, {"ChangeWWN", change},
                          {"RestoreWWN", restore}};
  }
}

}  // namespace

void appendClasses(json& c) {
  // WWN management: one service per provider.
  c.push_back(klass("REDIVU_FCHBAWWNService", "CIM_Service"));
  c.push_back(klass("VIVOVUZ_FCWWNService", "CIM_Service"));
}

void completeHost(json& fixture, const simhw::Lab& lab, const HostProfile& p) {
  json& instances = fixture["instances"];
  json& classes = fixture["classes"];
  bool fc = false, converged = false;
  for (const simhw::Adapter& a : lab.adapters) (a.kind == simhw::AdapterKind::Converged ? converged : fc) = true;
  auto provides = [&](const char* cls) { return classNamed(classes, cls) != nullptr; };
  wwnMethods(classes, lab);
  if (fc && provides("REDIVU_FCHBAWWNService"))
    add(instances, "REDIVU_FCHBAWWNService", service(p, "REDIVU_FCHBAWWNService"));
  if (converged && provides("VIVOVUZ_FCWWNService"))
    add(instances, "VIVOVUZ_FCWWNService", service(p, "VIVOVUZ_FCWWNService"));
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
  std::snprintf(t, sizeof t, "50000000C9%06X", i + 1);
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
    const std::string id = std::string(mine ? spec.port : "10000000C9A1FFFF") + "_" +
                           (mine ? spec.target : storageTarget(i)) + "_" + storageLunField(spec.providerMajor, lun);
    json disk = device(p, "REDIVU_LogicalDisk", id);
    disk.update({{"MaskingState", "0"},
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
