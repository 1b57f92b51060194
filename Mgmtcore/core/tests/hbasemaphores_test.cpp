// Per-port named semaphores across processes, and the plain named
// semaphores.
#include <cstdio>
#include <string>

#include "CoreTestSupport.h"
#include "ModelLab.h"
#include "base/Trace.h"
#include "plat/clock.h"
#include "testsupport/TempRoot.h"

namespace {

using modeltest::IsHeld;
using modeltest::ModelLab;
using modeltest::SwappedLab;

// Checks that a port's named semaphore keeps out other holders, and that a call naming a port by
// board number or by WWN reaches the right one. The tests start a simulated lab in which board
// numbers and HBA API adapter numbers are swapped, so mixing up the two numberings shows at once.
// Contention is produced by a second process that rebuilds the same model, or by a second acquire
// under a fake clock. The HBA calls answer 0 on success, while the plain semaphore calls at the
// end answer 1.
std::string WwnHex(const modeltest::Wwn& w) {
  // Sixteen digits and the terminator. Each snprintf writes two digits and a null that the next
  // pass overwrites; the last null lands at index 16.
  char text[17];
  for (int i = 0; i < 8; ++i) std::snprintf(text + 2 * i, 3, "%02x", w[i]);
  return text;
}

class HbaSemaphores : public ModelLab {};

TEST_F(HbaSemaphores, ABoardNumberTakesTheSemaphoreOfItsOwnPort) {
  Start(SwappedLab());
  // HBA API adapter 0 is board 1, adapter 1 is board 0; the foreign
  // adapter 2 takes no entry.
  ASSERT_EQ(core::HbaSemaphoreCount(), 2u);
  EXPECT_EQ(std::memcmp(core::HbaSemaphoreAt(0)->PortWWN, WwnAt(1).data(), 8), 0);
  EXPECT_EQ(core::HbaSemaphoreAt(1)->hbaapiIndex, 1);

  // Board 0 is HBA API adapter 1, and the semaphore names follow the entry order, so _001 must be
  // held and not _000.
  ASSERT_EQ(core::acquireHbaSemaphoreByBoardNumber(0), 0);
  EXPECT_TRUE(IsHeld("Global\\KvtHbaSem_001"));
  EXPECT_FALSE(IsHeld("Global\\KvtHbaSem_000"));
  // No fake clock here: the peer is a process of its own and really waits. It would answer 11 if
  // it gave up early.
  EXPECT_EQ(kvttest::runHelper("core_semaphore_peer", {WwnHex(WwnAt(0))}), 10) << "busy for the full 1500 ms";
  EXPECT_EQ(kvttest::runHelper("core_semaphore_peer", {WwnHex(WwnAt(1))}), 0) << "the other port is free";
  EXPECT_EQ(core::releaseHbaSemaphoreByBoardNumber(0), 0);
  EXPECT_EQ(kvttest::runHelper("core_semaphore_peer", {WwnHex(WwnAt(0))}), 0);
}

TEST_F(HbaSemaphores, ImpossibleBoardsAndUnknownPorts) {
  Start(SwappedLab());
  EXPECT_EQ(core::acquireHbaSemaphoreByBoardNumber(256), 3);
  EXPECT_EQ(core::acquireHbaSemaphoreByBoardNumber(2), 3) << "a board equal to the count";
  EXPECT_EQ(core::acquireHbaSemaphoreByBoardNumber(-1), 3);
  EXPECT_EQ(core::releaseHbaSemaphoreByBoardNumber(256), 3);
  // The two releases differ for board 2: this one answers 1, as for an unknown port, the Long one
  // 3.
  EXPECT_EQ(core::releaseHbaSemaphoreByBoardNumber(2), 1);
  EXPECT_EQ(core::releaseHbaSemaphoreByBoardNumberLong(2), 3);
  const uint8_t unknown[8] = {0x20, 0, 0, 0, 0, 0, 0, 0x42};
  EXPECT_EQ(core::acquireHbaSemaphore(unknown), 1);
  EXPECT_EQ(core::releaseHbaSemaphore(unknown), 1);
  EXPECT_EQ(core::acquireAllAdapterSemaphores(unknown), 1);
  EXPECT_EQ(core::releaseAllAdapterSemaphores(unknown), 1);
  EXPECT_FALSE(IsHeld("Global\\KvtHbaSem_000"));
  EXPECT_FALSE(IsHeld("Global\\KvtHbaSem_001"));
}

TEST_F(HbaSemaphores, HeldSemaphoreTimesOutAndAnUnheldReleaseFails) {
  Start(SwappedLab());
  // With the fake clock the wait costs no real time and the elapsed ticks can be compared exactly.
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  ASSERT_EQ(core::acquireHbaSemaphoreByBoardNumber(1), 0);
  const uint64_t before = plat::tickCountMs();
  EXPECT_EQ(core::acquireHbaSemaphoreByBoardNumber(1), 1);
  EXPECT_EQ(plat::tickCountMs() - before, core::kHbaSemaphoreWaitMs);
  EXPECT_EQ(core::releaseHbaSemaphoreByBoardNumber(1), 0);
  EXPECT_EQ(core::releaseHbaSemaphoreByBoardNumber(1), 1) << "the maximum count is 1";
  EXPECT_EQ(core::acquireHbaSemaphoreByBoardNumber(1), 0) << "and it stays free";
  EXPECT_EQ(core::releaseHbaSemaphoreByBoardNumberLong(1), 0);
}

TEST_F(HbaSemaphores, AllPortsOfAnAdapter) {
  coretest::setInstallFolder();
  // The log is the only witness of the release order, so semaphore logging must be on before the
  // acquire.
  core::RmIniSettings.LOG_MODE = core::kLogSemaphore;
  core::OpenRmLogFile();
  Start(SwappedLab());
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);

