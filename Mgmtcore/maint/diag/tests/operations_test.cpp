// The bodies behind the local diagnostic operations, end to end through the
// process's diagnostics manager and the simulated adapters.
#include <cstring>
#include <functional>
#include <thread>

#include "DiagLab.h"
#include "access/BootBiosPrograms.h"
#include "access/ZdlCalls.h"
#include "core/HbaSemaphores.h"
#include "maint/diag/DiagBodies.h"
#include "maint/diag/DiagOperations.h"
#include "plat/bytes.h"
#include "plat/clock.h"

namespace {

using namespace diag;

using diagtest::kNewer;
using diagtest::kOlder;
using diagtest::kTarget;

class OperationsTest : public diagtest::DiagLab {
 protected:
  void SetUp() override {
    simhw::LabBuilder b;
    b.fcAdapter("older", 0xF100, 1).fcAdapter("newer", 0xE200, 1);
    // Its D_Port test finds CRC errors on the link.
    b.function(0, simhw::FunctionKind::Fc).fc.dport.linkTraffic = simhw::PhaseResult::Failed;
    b.fcAdapter("target", 0xE200, 1);
    b.function(0, simhw::FunctionKind::Fc).driverInfo.typeCode = boards::kDriverTypeComstar;
    Start(b.build());
    simhw::clearRequestLog();
  }
  void State(int32_t board, const std::function<void(nlohmann::json&)>& fn) {
    ASSERT_TRUE(simhw::updateBoardState(ScsiPortOf(board), fn));
  }
  // The device requests a board received since the log was cleared.
  std::vector<simhw::LoggedRequest> Requests(int32_t board) {
    std::vector<simhw::LoggedRequest> out;
    for (const auto& q : simhw::readRequestLog())
      if (q.device == DeviceOf(board)) out.push_back(q);
    return out;
  }
  RM_DiagResults Wait(int32_t board, uint32_t id) {
    RM_DiagResults r{};
    EXPECT_EQ(WaitForResults(Diagnostics(), WwnOf(board), id, &r), 0u);
    WaitUntilIdle(Diagnostics(), WwnOf(board));
    Diagnostics().GetResults(WwnOf(board).data(), id, &r);  // as its worker left it
    return r;
  }
  // The D_Port record once the start has run.
  RM_DiagResultsDPort WaitDPort(int32_t board, uint32_t id) {
    RM_DiagResults r = Wait(board, id);
    EXPECT_EQ(r.State, kStateFinished);
    RM_DiagResultsDPort d{};
    Diagnostics().GetResultsDPort(WwnOf(board).data(), id, &d);
    return d;
  }

