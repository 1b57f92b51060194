// Looking before a blocking receive: only while recent waits were short and
// the machine has had idle processors, sampled at most every few ms of the
// platform clock whatever the number of receives.
#include <gtest/gtest.h>

#include <vector>

#include "plat/clock.h"
#include "remote/transport/OobLook.h"

namespace remote {
namespace {

constexpr uint32_t kProcessors = 4;
uint32_t g_runnable = 0;
bool g_readable = true;
int g_probes = 0;

bool FakeProbe(OobLookPolicy::Load* out) {
  ++g_probes;
  out->runnable = g_runnable;
  out->processors = kProcessors;
  return g_readable;
}

TEST(OobLookPolicyTest, LooksWhileWaitsAreShortAndProcessorsIdle) {
  constexpr uint64_t kCap = OobSpinPolicy::kDefaultCapNs;
  constexpr uint64_t kEvery = OobLookPolicy::kSampleEveryMs;
  struct Step {
    uint64_t advanceMs;  // before the step
    uint32_t runnable;
    bool readable;
    std::vector<uint64_t> waits;  // recorded before the look-ups
    uint64_t budget;              // of each of three look-ups
    int probes;                   // samples taken so far
  };
  struct Row {
    const char* name;
    std::vector<Step> steps;
  };
  const std::vector<Row> rows = {
      {"idle processors, prompt peer", {{0, 2, true, {30'000, 40'000}, kCap, 1}}},
      {"every processor taken", {{0, kProcessors, true, {}, 0, 1}}},
      // The reader's own processor and none for its peer.
      {"one processor left", {{0, kProcessors - 1, true, {}, 0, 1}}},
      {"load unreadable", {{0, 1, false, {}, 0, 1}}},
      // No sample is taken while looking would not pay off.
      {"slow peer", {{0, 1, true, {500'000, 800'000, 900'000, 900'000}, 0, 0}}},
      {"a sample holds for its interval",
       {{0, 1, true, {}, kCap, 1},
        {kEvery - 1, 9, true, {}, kCap, 1},
        {1, 9, true, {}, 0, 2},
        {kEvery - 1, 1, true, {}, 0, 2},
        {1, 1, true, {}, kCap, 3}}},
      // Samples are averaged: one busy moment does not stop the looks,
      // a busy spell does.
      {"a busy moment, then a busy spell",
       {{0, 1, true, {}, kCap, 1},
        {kEvery, kProcessors, true, {}, kCap, 2},
        {kEvery, kProcessors, true, {}, kCap, 3},
        {kEvery, kProcessors, true, {}, kCap, 4},
        {kEvery, kProcessors, true, {}, 0, 5},
        {kEvery, 1, true, {}, kCap, 6}}},
      {"a peer gone quiet, then prompt again",
       {{0, 1, true, {}, kCap, 1},
        {kEvery, 1, true, {10'000'000, 10'000'000}, 0, 1},
        {kEvery, 1, true, {20'000, 20'000, 20'000, 20'000, 20'000, 20'000}, kCap, 2}}},
  };
  for (const Row& row : rows) {
    plat::FakeClock clock(plat::FakeClock::Mode::Manual);
    plat::ScopedClock scoped(clock);
    g_probes = 0;
    OobLookPolicy policy(FakeProbe);
    for (size_t k = 0; k < row.steps.size(); ++k) {
      const Step& step = row.steps[k];
      clock.advance(step.advanceMs);
      g_runnable = step.runnable;
      g_readable = step.readable;
      for (uint64_t w : step.waits) policy.record(w);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(policy.budgetNs(), step.budget) << row.name << ", step " << k;
      EXPECT_EQ(g_probes, step.probes) << row.name << ", step " << k;
    }
  }
}

TEST(OobLookPolicyTest, ReadsTheMachineLoad) {
  OobLookPolicy::Load load;
  ASSERT_TRUE(OobLookPolicy::readLoad(&load));
  EXPECT_GE(load.runnable, 1u);  // this thread runs
  EXPECT_GE(load.processors, 1u);
}

}  // namespace
}  // namespace remote
