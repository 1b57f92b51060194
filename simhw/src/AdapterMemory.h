// An FC board's adapter memory and control registers as the simulated
// firmware keeps them: persistent in the board state, so a word written by
// one process is read by the next. Offsets are from the board's memory
// base (registers: from its control register base).
#pragma once
#include <cstdint>
#include <vector>

#include "Model.h"

namespace simhw {

// A memory word; one never written reads as its own offset.
uint32_t memoryWord(const FunctionRef& f, uint64_t offset);
void writeMemoryWords(const FunctionRef& f, uint64_t offset, const std::vector<uint32_t>& words);

// A control register; 0 until written.
uint32_t controlRegister(const FunctionRef& f, uint64_t offset);
void setControlRegister(const FunctionRef& f, uint64_t offset, uint32_t value);

// The chip revision code the firmware reports in its READ_REV reply (bits
// 12-27 of the revision words): the board state's "chipRevision" when set,
// else the code of the board's chip by PCI device id (0 for chips that
// report none).
uint16_t chipRevisionCode(const FunctionRef& f);

}  // namespace simhw
