// What the converged-adapter setting tests share beside CimPortMethodTest.h:
// a host of two converged adapters whose serials begin alike.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "CimPortMethodTest.h"

namespace cimtest {

// Two converged adapters, the second's serial beginning with the first's;
// 'missing' the classes the provider lacks.
struct TwoAdapters {
  explicit TwoAdapters(std::vector<std::string> missing = {}) {
    simhw::LabBuilder b;
    b.convergedAdapter("cna0", 2);
    b.adapter().serial = "AB1234";
    b.convergedAdapter("cna1", 2);
    b.adapter().serial = "AB12345";
    lab = b.build();
    cimsim::HostProfile p;
    p.hostName = "two-adapter-host";
    p.missingClasses = std::move(missing);
    p.user = kUser;
    p.password = kPassword;
    fixture = cimsim::fixtureFromLab(lab, p);
    ports = convergedPorts(lab, 0);
  }
  json& port(const std::string& cls, const std::string& deviceId) {
    return instanceWith(fixture, cls, "DeviceID", deviceId)["properties"];
  }
  json& data(const std::string& cls, const std::string& id) {
    return instanceWith(fixture, cls, "InstanceID", id)["properties"];
  }
  void first(json instance) { fixture["instances"].insert(fixture["instances"].begin(), instance); }
  simhw::Lab lab;
  json fixture;
  ConvergedPorts ports;
};

}  // namespace cimtest
