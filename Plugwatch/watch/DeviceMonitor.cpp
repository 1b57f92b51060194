// The run operation: the hidden device window, the interface-class
// notifications, the handle watches, the reactions to device changes, and
// the arrival thread that rescans after arrivals and restarts the services.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "plat/clock.h"
#include "plat/devinventory.h"
#include "plat/eventlog.h"
#include "plat/text.h"
#include "watch/Events.h"
#include "watch/ServiceModule.h"
#include "watch/Trace.h"

namespace plugwatch {

namespace dn = plat::devnotify;
namespace dv = plat::devinv;
namespace win = plat::win;

namespace {

// The settling window after an arrival signal: further arrivals within it
// are absorbed into one pass.
constexpr uint64_t kSettleSeconds = 2;
// Each wait in the settling loop lasts at most this long, so a quiet window is made of about eight
// short waits and the stop flag is looked at between them.
constexpr uint32_t kSettleWaitMs = 250;
// Only an interface broadcast longer than this carries a device name.
constexpr uint32_t kNamedBroadcastMin = 38;

// The failed text is itself used as the format string with one int argument, so it must hold
// exactly one %d.
struct InterfaceClass {
  const char* guid;
  const char* registering;
  const char* registered;
  const char* failed;
};
// Registered for notifications, in this order.
constexpr InterfaceClass kWatchedClasses[] = {
    {dv::kNdisLanInterfaceClass, "Registering NDIS interface", "Successfully registered for ZT NIC interface notifications",
     "RegisterDeviceNotification for ZT NIC interface error %d"},
    {dv::kStoragePortInterfaceClass, "Registering storage device interface",
     "Successfully registered for storage device interface notifications",
     "RegisterDeviceNotification for storage device interface error %d"},
    {dv::kControlDeviceInterfaceClass, "Registering KVT Plus device interface",
     "Successfully registered for KVT Plus device interface notifications",
     "RegisterDeviceNotification for KVT Plusdevice interface error %d"},
};

// Device id patterns of managed adapters, tried in this order; the last
// three match every device id that begins with those two digits.
constexpr const char* kManagedDevicePatterns[] = {"e220", "e228", "e300", "e260", "e200", "f0", "f1", "fc"};

dn::Guid ClassGuid(const char* text) {
  dn::Guid g;
  dn::parseGuid(text, g);
  return g;
}

bool IsClass(const dn::DevBroadcastDeviceInterface& b, const char* text) { return b.classGuid == ClassGuid(text); }

// The hex digits are lower case because the result is searched for in lower-cased names; an id of
// 0x0ABC gives "ven_0abc".
std::string VendorText(uint16_t vendorId) {
  char text[16];
  std::snprintf(text, sizeof text, "ven_%04x", vendorId);
  return text;
}

// A null broadcast gives a zeroed header. Its size of 0 then fails the length checks in the
// callers, so they need no null test of their own.
dn::DevBroadcastHeader HeaderOf(const void* broadcast) {
  dn::DevBroadcastHeader h{};
  if (broadcast) std::memcpy(&h, broadcast, sizeof h);
  return h;
}

// The interface name of a broadcast, within the size it gives.
std::string InterfaceName(const void* broadcast) {
  const dn::DevBroadcastHeader h = HeaderOf(broadcast);
  const size_t nameAt = offsetof(dn::DevBroadcastDeviceInterface, name);
  if (h.size <= nameAt) return {};
  const char* name = static_cast<const char*>(broadcast) + nameAt;
  // strnlen stops at the first zero or at the end of the broadcast, so a name without a terminator
  // is not read past its size.
  return std::string(name, strnlen(name, h.size - nameAt));
}

void TraceArrivalGuid(const dn::Guid& g) {
  PrintTrace("\t\t\t\t0x%08X,\n\t\t\t\t0x%04X,\n\t\t\t\t0x%04X,\n\t\t\t\t0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, "
             "0x%02X, 0x%02X\n",
             g.data1, g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5],
             g.data4[6], g.data4[7]);
}

void TraceRemovedGuid(const dn::Guid& g) {
  PrintTrace("GUID=0x%08X,\n\t\t\t   0x%04X,\n\t\t\t   0x%04X,\n\t\t\t   0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, "
             "0x%02X, 0x%02X\n",
             g.data1, g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5],
             g.data4[6], g.data4[7]);
}

unsigned long long HandleValue(const void* h) { return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(h)); }

}  // namespace

