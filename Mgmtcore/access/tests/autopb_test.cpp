// The AutoPB service through the service manager stand-in, on the fake
// clock: its state word and the configure flags (bit 0 run, bit 1 start
// automatically), with failures of the manager's calls.
#include <gtest/gtest.h>

#include <optional>

#include "access/BindingSupport.h"
#include "plat/clock.h"
#include "plat/host.h"
#include "plat/registry.h"
#include "plat/service.h"

namespace {

using namespace kvtaccess;
namespace svc = plat::svc;

constexpr uint32_t kDelayMs = 1200;  // start and stop pending each last this long

struct ConfigureRow {
  const char* what;
  bool running;
  uint32_t startType;
  uint32_t flags;
  std::optional<svc::Call> failing;
  uint32_t status;
  bool runningAfter;
  uint32_t startTypeAfter;
};

class AutoPb : public ::testing::Test {
 protected:
  void SetUp() override { plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", 1); }
  void Install(bool running, uint32_t startType, uint32_t delayMs = kDelayMs) {
    svc::Config c;
    c.name = kAutoPbServiceName;
    c.displayName = kAutoPbServiceName;
    c.commandLine = "autopb";
    c.startType = startType;
    c.dummy.enabled = true;
    c.dummy.delayMs = delayMs;
    ASSERT_EQ(svc::install(c), 0u);
    if (running) {
      ASSERT_EQ(svc::start(kAutoPbServiceName), 0u);
      clock_.advance(delayMs);
      ASSERT_TRUE(Running());
    }
  }
  static bool Running() {
    svc::StatusInfo st;
    return svc::queryStatus(kAutoPbServiceName, st) == 0 && st.state == svc::kRunning;
  }
  static uint32_t StartType() {
    svc::Config c;
    return svc::queryConfig(kAutoPbServiceName, c) == 0 ? c.startType : 99;
  }
  static uint32_t State() {
    uint32_t state = 0xDEAD;
    EXPECT_EQ(GetAutoPBState(&state), 0u);
    return state;
  }

  plat::FakeClock clock_;
  plat::ScopedClock scoped_{clock_};
};

class ConfigureAutoPb : public AutoPb, public ::testing::WithParamInterface<ConfigureRow> {};

TEST_P(ConfigureAutoPb, LeavesTheServiceAsTheFlagsAsk) {
  const ConfigureRow& row = GetParam();
  Install(row.running, row.startType);
  if (row.failing) svc::injectFault(kAutoPbServiceName, *row.failing, plat::err::kAccessDenied);
  EXPECT_EQ(ConfigureAutoPB(row.flags), row.status) << row.what;
  EXPECT_LE(clock_.sleptMs(), 20u * 500u);
  clock_.advance(kDelayMs);  // a start has ended
  EXPECT_EQ(Running(), row.runningAfter) << row.what;
  EXPECT_EQ(StartType(), row.startTypeAfter) << row.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConfigureAutoPb,
    ::testing::Values(
        ConfigureRow{"f 3 on a running service: only the start type", true, svc::kDemandStart, 3, {}, 0, true,
                     svc::kAutoStart},
        ConfigureRow{"f 1 on a running service stops it", true, svc::kAutoStart, 1, {}, 0, false,
                     svc::kDemandStart},
        ConfigureRow{"f 1 starts a stopped service", false, svc::kAutoStart, 1, {}, 0, true, svc::kDemandStart},
        ConfigureRow{"f 2 starts a stopped service, automatic", false, svc::kDemandStart, 2, {}, 0, true,
                     svc::kAutoStart},
        ConfigureRow{"f 2 on a running service stops it", true, svc::kAutoStart, 2, {}, 0, false, svc::kAutoStart},
        ConfigureRow{"f 0 stops a running service", true, svc::kAutoStart, 0, {}, 0, false, svc::kDemandStart},
        ConfigureRow{"f 3 starts a stopped service", false, svc::kDemandStart, 3, {}, 0, true, svc::kAutoStart},
        ConfigureRow{"a start that fails", false, svc::kDemandStart, 1, svc::Call::Start, 1, false,
                     svc::kDemandStart},
        ConfigureRow{"a stop that fails", true, svc::kDemandStart, 0, svc::Call::Control, 1, true, svc::kDemandStart},
        ConfigureRow{"a start type that cannot change", true, svc::kDemandStart, 3, svc::Call::ChangeConfig, 1, true,
                     svc::kDemandStart},
        ConfigureRow{"a state that cannot be read: not started", false, svc::kDemandStart, 3, svc::Call::QueryStatus,
                     1, false, svc::kAutoStart}));

TEST_F(AutoPb, TheStopPollsEvery500MsUntilStopped) {
  Install(true, svc::kAutoStart);
  const uint64_t before = plat::tickCountMs();
  ASSERT_EQ(ConfigureAutoPB(0), 0u);
  EXPECT_EQ(plat::tickCountMs() - before, 1500u) << "stopped at the third poll";
}

TEST_F(AutoPb, AStopThatDoesNotEndInTenSecondsIsReported) {
  Install(true, svc::kAutoStart, 60000);
  const uint64_t before = plat::tickCountMs();
  EXPECT_EQ(ConfigureAutoPB(0), 1u);
  EXPECT_EQ(plat::tickCountMs() - before, 10000u);
}

TEST_F(AutoPb, TheStateWord) {
  uint32_t state = 0;
  EXPECT_EQ(GetAutoPBState(&state), 1u) << "no such service";
  EXPECT_EQ(state, kAutoPbUnavailable);
  EXPECT_EQ(ConfigureAutoPB(3), 1u);

  Install(false, svc::kDemandStart);
  EXPECT_EQ(State(), 0u);
  ASSERT_EQ(ConfigureAutoPB(3), 0u);
  clock_.advance(kDelayMs);
  EXPECT_EQ(State(), 3u);

  // Anyone may read it; only administrators change it.
  plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", 0);
  EXPECT_EQ(State(), 3u);
  EXPECT_EQ(ConfigureAutoPB(0), 1u);
  EXPECT_TRUE(Running());

  plat::reg::setDword(plat::reg::Hive::LocalMachine, svc::kServiceManagerSettingsKey, "FailOpen", 1);
  EXPECT_EQ(GetAutoPBState(&state), 1u);
  EXPECT_EQ(state, kAutoPbUnavailable);
}

}  // namespace
