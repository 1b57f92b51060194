#include "server/LogonThrottle.h"

#include <algorithm>

namespace agent {

LogonThrottle& LogonThrottle::process() {
  static LogonThrottle throttle;
  return throttle;
}

LogonThrottle::Key LogonThrottle::keyOf(const RM_HostAddrV2& peer) {
  Key key(peer.address, peer.address + RM_AddressLength(peer));
  key.push_back(RM_IsIPv6(peer) ? 1 : 0);
  return key;
}

uint64_t LogonThrottle::waitMs(const RM_HostAddrV2& peer, uint64_t nowMs) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = runs_.find(keyOf(peer));
  if (it == runs_.end() || nowMs >= it->second.notBeforeMs) return 0;
  return it->second.notBeforeMs - nowMs;
}

bool LogonThrottle::failed(const RM_HostAddrV2& peer, uint64_t nowMs) {
  std::lock_guard<std::mutex> lock(mu_);
  const Key key = keyOf(peer);
  if (runs_.size() >= kMaxPeers && runs_.find(key) == runs_.end()) {
    auto oldest = std::min_element(runs_.begin(), runs_.end(), [](const auto& a, const auto& b) {
      return a.second.notBeforeMs < b.second.notBeforeMs;
    });
    runs_.erase(oldest);
  }
  Run& run = runs_[key];
  ++run.failures;
  const uint32_t doublings = std::min<uint32_t>(run.failures - 1, 4);  // 1, 2, 4, 8, then 16 s
  run.notBeforeMs = nowMs + std::min(kFirstDelayMs << doublings, kLongestDelayMs);
  return run.failures == 1;
}

void LogonThrottle::succeeded(const RM_HostAddrV2& peer) {
  std::lock_guard<std::mutex> lock(mu_);
  runs_.erase(keyOf(peer));
}

void LogonThrottle::clear() {
  std::lock_guard<std::mutex> lock(mu_);
  runs_.clear();
}

}  // namespace agent
