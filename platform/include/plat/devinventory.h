// Device inventory and device notifications: what the configuration manager
// and the setup functions show of the host's devices.
//
// Both enumeration styles of the product are served from one list:
// - by device interface class (the configuration manager style): the present
//   interfaces of a class, each with its path and its device node;
// - all present devices, optionally of one setup class or one enumerator
//   (the setup style), in a stable order.
// Each device node carries the properties the product reads: hardware ids,
// bus number, address (device number in the high 16 bits, function in the
// low 16 bits), physical device object name, friendly name, driver key,
// service, and whether its driver is loaded. Driver key values (for
// instance "Linkage\RootDevice") live in the registry under
// HKLM\SYSTEM\CurrentControlSet\Control\Class\<driverKey>.
//
// Notifications: arrival and removal of device interfaces (and of device
// nodes) when the lab changes, delivered to subscribers on a thread of
// their own, in every process of the root.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "plat/types.h"

namespace plat::devinv {

// Interface and setup classes the product uses.
inline constexpr const char* kNetAdapterInterfaceClass = "{CAC88484-7515-4C03-82E6-71A87ABAC361}";
inline constexpr const char* kNetSetupClass = "{4D36E972-E325-11CE-BFC1-08002BE10318}";
inline constexpr const char* kScsiAdapterSetupClass = "{4D36E97B-E325-11CE-BFC1-08002BE10318}";
inline constexpr const char* kDiskDriveSetupClass = "{4D36E967-E325-11CE-BFC1-08002BE10318}";
inline constexpr const char* kStoragePortInterfaceClass = "{2ACCFE60-C130-11D2-B082-00A0C91EFB8B}";
inline constexpr const char* kDiskInterfaceClass = "{53F56307-B6BF-11D0-94F2-00A0C91EFB8B}";
inline constexpr const char* kClassKeyRoot = "SYSTEM\\CurrentControlSet\\Control\\Class";
// The NDIS interface every network function also shows.
inline constexpr const char* kNdisLanInterfaceClass = "{AD498944-762F-11D0-8DCB-00C04FC3358C}";
// The maker's driver control device: its interface class, and the name it
// opens under while the drivers are loaded.
inline constexpr const char* kControlDeviceInterfaceClass = "{7C3A1F2B-5D10-4E8A-9B6C-1F2B00C0DE01}";
inline constexpr const char* kControlDevicePath = "\\\\.\\KvtPlus";
// PCI vendor ids the product and the simulated host agree on: the maker's
// adapters, and the company of the converged chips.
inline constexpr uint16_t kMakerPciVendorId = 0x1F2B;
inline constexpr uint16_t kChipPciVendorId = 0x1E8C;

struct DeviceInterface {
  std::string classGuid;  // upper case, with braces
  std::string path;       // the name to open
};

struct DeviceNode {
  uint32_t devInst = 0;     // device node number, stable while the lab is unchanged
  std::string instanceId;   // "PCI\VEN_1F2B&DEV_E220&SUBSYS_E2201F2B&REV_10\4&1A2B3C&0&0010"
  std::string enumerator;   // "PCI", "SCSI", ...
  std::string setupClass;   // setup class GUID
  std::vector<std::string> hardwareIds;
  std::vector<std::string> compatibleIds;
  std::string description;
  std::string friendlyName;  // empty when the device has none
  std::string manufacturer;
  std::string service;       // driver service name
  std::string driverKey;     // "{class guid}\0003", empty without a driver
  std::string pdoName;       // "\Device\NTPNP_PCI0012"
  std::string locationInfo;  // "PCI bus 4, device 0, function 1"
  uint32_t busNumber = 0;
  uint32_t address = 0;      // device << 16 | function
  bool driverLoaded = true;
  std::vector<DeviceInterface> interfaces;
};

// All present device nodes, in a stable order.
std::vector<DeviceNode> presentDevices();
// Present devices of a setup class (GUID text, case-insensitive) or, with
// 'enumerator' set, of that enumerator. Empty filters match all.
std::vector<DeviceNode> presentDevices(std::string_view setupClass, std::string_view enumerator);
// Present interfaces of an interface class, in a stable order.
std::vector<DeviceInterface> interfaces(std::string_view interfaceClass);
// CM_Get_DevNode_Status of a present device node: status flags (driver
// loaded 0x2, started 0x8) and the problem code (0, or 10 when its driver
// did not start). False when no present node has the number.
inline constexpr uint32_t kDnDriverLoaded = 0x2;
inline constexpr uint32_t kDnStarted = 0x8;
bool deviceNodeStatus(uint32_t devInst, uint32_t* status, uint32_t* problem);
// The device node behind an interface path or an instance id; false when
// there is none.
bool deviceOfInterface(std::string_view interfacePath, DeviceNode& out);
bool deviceByInstanceId(std::string_view instanceId, DeviceNode& out);

// Notifications.
enum class Change : uint32_t { Arrival = 0x8000, RemoveComplete = 0x8004 };
struct Notice {
  Change change = Change::Arrival;
  std::string interfaceClass;  // set for interface notices
  std::string path;            // interface path, or the instance id for node notices
  std::string instanceId;
};
using NoticeFn = std::function<void(const Notice&)>;
// Subscribe to notices of one interface class ("" for every notice). The
// callback runs on a thread of the subscription. Returns an id (0 on failure).
uint64_t subscribe(std::string_view interfaceClass, NoticeFn fn);
// Stop a subscription; returns once its callback is no longer running.
void unsubscribe(uint64_t id);
// Post a notice to every subscriber of the root (the simulated host calls
// this when the lab changes).
void post(const Notice& notice);

}  // namespace plat::devinv
