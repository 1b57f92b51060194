// One request/reply exchange through both halves of the transport on
// loopback, against a raw TCP request/reply of the same sizes (frame header
// included). Goal: the transport within 1.5x of the raw exchange.
//
//   build/bench/remote_transport_bench --benchmark_repetitions=5
//
// BM_RawTcp and BM_Transport time each kind on its own. On a shared machine
// the cost of a thread wake-up drifts by several times within seconds, so
// BM_Paired runs both in alternating blocks of 64 exchanges in one loop and
// reports the median exchange of each (raw_us, transport_us) and their
// ratio: the figure to compare with the goal.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "LoopbackPair.h"
#include "remote/transport/OobClient.h"
#include "remote/transport/OobFrame.h"
#include "remote/transport/OobServer.h"
#include "remote/transport/OobSocket.h"

namespace {

using kvtbench::RawPair;
using remote::OobClientHalf;
using remote::OobHostIdentity;
using remote::OobServerHalf;

const OobHostIdentity kLoopback{std::string("127.0.0.1"), std::nullopt};

OobServerHalf* g_server = nullptr;
std::vector<uint8_t> g_reply;

// Both halves on loopback; the server callback answers every request with
// the reply bytes.
class TransportPair {
 public:
  TransportPair(uint32_t request, size_t reply) : request_(request) {
    g_reply.assign(reply, 0x5A);
    g_server = &server_;
    uint32_t rc = server_.start(0, [](uint8_t*, uint32_t, uint32_t tag, uint32_t connection) -> uint32_t {
      g_server->sendReply(g_reply.data(), static_cast<uint32_t>(g_reply.size()), tag, connection);
      return 0;
    }, kLoopback);
    client_.start(kLoopback);
    RM_HostAddrV2 address = *remote::OobParseAddress("127.0.0.1", server_.port());
    ok_ = rc == 0 && client_.open(&handle_, address, 0) == 0;
    out_.assign(request, 0xA5);
    in_.resize(reply + 64);
  }
  ~TransportPair() {
    client_.stop();
    server_.stop();
  }
  bool ok() const { return ok_; }
  bool exchange() {
    uint32_t length = static_cast<uint32_t>(in_.size());
    return client_.request(handle_, out_.data(), request_, in_.data(), &length, 30) == 0 && length == g_reply.size();
  }

 private:
  uint32_t request_;
  OobServerHalf server_;
  OobClientHalf client_;
  uint32_t handle_ = 0;
  bool ok_ = false;
  std::vector<uint8_t> out_, in_;
};

void BM_RawTcp(benchmark::State& state) {
  RawPair raw(remote::kOobFrameHeaderSize + state.range(0), remote::kOobFrameHeaderSize + state.range(1));
  for (auto _ : state) {
    if (!raw.exchange()) state.SkipWithError("raw exchange failed");
  }
}

void BM_Transport(benchmark::State& state) {
  TransportPair transport(static_cast<uint32_t>(state.range(0)), static_cast<size_t>(state.range(1)));
  if (!transport.ok()) {
    state.SkipWithError("transport did not start");
    return;
  }
  for (auto _ : state) {
    if (!transport.exchange()) state.SkipWithError("transport exchange failed");
  }
}

// One iteration: a block of raw exchanges, then a block through the
// transport, each exchange timed.
void BM_Paired(benchmark::State& state) {
  constexpr int kBlock = 64;
  RawPair raw(remote::kOobFrameHeaderSize + state.range(0), remote::kOobFrameHeaderSize + state.range(1));
  TransportPair transport(static_cast<uint32_t>(state.range(0)), static_cast<size_t>(state.range(1)));
  if (!transport.ok()) {
    state.SkipWithError("transport did not start");
    return;
  }
  std::vector<double> rawUs, transportUs;
  for (auto _ : state) {
    if (!kvtbench::timedBlock(kBlock, [&] { return raw.exchange(); }, rawUs) ||
        !kvtbench::timedBlock(kBlock, [&] { return transport.exchange(); }, transportUs))
      state.SkipWithError("exchange failed");
  }
  double r = kvtbench::median(rawUs), t = kvtbench::median(transportUs);
  state.counters["raw_us"] = r;
  state.counters["transport_us"] = t;
  state.counters["ratio"] = r > 0 ? t / r : 0;
}

// Request and reply payload sizes: an attribute request and a small reply,
// and the largest reply a host over TCP sends.
void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({128, 116})->Args({128, 1024})->Args({128, 9216})->UseRealTime();
}

}  // namespace

BENCHMARK(BM_RawTcp)->Apply(Sizes);
BENCHMARK(BM_Transport)->Apply(Sizes);
BENCHMARK(BM_Paired)->Apply(Sizes);
