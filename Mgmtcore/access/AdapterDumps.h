// Raw adapter data dumps, the hidden dump command: an adapter memory dump,
// a configuration region with the non-volatile parameters, the decoded
// transceiver pages, or every configuration region from 0 to 32.
// Administrators only; refused over the remote route unless secure
// management is on (HiddenCommands.h).
//
// The dump text is appended to 'out', which the caller prints (standard
// output of the command-line program); nothing here prints.
#pragma once
#include <cstdint>
#include <string>

namespace kvtaccess {

enum SecretCommandType : uint32_t { kSecretDump = 1, kSecretDumpAllRegions = 2 };
enum SecretDumpKind : uint32_t { kSecretMemory = 1, kSecretRegion = 2, kSecretTransceiver = 3 };
inline constexpr uint32_t kSecretDumpMaxBytes = 1024;
inline constexpr uint32_t kLastConfigRegion = 32;

// Type 1: SecretDump(board, p1, p2, p3); type 2: DumpAllConfigRegions; any
// other type 21. 2 when the caller may not run it.
int DoSecretCommand(uint32_t board, uint32_t type, uint32_t p1, uint32_t p2, uint32_t p3, std::string& out);
// 'wordCount' x 4 bytes (at most 1024) of memory (kind 1, at the address),
// of a region (kind 2) or the transceiver pages (kind 3); 2 for another
// kind; 217 or 1 when the adapter read fails (no text).
int SecretDump(uint32_t board, uint32_t kind, uint32_t regionOrAddress, uint32_t wordCount, std::string& out);
// Regions 0 to 32, up to 1024 bytes each; the status of region 32's read.
int DumpAllConfigRegions(uint32_t board, std::string& out);

}  // namespace kvtaccess
