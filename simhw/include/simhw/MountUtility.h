// The host's LUN mount utility as the simulated host plays it: the
// stand-in program "lunmountx" (staged beside the agent, simhw/lunmountx)
// records each run's arguments, holds while the lab says so, and ends with
// the lab's 32-bit exit code (the status in the low byte, the drive letter
// in the top byte). Its files live below the system root, so each root is
// a host with its own utility; a test reaches another host's through that
// host's root.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "plat/root.h"

namespace simhw {

struct MountUtilityPlan {
  uint32_t exitCode = 0;
  // Runs stay running until releaseMountUtility (or a minute of real time,
  // so that no run outlives its test).
  bool hold = false;
};
void setMountUtilityPlan(const MountUtilityPlan& plan, const std::filesystem::path& root = plat::systemRoot());
MountUtilityPlan mountUtilityPlan();

// Lets the held runs end; runs started later do not hold.
void releaseMountUtility(const std::filesystem::path& root = plat::systemRoot());
bool mountUtilityReleased();

struct MountUtilityRun {
  int pid = 0;
  std::vector<std::string> args;  // after the program name
};
// Every run of this root so far, in the order they started.
std::vector<MountUtilityRun> mountUtilityRuns(const std::filesystem::path& root = plat::systemRoot());
// The stand-in's own record of its run.
void recordMountUtilityRun(int pid, const std::vector<std::string>& args);

}  // namespace simhw
