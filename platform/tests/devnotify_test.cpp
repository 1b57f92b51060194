/*
 * Registers windows for device notifications, announces device changes and checks which windows
 * hear them and with what data. A WindowThread owns the window and runs its message loop, and
 * recordingProc copies each broadcast into gSeen, which the test reads back through seen(). The
 * announcements return after the window has handled them, so the tests can look at gSeen without
 * waiting. The list and the answer to a query-remove are globals under one mutex, and the fixture
 * resets them before each test. Further tests cover the message queue, window classes and GUID
 * texts underneath.
 */
#include "plat/devnotify.h"

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plat/devbackend.h"
#include "plat/handles.h"
#include "plat/registry.h"
#include "plat/window.h"
#include "testsupport/TempRoot.h"

namespace {

namespace win = plat::win;
namespace dn = plat::devnotify;

// Written in upper case because guidText() produces upper case and the tests compare the two as
// plain strings.
constexpr const char* kNicClass = "{AD498944-762F-11D0-8DCB-00C04FC3358C}";
// A second class, different from the first, to show that a registration does not hear the
// broadcasts of other classes.
constexpr const char* kStorageClass = "{2ACCFE60-C130-11D2-B082-00A0C91EFB8B}";

// What reached the window, copied out of each broadcast.
struct Seen {
  // The wParam of the message. The fields below keep their zero or empty values when the broadcast
  // carries no data.
  uint32_t event;
  uint32_t size;
  uint32_t type;
  // cls and name are filled for interface broadcasts only, handle for handle broadcasts only.
  std::string cls;
  std::string name;
  plat::dev::Handle handle;
};

// The window's thread appends to gSeen while the test's thread reads or clears it, so each access
// takes this lock.
std::mutex gSeenMu;
std::vector<Seen> gSeen;
// What the window replies to a query-remove: 1 grants it, kBroadcastQueryDeny refuses it.
intptr_t gAnswer = 1;

// Runs on the window's thread. It copies strings and values instead of keeping lParam, so the
// records can be read long after the broadcast is over.
intptr_t recordingProc(win::Window w, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message != win::kWmDeviceChange) return win::defWindowProc(w, message, wParam, lParam);
  Seen s{static_cast<uint32_t>(wParam), 0, 0, "", "", nullptr};
  if (lParam) {
    dn::DevBroadcastHeader h;
    // Only the common header is read first. Its deviceType tells which larger structure lParam
    // really points to, and the casts below rely on that.
    std::memcpy(&h, reinterpret_cast<const void*>(lParam), sizeof h);
    s.size = h.size;
    s.type = h.deviceType;
    if (h.deviceType == dn::kDevTypeDeviceInterface) {
      const auto* b = reinterpret_cast<const dn::DevBroadcastDeviceInterface*>(lParam);
      s.cls = dn::guidText(b->classGuid);
      s.name = b->name;
    } else if (h.deviceType == dn::kDevTypeHandle) {
      s.handle = reinterpret_cast<const dn::DevBroadcastHandle*>(lParam)->handle;
    }
  }
  std::lock_guard<std::mutex> lock(gSeenMu);
  gSeen.push_back(s);
  // The answer matters for a query alone. Other events report what has already happened and are
  // acknowledged with 1.
  return wParam == dn::kDeviceQueryRemove ? gAnswer : 1;
}

// A device the test opens by name, without a lab: the backend answers any open.
class AnyDevice : public plat::dev::OpenDevice {
 public:
  // The notification tests need a valid handle and send no controls, so every code is refused.
  plat::Status control(uint32_t, const uint8_t*, uint32_t, uint8_t*, uint32_t, uint32_t* returned,
                       const std::shared_ptr<plat::dev::Completion>&) override {
    *returned = 0;
    return plat::err::kInvalidFunction;
  }
  void cancel(const std::shared_ptr<plat::dev::Completion>&) override {}
};
class AnyBackend : public plat::dev::Backend {
 public:
  // Accepts any path, so tests can use device names in whatever spelling they want to compare.
  plat::Status open(std::string_view, uint32_t, uint32_t, uint32_t, std::unique_ptr<plat::dev::OpenDevice>& out) override {
    out = std::make_unique<AnyDevice>();
    return plat::err::kSuccess;
  }
  std::vector<plat::devinv::DeviceNode> devices() override { return {}; }
  std::vector<plat::net::Interface> netInterfaces() override { return {}; }
  plat::Status wmiQuery(std::string_view, std::string_view, std::vector<plat::wmi::Object>&) override {
    return plat::err::kNotSupported;
  }
  plat::Status wmiExecMethod(std::string_view, std::string_view, std::string_view, const plat::wmi::Object&,
                             plat::wmi::Object*) override {
    return plat::err::kNotSupported;
  }
};

