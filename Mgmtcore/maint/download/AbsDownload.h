// The absolute download of the newer adapter families: an image made of
// AIF areas (AWC, DWC, BWC, FWC) written area by area with LOAD_AREA, the
// programs of a DWC area one by one with the program download, the
// expansion ROM reloaded after a BWC area, and the wakeup parameters
// rewritten once at the end, after which the programs they no longer name
// are deleted from the flash.
#pragma once
#include <cstdint>
#include <cstdio>

#include "download/ProgramDownload.h"
#include "mgmtcore/rm_api.h"

namespace maint {

inline constexpr uint32_t kDownloadAwcVersionUnread = 0xFFEE0000;
inline constexpr uint32_t kDownloadWakeupUnread = 0xFFFF0000;

// The whole file (positioned at its start). 'list' receives the programs
// the DWC areas downloaded; 'clearFlag' the key records' request.
uint32_t StartAbsDownload2Mb(uint32_t board, int fileKind, std::FILE* file, int imageFormat, ProgramList* list,
                             uint8_t* clearFlag);
// One area at 'areaOffset'.
uint32_t ProcessLoadAreaAbs2Mb(uint32_t board, int fileKind, std::FILE* file, long areaOffset, int imageFormat,
                               uint32_t* wakeup, ProgramList* list, bool robust, uint8_t* clearFlag);
// The programs of a DWC area (the file just after its header, the area's
// data ending at file offset 'areaEnd').
uint32_t ProcessDWCviaPRGs(uint32_t board, std::FILE* file, long areaEnd, uint32_t* wakeup, ProgramList* list,
                           bool write, uint8_t* clearFlag);
// Deletes every program of the load list whose exact id the keep list
// does not hold as the first entry of its type and id byte.
void DeleteOldPRGs(uint32_t board, const ProgramList& keep);
// Deletes what neither the wakeup parameters nor the first test program
// with id byte 0xF8 name.
uint32_t CleanFlash(uint32_t board);

}  // namespace maint
