// CIMInvokeMethod of the session host's scripted method (connect, invoke,
// disconnect, as every provider method runs) against a bare HTTP POST of
// the same request bytes over one kept connection to the same stand-in,
// answered with the same reply. BM_Paired runs both in alternating blocks
// and reports the median of each (post_us, invoke_us) and their ratio;
// connect_us (a session's connect and disconnect alone) and kept_invoke_us
// (the call on a client that stays connected) tell where the time goes.
// BM_BootBiosState does the same for a CIM method: GetBootBiosState of an
// FC port without BootBiosStatus, its lookups served by the enumeration
// cache, so that each call is one GetBootBIOSStatus invoke, against a bare
// POST of that invoke's bytes.
// BM_PortInformation: GetPortInformation of an FC port (one CIM_FCPort
// enumeration a call, never served by the cache) against a bare POST of
// that enumeration's bytes.
// Goal: at most 1.5x.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "CimBenchHttp.h"
#include "LoopbackPair.h"
#include "cim/CimClientApi.h"
#include "cim/CimInstanceCache.h"
#include "cimsim/Fixtures.h"
#include "cimsim/TestHost.h"
#include "simhw/Lab.h"

namespace {

constexpr const char* kUser = "bench";
constexpr const char* kPassword = "bench-pw";
constexpr const char* kFc1 =
    "REDIVU_FCPort.SystemCreationClassName=\"OMC_UnitaryComputerSystem\",SystemName=\"session-host\","
    "CreationClassName=\"REDIVU_FCPort\",DeviceID=\"1000a1b2c3d4e5f6\"";

int listenLoopback(uint16_t& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(fd, 1);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

// What 'call' sends on its one connection, seen by a relay that passes it
// on to the stand-in: true when the call succeeded and sent a POST.
template <class Call>
bool captureOneExchange(cimsim::TestHost& host, std::string& request, Call&& call) {
  uint16_t relayPort = 0;
  int listener = listenLoopback(relayPort);
  std::thread relay([&] {
    int client = ::accept(listener, nullptr, nullptr);
    int server = kvtbench::connectLoopback(host.httpPort);
    pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    char buf[16384];
    for (bool open = true; open;) {
      if (::poll(fds, 2, 5000) <= 0) break;
      for (int k = 0; k < 2 && open; ++k) {
        if (!(fds[k].revents & (POLLIN | POLLHUP))) continue;
        ssize_t n = ::recv(fds[k].fd, buf, sizeof buf, 0);
        if (n <= 0) {
          open = false;
          break;
        }
        if (k == 0) request.append(buf, static_cast<size_t>(n));
        kvtbench::writeAll(fds[1 - k].fd, reinterpret_cast<uint8_t*>(buf), static_cast<size_t>(n));
      }
    }
    ::close(client);
    ::close(server);
  });
  cim::CimClientApi s(kUser, kPassword, "127.0.0.1", relayPort, "root/korvat");
  const bool done = call(s);
  relay.join();
  ::close(listener);
  return done && request.find("POST /cimom") == 0;
}

struct Bench {
  Bench() : host(cimsim::sessionFixture(cimsim::SessionHost::Session, kUser, kPassword)) {
    in.append(kvtcim::CIMParamValue("Name", kvtcim::CIMValue(kvtcim::String("Speed"))));
    in.append(kvtcim::CIMParamValue("Value", kvtcim::CIMValue(kvtcim::Uint32(16))));
    in.append(kvtcim::CIMParamValue("Mask", kvtcim::CIMValue(kvtcim::Array<kvtcim::Uint8>{1, 2, 3})));
    captureRequest();
    post = kvtbench::connectLoopback(host.httpPort);
  }
  ~Bench() {
    if (post >= 0) ::close(post);
  }

  // The bytes the session sends for one invocation, seen by a relay that
  // passes them on to the stand-in.
  void captureRequest() {
    ok = captureOneExchange(host, request, [&](cim::CimClientApi& s) { return invokeOn(s); });
  }

  bool invokeOn(cim::CimClientApi& s) {
    kvtcim::Array<kvtcim::CIMParamValue> out;
    kvtcim::CIMValue rc;
    return s.CIMInvokeMethod(kFc1, "ApplySetting", in, out, rc, 20000, 0) == 0 && out.size() == 3;
  }

  bool invoke() {
    cim::CimClientApi s(kUser, kPassword, "127.0.0.1", host.httpPort, "root/korvat");
    return invokeOn(s);
  }

  // Where an invocation's time goes: a session's connect and disconnect
  // alone, and the same call on a client that stays connected.
  bool connectOnly() {
    cim::CimClientApi s(kUser, kPassword, "127.0.0.1", host.httpPort, "root/korvat");
    return s.Connect() == 0 && s.Disconnect() == 0;
  }
  bool kept() {
    if (!keptClient.isConnected()) keptClient.connect("127.0.0.1", host.httpPort, kUser, kPassword);
    kvtcim::Array<kvtcim::CIMParamValue> out;
    keptClient.invokeMethod("root/korvat", kvtcim::CIMObjectPath(kFc1), "ApplySetting", in, out);
    return out.size() == 3;
  }

  bool bare() { return kvtbench::barePost(post, request); }

  cimsim::TestHost host;
  kvtcim::CIMClient keptClient;
  kvtcim::Array<kvtcim::CIMParamValue> in;
  std::string request;
  int post = -1;
  bool ok = false;
};

void BM_Paired(benchmark::State& state) {
  constexpr int kBlock = 16;
  Bench b;
  if (!b.ok) {
    state.SkipWithError("the request was not captured");
    return;
  }
  std::vector<double> postUs, invokeUs, connectUs, keptUs;
  for (auto _ : state) {
    if (!kvtbench::timedBlock(
            kBlock, [&] { return b.bare(); }, postUs) ||
        !kvtbench::timedBlock(
            kBlock, [&] { return b.invoke(); }, invokeUs) ||
        !kvtbench::timedBlock(
            kBlock, [&] { return b.connectOnly(); }, connectUs) ||
        !kvtbench::timedBlock(
            kBlock, [&] { return b.kept(); }, keptUs))
      state.SkipWithError("an exchange failed");
  }
  const double p = kvtbench::median(postUs), i = kvtbench::median(invokeUs);
  state.counters["post_us"] = p;
  state.counters["invoke_us"] = i;
  state.counters["ratio"] = p > 0 ? i / p : 0;
  state.counters["connect_us"] = kvtbench::median(connectUs);
  state.counters["kept_invoke_us"] = kvtbench::median(keptUs);
  state.counters["request_bytes"] = static_cast<double>(b.request.size());
}

BENCHMARK(BM_Paired)->UseRealTime()->Iterations(64);

// One CIM method on the FC base host against a bare POST of the exchange it
// makes (captured once, after a warm-up call that fills the cache).
struct MethodBench {
  using Call = std::function<bool(cim::CimClientApi&)>;
  MethodBench(Call method, const char* marker)
      : host(cimsim::baseFixture(cimsim::BaseHost::Fc, kUser, kPassword)), call_(std::move(method)) {
    cim::GetCimInstanceCache().Clear();
    ok = call();
    ok = ok && captureOneExchange(host, request, call_);
    ok = ok && request.find(marker) != std::string::npos;
    post = kvtbench::connectLoopback(host.httpPort);
  }
  ~MethodBench() {
    if (post >= 0) ::close(post);
    cim::GetCimInstanceCache().Clear();
  }
  bool call() {
    cim::CimClientApi s(kUser, kPassword, "127.0.0.1", host.httpPort, "root/korvat");
    return call_(s);
  }

  cimsim::TestHost host;
  std::string request;
  int post = -1;
  bool ok = false;

 private:
  Call call_;
};

// The method's and the bare POST's medians in alternating blocks.
void RunPaired(benchmark::State& state, MethodBench& b) {
  kvtbench::RunAlternating(
      state, b.ok, 16, [&] { return kvtbench::barePost(b.post, b.request); }, [&] { return b.call(); });
}

std::string FcPort(size_t port) {
  const simhw::Lab lab = cimsim::baseLab(cimsim::BaseHost::Fc);
  return cimsim::wwnHex(lab.adapters.at(0).ports.at(port).functions.at(0).fc.wwpn);
}

// Port 1 publishes no BootBiosStatus: its port and service enumerations are
// cached (the cache keys on the host text, not the port, so the relay's
// session is served too), and each call of the method is the invoke alone.
void BM_BootBiosState(benchmark::State& state) {
  const std::string port = FcPort(1);
  MethodBench b(
      [&](cim::CimClientApi& s) {
        uint32_t bios = 0xFFFFFFFF;
        return s.GetBootBiosState(kvtcim::String(port), bios) == 0 && bios == 0;
      },
      "GetBootBIOSStatus");
  RunPaired(state, b);
}

BENCHMARK(BM_BootBiosState)->UseRealTime()->Iterations(64);

// Port 0: each call enumerates the host's FC ports (never from the cache).
void BM_PortInformation(benchmark::State& state) {
  const std::string port = FcPort(0);
  MethodBench b(
      [&](cim::CimClientApi& s) {
        kvtcim::CIMInstance out;
        return s.GetPortInformation(kvtcim::String(port), &out) == 0 &&
               out.findProperty("NumOfPortInstances") != kvtcim::CIM_NOT_FOUND;
      },
      "CIM_FCPort");
  RunPaired(state, b);
}

BENCHMARK(BM_PortInformation)->UseRealTime()->Iterations(64);

}  // namespace
