// The board table: every SCSI port whose driver answers the library's
// driver requests becomes one board, numbered in the order of the SCSI port
// numbers. What the scan learns of a board is cached in its entry.
#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>

#include "Device.h"
#include "Frame.h"
#include "LibState.h"
#include "ZdlAdapter.h"
#include "plat/handles.h"
#include "zdl/zdl.h"

namespace zdl {

inline constexpr uint32_t kDrvEventSlots = 4;

// One driver-event registration slot of a board (dump, temperature, RSCN;
// DriverEvents.cpp). Free when the mask is 0 and no thread is left.
struct DrvEventReg {
  uint32_t eventMask = 0;  // 0: the slot is free
  ZDL_DriverEventCallback callback = nullptr;
  uint32_t context = 0;
  plat::Handle thread = nullptr;  // polling thread, or the RSCN registration handle
  plat::Handle notifyEvent = nullptr;
  std::atomic<uint32_t> stopFlag{0};
  uint32_t board = 0;
  uint32_t outSize = 0;
  uint64_t workerId = 0;           // its entry in the board's workers
  std::atomic<bool> ownStop{false};  // ended from its own callback: its thread is joined later
  // Claimed by a registration that has not returned yet: an unregistration
  // leaves it alone (it has no thread to stop yet, and no caller its id).
  std::atomic<bool> registering{false};
};

enum DriverKind : uint32_t {
  kDriverKindUnknown = 0,
  kDriverKindPort = 1,      // the SLI-2 port driver ("kvtsli2")
  kDriverKindMiniport = 2,  // any other driver
};
inline constexpr const char kPortDriverName[] = "kvtsli2";

// Threads the library runs for one board on behalf of a registration
// (driver-event polling, in-band receive, RSCN). Each registers how to stop
// and join it; the release stops and joins every one before it frees the
// board's objects, so no thread outlives what it touches.
class BoardWorkers {
 public:
  uint64_t add(std::function<void()> stopAndJoin);
  // The owner stopped and joined its thread itself (unregistration).
  void remove(uint64_t id);
  size_t count() const;
  void stopAndJoinAll();

 private:
  mutable std::mutex mu_;
  std::map<uint64_t, std::function<void()>> workers_;
  uint64_t next_ = 1;
};

struct BoardEntry {
  char mgmtDeviceName[256] = {};
  uint8_t genInfo[128] = {};
  uint32_t linkWord = 0;
  DeviceHandle scsiHandle = kNoDevice;
  uint8_t pciConfig[256] = {};
  ZDL_BrdInfo brdInfo = {};
  ZDL_DriverInfo drvInfo = {};
  ZDL_Lock eventLock;
  DrvEventReg eventRegs[kDrvEventSlots];
  uint32_t driverKind = kDriverKindUnknown;
};

struct BoardTable {
  BoardEntry entries[kMaxBoards];
  ZdlAdapter* adapters[kMaxBoards] = {};
  BoardWorkers workers[kMaxBoards];
};

// The table of this process; null before the load and after the unload.
// The board count and the close flag live beside it and outlast it.
BoardTable* boardTable();
bool allocateBoardTable();
void freeBoardTable();
void setBoardCount(uint32_t count);
bool closeFlag();

// A board number below the board count (the table exists).
bool validBoard(uint32_t board);
// The entry of a valid board.
BoardEntry& boardEntry(uint32_t board);
uint32_t boardCount();
// A valid board served by the port driver (driver kind 1).
inline bool isPortDriverBoard(uint32_t board) { return boardEntry(board).driverKind == kDriverKindPort; }

// True while a registration that runs a thread of the library, or a
// driver-event, in-band or WMI event registration, exists on the board.
bool boardHasRegistrations(uint32_t board);

// The scan; returns false only when there is no table.
bool InitHBAResources(BoardTable* table);
// Close every board's devices and free its objects; the table stays.
void ReleaseHBAResources();
void LibZdlClose();
// Unload: release when the caller has not, then free the table.
void LibZDLFreeLibrary();
// Ask a board's information and cache it in its entry: 0, 1 or 10.
int LibzdlReturnBrdInfo(DeviceHandle scsiHandle, uint32_t board);

// Load and unload. 'libraryFile' is the host path of the library file; its
// folder holds "LIBZDL.ini" and "LIBZDL.LOG". Returns 1, or 0 when the
// load is refused.
int LibZdlInit(const std::filesystem::path& libraryFile);
// The process attach of the library loaded from 'libraryFile': the load
// from the root's module folder (plat::hostModuleFolder) and the board
// scan, on a set-up root only.
int processAttach(const std::filesystem::path& libraryFile);
void processDetach();

}  // namespace zdl
