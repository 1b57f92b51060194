// RunAgent, the agent's whole life on its main thread: the administrator
// check, the settings, its own build of the local adapter model, the
// interface service, the TCP server that feeds the request processor, the
// driver events, the management-host registration and the auto-dump
// monitor; then the wait for the stop event and the teardown.
//
// StopAgent only asks for the stop (it sets the stop flag and signals the
// stop event); the main thread tears everything down, joins the threads
// it started and closes the trace log last, so no thread ever writes to a
// closed log.
#pragma once
#include <cstdint>
#include <string>

namespace agent {

// RemoteRequestMode (the setting RemoteRequestMode, "ProcRmReqs").
enum RemoteRequestMode : uint32_t {
  kNoRemoteRequests = 0,
  kServeRemoteRequests = 1,
  kManagementHost = 2,  // serves only the registration requests
};

// The TCP port before the settings are read (the debug option's).
void SetAgentPort(uint16_t port);
uint16_t AgentPort();
// Console mode (the debug option): no service status reports and no
// events.
void SetConsoleMode(bool on);
bool ConsoleMode();

// Returns when the agent has stopped or has ended its start-up early.
void RunAgent();
// From any thread, any number of times.
void StopAgent();
bool AgentStopRequested();

// Folders read at start-up (Windows paths ending in a backslash). They stay
// after the run: what runs on in the process still finds the files there.
std::string AgentInstallFolder();
std::string AgentRepositoryFolder();
// None read yet, as before the first start (tests).
void ForgetAgentFolders();

}  // namespace agent
