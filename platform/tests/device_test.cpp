// Device handles, device controls and overlapped requests, over a test
// backend that keeps requests pending until the test completes them.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "plat/devbackend.h"
#include "plat/device.h"
#include "plat/handles.h"

namespace {

namespace dev = plat::dev;

constexpr uint32_t kEcho = 1;     // answers at once: copies the input
constexpr uint32_t kPending = 2;  // stays pending
// Held in the backend until the test opens the gate; then answered at once
// (kGated) or left pending (kGatedPending, kept before the gate).
constexpr uint32_t kGated = 3, kGatedPending = 4;

// A request the backend is still answering, and the test's word to go on.
struct Gate {
  // Guards both flags. One condition variable serves two different waits, so each change of a flag
  // notifies all and each waiter checks its own predicate.
  std::mutex mu;
  std::condition_variable cv;
  bool entered = false, open = false;
  // Runs on the thread inside the backend. It reports its arrival before it blocks, and because
  // open is tested as a predicate, a release that came first is not lost.
  void pass() {
    std::unique_lock<std::mutex> lock(mu);
    entered = true;
    cv.notify_all();
    cv.wait(lock, [&] { return open; });
  }
  // Returns once a control call is inside the gate, or at once if one has already arrived.
  void awaitEntered() {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return entered; });
  }
  // The gate stays open afterwards: a later pass() goes straight through until the test sets the
  // flags back to false.
  void release() {
    std::lock_guard<std::mutex> lock(mu);
    open = true;
    cv.notify_all();
  }
};

// The pointers are borrowed from the TestBackend that opened the device, so the backend has to
// outlive its handles. Sharing them puts the requests of every handle into one list.
struct TestDevice : dev::OpenDevice {
  std::mutex* mu;
  std::vector<std::shared_ptr<dev::Completion>>* pending;
  int* cancels;
  Gate* gate;
  // The completion is kept only for the codes that stay pending. For the other codes the returned
  // status is the whole answer and p is dropped.
  plat::Status control(uint32_t code, const uint8_t* in, uint32_t inSize, uint8_t* out, uint32_t outSize,
                       uint32_t* returned, const std::shared_ptr<dev::Completion>& p) override {
    if (code == kGated || code == kGatedPending) {
      // Listed before the gate, so the test finds the completion while this call is still blocked.
      // The lock ends with the inner block: holding it across the gate would stall anyone who asks
      // for pendingCount().
      if (code == kGatedPending) {
        std::lock_guard<std::mutex> lock(*mu);
        pending->push_back(p);
      }
      gate->pass();
      *returned = outSize;
      return code == kGated ? plat::err::kSuccess : plat::err::kIoPending;
    }
    if (code == kEcho) {
      // The shorter of the two buffers decides: 4 bytes in and room for 2 would copy 2 and report
      // 2.
      std::memcpy(out, in, std::min(inSize, outSize));
      *returned = std::min(inSize, outSize);
      return plat::err::kSuccess;
    }
    if (code == kPending) {
      std::lock_guard<std::mutex> lock(*mu);
      pending->push_back(p);
      return plat::err::kIoPending;
    }
    return plat::err::kInvalidFunction;
  }
  // Only counts the call and completes nothing. An aborted status seen by a test therefore comes
  // from the device layer, not from this device.
  void cancel(const std::shared_ptr<dev::Completion>&) override { ++*cancels; }
};

struct TestBackend : dev::Backend {
  std::mutex mu;
  std::vector<std::shared_ptr<dev::Completion>> pending;
  // Takes the lock because helper threads poll it while control() may be adding to the vector on
  // another thread.
  size_t pendingCount() {
    std::lock_guard<std::mutex> lock(mu);
    return pending.size();
  }
  int cancels = 0;
  Gate gate;
  // The path must match exactly. On a mismatch out is left untouched and the status becomes the
  // caller's last error.
  plat::Status open(std::string_view path, uint32_t, uint32_t, uint32_t, std::unique_ptr<dev::OpenDevice>& out) override {
    if (path != "\\\\.\\Test0") return plat::err::kFileNotFound;
    auto d = std::make_unique<TestDevice>();
    d->mu = &mu;
    d->pending = &pending;
    d->cancels = &cancels;
    d->gate = &gate;
    out = std::move(d);
    return plat::err::kSuccess;
  }
  std::vector<plat::devinv::DeviceNode> devices() override { return {}; }
  std::vector<plat::net::Interface> netInterfaces() override { return {}; }
  plat::Status wmiQuery(std::string_view, std::string_view, std::vector<plat::wmi::Object>&) override { return 0; }
  plat::Status wmiExecMethod(std::string_view, std::string_view, std::string_view, const plat::wmi::Object&,
                             plat::wmi::Object*) override {
    return plat::err::kNotSupported;
  }
};

