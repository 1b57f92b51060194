// The built client operations (ClientOperations.def), each with the row of
// the command it sends, found in MgmtCommands.def when this compiles: the
// operations write no command code of their own, and their word counts are
// the row's.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "remote/exchange/MgmtCommands.h"

namespace remote {

struct ClientOperation {
  const char* name;
  const MgmtCommand* command;
  constexpr uint16_t code() const { return command->code; }
};

// The row whose client-operations column names 'operation'; a name that no
// row lists does not compile.
consteval const MgmtCommand* CommandSentBy(std::string_view operation) {
  for (const MgmtCommand& row : mgmtrows::kRows)
    if (ListsOperation(row.clientOperations, operation)) return &row;
  throw "no row of MgmtCommands.def lists this client operation";
}

// sends::RRM_GetHbaAttributes and so on.
namespace sends {
#define KVT_CLIENT_OPERATION(operation) \
  inline constexpr ClientOperation operation{#operation, CommandSentBy(#operation)};
#include "remote/exchange/ClientOperations.def"
#undef KVT_CLIENT_OPERATION
}  // namespace sends

// Every built client operation, in the order of ClientOperations.def.
std::span<const ClientOperation> ClientOperations();

}  // namespace remote
