#include "service/InterfaceService.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "adapterid/VendorIds.h"
#include "base/Settings.h"
#include "plat/clock.h"
#include "plat/devinventory.h"
#include "plat/handles.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/service.h"
#include "plat/text.h"

namespace agent {
namespace {

namespace svc = plat::svc;
namespace reg = plat::reg;

constexpr size_t kProgramPathChars = 320;
constexpr uint32_t kStartPolls = 20;
constexpr uint32_t kPollIntervalMs = 500;
constexpr uint32_t kSettleAfterStartMs = 8000;
constexpr uint32_t kDriverValueBytes = 512;
constexpr const char* kScsiDeviceMap = "HARDWARE\\DEVICEMAP\\Scsi";

struct HardwareId {
  uint16_t vendor;
  uint16_t device;
};
// Compared in this order.
constexpr HardwareId kConvergedIds[] = {
    {adapterid::ChipVendorId, 0x0700},  {adapterid::ChipVendorId, 0x0710}, {adapterid::MakerVendorId, 0xE220},
    {adapterid::ChipVendorId, 0x0718},  {adapterid::MakerVendorId, 0xE228}, {adapterid::MakerVendorId, 0x0720},
    {adapterid::MakerVendorId, 0x0728},
};

// The program file the path names; staged programs have no ".exe".
bool ProgramExists(const std::string& windowsPath) {
  std::error_code ec;
  if (std::filesystem::exists(plat::hostPath(windowsPath), ec)) return true;
  constexpr std::string_view kExe = ".exe";
  if (windowsPath.size() > kExe.size() &&
      plat::toLowerAscii(windowsPath.substr(windowsPath.size() - kExe.size())) == kExe)
    return std::filesystem::exists(plat::hostPath(windowsPath.substr(0, windowsPath.size() - kExe.size())), ec);
  return false;
}

bool InterfaceProgramPath(std::string& path) {
  std::string install;
  if (!ReadInstallFolder(install)) return false;
  char buffer[kProgramPathChars];
  std::snprintf(buffer, sizeof buffer, "%sCommon\\%s", install.c_str(), kInterfaceProgram);
  path = buffer;
  return true;
}

bool HasConvergedNetworkAdapter() {
  for (const plat::devinv::DeviceNode& node : plat::devinv::presentDevices(plat::devinv::kNetSetupClass, "")) {
    if (!node.driverLoaded || node.hardwareIds.empty()) continue;
    const std::string& first = node.hardwareIds.front();
    for (const HardwareId& id : kConvergedIds) {
      char prefix[32];
      std::snprintf(prefix, sizeof prefix, "PCI\\VEN_%04X&DEV_%04X", id.vendor, id.device);
      if (first.compare(0, std::strlen(prefix), prefix) == 0) return true;
    }
  }
  return false;
}

bool HasConvergedIscsiPort() {
  for (const std::string& port : reg::subkeyNames(reg::Hive::LocalMachine, kScsiDeviceMap)) {
    std::optional<std::string> driver =
        reg::getString(reg::Hive::LocalMachine, std::string(kScsiDeviceMap) + "\\" + port, "Driver");
    if (!driver) continue;
    if (driver->size() >= kDriverValueBytes) driver->resize(kDriverValueBytes - 1);
    if (plat::toLowerAscii(*driver) == kConvergedIscsiDriver) return true;
  }
  return false;
}

uint32_t StartService() {
  svc::StatusInfo status;
  if (svc::queryStatus(kInterfaceServiceName, status) != plat::err::kSuccess) return kInterfaceOk;
  if (status.state != svc::kStopped) return kInterfaceNotStopped;
  svc::start(kInterfaceServiceName);
  for (uint32_t poll = 0; poll < kStartPolls; ++poll) {
    if (poll > 0) plat::sleepMs(kPollIntervalMs);
    if (svc::queryStatus(kInterfaceServiceName, status) == plat::err::kSuccess && status.state == svc::kRunning) {
      plat::sleepMs(kSettleAfterStartMs);
      return kInterfaceOk;
    }
  }
  return kInterfaceNeverRunning;
}

void StopService() {
  svc::StatusInfo status;
  svc::control(kInterfaceServiceName, svc::kControlStop, &status);
  for (uint32_t poll = 0; poll < kStartPolls; ++poll) {
    if (svc::queryStatus(kInterfaceServiceName, status) != plat::err::kSuccess || status.state == svc::kStopped) return;
    plat::sleepMs(kPollIntervalMs);
  }
}

}  // namespace

bool ReadInstallFolder(std::string& folder) {
  std::optional<std::string> value = core::InstallFolderSetting();
  if (!value) return false;
  folder = std::move(*value);
  return true;
}

int IsInterfaceServiceInstalled() {
  std::string path;
  return InterfaceProgramPath(path) && ProgramExists(path) ? 1 : 0;
}

int IsInterfaceServiceNeeded() {
  if (!IsInterfaceServiceInstalled()) return 0;
  return HasConvergedNetworkAdapter() || HasConvergedIscsiPort() ? 1 : 0;
}

uint32_t ControlInterfaceService(int start) {
  if (!IsInterfaceServiceInstalled()) return kInterfaceOk;
  plat::Handle lock = plat::createSemaphore(kInterfaceStartLock, 1, 1);
  if (lock == plat::kNullHandle) return kInterfaceLockFailed;
  plat::waitForSingleObject(lock, plat::kInfinite);
  uint32_t result = kInterfaceOk;
  if (!svc::exists(kInterfaceServiceName)) {
    result = kInterfaceNotRegistered;
  } else if (start) {
    result = StartService();
  } else {
    StopService();
  }
  plat::releaseSemaphore(lock, 1);
  plat::closeHandle(lock);
  return result;
}

int GetInterfaceServiceImage(std::string& serviceName, std::string& command) {
  serviceName = kInterfaceServiceName;
  std::string path;
  if (!InterfaceProgramPath(path)) return 0;
  command = "\"" + path + "\"";
  return 1;
}

}  // namespace agent
