/*
 * Wraps the system calls under the transport and turns their failures into its status codes. An
 * address travels as text through OobParseAddress into an RM_HostAddrV2 and from there through
 * OobToSockaddr into what bind() takes. Socket waits follow the platform clock, which a test may
 * replace, while the timer descriptor runs on the kernel's monotonic clock. The wake-up and timer
 * descriptors belong to their objects and are closed with them.
 */
#include "remote/transport/OobSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/Settings.h"
#include "plat/clock.h"
#include "plat/host.h"
#include "remote/transport/OobStatus.h"

namespace remote {

uint32_t OobApplySocketSettings(int fd) {
  int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return kOobSocketFailed;
  int one = 1;
  if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) < 0) return kOobSocketFailed;
  // Linger on with time 0 makes close() reset the connection and drop unsent data, so data that
  // must still arrive needs a shutdown before the close.
  linger lg{1, 0};
  (void)setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
  return 0;
}

uint32_t OobMakeReceivesBlockInSlices(int fd, int sliceMs) {
  int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) return kOobSocketFailed;
  // 1500 ms becomes 1 s and 500000 us. A slice of 0 would mean no time limit at all.
  timeval slice{sliceMs / 1000, (sliceMs % 1000) * 1000};
  if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice) < 0) return kOobSocketFailed;
  return 0;
}

uint32_t OobMapSocketError(int error) {
  switch (error) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Compiled only where the two values differ, since two equal case labels are an error.
    case EWOULDBLOCK:
#endif
    case EINPROGRESS:
      return kOobWouldBlock;
    case ECONNABORTED:
    case ECONNRESET:
    case ETIMEDOUT:
    case EPIPE:  // the peer is gone; Linux reports it where others reset
      return kOobBroken;
    default:
      return kOobSocketError;
  }
}

uint32_t OobGracefulShutdown(int fd) {
  if (fd < 0) return kOobSocketError;
  shutdown(fd, SHUT_WR);
  char chunk[256];
  // The loop does not wait for the peer: once nothing is left to read and the peer has not closed,
  // recv() fails with EAGAIN and the result is kOobSocketError.
  for (;;) {
    ssize_t n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return kOobSocketError;
    }
  }
}

void OobCloseSocket(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

socklen_t OobToSockaddr(const RM_HostAddrV2& address, sockaddr_storage& out) {
  std::memset(&out, 0, sizeof out);
  if (RM_IsIPv6(address)) {
    auto* sin6 = reinterpret_cast<sockaddr_in6*>(&out);
    sin6->sin6_family = AF_INET6;
    sin6->sin6_port = htons(address.port);
    std::memcpy(&sin6->sin6_addr, address.address, 16);
    return sizeof(sockaddr_in6);
  }
  auto* sin = reinterpret_cast<sockaddr_in*>(&out);
  sin->sin_family = AF_INET;
  sin->sin_port = htons(address.port);
  std::memcpy(&sin->sin_addr, address.address, 4);
  return sizeof(sockaddr_in);
}

RM_HostAddrV2 OobFromSockaddr(const sockaddr* sa) {
  RM_HostAddrV2 a{};
  // A socket address of another family comes back as an all-zero record, port included.
  if (sa->sa_family == AF_INET6) {
    auto* sin6 = reinterpret_cast<const sockaddr_in6*>(sa);
    std::memcpy(a.address, &sin6->sin6_addr, 16);
    a.port = ntohs(sin6->sin6_port);
    a.flags = RM_HOSTADDRV2_IPV6;
  } else if (sa->sa_family == AF_INET) {
    auto* sin = reinterpret_cast<const sockaddr_in*>(sa);
    std::memcpy(a.address, &sin->sin_addr, 4);
    a.port = ntohs(sin->sin_port);
  }
  return a;
}

std::optional<RM_HostAddrV2> OobParseAddress(const std::string& text, uint16_t port) {
  RM_HostAddrV2 a{};
  a.port = port;
  if (inet_pton(AF_INET, text.c_str(), a.address) == 1) return a;
  if (inet_pton(AF_INET6, text.c_str(), a.address) == 1) {
    a.flags = RM_HOSTADDRV2_IPV6;
    return a;
  }
  return std::nullopt;
}

std::optional<RM_HostAddrV2> OobLocalAddress(int fd) {
  sockaddr_storage sa;
  socklen_t len = sizeof sa;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) < 0) return std::nullopt;
  return OobFromSockaddr(reinterpret_cast<sockaddr*>(&sa));
}

