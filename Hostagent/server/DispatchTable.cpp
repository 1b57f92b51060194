#include "server/DispatchTable.h"

#include <array>
#include <iterator>

#include "remote/exchange/MgmtCommands.h"

namespace agent {
namespace {

struct HandlerEntry {
  uint16_t code;
  RequestHandler handler;
};
constexpr HandlerEntry kHandlers[] = {
#define AGENT_HANDLER(code, handler) {code, &handler},
#include "handlers/Handlers.def"
#undef AGENT_HANDLER
};

// The checks below look at codes only: a function's address is no
// constant a sanitised build may compare.
constexpr int HandlerIndexOf(uint16_t code) {
  for (size_t i = 0; i < std::size(kHandlers); ++i)
    if (kHandlers[i].code == code) return static_cast<int>(i);
  return -1;
}
constexpr RequestHandler HandlerOf(uint16_t code) {
  const int i = HandlerIndexOf(code);
  return i < 0 ? nullptr : kHandlers[i].handler;
}

// The column values of the shared command table.
constexpr bool kVmYes = true;
constexpr bool kVmNo = false;
constexpr bool kAgentRow = true;
constexpr bool kNoAgentRow = false;

struct CommandRow {
  DispatchRow row;
  bool agentRow;
};
constexpr CommandRow kCommands[] = {
#define KVT_MGMT_COMMAND(code, name, vm, q, r, security, wait, agent, ops, planned) {{code, vm, q, r, name, HandlerOf(code)}, agent},
#include "remote/exchange/MgmtCommands.def"
#undef KVT_MGMT_COMMAND
};

constexpr size_t CountAgentRows() {
  size_t n = 0;
  for (const CommandRow& c : kCommands) n += c.agentRow ? 1 : 0;
  return n;
}
constexpr size_t kRowCount = CountAgentRows();
static_assert(kRowCount == 221, "the agent dispatches 221 command codes");

// Every agent row has its handler, and every handler an agent row.
constexpr bool HandlersMatchRows() {
  for (const CommandRow& c : kCommands)
    if (c.agentRow != (HandlerIndexOf(c.row.code) >= 0)) return false;
  for (const HandlerEntry& h : kHandlers) {
    bool found = false;
    for (const CommandRow& c : kCommands) found = found || (c.agentRow && c.row.code == h.code);
    if (!found) return false;
  }
  return std::size(kHandlers) == kRowCount;
}
static_assert(HandlersMatchRows(), "handlers/Handlers.def and the agent rows of MgmtCommands.def differ");

constexpr std::array<DispatchRow, kRowCount> BuildTable() {
  std::array<DispatchRow, kRowCount> table{};
  size_t i = 0;
  for (const CommandRow& c : kCommands)
    if (c.agentRow) table[i++] = c.row;
  return table;
}
constexpr std::array<DispatchRow, kRowCount> kTable = BuildTable();

}  // namespace

std::span<const DispatchRow> AgentDispatchTable() { return kTable; }

const DispatchRow* FindDispatchRow(uint16_t code) {
  for (const DispatchRow& row : kTable)
    if (row.code == code) return &row;
  return nullptr;
}

}  // namespace agent
