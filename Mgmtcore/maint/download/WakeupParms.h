// The wakeup parameters: the 60-byte record of configuration region 4 that
// names, for each kind of program, the program of the flash the adapter
// starts. A download makes a program the started one by putting its id
// into the slot of its type and writing the record back (UPDATE_CFG); a
// boot BIOS on a family of the newer expansion-ROM layout also names the
// expansion ROM and has the adapter reload it (LOAD_EXP_ROM).
//
// Statuses: 0; kDownloadNoWakeupSlot for a program type without a slot; the
// region read's status; the mailbox's.
#pragma once
#include <cstdint>
#include <cstdio>

#include "access/BootBiosPrograms.h"

namespace maint {

inline constexpr uint32_t kDownloadNoWakeupSlot = 0xFFF10000;
inline constexpr uint32_t kWakeupBytes = 60;
// The expansion-ROM polls end after this many answers without the progress
// awaited.
inline constexpr int kMaxFlashPolls = 300;

using WakeupRecord = uint32_t[kvtaccess::kWakeupWords];

// The first word of the slot of a program type, -1 for a type without one.
int WakeupSlotOf(uint8_t programType);

// Reads the record, puts the id into its slot and writes it back.
uint32_t UpdateWakeupParms(uint32_t board, const uint32_t* programId);
// Puts the id into the caller's record (a boot BIOS on a newer family also
// reloads the expansion ROM): 0 or kDownloadNoWakeupSlot.
uint32_t UpdateTempWakeupParms(uint32_t board, const uint32_t* programId, uint32_t* record);
// Writes the whole record.
uint32_t UpdateAbsWakeupParms(uint32_t board, const uint32_t* record);
// The programs of an older absolute image (the file at an area header):
// 1 with 'record' filled from the adapter's record and the image's
// programs, 0 when none was found, kImageFileError, the region read's
// status. 'header' receives the 128-byte header in host order.
uint32_t GetWakeupParmsFromImage(uint32_t board, std::FILE* file, uint32_t* header, uint32_t* record);
// 1 when the slot of the id's type holds its first word, 0 when not.
uint32_t IsProgramActive(uint32_t board, const uint32_t* programId);
// Reloads the expansion ROM from the program of record words 13-14; with
// 'temporary' clear the record is written afterwards.
uint32_t processLoadExpRom(uint32_t board, uint32_t* record, uint8_t temporary);

}  // namespace maint
