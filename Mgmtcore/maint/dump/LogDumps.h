// The two logs of FC boards in a dump: the FCoE bridge chip's logs (boards
// 0xFE05 and 0xFED5) into the ".cee" file, and the non-volatile event log
// (boards 0xF100, 0xFC40, 0xF180) into the binary dump.
//
// The bridge chip's commands are the chip layer's (cna/bridge); tests
// script them (InstallBridgeChipCommands). Counts, sizes and ring indexes
// the chip gives are bounded by the buffers read.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>

namespace dump {

struct BridgeChipCommands {
  // Maintenance mode (1) or normal mode (0).
  std::function<uint32_t(uint32_t board, uint32_t mode)> setMode;
  // The 96-byte configuration block.
  std::function<uint32_t(uint32_t board, uint8_t* block, uint32_t size)> getConfig;
  std::function<uint32_t(uint32_t board, uint8_t* table, uint32_t size)> getLogConfig;
  std::function<uint32_t(uint32_t board, uint32_t logIndex, uint8_t* data, uint32_t size)> getLogData;
  std::function<uint32_t(uint32_t board, uint8_t* panic, uint32_t size)> getPanicLog;
  // Back to the operational image (0).
  std::function<uint32_t(uint32_t board, uint32_t image)> reset;
};
// Members left empty keep what is installed.
void InstallBridgeChipCommands(const BridgeChipCommands& commands);
void ResetBridgeChipCommands();
const BridgeChipCommands& BridgeChip();

uint32_t Dump_TamselLogs_v2(uint32_t board, FILE* cee);
uint32_t Dump_QuorinNVLog(uint32_t board, FILE* txt, FILE* dmp);

}  // namespace dump
