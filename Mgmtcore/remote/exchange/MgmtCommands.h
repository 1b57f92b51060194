// The one table of management command codes (MgmtCommands.def), shared by
// the remote client (word conversion, protection, time-out) and the agent
// (dispatch order, names, VM rule, word conversion).
#pragma once
#include <cstdint>
#include <span>

namespace remote {

enum class CommandSecurity : uint8_t {
  Open,  // never protected
  SetA,  // protected; built in the GS-4 form, and the agent's handler reads it so
  SetB,  // protected; sent in the GS-3 form, secured by the client, converted back by the agent
};

enum class CommandWait : uint8_t {
  Library,  // the library time-out (GetOOBTimeout)
  Caller,   // long-running: the time-out the operation passes
};

struct MgmtCommand {
  uint16_t code;
  const char* name;  // the agent's name of the command; "" for a client-only code
  bool allowedOnVm;
  uint8_t requestWords;  // payload words converted in the request
  uint8_t replyWords;    // payload words converted in the reply
  CommandSecurity security;
  CommandWait wait;
  bool agentRow;                 // the agent dispatches it
  const char* clientOperations;  // the remote operations that send it, comma-separated
};

// Every row, in the agent's search order, then the client-only codes.
std::span<const MgmtCommand> MgmtCommands();
// The row of a code, or null.
const MgmtCommand* FindMgmtCommand(uint16_t code);

}  // namespace remote
