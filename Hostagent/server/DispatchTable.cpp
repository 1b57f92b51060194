#include "server/DispatchTable.h"

#include <iterator>

#include "remote/exchange/Opcodes.h"

namespace agent {
namespace {

constexpr DispatchRow kTable[] = {
#define KVT_OPCODE(code, vm, q, r, name, handler) {code, vm != 0, q, r, name, &handler},
#define KVT_CLIENT_OPCODE(code, q, r)
#include "remote/exchange/Opcodes.def"
};
static_assert(std::size(kTable) == remote::kAgentOpcodeCount, "the agent has 221 rows");

}  // namespace

std::span<const DispatchRow> AgentDispatchTable() { return kTable; }

const DispatchRow* FindDispatchRow(uint16_t code) {
  for (const DispatchRow& row : kTable)
    if (row.code == code) return &row;
  return nullptr;
}

}  // namespace agent
