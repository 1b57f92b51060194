// The request object a handler gets: payload fields of both forms, the
// connection, and the early reply that the processor must not repeat.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "AgentTestSupport.h"
#include "server/AgentRequest.h"

namespace {

using agent::AgentRequest;

class HandlerRequest : public agenttest::CapturingTest {
 protected:
  // A GS-3 block of 300 bytes, after the processor's conversion.
  HandlerRequest() : block_(300, 0), reply_(agent::kReplyBufferSize, 0) {
    remote::CtSetWord(block_.data(), remote::kCtRequestTagOffset, agenttest::kExchangeWord);
    remote::CtSetWord(block_.data(), 104 + 4, 0x104);
    remote::CtSetWord(block_.data(), 240 + 4, 0x240);
  }
  AgentRequest::Received received() { return {block_.data(), 300, agenttest::kConnection, agenttest::kFrameTag, 27}; }

  std::vector<uint8_t> block_, reply_;
  uint32_t replySize_ = agent::kPresetReplySize;
};

TEST_F(HandlerRequest, PayloadFormsAndConnection) {
  AgentRequest request(received(), reply_.data(), agent::kReplyBufferSize, &replySize_);
  EXPECT_EQ(request.payload().Read(agent::WordField{4}), 0x104u);
  EXPECT_EQ(request.extendedPayload().Read(agent::WordField{4}), 0x240u);
  EXPECT_FALSE(request.extendedPayload().Read(agent::WordField{60}).has_value());
  EXPECT_EQ(request.connection(), agenttest::kConnection);
  EXPECT_EQ(request.slot(), 3u);
  EXPECT_EQ(request.tag(), agenttest::kFrameTag);
}

// An early reply goes out once, on the request's connection with its tag.
TEST_F(HandlerRequest, EarlyReplyIsSentOnce) {
  AgentRequest request(received(), reply_.data(), agent::kReplyBufferSize, &replySize_);
  request.Accept().SetSize(112);
  EXPECT_FALSE(request.replied());
  request.SendReplyNow();
  request.SendReplyNow();
  EXPECT_TRUE(request.replied());
  ASSERT_EQ(replies_.size(), 1u);
  EXPECT_EQ(replies_[0].connection, agenttest::kConnection);
  EXPECT_EQ(replies_[0].tag, agenttest::kFrameTag);
  EXPECT_EQ(replies_[0].bytes.size(), 112u);
  EXPECT_EQ(replies_[0].Code(), CT_RESPONSE_ACC);
  EXPECT_EQ(replies_[0].Word(20), agenttest::kExchangeWord);
  EXPECT_EQ(replies_[0].Word(104), 201u);
}

// The processor clears only the header's bytes and leaves the rest of the
// buffer to the reply's writer. Whatever a handler does, the bytes sent must
// be those of a buffer cleared in full before it: nothing written before an
// accept, nor anything the buffer held before, may show.
class DeferredClear : public HandlerRequest {
 protected:
  using Steps = std::function<void(AgentRequest&)>;

