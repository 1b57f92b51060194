#include "LinkUp.h"

#include "plat/clock.h"
#include "simhw/Host.h"

namespace simhw {

namespace {
constexpr const char kUpAt[] = "linkUpAtMs";  // the platform tick at which a delayed link-up happens
}  // namespace

void startLinkUp(const FunctionRef& f) {
  const uint32_t port = static_cast<uint32_t>(f.fn->scsiPort);
  const auto state = sharedBoardState(f);
  const nlohmann::json& s = *state;
  const uint32_t delayMs = s.value("linkUpDelayMs", 0u);
  if (s.value("linkUpNever", false) || delayMs > 0) {
    setLinkState(port, false);  // also drops an earlier pending link-up
    if (delayMs > 0 && !s.value("linkUpNever", false))
      updateBoardState(port, [&](nlohmann::json& st) { st[kUpAt] = plat::tickCountMs() + delayMs; });
    return;
  }
  setLinkState(port, true);
}

bool delayedLinkUpDue(const nlohmann::json& state) {
  return state.contains(kUpAt) && plat::tickCountMs() >= state[kUpAt].get<uint64_t>();
}

}  // namespace simhw
