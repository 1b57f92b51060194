// The request object a handler gets: payload fields of both forms, the
// connection, and the early reply that the processor must not repeat.
#include <gtest/gtest.h>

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

// The processor hands over a cleared buffer, so the first accept skips its
// own clear: whatever was written before an accept must still be gone, as
// with a buffer the accept clears itself.
TEST_F(HandlerRequest, AnAcceptLeavesNothingWrittenBeforeIt) {
  struct Case {
    const char* name;
    std::function<void(agent::ReplyWriter&)> before;
    bool extended;
  };
  const Case cases[] = {
      {"nothing", [](agent::ReplyWriter&) {}, false},
      {"nothing, extended form", [](agent::ReplyWriter&) {}, true},
      {"a field", [](agent::ReplyWriter& r) { r.Put(agent::ReplyWordField{400}, 0xDEADBEEF); }, false},
      {"room written through its pointer", [](agent::ReplyWriter& r) { r.At(9000, 16)[15] = 0x77; }, false},
      {"a reject", [](agent::ReplyWriter& r) { r.Reject(9, 3, 5); }, false},
      {"an accept and its chunk", [this](agent::ReplyWriter& r) {
         r.Accept(block_.data());
         r.PutBytes(116, "chunk", 5);
       }, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> expected(agent::kReplyBufferSize, 0xEE);
    uint32_t expectedSize = agent::kPresetReplySize;
    {
      AgentRequest fresh(received(), expected.data(), agent::kReplyBufferSize, &expectedSize);
      c.extended ? fresh.ExtendedAccept() : fresh.Accept();
    }
    std::vector<uint8_t> reply(agent::kReplyBufferSize, 0);
    remote::CtSetWord(reply.data(), remote::kCtRequestTagOffset, agenttest::kExchangeWord);
    uint32_t size = agent::kPresetReplySize;
    AgentRequest request(received(), reply.data(), agent::kReplyBufferSize, &size, true);
    c.before(request.reply());
    c.extended ? request.ExtendedAccept() : request.Accept();
    EXPECT_EQ(reply, expected) << c.name;
    EXPECT_EQ(size, expectedSize) << c.name;
  }
}

}  // namespace