  // The reply 'steps' build in a buffer the processor handed over (its
  // header's bytes cleared, the rest holding old bytes), as sent.
  std::vector<uint8_t> handedOver(const Steps& steps) {
    std::vector<uint8_t> reply(agent::kReplyBufferSize, 0xEE);
    std::fill_n(reply.begin(), agent::kPresetReplySize, 0);
    remote::CtSetWord(reply.data(), remote::kCtRequestTagOffset, agenttest::kExchangeWord);
    uint32_t size = agent::kPresetReplySize;
    AgentRequest request(received(), reply.data(), agent::kReplyBufferSize, &size, agent::kPresetReplySize);
    steps(request);
    request.reply().Settle();
    return reply;
  }
  // The same steps in a buffer cleared in full first.
  std::vector<uint8_t> clearedFirst(const Steps& steps) {
    std::vector<uint8_t> reply(agent::kReplyBufferSize, 0);
    remote::CtSetWord(reply.data(), remote::kCtRequestTagOffset, agenttest::kExchangeWord);
    uint32_t size = agent::kPresetReplySize;
    AgentRequest request(received(), reply.data(), agent::kReplyBufferSize, &size);
    steps(request);
    return reply;
  }
};

TEST_F(DeferredClear, TheReplyIsThatOfABufferClearedFirst) {
  const uint8_t chunk[] = {1, 2, 3, 4, 5};
  const Steps accept = [](AgentRequest& r) { r.Accept(); };
  const Steps extendedAccept = [](AgentRequest& r) { r.ExtendedAccept(); };
  // Each case: the steps, and the steps that give the same reply in a
  // buffer cleared first (the same, or what is left after an accept).
  const struct {
    const char* name;
    Steps steps;
    Steps sameReply;
  } cases[] = {
      {"the preset reply alone", [](AgentRequest&) {}, [](AgentRequest&) {}},
      {"an accept", accept, accept},
      {"an extended accept", extendedAccept, extendedAccept},
      {"a field, then an accept",
       [](AgentRequest& r) {
         r.reply().Put(agent::ReplyWordField{400}, 0xDEADBEEF);
         r.Accept();
       },
       accept},
      {"room written through its pointer, then an accept",
       [](AgentRequest& r) {
         r.reply().At(9000, 16)[15] = 0x77;
         r.Accept();
       },
       accept},
      {"a reject, then an accept",
       [](AgentRequest& r) {
         r.reply().Reject(9, 3, 5);
         r.Accept();
       },
       accept},
      {"an accept and its chunk, then an extended accept",
       [&](AgentRequest& r) {
         r.Accept().PutBytes(116, chunk, 5);
         r.ExtendedAccept();
       },
       extendedAccept},
      {"an accept and a field far out", [](AgentRequest& r) { r.Accept().Put(agent::ReplyWordField{9000}, 7); },
       [](AgentRequest& r) { r.Accept().Put(agent::ReplyWordField{9000}, 7); }},
      {"an extended reject", [](AgentRequest& r) { r.Accept().ExtendedReject(178); },
       [](AgentRequest& r) { r.Accept().ExtendedReject(178); }},
  };
  for (const auto& c : cases) EXPECT_EQ(handedOver(c.steps), clearedFirst(c.sameReply)) << c.name;
}

// A file's chunk is read straight into the reply: what the read left
// unwritten after it, and a room never filled, are cleared as before.
TEST_F(DeferredClear, AChunkFilledInPlaceIsTheChunkWritten) {
  std::vector<uint8_t> bytes(9096);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  const uint32_t lengths[] = {9096, 9095, 5, 0};
  for (uint32_t length : lengths) {
    const std::vector<uint8_t> filled = handedOver([&](AgentRequest& r) {
      agent::ReplyWriter& reply = r.Accept();
      uint8_t* room = reply.FillRoom(116, 9096);
      ASSERT_NE(room, nullptr);
      std::copy_n(bytes.begin(), length, room);
      reply.Filled(length);
      reply.Put(agent::ReplyNetworkWordField{112}, length);
      reply.SetSize(120 + length);
    });
    const std::vector<uint8_t> written = clearedFirst([&](AgentRequest& r) {
      agent::ReplyWriter& reply = r.Accept();
      reply.PutBytes(116, bytes.data(), length);
      reply.Put(agent::ReplyNetworkWordField{112}, length);
      reply.SetSize(120 + length);
    });
    EXPECT_EQ(filled, written) << length << " bytes";
  }
  const std::vector<uint8_t> neverFilled = handedOver([](AgentRequest& r) {
    r.Accept().FillRoom(116, 9096)[0] = 0x55;
    r.reply().Reject(9, 178, 0);
  });
  EXPECT_EQ(neverFilled, clearedFirst([](AgentRequest& r) { r.Accept().Reject(9, 178, 0); }))
      << "a room left unfilled";
  EXPECT_EQ(handedOver([](AgentRequest& r) { EXPECT_EQ(r.Accept().FillRoom(120, 9097), nullptr); }),
            clearedFirst([](AgentRequest& r) { r.Accept(); }));
}

}  // namespace
