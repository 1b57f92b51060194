// Device changes end to end: the simulated host makes adapters arrive and
// leave, the platform tells the module's device window as Windows would, and
// the module stops and starts dummy services. The clock is a manual fake
// one: sleeps move it, and the arrival thread's settling window ends only
// when the test moves it on.
#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include "PlugwatchTestSupport.h"
#include "plat/devinventory.h"
#include "plat/devnotify.h"
#include "simhw/Cna.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "watch/Events.h"

namespace {

using namespace pwtest;
namespace dn = plat::devnotify;
namespace dv = plat::devinv;

// Neither name is in the shared header's list. The unwatched-handle test reads kMonitor's state to
// show that monitoring was left running.
constexpr const char* kMonitor = "VestmarkPDHAgent";
constexpr const char* kSnmp = "SNMP";

// One FC adapter (SCSI port 0) and one NIC adapter of the flash-object family.
simhw::Lab BaseLab(bool controlDevice = true) {
  // The order of these calls is the order of the adapters: fc0 is index 0 and nic0 index 1, which
  // the start-scan test relies on when it reads adapters[1].
  simhw::LabBuilder b;
  b.fcAdapter("fc0", 0xE200, 1);
  simhw::cna::flashObjectAdapter(b, "nic0", 1);
  simhw::Lab lab = b.build();
  lab.controlDevice = controlDevice;
  return lab;
}

// Works on its own copy, so the caller's lab stays as it was and the result is the next state to
// hand to the host. An id that matches nothing gives the lab back unchanged.
simhw::Lab Without(simhw::Lab lab, const std::string& id) {
  std::erase_if(lab.adapters, [&](const simhw::Adapter& a) { return a.id == id; });
  return lab;
}

// Builds the new adapter in a lab of its own and appends it, so the adapters already present keep
// their place and their values.
simhw::Lab WithFc(simhw::Lab lab, const std::string& id) {
  simhw::LabBuilder b;
  b.fcAdapter(id, 0xE200, 1);
  simhw::Adapter a = b.build().adapters[0];
  // The bus follows from the number of adapters: 0x42 when two are present, 0x43 when three are,
  // so adapters added one after the other do not share a bus.
  a.bus = static_cast<uint8_t>(0x40 + lab.adapters.size());
  // The second builder knows nothing of the adapters already in the lab. The port numbers and
  // names it gave are cleared, as they could repeat those of fc0; the serial below goes for the
  // same reason.
  for (auto& p : a.ports)
    for (auto& f : p.functions) f.scsiPort = -1, f.fc.wwpn = {}, f.fc.wwnn = {};
  a.serial.clear();
  lab.adapters.push_back(a);
  return lab;
}

// Six running dummy services, a module and its run thread. SetUp leaves the module idle, so a test
// can still change services or settings before it calls Start().
class MonitorTest : public PlugwatchTest {
 protected:
  void SetUp() override {
    PlugwatchTest::SetUp();
    // The only dummy with automatic start. The control-device test depends on this: it stops the
    // service beforehand and expects it to be started along with the automatic ones.
    InstallDummy(kAgent, svc::kAutoStart, true);
    InstallDummy(kDiscovery, svc::kDemandStart, true);
    InstallDummy(kWarden, svc::kDemandStart, true);
    InstallDummy(kInterface, svc::kDemandStart, true);
    InstallDummy(kMonitor, svc::kDemandStart, true);
    InstallDummy(kSnmp, svc::kDemandStart, true);
    InitServiceModule(module_);
  }
  // The lab must be in place before the run begins, because the start scan reads it. MonitorRun's
  // constructor pings the message loop, so tests can look at the watched list as soon as this
  // returns.
  void Start(const simhw::Lab& lab) {
    simhw::prepareRoot(lab);
    run_ = std::make_unique<MonitorRun>(module_);
  }
  // The run thread is joined before the base class takes the trace tap away, so the teardown of
  // the module is still traced. Without a call to Start() the pointer is null and the reset does
  // nothing.
  void TearDown() override {
    run_.reset();
    PlugwatchTest::TearDown();
  }
  // Gives the paths in list order and takes no lock, so call it only while no handler or pass is
  // changing the list; after a change, tests ping the run thread first.
  std::vector<std::string> WatchedPaths() {
    std::vector<std::string> paths;
    for (const auto& a : module_.Adapters()) paths.push_back(a->devicePath);
    return paths;
  }
  // StateOf gives 0 for a service that cannot be queried, so a missing service counts as not
  // running.
  bool AllRunning(std::initializer_list<const char*> names) {
    for (const char* n : names)
      if (StateOf(n) != svc::kRunning) return false;
    return true;
  }
  // Moves the fake clock by 250 ms a round, which lets the settling window run out. The count
  // covers the whole test, since SetUp clears the log: waiting for a second pass takes passes = 2,
  // not another call with 1.
  bool WaitForPass(size_t passes = 1) {
    return WaitUntil([&] { return EventCount(plugwatch::kEventArrivalPassDone) >= passes; }, &clock_);
  }