// The wider of the two name tests: one of three vendor texts anywhere in the name is enough, in
// either case. HandleArrival uses it first and then asks HasManagedDeviceId.
bool HasManagedVendorId(const char* name) {
  if (!name) return false;
  const std::string lower = plat::toLowerAscii(name);
  for (const std::string& vendor :
       {VendorText(dv::kMakerPciVendorId), VendorText(dv::kChipPciVendorId), std::string("ven_korvat")})
    if (lower.find(vendor) != std::string::npos) return true;
  return false;
}

// Needs the maker's vendor id directly followed by a listed device pattern. The pattern "f0"
// accepts dev_f0a5 as well as dev_f000, while "e220" names one device id. A null or nameless
// broadcast gives an empty text and so false.
bool HasManagedDeviceId(const void* broadcast) {
  const std::string lower = plat::toLowerAscii(InterfaceName(broadcast));
  const std::string prefix = plat::format("pci#ven_%04x&dev_", static_cast<unsigned>(dv::kMakerPciVendorId));
  for (const char* pattern : kManagedDevicePatterns)
    if (lower.find(prefix + pattern) != std::string::npos) return true;
  return false;
}

// Runs on the run thread, which created the window. The result of OnDeviceChange is not used, and
// 1 is returned even when there is no module instance.
intptr_t DeviceWindowProc(win::Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message != win::kWmDeviceChange) return win::defWindowProc(window, message, wParam, lParam);
  if (CServiceModule* module = CServiceModule::Instance())
    module->OnDeviceChange(static_cast<uint32_t>(wParam), reinterpret_cast<const void*>(lParam));
  return 1;  // every query-remove is granted
}

// One pass follows each settled group of arrivals. The loop ends when a stop is seen, so the
// thread's result is then 1.
uint32_t ArrivalEventThreadProc(CServiceModule& module) {
  core::CKvtThread& thread = module.ArrivalThread();
  while (!thread.IsStopping()) {
    thread.WaitForWork(core::kThreadWaitInfinite);
    // A wake may mean a stop instead of work, so the flag is tested again before a new settling
    // window begins.
    if (thread.IsStopping()) break;
    // The start is cut to whole seconds. An arrival at 100.9 is noted as 100 and the window ends
    // at 102, so it lasts between one and two seconds, plus up to one wait. Later arrivals do not
    // extend it, because noted stays fixed.
    const uint64_t noted = plat::clock().utcMicros() / 1000000;
    module.SetArrivalSettling(true);
    while (!thread.IsStopping() && static_cast<uint64_t>(plat::clock().utcMicros() / 1000000) < noted + kSettleSeconds)
      thread.WaitForWork(kSettleWaitMs);
    module.SetArrivalSettling(false);
    // A stop during settling still leads here; ArrivalPass then scans but leaves the services
    // alone.
    module.ArrivalPass();
  }
  return static_cast<uint32_t>(thread.IsStopping());
}

// Returns 0 when a removal is under way and the pass is dropped, otherwise 1. The arrival thread
// ignores the result and goes back to waiting for the next signal.
uint32_t CServiceModule::ArrivalPass() {
  // Held through scan and restarts, so a query-remove cannot slip in between the state check and
  // the work that relies on it.
  std::lock_guard<core::CKvtThreadLock> lock(deviceChangeLock_);
  if (RemovalState() == dn::kDeviceQueryRemove) {
    PrintTrace("ArrivalEventThreadProc: in middle of device removal - waiting again");
    return 0;
  }
  PrintTrace("ArrivalEventThreadProc: Looking for new HBAs...");
  // Cleared before each pass because ScanStorageAdapters only ever sets it.
  arrivalOutFlag_ = 0;
  ScanStorageAdapters(1, &arrivalOutFlag_);
  // The scan's result is not consulted: the suite services restart after each completed pass,
  // whether or not an adapter was added. Once a stop has begun, no service is started and no event
  // written.
  if (!arrivalThread_.IsStopping()) {
    RestartSuiteServices(true);
    // A new NIC or eFC adapter needs no monitoring restart.
    if (!arrivalOutFlag_) RestartMonitoringServices(true);
    ReportServiceEvent(kEventArrivalPassDone, plat::evt::kInformation, 0, nullptr, 0, nullptr);
  }
  return 1;
}