  ASSERT_EQ(core::acquireAllAdapterSemaphores(WwnAt(1).data()), 0);
  EXPECT_TRUE(IsHeld("Global\\KvtHbaSem_000"));
  EXPECT_TRUE(IsHeld("Global\\KvtHbaSem_001"));
  // Taken through board 1's WWN and released through board 0's: either port stands for the whole
  // adapter.
  ASSERT_EQ(core::releaseAllAdapterSemaphores(WwnAt(0).data()), 0);
  EXPECT_FALSE(IsHeld("Global\\KvtHbaSem_000"));
  EXPECT_FALSE(IsHeld("Global\\KvtHbaSem_001"));
  const std::string log = coretest::readFile(coretest::installFile("RM.LOG"));
  const size_t second = log.find(" semaphore released: handle=");
  ASSERT_NE(second, std::string::npos);
  EXPECT_NE(log.find("board=0", second), std::string::npos);
  EXPECT_LT(log.find("board=0", second), log.find("board=1", second)) << "the second entry is released first";

  // One port busy: nothing stays held.
  ASSERT_EQ(core::acquireHbaSemaphore(WwnAt(0).data()), 0);
  // Board 0's port is entry 1, so a failed call must not leave entry 0 held.
  EXPECT_EQ(core::acquireAllAdapterSemaphores(WwnAt(1).data()), 1);
  EXPECT_FALSE(IsHeld("Global\\KvtHbaSem_000"));
  EXPECT_EQ(core::releaseHbaSemaphore(WwnAt(0).data()), 0);
  core::CloseRmLogFile();
}

TEST(PlainSemaphores, CreateAcquireReleaseClose) {
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  plat::Handle h = plat::kNullHandle;
  ASSERT_EQ(core::RM_createSemaphore(0, "hbahost_lock", &h), 1);
  // Both handles share one count, so acquiring through the second times out while the first holds
  // it.
  plat::Handle again = plat::kNullHandle;
  ASSERT_EQ(core::RM_createSemaphore(0, "hbahost_lock", &again), 1) << "opens the same semaphore";
  EXPECT_EQ(core::RM_acquireSemaphore(h), 1);
  const uint64_t before = plat::tickCountMs();
  EXPECT_EQ(core::RM_acquireSemaphore(again), 0);
  EXPECT_EQ(plat::tickCountMs() - before, core::kPlainSemaphoreWaitMs);
  EXPECT_EQ(core::RM_releaseSemaphore(h), 1);
  EXPECT_EQ(core::RM_releaseSemaphore(h), 0);
  EXPECT_EQ(core::RM_closeSemaphore(again), 1);
  EXPECT_EQ(core::RM_closeSemaphore(h), 1);
  EXPECT_EQ(core::RM_closeSemaphore(h), 0);
  EXPECT_EQ(core::RM_createSemaphore(0, nullptr, &h), 0);
}

}  // namespace
