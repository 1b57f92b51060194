// What the adapter-access layer asks of the layers above it: the feature
// answers of the management core's feature list (its rules and the
// converged-adapter manager) and a few flash helpers of the firmware code.
// The boards themselves (numbers, WWNs, families, feature records, driver
// facts) this layer reads from the board registry (boards/Registry.h).
//
// Those layers link on top of this one, so they hand their answers in at
// start (InstallCoreServices); until a service is installed its function
// here answers "not available" as the service itself would for an unknown
// board (the defaults are listed beside each member). Tests install their
// own answers and call ResetCoreServices() afterwards.
//
// The free functions carry the names the rest of this layer uses; they
// forward to the installed service.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

namespace kvtaccess {

// One program of the adapter's flash load list, as the firmware code reads
// it: six words of the adapter's list entry, then its version text.
struct FlashLoadEntry {
  uint32_t next;
  uint32_t reserved;
  uint32_t flashAddress;
  uint32_t regionSize;
  uint32_t programId[2];  // [0] bits 24-31 program kind, the revision word
  char version[24];
};
inline constexpr uint32_t kFlashLoadListRoom = 20;
struct FlashLoadList {
  uint32_t reserved[2];
  uint32_t count;  // byte 8
  FlashLoadEntry entries[kFlashLoadListRoom];
};
static_assert(sizeof(FlashLoadEntry) == 48, "load-list entry");
static_assert(offsetof(FlashLoadList, entries) == 12, "load-list entries start at byte 12");

struct CoreServices {
  // Feature list of the management core. Default: 2 (no answer; value
  // untouched).
  std::function<int(const uint8_t* wwn, uint32_t tag, uint32_t* value)> intGetHbaFeature;

  // The API front's MapAuthStatus: a driver interface library's
  // authentication status to a management status, in place. Default: 0
  // stays 0, anything else becomes 1.
  std::function<void(uint32_t* status)> mapAuthStatus;

  // The flash load list (the firmware download's reader). Default: 1 (the
  // list cannot be read).
  std::function<int(uint32_t board, FlashLoadList* list)> readFlashLoadList;
  // Default: -1 (not a family of the newer expansion-ROM layout).
  std::function<int(uint32_t family)> checkExpRomFamily;

  // The API front's no-swap setting: true while the remote protocol's
  // records are kept in host order. Default: false (the library start
  // clears it).
  std::function<bool()> noSwapSetting;
};

// Replace the services that 'services' sets (empty members keep what is
// installed).
void InstallCoreServices(const CoreServices& services);
// Back to the defaults.
void ResetCoreServices();

int _IntGetHBAFeature(const uint8_t* wwn, uint32_t tag, uint32_t* value);
void MapAuthStatus(uint32_t* status);
int ReadFlashLoadList(uint32_t board, FlashLoadList* list);
int CheckExpRomFamily(uint32_t family);
bool NoSwapSetting();

// Target mode is not recorded: every board answers 0.
inline int IsBoardInTargetMode(uint32_t /*board*/) { return 0; }

}  // namespace kvtaccess
