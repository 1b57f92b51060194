// The mount-LUN request run in-process against the stand-in utility (it
// lies beside the test program, the in-process agent's own folder): what
// reaches the utility, the start and poll answers with their tokens, the
// run table's limits, and the requests refused before anything starts.
// The agent's one-second poll waits on a fake clock.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "AgentTestSupport.h"
#include "plat/clock.h"
#include "plat/process.h"
#include "simhw/MountUtility.h"

namespace {

using agenttest::SentReply;
using agenttest::WireRequest;
using Tokens = std::array<uint8_t, 16>;

constexpr uint16_t kMountLun = 0x01B0;
constexpr char kIdentifier[] = "1F2B00000000000000000000000000000000C0DE";  // 40 characters
static_assert(sizeof kIdentifier == 41);

struct MountFields {
  std::string identifier = kIdentifier;
  std::u16string path = u"C:\\mnt";
  bool driveLetter = false;
  uint32_t declaredLength = 0;  // 0: the identifier's bytes and its NUL
  Tokens tokens{};
  uint32_t blockSize = 0;  // 0: 648 and the declared length
};

WireRequest MountRequest(const MountFields& f) {
  const auto identifierBytes = static_cast<uint32_t>(f.identifier.size() + 1);
  const uint32_t length = f.declaredLength ? f.declaredLength : identifierBytes;
  WireRequest r(kMountLun, 648 + identifierBytes);
  const uint8_t flag = f.driveLetter ? 1 : 0;
  r.PutBytes(4, &flag, 1);
  for (size_t i = 0; i < f.path.size(); ++i) {
    const uint8_t unit[2] = {static_cast<uint8_t>(f.path[i] >> 8), static_cast<uint8_t>(f.path[i])};
    r.PutBytes(8 + 2 * static_cast<uint32_t>(i), unit, 2);
  }
  r.PutWord(520, length);
  r.PutBytes(528, f.tokens.data(), 16);
  r.PutBytes(544, f.identifier.data(), identifierBytes - 1);
  if (f.blockSize) r.bytes().resize(f.blockSize);
  return r;
}

// A poll as the client sends it: the flag and the tokens, no path and no
// identifier.
WireRequest PollRequest(const Tokens& tokens, bool driveLetter) {
  MountFields f;
  f.identifier.clear();
  f.path.clear();
  f.driveLetter = driveLetter;
  f.tokens = tokens;
  WireRequest r = MountRequest(f);
  r.PutWord(520, 0);
  return r;
}

Tokens TokensOf(const SentReply& r) {
  Tokens t{};
  std::memcpy(t.data(), &r.bytes[112], 16);
  return t;
}

class MountLunHandler : public agenttest::CapturingTest {
 protected:
  void TearDown() override {
    simhw::releaseMountUtility();  // no held run outlives the test
    CapturingTest::TearDown();
  }
  // A reject of this operation: reason 0xFF, explanation 0, the status as
  // vendor code, 136 bytes.
  static void ExpectReject(const SentReply& r, uint8_t status) {
    ASSERT_EQ(r.bytes.size(), 136u);
    EXPECT_EQ(r.Code(), CT_RESPONSE_RJT);
    EXPECT_EQ(r.Reason(), 0xFF);
    EXPECT_EQ(r.Explanation(), 0);
    EXPECT_EQ(r.Vendor(), status);
    EXPECT_EQ(r.Word(20), agenttest::kExchangeWord);
  }
  // Starts a run: the reject with 49 and the run's tokens.
  Tokens Start(const MountFields& f) {
    WireRequest request = MountRequest(f);
    const SentReply r = Run(request);
    ExpectReject(r, 49);
    const Tokens tokens = TokensOf(r);
    EXPECT_NE(tokens, Tokens{});
    return tokens;
  }
  // Polls until the run is no longer running.
  SentReply PollToTheEnd(const Tokens& tokens, bool driveLetter) {
    for (int i = 0; i < 2000; ++i) {
      WireRequest poll = PollRequest(tokens, driveLetter);
      SentReply r = Run(poll);
      if (r.Code() != CT_RESPONSE_RJT || r.Vendor() != 49) return r;
    }
    ADD_FAILURE() << "the run never ended";
    return {};
  }

  plat::FakeClock clock_;
  plat::ScopedClock scoped_{clock_};
};

TEST_F(MountLunHandler, DriveLetterRunAnswersStillRunningUntilTheUtilityEndsThenTheLetter) {
  simhw::setMountUtilityPlan({0x45000000, true});
  MountFields f;
  f.driveLetter = true;
  f.path = u"C:";  // ignored in drive-letter mode
  const Tokens tokens = Start(f);

  const uint64_t before = clock_.tickMs();
  WireRequest poll = PollRequest(tokens, true);
  const SentReply held = Run(poll);
  ExpectReject(held, 49);
  EXPECT_EQ(clock_.tickMs() - before, 1000u) << "a poll waits one second for the run";
  EXPECT_EQ(TokensOf(held), Tokens{}) << "the tokens travel in the first answer only";

  simhw::releaseMountUtility();
  const SentReply done = PollToTheEnd(tokens, true);
  ASSERT_EQ(done.bytes.size(), 136u);
  EXPECT_EQ(done.Code(), CT_RESPONSE_ACC);
  EXPECT_EQ(done.Word(104), 201u);
  EXPECT_EQ(done.bytes[108], 'E');

  const std::vector<simhw::MountUtilityRun> runs = simhw::mountUtilityRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].args, (std::vector<std::string>{kIdentifier, "-nadl"}));
  // The run is gone with its answer: its tokens name nothing now.
  WireRequest again = PollRequest(tokens, true);
  ExpectReject(Run(again), 4);
}

