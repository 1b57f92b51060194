// What the adapter-access layer asks of the layers above it: the feature
// list and local adapter table of the management core, the driver type of
// the API front, and a few flash helpers of the firmware code.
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
  // Feature list and local adapter table of the management core.
  // Default: 2 (no answer; value untouched).
  std::function<int(const uint8_t* wwn, uint32_t tag, uint32_t* value)> intGetHbaFeature;
  // Default: -1.
  std::function<int(const uint8_t* wwn)> getBoardNumberFromWwn;
  // Default: 1 (board unknown).
  std::function<int(uint32_t board, uint8_t* wwn)> kvtGetWwpn;
  // Default: 2 (no converged function with that number).
  std::function<int(uint32_t board, uint8_t* wwn)> getCnaWwnFromBoardNumber;
  // Default: 0 (family unknown).
  std::function<uint32_t(uint32_t board)> getBoardFamily;
  // Default: -1 for a negative board, 0 otherwise (the class of family 0).
  std::function<int(int32_t board)> getBoardClass;
  // Default: -1 (no record).
  std::function<int(uint32_t board)> getBoardPortNumber;
  // Default: 0.
  std::function<int(uint32_t board)> isSli4Board;
  // Default: 1 (no record; outputs untouched).
  std::function<int(uint32_t board, uint16_t* deviceId, uint16_t* vendorId, uint16_t* subsystemId,
                    uint16_t* subsystemVendorId, uint8_t* revisionId, uint8_t* headerFlag)>
      getPciIdsFromFeatureList;
  // Default: 190 (no record for the WWN / board).
  std::function<int(const uint8_t* wwn, uint32_t attribute, uint32_t* value)> hbaGetAttributeValue;
  std::function<int(uint32_t board, uint32_t attribute, uint32_t* value)> hbaGetAttributeValueByBoardNum;

  // API front. Default: 1 (the driver type cannot be read; output untouched).
  std::function<int(uint32_t board, int32_t* type)> getDriverType;
  // The API front's MapAuthStatus: a driver interface library's
  // authentication status to a management status, in place. Default: 0
  // stays 0, anything else becomes 1.
  std::function<void(uint32_t* status)> mapAuthStatus;

  // Firmware code. Default: 1 (the list cannot be read).
  std::function<int(uint32_t board, FlashLoadList* list)> readFlashLoadList;
  // Default: -1 (not a family of the newer expansion-ROM layout).
  std::function<int(uint32_t family)> checkExpRomFamily;
};

// Replace the services that 'services' sets (empty members keep what is
// installed).
void InstallCoreServices(const CoreServices& services);
// Back to the defaults.
void ResetCoreServices();

int _IntGetHBAFeature(const uint8_t* wwn, uint32_t tag, uint32_t* value);
int GetBoardNumberFromWwn(const uint8_t* wwn);
int KvtGetWwpn(uint32_t board, uint8_t* wwn);
int GetCnaWwnFromBoardNumber(uint32_t board, uint8_t* wwn);
uint32_t GetBoardFamily(uint32_t board);
int GetBoardClass(int32_t board);
int GetBoardPortNumber(uint32_t board);
int IsSli4Board(uint32_t board);
int GetPciIdsFromFeatureList(uint32_t board, uint16_t* deviceId, uint16_t* vendorId, uint16_t* subsystemId,
                             uint16_t* subsystemVendorId, uint8_t* revisionId, uint8_t* headerFlag);
int HbaGetAttributeValue(const uint8_t* wwn, uint32_t attribute, uint32_t* value);
int HbaGetAttributeValueByBoardNum(uint32_t board, uint32_t attribute, uint32_t* value);
int GetDriverType(uint32_t board, int32_t* type);
void MapAuthStatus(uint32_t* status);
int ReadFlashLoadList(uint32_t board, FlashLoadList* list);
int CheckExpRomFamily(uint32_t family);

// Target mode is not recorded: every board answers 0.
inline int IsBoardInTargetMode(uint32_t /*board*/) { return 0; }

}  // namespace kvtaccess
