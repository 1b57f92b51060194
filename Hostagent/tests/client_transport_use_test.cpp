// The agent's client half under its two users, the management-host
// registration and a forwarded download, whose times overlap in any
// order: each is served for as long as it runs, whichever started first
// or ends first.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "remote/testing/RawPeer.h"
#include "remote/transport/OobCache.h"
#include "remote/transport/OobClient.h"
#include "remote/transport/OobStatus.h"
#include "server/ClientTransportUse.h"
#include "server/MgmtHostRegistration.h"

namespace {

using remote::OobClientHalf;
using remote::testing::MakeFrame;
using remote::testing::RawListener;
using remote::testing::RawStream;

bool HalfRuns() { return OobClientHalf::process().started(); }

// One request through the process's cache to a raw peer that answers it.
uint32_t Exchange(RawListener& listener) {
  RM_HostAddrV2 address = listener.address();
  uint32_t handle = 0;
  if (uint32_t rc = GetOOBConnection(&handle, &address, 0, 0)) return rc;
  RawStream peer = listener.accept();
  const uint8_t body[4] = {1, 2, 3, 4};
  uint8_t reply[16];
  uint32_t length = sizeof reply;
  uint32_t rc = kOobQueued;
  std::thread answer([&] {
    if (auto f = peer.readFrame()) {
      const std::string text = "ok";
      peer.send(MakeFrame(f->tag, std::vector<uint8_t>(text.begin(), text.end())));
    }
  });
  rc = KvtOBTcpSockRequest(handle, body, sizeof body, reply, &length, 5);
  answer.join();
  // Not kept: the next exchange accepts a connection of its own.
  FlushOOBCache(1);
  return rc == 0 && length == 2 ? 0 : (rc ? rc : 1u);
}

TEST(ClientTransportUse, OverlappingUsesKeepTheHalfUntilTheLastEnds) {
  RawListener listener;
  ASSERT_TRUE(listener.valid());
  ASSERT_FALSE(HalfRuns());
  // The registration's own start and stop, as the agent runs them.
  const agent::RegistrationClient registration = agent::DefaultRegistrationClient();

  // A download forwarded first, the registration starting during it.
  {
    agent::ClientTransportUse forward;
    ASSERT_EQ(forward.status(), 0u);
    EXPECT_TRUE(HalfRuns());
    EXPECT_EQ(registration.startTransport(), 0u) << "refused because the download had started the half";
    EXPECT_EQ(Exchange(listener), 0u);
  }
  EXPECT_TRUE(HalfRuns()) << "the download's end stopped the registration's half";
  EXPECT_EQ(Exchange(listener), 0u);
  registration.stopTransport();
  EXPECT_FALSE(HalfRuns());

  // The registration first, ending while a download still runs.
  ASSERT_EQ(registration.startTransport(), 0u);
  {
    agent::ClientTransportUse forward;
    ASSERT_EQ(forward.status(), 0u);
    registration.stopTransport();
    EXPECT_TRUE(HalfRuns()) << "the registration's end stopped the download's half";
    EXPECT_EQ(Exchange(listener), 0u);
  }
  EXPECT_FALSE(HalfRuns());
}

// A half that something else of the process started is used and left running.
TEST(ClientTransportUse, AHalfStartedElsewhereIsLeftRunning) {
  ASSERT_EQ(InitOOBTransport(), 0u);
  {
    agent::ClientTransportUse use;
    EXPECT_EQ(use.status(), 0u);
  }
  EXPECT_TRUE(HalfRuns());
  EXPECT_EQ(ExitOOBTransport(), 0u);
}

}  // namespace
