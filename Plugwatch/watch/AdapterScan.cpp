// Adapter scan and handle watches: one open handle on every managed adapter
// and on the drivers' control device, each with a handle notification to the
// device window, so that a query-remove tells the service an adapter goes.
#include <cstring>
#include <string>
#include <vector>

#include "plat/devinventory.h"
#include "plat/eventlog.h"
#include "plat/registry.h"
#include "plat/text.h"
#include "watch/Events.h"
#include "watch/ServiceModule.h"
#include "watch/Trace.h"

namespace plugwatch {

namespace reg = plat::reg;
namespace dev = plat::dev;
namespace dn = plat::devnotify;
namespace dv = plat::devinv;

namespace {

// ScanStorageAdapters walks the subkeys of this key, one per port, and reads the "Driver" value of
// each to decide whether the port is managed.
constexpr const char* kDeviceMapKey = "HARDWARE\\DEVICEMAP\\Scsi";
constexpr uint32_t kNameMax = 512;
constexpr uint32_t kRootDeviceMax = 128;

// The adapter-information request: the PCI device id of the port's adapter.
constexpr uint32_t kAdapterInfoBufferSize = 8488;
constexpr uint32_t kAdapterInfoControlCode = 0x80010100;
// The SRB_IO_CONTROL header takes the first 28 bytes of the buffer. With the offset below, the
// device id is read from bytes 234 and 235 (32 + 202).
constexpr uint32_t kAdapterRecordOffset = 28 + 4;
constexpr uint32_t kRecordDeviceIdOffset = 202;

// needsDeviceIdCheck marks a driver whose name alone does not settle the match; its port must also
// report one of two PCI device ids before it is watched.
struct WatchedDriver {
  const char* driver;
  uint32_t kind;
  bool needsDeviceIdCheck;
};
// First match wins.
constexpr WatchedDriver kWatchedDrivers[] = {
    {"kvtstor", kKindFc, false}, {"kvtfc", kKindFc, false},    {"gnfcoe", kKindFcoe, false},
    {"kvtfcoe", kKindFcoe, true}, {"khapi", kKindEfc, false},
};

// Returns a pointer into the constant table, so it stays valid for the whole run, or null for a
// driver that is not listed.
const WatchedDriver* FindDriver(const std::string& driver) {
  for (const WatchedDriver& d : kWatchedDrivers)
    if (plat::iequals(driver, d.driver)) return &d;
  return nullptr;
}

std::string NicHardwareIdPrefix(const char* deviceId) {
  char text[32];
  std::snprintf(text, sizeof text, "PCI\\VEN_%04X&DEV_%s", dv::kMakerPciVendorId, deviceId);
  return text;
}

bool IsWatchedNicHardwareId(const std::string& id) {
  for (const char* device : {"E220", "E228"}) {
    // Only the start of the id is compared, so whatever follows the device part, such as subsystem
    // and revision, does not matter. An id that continues after DEV_E220 matches, one with
    // DEV_E221 does not.
    const std::string prefix = NicHardwareIdPrefix(device);
    if (id.compare(0, prefix.size(), prefix) == 0) return true;  // byte comparison: case counts
  }
  return false;
}

dev::Handle OpenForWatch(const std::string& path) {
  return dev::open(path, dev::kGenericRead | dev::kGenericWrite, dev::kShareRead | dev::kShareWrite);
}

// The PCI device id the adapter-information request reports; false when the
// request fails.
bool AdapterDeviceId(dev::Handle handle, uint16_t& deviceId) {
  // One buffer serves as both input and output, so the reply overwrites the request header written
  // here.
  std::vector<uint8_t> buffer(kAdapterInfoBufferSize, 0);
  dev::initSrbHeader(buffer.data(), kAdapterInfoBufferSize, "ZK7300", kAdapterInfoControlCode, 20);
  uint32_t returned = 0;
  if (!dev::ioControl(handle, dev::IOCTL_SCSI_MINIPORT, buffer.data(), kAdapterInfoBufferSize, buffer.data(),
                      kAdapterInfoBufferSize, &returned))
    return false;
  dev::SRB_IO_CONTROL header;
  std::memcpy(&header, buffer.data(), sizeof header);
  // The call can succeed while the miniport driver reports its own failure in the header, so both
  // results are checked before the record is read.
  if (header.ReturnCode != 0) return false;
  std::memcpy(&deviceId, buffer.data() + kAdapterRecordOffset + kRecordDeviceIdOffset, sizeof deviceId);
  return true;
}

// The strings array only borrows the text of path and code; both outlive the call. Callers fetch
// the error before calling, because later calls may change the last error.
void ReportWatchFailed(CServiceModule& m, const std::string& path, plat::Status error) {
  const std::string code = std::to_string(error);
  const char* strings[] = {path.c_str(), code.c_str()};
  // Information severity in its id, reported with the error type.
  m.ReportServiceEvent(kEventWatchFailed, plat::evt::kError, 2, strings, 0, nullptr);
}

// The notification goes to the given window, so the window must exist first. On failure the result
// is empty and the caller reads plat::lastError() straight away.
dn::Notification RegisterHandleWatch(plat::win::Window window, dev::Handle handle) {
  dn::DevBroadcastHandle filter{};
  filter.size = sizeof filter;
  filter.deviceType = dn::kDevTypeHandle;
  filter.handle = handle;
  return dn::registerDeviceNotification(window, &filter);
}

unsigned long long HandleValue(const void* h) { return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(h)); }

}  // namespace

