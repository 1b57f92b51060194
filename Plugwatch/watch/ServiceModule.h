// The device watch service's module: one object per program (the one the
// service thunks and the device window reach). Its operations are spread
// over the files of this folder:
//   Shell.cpp            command line, registration and removal, dispatch,
//                        control and console handlers
//   DeviceMonitor.cpp    the run operation, the device-change handling and
//                        the arrival thread
//   ManagedServices.cpp  the service tables, stop and start procedures and
//                        the registration check
//   AdapterScan.cpp      the adapter list, the scans, the handle watches
//                        and the driver control device
//
// Threads: the run thread owns the device window and handles every device
// change; the arrival thread runs the passes after arrivals. They share the
// adapter list, the removal state and the service tables' marks; every
// handler that touches them holds the device-change lock. The control-device
// fields are the run thread's alone.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Threads.h"
#include "plat/device.h"
#include "plat/devnotify.h"
#include "plat/window.h"
#include "svcmodule/ServiceModule.h"
#include "watch/ManagedServices.h"

namespace plugwatch {

inline constexpr const char* kServiceName = "Korvat SvcMgr";
inline constexpr const char* kOldServiceName = "Korvat Zelvaport SvcMgr";
// String resources.
inline constexpr const char* kServiceDescription = "Manages HBA management services during hot-swaps and driver updates.";
inline constexpr const char* kDisplayName = "Korvat SvcMgr";
// The event source's key of a service, by its name.
inline constexpr const char* kEventLogSourceKey = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\%s";
inline constexpr const char* kMessageFile = "KvtHBASvcMsg.dll";
inline constexpr const char* kWindowClassName = "KvtUtilMonitorEvnt";

// Adapter kinds of a watched entry.
enum AdapterKind : uint32_t { kKindFc = 1, kKindFcoe = 2, kKindNic = 4, kKindEfc = 5 };
const char* AdapterKindName(uint32_t kind);

struct WatchedAdapter {
  uint32_t kind = 0;
  std::string devicePath;  // unique in the list (exact text)
  plat::dev::Handle deviceHandle = plat::dev::kInvalidHandle;
  plat::devnotify::Notification notification = nullptr;  // null when its registration failed
};

// Removal states: the Windows event codes of the last device event handled.
inline constexpr uint32_t kRemovalNone = 0;

class CServiceModule : public svcmodule::ServiceModuleBase {
 public:
  CServiceModule();
  ~CServiceModule() override;

  // Program shell.
  void InitModule();
  // 1 registered (removed, or not registered), 0 failed; the reason of the
  // last failure is RegistrationFailure().
  int RegisterService();
  int UnregisterService(bool oldName);
  const std::string& RegistrationFailure() const { return registrationFailure_; }
  void StartDispatch();
  void OnControl(uint32_t control) override;
  void PostQuitToRunThread();

  // Run operation and device changes.
  void RunMonitor();
  intptr_t OnDeviceChange(uint32_t event, const void* broadcast);
  void ReleaseRemovedDevice(const void* broadcast);
  uint32_t ArrivalPass();  // one pass of the arrival thread: 0 when it should wait again at once

  // Managed services.
  void StopServiceGroup(std::vector<ManagedService>& table);
  void StartServiceGroup(std::vector<ManagedService>& table, bool includeAutomatic);
  void StartSuiteServices(bool includeAutomatic);
  void StopSuiteServices();
  void RestartSuiteServices(bool includeAutomatic);
  void StartMonitoringServices(bool includeAutomatic);
  void StopMonitoringServices();
  void RestartMonitoringServices(bool includeAutomatic);
  void VerifyServiceRegistrations();

  // Adapter scan and handle watches.
  int ScanStorageAdapters(int verbose, int* outFlag);
  int ScanNicAdapters(int verbose);
  void WatchAdapterHandle(WatchedAdapter& entry);
  WatchedAdapter* AppendAdapter(std::unique_ptr<WatchedAdapter> entry);
  void RemoveAdapter(WatchedAdapter* entry);
  WatchedAdapter* FindAdapterByHandle(plat::dev::Handle handle);
  WatchedAdapter* FindAdapterByName(const std::string& devicePath);
  void CloseAllAdapters();
  int OpenControlDevice();
  void CloseControlDevice();

