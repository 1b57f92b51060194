// The adapter scans over a lab of every watched and unwatched kind.
#include <set>

#include "PlugwatchTestSupport.h"
#include "plat/devinventory.h"
#include "simhw/Cna.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "simhw/RequestLog.h"

namespace {

using namespace pwtest;
using simhw::FunctionKind;

// One row of a scan result, the device path and the kind, so that the expected list and the
// module's own entries can be compared as plain values.
struct Expected {
  std::string path;
  uint32_t kind;
};

// A test lays its own lab and then creates run_, so the lab is in place before the monitor scans
// for the first time.
class ScanTest : public PlugwatchTest {
 protected:
  void SetUp() override {
    PlugwatchTest::SetUp();
    InstallDummy("Korvat HBA Management");
    InitServiceModule(module_);
  }
  void TearDown() override {
    // The run works on module_, so it ends here, before the base class tears down what the test
    // ran on.
    run_.reset();
    PlugwatchTest::TearDown();
  }

  // FC on kvtstor and kvtfc, FCoE on gnfcoe and on kvtfcoe at 0xE268, eFC
  // on khapi, NICs at 0xE220 and 0xE228; not watched: kvtfcoe at 0xE228,
  // iSCSI, the converged NIC 0x0720, a NIC whose driver did not load.
  static simhw::Lab MixedLab() {
    // Order matters: each b.function(0, ...) edit follows directly on the adapter it is meant for.
    // The "fc" and "efc" adapters share device id 0xE200 and differ only in the driver, so the
    // driver decides their kind.
    simhw::LabBuilder b;
    b.fcAdapter("stor", 0xF100, 1);
    b.fcAdapter("fc", 0xE200, 1);
    b.convergedAdapter("gnfcoe", 1);
    b.convergedAdapter("fcoe268", 1);
    b.function(0, FunctionKind::Fcoe).driver = "kvtfcoe";
    b.function(0, FunctionKind::Fcoe).ids.deviceId = 0xE268;
    b.convergedAdapter("fcoe228", 1);
    b.function(0, FunctionKind::Fcoe).driver = "kvtfcoe";
    b.function(0, FunctionKind::Fcoe).ids.deviceId = 0xE228;
    b.fcAdapter("efc", 0xE200, 1);
    b.function(0, FunctionKind::Fc).driver = "khapi";
    simhw::cna::flashObjectAdapter(b, "nic220", 1, 0xE220);
    simhw::cna::flashObjectAdapter(b, "nic228", 1, 0xE228);
    simhw::cna::flashObjectAdapter(b, "nicdown", 1, 0xE220);
    b.function(0, FunctionKind::Nic).driverLoaded = false;
    return b.build();
  }
  // Looks only at the adapter's first port and gives "" when nothing matches. A function with
  // scsiPort 3 gives \\.\Scsi3: as its path.
  static std::string ScsiPath(const simhw::Lab& lab, const std::string& adapter, FunctionKind kind) {
    for (const auto& a : lab.adapters)
      if (a.id == adapter)
        for (const auto& f : a.ports[0].functions)
          if (f.kind == kind) return "\\\\.\\Scsi" + std::to_string(f.scsiPort) + ":";
    return "";
  }
  // Takes the first function of the first port without checking its kind, so it suits only
  // adapters whose NIC function comes first.
  static std::string NicPath(const simhw::Lab& lab, const std::string& adapter) {
    for (const auto& a : lab.adapters)
      if (a.id == adapter) return "\\\\.\\" + a.ports[0].functions[0].interfaceGuid;
    return "";
  }
  std::vector<Expected> Watched() {
    std::vector<Expected> out;
    for (const auto& a : module_.Adapters()) out.push_back({a->devicePath, a->kind});
    return out;
  }

