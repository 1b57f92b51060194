// A CIM method against bare POSTs of the request bodies it sends: the
// method runs on a stand-in host (its cache dropped before each call, so it
// reads the host every time); the stand-in keeps the bodies of a warm-up
// call, and the bare side posts them, in order, over one kept connection
// to the same stand-in. RunBodies alternates both in blocks and reports
// their medians and ratio (CimBenchHttp.h).
#pragma once
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CimBenchHttp.h"
#include "cim/CimClientApi.h"
#include "cim/CimInstanceCache.h"
#include "cimsim/TestHost.h"

namespace kvtbench {

inline constexpr const char* kBenchUser = "bench";
inline constexpr const char* kBenchPassword = "bench-pw";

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

// A method on a host (its fixture's user kBenchUser) against the bodies it
// sends, captured from the stand-in's log after a warm-up call.
struct BodiesBench {
  using Call = std::function<bool(cim::CimClientApi&)>;
  BodiesBench(Call method, const nlohmann::json& fixture) : host(fixture), call_(std::move(method)) {
    cim::GetCimInstanceCache().Clear();
    host.server.setKeepBodies(true);
    ok = call();
    host.server.clearRequests();
    ok = ok && call();
    const std::string auth =
        "Authorization: Basic " + base64(std::string(kBenchUser) + ":" + kBenchPassword) + "\r\n";
    for (const nlohmann::json& r : host.server.requests()) {
      if (!r.contains("body")) continue;
      const std::string body = r["body"];
      requests.push_back("POST /cimom HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth +
                         "Content-Type: application/xml; charset=\"utf-8\"\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\n\r\n" + body);
    }
    host.server.setKeepBodies(false);
    ok = ok && !requests.empty();
    post = connectLoopback(host.httpPort);
  }
  ~BodiesBench() {
    if (post >= 0) ::close(post);
    cim::GetCimInstanceCache().Clear();
  }
  BodiesBench(const BodiesBench&) = delete;
  BodiesBench& operator=(const BodiesBench&) = delete;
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

inline void RunBodies(benchmark::State& state, BodiesBench& b) {
  RunAlternating(state, b.ok, 4, [&] { return b.bare(); }, [&] { return b.call(); });
  state.counters["requests"] = static_cast<double>(b.requests.size());
}

}  // namespace kvtbench