  // State that the tests and the two threads look at.
  uint32_t RemovalState() const { return removalState_.load(); }
  void SetRemovalState(uint32_t state) { removalState_.store(state); }
  bool AutomaticStart() const { return automaticStart_ != 0; }
  void SetAutomaticStart(bool on) { automaticStart_ = on ? 1 : 0; }
  bool MonitoringInstalled() const { return monitoringInstalled_.load() != 0; }
  uint32_t RunThreadId() const { return runThreadId_.load(); }
  plat::win::Window DeviceWindow() const { return deviceWindow_.load(); }
  // The arrival thread is in its settling window (tests wait for it).
  bool ArrivalSettling() const { return arrivalSettling_.load(); }
  void SetArrivalSettling(bool on) { arrivalSettling_.store(on); }
  plat::dev::Handle ControlDevice() const { return controlDevice_; }
  const std::vector<std::unique_ptr<WatchedAdapter>>& Adapters() const { return adapters_; }
  std::vector<ManagedService>& SuiteServices() { return suiteServices_; }
  std::vector<ManagedService>& InterfaceServices() { return interfaceServices_; }
  std::vector<ManagedService>& MonitoringServices() { return monitoringServices_; }
  core::CKvtThreadLock& DeviceChangeLock() { return deviceChangeLock_; }
  core::CKvtThread& ArrivalThread() { return arrivalThread_; }

  // The program's module (the thunks' and the window procedure's).
  static CServiceModule* Instance();

 protected:
  void RunService() override { RunMonitor(); }

 private:
  int Failed(std::string reason);  // notes the reason; 0
  void HandleArrival(const void* broadcast);
  void HandleRemoveComplete(const void* broadcast);
  // The broadcast is of a handle this module still watches (an adapter's or
  // the control device's).
  bool IsWatchedHandle(const void* broadcast);
  bool RegisterAgainAndStart(const ManagedService& row);
  // Watch and append an opened adapter unless its path is watched already
  // (then the new handle is closed); true when appended.
  bool WatchNewAdapter(uint32_t kind, const std::string& path, plat::dev::Handle handle, int verbose);

  char displayName_[kServiceNameSize] = {};
  std::string registrationFailure_;
  std::atomic<uint32_t> runThreadId_{0};
  std::atomic<bool> quitRequested_{false};  // a stop or Ctrl+C came (also before the run noted its thread)
  int32_t automaticStart_ = 0;

  // Device-change monitoring.
  std::atomic<plat::win::Window> deviceWindow_{nullptr};
  std::atomic<bool> arrivalSettling_{false};
  std::atomic<uint32_t> removalState_{kRemovalNone};
  core::CKvtThread arrivalThread_;
  core::CKvtThreadLock deviceChangeLock_;
  int arrivalOutFlag_ = 0;

  // Adapter scan.
  std::vector<std::unique_ptr<WatchedAdapter>> adapters_;
  plat::dev::Handle controlDevice_ = nullptr;
  plat::devnotify::Notification controlNotification_ = nullptr;

  // Managed services.
  std::atomic<int32_t> monitoringInstalled_{0};
  std::vector<ManagedService> suiteServices_;
  std::vector<ManagedService> interfaceServices_;
  std::vector<ManagedService> monitoringServices_;
};

// Free functions of the program.
bool OnConsoleControl(uint32_t kind);
intptr_t DeviceWindowProc(plat::win::Window window, uint32_t message, uintptr_t wParam, intptr_t lParam);
uint32_t ArrivalEventThreadProc(CServiceModule& module);
bool HasManagedVendorId(const char* name);
bool HasManagedDeviceId(const void* broadcast);

// The program's entry: the exit code.
int PlugwatchMain(int argc, char** argv);

}  // namespace plugwatch
