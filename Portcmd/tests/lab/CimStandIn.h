// The stand-in CIM host of the program's CIM runs: made from this root's
// current lab with the runs' account, and runs of the program against it
// with m=cim. A test then gives this host a lab of its own
// (OtherLabThanTheStandIns), since the program refuses h= for a port of
// this host.
#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PortcmdLab.h"
#include "cimsim/Fixtures.h"
#include "cimsim/TestHost.h"
#include "plat/clock.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"

namespace portcmdtest {

// The program's polls pass on a clock of their own. The library's test
// worker meanwhile talks to the stand-in in real time, its calls bounded on
// this clock (10 s each): each pause lets a twentieth of its length go by,
// so the clock never outruns a call that takes less than half a second.
struct StandInPollClock : plat::FakeClock {
  void sleepMs(uint64_t ms) override {
    plat::FakeClock::sleepMs(ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + ms / 20));
  }
};

inline constexpr const char* kCimUser = "cimadmin";
inline constexpr const char* kCimPassword = "Tq8mOsprey!26";
inline constexpr const char* kCimNamespace = "root/korvat";

// "Label : value" and "Label: value" lines by label, the first line of
// each label (a local run may list more targets than a stand-in has), the
// value from its first non-blank.
inline std::map<std::string, std::string> LabelledLines(const std::string& out) {
  std::map<std::string, std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    std::string label = line.substr(0, colon);
    label.erase(label.find_last_not_of(' ') + 1);
    const size_t value = line.find_first_not_of(' ', colon + 1);
    lines.emplace(label, value == std::string::npos ? "" : line.substr(value));
  }
  return lines;
}

// One adapter whose port no CIM host has.
inline simhw::Lab OtherLabThanTheStandIns() {
  simhw::LabBuilder b;
  b.fcAdapter("fc-here", 0xE200, 1);
  simhw::FcPort& fc = b.function(0, simhw::FunctionKind::Fc).fc;
  fc.wwpn = {0x10, 0x00, 0x00, 0x1f, 0x2b, 0x0e, 0x00, 0x01};
  return b.build();
}

class CimStandInLab : public PortcmdLab {
 protected:
  // A host with this root's current lab and the runs' account ('features':
  // the ports' own feature lists by DeviceID, cimsim::HostProfile).
  static nlohmann::json StandIn(std::map<std::string, std::vector<uint8_t>> features = {}) {
    cimsim::HostProfile profile;
    profile.user = kCimUser;
    profile.password = kCimPassword;
    profile.featureLists = std::move(features);
    return cimsim::fixtureFromLab(simhw::currentLab(), profile);
  }
  // The program with h=<address>:<port> m=cim u= p=- n=, the password on
  // its standard input.
  RunResult runCim(const std::string& address, uint16_t port, const std::vector<std::string>& command) {
    std::vector<std::string> args = {"h=" + address + ":" + std::to_string(port), "m=cim", std::string("u=") + kCimUser,
                                     "p=-", std::string("n=") + kCimNamespace};
    args.insert(args.end(), command.begin(), command.end());
    return run(args, std::string(kCimPassword) + "\n");
  }
  RunResult runCim(const cimsim::TestHost& host, const std::vector<std::string>& command) {
    return runCim(host.server.address(), host.httpPort, command);
  }
};

}  // namespace portcmdtest