// A window on a thread of its own running a message loop, as a service's
// run thread does.
class WindowThread {
 public:
  // Returns only when the window exists and tid_ is set, so window() and the destructor can use
  // them without a lock. The wait also keeps mu, cv and ready alive for as long as the new thread
  // needs them.
  WindowThread() {
    std::mutex mu;
    std::condition_variable cv;
    bool ready = false;
    thread_ = std::thread([&] {
      window_ = win::createWindow("DevNotifyTest");
      tid_ = plat::currentThreadId();
      {
        // Notified under the lock: the waiter's condition variable goes
        // as soon as it sees 'ready'.
        std::lock_guard<std::mutex> lock(mu);
        ready = true;
        cv.notify_all();
      }
      // getMessage gives 0 for the quit message, which ends the loop. The window is then destroyed
      // here, because a window has to be destroyed by the thread that created it.
      win::Message m;
      while (win::getMessage(m) > 0) win::dispatchMessage(m);
      win::destroyWindow(window_);
    });
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return ready; });
  }
  // The quit message is the loop's only way out. Without it join() would block for ever, and
  // without the join the thread would use members that are gone.
  ~WindowThread() {
    win::postThreadMessage(tid_, win::kWmQuit, 0, 0);
    thread_.join();
  }
  win::Window window() const { return window_; }

 private:
  // Started in the constructor's body, after window_ and tid_ have their initial values. Started
  // from an initializer here, the thread could store both and then see them overwritten, since
  // they are declared later.
  std::thread thread_;
  win::Window window_ = nullptr;
  uint32_t tid_ = 0;
};

class DevNotifyTest : public ::testing::Test {
 protected:
  // Once for the suite, as registering the same class name a second time fails.
  static void SetUpTestSuite() { win::registerClass("DevNotifyTest", recordingProc); }
  void SetUp() override {
    plat::dev::installBackend(&backend_);
    std::lock_guard<std::mutex> lock(gSeenMu);
    gSeen.clear();
    gAnswer = 1;
  }
  void TearDown() override { plat::dev::installBackend(nullptr); }

  // The filter is zeroed and states its own size, which registration checks. The result is null on
  // failure, with the reason in the last error; the caller unregisters it otherwise.
  static dn::Notification watchClass(win::Window w, const char* cls) {
    dn::DevBroadcastDeviceInterface f{};
    f.size = sizeof f;
    f.deviceType = dn::kDevTypeDeviceInterface;
    EXPECT_TRUE(dn::parseGuid(cls, f.classGuid));
    return dn::registerDeviceNotification(w, &f);
  }
  // Selects by open device handle. Announcements name a device path, and the registration is found
  // through the path the handle was opened with.
  static dn::Notification watchHandle(win::Window w, plat::dev::Handle h) {
    dn::DevBroadcastHandle f{};
    f.size = sizeof f;
    f.deviceType = dn::kDevTypeHandle;
    f.handle = h;
    return dn::registerDeviceNotification(w, &f);
  }
  // Returns a copy taken under the lock, so the caller can walk it while more broadcasts arrive.
  static std::vector<Seen> seen() {
    std::lock_guard<std::mutex> lock(gSeenMu);
    return gSeen;
  }

  AnyBackend backend_;
};

TEST(WindowMessages, PostedMessagesComeInOrderAndQuitEndsTheLoop) {
  win::Message m;
  EXPECT_FALSE(win::peekMessage(m));  // makes the queue
  ASSERT_TRUE(win::postThreadMessage(plat::currentThreadId(), win::kWmUser + 1, 7, 8));
  // Quit is delivered after the message posted before it. getMessage then returns 0 and passes the
  // exit code, here 3, in wParam.
  win::postQuitMessage(3);
  ASSERT_EQ(win::getMessage(m), 1);
  EXPECT_EQ(m.message, win::kWmUser + 1);
  EXPECT_EQ(m.wParam, 7u);
  ASSERT_EQ(win::getMessage(m), 0);
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_FALSE(win::postThreadMessage(0x7FFFFFF0u, win::kWmUser, 0, 0));
  EXPECT_EQ(plat::lastError(), win::kErrInvalidThreadId);
}