// Sets up in order of dependence: message queue, window, arrival thread, notifications, handle
// watches. It then serves messages until quit and takes everything down again. It blocks its
// caller for the whole run.
void CServiceModule::RunMonitor() {
  win::Message probe;
  win::peekMessage(probe);  // the run thread's queue, before any quit is posted to it
  runThreadId_.store(plat::currentThreadId());
  // A quit requested before the thread id was stored had no thread to be posted to. It is posted
  // now, and the message loop below ends when it reads it.
  if (quitRequested_.load()) win::postThreadMessage(runThreadId_.load(), win::kWmQuit, 0, 0);
  if (runAsService_) ReportServiceState(plat::svc::kRunning);

  monitoringInstalled_.store(0);
  VerifyServiceRegistrations();

  // The class must exist before the window that uses it. If the window cannot be created, the
  // class is all there is to undo, as no thread or notification exists yet.
  win::registerClass(kWindowClassName, DeviceWindowProc);
  deviceWindow_.store(win::createWindow(kWindowClassName));
  if (!deviceWindow_.load()) {
    PrintTrace("Unable to create event window - exiting");
    win::unregisterClass(kWindowClassName);
    return;
  }
  // Started before the notifications are registered, because HandleArrival hands its work to this
  // thread.
  arrivalThread_.Start([this] { return ArrivalEventThreadProc(*this); });

  std::vector<dn::Notification> classNotifications;
  // A class that fails to register is only traced. The others are still tried, and only successful
  // registrations are kept for the clean-up at the end.
  for (const InterfaceClass& c : kWatchedClasses) {
    PrintTrace("%s", c.registering);
    dn::DevBroadcastDeviceInterface filter{};
    filter.size = sizeof filter;
    filter.deviceType = dn::kDevTypeDeviceInterface;
    filter.classGuid = ClassGuid(c.guid);
    if (dn::Notification n = dn::registerDeviceNotification(deviceWindow_.load(), &filter)) {
      classNotifications.push_back(n);
      PrintTrace("%s", c.registered);
    } else {
      PrintTrace(c.failed, static_cast<int>(plat::lastError()));
    }
  }
  {
    // The arrival thread is already running and may want the same list, so the first scan takes
    // the lock too.
    std::lock_guard<core::CKvtThreadLock> lock(deviceChangeLock_);
    CloseAllAdapters();  // the list starts empty
    // The start-up scan passes no flag and leaves the services as they are; only a pass after an
    // arrival restarts them.
    ScanStorageAdapters(0, nullptr);
  }
  OpenControlDevice();

  // getMessage returns 0 for the quit message and a negative value on error, and both end the
  // loop.
  win::Message message;
  while (win::getMessage(message) > 0) win::dispatchMessage(message);

  PrintTrace("Exiting");
  // A pass that outlasts the stop's wait is waited for before the list is
  // closed: one that got the lock after the close would open and watch
  // adapters again, with nobody left to close them (and the module must not
  // go while its thread still runs).
  if (!arrivalThread_.Stop()) arrivalThread_.Join(core::kThreadWaitInfinite);
  {
    std::lock_guard<core::CKvtThreadLock> lock(deviceChangeLock_);
    CloseAllAdapters();
  }
  CloseControlDevice();
  for (dn::Notification n : classNotifications) dn::unregisterDeviceNotification(n);
  // The window goes only after the notifications aimed at it are unregistered. The exchange clears
  // the shared pointer before the window is destroyed, and the class comes last because Windows
  // will not unregister one that still has a window.
  win::destroyWindow(deviceWindow_.exchange(nullptr));
  win::unregisterClass(kWindowClassName);
  PrintTrace("Terminated");
}

// Runs on the run thread. The removal state links the events: a query-remove sets it, ArrivalPass
// holds off while it stands, and a managed interface's remove-complete uses it to decide whether
// services must be started again.
intptr_t CServiceModule::OnDeviceChange(uint32_t event, const void* broadcast) {
  switch (event) {
    // The control device may appear after the service has started, so each node change tries the
    // open again. An already open or still absent device gives 0 and nothing more happens.
    case dn::kDevNodesChanged: {
      // The control device is the run thread's; the services are shared
      // with an arrival pass, so the start holds the lock.
      if (OpenControlDevice() != 1) break;
      PrintTrace("EVENT - Device Node Change (KVTPLUS Driver)");
      std::lock_guard<core::CKvtThreadLock> lock(deviceChangeLock_);
      StartSuiteServices(true);
      ReportServiceEvent(kEventArrivalPassDone, plat::evt::kInformation, 0, nullptr, 0, nullptr);
      break;
    }
    // The state moves to arrival for each arrival event, also when HandleArrival turns the device
    // down.
    case dn::kDeviceArrival:
      HandleArrival(broadcast);
      SetRemovalState(dn::kDeviceArrival);
      break;
    case dn::kDeviceQueryRemove: {
      PrintTrace("EVENT - Device Query Remove");
      // Waits for a running arrival pass to finish, so that the pass cannot open the adapter while
      // it is being released.
      std::lock_guard<core::CKvtThreadLock> lock(deviceChangeLock_);
      // The release happens before the window procedure returns its consent, because a handle
      // still open would keep Windows from removing the device.
      ReleaseRemovedDevice(broadcast);
      SetRemovalState(dn::kDeviceQueryRemove);
      break;
    }
    // The device stays after all, so the services that the query-remove stopped are started again.
    case dn::kDeviceQueryRemoveFailed: {
      PrintTrace("EVENT - Device Remove Failed");
      std::lock_guard<core::CKvtThreadLock> lock(deviceChangeLock_);
      StartSuiteServices(false);
      StartMonitoringServices(false);
      SetRemovalState(dn::kDeviceQueryRemoveFailed);
      break;
    }
    // Nothing is left to release here, since the query-remove has already closed the handle.
    case dn::kDeviceRemovePending:
      PrintTrace("EVENT - Device Query Remove Pending");
      break;
    case dn::kDeviceRemoveComplete:
      HandleRemoveComplete(broadcast);
      break;
    default:
      break;
  }
  return 1;
}

