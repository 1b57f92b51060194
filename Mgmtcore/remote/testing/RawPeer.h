// Raw TCP peers for tests of the transport and of anything that talks to
// it: a listener that stands in for an agent, and a stream that writes and
// reads bytes exactly as a test scripts them (garbage, split markers,
// frames with any tag or announced length). Loopback only. Waits are real
// time with a limit, as guards against a hung test.
#pragma once
#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "remote/address/HostAddr.h"

namespace remote::testing {

struct RawFrame {
  uint32_t tag = 0;
  std::vector<uint8_t> payload;
};

// A frame: marker, 00 01 00 00, announced length (the payload size unless
// given), tag, payload.
std::vector<uint8_t> MakeFrame(uint32_t tag, std::span<const uint8_t> payload,
                               std::optional<uint32_t> announcedLength = std::nullopt);

class RawStream {
 public:
  explicit RawStream(int fd = -1) : fd_(fd) {}
  ~RawStream();
  RawStream(RawStream&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  RawStream& operator=(RawStream&& other) noexcept;

  static RawStream connectTo(const RM_HostAddrV2& address);
  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  bool send(std::span<const uint8_t> bytes);
  bool send(const std::string& text) { return send({reinterpret_cast<const uint8_t*>(text.data()), text.size()}); }
  // Exactly n bytes, or nothing within the limit.
  std::optional<std::vector<uint8_t>> read(size_t n, uint32_t timeoutMs = 5000);
  std::optional<RawFrame> readFrame(uint32_t timeoutMs = 5000);
  // True when the peer closed or reset the connection within the limit.
  bool peerClosed(uint32_t timeoutMs = 5000);
  // Close with a reset (linger 0), as a crashed peer would.
  void reset();
  void close();

 private:
  int fd_;
};

class RawListener {
 public:
  // 'address' on a free port (or 'port'); 'backlog' as given to listen.
  explicit RawListener(const std::string& address = "127.0.0.1", uint16_t port = 0, int backlog = 8);
  ~RawListener();
  RawListener(const RawListener&) = delete;
  RawListener& operator=(const RawListener&) = delete;

  bool valid() const { return fd_ >= 0; }
  uint16_t port() const { return address_.port; }
  const RM_HostAddrV2& address() const { return address_; }
  RawStream accept(uint32_t timeoutMs = 5000);

 private:
  int fd_ = -1;
  RM_HostAddrV2 address_{};
};

// A loopback listener that never completes a connect: its accept queue
// (backlog 0) is full of pending connects, so the kernel drops any further
// attempt and a client's connect times out.
class UnreachableListener {
 public:
  explicit UnreachableListener(const std::string& address = "127.0.0.1");
  ~UnreachableListener();
  UnreachableListener(const UnreachableListener&) = delete;
  UnreachableListener& operator=(const UnreachableListener&) = delete;

  bool valid() const { return listener_.valid(); }
  uint16_t port() const { return listener_.port(); }
  const RM_HostAddrV2& address() const { return listener_.address(); }

 private:
  RawListener listener_;
  std::vector<int> fillers_;
};

}  // namespace remote::testing