uint32_t OobBind(int fd, bool ipv6, const std::optional<std::string>& address, uint16_t port) {
  RM_HostAddrV2 local{};
  local.port = port;
  if (ipv6) local.flags = RM_HOSTADDRV2_IPV6;  // the wildcard: all zero bytes
  // A given address brings its own family and replaces the wildcard record whole, so 'ipv6'
  // matters only without one. bind() then refuses an address that does not fit the socket's
  // family.
  if (address) {
    auto parsed = OobParseAddress(*address, port);
    if (!parsed) return kOobBindFailed;
    local = *parsed;
  }
  sockaddr_storage sa;
  socklen_t len = OobToSockaddr(local, sa);
  return ::bind(fd, reinterpret_cast<sockaddr*>(&sa), len) < 0 ? kOobBindFailed : 0;
}

int OobWaitSocket(int fd, short events, uint32_t timeoutMs) {
  pollfd p{fd, events, 0};
  plat::Clock& c = plat::clock();
  uint64_t deadline = c.tickMs() + timeoutMs;
  for (;;) {
    uint64_t now = c.tickMs();
    int sliceMs;
    if (!c.isFake()) {
      sliceMs = now >= deadline ? 0 : static_cast<int>(deadline - now);
    } else {
      // A fake clock moves only when someone moves it: look briefly, then
      // let the wait pass fake time in 10 ms steps (auto-advance) or wait
      // for the test to advance it (manual).
      sliceMs = 1;
    }
    int rc = poll(&p, 1, sliceMs);
    if (rc < 0) {
      // The next round works out the rest from the fixed deadline, so signals do not lengthen the
      // wait.
      if (errno == EINTR) continue;
      return -1;
    }
    if (rc > 0) return p.revents;
    now = c.tickMs();
    if (now >= deadline) return 0;
    if (c.isFake()) {
      auto& fake = static_cast<plat::FakeClock&>(c);
      // The step is cut so that the fake clock does not pass the deadline through it: with 25 ms
      // left it moves by 10, 10 and 5.
      if (fake.mode() == plat::FakeClock::Mode::AutoAdvance) fake.advance(std::min<uint64_t>(10, deadline - now));
    }
  }
}

OobWakeup::OobWakeup() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
OobWakeup::~OobWakeup() {
  if (fd_ >= 0) close(fd_);
}
// Signals sent before a drain add up in the descriptor's counter, so a single drain() clears them
// all.
void OobWakeup::signal() {
  uint64_t one = 1;
  ssize_t n = write(fd_, &one, sizeof one);
  (void)n;
}
void OobWakeup::drain() {
  uint64_t value;
  ssize_t n = read(fd_, &value, sizeof value);
  (void)n;
}

OobTimer::OobTimer() : fd_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {}
OobTimer::~OobTimer() {
  if (fd_ >= 0) close(fd_);
}
void OobTimer::arm(uint32_t us) {
  us = std::max<uint32_t>(us, 1);  // 0 would disarm it
  itimerspec spec{};
  spec.it_value.tv_sec = us / 1'000'000;
  // 1'500'000 us becomes 1 s and 500'000'000 ns. The interval stays zero, which makes the timer
  // fire once.
  spec.it_value.tv_nsec = static_cast<long>(us % 1'000'000) * 1000;
  timerfd_settime(fd_, 0, &spec, nullptr);
}
void OobTimer::drain() {
  uint64_t expirations;
  ssize_t n = read(fd_, &expirations, sizeof expirations);
  (void)n;
}

OobHostIdentity OobHostIdentity::current() {
  OobHostIdentity id;
  if (core::ReadDword(core::Setting::BindToHostAddress).value != 1) return id;
  // The first address of each family.
  for (const std::string& text : core::ReadTextList(core::Setting::HostAddresses).value) {
    // The bytes only prove that the text parses; the text itself is kept, because OobBind takes
    // text. An entry that is neither form is passed over.
    unsigned char bytes[16];
    if (!id.ipv4 && inet_pton(AF_INET, text.c_str(), bytes) == 1) id.ipv4 = text;
    if (!id.ipv6 && inet_pton(AF_INET6, text.c_str(), bytes) == 1) id.ipv6 = text;
  }
  return id;
}

// Rounds down: 1999 ms is still second 1, so deadlines in this unit are exact only to a second.
uint64_t OobNowSeconds() { return plat::tickCountMs() / 1000; }

}  // namespace remote
