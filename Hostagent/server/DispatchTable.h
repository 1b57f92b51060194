// AgentDispatchTable: the agent's vocabulary of remote operations, one row
// per operation code in search order (first row with a code wins), with
// its virtual-machine rule, the payload words the processor converts and
// the handler. The rows are the agent rows of the command table the remote
// client uses too (remote/exchange/MgmtCommands.def), so both ends convert
// the same words; handlers/Handlers.def names each row's handler.
#pragma once
#include <cstdint>
#include <span>

#include "handlers/Handlers.h"

namespace agent {

struct DispatchRow {
  uint16_t code;
  bool vmAllowed;  // also runs when the host is a virtual machine
  uint8_t requestWords;
  uint8_t replyWords;
  const char* name;
  RequestHandler handler;
};

std::span<const DispatchRow> AgentDispatchTable();
// The first row with the code, or null (the processor then rejects with
// reason 1).
const DispatchRow* FindDispatchRow(uint16_t code);

}  // namespace agent
