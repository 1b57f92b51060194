// Socket plumbing shared by both halves of the transport: the settings of
// every socket, the error mapping, graceful shutdown, address conversion,
// the wake-up descriptor the worker threads wait on beside their sockets,
// bounded waits on the platform clock, and the host identity of the root.
#pragma once
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>

#include "remote/address/HostAddr.h"

namespace remote {

// Non-blocking, TCP_NODELAY (failures: 1007), abortive close (linger 0;
// a failure is ignored). 0 on success.
uint32_t OobApplySocketSettings(int fd);
// A connected client socket made blocking, its receives ending after
// 'sliceMs' without data: a caller reading its own reply then waits in one
// receive instead of a poll and a receive. Every other receive and send of
// the transport passes MSG_DONTWAIT. 0 on success, else 1007.
uint32_t OobMakeReceivesBlockInSlices(int fd, int sliceMs);
// would-block -> 1015; aborted, reset, timed out, broken pipe -> 1018;
// anything else -> 1016.
uint32_t OobMapSocketError(int error);
// Shut down sending, then read and discard what has arrived, until the
// peer's end or an error. 0 when the peer closed, else 1016.
uint32_t OobGracefulShutdown(int fd);
// Closes a socket (with the linger time the settings gave it).
void OobCloseSocket(int& fd);

// RM_HostAddrV2 <-> socket address.
socklen_t OobToSockaddr(const RM_HostAddrV2& address, sockaddr_storage& out);
RM_HostAddrV2 OobFromSockaddr(const sockaddr* sa);
// A socket address for a textual IPv4/IPv6 address and a port.
std::optional<RM_HostAddrV2> OobParseAddress(const std::string& text, uint16_t port);
// The address a socket is bound to, or none when it cannot be read.
std::optional<RM_HostAddrV2> OobLocalAddress(int fd);
// Binds a socket to 'address' (the family's wildcard when none) and 'port':
// 0, or 1006 when the address does not parse or the bind fails.
uint32_t OobBind(int fd, bool ipv6, const std::optional<std::string>& address, uint16_t port);

// Waits until the socket is ready for 'events' (POLLIN / POLLOUT), it has an
// error, or 'timeoutMs' passed on the platform clock. Returns the poll
// revents, 0 on time-out, -1 on a poll failure. With a fake clock the wait
// moves the clock as the platform's timed waits do.
int OobWaitSocket(int fd, short events, uint32_t timeoutMs);

// An eventfd that a worker thread polls beside its sockets: signal() wakes
// it, drain() clears it.
class OobWakeup {
 public:
  OobWakeup();
  ~OobWakeup();
  OobWakeup(const OobWakeup&) = delete;
  OobWakeup& operator=(const OobWakeup&) = delete;
  void signal();
  void drain();
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// A one-shot timer descriptor (real time) a thread polls beside others:
// readable once the armed time has passed, until drained or armed again.
class OobTimer {
 public:
  OobTimer();
  ~OobTimer();
  OobTimer(const OobTimer&) = delete;
  OobTimer& operator=(const OobTimer&) = delete;
  // At least 1 us.
  void arm(uint32_t us);
  void drain();
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// This root's addresses, when it binds to them (the host-identity setting):
// servers listen on them instead of the wildcard, clients bind their
// sockets to the address of the peer's family. Without the setting both
// are empty and the wildcard behaviour holds.
struct OobHostIdentity {
  std::optional<std::string> ipv4;
  std::optional<std::string> ipv6;
  bool bound() const { return ipv4 || ipv6; }
  // Read from the current root (BindToHostAddress, HostAddresses).
  static OobHostIdentity current();
};

// Deadlines in whole seconds of the monotonic platform clock.
uint64_t OobNowSeconds();

}  // namespace remote