// Each test gets a fresh fixture, so the pending list, the cancel count and the gate start clean.
// TearDown uninstalls the backend before the member is destroyed.
class DeviceLayer : public ::testing::Test {
 protected:
  void SetUp() override { dev::installBackend(&backend); }
  void TearDown() override { dev::installBackend(nullptr); }
  // Overlapped by default. With flags 0 the handle is synchronous, and ioControl blocks until the
  // request has ended.
  dev::Handle openTest(uint32_t flags = dev::kFlagOverlapped) {
    return dev::open("\\\\.\\Test0", dev::kGenericRead | dev::kGenericWrite, dev::kShareRead | dev::kShareWrite, flags);
  }
  TestBackend backend;
};

TEST_F(DeviceLayer, OpenCloseAndInvalidHandles) {
  EXPECT_EQ(dev::open("\\\\.\\Missing", dev::kGenericRead, 0), dev::kInvalidHandle);
  EXPECT_EQ(plat::lastError(), plat::err::kFileNotFound);
  dev::Handle h = openTest();
  ASSERT_NE(h, dev::kInvalidHandle);
  EXPECT_EQ(dev::name(h), "\\\\.\\Test0");
  EXPECT_TRUE(dev::close(h));
  // The handle is gone after the first close, so closing it again and sending it a control both
  // fail with kInvalidHandle.
  EXPECT_FALSE(dev::close(h));
  EXPECT_EQ(plat::lastError(), plat::err::kInvalidHandle);
  uint32_t returned = 0;
  EXPECT_FALSE(dev::ioControl(h, kEcho, nullptr, 0, nullptr, 0, &returned));
  EXPECT_EQ(plat::lastError(), plat::err::kInvalidHandle);
  EXPECT_FALSE(dev::ioControl(dev::kInvalidHandle, kEcho, nullptr, 0, nullptr, 0, &returned));
}

TEST_F(DeviceLayer, SynchronousControlAndDriverErrors) {
  dev::Handle h = openTest(0);
  char in[4] = {'a', 'b', 'c', 'd'}, out[4] = {};
  uint32_t returned = 0;
  ASSERT_TRUE(dev::ioControl(h, kEcho, in, 4, out, 4, &returned));
  EXPECT_EQ(returned, 4u);
  EXPECT_EQ(std::memcmp(in, out, 4), 0);
  // 99 is none of the codes the device knows, so its kInvalidFunction has to come through as the
  // last error.
  EXPECT_FALSE(dev::ioControl(h, 99, in, 4, out, 4, &returned));
  EXPECT_EQ(plat::lastError(), plat::err::kInvalidFunction);
  dev::close(h);
}

TEST_F(DeviceLayer, OverlappedRequestStaysPendingUntilCompleted) {
  dev::Handle h = openTest();
  // Starts signalled, so the zero-length wait below can time out only if starting the request
  // reset the event.
  plat::Handle event = plat::createEvent("", true, true);
  dev::Overlapped ov;
  ov.event = event;
  uint8_t out[8] = {};
  uint32_t returned = 0;
  // False together with kIoPending means started, not failed. The out buffer and ov must stay
  // alive until the request ends.
  EXPECT_FALSE(dev::ioControl(h, kPending, nullptr, 0, out, 8, &returned, &ov));
  EXPECT_EQ(plat::lastError(), plat::err::kIoPending);
  EXPECT_EQ(plat::waitForSingleObject(event, 0), plat::kWaitTimeout);
  // Without waiting, this is a poll that reports kIoIncomplete. The later call with true blocks
  // until the completer thread has answered.
  EXPECT_FALSE(dev::getOverlappedResult(h, &ov, &returned, false));
  EXPECT_EQ(plat::lastError(), plat::err::kIoIncomplete);
  ASSERT_EQ(backend.pending.size(), 1u);
  std::thread completer([&] {
    // The data is written before complete(), because complete() lets the waiter go on and read the
    // buffer.
    out[0] = 42;
    backend.pending[0]->complete(plat::err::kSuccess, 8);
  });
  EXPECT_TRUE(dev::getOverlappedResult(h, &ov, &returned, true));
  completer.join();
  EXPECT_EQ(returned, 8u);
  EXPECT_EQ(out[0], 42);
  EXPECT_EQ(plat::waitForSingleObject(event, 0), plat::kWaitObject0);
  plat::closeHandle(event);
  dev::close(h);
}

TEST_F(DeviceLayer, CancelAndCloseEndPendingRequests) {
  dev::Handle h = openTest();
  // Each request needs its own Overlapped, since its address is what cancelIoEx picks the request
  // by. They are listed in order of issue: pending[0] belongs to a, pending[1] to b.
  dev::Overlapped a, b;
  uint8_t out[4];
  uint32_t returned = 0;
  EXPECT_FALSE(dev::ioControl(h, kPending, nullptr, 0, out, 4, &returned, &a));
  EXPECT_FALSE(dev::ioControl(h, kPending, nullptr, 0, out, 4, &returned, &b));
  EXPECT_TRUE(dev::cancelIoEx(h, &a));
  EXPECT_FALSE(dev::getOverlappedResult(h, &a, &returned, true));
  EXPECT_EQ(plat::lastError(), plat::err::kOperationAborted);
  EXPECT_TRUE(backend.pending[0]->cancelled());
  backend.pending[0]->complete(plat::err::kSuccess, 4);  // too late: ignored
  // The first outcome stands: the late success neither replaces the aborted status nor revives the
  // request.
  EXPECT_EQ(a.internalStatus, plat::err::kOperationAborted);
  EXPECT_FALSE(dev::cancelIoEx(h, &a));
  EXPECT_EQ(plat::lastError(), plat::err::kNotFound);
  EXPECT_TRUE(dev::close(h));  // cancels b
  EXPECT_EQ(b.internalStatus, plat::err::kOperationAborted);
  // One for a and one for b at the close. The second cancel of a found no request and did not
  // reach the device.
  EXPECT_EQ(backend.cancels, 2);
}