  // The order of these members matters. They are destroyed from the last to the first, so the run
  // thread ends before the module goes, and the clock outlives both.
  plat::FakeClock clock_{plat::FakeClock::Mode::Manual};
  plat::ScopedClock scoped_{clock_};
  CServiceModule module_;
  std::unique_ptr<MonitorRun> run_;
};

TEST_F(MonitorTest, TheStartScanWatchesTheAdaptersAndTheControlDevice) {
  Start(BaseLab());
  // The NIC is watched under its interface GUID, the FC adapter under its SCSI port. The
  // comparison below also fixes the order, FC before NIC.
  const std::string nicPath = "\\\\.\\" + simhw::currentLab().adapters[1].ports[0].functions[0].interfaceGuid;
  EXPECT_EQ(WatchedPaths(), (std::vector<std::string>{"\\\\.\\Scsi0:", nicPath}));
  EXPECT_NE(module_.ControlDevice(), nullptr);
  EXPECT_TRUE(module_.MonitoringInstalled());
  EXPECT_TRUE(Traced("Successfully registered for ZT NIC interface notifications"));
  EXPECT_TRUE(Traced("Successfully registered for storage device interface notifications"));
  EXPECT_TRUE(Traced("Successfully registered for KVT Plus device interface notifications"));
}

TEST_F(MonitorTest, HotRemovingAnFcAdapterStopsTheSuiteAndMonitoringThenStartsThem) {
  Start(BaseLab());
  // The checks below read traces and states without waiting, so they rely on the removal messages
  // having been handled by the time hotRemove returns.
  ASSERT_TRUE(simhw::hotRemove(Without(simhw::currentLab(), "fc0")));
  EXPECT_TRUE(Traced("EVENT - Device Query Remove"));
  EXPECT_TRUE(Traced("Stopping service 'Korvat HBA Management'"));
  EXPECT_TRUE(Traced("Stopping service 'VestmarkPDHAgent'"));
  EXPECT_TRUE(Traced("Stopping service 'Korvat Management Interface Library v2'"));
  EXPECT_TRUE(Traced("Services started again"));
  // The whole log is compared: the handle is closed at the query-remove, the services are started
  // at the remove-complete, and nothing else is written.
  EXPECT_EQ(EventIds(), (std::vector<uint32_t>{plugwatch::kEventAdapterHandleClosed, plugwatch::kEventServicesRestarted}));
  EXPECT_EQ(Events()[0].strings, std::vector<std::string>{"\\\\.\\Scsi0:"});
  EXPECT_TRUE(AllRunning({kAgent, kDiscovery, kWarden, kMonitor, kSnmp}));
  EXPECT_EQ(StateOf(kInterface), svc::kStopped);  // stopped with the suite, never started
  EXPECT_EQ(module_.RemovalState(), dn::kDeviceRemoveComplete);
  // The ping lets the run thread finish before the list is read; of the two start entries only
  // nic0 is left.
  run_->Ping();
  EXPECT_EQ(WatchedPaths().size(), 1u);
}

TEST_F(MonitorTest, ANicQueryRemoveStopsTheSuiteOnly) {
  Start(BaseLab());
  ASSERT_TRUE(simhw::hotRemove(Without(simhw::currentLab(), "nic0")));
  EXPECT_TRUE(Traced("Stopping service 'Korvat HBA Management'"));
  // Monitoring is neither stopped nor looked at for a restart. The events are the same two as for
  // an FC adapter, so these traces are what tells the two removals apart.
  EXPECT_FALSE(Traced("Stop VSK services"));
  EXPECT_FALSE(Traced("Start VSK services (if stopped from previous event)"));
  EXPECT_EQ(EventIds(), (std::vector<uint32_t>{plugwatch::kEventAdapterHandleClosed, plugwatch::kEventServicesRestarted}));
  EXPECT_TRUE(AllRunning({kAgent, kDiscovery, kWarden, kMonitor, kSnmp}));
}

TEST_F(MonitorTest, AVetoedRemovalStartsTheServicesAgainAndTheHandleStaysClosed) {
  Start(BaseLab());
  simhw::vetoedRemove(Without(simhw::currentLab(), "fc0"));
  EXPECT_TRUE(Traced("EVENT - Device Remove Failed"));
  EXPECT_TRUE(AllRunning({kAgent, kDiscovery, kWarden, kMonitor, kSnmp}));
  EXPECT_EQ(module_.RemovalState(), dn::kDeviceQueryRemoveFailed);
  run_->Ping();
  // The query-remove already closed the handle of fc0 and the veto does not open it again, so one
  // entry of two remains although the adapter is still there.
  EXPECT_EQ(WatchedPaths().size(), 1u);
  // Starting the services after a veto writes no restart event, unlike a completed removal.
  EXPECT_EQ(EventIds(), std::vector<uint32_t>{plugwatch::kEventAdapterHandleClosed});
}

TEST_F(MonitorTest, AQueryRemoveOfTheControlDeviceStopsTheSuiteOnly) {
  Start(BaseLab());
  // Both adapters stay and only the control device goes, so the stop of the suite can come from
  // nothing else.
  simhw::Lab lab = simhw::currentLab();
  lab.controlDevice = false;
  ASSERT_TRUE(simhw::hotRemove(lab));
  EXPECT_EQ(module_.ControlDevice(), nullptr);
  EXPECT_TRUE(Traced("Stop SVM services"));
  EXPECT_FALSE(Traced("Stop VSK services"));
  // The control device is not an entry of the adapter list: neither a closed handle nor a restart
  // is logged for it.
  EXPECT_TRUE(EventIds().empty());
}

// Broadcasts of a handle this module does not watch: a query-remove still
// stops the suite (not monitoring), a remove-complete changes nothing.
struct UnwatchedCase {
  const char* name;
  uint32_t event;
  // Whether the agent service must be found stopped after the broadcast.
  bool suiteStopped;
  const char* trace;
};
// Found by GoogleTest through the argument's type, so a failure shows the case name instead of the
// raw bytes of the struct.
void PrintTo(const UnwatchedCase& c, std::ostream* os) { *os << c.name; }
// MonitorTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class UnwatchedHandleTest : public MonitorTest, public ::testing::WithParamInterface<UnwatchedCase> {};

TEST_P(UnwatchedHandleTest, OnlyAQueryRemoveStopsTheSuite) {
  Start(BaseLab());
  dn::DevBroadcastHandle b{};
  b.size = sizeof b;
  b.deviceType = dn::kDevTypeHandle;
  b.handle = reinterpret_cast<plat::dev::Handle>(uintptr_t{0x7777});
  // A sent message, unlike a posted one, is handled before the call returns. That is why a
  // structure on the stack will do and the checks need no wait.
  plat::win::sendMessage(module_.DeviceWindow(), plat::win::kWmDeviceChange, GetParam().event,
                         reinterpret_cast<intptr_t>(&b));
  // Comparing the two truth values checks both cases: the agent must be stopped after the
  // query-remove and must not be after the remove-complete.
  EXPECT_EQ(StateOf(kAgent) == svc::kStopped, GetParam().suiteStopped);
  EXPECT_EQ(StateOf(kMonitor), svc::kRunning);
  EXPECT_TRUE(Traced(GetParam().trace));
  EXPECT_FALSE(Traced("!!!Remove Complete Event without Query Remove Event!!!"));
  EXPECT_EQ(WatchedPaths().size(), 2u);
  EXPECT_TRUE(EventIds().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Events, UnwatchedHandleTest,
    ::testing::Values(UnwatchedCase{"query_remove", dn::kDeviceQueryRemove, true,
                                    "Device not found in adapter list - services stopped"},
                      UnwatchedCase{"remove_complete", dn::kDeviceRemoveComplete, false,
                                    "EVENT - Device Remove Complete (type=6: handle)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MonitorTest, ARemoveCompleteWithoutQueryRemoveStartsNothing) {
  // A port whose adapter is not watched (kvtfcoe reporting 0xE228) leaves.
  simhw::LabBuilder b;
  b.fcAdapter("fc0", 0xE200, 1);
  b.convergedAdapter("cna9", 1);
  b.function(0, simhw::FunctionKind::Fcoe).driver = "kvtfcoe";
  b.function(0, simhw::FunctionKind::Fcoe).ids.deviceId = 0xE228;
  Start(b.build());
  // Makes sure that cna9 really is unwatched; otherwise its removal would take the path of a
  // surprise removal.
  ASSERT_EQ(WatchedPaths().size(), 1u);
  // changeLab lets the adapter vanish without asking first, where hotRemove sends a query-remove.
  simhw::changeLab(Without(simhw::currentLab(), "cna9"));
  EXPECT_FALSE(Traced("Start SVM services"));
  EXPECT_TRUE(EventIds().empty());
  // The state follows the broadcast even when no service is started.
  EXPECT_EQ(module_.RemovalState(), dn::kDeviceRemoveComplete);
}

// A surprise removal: remove-complete of every handle still watched, without
// a query-remove before it. Each watched handle is released (not only the
// first of one removal), and the interfaces' remove-complete starts the
// services again.
struct SurpriseCase {
  const char* name;
  // Ids that go in a single change. Each must belong to a watched adapter, because the test
  // compares its counts with the size of this list.
  std::vector<std::string> leaving;
};
void PrintTo(const SurpriseCase& c, std::ostream* os) { *os << c.name; }
class SurpriseRemovalTest : public MonitorTest, public ::testing::WithParamInterface<SurpriseCase> {};

TEST_P(SurpriseRemovalTest, EveryWatchedHandleIsReleasedAndTheServicesStartAgain) {
  Start(BaseLab());
  const size_t before = WatchedPaths().size();
  simhw::Lab lab = simhw::currentLab();
  for (const std::string& id : GetParam().leaving) lab = Without(lab, id);
  simhw::changeLab(lab);
  run_->Ping();
  // With both adapters leaving, 2 traces, 2 events without query and 2 closed handles are
  // expected, but 1 restart, and 2 - 2 = 0 entries remain.
  const size_t leaving = GetParam().leaving.size();
  EXPECT_EQ(TraceCount("!!!Remove Complete Event without Query Remove Event!!!"), leaving);
  EXPECT_EQ(EventCount(plugwatch::kEventRemoveWithoutQuery), leaving);
  EXPECT_EQ(EventCount(plugwatch::kEventAdapterHandleClosed), leaving);
  EXPECT_EQ(EventCount(plugwatch::kEventServicesRestarted), 1u);
  EXPECT_EQ(WatchedPaths().size(), before - leaving);  // no entry left on a handle of a device that went
  EXPECT_TRUE(AllRunning({kAgent, kDiscovery, kWarden, kMonitor, kSnmp}));
  EXPECT_EQ(module_.RemovalState(), dn::kDeviceRemoveComplete);
}

INSTANTIATE_TEST_SUITE_P(Removals, SurpriseRemovalTest,
                         ::testing::Values(SurpriseCase{"one_adapter", {"fc0"}},
                                           SurpriseCase{"two_adapters_at_once", {"fc0", "nic0"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MonitorTest, TwoArrivalsWithinTheSettlingWindowGiveOnePass) {
  Start(BaseLab());
  // Both changes come before the clock is moved, so the second arrival falls into the window the
  // first one opened.
  simhw::changeLab(WithFc(simhw::currentLab(), "fc1"));
  simhw::changeLab(WithFc(simhw::currentLab(), "fc2"));
  EXPECT_EQ(EventCount(plugwatch::kEventAdapterArrived), 2u);
  ASSERT_TRUE(WaitForPass());
  run_->Ping();
  EXPECT_EQ(TraceCount("ArrivalEventThreadProc: Looking for new HBAs..."), 1u);
  EXPECT_EQ(TraceCount("Restart SVM services completed"), 1u);
  EXPECT_EQ(TraceCount("Restart VSK services completed"), 1u);  // new FC adapters: monitoring too
  EXPECT_EQ(EventCount(plugwatch::kEventArrivalPassDone), 1u);
  // Two entries from the start scan and one for each new adapter.
  EXPECT_EQ(WatchedPaths().size(), 4u);
  EXPECT_TRUE(AllRunning({kAgent, kDiscovery, kWarden, kMonitor, kSnmp}));
}

TEST_F(MonitorTest, APassThatWatchesANewNicRestartsTheSuiteButNotMonitoring) {
  // Starting without nic0 makes the full lab of the next line an arrival of that NIC alone.
  Start(Without(BaseLab(), "nic0"));
  simhw::changeLab(BaseLab());
  ASSERT_TRUE(WaitForPass());
  EXPECT_TRUE(Traced("Restart SVM services completed"));
  EXPECT_FALSE(Traced("Restart VSK services"));
}

TEST_F(MonitorTest, ArrivalNamesThatAreNotOfManagedAdapters) {
  Start(BaseLab());
  const std::string storage = dv::kStoragePortInterfaceClass, nic = dv::kNdisLanInterfaceClass;
  // The 38 bytes are the 28 in front of the name (three 4-byte fields and a 16-byte GUID), nine
  // characters and the terminating zero.
  ASSERT_TRUE(dn::announceInterface(dn::kDeviceArrival, storage, "123456789"));  // 38 bytes: no name
  // This name and the next differ in vendor and device id, so that both refusal traces checked
  // below come up.
  ASSERT_TRUE(dn::announceInterface(dn::kDeviceArrival, nic, "\\\\?\\pci#ven_1e8c&dev_0720&subsys_07201e8c#4&1#x"));
  ASSERT_TRUE(dn::announceInterface(dn::kDeviceArrival, nic, "\\\\?\\pci#ven_ffff&dev_0001#4&1#x"));
  EXPECT_TRUE(Traced("EVENT - Device Arrival (type=Storage)"));
  EXPECT_FALSE(Traced("Device Name: 123456789"));
  EXPECT_TRUE(Traced("Not an Korvat QZT device"));
  EXPECT_TRUE(Traced("Not an Korvat device"));
  // Even a refused arrival sets the state, so an arrival after a removal replaces the removal's
  // value.
  EXPECT_EQ(module_.RemovalState(), dn::kDeviceArrival);
  EXPECT_TRUE(EventIds().empty());
  // Goes well past the settling window, which 3000 ms are enough to end in the lock test below, so
  // a wait still open would come due here.
  clock_.advance(5000);
  run_->Ping();
  EXPECT_FALSE(module_.ArrivalSettling());
  EXPECT_FALSE(Traced("ArrivalEventThreadProc: Looking for new HBAs..."));
}

TEST_F(MonitorTest, APassDuringARemovalDoesNotScan) {
  Start(BaseLab());
  simhw::changeLab(WithFc(simhw::currentLab(), "fc1"));
  // Must follow the change of the lab, since the arrival sets the state itself, and must come
  // before the clock moves, so that the pass finds a removal under way when its window ends.
  module_.SetRemovalState(dn::kDeviceQueryRemove);
  ASSERT_TRUE(WaitUntil([&] { return Traced("ArrivalEventThreadProc: in middle of device removal - waiting again"); },
                        &clock_));
  EXPECT_FALSE(Traced("ArrivalEventThreadProc: Looking for new HBAs..."));
  // The pass went back to waiting and did not count as done; the run thread's teardown ends it.
  EXPECT_EQ(EventCount(plugwatch::kEventArrivalPassDone), 0u);
}

TEST_F(MonitorTest, TheControlDeviceAppearingIsOpenedOnceAndStartsTheSuite) {
  // Stopped by the test and not by the module, so the module has no mark to start it by; only its
  // automatic start type can bring it back.
  svc::control(kAgent, svc::kControlStop);  // automatic, stopped: started with automatic ones
  Start(BaseLab(false));
  EXPECT_EQ(module_.ControlDevice(), nullptr);
  // 0x2 is the Windows code for a file that was not found.
  EXPECT_TRUE(Traced("Could not open KVT Plus device (0x2)!"));
  simhw::Lab lab = simhw::currentLab();
  lab.controlDevice = true;
  simhw::changeLab(lab);
  EXPECT_NE(module_.ControlDevice(), nullptr);
  EXPECT_TRUE(Traced("EVENT - Device Node Change (KVTPLUS Driver)"));
  EXPECT_EQ(StateOf(kAgent), svc::kRunning);
  // A second node change while the control device is already open must not open it again, hence
  // the count of 1 below.
  ASSERT_TRUE(dn::announceNodesChanged());
  EXPECT_EQ(TraceCount("EVENT - Device Node Change (KVTPLUS Driver)"), 1u);
  // The pass-done event is expected here although the test adds no adapter and does not move the
  // clock.
  EXPECT_EQ(EventIds(), std::vector<uint32_t>{plugwatch::kEventArrivalPassDone});
}

TEST_F(MonitorTest, AStopInTheSettlingWindowStillScansButSkipsRestartsAndEvent) {
  Start(BaseLab());
  simhw::changeLab(WithFc(simhw::currentLab(), "fc1"));
  // No clock is passed, so fake time stands still and the settling window is still open when the
  // stop comes.
  ASSERT_TRUE(WaitUntil([&] { return module_.ArrivalSettling(); }));
  // Stop() joins the run thread, so the traces and events are complete when the checks read them.
  run_->Stop();
  EXPECT_TRUE(Traced("ArrivalEventThreadProc: Looking for new HBAs..."));
  EXPECT_FALSE(Traced("Restart SVM services"));
  EXPECT_EQ(EventCount(plugwatch::kEventArrivalPassDone), 0u);
  EXPECT_TRUE(Traced("Terminated"));
}

// A stop while a pass is about to scan (it waits for the device-change lock,
// held here as a long removal would hold it): the teardown waits for the
// pass, which scans but restarts nothing, and then closes every handle,
// also the one the late scan opened.
TEST_F(MonitorTest, AStopWhileAPassWaitsForTheLockClosesWhatThePassOpened) {
  Start(BaseLab());
  simhw::changeLab(WithFc(simhw::currentLab(), "fc1"));
  ASSERT_TRUE(WaitUntil([&] { return module_.ArrivalSettling(); }));
  // Declared outside the block so that it can be joined after the lock is released. A join inside
  // would deadlock: the teardown waits for the lock this thread holds.
  std::thread stopper;
  {
    std::lock_guard<core::CKvtThreadLock> lock(module_.DeviceChangeLock());
    clock_.advance(3000);  // the settling window ends; the pass waits for the lock
    // Shows that the pass has left its window before the stop begins; a stop during the window is
    // the case of the test above.
    ASSERT_TRUE(WaitUntil([&] { return !module_.ArrivalSettling(); }));
    stopper = std::thread([&] { run_->Stop(); });
    // The teardown asks the arrival thread to stop and its wait for it runs
    // out; then the teardown too waits for the lock.
    ASSERT_TRUE(WaitUntil([&] { return module_.ArrivalThread().IsStopping() != 0; }));
    // A pending deadline means the teardown has begun its timed wait. Moving the clock before that
    // would not make the wait run out, as it would count from the later time.
    ASSERT_TRUE(WaitUntil([&] { return !clock_.waitDeadlines().empty(); }));
    clock_.advance(10000);
  }
  stopper.join();
  EXPECT_TRUE(Traced("ArrivalEventThreadProc: Looking for new HBAs..."));
  EXPECT_FALSE(Traced("Restart SVM services"));
  EXPECT_EQ(EventCount(plugwatch::kEventArrivalPassDone), 0u);
  // Safe to read without the lock, as the run thread has been joined.
  EXPECT_TRUE(module_.Adapters().empty());
  // Traces() returns a new copy on each call, so begin and end have to come from this one.
  auto traces = Traces();
  // Matches the start of the message only, because the rest differs from handle to handle.
  EXPECT_EQ(std::count_if(traces.begin(), traces.end(), [](const std::string& t) { return t.rfind("Closing handle ", 0) == 0; }),
            3);  // the two of the start scan and the one the late scan opened
  EXPECT_TRUE(Traced("Terminated"));
}

TEST_F(MonitorTest, AFailedHandleRegistrationIsReportedAndTheEntryStays) {
  // Has to be set before Start(), since the start scan is what registers the handles.
  plat::reg::setDword(plat::reg::Hive::LocalMachine, dn::kDeviceNotifySettingsKey, "FailHandleRegistration",
                      plat::err::kNotEnoughMemory);
  Start(BaseLab());
  // Removed once the start scan is over, so the failure is limited to the registrations made
  // there.
  plat::reg::deleteTree(plat::reg::Hive::LocalMachine, dn::kDeviceNotifySettingsKey);
  // Both adapters stay listed with a null notification, whereas the control device is given up
  // altogether.
  EXPECT_EQ(WatchedPaths().size(), 2u);
  for (const auto& a : module_.Adapters()) EXPECT_EQ(a->notification, nullptr);
  EXPECT_EQ(module_.ControlDevice(), nullptr);
  auto events = Events();
  // One event for each of the two adapters and one for the control device, which comes last.
  ASSERT_EQ(events.size(), 3u);
  for (const auto& e : events) {
    EXPECT_EQ(e.eventId, plugwatch::kEventWatchFailed);
    EXPECT_EQ(e.type, plat::evt::kError);
    ASSERT_EQ(e.strings.size(), 2u);
    // The event carries the error in decimal; the trace checked at the end gives the same code as
    // 0x8.
    EXPECT_EQ(e.strings[1], "8");
  }
  EXPECT_EQ(events[0].strings[0], "\\\\.\\Scsi0:");
  EXPECT_EQ(events[2].strings[0], "\\\\.\\KvtPlus");
  EXPECT_TRUE(Traced("Register KVT Plus failed, error 0x8"));
}

// Every handler that stops or starts services or scans holds the
// device-change lock while it does (the run thread's handlers share the
// marks, the list and the state with an arrival pass). Each trace of such a
// step is checked from another thread: the lock must be taken then.
struct LockedCase {
  const char* name;
  // Makes the change whose steps are checked. It gets the running fixture, for cases that must
  // wait on it.
  std::function<void(MonitorTest&)> change;
};
void PrintTo(const LockedCase& c, std::ostream* os) { *os << c.name; }
// The using declaration makes the protected WaitForPass public, so that the lambdas of the case
// list, which are outside the class, can call it.
class LockedStepTest : public MonitorTest, public ::testing::WithParamInterface<LockedCase> {
 public:
  using MonitorTest::WaitForPass;
};

TEST_P(LockedStepTest, ServiceStepsAndScansRunUnderTheDeviceChangeLock) {
  // Messages are compared as a whole, so a reworded trace would silently drop out of the check.
  static const std::vector<std::string> kSteps = {"Start SVM services", "Stop SVM services",
                                                  "Start VSK services (if stopped from previous event)",
                                                  "Stop VSK services", "Find Korvat storage devices"};
  std::mutex mu;
  std::vector<std::pair<std::string, bool>> steps;  // step, lock taken at that moment
  // Takes the place of the fixture's tap, so Traces() collects nothing in this test. The tap
  // refers to mu and steps and must be removed before they go out of scope.
  plugwatch::SetTraceTap([&](const std::string& line) {
    const std::string m = MessageOf(line);
    if (std::find(kSteps.begin(), kSteps.end(), m) == kSteps.end()) return;
    // The try needs another thread, because the tracing thread may hold the lock itself and its
    // own try would not show whether others are kept out. Waiting for the result keeps the tracing
    // thread at this step meanwhile.
    const bool taken = std::async(std::launch::async, [&] {
                         const bool free = module_.DeviceChangeLock().TryLock();
                         // A lock that was free is given back at once, or the module's next step
                         // would block.
                         if (free) module_.DeviceChangeLock().Unlock();
                         return !free;
                       }).get();
    std::lock_guard<std::mutex> lock(mu);
    steps.emplace_back(m, taken);
  });
  // Begins without the control device so that the node_change case can make it appear.
  Start(BaseLab(false));
  GetParam().change(*this);
  run_->Ping();
  plugwatch::SetTraceTap(nullptr);
  std::lock_guard<std::mutex> lock(mu);
  ASSERT_GT(steps.size(), 1u);  // the start scan and the change's own steps
  for (const auto& [step, taken] : steps) EXPECT_TRUE(taken) << step;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LockedStepTest,
    ::testing::Values(LockedCase{"node_change",
                                 [](MonitorTest&) {
                                   simhw::Lab lab = simhw::currentLab();
                                   lab.controlDevice = true;
                                   simhw::changeLab(lab);
                                 }},
                      LockedCase{"veto", [](MonitorTest&) { simhw::vetoedRemove(Without(simhw::currentLab(), "fc0")); }},
                      LockedCase{"hot_remove",
                                 [](MonitorTest&) { ASSERT_TRUE(simhw::hotRemove(Without(simhw::currentLab(), "fc0"))); }},
                      LockedCase{"surprise_removal",
                                 [](MonitorTest&) { simhw::changeLab(Without(simhw::currentLab(), "fc0")); }},
                      LockedCase{"arrival_pass",
                                 [](MonitorTest& t) {
                                   simhw::changeLab(WithFc(simhw::currentLab(), "fc1"));
                                   // The cast holds because the test passes itself, and it derives
                                   // from LockedStepTest. The wait goes by the event log, so it
                                   // works although the trace tap was replaced.
                                   ASSERT_TRUE(static_cast<LockedStepTest&>(t).WaitForPass());
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// Under ThreadSanitizer (build-tsan): the run thread's handlers and an
// arrival pass at once.
TEST_F(MonitorTest, ANodeChangeAVetoAndAPassAtOnce) {
  Start(BaseLab(false));
  simhw::changeLab(WithFc(simhw::currentLab(), "fc1"));
  ASSERT_TRUE(WaitUntil([&] { return module_.ArrivalSettling(); }));
  // A failed ASSERT inside the lambda only leaves the lambda, so this flag shows the main thread
  // that the announcement went through.
  std::atomic<bool> edits{false};
  std::thread veto([&] { simhw::vetoedRemove(Without(simhw::currentLab(), "fc0")); });
  std::thread node([&] {
    ASSERT_TRUE(dn::announceNodesChanged());
    edits = true;
  });
  // Depending on who gets the lock first the pass runs, or finds the
  // removal under way and waits again.
  const bool passEnded = WaitUntil(
      [&] {
        // Either outcome ends the wait. A check for the finished pass alone would depend on which
        // thread wins the lock.
        return EventCount(plugwatch::kEventArrivalPassDone) > 0 ||
               Traced("ArrivalEventThreadProc: in middle of device removal - waiting again");
      },
      &clock_);
  // Both threads are joined and the run thread is pinged before the final checks, so the veto has
  // been handled and its restart of the services is over.
  veto.join();
  node.join();
  EXPECT_TRUE(passEnded);
  run_->Ping();
  EXPECT_TRUE(edits);
  EXPECT_TRUE(Traced("EVENT - Device Remove Failed"));
  EXPECT_TRUE(AllRunning({kAgent, kDiscovery, kWarden, kMonitor, kSnmp}));
}

}  // namespace
