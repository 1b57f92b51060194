// Small services of the firmware, dump and diagnostics code that the
// adapter model and its attribute builders call: the secure-firmware state
// of a board, the expansion-ROM layout of a family, the diagnostics level of
// an adapter, and the adapter reset.
#pragma once
#include <cstdint>

namespace core {

// Secure firmware enforcement of a board, from the PCI configuration
// status word at offset 0x5C. *state is -1 first, then 1 enabled, 0
// disabled, 2 the PCI read failed. 0; 4 null state; 248 when the board's
// feature tag 454 is not 1; 12 when the configuration read fails.
uint32_t IsSecureFwEnabled(uint32_t board, uint32_t* state);

// 0 for the 48 families whose adapters use the newer expansion-ROM layout
// (their boot program id is the wakeup word at byte 0x34, otherwise the word
// at byte 0x0C), -1 for any other family code.
int32_t CheckExpRomFamily(uint32_t family);

// The diagnostics level of a local adapter: 0 with the level, 63 without a
// diagnostic record, 190 for an adapter the diagnostics manager does not
// hold. Until the diagnostics manager installs its answer (ModelServices),
// every adapter answers 190 (no test running).
uint32_t _IntGetDiagState(const uint8_t* wwn, uint32_t* level);

// A reset request: the board number and the caller's control word (the
// reset reads only the board).
struct ResetRequest {
  uint32_t board = 0;
  uint32_t controlWord = 0;
};
// Waits 1000 ms, then resets the board's adapter: through the driver
// interface library for the 16Gb/32Gb flash-object boards, through the
// miniport otherwise. 193 for a null request, else 0 whatever the reset did.
uint32_t ResetBoard(const ResetRequest* request);

}  // namespace core
