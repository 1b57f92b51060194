// The rows of an RM_ family's table: how one operation routes (its variant
// of the routing rule and, for an operation served on this host's ports
// only, what another host gets) and the argument checks it makes first, in
// order, each with its status. A check applies to every host kind; the
// first that fails ends the operation before anything is routed.
//
// The legs (CIM route, local operation, remote operation) and the steps an
// operation takes on its arguments before routing stay code beside the
// row; RouteRow runs the checks and then the rule.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "api/Routing.h"
#include "mgmtcore/rm_api.h"

namespace api {

enum class ArgumentCheck : uint8_t {
  None,
  NullOut,          // the output buffer or record is null
  ZeroCount,        // the caller's count is 0 (before a run-forever flag applies)
  ZeroDestination,  // the destination WWN is eight zero bytes
  NullName,         // the name text is null
  BadView,          // the view selector of a DCB read is above 2
  NullSecond,       // the second record is null
  BothNull,         // the two optional records ('out' and the second) are both null
};

struct CheckStep {
  ArgumentCheck check = ArgumentCheck::None;
  uint32_t status = 0;
};

struct FrontRow {
  const char* name;
  Variant variant;
  std::array<CheckStep, 3> checks{};
  // Variant::LocalOnly: another host's port gets this, and a CIM address is
  // not tested (it goes on like any other) unless 'cimStatus' is set.
  uint32_t otherStatus = 2;
  // The LOG_MODE 0x1 line written before anything else (none when null).
  const char* trace = nullptr;
  // Variant::LocalOnly: when not 0, what a CIM host gets.
  uint32_t cimStatus = 0;
};

// A row that writes its trace line first (none for a null trace); another
// host's port, where the variant asks, gets 2.
constexpr FrontRow TracedRow(const char* name, Variant variant, const char* trace = nullptr,
                             std::array<CheckStep, 3> checks = {}) {
  FrontRow row{name, variant, checks};
  row.trace = trace;
  return row;
}

// What the row's checks look at; an operation fills what its row checks.
struct CheckedArguments {
  const void* out = nullptr;
  const void* name = nullptr;
  uint32_t count = 0;
  const uint8_t* destination = nullptr;
  uint32_t view = 0;
  const void* second = nullptr;
};

// The first failing check's status, else 0.
uint32_t CheckArguments(const FrontRow& row, const CheckedArguments& args);

// Checks, then the row's variant of the rule over 'legs'.
uint32_t RouteRow(const FrontRow& row, const RM_HostAddr& host, const uint8_t* wwn, const CheckedArguments& args,
                  Legs legs);

// The row of an operation in its family's table, found while compiling (an
// operation without a row does not compile).
template <size_t N>
consteval const FrontRow& FindRow(const FrontRow (&rows)[N], std::string_view name) {
  for (const FrontRow& row : rows)
    if (std::string_view(row.name) == name) return row;
  throw "an operation without a row";
}

}  // namespace api
