// A raw TCP request/reply peer on loopback and the median of timed
// exchanges: the yardstick the speed benchmarks compare their exchanges
// with (blocking sockets, no delay, one server thread that reads a request
// of a fixed size and writes a reply of a fixed size).
#pragma once
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace kvtbench {

inline bool readAll(int fd, uint8_t* p, size_t n) {
  while (n) {
    ssize_t r = recv(fd, p, n, 0);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

inline bool writeAll(int fd, const uint8_t* p, size_t n) {
  while (n) {
    ssize_t r = send(fd, p, n, MSG_NOSIGNAL);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

inline void noDelay(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

class RawPair {
 public:
  RawPair(size_t request, size_t reply) : request_(request), reply_(reply) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    listen(listener_, 1);
    socklen_t len = sizeof sa;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&sa), &len);
    server_ = std::thread([this] {
      int fd = accept(listener_, nullptr, nullptr);
      noDelay(fd);
      std::vector<uint8_t> in(request_), out(reply_, 0x5A);
      while (readAll(fd, in.data(), in.size()) && writeAll(fd, out.data(), out.size())) {
      }
      close(fd);
    });
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    noDelay(fd_);
    out_.assign(request_, 0xA5);
    in_.resize(reply_);
  }
  ~RawPair() {
    close(fd_);
    server_.join();
    close(listener_);
  }
  RawPair(const RawPair&) = delete;
  RawPair& operator=(const RawPair&) = delete;
  bool exchange() { return writeAll(fd_, out_.data(), out_.size()) && readAll(fd_, in_.data(), in_.size()); }

 private:
  size_t request_, reply_;
  int listener_ = -1, fd_ = -1;
  std::thread server_;
  std::vector<uint8_t> out_, in_;
};

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// 'count' calls of 'exchange', each timed in microseconds into 'out'; false
// as soon as one fails.
template <typename Exchange>
bool timedBlock(int count, Exchange&& exchange, std::vector<double>& out) {
  using Clock = std::chrono::steady_clock;
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    if (!exchange()) return false;
    out.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  return true;
}

}  // namespace kvtbench
