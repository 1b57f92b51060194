// Failed logons of secure management, counted per peer address. After a
// failure, the next protected request from that address waits before its
// logon is tried: 1 s, doubling with each failure in a row, at most 30 s.
// A successful logon ends the run. The first failure of a run is told to
// the caller, which writes one event for the run. Only the pace changes:
// every request is still answered as its check decides.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "remote/address/HostAddr.h"

namespace agent {

class LogonThrottle {
 public:
  static constexpr uint64_t kFirstDelayMs = 1000;
  // Below the client's usual 30-second wait for a reply: a paced logon is
  // still answered (206), not taken for a host that does not answer.
  static constexpr uint64_t kLongestDelayMs = 16000;
  // Addresses kept at most; beyond, the one whose wait ended longest ago
  // is forgotten first.
  static constexpr size_t kMaxPeers = 1024;

  // How long a logon from this address must still wait (0: none).
  uint64_t waitMs(const RM_HostAddrV2& peer, uint64_t nowMs);
  // A failed logon; true when it starts a run of failures.
  bool failed(const RM_HostAddrV2& peer, uint64_t nowMs);
  void succeeded(const RM_HostAddrV2& peer);
  void clear();

  static LogonThrottle& process();

 private:
  using Key = std::vector<uint8_t>;  // the address bytes and the IPv6 flag, not the port
  struct Run {
    uint32_t failures = 0;
    uint64_t notBeforeMs = 0;
  };
  static Key keyOf(const RM_HostAddrV2& peer);

  std::mutex mu_;
  std::map<Key, Run> runs_;
};

}  // namespace agent
