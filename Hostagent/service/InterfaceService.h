// The converged-adapter interface service: whether its program is
// installed, whether this host's hardware needs it, and starting or
// stopping it under the start lock that every program of the system that
// starts it shares (the agent, the discovery service, the device watch
// service).
#pragma once
#include <cstdint>
#include <string>

namespace agent {

inline constexpr const char* kInterfaceServiceName = "Korvat Management Interface Library v2";
inline constexpr const char* kEarlierInterfaceServiceName = "Fernwalker Management Interface Library v2";
inline constexpr const char* kInterfaceServiceDisplayName = "Korvat NODA Management";
inline constexpr const char* kInterfaceServiceDescription = "NODA management agent for Korvat Arkavellon Adapters";
inline constexpr const char* kInterfaceProgram = "NODA2Service.exe";
inline constexpr const char* kInterfaceStartLock = "NODASVC_STARTUP_LOCK";
inline constexpr const char* kConvergedIscsiDriver = "vk2iscsi";

// Results of ControlInterfaceService.
enum InterfaceServiceResult : uint32_t {
  kInterfaceOk = 0,              // started, stopped, or the program is not installed
  kInterfaceNotStopped = 1,      // start asked while it was not stopped
  kInterfaceNoManager = 2,       // the service control manager did not open
  kInterfaceNotRegistered = 3,   // no such service
  kInterfaceNeverRunning = 4,    // it did not report running within the polls
  kInterfaceLockFailed = 5,      // the start lock could not be created
};

// The install folder (SVManagerDir, at most 256 bytes) when it can be read.
bool ReadInstallFolder(std::string& folder);
// 1 when SVManagerDir can be read and "<install>Common\NODA2Service.exe"
// exists, else 0.
int IsInterfaceServiceInstalled();
// Non-zero when the program is installed and converged hardware is present:
// a network adapter with its driver loaded whose first hardware id begins
// with one of the converged ids, or a SCSI port driven by the converged
// iSCSI driver.
int IsInterfaceServiceNeeded();
// Starts (non-zero) or stops (zero) the service under the start lock; the
// lock is waited for without a time limit.
uint32_t ControlInterfaceService(int start);
// The service name and its quoted program path; 0 when the install folder
// cannot be read.
int GetInterfaceServiceImage(std::string& serviceName, std::string& command);

}  // namespace agent
