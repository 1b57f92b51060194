// The C functions over the process's two halves, as the library start and
// the agent call them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "plat/handles.h"
#include "remote/testing/RawPeer.h"
#include "remote/transport/OobClient.h"
#include "remote/transport/OobServer.h"
#include "remote/transport/OobStatus.h"
#include "testsupport/TempRoot.h"
#include "TransportTestSupport.h"

namespace remote::testing {
namespace {

std::atomic<uint32_t> g_fromLoopback{0};

// Echoes the request; counts the requests whose peer is a loopback address.
uint32_t EchoCallback(uint8_t* request, uint32_t length, uint32_t frameTag, uint32_t connection) {
  RM_HostAddrV2 peer{};
  if (GetOOBConnectionAddress(connection, &peer) == 0 && peer.address[0] == 127) ++g_fromLoopback;
  KvtOBTcpSockSendReply(request, length, frameTag, connection);
  return 0;
}

TEST(ProcessHalves, RegisterServeAndUnregister) {
  kvttest::TempRoot root;
  SetHostIdentity({"127.0.0.1"});  // listen on this root's address, not the wildcard
  uint16_t port = kvttest::freeTcpPort();
  ASSERT_GE(port, 1024);
  uint32_t status = 99;
  EXPECT_EQ(OOBRegisterForEvents(port, EchoCallback, &status), 0u);
  ASSERT_EQ(status, 0u);
  ASSERT_EQ(KvtOBTcpSockStartClient(), 0u);
  EXPECT_EQ(KvtOBTcpSockStartClient(), kOobAlreadyStarted);

  RM_HostAddrV2 address = *OobParseAddress("127.0.0.1", port);
  uint32_t handle = 0;
  ASSERT_EQ(KvtOBTcpSockOpen(&handle, &address, 0), 0u);

  const uint8_t ping[5] = "ping";
  uint8_t reply[16] = {};
  uint32_t length = sizeof reply, requestStatus = 77, announced = 0;
  plat::Handle done = plat::createEvent("", false, false);
  ASSERT_NE(done, nullptr);
  ASSERT_EQ(KvtOBTcpSockQueueRequest(handle, ping, 5, reply, &length, 30, done, &requestStatus, &announced),
            kOobQueued);
  ASSERT_EQ(plat::waitForSingleObject(done, 5000), plat::kWaitObject0);
  EXPECT_EQ(requestStatus, 0u);
  EXPECT_EQ(length, 5u);
  EXPECT_EQ(announced, 5u);
  EXPECT_STREQ(reinterpret_cast<char*>(reply), "ping");
  plat::closeHandle(done);
  EXPECT_EQ(KvtOBTcpSockQueueRequest(handle, ping, 5, reply, &length, 30, nullptr, &requestStatus),
            kOobGeneralFailure);  // no completion event

  length = sizeof reply;
  EXPECT_EQ(KvtOBTcpSockRequest(handle, ping, 5, reply, &length, 30), 0u);
  EXPECT_EQ(g_fromLoopback.load(), 2u);

  EXPECT_EQ(KvtOBTcpSockClose(handle), 0u);
  EXPECT_EQ(KvtOBTcpSockStopClient(), 0u);
  EXPECT_EQ(OOBUnregisterForEvents(), 0u);
  EXPECT_EQ(KvtOBTcpSockStopServer(), kOobNotStarted);
  EXPECT_EQ(GetOOBConnectionAddress(handle, &address), kOobBadHandle);
}

TEST(ProcessHalves, AFailedRegistrationIsPrintedAndReported) {
  kvttest::TempRoot root;
  SetHostIdentity({"127.0.0.1"});
  RawListener taken("127.0.0.1");
  ASSERT_TRUE(taken.valid());
  uint32_t status = 0;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(OOBRegisterForEvents(taken.port(), EchoCallback, &status), 0u);
  std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, kOobBindFailed);
  EXPECT_EQ(printed, "OOB Register for Events: KvtOBTcpSockStartServer() failed <1006>\n");
}

TEST(ProcessHalves, PortsBelow1024ListenOn23333) {
  const std::pair<uint32_t, uint16_t> rows[] = {{0, 23333}, {1023, 23333}, {1024, 1024}, {30000, 30000}, {70000, 23333}};
  for (auto [given, used] : rows) EXPECT_EQ(OobListenPortFor(given), used) << given;
}

}  // namespace
}  // namespace remote::testing
