// The download of one firmware file to one local board: the dispatcher
// (by the file's extension, the board's kind and the file's first word),
// the program download (one program by id, or each program of a DWC area),
// the older families' absolute download by flash address, and the
// converged adapters' UFI download.
//
// Statuses: 0, a management status, or an image-layer code (ImageFormat.h
// and below); RMDL_Download maps them.
#pragma once
#include <cstdint>
#include <cstdio>

namespace maint {

inline constexpr uint32_t kDownloadOpenFailed = 0xFFFA0000;
inline constexpr uint32_t kDownloadLinkedElsewhere = 0xFFF90004;
inline constexpr uint32_t kDownloadTypeRefused = 0xFFF70000;
inline constexpr uint32_t kDownloadNoFlashAfterRetries = 0xFFF60000;
inline constexpr uint32_t kDownloadSignatureFailed = 0xFFEA0000;
inline constexpr uint32_t kDownloadRebootRequired = 0xFFE80000;
inline constexpr uint32_t kDownloadResetRequired = 0xFFE90000;

// The programs a DWC area downloaded (the keep list of the clean-up).
inline constexpr uint32_t kProgramListRoom = 10;
struct ProgramList {
  uint32_t ids[kProgramListRoom][2] = {};
  uint8_t count = 0;
};

uint32_t UpdateGlenvoeFirmware(uint32_t board, const char* path);

// One program at the file position. 'embedded': one of several inside a
// DWC area (its wakeup slot is set in 'wakeup', its id appended to 'list');
// 'write' clear: checks and the wakeup update only. 'clearFlag' is set when
// the program's key record asks for the security data to be cleared.
uint32_t StartRelativeDownload(uint32_t board, std::FILE* file, uint32_t* wakeup, bool embedded, ProgramList* list,
                               bool write, uint8_t* clearFlag);
// An absolute image of a family without the newer expansion-ROM layout.
uint32_t DownloadAbsImageByAddress(uint32_t board, std::FILE* file, int imageFormat);
// A UFI (or, on the 16 Gb chip converged boards, ".grp") file of a
// converged function.
uint32_t DownloadCNAFirmware(uint32_t board, const char* path);

}  // namespace maint
