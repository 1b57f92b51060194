// The remote diagnostics against the scripted agent: the test start
// fields, the results poll with its retries on the fake clock, the load
// list and the longer PCI register read with its fallback.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "RemoteOpsTestSupport.h"
#include "plat/bytes.h"
#include "plat/clock.h"
#include "remote/ops/RemoteOps.h"
#include "remote/testing/RawPeer.h"
#include "remote/testing/ScriptedAgent.h"

namespace remote::testing {
namespace {

// Reads one word of a captured request in host order. The offset counts from byte 104 of the
// message, where the payload starts, so payload offset 44 is wire byte 148. The request must be at
// least 108 + payloadOffset bytes long.
uint32_t WireWord(const AgentRequest& r, uint32_t payloadOffset) {
  uint32_t w;
  // Copied out rather than read through a cast pointer, so the word's alignment in the byte buffer
  // does not matter.
  std::memcpy(&w, &r.wire[104 + payloadOffset], 4);
  return ntohl(w);
}

// Lays the words out one after another in this host's byte order; a caller that needs network
// order applies htonl itself.
std::vector<uint8_t> HostWords(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out(words.size() * 4);
  size_t i = 0;
  for (uint32_t w : words) plat::StoreU32(out.data(), 4 * i++, w);
  return out;
}

class DiagOps : public ScriptedAgentFixture {
 protected:
  DiagOps() : ScriptedAgentFixture("diagops") {}
};

// The agent's threads read the clock until TearDown stops them: the clock
// outlives the test body.
class DiagOpsOnManualClock : public DiagOps {
 protected:
  plat::FakeClock clock{plat::FakeClock::Mode::Manual};
  // Must stay below clock: members are built in order and destroyed in reverse, so the scope ends
  // while its clock still exists.
  plat::ScopedClock scoped{clock};
};

TEST_F(DiagOps, TestStartsCarryTheirCodeAndFlags) {
  // Four replies serve five calls, because the first call is refused with 4 before it reaches the
  // agent.
  for (int i = 0; i < 4; ++i) agent.expect(0x0125, AgentReply::accept(HostWords({0x77})));
  ASSERT_EQ(agent.start(), 0u);
  const uint8_t target[8] = {0x21, 0, 0, 0x1f, 0x2b, 0, 0, 1};
  uint32_t handle = 0;
  EXPECT_EQ(RRM_DiagLoopBackTestV3(agent.handle(), kWwn, 5, 1, 0, &handle, 0, nullptr), 4u) << "no exchange";
  ASSERT_EQ(RRM_DiagLoopBackTestV2(agent.handle(), kWwn, 1, 3, 0, &handle, 1, "abc"), 0u);
  EXPECT_EQ(handle, 0x77u);
  ASSERT_EQ(RRM_DiagEchoTest(agent.handle(), kWwn, target, 2, 2, &handle), 0u);
  ASSERT_EQ(RRM_DiagRunPOST(agent.handle(), kWwn, &handle), 0u);
  ASSERT_EQ(RRM_DiagLoopBackTestV3(agent.handle(), kWwn, 0, 9, 0, &handle, 0, "0123456789"), 0u);
  const auto r = agent.requests();
  ASSERT_EQ(r.size(), 4u);
  // Internal loopback with infinite and pattern.
  EXPECT_EQ(r[0].wire.size(), 160u);
  // The word at 4 tells the tests apart: 5 for the V2 loopback, 4 for echo, 1 for POST and 11 for
  // the V3 loopback.
  EXPECT_EQ(WireWord(r[0], 4), 5u);
  EXPECT_EQ(WireWord(r[0], 8), 3u);
  // The word at 16 marks internal loopback and the one at 44 an endless run. A set flag travels as
  // all ones although the caller passed 1.
  EXPECT_EQ(WireWord(r[0], 16), 0xFFFFFFFFu);
  EXPECT_EQ(WireWord(r[0], 44), 0xFFFFFFFFu);
  // The pattern has the last eight bytes of the message, 152 to 159; a shorter one is filled up
  // with zeros.
  EXPECT_EQ(std::vector<uint8_t>(r[0].wire.begin() + 152, r[0].wire.begin() + 160),
            (std::vector<uint8_t>{'a', 'b', 'c', 0, 0, 0, 0, 0}));
  EXPECT_TRUE(std::equal(kWwn, kWwn + 8, r[0].wire.begin() + 104 + 28));
  // Echo: any nonzero stop flag is all ones, the target at 20.
  EXPECT_EQ(WireWord(r[1], 4), 4u);
  EXPECT_EQ(WireWord(r[1], 12), 0xFFFFFFFFu);
  EXPECT_TRUE(std::equal(target, target + 8, r[1].wire.begin() + 104 + 20));
  EXPECT_EQ(WireWord(r[2], 4), 1u);
  EXPECT_EQ(WireWord(r[2], 8), 1u);
  EXPECT_EQ(WireWord(r[3], 4), 11u);
  EXPECT_EQ(WireWord(r[3], 16), 0u) << "external";
  // Ten characters are cut to eight, which leaves no room for a terminator, so the string is built
  // with an explicit length.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[3].wire[152]), 8), "01234567");
}

TEST_F(DiagOps, ResultsOfARunningTestAndOfATdrTest) {
  std::vector<uint8_t> running = HostWords({2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
  // The status 60 given with this reject comes back to the caller as it is, while the reject 0x05
  // below, which names no status, reads as 64.
  agent.expect(0x0128, AgentReply::reject(0xFF, 0, 60));
  // 26 + 13 words are 156 bytes: 104 of header, the word at 104 and the twelve result words from
  // 108.
  agent.expect(0x0128, AgentReply::accept(HostWords({13, 1, 2, 3, 4, 5, 0x11223344, 7, 8, 9, 10, 11})).words(26 + 13));
  agent.expect(0x0128, AgentReply::reject(0x05));
  ASSERT_EQ(agent.start(), 0u);
  RM_DiagResults results{};
  EXPECT_EQ(RRM_DiagGetResults(agent.handle(), kWwn, 9, &results), 60u);
  ASSERT_EQ(RRM_DiagGetResults(agent.handle(), kWwn, 9, &results), 0u);
  uint32_t words[12];
  std::memcpy(words, &results, sizeof words);
  EXPECT_EQ(words[0], 13u);
  EXPECT_EQ(words[5], 5u);
  // Word 6 keeps its wire bytes 11 22 33 44, which a little-endian host loads as 0x44332211; word
  // 5 above was converted and reads as 5.
  EXPECT_EQ(words[6], htonl(0x11223344)) << "the TDR detail word is not converted";
  EXPECT_EQ(RRM_DiagGetResults(agent.handle(), kWwn, 9, &results), 64u);
  EXPECT_EQ(agent.requests().at(0).payloadWord(1), 9u);
}

TEST_F(DiagOps, ResultsPollOfAnUnreachableHostGivesUpAfterTenExchanges) {
  plat::FakeClock clock(plat::FakeClock::Mode::AutoAdvance);
  plat::ScopedClock scoped(clock);
  uint16_t freePort;
  {
    // Binding and then closing a listener yields a port on which nothing listens any more.
    RawListener gone;
    freePort = gone.port();
  }
  const RM_HostAddr closed{RM_HOSTADDR_KIND_TCP, 0, freePort, {127, 0, 0, 1}};
  RM_DiagResults results{};
  const uint64_t start = plat::tickCountMs();
  EXPECT_EQ(RRM_DiagGetResults(closed, kWwn, 3, &results), 301u);
  // The clock moves only by the pauses, so the sum is exact: 2,500 ms, which includes a pause
  // after the tenth and last failure.
  EXPECT_EQ(plat::tickCountMs() - start, 10u * 250) << "ten exchanges, each followed by its pause";
}

// A request the agent leaves unanswered times out (302) and starts the
// next attempt; the clock is moved past the 60 s time-out only once the
// agent holds the request, so the client cannot time out early. The agent
// keeps idle connections longer than that, so only the client's time-out
// ends each wait.
TEST_F(DiagOpsOnManualClock, ResultsPollStartsANewAttemptAfterEachTimeOut) {
  plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kProductKey, "IdleConnectionTimeout", 3600);
  for (int i = 0; i < 3; ++i) agent.expect(0x0128, AgentReply::none());
  agent.expect(0x0128, AgentReply::accept(HostWords({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})).words(26 + 13));
  ASSERT_EQ(agent.start(), 0u);
  RM_DiagResults results{};
  // Preset to a value that cannot pass for success, should the poll never store its status.
  uint32_t status = 0xFFFF;
  std::thread poll([&] { status = RRM_DiagGetResults(agent.handle(), kWwn, 7, &results); });
  for (size_t unanswered = 1; unanswered <= 3; ++unanswered) {
    ASSERT_TRUE(agent.waitForRequests(unanswered)) << unanswered;
    clock.advance(61'000);
  }
  // The poll thread writes status and results without a lock; only the join makes them readable
  // here.
  poll.join();
  EXPECT_EQ(status, 0u);
  uint32_t first = 0;
  std::memcpy(&first, &results, 4);
  EXPECT_EQ(first, 1u);
  const auto r = agent.requests();
  ASSERT_EQ(r.size(), 4u) << "three unanswered requests and the one answered";
  // Each new attempt repeats the whole request, with the same test handle.
  for (const auto& request : r) EXPECT_EQ(request.payloadWord(1), 7u);
}

TEST_F(DiagOps, LoadListConvertsTheListedWordsOfItsEntries) {
  // 6,404 bytes are the count word and 64 entries of 100 bytes, 25 words each. The call takes no
  // buffer size, so the output below has to be this large too.
  std::vector<uint8_t> list(6404, 0xAB);
  plat::StoreU32(list.data(), 0, htonl(2));
  // Each value names its place: word 5 of entry 1 holds 105.
  for (uint32_t e = 0; e < 2; ++e)
    for (uint32_t w = 0; w < 25; ++w) plat::StoreU32(list.data(), 4 + 100 * e + 4 * w, htonl(100 * e + w));
  std::vector<uint8_t> tooMany = list;
  // One more than the 64 entries the record has room for; the call answers 1.
  plat::StoreU32(tooMany.data(), 0, htonl(65));
  // The agent writes the count and the entries' words in network order.
  agent.expect(0x0189, AgentReply::accept(list));
  agent.expect(0x0189, AgentReply::accept(tooMany));
  ASSERT_EQ(agent.start(), 0u);
  std::vector<uint8_t> out(6404);
  ASSERT_EQ(RRM_DiagGetLoadListParams(agent.handle(), kWwn, out.data()), 0u);
  EXPECT_EQ(plat::LoadU32(out.data(), 0), 2u);
  EXPECT_EQ(plat::LoadU32(out.data(), 4 + 100 + 4 * 5), 105u) << "word 5 converted";
  EXPECT_EQ(plat::LoadU32(out.data(), 4 + 100 + 4 * 12), 112u) << "word 12 converted";
  EXPECT_EQ(plat::LoadU32(out.data(), 4 + 100 + 4 * 6), htonl(106)) << "word 6 as it arrived";
  EXPECT_EQ(out[4 + 200], 0xAB) << "entries past the count as they arrived";
  EXPECT_EQ(RRM_DiagGetLoadListParams(agent.handle(), kWwn, out.data()), 1u);
  EXPECT_EQ(agent.requests().at(0).wire.size(), 124u);
}

TEST_F(DiagOps, LongerPciRegisterReadAndItsFallback) {
  struct Probe {
    uint32_t level = 2, deviceId = 0xF180, on9 = 1, on404 = 0;
    std::vector<uint32_t> asked;
    // The callbacks keep a pointer to this Probe, so it must outlive the returned object and stay
    // where it is.
    ops::PciClassProbe make() {
      ops::PciClassProbe p;
      p.attributes = [this](ops::PciPortFacts& facts) {
        facts.level = level;
        facts.deviceId = deviceId;
        return 0u;
      };
      p.feature = [this](uint32_t feature, uint32_t* value) {
        asked.push_back(feature);
        *value = feature == 9 ? on9 : on404;
        return 0u;
      };
      p.deviceClass = [](const ops::PciPortFacts&) { return 5u; };
      return p;
    }
  };
  // The configuration space travels as big-endian words.
  std::vector<uint8_t> wire(256);
  // Reverses the bytes within each word: bytes 4 to 7 become 7, 6, 5, 4. Once the words are
  // converted on a little-endian host, every Data[i] equals i.
  for (size_t i = 0; i < wire.size(); ++i) wire[i] = static_cast<uint8_t>(i / 4 * 4 + 3 - i % 4);
  // Refuses the 316-byte read, which makes the client ask again for 256 bytes.
  agent.expect(0x0188, AgentReply::reject(0xFF, 0, 5));
  agent.expect(0x0188, AgentReply::accept(wire));
  ASSERT_EQ(agent.start(), 0u);

  // This case runs first because the agent's request list only grows: it can be found empty only
  // before the class 5 read.
  Probe level1;
  level1.level = 1;
  RM_PciRegistersV2 record{};
  EXPECT_EQ(RRM_DiagReadPCIRegistersV2(agent.handle(), kWwn, &record, level1.make()), 2u);
  EXPECT_TRUE(agent.requests().empty()) << "nothing sent";

  Probe class5;
  // With the record filled beforehand, the zeros found later in Data[300] and Kind must have been
  // written by the call.
  std::memset(&record, 0xEE, sizeof record);
  ASSERT_EQ(RRM_DiagReadPCIRegistersV2(agent.handle(), kWwn, &record, class5.make()), 0u);
  const auto r = agent.requests();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(WireWord(r[0], 8), 316u);
  EXPECT_EQ(WireWord(r[1], 8), 256u) << "the fallback";
  EXPECT_EQ(class5.asked, (std::vector<uint32_t>{9, 404}));
  for (size_t i = 0; i < 256; ++i) ASSERT_EQ(record.Data[i], static_cast<uint8_t>(i)) << i;
  EXPECT_EQ(record.Data[300], 0u);
  EXPECT_EQ(record.Kind, 0u) << "the fallback's record has class 0";
}

}  // namespace
}  // namespace remote::testing
