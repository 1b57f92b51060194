/*
 * Plays a scripted exchange: expect() queues requests with their replies, and answer() compares an
 * incoming request with the next unmet expectation only. A match advances next_; anything else is
 * noted in extra_ and refused. verify() reports the noted requests together with the expectations
 * not yet reached.
 */
#include "Script.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "Requests.h"
#include "plat/text.h"

namespace simhw {

std::atomic<Script*> gActiveScript{nullptr};

namespace {

std::string describe(const std::string& device, uint32_t code) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%08X", code);
  return (device.empty() ? std::string("any device") : device) + " code " + buf;
}
}  // namespace

// Keeps the script it replaces, so nested scopes work as long as they end in reverse order.
ScopedScript::ScopedScript(Script& script) : previous_(gActiveScript.exchange(&script)) {}
ScopedScript::~ScopedScript() { gActiveScript.store(previous_); }

Script& Script::device(const std::string& name) {
  std::lock_guard<std::mutex> lock(mu_);
  devices_.push_back(name);
  return *this;
}

Script& Script::expect(const std::string& device, uint32_t code, Reply reply, Match match) {
  std::lock_guard<std::mutex> lock(mu_);
  expected_.push_back({device, code, std::move(reply), std::move(match)});
  return *this;
}

bool Script::opens(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mu_);
  for (const auto& d : devices_)
    if (plat::iequals(d, name)) return true;
  return false;
}

uint32_t Script::answer(RequestContext& ctx) {
  std::lock_guard<std::mutex> lock(mu_);
  if (next_ < expected_.size()) {
    const Expected& e = expected_[next_];
    const bool deviceOk = e.device.empty() || plat::iequals(e.device, ctx.device);
    // A mismatch does not move next_, so the same expectation waits for the following request. The
    // matcher runs under mu_ and must not call back into this script.
    if (deviceOk && e.code == ctx.code && (!e.match || e.match(ctx.in, ctx.inSize))) {
      ++next_;
      const Reply& r = e.reply;
      // A status reply uses up its expectation too, but writes no bytes and leaves ctx.returned
      // alone.
      if (r.status) return r.status;
      if (!r.data.empty()) ctx.putBytes(r.offset, r.data.data(), r.data.size());
      if (r.returnCode && ctx.isMiniport()) ctx.setReturnCode(*r.returnCode);
      ctx.returned = r.returned ? std::min(*r.returned, ctx.outSize) : ctx.outSize;
      return 0;
    }
  }
  extra_.push_back("unexpected request: " + describe(std::string(ctx.device), ctx.code));
  return plat::err::kInvalidFunction;
}

std::vector<std::string> Script::verify() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::string> problems = extra_;
  for (size_t i = next_; i < expected_.size(); ++i)
    problems.push_back("missing request: " + describe(expected_[i].device, expected_[i].code));
  return problems;
}

}  // namespace simhw
