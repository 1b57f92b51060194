// What the CIM method tests share: a stand-in host made from a fixture
// (a base host, a lab, a method host of cimsim/fixtures/methods.json, each
// edited as the case needs), sessions on it, the requests it was sent, and
// the port texts of the base labs.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CimSessionTest.h"
#include "cim/CimMethodFrame.h"
#include "cim/CimProperties.h"
#include "simhw/Lab.h"

namespace cimtest {

using nlohmann::json;

// ---- Fixture edits ----------------------------------------------------------

inline json baseHost(cimsim::BaseHost host) { return cimsim::baseFixture(host, kUser, kPassword); }
inline json methodHost(const std::string& name) { return cimsim::methodFixture(name, kUser, kPassword); }

// The fixture's instances of a class (exactly that class).
inline std::vector<json*> instancesOf(json& fixture, const std::string& cls) {
  std::vector<json*> out;
  for (json& i : fixture["instances"])
    if (i.value("class", "") == cls) out.push_back(&i);
  return out;
}
// The instance of a class whose property has this value.
inline json& instanceWith(json& fixture, const std::string& cls, const std::string& property, const json& value) {
  for (json* i : instancesOf(fixture, cls))
    if ((*i)["properties"].contains(property) && (*i)["properties"][property] == value) return *i;
  throw std::runtime_error("no " + cls + " with " + property + " " + value.dump());
}
inline void removeInstances(json& fixture, const std::function<bool(const json&)>& which) {
  json kept = json::array();
  for (const json& i : fixture["instances"])
    if (!which(i)) kept.push_back(i);
  fixture["instances"] = kept;
}
inline void removeInstancesOf(json& fixture, const std::string& cls) {
  removeInstances(fixture, [&](const json& i) { return i.value("class", "") == cls; });
}
// Drops a class and its instances: a provider that does not know it.
inline void removeClass(json& fixture, const std::string& cls) {
  json kept = json::array();
  for (const json& c : fixture["classes"])
    if (c.value("name", "") != cls) kept.push_back(c);
  fixture["classes"] = kept;
  removeInstancesOf(fixture, cls);
}
// The script of a provider method of a class.
inline json& methodScript(json& fixture, const std::string& cls, const std::string& method) {
  for (json& c : fixture["classes"])
    if (c.value("name", "") == cls) return c["methods"][method];
  throw std::runtime_error("no class " + cls);
}

// A fault of the stand-in on an operation's requests for a class (or, for
// InvokeMethod, a method): 'kind' with its code (cimError) or ms (delay).
inline cimsim::Fault fault(const std::string& kind, const std::string& operation, const std::string& classOrMethod,
                           uint32_t codeOrMs = 1) {
  cimsim::Fault f;
  f.kind = kind;
  f.operation = operation;
  (operation == "InvokeMethod" ? f.method : f.className) = classOrMethod;
  (kind == "delay" ? f.ms : f.code) = codeOrMs;
  return f;
}

// ---- Port texts of the base labs --------------------------------------------

struct ConvergedPorts {
  std::string fcoe0, fcoe1;            // WWNs, 16 digits
  std::string nic0, nic1;              // NIC port addresses (DeviceIDs), 16 digits
  std::string nic0Mac, iscsi0Mac;      // 12 MAC digits
  std::string nic0Path, fcoe0Path;     // the instances' object paths
  std::string serial;
};
inline ConvergedPorts convergedPorts(const simhw::Lab& lab = cimsim::baseLab(cimsim::BaseHost::Converged),
                                     size_t adapter = 0) {
  const simhw::Adapter& a = lab.adapters.at(adapter);
  ConvergedPorts p;
  p.fcoe0 = cimsim::wwnHex(a.ports[0].functions[2].fc.wwpn);
  p.fcoe1 = cimsim::wwnHex(a.ports[1].functions[2].fc.wwpn);
  p.nic0 = cimsim::ethernetPortAddress(a.ports[0].functions[0].mac);
  p.nic1 = cimsim::ethernetPortAddress(a.ports[1].functions[0].mac);
  p.nic0Mac = cimsim::macHex(a.ports[0].functions[0].mac);
  p.iscsi0Mac = cimsim::macHex(a.ports[0].functions[1].mac);
  p.serial = a.serial;
  return p;
}
struct FcPorts {
  std::string port0, port1;  // WWNs
  std::string name0;         // port 0's Name (its node WWN)
  std::string serial;
};
inline FcPorts fcPorts(cimsim::BaseHost host = cimsim::BaseHost::Fc) {
  const simhw::Lab lab = cimsim::baseLab(host);
  const simhw::Adapter& a = lab.adapters.at(0);
  return {cimsim::wwnHex(a.ports[0].functions[0].fc.wwpn), cimsim::wwnHex(a.ports[1].functions[0].fc.wwpn),
          cimsim::wwnHex(a.ports[0].functions[0].fc.wwnn), a.serial};
}

// The FC base lab under a provider of this version.
inline json fcHostOfProvider(uint16_t major, uint16_t revision, uint16_t minor = 0) {
  cimsim::HostProfile p;
  p.hostName = "fc-host";
  p.user = kUser;
  p.password = kPassword;
  p.providerMajor = major;
  p.providerMinor = minor;
  p.providerRevision = revision;
  return cimsim::fixtureFromLab(cimsim::baseLab(cimsim::BaseHost::Fc), p);
}

// A host with an FC board carrying the older FCoE chip (two ports).
inline simhw::Lab ceeLab() { return simhw::LabBuilder().fcAdapter("cee0", 0xFE05, 2).build(); }
inline json ceeHost() {
  cimsim::HostProfile p;
  p.hostName = "cee-host";
  p.user = kUser;
  p.password = kPassword;
  return cimsim::fixtureFromLab(ceeLab(), p);
}

// A host with an FC adapter (one port) beside a converged adapter.
inline simhw::Lab mixedLab() {
  return simhw::LabBuilder().fcAdapter("fc0", 0xE200, 1).convergedAdapter("cna0", 2).build();
}
inline json mixedHost() {
  cimsim::HostProfile p;
  p.hostName = "mixed-host";
  p.user = kUser;
  p.password = kPassword;
  return cimsim::fixtureFromLab(mixedLab(), p);
}

// ---- A host and its requests ------------------------------------------------

// A stand-in host for one case, with the enumeration cache cleared (every
// host of a test process is 127.0.0.1: the cache keys of two would meet).
class MethodHost {
 public:
  explicit MethodHost(const json& fixture) : host(fixture) { cim::GetCimInstanceCache().Clear(); }
  ~MethodHost() { cim::GetCimInstanceCache().Clear(); }

  cim::CimClientApi Session() { return session(host); }

  // The CIM requests, and those of one operation (and class, or method).
  std::vector<json> Requests() { return cimRequests(host); }
  std::vector<json> Requests(const std::string& operation, const std::string& classOrMethod = "") {
    std::vector<json> out;
    for (const json& r : cimRequests(host)) {
      if (r.value("operation", "") != operation) continue;
      if (!classOrMethod.empty() && r.value("class", "") != classOrMethod && r.value("method", "") != classOrMethod)
        continue;
      out.push_back(r);
    }
    return out;
  }
  size_t Count(const std::string& operation, const std::string& classOrMethod = "") {
    return Requests(operation, classOrMethod).size();
  }
  void Forget() { host.server.clearRequests(); }

  cimsim::TestHost host;
};

// The names and values of a request's parameters, in order.
inline std::vector<std::pair<std::string, std::string>> paramsOf(const json& request) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const json& p : request.value("params", json::array()))
    out.emplace_back(p.value("name", ""), p.contains("value") ? p["value"].dump() : "");
  return out;
}

inline std::string bufferText(const char* b) { return std::string(b); }

}  // namespace cimtest
