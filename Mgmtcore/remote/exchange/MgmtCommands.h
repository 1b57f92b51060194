// The one table of management command codes (MgmtCommands.def), shared by
// the remote client (word conversion, protection, time-out, the code each
// client operation sends) and the agent (dispatch order, names, VM rule,
// word conversion).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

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
  bool agentRow;                  // the agent dispatches it
  const char* clientOperations;   // the remote operations that send it, comma-separated
  const char* plannedOperations;  // ... that will send it, not built yet
};

namespace mgmtrows {
inline constexpr bool kVmYes = true;
inline constexpr bool kVmNo = false;
inline constexpr bool kAgentRow = true;
inline constexpr bool kNoAgentRow = false;
inline constexpr CommandSecurity kOpen = CommandSecurity::Open;
inline constexpr CommandSecurity kSetA = CommandSecurity::SetA;
inline constexpr CommandSecurity kSetB = CommandSecurity::SetB;
inline constexpr CommandWait kLibraryWait = CommandWait::Library;
inline constexpr CommandWait kCallerWait = CommandWait::Caller;

inline constexpr MgmtCommand kRows[] = {
#define KVT_MGMT_COMMAND(code, name, vm, q, r, security, wait, agent, ops, planned) \
  {code, name, vm, q, r, security, wait, agent, ops, planned},
#include "remote/exchange/MgmtCommands.def"
#undef KVT_MGMT_COMMAND
};
}  // namespace mgmtrows

// Every row, in the agent's search order, then the client-only codes.
std::span<const MgmtCommand> MgmtCommands();
// The row of a code, or null.
const MgmtCommand* FindMgmtCommand(uint16_t code);

// Whether a comma-separated list of operation names holds 'name'.
constexpr bool ListsOperation(std::string_view list, std::string_view name) {
  while (!list.empty()) {
    const size_t comma = list.find(',');
    if (list.substr(0, comma) == name) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace remote
