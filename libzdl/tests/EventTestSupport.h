// What the library's threads deliver to the tests' callbacks, and the
// library's trace, for the driver-event and WMI event tests.
#pragma once
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Trace.h"
#include "WmiDelivery.h"
#include "ZdlLab.h"
#include "plat/clock.h"
#include "plat/root.h"
#include "simhw/Fabric.h"
#include "simhw/Lab.h"
#include "zdl/zdl.h"

namespace zdltest {

// Items callbacks received, on any thread. waitFor() returns once 'n' have
// arrived; 20 s of real time without them is a failed test.
template <class T>
class Received {
 public:
  void add(T item) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      items_.push_back(std::move(item));
    }
    cv_.notify_all();
  }
  bool waitFor(size_t n) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return items_.size() >= n; });
  }
  std::vector<T> items() {
    std::lock_guard<std::mutex> lock(mu_);
    return items_;
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mu_);
    return items_.size();
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mu_);
    items_.clear();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<T> items_;
};

// Whether a thread is (or within 20 s of real time comes to be) blocked in
// a timed wait of the manual clock that ends at 'tick'.
inline bool waitListed(const plat::FakeClock& clock, uint64_t tick) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    const std::vector<uint64_t> ends = clock.waitDeadlines();
    if (std::find(ends.begin(), ends.end(), tick) != ends.end()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::yield();
  }
}

// Holds a library thread inside its callbacks until the test opens it.
class CallbackGate {
 public:
  void reset() {
    std::lock_guard<std::mutex> lock(mu_);
    open_ = false;
    entered_ = 0;
  }
  // From a callback: counts the call and returns once the gate is open.
  void pass() {
    std::unique_lock<std::mutex> lock(mu_);
    ++entered_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return open_; });
  }
  // 20 s of real time without a call held is a failed test.
  bool waitHeld() {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return entered_ > 0; });
  }
  void open() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      open_ = true;
    }
    cv_.notify_all();
  }
  // Closes the gate until the returned guard goes, so that a failed
  // assertion still lets a held thread go.
  struct OpenAtScopeEnd {
    CallbackGate& gate;
    ~OpenAtScopeEnd() { gate.open(); }
  };
  [[nodiscard]] OpenAtScopeEnd closeForScope() {
    reset();
    return OpenAtScopeEnd{*this};
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
  int entered_ = 0;
};

// Counts callbacks that run once the test's unregistration has returned.
class LateCalls {
 public:
  void reset() {
    ended_ = false;
    late_ = 0;
  }
  void end() { ended_ = true; }
  void note() {  // from a callback
    if (ended_) ++late_;
  }
  int count() const { return late_; }

 private:
  std::atomic<bool> ended_{false};
  std::atomic<int> late_{0};
};

// Called once an unregistration returned: gives the library's threads
// 'spins' chances to run, then checks that nothing more arrived.
template <class T>
void expectNoCallbackAfterEnd(Received<T>& received, LateCalls& late, int spins) {
  late.end();
  const size_t calls = received.count();
  for (int i = 0; i < spins; ++i) std::this_thread::yield();
  EXPECT_EQ(received.count(), calls);
  EXPECT_EQ(late.count(), 0);
}

