// Which adapter families carry the newer expansion-ROM and image layout:
// their boot program id is the wakeup word at byte 0x34 (else 0x0C), they
// take absolute images through the 2 MB download path, and their wakeup
// parameters keep an expansion-ROM slot.
#pragma once
#include <cstdint>

namespace adapterid {

// 0 for a family code of the newer layout, -1 for every other value.
int CheckExpRomFamily(uint32_t family);

}  // namespace adapterid
