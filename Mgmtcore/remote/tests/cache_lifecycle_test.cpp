// The process's connection cache across library exits and starts while
// other threads still ask for connections: an entry never outlives the
// client half it was opened on, so a handle of the next half (handles
// repeat from one start to the next) is never handed out for another host.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "remote/transport/OobCache.h"
#include "remote/transport/OobServer.h"
#include "remote/transport/OobStatus.h"
#include "ServerTestSupport.h"
#include "TransportTestSupport.h"

namespace remote::testing {
namespace {


// An agent that answers every request with its own name.
struct NamedAgent {
  explicit NamedAgent(std::string n) : name(std::move(n)) {
    started = server.start(0,
                           [this](uint8_t*, uint32_t, uint32_t tag, uint32_t connection) -> uint32_t {
                             server.sendReply(reinterpret_cast<const uint8_t*>(name.data()),
                                              static_cast<uint32_t>(name.size()), tag, connection);
                             return 0;
                           },
                           kLoopbackV4) == 0;
  }
  RM_HostAddrV2 address() const { return *OobParseAddress("127.0.0.1", server.port()); }
  std::string name;
  OobServerHalf server;
  bool started = false;
};

// One request through the process's cache, as the exchange makes it: the
// name of the agent that answered, or empty.
std::string Ask(const RM_HostAddrV2& address) {
  RM_HostAddrV2 a = address;
  uint32_t handle = 0;
  if (GetOOBConnection(&handle, &a, 0, 0) != 0) return {};
  uint8_t reply[32];
  uint32_t length = sizeof reply;
  const uint8_t body[4] = {1, 2, 3, 4};
  uint32_t rc = KvtOBTcpSockRequest(handle, body, sizeof body, reply, &length, 5);
  ReleaseOOBConnection(handle);
  return rc == 0 ? std::string(reinterpret_cast<const char*>(reply), length) : std::string();
}

TEST(CacheLifecycle, ExitsAndStartsUnderRequestsNeverSendToAnotherHost) {
  NamedAgent alpha("alpha"), beta("beta");
  ASSERT_TRUE(alpha.started && beta.started);
  ASSERT_EQ(InitOOBTransport(), 0u);
  std::atomic<bool> running{true};
  std::atomic<int> misrouted{0}, answered{0};
  std::vector<std::thread> askers;
  for (const NamedAgent* agent : {&alpha, &beta}) {
    askers.emplace_back([&, agent] {
      while (running) {
        const std::string who = Ask(agent->address());
        if (who.empty()) continue;
        ++answered;
        if (who != agent->name) ++misrouted;
      }
    });
  }
  for (int cycle = 0; cycle < 200 && misrouted == 0; ++cycle) {
    const int seen = answered.load();
    waitUntil([&] { return answered.load() >= seen + 2; }, 1000);
    ExitOOBTransport();
    InitOOBTransport();
  }
  running = false;
  for (std::thread& t : askers) t.join();
  EXPECT_EQ(misrouted.load(), 0);
  EXPECT_GT(answered.load(), 0);
  ExitOOBTransport();
  EXPECT_TRUE(OobConnectionCache::process().entries().empty());
}

}  // namespace
}  // namespace remote::testing
