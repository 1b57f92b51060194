// Output helpers every command shares: the status line of a library
// failure, hex and size printers, packed times.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace portcmd {

// "\nERROR: <%d>: %s\n" with the library's text of the status, or
// "\nERROR: <%d>\n" when it has none.
void PrintRmError(int32_t status);

// A command ending on a failed library call: its own line, a format whose
// "%d" is the status ("\nERROR: RM_GetHBAAttributes call failed (%d)\n"),
// and the status line (PrintRmError); answers the status.
int32_t ReportFailedLine(const char* line, int32_t status);
template <size_t N>
int32_t ReportFailedCall(const char (&line)[N], int32_t status) {
  return ReportFailedLine(line, status);
}

// Bytes as "%02x ", eight to a line; continuation lines indented by 28
// blanks (they follow a 30-wide label). Ends with "\n".
void PrintHexBytes(const uint8_t* bytes, uint16_t count);

// A WWN as eight upper-case pairs: "%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X".
void PrintWwn(const uint8_t* wwn);

// Nothing for 0; "%d MB\n" below 1,024 MB, else GB, TB or PB with two decimals.
void PrintByteSize(uint64_t bytes);

// "%02d:%02d:%02d" of hours (bits 22-26), minutes (16-21), seconds (10-15).
std::string FormatPackedTime(uint32_t packed);

}  // namespace portcmd