const char* AdapterKindName(uint32_t kind) {
  switch (kind) {
    case kKindFc: return "FC";
    case kKindFcoe: return "FCoE";
    case kKindNic: return "NIC";
    case kKindEfc: return "eFC";
    default: return "(unknown type)";
  }
}

// The list holds unique_ptrs, so the returned pointer stays good when the vector grows and ends
// only when the entry is removed or the list cleared.
WatchedAdapter* CServiceModule::AppendAdapter(std::unique_ptr<WatchedAdapter> entry) {
  adapters_.push_back(std::move(entry));
  return adapters_.back().get();
}

// Destroys the entry, so the caller must not use it or its strings afterwards.
// ReleaseRemovedDevice unregisters the notification and closes the handle before it calls this.
void CServiceModule::RemoveAdapter(WatchedAdapter* entry) {
  std::erase_if(adapters_, [entry](const std::unique_ptr<WatchedAdapter>& a) { return a.get() == entry; });
}

// Maps the handle in a removal broadcast back to its entry. Both the run thread and the arrival
// thread reach adapters_, so scans and removal handling hold deviceChangeLock_ around such
// lookups.
WatchedAdapter* CServiceModule::FindAdapterByHandle(dev::Handle handle) {
  for (const auto& a : adapters_)
    if (a->deviceHandle == handle) return a.get();
  return nullptr;
}

// The comparison is exact, case included. It finds an adapter on a rescan because the scans build
// the path in the same way each time.
WatchedAdapter* CServiceModule::FindAdapterByName(const std::string& devicePath) {
  for (const auto& a : adapters_)
    if (a->devicePath == devicePath) return a.get();
  return nullptr;
}

// A failed registration is reported but not returned. The entry then keeps its open handle with an
// empty notification, which is why the closing code tests the notification before unregistering
// it.
void CServiceModule::WatchAdapterHandle(WatchedAdapter& entry) {
  entry.notification = RegisterHandleWatch(deviceWindow_.load(), entry.deviceHandle);
  if (entry.notification) {
    PrintTrace("Registered %s device '%s', handle = 0x%llx", AdapterKindName(entry.kind), entry.devicePath.c_str(),
               HandleValue(entry.deviceHandle));
    return;
  }
  const plat::Status error = plat::lastError();
  ReportWatchFailed(*this, entry.devicePath, error);
  PrintTrace("RegisterDeviceNotification (%s device %s, handle %llx) error %d", AdapterKindName(entry.kind),
             entry.devicePath.c_str(), HandleValue(entry.deviceHandle), static_cast<int>(error));
}

