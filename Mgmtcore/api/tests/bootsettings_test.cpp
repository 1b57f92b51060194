// The boot BIOS and network boot workers of the local layer on the lab's
// ports.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "ApiTestSupport.h"
#include "api/LocalOperations.h"
#include "api/LocalHelpers.h"
#include "core/HbaSemaphores.h"
#include "plat/clock.h"
#include "simhw/Host.h"
#include "simhw/RequestLog.h"

namespace {

constexpr HBA_WWN kForeign{{0x10, 0, 0, 0x1f, 0x2b, 0x99, 0x99, 0x99}};

class BootSettings : public apitest::StartedLibrary {
 protected:
  void SetUp() override {
    StartedLibrary::SetUp();
    if (HasFatalFailure()) return;
    ports_ = apitest::FcPortWwns(lab_);  // 8Gb ports 0-1, 16Gb SLI-4 ports 2-3, FCoE 4-5
  }
  std::vector<HBA_WWN> ports_;
};

TEST_F(BootSettings, RefusalsComeBeforeTheAdapterIsTouched) {
  EXPECT_EQ(api::SetBootBiosState(kForeign.wwn, 1), 3u);
  ASSERT_EQ(core::acquireHbaSemaphore(ports_[2].wwn), 0);
  {
    plat::FakeClock clock;
    plat::ScopedClock scoped(clock);
    const uint64_t start = plat::tickCountMs();
    EXPECT_EQ(api::SetBootBiosState(ports_[2].wwn, 1), 64u) << "the port is busy";
    EXPECT_GE(plat::tickCountMs() - start, 1500u);
  }
  core::releaseHbaSemaphore(ports_[2].wwn);
}

// An SLI-4 port whose boot BIOS already is in the asked state is only read.
TEST_F(BootSettings, SliFourPortWritesOnlyAChange) {
  ASSERT_EQ(api::SetBootBiosState(ports_[2].wwn, 0), 0u);
  simhw::clearRequestLog();
  EXPECT_EQ(api::SetBootBiosState(ports_[2].wwn, 0), 0u);
  const size_t unchanged = simhw::readRequestLog().size();
  EXPECT_GT(unchanged, 0u);
  simhw::clearRequestLog();
  api::SetBootBiosState(ports_[2].wwn, 1);
  EXPECT_GT(simhw::readRequestLog().size(), unchanged) << "a change writes";
}

// Each switch of an SLI-4 port takes effect and answers 0: the adapter keeps
// its boot entry changeable after the first write.
TEST_F(BootSettings, SliFourPortSwitchesEveryTime) {
  for (const uint32_t state : {0u, 1u, 0u, 1u, 0u}) {
    SCOPED_TRACE(state);
    EXPECT_EQ(api::SetBootBiosState(ports_[2].wwn, state), 0u);
    EXPECT_EQ(simhw::readBoardState(2).value("bootBiosEnable", 9u), state);
  }
}

// A boot entry the adapter does not let change refuses the switch with 2,
// and the refused switch leaves the boot code as it was.
TEST_F(BootSettings, RefusedBootEntryLeavesTheBootCode) {
  std::string entry(72 * 2, '0');
  entry.replace(0, 2, "40");
  entry.replace(40, 8, "00000080");  // word 20: enabled, not changeable
  ASSERT_TRUE(simhw::updateBoardState(2, [&](nlohmann::json& s) {
    s["bootBiosEnable"] = 1;
    s["bootEntries"] = nlohmann::json::array({entry});
  }));
  EXPECT_EQ(api::SetBootBiosState(ports_[2].wwn, 0), 2u);
  EXPECT_EQ(simhw::readBoardState(2).value("bootBiosEnable", 9u), 1u);
}

// The older boards keep the boot BIOS in their wakeup parameters: the
// lab's shipped board switches its boot BIOS; one whose wakeup region was
// never written reports each step's own failure.
TEST_F(BootSettings, OlderBoardStepsReportTheirFailures) {
  EXPECT_EQ(api::SetBootBiosState(ports_[0].wwn, 0), 0u) << "the shipped boot BIOS switched off";
  EXPECT_EQ(api::SetBootBiosState(ports_[0].wwn, 1), 0u) << "and on again";
  ASSERT_TRUE(simhw::setConfigRegion(0, 4, simhw::RegionPresence::NotInitialised));
  EXPECT_EQ(api::SetBootBiosState(ports_[0].wwn, 1), 154u) << "wakeup parameters not read";
  EXPECT_EQ(api::SetBootBiosState(ports_[0].wwn, 0), 152u) << "boot BIOS not disabled";
}

TEST_F(BootSettings, NetbootParametersOnlyForNicAndIscsiFunctions) {
  bool called = false;
  api::LocalOperations calls;
  calls.nicSetNetbootParams = [&](const uint8_t*, uint32_t, const char*) {
    called = true;
    return 0u;
  };
  api::InstallLocalOperations(calls);
  EXPECT_EQ(api::SetNetbootParams(ports_[0].wwn, 1, "x"), 0u) << "the feature query worked; nothing to change";
  EXPECT_FALSE(called);
}

}  // namespace
