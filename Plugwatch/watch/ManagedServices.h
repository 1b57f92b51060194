// The services the device watch service stops and starts around device
// changes, in three tables (the suite, the converged-adapter interface
// service, the monitoring product and SNMP agents), and where the launcher
// and the registration programs are found.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace plugwatch {

struct ManagedService {
  int32_t stoppedByUs = 0;  // stopped by this program and not seen stopped for another reason since
  int32_t restartAllowed = 0;
  const char* serviceName = "";
  const char* programFile = "";  // registers the service when run with "/install"; empty: none
  int32_t verifyRegistration = 0;
  int32_t automaticStart = 0;  // registered again with " /auto" and started at once
};

inline constexpr const char* kAgentServiceName = "Korvat HBA Management";
inline constexpr const char* kDiscoveryServiceName = "Korvat HBA Discovery";
inline constexpr const char* kMonitoringFirstService = "VestmarkPDHAgent";

std::vector<ManagedService> SuiteServiceTable();
std::vector<ManagedService> InterfaceServiceTable();
std::vector<ManagedService> MonitoringServiceTable();

// The launcher's program file exists ("<install folder>SVManager\svmanager.exe").
bool IsLauncherInstalled();

}  // namespace plugwatch