// Takes over the handle in either case: a path already in the list gets the new handle closed,
// otherwise the entry keeps it. True means a new entry was added, even if its notification could
// not be registered.
bool CServiceModule::WatchNewAdapter(uint32_t kind, const std::string& path, dev::Handle handle, int verbose) {
  if (FindAdapterByName(path)) {
    dev::close(handle);
    if (verbose) PrintTrace("Adapter '%s' already registered", path.c_str());
    return false;
  }
  // Kind, handle and path are filled in before WatchAdapterHandle, which uses all three for the
  // registration, the trace and the event.
  auto entry = std::make_unique<WatchedAdapter>();
  entry->kind = kind;
  entry->deviceHandle = handle;
  entry->devicePath = path;
  WatchAdapterHandle(*entry);
  AppendAdapter(std::move(entry));
  return true;
}

// outFlag is only ever set to 1 here, never cleared, so the caller zeroes it first. With a flag
// passed, a new FC adapter alone gives result 1 and flag 0, a new eFC or NIC adapter gives 1 and
// 1, and nothing new gives 0 and 0.
int CServiceModule::ScanStorageAdapters(int verbose, int* outFlag) {
  bool newStorage = false;
  PrintTrace("Find Korvat storage devices");
  reg::Key map;
  uint32_t subkeys = 0;
  // If the map cannot be opened or queried, only the storage part is skipped; the NIC scan below
  // still runs.
  if (reg::openKey(reg::Hive::LocalMachine, kDeviceMapKey, reg::kRead, map) == plat::err::kSuccess &&
      reg::queryInfo(map, &subkeys, nullptr) == plat::err::kSuccess) {
    for (uint32_t index = 0; index < subkeys; ++index) {
      std::string name;
      reg::Key port;
      if (reg::enumKey(map, index, name) != plat::err::kSuccess || name.size() >= kNameMax ||
          reg::openKey(map, name, reg::kRead, port) != plat::err::kSuccess)
        continue;
      char driver[kNameMax] = {};
      // One byte is held back so that the zero-filled buffer still ends in a zero when the value
      // fills the rest.
      uint32_t size = sizeof driver - 1;
      const WatchedDriver* watched = nullptr;
      if (reg::queryValue(port, "Driver", nullptr, driver, &size) == plat::err::kSuccess) watched = FindDriver(driver);
      port.close();
      if (!watched) continue;
      // The port number is the text after the last blank: "Scsi Port 2" gives "2" and so the path
      // \\.\Scsi2: for the open. A name without a blank is used whole.
      const size_t blank = name.find_last_of(' ');
      const std::string path = "\\\\.\\Scsi" + (blank == std::string::npos ? name : name.substr(blank + 1)) + ":";
      dev::Handle handle = OpenForWatch(path);
      if (handle == dev::kInvalidHandle) continue;
      uint16_t deviceId = 0;
      // The request is sent only for a driver marked for it, here kvtfcoe. A failed request counts
      // like a wrong id: the handle is closed and the port passed over.
      if (watched->needsDeviceIdCheck &&
          (!AdapterDeviceId(handle, deviceId) || (deviceId != 0xE260 && deviceId != 0xE268))) {
        dev::close(handle);
        continue;
      }
      // An adapter watched since an earlier scan ends here, its second handle already closed by
      // WatchNewAdapter, and does not count as new.
      if (!WatchNewAdapter(watched->kind, path, handle, verbose)) continue;
      newStorage = true;
      if (watched->kind != kKindFc && watched->kind != kKindFcoe && outFlag) *outFlag = 1;
    }
  }
  map.close();
  // The NIC scan stands left of the && so that it runs even when outFlag is null, as in the
  // start-up scan.
  if (ScanNicAdapters(verbose) && outFlag) *outFlag = 1;
  return newStorage || (outFlag && *outFlag) ? 1 : 0;
}

