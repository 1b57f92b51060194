// The discovery log "hbadisco.log" in the install folder: one line per
// message, written when one of the message's class bits is selected by the
// log mask (the setting DiscoveryLogMode). The file is opened once, kept
// for the life of the process and never rotates.
#pragma once
#include <cstdint>
#include <string>

#include "mgmtcore/rm_api.h"

namespace scan {

// Class bits of the messages.
namespace logclass {
inline constexpr uint32_t kErrors = 0x001;       // board and port attribute query errors
inline constexpr uint32_t kInBand = 0x002;       // in-band discovery
inline constexpr uint32_t kSlow = 0x004;         // slow discovery
inline constexpr uint32_t kOob = 0x010;          // out-of-band discovery and its merges
inline constexpr uint32_t kOobErrors = 0x020;    // out-of-band and port attribute errors
inline constexpr uint32_t kOobMerges = 0x040;    // out-of-band merge results
inline constexpr uint32_t kHosts = 0x080;        // adding out-of-band and CIM hosts
inline constexpr uint32_t kAttributes = 0x100;   // details of the port attribute queries
inline constexpr uint32_t kSummaries = 0x200;    // forced requests, starts and ends of cycles
inline constexpr uint32_t kEngine = 0x0F7;       // start and termination of the engine
}  // namespace logclass

// The longest line, its end of line included.
inline constexpr size_t kLogLineBytes = 512;

// Opens the log with 'mask' unless one is open (mask 0: none) and writes
// its header. Later calls change nothing.
void OpenDiscoLog(uint32_t mask);
uint32_t DiscoLogMask();
// Closes the log; the next OpenDiscoLog opens it again (tests: in the
// current root, as the first one of a process does).
void CloseDiscoLog();
// The file's host path, empty while no log is open.
std::string DiscoLogPath();

// One line: "<time>: ", with a WWN " HBA xx:..:xx -  ", the text and an end
// of line unless the text ends with one; cut to kLogLineBytes.
std::string DiscoLogLine(const HBA_WWN* wwn, const char* text);
void DiscoLog(uint32_t classes, const HBA_WWN* wwn, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace scan
