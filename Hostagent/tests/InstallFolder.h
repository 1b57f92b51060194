// The install folder and repository the agent tests give the agent.
#pragma once
#include <string>

namespace agenttest {

constexpr const char* kInstall = "C:\\Program Files\\Korvat\\SVManager\\";
inline const std::string kRepository = std::string(kInstall) + "Korvat Repository\\";

}  // namespace agenttest
