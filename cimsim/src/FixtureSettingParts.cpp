#include "FixtureSettingParts.h"

#include <string>

#include "FixtureJson.h"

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
