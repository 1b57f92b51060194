// The agent's folders (install folder, repository) as its start-up sets
// them: a short run of it with no adapters and no remote requests.
#pragma once
#include <filesystem>
#include <functional>

#include "core/LocalAdapterTable.h"
#include "plat/clock.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "service/AgentStartup.h"
#include "service/StartupSteps.h"

namespace agenttest {

// 'adjust' changes further steps of the run.
inline void RunStartupForFolders(const char* install,
                                 const std::function<void(agent::StartupSteps&)>& adjust = nullptr) {
  plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue, install);
  std::filesystem::create_directories(plat::hostPath(install));
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  agent::StartupSteps steps;
  steps.isAdministrator = [] { return true; };
  steps.openMiniportBoards = [] { return 0u; };
  steps.closeMiniportBoards = [] {};
  steps.interfaceServiceNeeded = [] { return false; };
  if (adjust) adjust(steps);
  agent::InstallStartupSteps(steps);
  agent::RunAgent();  // reads the folders, then ends: no adapters
  agent::ResetStartupSteps();
  // Its empty board table goes, as the library's last exit lets it go: a
  // table still joined would be kept by the next test's start.
  core::ReleaseBoardNumberMap();
}

}  // namespace agenttest
