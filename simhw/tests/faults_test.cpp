// Fault injection and the request log.
#include <gtest/gtest.h>

#include "SimTest.h"
#include "plat/clock.h"
#include "simhw/Faults.h"
#include "simhw/Host.h"
#include "simhw/Pace.h"
#include "simhw/RequestLog.h"

using namespace simtest;
namespace faults = simhw::faults;

namespace {

// Checks that injected faults reach requests sent through the platform's device layer, and that
// the request log records them. The tests prepare a fault for one port or for the host, send
// miniport requests and compare the answers with what was queued. Most faults here are used up by
// the requests they hit, so the order and number of requests matter in each test. Delays are
// measured on a fake clock instead of being waited for.
constexpr uint32_t kGetDrvInfo = 0x80000135;

// Each test begins with a newly prepared root holding the default lab.
class Faults : public ::testing::Test {
 protected:
  void SetUp() override { simhw::prepareRoot(simhw::defaultLab()); }
};

TEST_F(Faults, StatusSequenceIsAnsweredInOrderAndLogged) {
  faults::onControl(scsiPath(1), kGetDrvInfo,
                    {faults::Step::rc(3), faults::Step::fail(plat::err::kGenFailure), faults::Step::rc(1)});
  simhw::clearRequestLog();
  struct Expect {
    bool ok;
    uint32_t returnCode;
  };
  // Three steps are queued for five requests, so the last two show normal answers once the queue
  // is empty. The return code in the failing row is not compared.
  const Expect expected[] = {{true, 3}, {false, 0}, {true, 1}, {true, 0}, {true, 0}};
  for (size_t i = 0; i < std::size(expected); ++i) {
    // The payload byte i + 1 comes back in the log as "requestVersion", which ties each entry to
    // its request.
    Answer a = miniport(scsiPath(1), "ZK7300", kGetDrvInfo, 188, {static_cast<uint8_t>(i + 1)});
    EXPECT_EQ(a.ok, expected[i].ok) << i;
    if (a.ok) {
      EXPECT_EQ(a.returnCode(), expected[i].returnCode) << i;
    } else {
      EXPECT_EQ(a.error, plat::err::kGenFailure);
    }
  }
  // Another board is not affected.
  EXPECT_EQ(miniport(scsiPath(0), "ZK7300", kGetDrvInfo, 188, {5}).returnCode(), 0u);

  auto log = simhw::requestsWithCode(kGetDrvInfo);
  // Five requests to port 1 and one to port 0; the failed one is logged as well.
  ASSERT_EQ(log.size(), 6u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(log[i].device, scsiPath(1));
    EXPECT_EQ(log[i].signature, "ZK7300");
    EXPECT_EQ(log[i].inSize, 188u);
    if (i != 1) {
      EXPECT_EQ(log[i].fields.value("requestVersion", 0), static_cast<int>(i + 1));
    }
  }
  EXPECT_EQ(log[0].returnCode, 3u);
  EXPECT_EQ(log[0].fault, "returnCode 3");
  EXPECT_EQ(log[1].status, plat::err::kGenFailure);
  // The fourth request came after the three steps, so no fault is noted.
  EXPECT_EQ(log[3].fault, "");
  EXPECT_EQ(log[5].device, scsiPath(0));
}

TEST_F(Faults, OpenFailureOnOneDeviceLeavesTheOthersReachable) {
  faults::failOpen(scsiPath(2), plat::err::kAccessDenied);
  for (uint32_t port = 0; port < 6; ++port) {
    Answer a = miniport(scsiPath(port), "ZK7300", kGetDrvInfo, 188, {5});
    if (port == 2) {
      EXPECT_FALSE(a.ok);
      EXPECT_EQ(a.error, plat::err::kAccessDenied);
    } else {
      EXPECT_TRUE(a.ok) << port;
    }
  }
  // Limited failures run out.
  faults::clear();
  // The count of 1 lets only the first open fail; the second must give a usable handle.
  faults::failOpen(scsiPath(3), plat::err::kFileNotFound, 1);
  EXPECT_EQ(openDevice(scsiPath(3)), plat::dev::kInvalidHandle);
  auto h = openDevice(scsiPath(3));
  EXPECT_NE(h, plat::dev::kInvalidHandle);
  plat::dev::close(h);
}

TEST_F(Faults, StaleDataIsAnsweredAsOftenAsAsked) {
  faults::staleHbaApi(0, 2);
  // Two stale answers are asked for, so of three requests the first two return code 8 and the
  // third returns 0.
  std::vector<uint32_t> codes;
  for (int i = 0; i < 3; ++i) {
    Answer a = miniport(scsiPath(0), "HBAAPI", 0x80000204, 664);
    ASSERT_TRUE(a.ok);
    codes.push_back(a.returnCode());
    EXPECT_NE(a.at<uint64_t>(32 + 8), 0u) << "data is filled with stale answers too";
  }
  EXPECT_EQ(codes, (std::vector<uint32_t>{8, 8, 0}));
}

TEST_F(Faults, DelayGoesThroughThePlatformClock) {
  plat::FakeClock clock;
  plat::ScopedClock use(clock);
  // This step only delays: the request still succeeds after 4000 ms on the fake clock.
  faults::onControl(scsiPath(0), kGetDrvInfo, {faults::Step{0, std::nullopt, 4000}});
  EXPECT_TRUE(miniport(scsiPath(0), "ZK7300", kGetDrvInfo, 188, {5}).ok);
  EXPECT_EQ(clock.sleptMs(), 4000u);
}

// A host-wide latency: each request of the root waits its time on the
// platform clock.
TEST_F(Faults, TheHostLatencyDelaysEveryRequest) {
  // Three requests at 2 ms each add up to 6 ms.
  simhw::hostLatency(2);
  plat::FakeClock clock;
  plat::ScopedClock use(clock);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(miniport(scsiPath(0), "ZK7300", kGetDrvInfo, 188, {5}).ok);
  EXPECT_EQ(clock.sleptMs(), 6u);
  simhw::hostLatency(0);
  EXPECT_TRUE(miniport(scsiPath(0), "ZK7300", kGetDrvInfo, 188, {5}).ok);
  // The clock keeps its total, so an unchanged 6 shows that the fourth request did not wait.
  EXPECT_EQ(clock.sleptMs(), 6u);
}

TEST_F(Faults, MailboxStatusesAreTakenInOrderPerCommand) {
  faults::onMailbox(scsiPath(0), 0x11, {0xFA, 0x01}, 100);
  // Neither another command on the same port nor the same command on another port may use up a
  // queued status; both are still there for the two calls below.
  EXPECT_FALSE(faults::takeMailboxFault(scsiPath(0), 0x12));
  EXPECT_FALSE(faults::takeMailboxFault(scsiPath(1), 0x11));
  auto a = faults::takeMailboxFault(scsiPath(0), 0x11);
  auto b = faults::takeMailboxFault(scsiPath(0), 0x11);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->status, 0xFAu);
  EXPECT_EQ(a->delayMs, 100u);
  EXPECT_EQ(b->status, 0x01u);
  // Both statuses have been taken, so the queue is empty.
  EXPECT_FALSE(faults::takeMailboxFault(scsiPath(0), 0x11));
}

}  // namespace