TEST_F(DeviceLayer, SynchronousCallerWaitsForAPendingRequest) {
  dev::Handle h = openTest(0);
  // The main thread is blocked inside ioControl, so the answer has to come from another thread. It
  // polls until the request is listed, as indexing an empty vector would be undefined.
  std::thread completer([&] {
    while (backend.pendingCount() == 0) std::this_thread::yield();
    std::lock_guard<std::mutex> lock(backend.mu);
    backend.pending[0]->complete(plat::err::kSuccess, 2);
  });
  uint8_t out[4];
  uint32_t returned = 0;
  EXPECT_TRUE(dev::ioControl(h, kPending, nullptr, 0, out, 4, &returned));
  completer.join();
  EXPECT_EQ(returned, 2u);
  // The backend still holds the first request: a late answer of it does not
  // end the thread's next one.
  std::thread late([&] {
    while (backend.pendingCount() < 2) std::this_thread::yield();
    std::lock_guard<std::mutex> lock(backend.mu);
    // The stale completion is answered first and with a different size. If it ended the second
    // request, returned would be 7 instead of 3.
    backend.pending[0]->complete(plat::err::kSuccess, 7);
    backend.pending[1]->complete(plat::err::kSuccess, 3);
  });
  EXPECT_TRUE(dev::ioControl(h, kPending, nullptr, 0, out, 4, &returned));
  late.join();
  EXPECT_EQ(returned, 3u);
  dev::close(h);
}

// A cancel of every request of the handle, or its close, while the backend
// is still answering a synchronous request ends that request, whether the
// backend then answers it or keeps it pending (it is listed only then, after
// the cancel: a request that missed it would wait for ever).
TEST_F(DeviceLayer, CancelWhileTheBackendAnswersEndsASynchronousRequest) {
  struct Case {
    const char* name;
    uint32_t code;
    bool close;
  };
  const Case cases[] = {{"cancel, answered", kGated, false},
                        {"cancel, kept pending", kGatedPending, false},
                        {"close, answered", kGated, true},
                        {"close, kept pending", kGatedPending, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The flags stay true after a case, so without this reset awaitEntered() would return early
    // and the gate would not hold. The previous request thread is already joined.
    backend.gate.entered = backend.gate.open = false;
    backend.cancels = 0;
    dev::Handle h = openTest(0);
    bool ok = true;
    plat::Status error = 0;
    std::thread request([&] {
      uint8_t out[4];
      uint32_t returned = 0;
      ok = dev::ioControl(h, c.code, nullptr, 0, out, 4, &returned);
      error = plat::lastError();
    });
    // The order matters: the cancel has to come after the backend was entered and before the gate
    // opens. Both cancel and close must return while the backend is still blocked, since release()
    // comes after them.
    backend.gate.awaitEntered();
    if (c.close) {
      EXPECT_TRUE(dev::close(h));
    } else {
      EXPECT_TRUE(dev::cancelIoEx(h, nullptr));
    }
    backend.gate.release();
    request.join();
    // Holds for kGated too: the backend returns kSuccess there, but the earlier cancel decides the
    // result.
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, plat::err::kOperationAborted);
    EXPECT_EQ(backend.cancels, 1);
    if (!c.close) {
      // Nothing is left to cancel.
      EXPECT_FALSE(dev::cancelIoEx(h, nullptr));
      EXPECT_EQ(plat::lastError(), plat::err::kNotFound);
      dev::close(h);
    }
    // Drops the completion kept by the kGatedPending cases, so the next case starts with an empty
    // list.
    std::lock_guard<std::mutex> lock(backend.mu);
    backend.pending.clear();
  }
}

TEST(SrbHeader, InitFillsTheHeader) {
  // 188 bytes are the 28-byte header plus 160 bytes of payload. Length counts the payload alone,
  // hence 160 below.
  uint8_t buf[188] = {};
  dev::initSrbHeader(buf, sizeof buf, "ZK7300", 0x80000135);
  auto* h = reinterpret_cast<dev::SRB_IO_CONTROL*>(buf);
  EXPECT_EQ(h->HeaderLength, 28u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(h->Signature), 6), "ZK7300");
  EXPECT_EQ(h->Signature[6], 0);
  EXPECT_EQ(h->Timeout, 20u);
  EXPECT_EQ(h->ControlCode, 0x80000135u);
  EXPECT_EQ(h->ReturnCode, 0u);
  EXPECT_EQ(h->Length, 160u);
}

}  // namespace
