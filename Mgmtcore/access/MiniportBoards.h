// The management scan: the Fibre Channel ports that the maker's drivers
// expose under the SCSI device map, one open device handle per port, and
// each board's addresses and PCI identity. The scan makes the entries of
// the board registry (boards/Registry.h); this layer reads them from there.
//
// A board number (0-255) is the index of a registry entry. The driver
// interface library keeps a board table of its own whose numbering may
// differ (it also takes ports of other drivers); ZdlBoardOf() gives, for
// each board here, the driver interface library's board with the same port
// WWN. Everything in this layer that calls the driver interface library for
// a board passes ZdlBoardOf(board).
//
// What the driver reports of a board (its information record, its type)
// does not change while the board stands: the scan asks once and keeps the
// answer in the entry.
#pragma once
#include <cstdint>

#include "access/MiniportRequests.h"
#include "boards/Registry.h"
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

// Where the scan found a board (the registry entry's location).
using MiniportBoardEntry = boards::Location;

// Discovery: finds the boards (at most 256), publishes them in the board
// registry and returns how many. Called by the library start and by the
// agent's start. Any earlier table is closed first; what the management
// core joined to a board found again at the same place with the same port
// WWN is kept.
uint32_t OpenMiniportBoards();
// Closes every open handle; a board left in driver mode 2 is reset first.
int CloseMiniportBoards();

// The table, read-only for everyone but discovery.
uint32_t MiniportBoardCount();
// Location of a board; a zeroed one (scsiPort -1) for a free slot or a
// board number of 256 and above.
MiniportBoardEntry MiniportBoard(uint32_t board);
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
// Rebuild the join from the driver interface library's current table and
// ask each board's driver for its information record and type again
// (discovery does this itself; call it again after the driver interface
// library rescanned).
void MapBoardsToZdl();

// What the board's driver reported: the scan's answer for a scanned board,
// else its driver is asked now (information record version 4, type).
boards::DriverFacts DriverFactsOf(uint32_t board);
// The driver type of a board (DriverType codes): 0 with the type; 1 when
// the driver interface library has no board of that port, or answers a
// negative type (*type then holds that answer). A storport board's type is
// refined by its driver information: variant 2 gives 12, 3 gives 11, 4
// gives 14. The scan's answer for a scanned board, else asked now.
int GetDriverType(uint32_t board, int32_t* type);

// Driver access mode of a board: mode 0 asks for the current mode (the
// result is the mode, not a status); 1 leaves maintenance, 2 enters it
// (the driver is told with control code 0x80010107). The mode is kept per
// board, so only a board put in mode 2 is reset when the table closes: one
// mode for the process would reset adapters no maintenance touched (their
// I/O cut off), and another board's mode 1 would leave one in maintenance
// unreset.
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
