// The report's management operations played by a script: each member of
// report::RmCalls has a std::function of the same shape here (unset ones
// answer 2), every call is logged by name, and a small lab of local boards
// and remote hosts answers the calls that build the host chain.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "report/RmCalls.h"

namespace reporttest {

struct Script {
#define KVT_REPORT_SCRIPT_MEMBER(name) std::function<std::remove_pointer_t<decltype(&::RM_##name)>> name;
  KVT_REPORT_RM_CALLS(KVT_REPORT_SCRIPT_MEMBER)
#undef KVT_REPORT_SCRIPT_MEMBER
};

// The one script the installed table plays; Install() makes it current.
Script& Current();
void Install(report::ReportReach reach = report::ReportReach::AllHosts);
// Names of the calls made since the last Install, in order (unless the
// log is off: a benchmark's memory is the report's, not the log's).
void LogCalls(bool on);
std::vector<std::string> Calls();
size_t CallCount(const std::string& name);

// A function of the lab: what RM_GetLocalHBAInfoV3 (or the node's
// attributes) tells of it.
struct LabFunction {
  std::array<uint8_t, 8> id{};  // port WWN or MAC in bytes 0-5
  std::string hostName = "lab-host";
  std::string serial = "SER1";
  uint32_t type = 0xF100;
  uint32_t flags = 0;  // RM_INFO_FLAG_*
  int16_t port = 0;
  int16_t pciFunction = 0;
  std::string fabric = "10:00:00:1f:2b:00:00:01";
  std::vector<std::array<uint8_t, 8>> targets;
};

struct LabBoard {
  LabFunction function;
  std::vector<LabFunction> discovered;  // seen in band through the board
};

struct LabHost {
  std::string address;  // the key of the host handle
  bool reachable = true;
  std::vector<LabFunction> nodes;
};

// Scripts the chain-building calls (boards, in-band ports, host handles,
// node lists and attributes, adapter types) and the port attributes of
// every function over the lab; other members stay unset.
struct Lab {
  std::vector<LabBoard> boards;
  std::vector<LabHost> hosts;
  void Play();
};

// An 8-byte id: byte 0 = a, byte 7 = b (the rest fixed).
std::array<uint8_t, 8> Id(uint8_t a, uint8_t b);

}  // namespace reporttest
