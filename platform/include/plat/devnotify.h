// Device-change broadcasts to windows (WM_DEVICECHANGE), as a service that
// watches adapters receives them, and the registrations that ask for them.
//
// A window registers a device-interface filter (one interface class) or a
// handle filter (one open device handle). When the host's devices change,
// the announcing side (the simulated host, or a test with a crafted
// broadcast) reaches the windows of every process of the root that has a
// registration:
//   - interface arrival (0x8000) and remove-complete (0x8004): a
//     DEV_BROADCAST_DEVICEINTERFACE with the class and the interface name
//     (from byte 28; the size is 28 + the name with its NUL) to the windows
//     that registered the class;
//   - handle query-remove (0x8001), query-remove failed (0x8002) and
//     remove-complete (0x8004): a DEV_BROADCAST_HANDLE carrying the
//     registered handle, for handles opened on one of the named device
//     paths. A query-remove failed also reaches the windows that were asked
//     about the handle and released it meanwhile (so they can undo);
//   - node change (0x0007, no broadcast) to every window of the process.
// Each broadcast is sent (sendMessage) to the window's thread, and the
// announcing call returns once every process has handled it. A process that
// switched to another root hears that root's announcements from its next
// registration on, with every registration it holds.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plat/device.h"
#include "plat/window.h"

namespace plat::devnotify {

// Event codes (wParam of WM_DEVICECHANGE).
inline constexpr uint32_t kDevNodesChanged = 0x0007;
inline constexpr uint32_t kDeviceArrival = 0x8000;
inline constexpr uint32_t kDeviceQueryRemove = 0x8001;
inline constexpr uint32_t kDeviceQueryRemoveFailed = 0x8002;
inline constexpr uint32_t kDeviceRemovePending = 0x8003;
inline constexpr uint32_t kDeviceRemoveComplete = 0x8004;
// Broadcast device types.
inline constexpr uint32_t kDevTypeDeviceInterface = 5;
inline constexpr uint32_t kDevTypeHandle = 6;
// A window procedure's answer that refuses a query-remove.
inline constexpr intptr_t kBroadcastQueryDeny = 0x424D5144;
// How long an announcement waits for the processes (real time).
inline constexpr uint32_t kAnnounceTimeoutMs = 30000;

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};
};
static_assert(sizeof(Guid) == 16);
// "{AD498944-762F-11D0-8DCB-00C04FC3358C}" (braces optional, any case).
bool parseGuid(std::string_view text, Guid& out);
// Upper case with braces.
std::string guidText(const Guid& guid);
bool operator==(const Guid& a, const Guid& b);

struct DevBroadcastHeader {
  uint32_t size;
  uint32_t deviceType;
  uint32_t reserved;
};

// DEV_BROADCAST_DEVICEINTERFACE_A. As a filter: size 32, type 5, the class.
// In a broadcast the name runs on from byte 28 past the structure.
struct DevBroadcastDeviceInterface {
  uint32_t size;
  uint32_t deviceType;
  uint32_t reserved;
  Guid classGuid;
  char name[4];
};
static_assert(sizeof(DevBroadcastDeviceInterface) == 32);
static_assert(offsetof(DevBroadcastDeviceInterface, name) == 28);

// DEV_BROADCAST_HANDLE of 64-bit Windows: size 56, type 6, the handle.
struct DevBroadcastHandle {
  uint32_t size;
  uint32_t deviceType;
  uint32_t reserved;
  uint32_t padding;
  dev::Handle handle;
  void* notification;  // the registration (Notification) the broadcast is for
  Guid eventGuid;
  int32_t nameOffset;
  uint8_t data[4];
};
static_assert(sizeof(DevBroadcastHandle) == 56);
static_assert(offsetof(DevBroadcastHandle, handle) == 16);

struct NotificationObject;
using Notification = NotificationObject*;

// Fault injection for the callers' failure paths: while the DWORD value
// "FailHandleRegistration" of this key is not 0, registering a handle
// filter fails with that Win32 code.
inline constexpr const char* kDeviceNotifySettingsKey = "SOFTWARE\\KvtPlatform\\DeviceNotify";

// RegisterDeviceNotification with a window recipient. Null with
// kInvalidParameter for a filter whose size or type does not fit, or
// kErrInvalidWindowHandle (plat/window.h) for a window that is none, or
// kInvalidHandle for a handle filter of a closed device handle.
Notification registerDeviceNotification(win::Window recipient, const void* filter);
bool unregisterDeviceNotification(Notification notification);

// The announcing side. Interface events for a class and an interface name;
// handle events for the devices opened under any of 'devicePaths' (names
// compared without regard to case). A query-remove answers false when a
// window refused it.
bool announceInterface(uint32_t event, std::string_view classGuid, std::string_view name);
bool announceHandles(uint32_t event, const std::vector<std::string>& devicePaths);
bool announceNodesChanged();

}  // namespace plat::devnotify