  // Members are destroyed in reverse order: clock_ must outlive scoped_, which is built from it,
  // and module_ must outlive run_.
  plat::FakeClock clock_{plat::FakeClock::Mode::Manual};
  plat::ScopedClock scoped_{clock_};
  CServiceModule module_;
  std::unique_ptr<MonitorRun> run_;
};

// EXPECT_EQ on two vectors of Expected needs this operator, and PrintTo makes a mismatch readable.
bool operator==(const Expected& a, const Expected& b) { return a.path == b.path && a.kind == b.kind; }
void PrintTo(const Expected& e, std::ostream* os) { *os << e.path << " kind " << e.kind; }

TEST_F(ScanTest, TheStartScanWatchesExactlyTheManagedPortsAndNicFunctions) {
  const simhw::Lab lab = MixedLab();
  simhw::prepareRoot(lab);
  // The paths below come from the lab as laid out, read back from the host, and not from the one
  // the builder returned.
  const simhw::Lab laid = simhw::currentLab();
  run_ = std::make_unique<MonitorRun>(module_);
  // Seven entries from nine adapters: "fcoe228" and "nicdown" must not appear. EXPECT_EQ compares
  // whole lists, so an extra entry fails the test just as a missing one does.
  const std::vector<Expected> expected = {
      {ScsiPath(laid, "stor", FunctionKind::Fc), plugwatch::kKindFc},
      {ScsiPath(laid, "fc", FunctionKind::Fc), plugwatch::kKindFc},
      {ScsiPath(laid, "gnfcoe", FunctionKind::Fcoe), plugwatch::kKindFcoe},
      {ScsiPath(laid, "fcoe268", FunctionKind::Fcoe), plugwatch::kKindFcoe},
      {ScsiPath(laid, "efc", FunctionKind::Fc), plugwatch::kKindEfc},
      {NicPath(laid, "nic220"), plugwatch::kKindNic},
      {NicPath(laid, "nic228"), plugwatch::kKindNic},
  };
  // Both lists are sorted by path because the order in which the scan finds adapters is not part
  // of the check.
  std::vector<Expected> watched = Watched();
  auto byPath = [](const Expected& a, const Expected& b) { return a.path < b.path; };
  std::vector<Expected> sortedExpected = expected;
  std::sort(watched.begin(), watched.end(), byPath);
  std::sort(sortedExpected.begin(), sortedExpected.end(), byPath);
  EXPECT_EQ(watched, sortedExpected);

  // Only kvtfcoe ports were asked for their adapter's device id.
  std::set<std::string> asked;
  // "fcoe228" is asked too although it is not watched: its driver alone does not rule it out. The
  // set drops repeats, so the number of requests per port is not checked.
  for (const auto& r : simhw::requestsWithCode(0x80010100)) asked.insert(r.device);
  EXPECT_EQ(asked, (std::set<std::string>{ScsiPath(laid, "fcoe268", FunctionKind::Fcoe),
                                          ScsiPath(laid, "fcoe228", FunctionKind::Fcoe)}));
  // This has to come before the verbose rescan, which traces this very line.
  EXPECT_FALSE(Traced("Adapter '" + expected[0].path + "' already registered"));  // not in the start scan

  // A verbose rescan adds nothing and says so for each entry.
  int out = 0;
  {
    std::lock_guard<core::CKvtThreadLock> lock(module_.DeviceChangeLock());
    EXPECT_EQ(module_.ScanStorageAdapters(1, &out), 0);
  }
  EXPECT_EQ(out, 0);
  EXPECT_EQ(Watched().size(), expected.size());
  for (const Expected& e : expected) EXPECT_TRUE(Traced("Adapter '" + e.path + "' already registered")) << e.path;

  // After closing everything a scan watches every adapter again.
  {
    std::lock_guard<core::CKvtThreadLock> lock(module_.DeviceChangeLock());
    module_.CloseAllAdapters();
    EXPECT_TRUE(module_.Adapters().empty());
    // The result is 1 although seven entries are added, so it tells that something was added and
    // is not a count. out is still 0 from the rescan, so the 1 checked below was set by this scan.
    EXPECT_EQ(module_.ScanStorageAdapters(0, &out), 1);
  }
  EXPECT_EQ(Watched().size(), expected.size());
  EXPECT_EQ(out, 1);  // NIC and eFC entries are new again
}

// add puts one adapter into a builder of its own; outFlag is the value the scan must leave in out
// for that kind.
struct NewAdapterCase {
  const char* name;
  std::function<void(simhw::LabBuilder&)> add;
  int outFlag;
};
void PrintTo(const NewAdapterCase& c, std::ostream* os) { *os << c.name; }

class NewAdapterTest : public ScanTest, public ::testing::WithParamInterface<NewAdapterCase> {};

TEST_P(NewAdapterTest, OnlyNewNicAndEfcEntriesSetTheOutFlag) {
  simhw::LabBuilder b;
  // The first scan finds this one adapter, which is why the test ends with two entries.
  b.fcAdapter("fc0", 0xE200, 1);
  simhw::prepareRoot(b.build());
  run_ = std::make_unique<MonitorRun>(module_);
  simhw::Lab lab = simhw::currentLab();
  simhw::LabBuilder extra;
  GetParam().add(extra);
  // The second builder knows nothing of "fc0", so values it gave out could repeat those already in
  // the lab. The adapter therefore moves to another bus, and its serial, port numbers, names and
  // addresses are blanked before it joins.
  simhw::Adapter a = extra.build().adapters[0];
  a.bus = 0x30;
  a.serial.clear();
  for (auto& p : a.ports)
    for (auto& f : p.functions) f.scsiPort = -1, f.fc.wwpn = {}, f.fc.wwnn = {}, f.interfaceGuid.clear(), f.mac = {};
  lab.adapters.push_back(a);
  simhw::changeLab(lab);
  int out = 0;
  // Held to the end of the test body, so the entry count is read under the lock too; it is
  // released before TearDown ends the run.
  std::lock_guard<core::CKvtThreadLock> lock(module_.DeviceChangeLock());
  // The result is 1 for all four kinds; only out tells them apart.
  EXPECT_EQ(module_.ScanStorageAdapters(1, &out), 1);
  EXPECT_EQ(out, GetParam().outFlag);
  EXPECT_EQ(module_.Adapters().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NewAdapterTest,
    ::testing::Values(NewAdapterCase{"fc", [](simhw::LabBuilder& b) { b.fcAdapter("new", 0xE200, 1); }, 0},
                      NewAdapterCase{"fcoe",
                                     [](simhw::LabBuilder& b) {
                                       b.convergedAdapter("new", 1);
                                       b.function(0, FunctionKind::Fcoe).driver = "kvtfcoe";
                                       // A second device id that counts as watched under kvtfcoe,
                                       // beside the 0xE268 of the mixed lab.
                                       b.function(0, FunctionKind::Fcoe).ids.deviceId = 0xE260;
                                     },
                                     0},
                      NewAdapterCase{"efc",
                                     [](simhw::LabBuilder& b) {
                                       b.fcAdapter("new", 0xE200, 1);
                                       // Apart from the driver this is the "fc" case, yet the flag
                                       // changes from 0 to 1.
                                       b.function(0, FunctionKind::Fc).driver = "khapi";
                                     },
                                     1},
                      NewAdapterCase{"nic", [](simhw::LabBuilder& b) { simhw::cna::flashObjectAdapter(b, "new", 1, 0xE228); },
                                     1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanTest, TheControlDeviceOpensOnlyWhileClosed) {
  simhw::prepareRoot(simhw::LabBuilder().fcAdapter("fc0", 0xE200, 1).build());
  run_ = std::make_unique<MonitorRun>(module_);
  ASSERT_NE(module_.ControlDevice(), nullptr);
  // The control device is already open here, so the message is answered with 1 but must not lead
  // to another open, which the missing trace line shows.
  EXPECT_EQ(plat::win::sendMessage(module_.DeviceWindow(), plat::win::kWmDeviceChange, plat::devnotify::kDevNodesChanged, 0),
            1);
  EXPECT_FALSE(Traced("EVENT - Device Node Change (KVTPLUS Driver)"));
  // Stopped by hand so that the closed device and the closing traces can be checked; TearDown
  // destroys the stopped run afterwards.
  run_->Stop();
  EXPECT_EQ(module_.ControlDevice(), nullptr);
  EXPECT_TRUE(Traced("Unregistering KVT Plus driver"));
  EXPECT_TRUE(Traced("Closing all adapters"));
}

}  // namespace
