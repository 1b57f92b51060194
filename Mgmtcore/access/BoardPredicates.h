// Yes/no questions about a board number, answered from the board's PCI ids
// (GetPciIds) through the family tests over PCI ids, and the tests that
// tell a converged-adapter function from a Fibre Channel board. Every board
// predicate answers 0 when the board's ids cannot be read.
#pragma once
#include <cstdint>

namespace kvtaccess {

int IsF10BFamilyBoard(int32_t board);
int IsF10AFamilyBoard(int32_t board);   // device 0xF100, subsystem OemVendorA / 0x3252
int IsF338FFamilyBoard(int32_t board);
int IsF180FamilyBoard(int32_t board);   // device 0xF180, subsystem maker / 0xF180
int IsDPortUnsupportedBoard(int32_t board);
int IsBeaconStateExemptBoard(int32_t board);
int IsFcoeBridgeBoard(int32_t board);   // device 0xFE05 or 0xFED5
int IsF100OrFC40Board(int32_t board);   // device 0xF100 or 0xFC40
int IsFirstCnaFamilyBoard(int32_t board);
int IsSecondCnaFamilyBoard(int32_t board);
int IsThirdCnaFamilyBoard(int32_t board);
int IsFc32GbBoard(int32_t board);
int IsFc16Or32GbBoard(int32_t board);
int IsFc16Or32GbChipBoard(int32_t board);
int IsFc16GbChipConvergedBoard(int32_t board);
int IsFc16GbChipFcoeBoard(int32_t board);

// A converged function known to the feature list: its feature 400; any
// other board: one of the three converged families by device id.
int IsCnaBoard(int32_t board);
// Feature 400 of the WWN (8 bytes in wire order, passed as a u64 value
// holding those bytes in memory order) reads as 1.
int IsCnaWwn(uint64_t wwn);
// The board number, taken unsigned, is below 256.
int IsHbaBoardNumber(uint32_t board);

}  // namespace kvtaccess
