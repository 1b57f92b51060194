#include "remote/testing/RawPeer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "plat/clock.h"
#include "remote/transport/OobFrame.h"
#include "remote/transport/OobSocket.h"

namespace remote::testing {

namespace {

// Real-time guard waits: these peers stand outside the system under test.
bool waitReady(int fd, short events, uint32_t timeoutMs) {
  pollfd p{fd, events, 0};
  int rc;
  do {
    rc = ::poll(&p, 1, static_cast<int>(timeoutMs));
  } while (rc < 0 && errno == EINTR);
  return rc > 0;
}

}  // namespace

std::vector<uint8_t> MakeFrame(uint32_t tag, std::span<const uint8_t> payload, std::optional<uint32_t> announced) {
  std::vector<uint8_t> frame(kOobFrameHeaderSize + payload.size());
  WriteOobFrameHeader(frame.data(), announced.value_or(static_cast<uint32_t>(payload.size())), tag);
  if (!payload.empty()) std::memcpy(frame.data() + kOobFrameHeaderSize, payload.data(), payload.size());
  return frame;
}

RawStream::~RawStream() { close(); }

RawStream& RawStream::operator=(RawStream&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

RawStream RawStream::connectTo(const RM_HostAddrV2& address) {
  int fd = ::socket(RM_IsIPv6(address) ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return RawStream();
  sockaddr_storage sa;
  socklen_t len = OobToSockaddr(address, sa);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), len) < 0) {
    ::close(fd);
    return RawStream();
  }
  return RawStream(fd);
}

bool RawStream::send(std::span<const uint8_t> bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

std::optional<std::vector<uint8_t>> RawStream::read(size_t n, uint32_t timeoutMs) {
  std::vector<uint8_t> out(n);
  size_t got = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (got < n) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0 || !waitReady(fd_, POLLIN, static_cast<uint32_t>(left))) return std::nullopt;
    ssize_t r = ::recv(fd_, out.data() + got, n - got, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    got += static_cast<size_t>(r);
  }
  return out;
}

std::optional<RawFrame> RawStream::readFrame(uint32_t timeoutMs) {
  auto header = read(kOobFrameHeaderSize, timeoutMs);
  if (!header || !IsOobMarker(header->data())) return std::nullopt;
  OobFrameHeader h = ReadOobFrameHeader(header->data());
  RawFrame frame;
  frame.tag = h.frameTag;
  if (h.payloadLength) {
    auto payload = read(h.payloadLength, timeoutMs);
    if (!payload) return std::nullopt;
    frame.payload = std::move(*payload);
  }
  return frame;
}

bool RawStream::peerClosed(uint32_t timeoutMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0 || !waitReady(fd_, POLLIN, static_cast<uint32_t>(left))) return false;
    uint8_t chunk[256];
    ssize_t r = ::recv(fd_, chunk, sizeof chunk, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return true;  // end of stream or reset
  }
}

void RawStream::reset() {
  if (fd_ < 0) return;
  linger lg{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
  close();
}

void RawStream::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

RawListener::RawListener(const std::string& address, uint16_t port, int backlog) {
  auto parsed = OobParseAddress(address, port);
  if (!parsed) return;
  fd_ = ::socket(RM_IsIPv6(*parsed) ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  int one = 1;
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_storage sa;
  socklen_t len = OobToSockaddr(*parsed, sa);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&sa), len) < 0 || ::listen(fd_, backlog) < 0) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  len = sizeof sa;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
  address_ = OobFromSockaddr(reinterpret_cast<sockaddr*>(&sa));
}

RawListener::~RawListener() {
  if (fd_ >= 0) ::close(fd_);
}

RawStream RawListener::accept(uint32_t timeoutMs) {
  if (fd_ < 0 || !waitReady(fd_, POLLIN, timeoutMs)) return RawStream();
  return RawStream(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
}

UnreachableListener::UnreachableListener(const std::string& address) : listener_(address, 0, 0) {
  if (!listener_.valid()) return;
  for (int i = 0; i < 4; ++i) {
    int fd = socket(RM_IsIPv6(listener_.address()) ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_storage sa;
    socklen_t len = OobToSockaddr(listener_.address(), sa);
    ::connect(fd, reinterpret_cast<sockaddr*>(&sa), len);
    fillers_.push_back(fd);
  }
  // Time for the kernel to queue the fillers.
  plat::sleepMs(50);
}

UnreachableListener::~UnreachableListener() {
  for (int fd : fillers_) ::close(fd);
}

}  // namespace remote::testing