  plat::FakeClock clock_;
  plat::ScopedClock scoped_{clock_};
};

// ---- feature gates -------------------------------------------------------------------

TEST_F(OperationsTest, TargetModeAdapterIsRefusedFirstByEveryGatedBody) {
  const auto w = WwnOf(kTarget);
  const uint8_t* wwn = w.data();
  uint32_t id = 0, state = 0;
  uint32_t map[129] = {};
  uint8_t registers[256] = {};
  const uint8_t to[8] = {0x20, 0, 0, 0, 0, 0, 0, 1};
  const std::vector<std::pair<const char*, std::function<uint32_t()>>> calls = {
      {"post", [&] { return _IntDiagRunPOST(wwn, &id); }},
      {"loopback", [&] { return _IntDiagLoopBackTestV3(wwn, 9, 1, 0, &id, 1, "AB"); }},
      {"pci", [&] { return _IntDiagPciLoopBackTest(wwn, 1, 0, &id); }},
      {"pciV2", [&] { return _IntDiagPciLoopBackTestV2(wwn, 1, 0, &id, 0, nullptr); }},
      {"echo", [&] { return _IntDiagEchoTest(wwn, to, 1, 0, &id); }},
      {"echoV2", [&] { return _IntDiagEchoTestV2(wwn, to, 1, 0, &id, 0, nullptr); }},
      {"beacon", [&] { return _IntDiagBeacon(wwn, kBeaconOn); }},
      {"beaconState", [&] { return _IntDiagBeaconState(wwn, &state); }},
      {"loopMap", [&] { return _IntDiagGetLoopMap(wwn, map); }},
      {"pciRegisters", [&] { return _IntDiagReadPCIRegisters(wwn, 0, registers, 256); }},
      {"pciRegistersV2", [&] { return _IntDiagReadPCIRegistersV2(wwn, 0, registers, 256); }},
  };
  for (const auto& [name, call] : calls) EXPECT_EQ(call(), 9u) << name;
  RM_DiagResults r{};
  EXPECT_EQ(Diagnostics().GetResults(wwn, MakeDiagId(wwn, 0), &r), 61u);  // nothing was queued
}

TEST_F(OperationsTest, FeaturesTheAdapterLacksAreRefused) {
  const auto w = WwnOf(kNewer);
  uint32_t id = 0;
  // The converged loopback kinds on a Fibre Channel board.
  for (uint32_t kind : {2u, 3u, 4u}) EXPECT_EQ(_IntDiagLoopBackTestV3(w.data(), kind, 1, 0, &id, 0, nullptr), 251u);
  RM_DiagResults r{};
  EXPECT_EQ(Diagnostics().GetResults(w.data(), MakeDiagId(w.data(), 0), &r), 61u);  // nothing was queued
}

// A kind outside the table is not checked and runs as an external loopback.
TEST_F(OperationsTest, UnknownLoopbackKindRunsExternal) {
  const auto w = WwnOf(kOlder);
  uint32_t id = 0;
  ASSERT_EQ(_IntDiagLoopBackTestV3(w.data(), 7, 2, 0, &id, 0, nullptr), 0u);
  const RM_DiagResults r = Wait(kOlder, id);
  EXPECT_EQ(r.Test, kTestLoopback);
  EXPECT_EQ(r.CompletedCycles, 2u);
  for (const auto& q : simhw::readRequestLog())
    if (q.fields.contains("command") && q.fields["command"] == 0x05) { EXPECT_EQ(q.fields["word2"], 4); }
}

// ---- tests through the manager ---------------------------------------------------------

TEST_F(OperationsTest, PostRunsOnAWorkerAndReportsItsTime) {
  const auto w = WwnOf(kOlder);
  uint32_t id = 0;
  ASSERT_EQ(_IntDiagRunPOST(w.data(), &id), 0u);
  EXPECT_EQ(id, MakeDiagId(w.data(), 0));
  const RM_DiagResults r = Wait(kOlder, id);
  EXPECT_EQ(r.Test, kTestPost);
  EXPECT_EQ(r.State, kStateFinished);
  EXPECT_EQ(r.DiagStatus, 0u);
  EXPECT_GE(r.TimeToExecute, 1000u);  // the pause between offline and warm start
  uint32_t level = 0;
  EXPECT_EQ(_IntGetDiagState(w.data(), &level), 0u);
  EXPECT_EQ(level, 4u);
  EXPECT_TRUE(SemaphoreFree(kOlder));
}

// The library's last exit stops the manager, and its next start may find
// other boards (one swapped meanwhile): the first use after the stop
// learns them, and an adapter still there keeps its results.
TEST_F(OperationsTest, AStopLearnsTheBoardsOfTheNextStart) {
  CKvtDiagnostics m;
  const auto older = WwnOf(kOlder), target = WwnOf(kTarget);
  uint32_t before = 0;
  ASSERT_EQ(m.StartPOST(older.data(), &before), 0u);
  RM_DiagResults r{};
  ASSERT_EQ(WaitForResults(m, older, before, &r), 0u);
  WaitUntilIdle(m, older);
  m.Stop();
  modeltest::StopModel();

  simhw::LabBuilder b;
  b.fcAdapter("older", 0xF100, 1).fcAdapter("newer", 0xE200, 1).fcAdapter("swapped", 0xE200, 1);
  b.function(0, simhw::FunctionKind::Fc).fc.wwpn = {0x10, 0x00, 0x00, 0x1f, 0x2b, 0x0e, 0x00, 0x01};
  Start(b.build());
  const auto swapped = WwnOf(kTarget);
  ASSERT_NE(swapped, target);
  uint32_t id = 0, level = 0;
  EXPECT_EQ(m.GetDiagLevel(swapped.data(), &level), 0u) << "a board of the new start";
  EXPECT_EQ(m.StartPOST(target.data(), &id), 190u) << "a board that went";
  EXPECT_EQ(m.GetResults(older.data(), before, &r), 0u);
  EXPECT_EQ(r.State, kStateFinished);
  EXPECT_EQ(r.Test, kTestPost);
  ASSERT_EQ(m.StartPOST(swapped.data(), &id), 0u);
  EXPECT_EQ(WaitForResults(m, swapped, id, &r), 0u);
  WaitUntilIdle(m, swapped);
}

TEST_F(OperationsTest, OverheatedPostEndsWith11) {
  State(kOlder, [](nlohmann::json& s) { s["postResult"] = "overheat"; });
  const auto w = WwnOf(kOlder);
  uint32_t id = 0;
  ASSERT_EQ(_IntDiagRunPOST(w.data(), &id), 0u);
  EXPECT_EQ(Wait(kOlder, id).DiagStatus, 11u);
}

TEST_F(OperationsTest, CancelOfAnInfinitePciLoopback) {
  const auto w = WwnOf(kNewer);
  uint32_t id = 0;
  // Each transfer takes a moment of the clock; the cancel lands while one runs.
  simhw::faults::onMailbox(DeviceOf(kNewer), 0x84, std::vector<uint32_t>(5, 0), 10);
  int advances = 0;
  const uint64_t hook = plat::onClockAdvance([&] {
    if (++advances == 3) Diagnostics().CancelTest(w.data(), id);
  });
  ASSERT_EQ(_IntDiagPciLoopBackTestV2(w.data(), 0xFFFFFFFFu, 0, &id, 1, nullptr), 0u);
  // Asked to cancel, the test reads 0 with state 4 until its routine returns.
  RM_DiagResults r{};
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((Diagnostics().GetResults(w.data(), id, &r) == 60 || r.State == kStateCanceling) &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  plat::removeClockAdvance(hook);
  EXPECT_EQ(r.State, kStateCancelled);
  EXPECT_EQ(r.CompletedCycles, 3u);
}

// ---- beacon and the semaphore -------------------------------------------------------------

TEST_F(OperationsTest, BeaconThroughTheManager) {
  for (int32_t board : {kOlder, kNewer}) {
    const auto w = WwnOf(board);
    uint32_t state = 0;
    EXPECT_EQ(_IntDiagBeacon(w.data(), kBeaconOn), 0u);
    EXPECT_EQ(_IntDiagBeaconState(w.data(), &state), 0u);
    EXPECT_EQ(state, kBeaconOn);
    EXPECT_TRUE(SemaphoreFree(board));
  }
}

TEST_F(OperationsTest, BeaconRefusals) {
  const auto w = WwnOf(kNewer);
  uint32_t state = 0;
  // Overheated: 231, and the semaphore is given back.
  simhw::faults::onMailbox(DeviceOf(kNewer), 0x17, {0xFA});
  EXPECT_EQ(_IntDiagBeacon(w.data(), kBeaconOn), 231u);
  EXPECT_TRUE(SemaphoreFree(kNewer));
  // Another holder of the port's semaphore: 64 once its wait runs out.
  std::atomic<bool> held{false}, done{false};
  std::thread holder([&] {
    core::acquireHbaSemaphore(w.data());
    held = true;
    while (!done) std::this_thread::yield();
    core::releaseHbaSemaphore(w.data());
  });
  while (!held) std::this_thread::yield();
  EXPECT_EQ(_IntDiagBeaconState(w.data(), &state), 64u);
  done = true;
  holder.join();
  EXPECT_TRUE(SemaphoreFree(kNewer));
  const uint8_t unknown[8] = {0x10, 0, 0, 0, 0, 9, 9, 9};
  EXPECT_EQ(_IntDiagBeacon(unknown, kBeaconOn), 190u);
}

// ---- the synchronous reads and the manager's refusals -------------------------------------

// While a test of the adapter runs, every synchronous read answers 60; once
// it ends they read again. The cancel lands as soon as the worker holds
// the test: it is never lost to the routine's start.
TEST_F(OperationsTest, ReadsWaitForTheAdaptersRunningTest) {
  const auto w = WwnOf(kOlder);
  uint8_t registers[316] = {};
  uint32_t map[129] = {}, state = 0;
  const std::vector<std::pair<const char*, std::function<uint32_t()>>> reads = {
      {"pciRegisters", [&] { return _IntDiagReadPCIRegisters(w.data(), 0, registers, 256); }},
      {"pciRegistersV2", [&] { return _IntDiagReadPCIRegistersV2(w.data(), 0, registers, 316); }},
      {"loopMap", [&] { return _IntDiagGetLoopMap(w.data(), map); }},
      {"beaconState", [&] { return _IntDiagBeaconState(w.data(), &state); }},
  };
  uint32_t id = 0;
  ASSERT_EQ(_IntDiagPciLoopBackTestV2(w.data(), 0xFFFFFFFFu, 0, &id, 1, nullptr), 0u);
  CKvtAdapterDiagnostic* adapter = Diagnostics().FindAdapter(w.data());
  ASSERT_NE(adapter, nullptr);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!adapter->IsRunning() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  ASSERT_TRUE(adapter->IsRunning());
  for (const auto& [name, read] : reads) EXPECT_EQ(read(), 60u) << name;
  ASSERT_EQ(Diagnostics().CancelTest(w.data(), id), 0u);
  EXPECT_EQ(Wait(kOlder, id).State, kStateCancelled);
  for (const auto& [name, read] : reads) EXPECT_EQ(read(), 0u) << name;
  EXPECT_TRUE(SemaphoreFree(kOlder));
}

// Every synchronous operation that works under the port's semaphore, by
// board (the older board reads the register bytes, the newer one the
// parsed configuration space).
struct SyncCall {
  const char* name;
  int32_t board;
  std::function<uint32_t(const uint8_t* wwn)> call;
};
std::vector<SyncCall> SyncCalls() {
  static uint8_t registers[400];
  static uint32_t map[129];
  static uint8_t wakeup[kWakeupParamsBytes];
  static std::vector<uint8_t> loadList(4 + 20 * kLoadListEntryBytes);
  static uint32_t state;
  return {
      {"beacon", kOlder, [](const uint8_t* w) { return _IntDiagBeacon(w, kBeaconOn); }},
      {"beaconState", kOlder, [](const uint8_t* w) { return _IntDiagBeaconState(w, &state); }},
      {"loopMap", kOlder, [](const uint8_t* w) { return _IntDiagGetLoopMap(w, map); }},
      {"wakeup", kOlder, [](const uint8_t* w) { return _IntDiagGetWakeupParams(w, wakeup); }},
      {"loadList", kOlder, [](const uint8_t* w) { return _IntDiagGetLoadListParams(w, loadList.data()); }},
      {"pciRegisters", kOlder, [](const uint8_t* w) { return _IntDiagReadPCIRegisters(w, 0, registers, 256); }},
      {"pciRegistersV2", kOlder, [](const uint8_t* w) { return _IntDiagReadPCIRegistersV2(w, 0, registers, 316); }},
      {"configSpace", kNewer, [](const uint8_t* w) { return _IntDiagReadPCIRegistersV2(w, 0, registers, 256); }},
      {"beaconSli4", kNewer, [](const uint8_t* w) { return _IntDiagBeacon(w, kBeaconOn); }},
  };
}

// The port's semaphore held by another process: each synchronous operation
// answers 64 and asks nothing of the adapter; a test started meanwhile
// waits in its queue and runs once the port is free.
TEST_F(OperationsTest, APortAnotherProcessHolds) {
  for (int32_t board : {kOlder, kNewer}) {
    const auto w = WwnOf(board);
    for (const SyncCall& c : SyncCalls())
      if (c.board == board) c.call(w.data());  // the feature and adapter records are read once
    diagtest::PortHolder holder(w);
    ASSERT_TRUE(holder.holding());
    simhw::clearRequestLog();
    for (const SyncCall& c : SyncCalls()) {
      if (c.board != board) continue;
      EXPECT_EQ(c.call(w.data()), 64u) << c.name;
      EXPECT_TRUE(Requests(board).empty()) << c.name << ": " << Requests(board).front().name;
      simhw::clearRequestLog();
    }
    uint32_t id = 0;
    ASSERT_EQ(_IntDiagPciLoopBackTestV2(w.data(), 2, 0, &id, 0, nullptr), 0u);
    RM_DiagResults r{};
    EXPECT_EQ(Diagnostics().GetResults(w.data(), id, &r), 60u);
    EXPECT_EQ(r.State, kStateQueued);
    EXPECT_TRUE(holder.Release()) << "the helper held the port throughout";
    r = Wait(board, id);
    EXPECT_EQ(r.State, kStateFinished);
    EXPECT_EQ(r.CompletedCycles, 2u);
  }
}

// A failure once the semaphore is taken (an overheated adapter, a failed
// read or mailbox) always gives it back.
TEST_F(OperationsTest, FailuresUnderTheSemaphoreGiveItBack) {
  for (const SyncCall& c : SyncCalls()) c.call(WwnOf(c.board).data());  // records read once
  for (const SyncCall& c : SyncCalls()) {
    const auto w = WwnOf(c.board);
    simhw::faults::onMailbox(DeviceOf(c.board), 0x17, {0xFA});
    // The first register read does not look at the temperature.
    EXPECT_EQ(c.call(w.data()), std::string(c.name) == "pciRegisters" ? 0u : 231u) << c.name;
    EXPECT_TRUE(SemaphoreFree(c.board)) << c.name;
    simhw::faults::clear();
  }
  kvtaccess::ZdlEntries().ReadPciCfg = [](uint32_t, uint8_t*, uint32_t, uint32_t) { return 1; };
  for (const SyncCall& c : SyncCalls()) {
    if (std::string(c.name).rfind("pci", 0) != 0 && std::string(c.name) != "configSpace") continue;
    EXPECT_EQ(c.call(WwnOf(c.board).data()), 1u) << c.name;
    EXPECT_TRUE(SemaphoreFree(c.board)) << c.name;
  }
  kvtaccess::ResetZdlEntryPoints();
  simhw::faults::onMailbox(DeviceOf(kOlder), 0x2A, {0xFC});
  EXPECT_EQ(_IntDiagBeacon(WwnOf(kOlder).data(), kBeaconOn), 148u);
  EXPECT_TRUE(SemaphoreFree(kOlder));
}

// A board whose driver does not allow diagnostics: the PCI register and
// beacon reads say 63, the loop map and wakeup parameters 251.
TEST_F(OperationsTest, ReadsOfAnAdapterWithoutDiagnostics) {
  simhw::faults::driverInfoVersion(ScsiPortOf(kOlder), 4);
  simhw::faults::featureBits(ScsiPortOf(kOlder), 0);
  const auto w = WwnOf(kOlder);
  ASSERT_NE(Diagnostics().FindAdapter(w.data()), nullptr);
  ASSERT_FALSE(Diagnostics().FindAdapter(w.data())->enabled());
  uint8_t registers[256] = {};
  uint32_t map[129] = {}, state = 0;
  uint8_t wakeup[kWakeupParamsBytes] = {};
  struct Row {
    const char* name;
    std::function<uint32_t()> read;
    uint32_t expected;
  };
  const Row rows[] = {
      {"pciRegisters", [&] { return _IntDiagReadPCIRegisters(w.data(), 0, registers, 256); }, 63},
      {"pciRegistersV2", [&] { return _IntDiagReadPCIRegistersV2(w.data(), 0, registers, 256); }, 63},
      {"beaconState", [&] { return _IntDiagBeaconState(w.data(), &state); }, 63},
      {"loopMap", [&] { return _IntDiagGetLoopMap(w.data(), map); }, 251},
      {"wakeup", [&] { return _IntDiagGetWakeupParams(w.data(), wakeup); }, 251},
  };
  for (const Row& r : rows) EXPECT_EQ(r.read(), r.expected) << r.name;
  // The other board still reads.
  EXPECT_EQ(_IntDiagReadPCIRegisters(WwnOf(kNewer).data(), 0, registers, 256), 0u);
}

TEST_F(OperationsTest, ReadsOfAnAdapterTheManagerDoesNotHold) {
  const uint8_t unknown[8] = {0x10, 0, 0, 0, 0, 9, 9, 9};
  uint8_t registers[256] = {};
  uint32_t map[129] = {};
  EXPECT_EQ(_IntDiagReadPCIRegisters(unknown, 0, registers, 256), 190u);
  EXPECT_EQ(_IntDiagReadPCIRegistersV2(unknown, 0, registers, 256), 190u);
  EXPECT_EQ(_IntDiagGetLoopMap(unknown, map), 190u);
  EXPECT_EQ(map[0], 0u);
}

// The register bytes land in the caller's buffer and never past the length
// it gave, whatever size the board's class reads (316 bytes for the older
// board's class): a remote caller's length comes from the wire.
TEST_F(OperationsTest, RegisterReadsStayInsideTheCallersLength) {
  const auto w = WwnOf(kOlder);
  std::vector<uint8_t> direct(316, 0);
  ASSERT_EQ(kvtaccess::ZdlReadPciCfg(static_cast<uint32_t>(kOlder), direct.data(), 0, 316), 0);
  struct Read {
    const char* name;
    uint32_t (*read)(const uint8_t*, int32_t, uint8_t*, int32_t);
  };
  for (const Read& r : {Read{"v1", _IntDiagReadPCIRegisters}, Read{"v2", _IntDiagReadPCIRegistersV2}}) {
    for (int32_t length : {64, 256, 260, 300, 316, 400}) {
      constexpr size_t kGuard = 32;
      std::vector<uint8_t> buffer(static_cast<size_t>(length) + kGuard, 0xEE);
      ASSERT_EQ(r.read(w.data(), 0, buffer.data(), length), 0u) << r.name << " " << length;
      const auto filled = static_cast<long>(std::min<int32_t>(length, 316));
      EXPECT_TRUE(std::equal(direct.begin(), direct.begin() + filled, buffer.begin())) << r.name << " " << length;
      EXPECT_EQ(std::count(buffer.begin() + length, buffer.end(), 0xEE), static_cast<long>(kGuard))
          << r.name << " " << length << ": written past the length";
    }
  }
  EXPECT_TRUE(SemaphoreFree(kOlder));
}

// ---- D_Port -------------------------------------------------------------------------------

// A transceiver page A0h with these names.
std::string PageA0(const std::string& vendor, const std::string& part, const std::string& vendorArea = "") {
  std::vector<uint8_t> p(256, 0);
  p[0] = 0x03;
  std::memset(&p[20], ' ', 76);  // the text fields, revision and serial number among them
  std::memcpy(&p[20], vendor.data(), std::min<size_t>(16, vendor.size()));
  std::memcpy(&p[40], part.data(), std::min<size_t>(16, part.size()));
  std::memcpy(&p[68], "KS0001", 6);
  std::memcpy(&p[96], vendorArea.data(), std::min<size_t>(32, vendorArea.size()));
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : p) {
    hex.push_back(digits[b >> 4]);
    hex.push_back(digits[b & 0xF]);
  }
  return hex;
}

struct DPortStartRow {
  const char* name;
  std::function<void(nlohmann::json&)> state;
  uint32_t recordState, result;
  friend void PrintTo(const DPortStartRow& r, std::ostream* os) { *os << r.name; }
};

class DPortStart : public OperationsTest, public ::testing::WithParamInterface<DPortStartRow> {};

TEST_P(DPortStart, Outcomes) {
  const DPortStartRow& row = GetParam();
  if (row.state) State(kNewer, row.state);
  const auto w = WwnOf(kNewer);
  uint32_t id = 0;
  ASSERT_EQ(_IntDiagDPortTest(w.data(), &id), 0u);
  const RM_DiagResultsDPort d = WaitDPort(kNewer, id);
  EXPECT_EQ(d.Words[1], row.recordState);
  EXPECT_EQ(d.Result, row.result);
  EXPECT_EQ(IsDiagBusy(kNewer, kBusyDPort), row.recordState == kDPortStarted);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DPortStart,
    ::testing::Values(
        DPortStartRow{"Qualified", nullptr, kDPortStarted, 0},
        DPortStartRow{"NoModule", [](nlohmann::json& s) { s["sfp"]["present"] = false; }, kDPortNotStarted, 13},
        DPortStartRow{"Unqualified",
                      [](nlohmann::json& s) { s["sfp"]["a0"] = PageA0("OTHER OPTICS", "XR-100"); }, kDPortNotStarted,
                      16},
        DPortStartRow{"CertifiedByMarker",
                      [](nlohmann::json& s) { s["sfp"]["a0"] = PageA0("ANY", "KVT-OEM-7", "Korvat-Certified"); },
                      kDPortStarted, 0},
        DPortStartRow{"PrefixWithoutMarker",
                      [](nlohmann::json& s) { s["sfp"]["a0"] = PageA0("ANY", "KVT-OEM-7", "nothing here"); },
                      kDPortNotStarted, 16},
        DPortStartRow{"BusyAdapterRefuses", [](nlohmann::json& s) { s["dport"]["startBusy"] = true; }, kDPortRefused,
                      0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OperationsTest, DPortStartSetsLinkDiagnosticsAndStartsTheTest) {
  const auto w = WwnOf(kNewer);
  uint32_t id = 0;
  ASSERT_EQ(_IntDiagDPortTest(w.data(), &id), 0u);
  WaitDPort(kNewer, id);
  // The last two D_Port commands: link diagnostics on, then the start.
  std::vector<std::string> sent;
  for (const auto& q : simhw::readRequestLog())
    if (q.fields.contains("subCommand") && q.fields["subCommand"].get<std::string>().rfind("FCOE_", 0) == 0)
      sent.push_back(q.fields["subCommand"].get<std::string>());
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(sent.end() - 2, sent.end()),
            (std::vector<std::string>{"FCOE_SET_LINK_DIAG_STATE", "FCOE_SET_DPORT_MODE"}));
  EXPECT_EQ(simhw::readBoardState(ScsiPortOf(kNewer))["linkDiagState"], 5);
  EXPECT_EQ(simhw::readBoardState(ScsiPortOf(kNewer))["dport"]["running"], true);
}

TEST_F(OperationsTest, DPortResultsEndTheModeAndClearTheBusyBit) {
  const auto w = WwnOf(kNewer);
  uint32_t id = 0;
  ASSERT_EQ(_IntDiagDPortTest(w.data(), &id), 0u);
  WaitDPort(kNewer, id);
  RM_DiagResultsDPort d{};
  EXPECT_EQ(_IntDPortGetResults(w.data(), id, &d), 0u);
  EXPECT_EQ(d.Result, 1u);
  EXPECT_EQ(d.StageCount, 3u);
  EXPECT_EQ(d.RoundTripLatency, 0x120u);
  EXPECT_EQ(d.Words[1], kDPortStarted);
  // Not const: a key the state lacks (no D_Port run) reads as null, where a
  // const read of a missing key is undefined.
  auto s = simhw::readBoardState(ScsiPortOf(kNewer));
  EXPECT_EQ(s["dport"]["running"], false);
  EXPECT_EQ(s["linkDiagState"], 4);
  EXPECT_FALSE(IsDiagBusy(kNewer, kBusyDPort));
  EXPECT_TRUE(SemaphoreFree(kNewer));
}

TEST_F(OperationsTest, DPortResultRefusals) {
  struct Row {
    const char* name;
    std::function<void(nlohmann::json&)> state;
    uint32_t expected;
  };
  const Row rows[] = {
      {"NoCable", [](nlohmann::json& s) { s["dport"]["noCable"] = true; }, 212},
      {"SwitchRefuses", [](nlohmann::json& s) { s["dport"]["refusal"] = {1, 0x1C}; }, 204},
      {"NoConnection", [](nlohmann::json& s) { s["dport"]["refusal"] = {1, 0xA7}; }, 15},
      {"StillRunning", [](nlohmann::json& s) { s["dport"]["refusal"] = {0x7E, 0}; }, 60},
  };
  const auto w = WwnOf(kNewer);
  for (const Row& row : rows) {
    simhw::updateBoardState(ScsiPortOf(kNewer), [](nlohmann::json& s) { s.erase("dport"); });
    uint32_t id = 0;
    ASSERT_EQ(_IntDiagDPortTest(w.data(), &id), 0u) << row.name;
    WaitDPort(kNewer, id);
    State(kNewer, row.state);
    RM_DiagResultsDPort d{};
    EXPECT_EQ(_IntDPortGetResults(w.data(), id, &d), row.expected) << row.name;
    EXPECT_TRUE(SemaphoreFree(kNewer)) << row.name;
    ClearDiagBusy(kNewer, kBusyDPort);
  }
}

TEST_F(OperationsTest, DPortResultsOfRefusedStarts) {
  const auto w = WwnOf(kNewer);
  State(kNewer, [](nlohmann::json& s) { s["sfp"]["present"] = false; });
  uint32_t id = 0;
  ASSERT_EQ(_IntDiagDPortTest(w.data(), &id), 0u);
  WaitDPort(kNewer, id);
  simhw::clearRequestLog();
  RM_DiagResultsDPort d{};
  EXPECT_EQ(_IntDPortGetResults(w.data(), id, &d), 13u);
  // An id the manager does not hold: nothing reaches the adapter.
  EXPECT_EQ(_IntDPortGetResults(w.data(), id + 1, &d), 61u);
  EXPECT_EQ(_IntDPortGetResults(WwnOf(kOlder).data(), id, &d), 61u);
  EXPECT_TRUE(simhw::readRequestLog().empty());
}

// The D_Port requests and adapter resets a board received.
std::vector<std::string> DPortRequests(const std::string& device) {
  std::vector<std::string> out;
  for (const auto& q : simhw::readRequestLog()) {
    if (q.device != device) continue;
    if (q.fields.contains("subCommand") && q.fields["subCommand"].get<std::string>().rfind("FCOE_", 0) == 0)
      out.push_back(q.fields["subCommand"].get<std::string>());
    if (q.code == 0x80000127) out.push_back("reset");
  }
  return out;
}

// A D_Port test queued behind a running test has not started: its results
// read 60 and the adapter is not asked; cancelled before it ran, there is
// nothing to collect either.
TEST_F(OperationsTest, DPortResultsOfATestThatNeverStartedLeaveTheAdapterAlone) {
  const auto w = WwnOf(kNewer);
  uint32_t blocker = 0, dport = 0;
  ASSERT_EQ(_IntDiagPciLoopBackTestV2(w.data(), 0xFFFFFFFFu, 0, &blocker, 1, nullptr), 0u);
  CKvtAdapterDiagnostic* adapter = Diagnostics().FindAdapter(w.data());
  ASSERT_NE(adapter, nullptr);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!adapter->IsRunning() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  ASSERT_TRUE(adapter->IsRunning());
  ASSERT_EQ(_IntDiagDPortTest(w.data(), &dport), 0u);
  simhw::clearRequestLog();
  RM_DiagResultsDPort d{};
  EXPECT_EQ(_IntDPortGetResults(w.data(), dport, &d), 60u);
  EXPECT_TRUE(DPortRequests(DeviceOf(kNewer)).empty());

  ASSERT_EQ(Diagnostics().CancelTest(w.data(), dport), 0u);
  ASSERT_EQ(Diagnostics().CancelTest(w.data(), blocker), 0u);
  EXPECT_EQ(Wait(kNewer, blocker).State, kStateCancelled);
  EXPECT_EQ(_IntDPortGetResults(w.data(), dport, &d), 0u);
  EXPECT_EQ(d.Words[1], kDPortCancelled);
  EXPECT_EQ(d.Result, 0u);
  EXPECT_EQ(d.StageCount, 0u);
  EXPECT_TRUE(DPortRequests(DeviceOf(kNewer)).empty());
  EXPECT_FALSE(IsDiagBusy(kNewer, kBusyDPort));
  EXPECT_TRUE(SemaphoreFree(kNewer));
}

// Results read while the start itself runs (held in its first adapter
// command on a clock nobody moves): 60, and the read asks nothing of the
// adapter.
TEST_F(OperationsTest, DPortResultsWhileTheStartRuns) {
  const auto w = WwnOf(kNewer);
  clock_.setMode(plat::FakeClock::Mode::Manual);  // before any thread waits on it
  uint32_t id = 0;
  {
    diagtest::PortHolder holder(w);  // keeps the start queued until its command is held
    ASSERT_TRUE(holder.holding());
    ASSERT_EQ(_IntDiagDPortTest(w.data(), &id), 0u);
    simhw::faults::onMailbox(DeviceOf(kNewer), 0x9B, {0}, 1000);
  }
  RM_DiagResultsDPort d{};
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Diagnostics().GetResultsDPort(w.data(), id, &d) != 61 && d.Words[1] != kDPortStarting &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  ASSERT_EQ(d.Words[1], kDPortStarting);
  simhw::clearRequestLog();
  EXPECT_EQ(_IntDPortGetResults(w.data(), id, &d), 60u);
  EXPECT_EQ(d.Words[1], kDPortStarting);
  for (const std::string& sent : DPortRequests(DeviceOf(kNewer))) {
    EXPECT_NE(sent, "FCOE_GET_DPORT_RESULTS");
    EXPECT_NE(sent, "reset");
  }
  // The start may show "starting" before its command is in its wait: moved
  // earlier, the clock would leave that wait's end a second ahead for good.
  const auto held = [&] {
    const uint64_t end = clock_.tickMs() + 1000;
    for (uint64_t deadline : clock_.waitDeadlines())
      if (deadline == end) return true;
    return false;
  };
  while (!held() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  ASSERT_TRUE(held()) << "the start's command waits on the clock";
  clock_.advance(1000);
  EXPECT_EQ(WaitDPort(kNewer, id).Words[1], kDPortStarted);
}

// A cancel of a started test stops it on the adapter; collecting its
// results then resets the adapter and reads "cancelled".
TEST_F(OperationsTest, CancelOfAStartedDPortTest) {
  const auto w = WwnOf(kNewer);
  uint32_t id = 0;
  ASSERT_EQ(_IntDiagDPortTest(w.data(), &id), 0u);
  ASSERT_EQ(WaitDPort(kNewer, id).Words[1], kDPortStarted);
  simhw::clearRequestLog();
  EXPECT_EQ(Diagnostics().CancelTest(w.data(), id), 0u);
  EXPECT_EQ(DPortRequests(DeviceOf(kNewer)), (std::vector<std::string>{"FCOE_SET_DPORT_MODE"}));
  EXPECT_EQ(simhw::readBoardState(ScsiPortOf(kNewer))["dport"]["running"], false);
  RM_DiagResultsDPort d{};
  EXPECT_EQ(Diagnostics().GetResultsDPort(w.data(), id, &d), 0u);
  EXPECT_EQ(d.Words[1], kDPortCanceling);
  simhw::clearRequestLog();
  EXPECT_EQ(_IntDPortGetResults(w.data(), id, &d), 0u);
  EXPECT_EQ(d.Words[1], kDPortCancelled);
  const auto sent = DPortRequests(DeviceOf(kNewer));
  EXPECT_NE(std::find(sent.begin(), sent.end(), "reset"), sent.end());
  EXPECT_FALSE(IsDiagBusy(kNewer, kBusyDPort));
  EXPECT_TRUE(SemaphoreFree(kNewer));
}

TEST_F(OperationsTest, DynamicDPortOnRefusesTheTest) {
  State(kNewer, [](nlohmann::json& s) { s["dport"]["enabled"] = true; });
  uint32_t value = 0;
  if (core::_IntGetHBAFeature(WwnOf(kNewer).data(), 458, &value) != 0 || value != 1)
    GTEST_SKIP() << "the lab board has no dynamic D_Port";
  uint32_t id = 0;
  EXPECT_EQ(_IntDiagDPortTest(WwnOf(kNewer).data(), &id), 205u);
}

// D_Port starts the board itself refuses: a model without the test (248,
// nothing asked of the adapter, the results say so without asking it
// either), and a port whose dynamic D_Port is on (205, nothing queued).
class DPortBoardTest : public diagtest::DiagLab {
 protected:
  void SetUp() override {
    simhw::LabBuilder b;
    b.fcAdapter("withoutDPort", 0xE200, 1);
    b.function(0, simhw::FunctionKind::Fc).ids.subsystemVendorId = 0x1F2B;
    b.function(0, simhw::FunctionKind::Fc).ids.subsystemId = 0xE211;
    b.fcAdapter("dynamic", 0xE200, 1);
    b.function(0, simhw::FunctionKind::Fc).featureSwitches.push_back({458, 1, false});
    // Firmware that does not know the D_Port mode commands.
    b.fcAdapter("olderFirmware", 0xE200, 1);
    b.adapter().dportSupported = false;
    Start(b.build());
    simhw::clearRequestLog();
  }
  // Starts the test on a board and reads its D_Port record once the start
  // has run, expecting the manager's answer 'status' for it.
  RM_DiagResultsDPort StartAndRead(int32_t board, uint32_t* id, uint32_t status) {
    const auto w = WwnOf(board);
    RM_DiagResultsDPort d{};
    EXPECT_EQ(_IntDiagDPortTest(w.data(), id), 0u);
    RM_DiagResults r{};
    EXPECT_EQ(WaitForResults(Diagnostics(), w, *id, &r), 0u);
    WaitUntilIdle(Diagnostics(), w);
    EXPECT_EQ(Diagnostics().GetResultsDPort(w.data(), *id, &d), status);
    return d;
  }
  plat::FakeClock clock_;
  plat::ScopedClock scoped_{clock_};
};

TEST_F(DPortBoardTest, AModelWithoutTheTestIsRefusedWith248) {
  const auto w = WwnOf(0);
  uint32_t id = 0;
  RM_DiagResultsDPort d = StartAndRead(0, &id, 0);
  EXPECT_EQ(d.Words[1], kDPortNotStarted);
  EXPECT_EQ(d.Words[5], 1u);
  EXPECT_EQ(d.Result, 248u);
  EXPECT_EQ(_IntDPortGetResults(w.data(), id, &d), 248u);
  // Only the dynamic mode's queries went to the adapter: no link
  // diagnostics, start, results read or reset.
  for (const std::string& sent : DPortRequests(DeviceOf(0))) EXPECT_EQ(sent, "FCOE_SET_DPORT_MODE");
  EXPECT_FALSE(simhw::readBoardState(ScsiPortOf(0)).contains("linkDiagState"));
  EXPECT_FALSE(simhw::readBoardState(ScsiPortOf(0)).value("dport", nlohmann::json::object()).value("running", false));
  EXPECT_FALSE(IsDiagBusy(0, kBusyDPort));
}

TEST_F(DPortBoardTest, DynamicDPortOnRefusesTheStart) {
  const auto w = WwnOf(1);
  ASSERT_TRUE(simhw::updateBoardState(ScsiPortOf(1), [](nlohmann::json& s) { s["dport"]["enabled"] = true; }));
  uint32_t id = 0x5A5A5A5A;
  EXPECT_EQ(_IntDiagDPortTest(w.data(), &id), 205u);
  EXPECT_EQ(id, 0x5A5A5A5Au);
  RM_DiagResults r{};
  EXPECT_EQ(Diagnostics().GetResults(w.data(), MakeDiagId(w.data(), 0), &r), 61u) << "nothing was queued";
  // Off again: the test starts. Its worker runs it to the end before the
  // lab goes (it would otherwise still use the adapter and the clock).
  ASSERT_TRUE(simhw::updateBoardState(ScsiPortOf(1), [](nlohmann::json& s) { s["dport"]["enabled"] = false; }));
  EXPECT_EQ(_IntDiagDPortTest(w.data(), &id), 0u);
  WaitForResults(Diagnostics(), w, id, &r);
  WaitUntilIdle(Diagnostics(), w);
}

// The start command refused with anything but "busy" still counts as a
// started test (the results tell what happened); the busy bit stays.
TEST_F(DPortBoardTest, AStartRefusedOtherwiseThanBusyCountsAsStarted) {
  uint32_t id = 0;
  const RM_DiagResultsDPort d = StartAndRead(2, &id, 60);  // started: the adapter runs it
  EXPECT_EQ(d.Words[1], kDPortStarted);
  EXPECT_EQ(d.Words[5], 0u);
  EXPECT_EQ(simhw::readBoardState(ScsiPortOf(2))["linkDiagState"], 5);
  EXPECT_FALSE(simhw::readBoardState(ScsiPortOf(2)).value("dport", nlohmann::json::object()).value("running", false));
  EXPECT_TRUE(IsDiagBusy(2, kBusyDPort));
}

// ---- firmware parameters ---------------------------------------------------------------------

TEST_F(OperationsTest, FirmwareParameterTable) {
  const auto w = WwnOf(kOlder);
  RM_FwParam table[3] = {};
  uint32_t count = 2;
  EXPECT_EQ(_IntGetFwParams(w.data(), table, &count), 191u);
  EXPECT_EQ(count, 3u);
  // The older board answers none of them: every entry says so, the read is 0.
  EXPECT_EQ(_IntGetFwParams(w.data(), table, &count), 0u);
  const char* names[] = {"FA-PWWN", "FEC", "DYNAMIC-DPORT"};
  const uint32_t defaults[] = {0, 1, 0};
  const uint32_t dynamic[] = {5, 1, 1};
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(table[i].param, names[i]);
    EXPECT_EQ(table[i].def, defaults[i]);
    EXPECT_EQ(table[i].dynamic, dynamic[i]);
    EXPECT_EQ(table[i].highRange, 1u);
    EXPECT_NE(table[i].status, 0u) << names[i];
  }
  EXPECT_EQ(_IntGetFwParams(w.data(), nullptr, &count), 4u);
  // With room for more, the count says how many were written.
  RM_FwParam room[10] = {};
  count = 10;
  EXPECT_EQ(_IntGetFwParams(w.data(), room, &count), 0u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(room[3].param[0], '\0');
}

TEST_F(OperationsTest, FirmwareParametersByName) {
  const auto w = WwnOf(kNewer);
  State(kNewer, [](nlohmann::json& s) { s["fec"] = true; });
  uint8_t value = 9;
  EXPECT_EQ(GetFwParamByName(w.data(), "FEC", &value), 0u);
  EXPECT_EQ(value, 1u);
  RM_FwParam set{};
  std::strcpy(set.param, "fa-pwwn");
  set.current = 1;
  EXPECT_EQ(_IntSetFwParam(w.data(), &set), 0u);
  EXPECT_EQ(set.dynamic, 5u);  // the defaults came with it
  EXPECT_EQ(GetFwParamByName(w.data(), "FA", &value), 0u);  // the first name that starts so
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(GetFwParamByName(w.data(), "NOPE", &value), 21u);
  std::strcpy(set.param, "LINKSPEED");
  EXPECT_EQ(_IntSetFwParam(w.data(), &set), 4u);
  EXPECT_EQ(LookupFwParamDefaults(nullptr), 4u);
}

TEST(FirmwareParameterWire, SwapAndCopy) {
  RM_FwParam from{};
  std::strcpy(from.param, "FEC");
  from.lowRange = 0;
  from.highRange = 1;
  from.def = 1;
  from.current = 0x01020304;
  from.dynamic = 0xABCD0105;
  from.status = 77;
  std::strcpy(from.text, "text");
  RM_FwParam to{};
  to.status = 5;
  SwapFwParamsData(&to, &from, 1);
  EXPECT_STREQ(to.param, "FEC");
  EXPECT_EQ(to.highRange, 0x01000000u);
  EXPECT_EQ(to.current, 0x04030201u);
  EXPECT_EQ(to.dynamic, 0x0501u);
  EXPECT_EQ(to.status, 5u);
  EXPECT_STREQ(to.text, "text");
  CopyFwParamsData(&to, &from, 1);
  EXPECT_EQ(to.current, 0x01020304u);
  EXPECT_EQ(to.dynamic, 0xABCD0105u);
  EXPECT_EQ(to.status, 5u);
}

}  // namespace

namespace {

using namespace diag;

class SynchronousReads : public OperationsTest {};

TEST_F(SynchronousReads, WakeupParametersAndLoadList) {
  for (int32_t board : {kOlder}) {
    const auto w = WwnOf(board);
    uint8_t wakeup[kWakeupParamsBytes] = {};
    uint32_t words[15] = {};
    // What the adapter's region holds, or 1 when the region cannot be read.
    const int direct = kvtaccess::ReadWakeupParms(static_cast<uint32_t>(board), words);
    EXPECT_EQ(_IntDiagGetWakeupParams(w.data(), wakeup), direct == 0 ? 0u : 1u) << board;
    if (direct == 0) { EXPECT_EQ(std::memcmp(wakeup, words, sizeof words), 0); }
    std::vector<uint8_t> list(4 + 20 * kLoadListEntryBytes, 0xEE);
    const uint32_t status = _IntDiagGetLoadListParams(w.data(), list.data());
    if (status != 0) continue;  // a board without a load list answers its failure
    const uint32_t count = plat::LoadU32(list.data(), 0);
    ASSERT_LE(count, 20u);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* e = list.data() + 4 + i * kLoadListEntryBytes;
      EXPECT_LE(plat::LoadU32(e, 48), 1u);
      EXPECT_NE(e[52], 0);  // a type name
    }
    EXPECT_TRUE(SemaphoreFree(board));
  }
  EXPECT_EQ(_IntDiagGetWakeupParams(WwnOf(kTarget).data(), nullptr), 4u);
  uint8_t wakeup[kWakeupParamsBytes] = {};
  EXPECT_EQ(_IntDiagGetWakeupParams(WwnOf(kTarget).data(), wakeup), 9u);
}

// ---- loop map -------------------------------------------------------------------------------

// Four one-port boards: on a loop with two targets, on a fabric, one whose
// firmware's loop map is scripted before the driver's scan (it claims 200
// AL_PAs, more than its block holds, and marks two of them 0xFF), and one
// of the flash-object family, which keeps no loop map.
class LoopMapTest : public diagtest::DiagLab {
 protected:
  static constexpr uint8_t kClaimed = 200;
  void SetUp() override {
    simhw::LabBuilder b;
    b.fcAdapter("loop", 0xF100, 1).targets(0, 2, 1);
    b.function(0, simhw::FunctionKind::Fc).fc.topology = "loop";
    b.fcAdapter("fabric", 0xF100, 1).fcAdapter("scripted", 0xF100, 1).fcAdapter("flashObjects", 0xE200, 1);
    coretest::setInstallFolder();
    Prepare(b.build());
    std::vector<uint8_t> block{kClaimed};
    for (uint32_t i = 1; i < 128; ++i) block.push_back(static_cast<uint8_t>(i));
    block[5] = block[50] = 0xFF;
    block[1] = static_cast<uint8_t>(Port(2).fc.portId);  // its own AL_PA first
    ASSERT_TRUE(simhw::updateBoardState(Port(2).scsiPort, [&](nlohmann::json& s) { s["loopMap"] = block; }));
    modeltest::StartModel();
  }
  const simhw::Function& Port(size_t adapter) const { return lab_.adapters[adapter].ports[0].functions[0]; }

  struct Entry {
    uint8_t kind, alpa;
    bool operator==(const Entry&) const = default;
  };
  std::vector<Entry> Read(size_t adapter, uint32_t expectedStatus = 0) {
    std::vector<uint32_t> record(129, 0xEEEEEEEE);
    EXPECT_EQ(_IntDiagGetLoopMap(Port(adapter).fc.wwpn.data(), record.data()), expectedStatus);
    const auto* bytes = reinterpret_cast<const uint8_t*>(record.data());
    std::vector<Entry> entries;
    for (uint32_t i = 0; i < record[0] && i < 128; ++i) {
      const uint8_t* e = bytes + 4 + 4 * i;
      EXPECT_EQ(plat::LoadU16(e, 2), 0u);
      entries.push_back({e[0], e[1]});
    }
    return entries;
  }
};

TEST_F(LoopMapTest, ThisPortAndItsTargetsOnTheLoop) {
  EXPECT_EQ(Read(0), (std::vector<Entry>{{2, 0x01}, {1, 0x02}, {1, 0x04}}));
  EXPECT_TRUE(Read(1).empty()) << "a fabric port has no loop map";
  EXPECT_TRUE(SemaphoreFree(0));
}

TEST_F(LoopMapTest, SkipsUnusedEntriesAndReadsAtMost127) {
  const std::vector<Entry> entries = Read(2);
  ASSERT_EQ(entries.size(), 125u);  // 127 read, two of them 0xFF
  EXPECT_EQ(entries[0], (Entry{2, static_cast<uint8_t>(Port(2).fc.portId)}));
  EXPECT_EQ(entries[3], (Entry{1, 4}));
  EXPECT_EQ(entries[4], (Entry{1, 6})) << "the 0xFF at 5 is skipped";
  EXPECT_EQ(entries.back(), (Entry{1, 127}));
}

TEST_F(LoopMapTest, RefusalsLeaveAnEmptyMap) {
  EXPECT_TRUE(Read(3, 251).empty()) << "flash-object family";
  // Overheated: 231 and the semaphore is given back.
  simhw::faults::onMailbox(modeltest::scsiName(Port(0).scsiPort), 0x17, {0xFA});
  EXPECT_TRUE(Read(0, 231).empty());
  EXPECT_TRUE(SemaphoreFree(0));
  simhw::faults::clear();
  // The driver's link information cannot be read: 1.
  kvtaccess::ZdlEntries().GetLinkInfo = [](uint32_t, uint8_t*) { return 1; };
  EXPECT_TRUE(Read(0, 1).empty());
  kvtaccess::ResetZdlEntryPoints();
  EXPECT_TRUE(SemaphoreFree(0));
}

}  // namespace

namespace {

using namespace diag;

// The feature gates by what a board's feature query answers: a "set" gate
// refuses only a readable 1, an "off" gate only a readable 0; the second
// forms of the PCI loopback and echo need the infinite feature even for a
// counted run, the loopback only for an infinite one; a pattern needs its
// feature. A blade whose board is not exempt reports no beacon state.
class FeatureGateTest : public diagtest::DiagLab {
 protected:
  static constexpr int32_t kUnknownTarget = 0, kLimited = 1, kBlade = 2;
  void SetUp() override {
    simhw::LabBuilder b;
    b.fcAdapter("unknownTarget", 0xF100, 1);
    // A target-mode board whose target-mode feature cannot be read.
    b.function(0, simhw::FunctionKind::Fc).driverInfo.typeCode = boards::kDriverTypeComstar;
    b.function(0, simhw::FunctionKind::Fc).featureSwitches = {{104, 0, true}, {8, 0, true}};
    b.fcAdapter("limited", 0xF100, 1).targets(0, 1, 1);
    b.function(0, simhw::FunctionKind::Fc).featureSwitches = {{8, 0}, {12, 0}, {24, 0}, {25, 0}};
    b.fcAdapter("blade", 0xF100, 1);
    b.function(0, simhw::FunctionKind::Fc).featureSwitches = {{101, 1}};
    Start(b.build());
  }
  plat::FakeClock clock_;
  plat::ScopedClock scoped_{clock_};
};

TEST_F(FeatureGateTest, GatesFollowTheFeatureAnswers) {
  const uint8_t to[8] = {0x20, 0, 0, 0, 0, 0, 0, 1};
  struct Row {
    const char* name;
    int32_t board;
    std::function<uint32_t(const uint8_t* w, uint32_t* id)> call;
    uint32_t expected;
  };
  const Row rows[] = {
      {"unreadableTargetModeStarts", kUnknownTarget, [](const uint8_t* w, uint32_t* id) { return _IntDiagRunPOST(w, id); }, 0},
      {"postOff", kLimited, [](const uint8_t* w, uint32_t* id) { return _IntDiagRunPOST(w, id); }, 251},
      {"beaconOff", kLimited, [](const uint8_t* w, uint32_t*) { return _IntDiagBeacon(w, kBeaconOn); }, 251},
      {"pciCounted", kLimited, [](const uint8_t* w, uint32_t* id) { return _IntDiagPciLoopBackTest(w, 1, 0, id); }, 0},
      {"pciSecondFormCounted", kLimited,
       [](const uint8_t* w, uint32_t* id) { return _IntDiagPciLoopBackTestV2(w, 1, 0, id, 0, nullptr); }, 251},
      {"echoSecondFormCounted", kLimited,
       [&](const uint8_t* w, uint32_t* id) { return _IntDiagEchoTestV2(w, to, 1, 0, id, 0, nullptr); }, 251},
      {"loopbackCounted", kLimited,
       [](const uint8_t* w, uint32_t* id) { return _IntDiagLoopBackTestV3(w, 1, 1, 0, id, 0, nullptr); }, 0},
      {"loopbackInfinite", kLimited,
       [](const uint8_t* w, uint32_t* id) { return _IntDiagLoopBackTestV3(w, 1, 1, 0, id, 1, nullptr); }, 251},
      {"loopbackPattern", kLimited,
       [](const uint8_t* w, uint32_t* id) { return _IntDiagLoopBackTestV3(w, 1, 1, 0, id, 0, "AB"); }, 251},
      {"loopbackEmptyPattern", kLimited,
       [](const uint8_t* w, uint32_t* id) { return _IntDiagLoopBackTestV3(w, 1, 1, 0, id, 0, ""); }, 0},
  };
  for (const Row& row : rows) {
    const auto w = WwnOf(row.board);
    uint32_t id = 0;
    EXPECT_EQ(row.call(w.data(), &id), row.expected) << row.name;
    if (row.expected == 0 && id != 0) {
      RM_DiagResults r{};
      EXPECT_EQ(WaitForResults(Diagnostics(), w, id, &r), 0u) << row.name;
      WaitUntilIdle(Diagnostics(), w);
    }
  }
  const auto blade = WwnOf(kBlade);
  uint32_t state = 0;
  ASSERT_EQ(_IntDiagBeacon(blade.data(), kBeaconOn), 0u);
  EXPECT_EQ(_IntDiagBeaconState(blade.data(), &state), 0u);
  EXPECT_EQ(state, kBeaconUnavailable);
  EXPECT_EQ(simhw::readBoardState(ScsiPortOf(kBlade))["beacon"], true) << "the beacon itself is on";
}

// A converged adapter's FCoE function runs its tests through the converged
// adapter layer (here without its manager, so each converged routine fails
// before it runs): such a failure is the test's error, never a pass. A
// loopback kind the converged port does not know reports 20.
class ConvergedDiagTest : public diagtest::DiagLab {
 protected:
  void SetUp() override {
    simhw::LabBuilder b;
    b.convergedAdapter("cna", 1);
    Start(b.build());
    for (const auto& port : lab_.adapters.at(0).ports)
      for (const auto& f : port.functions)
        if (f.kind == simhw::FunctionKind::Fcoe) fcoe_ = f.fc.wwpn;
  }
  plat::FakeClock clock_;
  plat::ScopedClock scoped_{clock_};
  diagtest::Wwn fcoe_{};
};

TEST_F(ConvergedDiagTest, TestsOfAConvergedFunction) {
  const uint8_t* w = fcoe_.data();
  struct Row {
    const char* name;
    std::function<uint32_t(uint32_t* id)> start;
    uint32_t test, diagStatus;
  };
  const Row rows[] = {
      {"externalLoopback", [&](uint32_t* id) { return _IntDiagLoopBackTestV3(w, 0, 2, 0, id, 0, nullptr); },
       kTestCnaExternalLoopback, 1},
      {"internalLoopback", [&](uint32_t* id) { return _IntDiagLoopBackTestV3(w, 1, 2, 0, id, 0, nullptr); },
       kTestLoopback, 20},
      {"unknownKind", [&](uint32_t* id) { return _IntDiagLoopBackTestV3(w, 7, 2, 0, id, 0, nullptr); }, 7, 20},
      {"mdio", [&](uint32_t* id) { return Diagnostics().StartMDIOSelfTest(w, id); }, kTestMdio, 1},
      {"tdr", [&](uint32_t* id) { return Diagnostics().StartTDRTest(w, id); }, kTestTdr, 1},
  };
  for (const Row& row : rows) {
    uint32_t id = 0;
    ASSERT_EQ(row.start(&id), 0u) << row.name;
    RM_DiagResults r{};
    EXPECT_EQ(WaitForResults(Diagnostics(), fcoe_, id, &r), 0u) << row.name;
    EXPECT_EQ(r.State, kStateFinished) << row.name;
    EXPECT_EQ(r.Test, row.test) << row.name;
    EXPECT_EQ(r.DiagStatus, row.diagStatus) << row.name;
    EXPECT_EQ(r.CompletedCycles, 0u) << row.name;
  }
}

}  // namespace
