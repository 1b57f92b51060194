// How a board's link comes up after INIT_LINK or a reset. By default at
// once; board state can make it take a while on the platform clock
// ("linkUpDelayMs") or never happen ("linkUpNever": the link stays down),
// as a port without a partner or a loopback plug would. It comes up at the
// forced link speed the firmware keeps, where the port supports it.
#pragma once
#include <nlohmann/json.hpp>

#include "Model.h"

namespace simhw {

// Bring the board's link up as its state says (now, later, never).
void startLinkUp(const FunctionRef& f);
// A link-up that startLinkUp put off and whose time has come (effectiveFc
// reads the link as up from then on).
bool delayedLinkUpDue(const nlohmann::json& state);

}  // namespace simhw
