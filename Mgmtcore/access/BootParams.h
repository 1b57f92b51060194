// Boot parameters of a local board: the x86 BIOS, EFI and OpenBoot records
// (mgmtcore/rm_api.h) read from and written to the boot code's
// configuration regions, their checks before a write, and their byte order
// on the remote protocol.
//
// Board-level operations take a board number of the local adapter table
// and return an RM status: 9 for a board in target mode, 251 when the
// board's boot feature (3) is off, region statuses otherwise. A null
// record reads the raw regions to standard output (gets) or writes the
// default, empty regions (sets); neither checks the boot feature.
#pragma once
#include <cstdint>

#include "mgmtcore/rm_api.h"

namespace kvtaccess {

// DBG_MODE bit: the default region writes prepare their regions first.
inline constexpr uint32_t kDbgPrepareBootRegions = 0x1000;

int GetBootParamsX86(uint32_t board, BootParamsX86* record);
int GetBootParamsEFI(uint32_t board, BootParamsEFI* record);
int GetBootParamsOB(uint32_t board, BootParamsOB* record);

// The non-volatile parameters are written first (not for OpenBoot), then
// the boot regions, then the boot BIOS switch; a set that fails half way
// leaves what it wrote.
int SetBootParamsX86(uint32_t board, const BootParamsX86* record);
int SetBootParamsEFI(uint32_t board, const BootParamsEFI* record);
int SetBootParamsOB(uint32_t board, const BootParamsOB* record);

// The boot BIOS switch as a record's EnableAdapterBoot sets it: nothing on
// converged functions and the E100 group, the adapter's own switch on
// 16Gb/32Gb Fibre Channel boards, the API front's SetBootBiosState on the
// others.
int ApplyBootBiosState(uint32_t board, int32_t enable);

// Checks of a record before it is written: 0 or 21. The port WWN is 8
// bytes in wire order held in memory order by the u64. The link speed is
// checked against the port's supported speeds unless the port's attribute
// list carries a configured speed; a DefaultAlpa of -1 (not applicable)
// skips the AL_PA, speed and topology checks on converged functions only.
int ValidateBootParamsX86(uint64_t wwn, const BootParamsX86* record);
int ValidateBootParamsEFI(uint64_t wwn, const BootParamsEFI* record);
int ValidateBootParamsOB(uint64_t wwn, const BootParamsOB* record);

// One of the 127 AL_PA values that FC-AL defines (0x00 and 126 from 0x01
// to 0xEF).
bool IsValidAlpa(uint32_t value);
// A boot link speed against a supported-speed mask (0xFFFFFFFF unknown):
// 0 passes; with an unknown mask 1 for a speed beyond 16; 21 otherwise.
int CheckBootLinkSpeed(uint32_t mask, int32_t speed);
// The port's supported speeds as the HBA API reports them (0x1 1G, 0x2 2G,
// 0x8 4G, 0x10 8G, 0x20 16G, 0x40 32G); 0xFFFFFFFF when they cannot be
// read. Holds the port's semaphore around the query.
uint32_t GetSupportedLinkSpeedv2(uint64_t wwn);

// A record between host and network byte order (mode 1; its own inverse)
// or copied (mode 0). Type: BOOT_PARAMS_TYPE_X86, _EFI or _OB. 0, or 4 for
// another type or mode. The destination may be the source.
int ConvertBootParamsByteOrder(void* destination, const void* source, uint32_t type, uint32_t mode);

}  // namespace kvtaccess