// Returns 1 when at least one NIC was newly added. A device that fails any step is passed over and
// the loop goes on with the next.
int CServiceModule::ScanNicAdapters(int verbose) {
  const std::vector<dv::DeviceNode> devices = dv::presentDevices(dv::kNetSetupClass, "");
  int result = 0;
  PrintTrace("Find Korvat NIC devices");
  for (const dv::DeviceNode& node : devices) {
    uint32_t status = 0, problem = 0;
    // A node without a loaded driver is skipped before its registry keys and device are touched.
    if (!dv::deviceNodeStatus(node.devInst, &status, &problem) || !(status & dv::kDnDriverLoaded)) continue;
    // Only the first hardware id is tested; Windows lists the most specific one first.
    if (node.hardwareIds.empty() || !IsWatchedNicHardwareId(node.hardwareIds[0])) continue;
    PrintTrace("Found KVT NIC device: %s", node.hardwareIds[0].c_str());
    reg::Key driverKey, linkage;
    if (node.driverKey.empty() ||
        reg::openKey(reg::Hive::LocalMachine, std::string(dv::kClassKeyRoot) + "\\" + node.driverKey, reg::kAllAccess,
                     driverKey) != plat::err::kSuccess) {
      PrintTrace("  SetupDiOpenDevRegKey() failed\n");
      continue;
    }
    if (reg::openKey(driverKey, "Linkage", reg::kAllAccess, linkage) != plat::err::kSuccess) {
      PrintTrace("  RegOpenKey() 'Linkage' failed\n");
      continue;
    }
    char rootDevice[kRootDeviceMax] = {};
    // At most 127 bytes are read, which leaves a closing zero in the buffer for the %s below.
    uint32_t size = sizeof rootDevice - 1;
    if (reg::queryValue(linkage, "RootDevice", nullptr, rootDevice, &size) != plat::err::kSuccess) {
      PrintTrace("  RegQueryValue() 'RootDevice' failed\n");
      continue;
    }
    const std::string path = plat::format("\\\\.\\%s", rootDevice);  // the first string of the list
    dev::Handle handle = OpenForWatch(path);
    if (handle == dev::kInvalidHandle) {
      PrintTrace("  Could not open device '%s' - error %d", path.c_str(), static_cast<int>(plat::lastError()));
      continue;
    }
    if (!WatchNewAdapter(kKindNic, path, handle, verbose)) continue;
    result = 1;
    if (!node.pdoName.empty()) PrintTrace("  NIC device (ifc) name: %s", node.pdoName.c_str());
    if (!node.locationInfo.empty()) PrintTrace("  NIC device location: %s", node.locationInfo.c_str());
  }
  return result;
}

// Notifications are unregistered before their handles are closed. The caller holds
// deviceChangeLock_, as RunMonitor does at start and at exit; with an empty list only the trace is
// written.
void CServiceModule::CloseAllAdapters() {
  PrintTrace("Closing all adapters");
  for (const auto& a : adapters_) {
    if (a->notification) dn::unregisterDeviceNotification(a->notification);
    PrintTrace("Closing handle %llx", HandleValue(a->deviceHandle));
    dev::close(a->deviceHandle);
  }
  adapters_.clear();
}

// Returns 1 only when this call opened and registered the device. An already open device and a
// failure both give 0, so the caller can take 1 to mean the device has just become available.
int CServiceModule::OpenControlDevice() {
  if (controlDevice_) return 0;
  dev::Handle handle = OpenForWatch(dv::kControlDevicePath);
  if (handle == dev::kInvalidHandle) {
    PrintTrace("Could not open KVT Plus device (0x%x)!", plat::lastError());
    return 0;
  }
  dn::Notification notification = RegisterHandleWatch(deviceWindow_.load(), handle);
  if (!notification) {
    const plat::Status error = plat::lastError();
    ReportWatchFailed(*this, dv::kControlDevicePath, error);
    PrintTrace("Register KVT Plus failed, error 0x%x", error);
    dev::close(handle);
    return 0;
  }
  // The members are set only after both steps worked, so handle and notification are either both
  // present or both null. Unlike an adapter, the control device is not kept open without a
  // notification.
  controlDevice_ = handle;
  controlNotification_ = notification;
  PrintTrace("Registered KVT Plus, handle = 0x%llx", HandleValue(notification));
  return 1;
}

// Does nothing when the device was never opened or ReleaseRemovedDevice has already closed it,
// since both paths leave the members null.
void CServiceModule::CloseControlDevice() {
  if (!controlNotification_) return;
  PrintTrace("Unregistering KVT Plus driver");
  dn::unregisterDeviceNotification(controlNotification_);
  dev::close(controlDevice_);
  controlNotification_ = nullptr;
  controlDevice_ = nullptr;
}

}  // namespace plugwatch