// The library's trace goes to a file of the test's root while this lives.
class TraceCapture {
 public:
  TraceCapture() : path_(plat::systemRoot() / "zdltrace" / "LIBZDL.LOG") {
    std::filesystem::create_directories(path_.parent_path());
    std::ofstream(path_, std::ios::trunc).flush();
    zdl::setTraceConfig({true, false, path_});
  }
  ~TraceCapture() { zdl::setTraceConfig({}); }
  std::string text() const {
    std::ifstream in(path_);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // A trace line carries 'message' right after its time and process prefix.
  bool has(const std::string& message) const { return text().find(": " + message) != std::string::npos; }

 private:
  std::filesystem::path path_;
};

// One call of a WMI event callback.
struct SdCall {
  uint32_t board = 0;
  simhw::Wwn wwn{};
  uint32_t category = 0;
  uint32_t subCategory = 0;
  void* context = nullptr;
  uint32_t length = 0;           // L
  std::vector<uint8_t> payload;  // L - 12 bytes
  // An RSCN's block: its port WWN, page count and pages.
  simhw::Wwn blockWwn() const {
    simhw::Wwn w{};
    std::copy(payload.begin() + 4, payload.begin() + 12, w.begin());
    return w;
  }
  uint32_t pageCount() const { return payload[12] | payload[13] << 8 | payload[14] << 16 | payload[15] << 24; }
  std::vector<uint8_t> pages() const { return {payload.begin() + 16, payload.begin() + 16 + pageCount() * 4}; }
};

inline Received<SdCall> g_sdCalls;

inline void recordSdCall(uint32_t board, ZDL_Wwn wwpn, uint32_t category, uint32_t subCategory, void* context,
                         ZDL_SdEventData* data) {
  SdCall call{board, {}, category, subCategory, context, data->length, {}};
  std::copy(wwpn.wwn, wwpn.wwn + 8, call.wwn.begin());
  call.payload.assign(data->payload, data->payload + data->length - 12);
  g_sdCalls.add(std::move(call));
}

// A registration of recordSdCall with a context of its own; 0 on failure.
inline uint32_t sdRegister(uint32_t board, const simhw::Wwn& wwn, uint32_t category, uint32_t subCategory,
                           uint32_t* status = nullptr, ZDL_SdEventCallback callback = recordSdCall) {
  static int context;
  uint32_t handle = 0;
  const uint32_t st = ZDL_SD_RegisterForEvent(board, zdlWwn(wwn), category, subCategory, &context, &handle, callback);
  if (status) *status = st;
  return st == 0 ? handle : 0;
}

// Board 0 an SLI-4 port, board 1 an SLI-3 port, board 2 a port of the
// port driver.
inline simhw::Lab sli4Sli3PortDriverLab() {
  simhw::LabBuilder b;
  b.fcAdapter("fc0", 0xE200, 1);
  b.fcAdapter("fc1", 0xF100, 1);
  b.fcAdapter("fc2", 0xF100, 1);
  b.function(0, simhw::FunctionKind::Fc).driver = "kvtsli2";
  return b.build();
}

// A lab of sli4Sli3PortDriverLab(); port_ is board 0's SCSI port. The
// request log starts empty.
class ThreeBoardLab : public ZdlLab {
 protected:
  void SetUp() override {
    load(sli4Sli3PortDriverLab());
    ASSERT_EQ(scan(), 3u);
    port_ = scsiPortOf(0);
    simhw::clearRequestLog();
  }
  uint32_t port_ = 0;
};

inline const simhw::Wwn kVportWwpn = {0x20, 0x01, 0x00, 0x1f, 0x2b, 0x00, 0x0b, 0x01};
inline const simhw::Wwn kVportWwnn = {0x20, 0x02, 0x00, 0x1f, 0x2b, 0x00, 0x0b, 0x01};

// A lab whose board 0 has a virtual port (kVportWwpn); the board's SCSI
// port and WWPN. The recorded WMI event calls start empty.
class EventLab : public ZdlLab {
 protected:
  void start(const simhw::Lab& lab, uint32_t boards) {
    load(lab);
    ASSERT_EQ(scan(), boards);
    port_ = scsiPortOf(0);
    wwpn_ = labFunction(lab_, port_)->fc.wwpn;
    simhw::fabric::VirtualPort vp;
    vp.wwpn = kVportWwpn;
    vp.wwnn = kVportWwnn;
    vp.fcId = 0x010203;
    simhw::fabric::addVirtualPort(port_, vp);
    g_sdCalls.clear();
  }
  void TearDown() override {
    zdl::wmi::setAllocationHook({});
    ZdlLab::TearDown();
  }
  uint32_t port_ = 0;
  simhw::Wwn wwpn_{};
};

// Counts the events a sink decoded and went to queue: each asks for its
// queue entry first, in the order the sink takes them. Entries asked for
// past the first 'g_queueEntriesGranted' cannot be allocated.
inline Received<int> g_queueEntriesAsked;
inline std::atomic<size_t> g_queueEntriesGranted{SIZE_MAX};
inline void countQueueEntries(size_t granted) {
  g_queueEntriesAsked.clear();
  g_queueEntriesGranted = granted;
  zdl::wmi::setAllocationHook([](zdl::wmi::Allocation what) {
    if (what != zdl::wmi::Allocation::QueuedEvent) return true;
    const size_t asked = g_queueEntriesAsked.count() + 1;  // one sink thread asks
    // Decided before the ask is counted: a test that waits for the count
    // and then grants every entry must not change this answer.
    const bool granted = asked <= g_queueEntriesGranted;
    g_queueEntriesAsked.add(0);
    return granted;
  });
}

inline std::vector<uint8_t> bytePattern(size_t n, uint8_t seed = 1) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 5);
  return bytes;
}

}  // namespace zdltest
