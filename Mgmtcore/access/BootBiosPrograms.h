// The wakeup parameters (configuration region 4: the program ids the
// adapter starts) and the boot BIOS programs in an adapter's flash.
#pragma once
#include <cstdint>

#include "access/CoreServices.h"

namespace kvtaccess {

inline constexpr uint32_t kWakeupRegion = 4;
inline constexpr uint32_t kWakeupWords = 15;
// Words of the wakeup parameters.
enum WakeupWord : uint32_t {
  kWakeupLoadImage = 0,
  kWakeupBootBios = 3,  // with word 4: the boot BIOS program id that is started
  kWakeupSli1 = 5,
  kWakeupSli2 = 7,
  kWakeupSli3 = 9,
  kWakeupExpRomBootBios = 13,  // with word 14: the boot BIOS in flash (newer expansion-ROM layout)
};

struct BootBiosEntry {
  uint32_t programId[2];
  uint8_t active;  // 1 started by the wakeup parameters, 0 not
};
struct BootBiosList {
  uint32_t activeCount;
  uint32_t inactiveCount;
  BootBiosEntry entries[kFlashLoadListRoom];  // one per program of the load list at most
};

// The 15 words of region 4; the status of DumpConfigurationData.
int ReadWakeupParms(uint32_t board, uint32_t* parameters);
// Clears the boot BIOS entry (words 3 and 4) of the wakeup parameters with
// the configuration update mailbox. 0 or the failing status; nothing is
// written when the parameters cannot be read.
int DisableBootBios(uint32_t board);
// Lists the boot BIOS programs of the flash load list. Returns the state of
// the last one listed: 1 active, 0 inactive, 2 none found or the list
// could not be read (1 for family 0xE131). A program counts as active only
// when the wakeup parameters were read and start it.
int ListBootBiosPrograms(uint32_t board, BootBiosList* list);

// For families of the newer expansion-ROM layout: one entry at most, the
// program of wakeup words 13-14, active when word 3 is not 0. 1 active, 0
// inactive, 2 no entry or the parameters cannot be read.
int ListBootBiosFromWakeup(uint32_t board, BootBiosList* list);
// 1 when the wakeup word of the program's kind (2: word 0, 3: word 3, 6:
// word 5, 7: word 7, 11: word 9) equals its revision word; 0 when not or
// for other kinds; the non-zero status of a failed wakeup read.
int IsProgramInWakeupParms(uint32_t board, const uint32_t* programId);

}  // namespace kvtaccess
