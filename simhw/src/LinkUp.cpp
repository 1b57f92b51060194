#include "LinkUp.h"

#include <algorithm>
#include <vector>

#include "plat/clock.h"
#include "simhw/Host.h"

namespace simhw {

namespace {
constexpr const char kUpAt[] = "linkUpAtMs";  // the platform tick at which a delayed link-up happens

// The speed in Gb/s of a forced link speed code (SET_FEATURES 19); 0 for
// automatic (0xFFFF) and codes the firmware does not know.
uint32_t forcedGb(uint32_t code) {
  struct Row {
    uint32_t code, gb;
  };
  static constexpr Row kCodes[] = {{0x01, 1}, {0x02, 2}, {0x04, 4}, {0x08, 8}, {0x10, 10}, {0x11, 16}, {0x14, 32}};
  for (const Row& row : kCodes)
    if (row.code == code) return row.gb;
  return 0;
}

// A link comes up at the speed the firmware forces (state "forcedSpeed")
// when the port supports it, else at the speed it negotiates (the lab's).
void settleLinkSpeed(const FunctionRef& f, const nlohmann::json& s) {
  if (!s.contains("forcedSpeed")) return;
  const uint32_t gb = forcedGb(s["forcedSpeed"].get<uint32_t>());
  const std::vector<uint32_t>& supported = f.fn->fc.supportedSpeedsGb;
  const bool forced = gb != 0 && std::find(supported.begin(), supported.end(), gb) != supported.end();
  updateBoardState(static_cast<uint32_t>(f.fn->scsiPort), [&](nlohmann::json& st) {
    if (forced) st["speedGb"] = gb;
    else st.erase("speedGb");
  });
}
}  // namespace

void startLinkUp(const FunctionRef& f) {
  const uint32_t port = static_cast<uint32_t>(f.fn->scsiPort);
  const auto state = sharedBoardState(f);
  const nlohmann::json& s = *state;
  settleLinkSpeed(f, s);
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
