/*
 * Checks when the interface service counts as installed and as needed, and what starting and
 * stopping it returns. The helpers build that state in layers: the install folder in the registry
 * and on disk, then the linked program, then the service's registration. The result of a start
 * moves with them, from kInterfaceOk on an empty root, to kInterfaceNotRegistered, to a real
 * start. Hardware comes from a simulated lab. The start tests launch real processes while the
 * waits under test run on a fake clock, so long waits are measured without being sat through.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "plat/clock.h"
#include "plat/handles.h"
#include "plat/paths.h"
#include "plat/process.h"
#include "plat/registry.h"
#include "plat/service.h"
#include "service/InterfaceService.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "testsupport/TempRoot.h"
#include "InstallFolder.h"

namespace {

namespace fs = std::filesystem;
namespace svc = plat::svc;
using namespace agent;

using agenttest::kInstall;

// A fake clock whose sleeps also pass a little real time, so that a real
// service process can change state between the starter's polls.
class PollingClock : public plat::FakeClock {
 public:
  void sleepMs(uint64_t ms) override {
    FakeClock::sleepMs(ms);
    // The fake clock is charged the full time, but real time is capped at 25 ms a call, so a 500
    // ms poll costs 25 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint64_t>(ms, 25)));
  }
};

void SetInstallFolder() {
  plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue, kInstall);
  fs::create_directories(plat::hostPath(std::string(kInstall) + "Common"));
}

// The interface program in the install folder's Common folder, as the
// set-up links it.
void InstallInterfaceProgram() {
  SetInstallFolder();
  // Throws if the link already exists, so this can run only once per root; the Common folder has
  // to be there first.
  fs::create_symlink(kvttest::stageDir() / "Common" / "NODA2Service",
                     plat::hostPath(std::string(kInstall) + "Common\\NODA2Service"));
}

void RegisterService(const std::string& commandLine) {
  svc::Config config;
  config.name = kInterfaceServiceName;
  config.commandLine = commandLine;
  ASSERT_EQ(svc::install(config), plat::err::kSuccess);
}

TEST(InterfaceService, NothingWithoutInstallFolderOrProgram) {
  simhw::prepareRoot(simhw::defaultLab());  // converged hardware present
  EXPECT_EQ(IsInterfaceServiceInstalled(), 0);
  EXPECT_EQ(IsInterfaceServiceNeeded(), 0);
  EXPECT_EQ(ControlInterfaceService(1), kInterfaceOk);
  SetInstallFolder();  // the folder, but not the program
  EXPECT_EQ(IsInterfaceServiceInstalled(), 0);
  EXPECT_EQ(IsInterfaceServiceNeeded(), 0);
  InstallInterfaceProgram();
  EXPECT_EQ(IsInterfaceServiceInstalled(), 1);
  EXPECT_EQ(IsInterfaceServiceNeeded(), 1);
}

// What counts as converged hardware.
TEST(InterfaceService, ConvergedHardware) {
  InstallInterfaceProgram();
  struct Case {
    const char* what;
    std::function<simhw::Lab()> lab;
    int needed;
  };
  // Each row edits its own fresh adapter. The change is captured by value because the returned
  // function outlives this call.
  auto converged = [](std::function<void(simhw::LabBuilder&)> change) {
    return [change] {
      simhw::LabBuilder b;
      b.convergedAdapter("cna0", 1, false);
      change(b);
      return b.build();
    };
  };
  const Case cases[] = {
      {"Fibre Channel only", [] { return simhw::LabBuilder().fcAdapter("fc0", 0xF100, 2).build(); }, 0},
      {"converged NIC and iSCSI port", converged([](simhw::LabBuilder&) {}), 1},
      {"NIC driver not loaded, iSCSI port of another driver",
       converged([](simhw::LabBuilder& b) {
         // Either function is enough to make the service needed, so both are ruled out here to
         // reach 0.
         b.function(0, simhw::FunctionKind::Nic).driverLoaded = false;
         b.function(0, simhw::FunctionKind::Iscsi).driver = "otheriscsi";
       }),
       0},
      {"iSCSI port alone counts",
       converged([](simhw::LabBuilder& b) { b.function(0, simhw::FunctionKind::Nic).driverLoaded = false; }), 1},
      {"NIC of the converged controllers' vendor",
       converged([](simhw::LabBuilder& b) {
         // Rules out the iSCSI port, so the NIC's ids alone decide the result.
         b.function(0, simhw::FunctionKind::Iscsi).driver = "otheriscsi";
         simhw::Function& nic = b.function(0, simhw::FunctionKind::Nic);
         nic.ids.vendorId = 0x1E8C;
         nic.ids.deviceId = 0x0710;
       }),
       1},
      {"NIC of another device id",
       converged([](simhw::LabBuilder& b) {
         b.function(0, simhw::FunctionKind::Iscsi).driver = "otheriscsi";
         b.function(0, simhw::FunctionKind::Nic).ids.deviceId = 0x0730;
       }),
       0},
  };
  for (const Case& c : cases) {
    // Swaps the hardware only: rows expecting 1 rely on the folder and program set up above
    // surviving this call.
    simhw::prepareRoot(c.lab());
    EXPECT_EQ(IsInterfaceServiceNeeded(), c.needed) << c.what;
  }
}

TEST(InterfaceService, StartAndStop) {
  InstallInterfaceProgram();
  PollingClock clock;
  plat::ScopedClock scoped(clock);
  EXPECT_EQ(ControlInterfaceService(1), kInterfaceNotRegistered);

  RegisterService("\"" + std::string(kInstall) + "Common\\NODA2Service.exe\"");
  const uint64_t before = clock.sleptMs();
  EXPECT_EQ(ControlInterfaceService(1), kInterfaceOk);
  // A lower bound, since polls before the service runs may add their own sleeps.
  EXPECT_GE(clock.sleptMs() - before, 8000u);  // the settling wait after running
  svc::StatusInfo status;
  ASSERT_EQ(svc::queryStatus(kInterfaceServiceName, status), plat::err::kSuccess);
  EXPECT_EQ(status.state, svc::kRunning);

  const uint64_t again = clock.sleptMs();
  EXPECT_EQ(ControlInterfaceService(1), kInterfaceNotStopped);
  EXPECT_EQ(clock.sleptMs(), again);  // no wait

  EXPECT_EQ(ControlInterfaceService(0), kInterfaceOk);
  ASSERT_EQ(svc::queryStatus(kInterfaceServiceName, status), plat::err::kSuccess);
  EXPECT_EQ(status.state, svc::kStopped);
}

TEST(InterfaceService, ServiceThatNeverRuns) {
  InstallInterfaceProgram();
  PollingClock clock;
  plat::ScopedClock scoped(clock);
  // The helper must still be starting when the polls run out, which takes only about 19 x 25 = 475
  // ms of real time.
  RegisterService("\"" + kvttest::helperPath("svc_helper").string() + "\" slow-start 60000");
  const uint64_t before = clock.sleptMs();
  EXPECT_EQ(ControlInterfaceService(1), kInterfaceNeverRunning);
  // The exact 9500 ms also shows that a failed start skips the settling wait.
  EXPECT_EQ(clock.sleptMs() - before, 19u * 500u);  // 20 polls, the first at once
  svc::StatusInfo status;
  ASSERT_EQ(svc::queryStatus(kInterfaceServiceName, status), plat::err::kSuccess);
  // The failed start can leave the helper process alive, so it is ended here.
  if (status.pid > 0) plat::killProcess(status.pid);
}

// Every starter takes the start lock and waits for it as long as it takes.
TEST(InterfaceService, WaitsForTheStartLock) {
  // No service is registered, so the starter returns quickly once it gets the lock.
  InstallInterfaceProgram();
  plat::Handle lock = plat::createSemaphore(kInterfaceStartLock, 1, 1);
  ASSERT_NE(lock, plat::kNullHandle);
  ASSERT_EQ(plat::waitForSingleObject(lock, 0), plat::kWaitObject0);
  // A deferred launch would not run until get(), and the wait below would then report deferred
  // instead of timeout.
  auto result = std::async(std::launch::async, [] { return ControlInterfaceService(1); });
  EXPECT_EQ(result.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  // Must come before get(), which would otherwise block forever on a starter still waiting for the
  // lock.
  plat::releaseSemaphore(lock, 1);
  EXPECT_EQ(result.get(), kInterfaceNotRegistered);
  plat::closeHandle(lock);
}

}  // namespace
