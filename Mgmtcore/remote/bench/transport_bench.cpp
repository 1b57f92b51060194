// One request/reply exchange through both halves of the transport on
// loopback, against a raw TCP request/reply of the same sizes (frame header
// included). Goal: the transport within 1.5x of the raw exchange.
//
//   build/bench/remote_transport_bench --benchmark_min_time=2s
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "remote/transport/OobClient.h"
#include "remote/transport/OobFrame.h"
#include "remote/transport/OobServer.h"
#include "remote/transport/OobSocket.h"

namespace {

using remote::OobClientHalf;
using remote::OobHostIdentity;
using remote::OobServerHalf;

const OobHostIdentity kLoopback{std::string("127.0.0.1"), std::nullopt};

bool readAll(int fd, uint8_t* p, size_t n) {
  while (n) {
    ssize_t r = recv(fd, p, n, 0);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool writeAll(int fd, const uint8_t* p, size_t n) {
  while (n) {
    ssize_t r = send(fd, p, n, MSG_NOSIGNAL);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

void noDelay(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Blocking sockets, one server thread: read the request, write the reply.
void BM_RawTcp(benchmark::State& state) {
  const size_t request = remote::kOobFrameHeaderSize + state.range(0);
  const size_t reply = remote::kOobFrameHeaderSize + state.range(1);
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  listen(listener, 1);
  socklen_t len = sizeof sa;
  getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len);
  std::thread server([&] {
    int fd = accept(listener, nullptr, nullptr);
    noDelay(fd);
    std::vector<uint8_t> in(request), out(reply, 0x5A);
    while (readAll(fd, in.data(), in.size()) && writeAll(fd, out.data(), out.size())) {
    }
    close(fd);
  });
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  noDelay(fd);
  std::vector<uint8_t> out(request, 0xA5), in(reply);
  for (auto _ : state) {
    if (!writeAll(fd, out.data(), out.size()) || !readAll(fd, in.data(), in.size())) state.SkipWithError("raw exchange failed");
  }
  close(fd);
  server.join();
  close(listener);
}

OobServerHalf* g_server = nullptr;
std::vector<uint8_t> g_reply;

void BM_Transport(benchmark::State& state) {
  const uint32_t request = static_cast<uint32_t>(state.range(0));
  g_reply.assign(static_cast<size_t>(state.range(1)), 0x5A);
  OobServerHalf server;
  g_server = &server;
  uint32_t rc = server.start(0, [](uint8_t*, uint32_t, uint32_t tag, uint32_t connection) -> uint32_t {
    g_server->sendReply(g_reply.data(), static_cast<uint32_t>(g_reply.size()), tag, connection);
    return 0;
  }, kLoopback);
  OobClientHalf client;
  client.start(kLoopback);
  RM_HostAddrV2 address = *remote::OobParseAddress("127.0.0.1", server.port());
  uint32_t handle = 0;
  if (rc || client.open(&handle, address, 0)) {
    state.SkipWithError("transport did not start");
    return;
  }
  std::vector<uint8_t> out(request, 0xA5), in(g_reply.size() + 64);
  for (auto _ : state) {
    uint32_t length = static_cast<uint32_t>(in.size());
    if (client.request(handle, out.data(), request, in.data(), &length, 30) != 0 || length != g_reply.size())
      state.SkipWithError("transport exchange failed");
  }
  client.stop();
  server.stop();
}

// Request and reply payload sizes: an attribute request and a small reply,
// and the largest reply a host over TCP sends.
void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({128, 116})->Args({128, 1024})->Args({128, 9216})->UseRealTime();
}

}  // namespace

BENCHMARK(BM_RawTcp)->Apply(Sizes);
BENCHMARK(BM_Transport)->Apply(Sizes);
