// The stand-in of the host's LUN mount utility, started by the agent from
// its own folder: records its arguments, holds while the lab says so and
// ends with the lab's 32-bit exit code (simhw/MountUtility.h).
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "plat/process.h"
#include "plat/root.h"
#include "simhw/MountUtility.h"

int main(int argc, char** argv) {
  plat::requireSetUpRoot();
  simhw::recordMountUtilityRun(::getpid(), std::vector<std::string>(argv + 1, argv + argc));
  const simhw::MountUtilityPlan plan = simhw::mountUtilityPlan();
  if (plan.hold) {
    // An outside program: it runs in real time, whatever clock its starter
    // has. It gives up after a minute or once its root is gone.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    std::error_code ec;
    while (!simhw::mountUtilityReleased() && std::chrono::steady_clock::now() < giveUp &&
           std::filesystem::exists(plat::systemRoot(), ec))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  plat::exitProcessWithCode(plan.exitCode);
}
