// The family code of a Fibre Channel board: mostly its PCI device id,
// refined where one device id covers several products (dual-channel, OEM
// and sub-model variants, chip revision groups). The management core
// computes it once per board while it builds its adapter table and derives
// the board class from it.
#pragma once
#include <cstdint>

namespace kvtaccess {

// The family code; 0 when none applies or the board is 256 or above (then
// "GetAdapterFamily: board >= MAXHOSTADAPTERS. board=%d\n" goes to
// standard output).
uint32_t GetAdapterFamily(uint32_t board);
// Bits 12-27 of the READ_REV reply's revision word; 0 when unavailable.
uint16_t GetChipRevisionCode(uint32_t board);
// Two words of adapter memory at 0x788 (type-1 dump); the outputs are set
// only when the read succeeds (status 0).
int ReadDualChannelMarker(int32_t board, uint32_t* first, uint32_t* second);
// 1 when another board of the table sits on the same bus and device number
// with a different function number. Free slots of the table are skipped.
int HasSiblingPciFunction(int32_t board, uint32_t bus, uint32_t slot);
// 1 with the code set for the E100 group (device 0xE100 by subsystem, 0xFC50,
// 0xE131); 0 otherwise, output untouched.
int GetE100FamilyCode(int32_t board, uint32_t* code);

}  // namespace kvtaccess