// Each argument reaches the utility as one argument, the path ending in
// one backslash; the answer is the low byte of the utility's exit code
// (no letter without the drive-letter flag).
TEST_F(MountLunHandler, ArgumentsReachTheUtilityWholeAndItsStatusIsTheExitCodesLowByte) {
  struct Case {
    std::string identifier;
    std::u16string path;
    uint32_t exitCode;
    std::string expectedPath;
  };
  const std::string quoted = "1F2B \"mount\" \\\" & | ; $(x) 0000000000000";
  ASSERT_EQ(quoted.size(), 40u);
  const std::vector<Case> cases = {
      {kIdentifier, u"C:\\mnt", 0x45000000, "C:\\mnt\\"},
      {kIdentifier, u"C:\\", 0, "C:\\"},
      {quoted, u"C:\\my \"dir\" x", 0x23, "C:\\my \"dir\" x\\"},
      {kIdentifier, u"D:\\vol\\\u00e9t\u00e9", 0x45000102, "D:\\vol\\\xc3\xa9t\xc3\xa9\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expectedPath);
    simhw::setMountUtilityPlan({c.exitCode, false});
    const size_t runsBefore = simhw::mountUtilityRuns().size();
    MountFields f;
    f.identifier = c.identifier;
    f.path = c.path;
    const SentReply done = PollToTheEnd(Start(f), false);
    if ((c.exitCode & 0xFF) == 0) {
      EXPECT_EQ(done.Code(), CT_RESPONSE_ACC);
      EXPECT_EQ(done.bytes[108], 0);
    } else {
      ExpectReject(done, static_cast<uint8_t>(c.exitCode));
    }
    const std::vector<simhw::MountUtilityRun> runs = simhw::mountUtilityRuns();
    ASSERT_EQ(runs.size(), runsBefore + 1);
    EXPECT_EQ(runs.back().args, (std::vector<std::string>{c.identifier, c.expectedPath}));
  }
}

// Requests that break the rules get 4 and start nothing.
TEST_F(MountLunHandler, BadRequestsGetFourAndStartNothing) {
  simhw::setMountUtilityPlan({0, false});
  struct Case {
    const char* name;
    MountFields fields;
  };
  auto with = [](auto change) {
    MountFields f;
    change(f);
    return f;
  };
  Tokens unknown{};
  unknown[0] = 0x5A;
  unknown[15] = 0x01;
  const std::vector<Case> cases = {
      {"39 characters", with([](MountFields& f) { f.identifier.pop_back(); })},
      {"41 characters", with([](MountFields& f) { f.identifier += "A"; })},
      {"declared 40 for 40 characters", with([](MountFields& f) { f.declaredLength = 40; })},
      {"declared 42 with a NUL at 40", with([](MountFields& f) { f.declaredLength = 42; })},
      {"a control character", with([](MountFields& f) { f.identifier[7] = '\t'; })},
      {"a byte above ASCII", with([](MountFields& f) { f.identifier[0] = static_cast<char>(0xC3); })},
      {"a NUL inside", with([](MountFields& f) { f.identifier[20] = '\0'; })},
      {"a path of 2 characters", with([](MountFields& f) { f.path = u"C:"; })},
      {"an empty path", with([](MountFields& f) { f.path.clear(); })},
      {"an unknown token", with([&](MountFields& f) { f.tokens = unknown; })},
      {"a block without the whole identifier", with([](MountFields& f) { f.blockSize = 648 + 20; })},
      {"a block shorter than 648", with([](MountFields& f) { f.blockSize = 600; })},
      {"a huge declared length", with([](MountFields& f) { f.declaredLength = 0xFFFFFFFF; })},
      {"the drive-letter flag with 39 characters", with([](MountFields& f) {
         f.driveLetter = true;
         f.identifier.pop_back();
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WireRequest request = MountRequest(c.fields);
    ExpectReject(Run(request), 4);
  }
  EXPECT_TRUE(simhw::mountUtilityRuns().empty());
}

// At most 16 utilities run at once; one that ended frees its place even
// before its client asks, and an ended run nobody asks about for two
// minutes is dropped with its result.
TEST_F(MountLunHandler, SixteenRunsAtOnceAndAbandonedResultsAreDropped) {
  simhw::setMountUtilityPlan({0x45000000, true});
  const uint64_t started = clock_.tickMs();
  std::vector<Tokens> running;
  for (int i = 0; i < 16; ++i) running.push_back(Start({}));
  WireRequest seventeenth = MountRequest({});
  ExpectReject(Run(seventeenth), 46);

  // The utilities record themselves as they start, in real time.
  std::vector<simhw::MountUtilityRun> runs;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       (runs = simhw::mountUtilityRuns()).size() < 16 && std::chrono::steady_clock::now() < end;)
    std::this_thread::yield();
  ASSERT_EQ(runs.size(), 16u) << "the seventeenth was not started";
  simhw::releaseMountUtility();
  for (const simhw::MountUtilityRun& run : runs) ASSERT_TRUE(plat::waitProcess(run.pid, 20000, nullptr));

  // Every run has ended: a poll answers at once and the clock stands.
  ASSERT_EQ(clock_.tickMs(), started);
  clock_.advance(119000);
  EXPECT_EQ(PollToTheEnd(running[0], false).Code(), CT_RESPONSE_ACC) << "kept for a client that asks in time";
  ASSERT_EQ(clock_.tickMs() - started, 119000u);
  clock_.advance(1001);
  WireRequest late = PollRequest(running[1], false);
  ExpectReject(Run(late), 4);
  const Tokens another = Start({});
  EXPECT_EQ(PollToTheEnd(another, false).Code(), CT_RESPONSE_ACC) << "the ended runs left their places";
}

}  // namespace
