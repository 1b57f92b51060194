// The operation codes of the remote management protocol (Opcodes.def): the
// one table from which the remote client takes its word counts and the agent
// its dispatch table.
#pragma once
#include <cstdint>
#include <span>

namespace remote {

struct OpcodeRow {
  uint16_t code;
  bool vmAllowed;      // the agent runs it also in a virtual machine
  uint8_t requestWords;
  uint8_t replyWords;
  const char* name;    // the agent row's name; null for a client-only code
  bool agentRow;       // false: the agent answers it as an unknown command
};

// Agent rows in their search order, then the client-only codes.
std::span<const OpcodeRow> OpcodeRows();
// The first row with the code, or null.
const OpcodeRow* FindOpcode(uint16_t code);

inline constexpr uint32_t kAgentOpcodeCount = 221;

}  // namespace remote
