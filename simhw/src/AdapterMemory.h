// An FC board's adapter memory and control registers as the simulated
// firmware keeps them: persistent in the board state, so a word written by
// one process is read by the next. Offsets are from the board's memory
// base (registers: from its control register base).
#pragma once
#include <cstdint>
#include <vector>

#include "Model.h"

namespace simhw {

// A memory word; one never written reads as its own offset, except the
// firmware's dump table (its address in the word at 0x654, the table at
// 0x2000: a block, a one-word entry, a structure, a bad and an indirect
// area, the end).
uint32_t memoryWord(const FunctionRef& f, uint64_t offset);
void writeMemoryWords(const FunctionRef& f, uint64_t offset, const std::vector<uint32_t>& words);

// A control register; 0 until written, but for the host status register
// (below), which a running port answers ready.
uint32_t controlRegister(const FunctionRef& f, uint64_t offset);
void setControlRegister(const FunctionRef& f, uint64_t offset, uint32_t value);

// The host status register: bits 22 and 23 (mailbox ready, firmware ready)
// say the port takes mailbox commands: both are up on a running port
// (board state "registers" "0x8" sets the word). A restart (mailbox RESTART) clears
// them; they rise again after board state "restartReadyDelayMs" on the
// platform clock (0: at once), or never with "restartReadyNever". Counted
// in board state "restarts".
inline constexpr uint64_t kHostStatusOffset = 8;
inline constexpr uint32_t kHostStatusReady = 0x00C00000;
void restartPort(const FunctionRef& f);

// The chip revision code the firmware reports in its READ_REV reply (bits
// 12-27 of the revision words): the board state's "chipRevision" when set,
// else the code of the board's chip by PCI device id (0 for chips that
// report none).
uint16_t chipRevisionCode(const FunctionRef& f);

}  // namespace simhw
