// The client half at its limits: every connection slot, 20 request records a
// connection, and replies matched by frame tag only among the requests of
// the connection they arrive on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "plat/handles.h"
#include "remote/testing/RawPeer.h"
#include "remote/transport/OobClient.h"
#include "remote/transport/OobServer.h"
#include "remote/transport/OobStatus.h"
#include "TransportTestSupport.h"

namespace remote::testing {
namespace {

TEST(ClientLimits, EveryConnectionSlotAndTheNextWhenOneCloses) {
  RawListener listener("127.0.0.1", 0, static_cast<int>(OobClientHalf::kSlots));
  ASSERT_TRUE(listener.valid());
  OobClientHalf client;
  ASSERT_EQ(client.start(OobHostIdentity{}), 0u);
  std::vector<uint32_t> handles(OobClientHalf::kSlots);
  std::vector<RawStream> peers;
  for (uint32_t& h : handles) {
    ASSERT_EQ(client.open(&h, listener.address(), 0), 0u);
    peers.push_back(listener.accept());
  }
  uint32_t extra = 0xABCD;
  EXPECT_EQ(client.open(&extra, listener.address(), 0), kOobNoSlot);
  EXPECT_EQ(client.openCount(), OobClientHalf::kSlots);

  ASSERT_EQ(client.close(handles[5]), 0u);
  EXPECT_TRUE(peers[5].peerClosed());
  ASSERT_EQ(client.open(&extra, listener.address(), 0), 0u);
  EXPECT_EQ(extra & 0xFFFF, handles[5] & 0xFFFF);  // the freed slot, under a new handle
  EXPECT_NE(extra, handles[5]);
  RawStream peer = listener.accept();
  // The new connection carries its own requests; the old handle finds nothing.
  AsyncRequest r(client, extra, TextBytes("new"), 16, 30);
  auto frame = peer.readFrame();
  ASSERT_TRUE(frame.has_value());
  ASSERT_TRUE(peer.send(MakeFrame(frame->tag, TextBytes("ok"))));
  EXPECT_EQ(r.wait(), 0u);
  EXPECT_EQ(client.connectionState(handles[5]), std::nullopt);
}

// Twenty requests out on one connection, answered in reverse order: each
// gets its own reply; a 21st is refused while all records are taken and
// queued again once a reply freed one.
TEST(ClientLimits, TwentyRequestsOutOnOneConnectionEachGetTheirOwnReply) {
  ConnectedClient connected;
  ASSERT_TRUE(connected.connect());
  auto& [listener, client, handle, peer] = connected;

  std::vector<std::unique_ptr<Queued>> out;
  std::vector<RawFrame> frames;
  for (uint32_t i = 0; i < OobConnection::kRequestRecords; ++i) {
    out.push_back(std::make_unique<Queued>());
    ASSERT_EQ(out.back()->queue(client, handle, "q" + std::to_string(i)), kOobQueued) << i;
    auto f = peer.readFrame();
    ASSERT_TRUE(f.has_value());
    frames.push_back(*f);
  }
  Queued refused;
  EXPECT_EQ(refused.queue(client, handle, "one too many"), kOobNoRequestRecord);
  EXPECT_EQ(refused.length, 0u);
  EXPECT_FALSE(refused.completed(0));

  for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
    const std::string body(it->payload.begin(), it->payload.end());
    ASSERT_TRUE(peer.send(MakeFrame(it->tag, TextBytes("re:" + body))));
  }
  for (uint32_t i = 0; i < out.size(); ++i) {
    ASSERT_TRUE(out[i]->completed()) << i;
    EXPECT_EQ(out[i]->status, 0u) << i;
    EXPECT_EQ(out[i]->text(), "re:q" + std::to_string(i));
  }
  Queued again;
  ASSERT_EQ(again.queue(client, handle, "again"), kOobQueued);
  auto f = peer.readFrame();
  ASSERT_TRUE(f.has_value());
  ASSERT_TRUE(peer.send(MakeFrame(f->tag, TextBytes("fine"))));
  ASSERT_TRUE(again.completed());
  EXPECT_EQ(again.text(), "fine");
}

// A peer that writes one connection's reply on another connection: the
// frame is skipped there, each request completes only with the reply that
// came on its own connection.
TEST(ClientLimits, AReplyOnAnotherConnectionIsNotTaken) {
  RawListener listener;
  ASSERT_TRUE(listener.valid());
  OobClientHalf client;
  ASSERT_EQ(client.start(OobHostIdentity{}), 0u);
  uint32_t a = 0, b = 0;
  ASSERT_EQ(client.open(&a, listener.address(), 0), 0u);
  RawStream peerA = listener.accept();
  ASSERT_EQ(client.open(&b, listener.address(), 0), 0u);
  RawStream peerB = listener.accept();

  AsyncRequest onA(client, a, TextBytes("on a"), 16, 30);
  AsyncRequest onB(client, b, TextBytes("on b"), 16, 30);
  auto fa = peerA.readFrame();
  auto fb = peerB.readFrame();
  ASSERT_TRUE(fa && fb);
  ASSERT_NE(fa->tag, fb->tag);  // one counter for all connections
  ASSERT_TRUE(peerA.send(MakeFrame(fb->tag, TextBytes("B's reply on A"))));
  EXPECT_FALSE(onB.wait(100).has_value());
  EXPECT_FALSE(onA.finished());
  ASSERT_TRUE(peerB.send(MakeFrame(fb->tag, TextBytes("b ok"))));
  ASSERT_TRUE(peerA.send(MakeFrame(fa->tag, TextBytes("a ok"))));
  ASSERT_EQ(onA.wait(), 0u);
  ASSERT_EQ(onB.wait(), 0u);
  EXPECT_EQ(std::string(onA.reply().begin(), onA.reply().begin() + onA.replyLength()), "a ok");
  EXPECT_EQ(std::string(onB.reply().begin(), onB.reply().begin() + onB.replyLength()), "b ok");
}

// Socket numbers above the old select() limit: both halves wait with poll,
// so connections whose descriptors pass 1024 are served like any other.
TEST(ClientLimits, DescriptorNumbersAboveTheSelectLimitAreServed) {
  std::vector<int> fillers;
  for (int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0 && fd <= FD_SETSIZE + 16;
       fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC))
    fillers.push_back(fd);
  ASSERT_GT(fillers.size(), 0u);
  ASSERT_GT(fillers.back(), FD_SETSIZE) << "the process may not open that many files";
  {
    OobServerHalf server;
    ASSERT_EQ(server.start(0,
                           [&](uint8_t* data, uint32_t length, uint32_t tag, uint32_t connection) -> uint32_t {
                             server.sendReply(data, length, tag, connection);
                             return 0;
                           },
                           OobHostIdentity{std::string("127.0.0.1"), std::nullopt}),
              0u);
    OobClientHalf client;
    ASSERT_EQ(client.start(OobHostIdentity{}), 0u);
    uint32_t handle = 0;
    ASSERT_EQ(client.open(&handle, *OobParseAddress("127.0.0.1", server.port()), 0), 0u);
    for (uint8_t round = 1; round <= 3; ++round) {
      const uint8_t body[3] = {round, 2, 3};
      uint8_t reply[8] = {};
      uint32_t length = sizeof reply;
      ASSERT_EQ(client.request(handle, body, sizeof body, reply, &length, 5), 0u);
      EXPECT_EQ(std::vector<uint8_t>(reply, reply + length), std::vector<uint8_t>(body, body + 3));
    }
  }
  for (int fd : fillers) ::close(fd);
}

}  // namespace
}  // namespace remote::testing
