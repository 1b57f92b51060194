// The dispatcher: finds the command's row, checks the argument count and
// the port id, enforces the read-only and local-only rules and calls the
// handler.
#pragma once
#include <cstdint>
#include <string_view>

#include "cli/CommandTable.h"

namespace portcmd {

// Printed after every invalid port id.
extern const char* const kValidPortFormatsText;

// argv[0] is the program name (or an empty slot), argv[1] the command word,
// the rest its arguments. Returns the command's status.
int32_t DispatchCommand(int argc, char** argv);

// A port id: a WWN ("xx:xx:xx:xx:xx:xx:xx:xx", blanks allowed as
// separators) in bytes 0-7, or a MAC ("xx-xx-xx-xx-xx-xx[/n]") in bytes 0-5
// with the logical number n (0-255) in byte 6. False when the text is
// neither; the port is zeroed first.
bool ParsePortId(std::string_view text, HBA_WWN* port);

// 0 when the port may be used, else the status to end the command with.
int32_t CheckPortArg(HBA_WWN* port, const char* text);
// 0, or -1 when a state-changing command is refused (read-only mode).
int32_t CheckActiveManagement(const CommandEntry& row);
// 0 when the port is local, else the refusal's status.
int32_t CheckLocalOnlyPort(HBA_WWN port);

}  // namespace portcmd
