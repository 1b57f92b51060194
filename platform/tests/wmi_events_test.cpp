// Events of the WMI stand-in raised while subscriptions end.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "plat/wmi.h"

namespace {

// A subscription may end between a raise's look at its FIFO and the wake
// written there: the raise goes on (no SIGPIPE ends the process), and the
// subscriptions left hear the events.
TEST(WmiEvents, RaisesWhileSubscriptionsEndGoOn) {
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> heard{0};
  const uint64_t listener = plat::wmi::subscribe(plat::wmi::kRootWmi, "SELECT * FROM KvtTestEvent",
                                                 [&](const plat::wmi::Object&) { ++heard; });
  ASSERT_NE(listener, 0u);
  std::thread raiser([&] {
    plat::wmi::Object event;
    event.className = "KvtTestEvent";
    while (!stop) plat::wmi::raise(plat::wmi::kRootWmi, event);
  });
  for (int i = 0; i < 300; ++i) {
    const uint64_t id =
        plat::wmi::subscribe(plat::wmi::kRootWmi, "SELECT * FROM KvtTestEvent", [](const plat::wmi::Object&) {});
    ASSERT_NE(id, 0u);
    plat::wmi::unsubscribe(id);
  }
  stop = true;
  raiser.join();
  plat::wmi::unsubscribe(listener);
  EXPECT_GT(heard.load(), 0u);
}

}  // namespace
