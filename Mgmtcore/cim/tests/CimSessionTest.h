// What the CIM session tests share: the credentials of the stand-in hosts,
// sessions on them, the CimClient settings, RM.LOG with chosen LOG_MODE
// bits, and the CIM requests of a host's log.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/Settings.h"
#include "base/Trace.h"
#include "cim/CimClientApi.h"
#include "cim/CimInstanceCache.h"
#include "cimsim/Fixtures.h"
#include "cimsim/TestHost.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "testsupport/TempRoot.h"

namespace cimtest {

inline constexpr const char* kUser = "ridu";
inline constexpr const char* kPassword = "Sess10n-Pw!";
inline constexpr const char* kNs = "root/korvat";
// Port 1 of the session host (DeviceID 1000a1b2c3d4e5f6).
inline constexpr const char* kFc1Path =
    "REDIVU_FCPort.SystemCreationClassName=\"OMC_UnitaryComputerSystem\",SystemName=\"session-host\","
    "CreationClassName=\"REDIVU_FCPort\",DeviceID=\"1000a1b2c3d4e5f6\"";

inline kvtcim::String str(const std::string& s) { return kvtcim::String(s); }
inline std::string text(const kvtcim::String& s) { return s.getCString(); }

inline void setCimDword(const char* name, uint32_t value) {
  plat::reg::setDword(plat::reg::Hive::LocalMachine, core::kCimClientKey, name, value);
}
inline void setCaBundle(const std::string& hostFile) {
  plat::reg::setString(plat::reg::Hive::LocalMachine, core::kCimClientKey, "CaBundle", hostFile);
}

// A session on a host's address and port.
inline cim::CimClientApi session(const std::string& host, uint32_t port, const std::string& password = kPassword,
                                 const std::string& ns = kNs) {
  return cim::CimClientApi(str(kUser), str(password), str(host), port, str(ns));
}
inline cim::CimClientApi session(const cimsim::TestHost& host, const std::string& password = kPassword) {
  return session(host.server.address(), host.httpPort, password);
}

// The requests of the log that are CIM operations (not failed handshakes).
inline std::vector<nlohmann::json> cimRequests(const cimsim::TestHost& host) {
  std::vector<nlohmann::json> out;
  for (const nlohmann::json& r : host.server.requests())
    if (r.value("operation", "") != "TLS") out.push_back(r);
  return out;
}

// The text of a property ("" when absent).
inline std::string prop(const kvtcim::CIMInstance& i, const char* name) {
  if (i.isUninitialized()) return "";
  const kvtcim::Uint32 at = i.findProperty(name);
  return at == kvtcim::CIM_NOT_FOUND ? "" : text(i.getProperty(at).getValue().toString());
}

// RM.LOG of the test's root, written with the given LOG_MODE bits.
class RmLog {
 public:
  explicit RmLog(uint32_t bits) {
    plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue,
                         plat::kDefaultInstallFolder);
    folder_ = plat::hostPath(plat::kDefaultInstallFolder);
    std::filesystem::create_directories(folder_);
    std::filesystem::remove(folder_ / "RM.LOG");  // this test's lines alone
    core::OpenRmLogFile();
    core::RmIniSettings.LOG_MODE = bits;
  }
  ~RmLog() {
    core::RmIniSettings.LOG_MODE = 0;
    core::CloseRmLogFile();
  }
  RmLog(const RmLog&) = delete;
  RmLog& operator=(const RmLog&) = delete;

  std::string text() const { return kvttest::readFile(folder_ / "RM.LOG"); }
  // The texts of the CIM debug lines of 'place': what follows
  // "CIM_DEBUG@<place>:<line> ".
  std::vector<std::string> debugTexts(const std::string& place) const {
    std::vector<std::string> out;
    const std::string tag = "CIM_DEBUG@" + place + ":";
    for (const std::string& line : lines(tag)) {
      const size_t space = line.find(' ', line.find(tag) + tag.size());
      if (space != std::string::npos) out.push_back(line.substr(space + 1));
    }
    return out;
  }
  // The lines that hold 'needle'.
  std::vector<std::string> lines(const std::string& needle) const {
    std::vector<std::string> out;
    const std::string all = text();
    size_t pos = 0;
    while (pos < all.size()) {
      size_t end = all.find('\n', pos);
      if (end == std::string::npos) end = all.size();
      const std::string line = all.substr(pos, end - pos);
      if (line.find(needle) != std::string::npos) out.push_back(line);
      pos = end + 1;
    }
    return out;
  }

 private:
  std::filesystem::path folder_;
};

}  // namespace cimtest