TEST(WindowMessages, ClassesAndWindows) {
  EXPECT_EQ(win::createWindow("NoSuchClass"), nullptr);
  EXPECT_EQ(plat::lastError(), win::kErrClassDoesNotExist);
  ASSERT_TRUE(win::registerClass("Classes", win::defWindowProc));
  // Class names ignore case, so this is the same class as above, and "classes" below finds it as
  // well.
  EXPECT_FALSE(win::registerClass("CLASSES", win::defWindowProc));
  EXPECT_EQ(plat::lastError(), win::kErrClassAlreadyExists);
  win::Window w = win::createWindow("classes");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(win::windowThreadId(w), plat::currentThreadId());
  // Refused while a window of the class exists. After destroyWindow the same call succeeds, which
  // also leaves the name free again.
  EXPECT_FALSE(win::unregisterClass("Classes"));
  EXPECT_EQ(plat::lastError(), win::kErrClassHasWindows);
  EXPECT_EQ(win::sendMessage(w, win::kWmDeviceChange, 0, 0), 1);  // the default grants
  ASSERT_TRUE(win::destroyWindow(w));
  EXPECT_FALSE(win::isWindow(w));
  // Sending to a destroyed window yields 0 instead of reaching a procedure.
  EXPECT_EQ(win::sendMessage(w, win::kWmUser, 0, 0), 0);
  EXPECT_TRUE(win::unregisterClass("Classes"));
}

TEST(WindowMessages, GuidTexts) {
  dn::Guid g;
  ASSERT_TRUE(dn::parseGuid("{ad498944-762f-11d0-8dcb-00c04fc3358c}", g));
  EXPECT_EQ(g.data1, 0xAD498944u);
  EXPECT_EQ(g.data2, 0x762Fu);
  // The last two groups form data4 byte by byte: 8D CB 00 C0 4F C3 35 8C, so index 7 holds 8C.
  EXPECT_EQ(g.data4[7], 0x8Cu);
  EXPECT_EQ(dn::guidText(g), kNicClass);
  // Among these are a last group one digit short, a text with no braces and an x for a hyphen, and
  // one ending in G, which is no hex digit.
  for (const char* bad : {"", "{AD498944-762F-11D0-8DCB-00C04FC3358}", "AD498944x762F-11D0-8DCB-00C04FC3358C",
                          "{AD498944-762F-11D0-8DCB-00C04FC3358G}"})
    EXPECT_FALSE(dn::parseGuid(bad, g)) << bad;
}

TEST_F(DevNotifyTest, InterfaceBroadcastsReachTheWindowsOfTheirClass) {
  WindowThread t;
  dn::Notification n = watchClass(t.window(), kNicClass);
  ASSERT_NE(n, nullptr);
  ASSERT_TRUE(dn::announceInterface(dn::kDeviceArrival, kNicClass, "\\\\?\\pci#ven_1f2b&dev_e228#x"));
  ASSERT_TRUE(dn::announceInterface(dn::kDeviceArrival, kStorageClass, "\\\\?\\other"));
  ASSERT_TRUE(dn::announceNodesChanged());
  // The announcements return once the window handled them.
  auto s = seen();
  // Three announcements, two records: the storage one is filtered out by class, while the
  // nodes-changed one has no class and arrives without data.
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].event, dn::kDeviceArrival);
  EXPECT_EQ(s[0].type, dn::kDevTypeDeviceInterface);
  EXPECT_EQ(s[0].cls, kNicClass);
  EXPECT_EQ(s[0].name, "\\\\?\\pci#ven_1f2b&dev_e228#x");
  // 28 bytes stand before the name, then come its characters and the closing zero: 28 + 27 + 1 =
  // 56 here.
  EXPECT_EQ(s[0].size, 28u + s[0].name.size() + 1);
  EXPECT_EQ(s[1].event, dn::kDevNodesChanged);
  EXPECT_EQ(s[1].size, 0u);
  ASSERT_TRUE(dn::unregisterDeviceNotification(n));
  ASSERT_TRUE(dn::announceInterface(dn::kDeviceArrival, kNicClass, "x"));
  EXPECT_EQ(seen().size(), 2u);
}

// A process that registered on one host (root) and moves to another hears
// the new host's announcements: the first registration's subscription
// stays with the earlier root otherwise.
TEST_F(DevNotifyTest, ARegistrationAfterARootSwitchHearsTheNewRoot) {
  WindowThread t;
  dn::Notification first = watchClass(t.window(), kNicClass);
  ASSERT_NE(first, nullptr);
  // Switches the root after the first registration was made. It is declared after the window
  // thread and so goes away first, when both registrations are already removed.
  kvttest::TempRoot other("devnotify-other");
  dn::Notification second = watchClass(t.window(), kStorageClass);
  ASSERT_NE(second, nullptr);
  // Registered before the switch and announced after it: the second registration must have brought
  // the first one along to the new root.
  ASSERT_TRUE(dn::announceInterface(dn::kDeviceArrival, kNicClass, "nic"));
  ASSERT_TRUE(dn::announceInterface(dn::kDeviceArrival, kStorageClass, "disk"));
  const auto s = seen();
  ASSERT_EQ(s.size(), 2u) << "both registrations of the process";
  EXPECT_EQ(s[0].name, "nic");
  EXPECT_EQ(s[1].name, "disk");
  ASSERT_TRUE(dn::unregisterDeviceNotification(first));
  ASSERT_TRUE(dn::unregisterDeviceNotification(second));
}

