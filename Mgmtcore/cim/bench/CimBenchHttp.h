// HTTP on loopback for the CIM benchmarks: a connection to the stand-in,
// one reply read whole, a bare POST of request bytes on a kept connection,
// the requests of a call captured from the stand-in's log, and a method
// against bare POSTs of the bodies it sends.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "LoopbackPair.h"
#include "cim/CimClientApi.h"
#include "cim/CimInstanceCache.h"
#include "cimsim/TestHost.h"

namespace kvtbench {

inline int connectLoopback(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  kvtbench::noDelay(fd);
  return fd;
}

// One HTTP reply read whole: its bytes, or empty when it did not come.
inline std::string readReply(int fd) {
  std::string in;
  char buf[16384];
  size_t head = std::string::npos, want = 0;
  for (;;) {
    if (head == std::string::npos && (head = in.find("\r\n\r\n")) != std::string::npos) {
      size_t at = in.find("Content-Length: ");
      if (at == std::string::npos || at > head) return "";
      want = head + 4 + std::stoul(in.substr(at + 16));
    }
    if (head != std::string::npos && in.size() >= want) return in;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return "";
    in.append(buf, static_cast<size_t>(n));
  }
}

// A bare POST of captured bytes on a kept connection, answered whole.
inline bool barePost(int fd, const std::string& request) {
  return kvtbench::writeAll(fd, reinterpret_cast<const uint8_t*>(request.data()), request.size()) &&
         readReply(fd).rfind("HTTP/1.1 200", 0) == 0;
}

// A bare exchange and a method call in alternating blocks of 'block':
// their medians (post_us, method_us) and ratio; 'ok' false skips the run.
template <class Bare, class Method>
void RunAlternating(benchmark::State& state, bool ok, int block, Bare&& bare, Method&& method) {
  if (!ok) {
    state.SkipWithError("the exchange was not captured");
    return;
  }
  std::vector<double> postUs, methodUs;
  for (auto _ : state) {
    if (!timedBlock(block, bare, postUs) || !timedBlock(block, method, methodUs))
      state.SkipWithError("an exchange failed");
  }
  const double p = median(postUs), m = median(methodUs);
  state.counters["post_us"] = p;
  state.counters["method_us"] = m;
  state.counters["ratio"] = p > 0 ? m / p : 0;
}

inline constexpr const char* kBenchUser = "bench";
inline constexpr const char* kBenchPassword = "bench-pw";

// The host-table entry of a stand-in host for the benchmark's user.
inline CIMCredentials hostEntry(const cimsim::TestHost& host) {
  CIMCredentials entry{};
  std::snprintf(entry.IpAddress, sizeof entry.IpAddress, "%s", host.server.address().c_str());
  entry.PortNumber = host.httpPort;
  std::snprintf(entry.UserName, sizeof entry.UserName, "%s", kBenchUser);
  std::snprintf(entry.Password, sizeof entry.Password, "%s", kBenchPassword);
  std::snprintf(entry.NameSpace, sizeof entry.NameSpace, "%s", "root/korvat");
  return entry;
}

inline std::string base64(const std::string& in) {
  static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    const uint32_t n = uint32_t{static_cast<uint8_t>(in[i])} << 16 |
                       (i + 1 < in.size() ? uint32_t{static_cast<uint8_t>(in[i + 1])} << 8 : 0) |
                       (i + 2 < in.size() ? uint32_t{static_cast<uint8_t>(in[i + 2])} : 0);
    out += kDigits[n >> 18 & 63];
    out += kDigits[n >> 12 & 63];
    out += i + 1 < in.size() ? kDigits[n >> 6 & 63] : '=';
    out += i + 2 < in.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

// The POSTs of the logged requests that kept their bodies (the stand-in's
// setKeepBodies), as a client of kBenchUser sends them.
inline std::vector<std::string> CapturedPosts(const std::vector<nlohmann::json>& logged) {
  const std::string auth = "Authorization: Basic " + base64(std::string(kBenchUser) + ":" + kBenchPassword) + "\r\n";
  std::vector<std::string> posts;
  for (const nlohmann::json& r : logged) {
    if (!r.contains("body")) continue;
    const std::string body = r["body"];
    posts.push_back("POST /cimom HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth +
                    "Content-Type: application/xml; charset=\"utf-8\"\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body);
  }
  return posts;
}

// A method on a stand-in host (users kBenchUser) against the bodies it
// sends, captured from the stand-in's log after a warm-up call; each call
// after InvalidateCimCacheForHost, so it reads the host every time.
struct BodiesBench {
  using Call = std::function<bool(cim::CimClientApi&)>;
  BodiesBench(Call method, const nlohmann::json& fixture, bool https = false)
      : host(fixture, "127.0.0.1", https), call_(std::move(method)) {
    cim::GetCimInstanceCache().Clear();
    host.server.setKeepBodies(true);
    ok = call();
    host.server.clearRequests();
    ok = ok && call();
    requests = CapturedPosts(host.server.requests());
    host.server.setKeepBodies(false);
    host.server.clearRequests();
    ok = ok && !requests.empty();
    post = connectLoopback(host.httpPort);
  }
  ~BodiesBench() {
    if (post >= 0) ::close(post);
    cim::GetCimInstanceCache().Clear();
  }
  bool call() {
    cim::CimClientApi s(kBenchUser, kBenchPassword, "127.0.0.1", host.httpPort, "root/korvat");
    s.InvalidateCimCacheForHost();
    return call_(s);
  }
  bool bare() {
    for (const std::string& r : requests)
      if (!barePost(post, r)) return false;
    return true;
  }

  cimsim::TestHost host;
  std::vector<std::string> requests;
  int post = -1;
  bool ok = false;

 private:
  Call call_;
};

// The calling thread's CPU time in microseconds.
inline double threadCpuUs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Both sides of a BodiesBench in alternating blocks of 'block' calls;
// method_cpu_us: the mean CPU time of the method's own thread per call
// (the client's work alone, which a loaded machine disturbs least).
inline void RunBodies(benchmark::State& state, BodiesBench& b, int block = 4) {
  double cpuUs = 0;
  int calls = 0;
  RunAlternating(state, b.ok, block, [&] { return b.bare(); }, [&] {
    const double start = threadCpuUs();
    const bool done = b.call();
    cpuUs += threadCpuUs() - start;
    ++calls;
    return done;
  });
  state.counters["requests"] = static_cast<double>(b.requests.size());
  state.counters["method_cpu_us"] = calls > 0 ? cpuUs / calls : 0;
}

}  // namespace kvtbench