// Sorts out foreign devices step by step and only signals the arrival thread. It takes no lock and
// does no scan, so the window's message handling does not wait for either.
void CServiceModule::HandleArrival(const void* broadcast) {
  const dn::DevBroadcastHeader h = HeaderOf(broadcast);
  if (h.deviceType != dn::kDevTypeDeviceInterface || h.size < offsetof(dn::DevBroadcastDeviceInterface, name)) {
    PrintTrace("EVENT - Device Arrival - (non-interface type type=%d)", static_cast<int>(h.deviceType));
    return;
  }
  dn::DevBroadcastDeviceInterface b{};
  // Only the fixed part before the name is copied, as the name's length varies and the broadcast
  // may end right there.
  std::memcpy(static_cast<void*>(&b), broadcast, offsetof(dn::DevBroadcastDeviceInterface, name));
  if (IsClass(b, dv::kNdisLanInterfaceClass)) {
    PrintTrace("EVENT - Device Arrival (type=NIC)");
  } else if (IsClass(b, dv::kStoragePortInterfaceClass)) {
    PrintTrace("EVENT - Device Arrival (type=Storage)");
  } else {
    PrintTrace("EVENT - Device Arrival (non-NIC, non-Storage) GUID=");
    TraceArrivalGuid(b.classGuid);
  }
  // A size of 38 stops here, 39 goes on to the name tests.
  if (h.size <= kNamedBroadcastMin) return;
  const std::string name = InterfaceName(broadcast);
  PrintTrace("Device Name: %s", name.c_str());
  if (!HasManagedVendorId(name.c_str())) {
    PrintTrace("Not an Korvat device");
  } else if (!HasManagedDeviceId(broadcast)) {
    PrintTrace("Not an Korvat QZT device");
  } else {
    PrintTrace("This is a valid Korvat QZT device");
    ReportServiceEvent(kEventAdapterArrived, plat::evt::kInformation, 0, nullptr, 0, nullptr);
    arrivalThread_.Signal();
  }
}

// Handles two kinds of event for one removal: the handle's, which releases a device that went
// without warning, and the interface's, which brings the services back.
void CServiceModule::HandleRemoveComplete(const void* broadcast) {
  std::lock_guard<core::CKvtThreadLock> lock(deviceChangeLock_);
  const dn::DevBroadcastHeader h = HeaderOf(broadcast);
  // The text closes the bracket that the trace format opens, so a broadcast of neither kind prints
  // just its number and ")".
  const char* kindText = h.deviceType == dn::kDevTypeDeviceInterface ? ": interface)"
                         : h.deviceType == dn::kDevTypeHandle        ? ": handle)"
                                                                     : ")";
  PrintTrace("EVENT - Device Remove Complete (type=%d%s", static_cast<int>(h.deviceType), kindText);
  if (h.deviceType == dn::kDevTypeHandle) {
    // A surprise removal: the remove-complete of a handle still watched (a
    // query-remove would have closed it). Release it as a query-remove
    // does; the interface's remove-complete that follows starts the
    // services again. Judged per handle, not by the removal state: when
    // several adapters go at once, every handle but the first arrives with
    // the state already set by the first.
    if (!IsWatchedHandle(broadcast)) return;
    PrintTrace("!!!Remove Complete Event without Query Remove Event!!!");
    ReportServiceEvent(kEventRemoveWithoutQuery, plat::evt::kInformation, 0, nullptr, 0, nullptr);
    ReleaseRemovedDevice(broadcast);
    // Besides preparing for the interface event, this state makes ArrivalPass drop any pass that
    // comes before the removal is complete.
    SetRemovalState(dn::kDeviceQueryRemove);
    return;
  }
  if (h.deviceType != dn::kDevTypeDeviceInterface || h.size < offsetof(dn::DevBroadcastDeviceInterface, name)) return;
  dn::DevBroadcastDeviceInterface b{};
  std::memcpy(static_cast<void*>(&b), broadcast, offsetof(dn::DevBroadcastDeviceInterface, name));
  const bool nic = IsClass(b, dv::kNdisLanInterfaceClass);
  if ((nic || IsClass(b, dv::kStoragePortInterfaceClass)) && HasManagedDeviceId(broadcast)) {
    if (RemovalState() == dn::kDeviceQueryRemove) {
      StartSuiteServices(false);
      // ReleaseRemovedDevice stops monitoring only for FC and FCoE adapters, so the end of a NIC
      // removal has no monitoring to start.
      if (!nic) StartMonitoringServices(false);
      ReportServiceEvent(kEventServicesRestarted, plat::evt::kInformation, 0, nullptr, 0, nullptr);
      PrintTrace("Services started again");
    }
    // Moving the state on keeps the services from being started twice: when two adapters go
    // together, the first interface event starts them and the second finds the new state and skips
    // that step.
    SetRemovalState(dn::kDeviceRemoveComplete);
    return;
  }
  PrintTrace("Not an QZT specific SCSI or NIC interface event");
  PrintTrace("Device name: %s", InterfaceName(broadcast).c_str());
  TraceRemovedGuid(b.classGuid);
}

