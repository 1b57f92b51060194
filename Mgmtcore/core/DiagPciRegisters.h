// The diagnostics' reads of a local port's PCI configuration space: the
// plain register bytes (version 1) and the version-2 record (the register
// bytes for the boards of classes 0-5, the parsed record of the
// configuration space for the others and for converged functions).
//
// Statuses: 9 target-mode port (feature 104); 251 no PCI register
// diagnostics (feature 9 off); 190 not a port of this host; 64 the port's
// semaphore is busy; 231 the adapter is critically overheated (version 2);
// 4 bad record arguments, 2 an offset other than 0 (parsed record); 1 the
// read failed. Nothing is written to 'buffer' unless the read succeeds.
//
// The diagnostics manager's own refusals (diagnostics not enabled for the
// adapter, a test of the adapter running) are not made: the manager is not
// built, so no test can run.
#pragma once
#include <cstdint>

namespace core {

// 'length' bytes from 'offset'; above 256 the board's class chooses 316
// (classes 4 and 5) or 256 bytes.
uint32_t _IntDiagReadPCIRegisters(const uint8_t* wwn, int32_t offset, uint8_t* buffer, int32_t length);
uint32_t _IntDiagReadPCIRegistersV2(const uint8_t* wwn, int32_t offset, uint8_t* buffer, int32_t length);

}  // namespace core