TEST_F(DevNotifyTest, HandleBroadcastsCarryTheRegisteredHandle) {
  WindowThread t;
  plat::dev::Handle h = plat::dev::open("\\\\.\\Scsi3:", plat::dev::kGenericRead, 0);
  ASSERT_NE(h, plat::dev::kInvalidHandle);
  dn::Notification n = watchHandle(t.window(), h);
  ASSERT_NE(n, nullptr);
  // Spelled in other case than at the open: device names are compared without case.
  ASSERT_TRUE(dn::announceHandles(dn::kDeviceQueryRemove, {"\\\\.\\SCSI3:"}));
  // The window released the handle meanwhile: query-remove failed still reaches it.
  ASSERT_TRUE(dn::unregisterDeviceNotification(n));
  ASSERT_TRUE(dn::announceHandles(dn::kDeviceQueryRemoveFailed, {"\\\\.\\Scsi3:"}));
  // Does not reach the window: the removed registration was owed one answer to its query, and the
  // failed event used that up. Hence two records, not three.
  ASSERT_TRUE(dn::announceHandles(dn::kDeviceRemoveComplete, {"\\\\.\\Scsi3:"}));
  auto s = seen();
  ASSERT_EQ(s.size(), 2u);
  for (const Seen& x : s) {
    EXPECT_EQ(x.type, dn::kDevTypeHandle);
    EXPECT_EQ(x.size, 56u);
    EXPECT_EQ(x.handle, h);
  }
  EXPECT_EQ(s[0].event, dn::kDeviceQueryRemove);
  EXPECT_EQ(s[1].event, dn::kDeviceQueryRemoveFailed);
  plat::dev::close(h);
}

TEST_F(DevNotifyTest, RefusedQueryRemoveAndRegistrationFailures) {
  WindowThread t;
  plat::dev::Handle h = plat::dev::open("\\\\.\\KvtPlus", plat::dev::kGenericRead, 0);
  // Made before the failure setting is stored, so it stays valid and can be unregistered at the
  // end.
  const dn::Notification handle = watchHandle(t.window(), h);
  ASSERT_NE(handle, nullptr);
  gAnswer = dn::kBroadcastQueryDeny;
  // One refusal is enough to make the announcement return false.
  EXPECT_FALSE(dn::announceHandles(dn::kDeviceQueryRemove, {"\\\\.\\KvtPlus"}));
  // gAnswer still denies, but no registration covers this device, so nobody is asked and the
  // removal is granted.
  EXPECT_TRUE(dn::announceHandles(dn::kDeviceQueryRemove, {"\\\\.\\Other"}));

  // 12 bytes cover the header alone, too few for the interface filter that its type claims to be.
  dn::DevBroadcastHeader shortFilter{12, dn::kDevTypeDeviceInterface, 0};
  EXPECT_EQ(dn::registerDeviceNotification(t.window(), &shortFilter), nullptr);
  EXPECT_EQ(plat::lastError(), plat::err::kInvalidParameter);
  EXPECT_EQ(watchClass(nullptr, kNicClass), nullptr);
  EXPECT_EQ(plat::lastError(), win::kErrInvalidWindowHandle);
  // The stored number is itself the error code that handle registrations then fail with.
  ASSERT_EQ(plat::reg::setDword(plat::reg::Hive::LocalMachine, dn::kDeviceNotifySettingsKey, "FailHandleRegistration",
                                plat::err::kNotEnoughMemory),
            plat::err::kSuccess);
  EXPECT_EQ(watchHandle(t.window(), h), nullptr);
  EXPECT_EQ(plat::lastError(), plat::err::kNotEnoughMemory);
  const dn::Notification interface = watchClass(t.window(), kNicClass);
  EXPECT_NE(interface, nullptr);  // interface filters are not affected
  plat::reg::deleteTree(plat::reg::Hive::LocalMachine, dn::kDeviceNotifySettingsKey);
  // Registrations outlive their window: a later test's window may take its
  // handle and would hear these too.
  EXPECT_TRUE(dn::unregisterDeviceNotification(interface));
  EXPECT_TRUE(dn::unregisterDeviceNotification(handle));
  plat::dev::close(h);
}

}  // namespace
