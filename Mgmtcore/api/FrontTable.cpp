#include "api/FrontTable.h"

#include <algorithm>

#include "api/LocalGates.h"

namespace api {
namespace {

// DCB reads show the operational, the configured or the peer's values.
constexpr uint32_t kHighestView = 2;

bool Fails(const CheckStep& step, const CheckedArguments& args) {
  switch (step.check) {
    case ArgumentCheck::None:
      return false;
    case ArgumentCheck::NullOut:
      return args.out == nullptr;
    case ArgumentCheck::ZeroCount:
      return args.count == 0;
    case ArgumentCheck::ZeroDestination:
      return args.destination == nullptr ||
             std::all_of(args.destination, args.destination + 8, [](uint8_t b) { return b == 0; });
    case ArgumentCheck::NullName:
      return args.name == nullptr;
    case ArgumentCheck::BadView:
      return args.view > kHighestView;
    case ArgumentCheck::NullSecond:
      return args.second == nullptr;
    case ArgumentCheck::BothNull:
      return args.out == nullptr && args.second == nullptr;
  }
  return false;
}

}  // namespace

uint32_t CheckArguments(const FrontRow& row, const CheckedArguments& args) {
  for (const CheckStep& step : row.checks)
    if (Fails(step, args)) return step.status;
  return 0;
}

uint32_t RouteRow(const FrontRow& row, const RM_HostAddr& host, const uint8_t* wwn, const CheckedArguments& args,
                  Legs legs) {
  if (row.trace != nullptr) TraceCall(row.trace);
  if (const uint32_t refused = CheckArguments(row, args); refused != 0) return refused;
  if (row.variant == Variant::LocalOnly) {
    legs.otherStatus = row.otherStatus;
    legs.skipCimTest = row.cimStatus == 0;
    if (row.cimStatus != 0) legs.cimStatus = row.cimStatus;
  }
  return RouteOperation(row.variant, host, wwn, legs);
}

}  // namespace api
