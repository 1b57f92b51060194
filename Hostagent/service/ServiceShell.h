// The agent program's entry and its service shell: the command line
// (install, remove, debug, or the service control dispatcher), the service
// main and control handler, the status reports and the console control
// handler of the debug mode.
#pragma once
#include <cstdint>
#include <string>

namespace agent {

inline constexpr const char* kAgentDisplayName = "Korvat HBA Management";
inline constexpr const char* kAgentDescription = "Solvanta Manager remote HBA management agent.";
inline constexpr const char* kEarlierAgentServiceName = "Korvat Zelvaport";
// The event-log source key of a service.
std::string EventSourceKey(const char* serviceName);

// The program's entry; every path returns 0.
int AgentMain(int argc, char** argv);

// auto: automatic start, else demand start; noda: the interface service
// too. Replaces an earlier installation.
void InstallAgentService(bool autoStart, bool noda);
// earlierProduct: the earlier product's service name instead of the
// agent's own.
void RemoveAgentService(bool earlierProduct, bool noda);
void InstallInterfaceService();
void RemoveInterfaceService();

void AgentServiceMain(int argc, char** argv);
void AgentServiceHandler(uint32_t control);
// 1 in console mode, else whether the status report reached the manager.
int ReportServiceStatus(uint32_t state, uint32_t exitCode, uint32_t waitHint);
void RunAgentInConsole();
bool AgentConsoleHandler(uint32_t event);

}  // namespace agent
