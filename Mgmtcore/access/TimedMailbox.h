// The driver interface library's four general mailbox entry points with an
// optional timing trace: with LOG_MODE bit 0x200000 set, each call is timed
// and a line with the board number and the elapsed seconds and
// microseconds is written to the trace log.
#pragma once
#include <cstdint>

namespace kvtaccess {

// 16Gb/32Gb Fibre Channel boards and converged functions of the 16Gb chip:
// the 64-word form (64 words, 3 tries, 100 ms); other boards the older
// form with the caller's sizes (3 tries, 100 ms). The library's status.
int IssueMboxTimed(uint32_t board, uint8_t* mailbox, uint32_t insize, uint32_t outsize);
int IssueMboxExTimed(uint32_t board, uint8_t* mailbox, uint32_t* data, uint8_t mbOffset, uint32_t inLen,
                     uint32_t outLen, int32_t retry, uint32_t delayMs);
int IssueDumpMBoxTimed(uint32_t board, uint32_t type, uint32_t region, uint32_t typeArg, uint8_t* buffer,
                       uint32_t* length);
// 0 when the library answers 0, else 219 (region update failed).
int IssueUpdateCfgMBoxTimed(uint32_t board, uint32_t reqType, uint32_t region, uint8_t* data, uint32_t length,
                            uint32_t* respInfo);

}  // namespace kvtaccess