// Counts the control device as well as the adapters. False for a broadcast too short to hold the
// whole handle structure, which is copied in full below. The caller holds deviceChangeLock_.
bool CServiceModule::IsWatchedHandle(const void* broadcast) {
  const dn::DevBroadcastHeader h = HeaderOf(broadcast);
  if (h.deviceType != dn::kDevTypeHandle || h.size < sizeof(dn::DevBroadcastHandle)) return false;
  dn::DevBroadcastHandle b;
  std::memcpy(&b, broadcast, sizeof b);
  return (controlDevice_ && b.handle == controlDevice_) || FindAdapterByHandle(b.handle) != nullptr;
}

// Closes what the broadcast's handle stands for and then stops the services that depend on it. The
// caller holds deviceChangeLock_, since the adapter list and the services are shared with the
// arrival thread.
void CServiceModule::ReleaseRemovedDevice(const void* broadcast) {
  const dn::DevBroadcastHeader h = HeaderOf(broadcast);
  if (h.deviceType != dn::kDevTypeHandle || h.size < sizeof(dn::DevBroadcastHandle)) {
    PrintTrace("**Device Removal (no handle)");
    return;
  }
  dn::DevBroadcastHandle b;
  std::memcpy(&b, broadcast, sizeof b);
  // Stays 0 for the control device and for an unknown handle, so only a closed adapter can lead to
  // the monitoring stop at the end.
  uint32_t closedKind = 0;
  if (controlDevice_ && b.handle == controlDevice_) {
    PrintTrace("Close handle %llx for KVT Plus device", HandleValue(b.handle));
    plat::devnotify::unregisterDeviceNotification(controlNotification_);
    plat::dev::close(controlDevice_);
    // Both members are cleared so that the next node change opens the device afresh and
    // CloseControlDevice finds nothing left to close.
    controlNotification_ = nullptr;
    controlDevice_ = nullptr;
  } else if (WatchedAdapter* entry = FindAdapterByHandle(b.handle)) {
    closedKind = entry->kind;
    // The notification is empty when its registration failed; the handle is open all the same and
    // must be closed.
    if (entry->notification) plat::devnotify::unregisterDeviceNotification(entry->notification);
    plat::dev::close(entry->deviceHandle);
    PrintTrace("Close handle %llx for adapter '%s'", HandleValue(b.handle), entry->devicePath.c_str());
    // The event text points into the entry, so the report has to come before RemoveAdapter
    // destroys it.
    const char* strings[] = {entry->devicePath.c_str()};
    ReportServiceEvent(kEventAdapterHandleClosed, plat::evt::kInformation, 1, strings, 0, nullptr);
    RemoveAdapter(entry);
  } else {
    PrintTrace("Device not found in adapter list - services stopped");
  }
  // Reached for every broadcast that carries a handle, even one not in the list. Monitoring stops
  // only for FC and FCoE; for NIC, eFC and the control device it keeps running.
  StopSuiteServices();
  if (closedKind == kKindFc || closedKind == kKindFcoe) StopMonitoringServices();
}

}  // namespace plugwatch
