// The management library's own board table: the Fibre Channel ports that
// the maker's drivers expose under the SCSI device map, one open device
// handle per port, and each board's addresses and PCI identity.
//
// A board number (0-255) indexes this table. The driver interface library
// keeps a board table of its own whose numbering may differ (it also takes
// ports of other drivers); ZdlBoardOf() gives, for each board here, the
// driver interface library's board with the same port WWN. Everything in
// this layer that calls the driver interface library for a board passes
// ZdlBoardOf(board).
#pragma once
#include <cstdint>

#include "access/MiniportRequests.h"
#include "plat/device.h"

namespace kvtaccess {

inline constexpr uint32_t MAXHOSTADAPTERS = 256;
// SCSI port numbers that discovery tries.
inline constexpr uint32_t kMaxScsiPorts = 512;

// Driver types as GetDriverType reports them.
enum DriverType : int32_t {
  kDriverPortSli2 = 0,  // "kvtsli2", the SLI-2 SCSI port driver (plain device controls)
  kDriverNdis = 1,      // "gnxnds"
  kDriverStorport = 2,  // "kvtstor"
  kDriverFcoe = 11,     // "kvtfcoe"
  kDriverFc = 12,       // "kvtfc"
  kDriverFcoe2 = 14,    // "gnfcoe"
};

// Board flags every discovered board carries.
inline constexpr uint32_t kDiscoveredBoardFlags = 705;

struct MiniportBoardEntry {
  uint32_t memoryBaseHigh;
  uint32_t memoryBaseLow;
  uint32_t controlRegBaseHigh;
  uint32_t controlRegBaseLow;
  uint32_t pciIds;    // device id bits 16-31, vendor id bits 0-15
  uint32_t pciBus;
  uint32_t pciSlot;   // device number bits 0-4, function number bits 5-7
  uint32_t boardFlags;
  // Where the board was found: the N of "\\.\Scsi<N>:", -1 for a free slot.
  int32_t scsiPort;
  // The port WWN of the adapter record, the key of the join with the
  // driver interface library's board table.
  uint8_t portWwn[8];

  uint64_t MemoryBase() const { return static_cast<uint64_t>(memoryBaseHigh) << 32 | memoryBaseLow; }
  uint64_t ControlRegBase() const { return static_cast<uint64_t>(controlRegBaseHigh) << 32 | controlRegBaseLow; }
  uint16_t DeviceId() const { return static_cast<uint16_t>(pciIds >> 16); }
  uint16_t VendorId() const { return static_cast<uint16_t>(pciIds); }
};

// Discovery: finds the boards (at most 256) and returns how many. Called
// once by the library start and by the agent's start, before other threads
// use the table. Any earlier table is closed first.
uint32_t OpenMiniportBoards();
// Closes every open handle; a board left in driver mode 2 is reset first.
int CloseMiniportBoards();

// The table, read-only for everyone but discovery.
uint32_t MiniportBoardCount();
// Entry of a board; a zeroed entry (scsiPort -1) for a free slot or a
// board number of 256 and above.
const MiniportBoardEntry& MiniportBoard(uint32_t board);
// The board's device handle; plat::dev::kInvalidHandle for a free slot or
// a board number of 256 and above.
plat::dev::Handle MiniportHandle(uint32_t board);
// The SCSI port number of the first board found, -1 before discovery found
// one.
int32_t FirstScsiPort();

// The driver interface library's board number of the same port (by port
// WWN), or kNoZdlBoard when it has none (its calls then answer "bad
// board"). Board numbers of 256 and above are passed on unchanged.
inline constexpr uint32_t kNoZdlBoard = 0xFFFFFFFFu;
uint32_t ZdlBoardOf(uint32_t board);
// Rebuild the join from the driver interface library's current table
// (discovery does this itself; the library start calls it again after the
// driver interface library rescanned).
void MapBoardsToZdl();

// Driver access mode of a board: mode 0 asks for the current mode (the
// result is the mode, not a status); 1 leaves maintenance, 2 enters it
// (the driver is told with control code 0x80010107). The mode is kept per
// board, so only a board put in mode 2 is reset when the table closes.
// Boards of the port driver (type 0) answer 0 and change nothing. A failed
// driver-type query returns its status.
int SetDriverMode(uint32_t board, uint32_t mode);
// Resets the adapter: plain control 0x23082C for the port driver, miniport
// control 0x80010006 otherwise. 0, -1, or the driver-type query's status.
int ResetAdapterViaMiniport(uint32_t board);
// The driver's service name (at most 8 characters and the NUL) into
// 'name'. 1 for a driver type outside the table, or the driver-type
// query's status (name untouched).
int GetDriverServiceName(uint32_t board, char* name);

}  // namespace kvtaccess
