// Per-port named semaphores shared by every process that uses the adapters
// ("Global\KvtHbaSem_%03d" by HBA API adapter index, count 1, maximum 1),
// and four plain functions over any named semaphore.
//
// Per-port operations: 0 means the semaphore is held and must be released
// by the matching release; 1 means the port is busy (or not local) and the
// caller gives up (most with status 64); 3 an impossible board number. A
// single acquire waits at most 1500 ms. Board numbers are mapped to their
// entry by the board's port WWN, so the HBA API may list the ports in any
// order. The plain functions return 1 for success and 0 for failure.
//
// The table is built once at library start (createHbaSemaphore) after the
// local adapter table, read without locks afterwards, and closed by the
// library's last exit (closeHbaSemaphore).
#pragma once
#include <atomic>
#include <cstdint>
#include <string_view>

#include "boards/Registry.h"
#include "plat/handles.h"

namespace core {

inline constexpr const char* kHbaSemaphoreNameFormat = "Global\\%s%03d";
inline constexpr const char* kHbaSemaphorePrefix = "KvtHbaSem_";
inline constexpr uint32_t kHbaSemaphoreWaitMs = 1500;
inline constexpr uint32_t kPlainSemaphoreWaitMs = 5000;

struct HbaSemaphoreEntry {
  uint8_t PortWWN[8] = {};
  char SerialNumber[64] = {};
  std::atomic<int32_t> semaphore_count{0};  // this process's holds; traces only
  plat::Handle semaphore_handle = plat::kNullHandle;
  int32_t hbaapiIndex = -1;  // the number in the semaphore's name
  int32_t board = -1;        // the board of the port WWN (traces, lookups by board)
};

// Builds the table; the argument is ignored. Always 0.
int32_t createHbaSemaphore(int32_t ignored);
// Closes every handle. Always 0.
int32_t closeHbaSemaphore();
uint32_t HbaSemaphoreCount();
const HbaSemaphoreEntry* HbaSemaphoreAt(uint32_t index);

int32_t acquireHbaSemaphoreByBoardNumber(int32_t board);
int32_t acquireHbaSemaphoreByBoardNumberLong(int32_t board);
int32_t acquireHbaSemaphore(const uint8_t* wwn);
// The same for a board entry a request resolved (its WWN is not looked up
// again).
int32_t acquireHbaSemaphore(const boards::Board& board);
int32_t acquireHbaSemaphoreLong(const uint8_t* wwn);
int32_t acquireAllAdapterSemaphores(const uint8_t* wwn);
int32_t releaseHbaSemaphoreByBoardNumber(int32_t board);
int32_t releaseHbaSemaphoreByBoardNumberLong(int32_t board);
int32_t releaseHbaSemaphore(const uint8_t* wwn);
int32_t releaseHbaSemaphore(const boards::Board& board);
int32_t releaseHbaSemaphoreLong(const uint8_t* wwn);
int32_t releaseAllAdapterSemaphores(const uint8_t* wwn);

// Plain named semaphores (count 1, maximum 1), waits of 5000 ms.
int32_t RM_createSemaphore(int32_t ignored, const char* name, plat::Handle* handle);
int32_t RM_acquireSemaphore(plat::Handle handle);
int32_t RM_releaseSemaphore(plat::Handle handle);
int32_t RM_closeSemaphore(plat::Handle handle);

}  // namespace core
