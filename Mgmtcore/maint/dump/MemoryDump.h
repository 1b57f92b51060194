// The raw state of an older-line FC adapter in its binary dump: the adapter
// memory areas its firmware lists in the dump table (the word at 0x654
// points at it) and the eight SLI interface structures the driver keeps.
//
// The table and its areas come from the adapter: the walk stops after
// kMaxDumpTableWords words, and an area longer than a record can carry is
// traced and left out.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

namespace dump {

inline constexpr uint32_t kDumpTableAddress = 0x654;
inline constexpr uint32_t kBadDumpArea = 0x3E0000;
inline constexpr uint32_t kMaxDumpTableWords = 4096;
inline constexpr uint32_t kMaxDumpArea = 0xFFFFFF;
inline constexpr uint32_t kDumpPieceWords = 24;

uint32_t Dump_CheckDumpTable(uint32_t board, uint32_t* sizeWords);
uint32_t Dump_ReadDumpTable(uint32_t board, FILE* txt, std::vector<uint32_t>& table);
uint32_t Dump_HbaMemDump(uint32_t board, FILE* dmp, const std::vector<uint32_t>& table);
uint32_t Dump_HbaDump(uint32_t board, FILE* txt, FILE* dmp);

// A driver dump region (0-7): 0; 1 when the driver refuses; 35 without
// memory.
uint32_t Dump_DriverRegion(uint32_t board, uint32_t region, std::vector<uint8_t>& buffer);
uint32_t Dump_SliInterfaceDump(uint32_t board, FILE* txt, FILE* dmp);
// The sections of the SLI interface dump, one driver region each, in the
// order the dump writes them: the status of the last step.
uint32_t Dump_SliRegisters(uint32_t board, FILE* dmp);
uint32_t Dump_Slim(uint32_t board, FILE* txt, FILE* dmp);
uint32_t Dump_Pcb(uint32_t board, FILE* dmp);
uint32_t Dump_Mbx(uint32_t board, FILE* dmp);
uint32_t Dump_Host_Pointers(uint32_t board, FILE* dmp);
uint32_t Dump_Port_Pointers(uint32_t board, FILE* dmp);
uint32_t Dump_Rings(uint32_t board, FILE* dmp);
uint32_t Dump_Driver_Internal(uint32_t board, FILE* dmp);

}  // namespace dump
