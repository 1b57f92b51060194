// Port maintenance over the default lab: transceiver data, enabling and
// disabling a port through the driver's persistent link-down flag, the
// statistics and 10GBASE-T counters, and dump files read in chunks.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <unistd.h>
#include <sys/wait.h>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ApiTestSupport.h"
#include "mgmtcore/rm_cna.h"
#include "base/RmSettings.h"
#include "base/Trace.h"
#include "core/AdapterFacade.h"
#include "core/HbaSemaphores.h"
#include "core/LocalAdapterTable.h"
#include "core/PortLinkState.h"
#include "core/PortMaintenance.h"
#include "core/PortServices.h"
#include "plat/clock.h"
#include "access/SliConfig.h"
#include "simhw/Cna.h"
#include "simhw/Faults.h"
#include "simhw/Host.h"
#include "simhw/RequestLog.h"
#include "testsupport/SecretSearch.h"

namespace {

constexpr uint32_t kMiniportReset = 0x80010006;

// What the scripted driver answers.
uint8_t gLinkState = core::kDriverLinkUp;
uint16_t gPersistent = 0;
int gDrvInfoStatus = 0;
int gSetStatus = 0;
int gDrvInfoCalls = 0;
std::vector<uint32_t> gFlagsSet;

int gLinkStatus = 0;
int ScriptedLinkInfo(uint32_t, uint8_t* record) {
  reinterpret_cast<ZDL_LinkInfo*>(record)->a_linkState = gLinkState;
  return gLinkStatus;
}
int gPersistentStatus = 0;
int ScriptedPersistent(uint32_t, uint16_t* flag) {
  *flag = gPersistent;
  return gPersistentStatus;
}
int ScriptedDrvInfo(uint32_t board, ZDL_DriverInfo* info) {
  ++gDrvInfoCalls;
  return gDrvInfoStatus != 0 ? gDrvInfoStatus : ZDL_GetDrvInfo(board, info);
}
int ScriptedSet(uint32_t, uint32_t flag) {
  gFlagsSet.push_back(flag);
  return gSetStatus;
}

class PortMaintenance : public apitest::StartedLibrary {
 protected:
  void SetUp() override {
    StartedLibrary::SetUp();
    fc_ = apitest::FcPortWwns(lab_)[0];
    // The port's boot BIOS is off (its wakeup parameters start none), so a
    // disable is the driver's to answer.
    ASSERT_TRUE(simhw::setConfigRegion(static_cast<uint32_t>(apitest::ScsiPortOf(fc_)), 4, std::vector<uint8_t>(60, 0)));
    gLinkState = core::kDriverLinkUp;
    gLinkStatus = 0;
    gPersistentStatus = 0;
    gPersistent = 0;
    gDrvInfoStatus = 0;
    gSetStatus = 0;
    gDrvInfoCalls = 0;
    gFlagsSet.clear();
    core::PortLinkEntries() = {ScriptedLinkInfo, ScriptedPersistent};
    core::PortEnableEntries() = {ScriptedDrvInfo, ScriptedSet};
  }
  void TearDown() override {
    core::ResetPortLinkEntryPoints();
    core::ResetPortEnableEntryPoints();
    core::ResetPortServices();
    simhw::faults::clear();
    StartedLibrary::TearDown();
  }
  HBA_WWN fc_{};
};

TEST_F(PortMaintenance, SffDataOfALocalPort) {
  core::SffDataRecord record{};
  uint32_t size = 2;
  EXPECT_EQ(LRM_GetSffData(fc_, &record, &size), 29u);
  EXPECT_EQ(record.version, 0u) << "nothing written past the stated size";
  size = core::kSffDataRecordBytes - 1;
  EXPECT_EQ(LRM_GetSffData(fc_, &record, &size), 29u);
  EXPECT_EQ(record.version, 2u);
  size = core::kSffDataRecordBytes;
  ASSERT_EQ(LRM_GetSffData(fc_, &record, &size), 0u);
  EXPECT_EQ(size, core::kSffDataRecordBytes);
  EXPECT_EQ(record.pageA0[0], 0x03) << "an SFP module";
  const HBA_WWN notLocal{{0x20, 0x00, 0x00, 0x1F, 0x2B, 0x99, 0x99, 0x99}};
  EXPECT_EQ(LRM_GetSffData(notLocal, &record, &size), 3u);
}

// What CRM_GetSffData writes into the caller's record on each refusal and
// on a failed read: a port without the transceiver feature is refused
// before anything is written; a short record gets its version word only;
// a module that cannot be read leaves the size 0.
TEST(SffData, RefusalsAndAFailedReadWriteOnlyWhatTheyMay) {
  simhw::Lab lab = simhw::LabBuilder().fcAdapter("fc0", 0xF100, 2).build();
  lab.adapters[0].ports[1].functions[0].featureSwitches = {{27, 0, false}};
  lab = apitest::PrepareHost(lab);
  ASSERT_EQ(RM_InitLib(), 0u);
  const std::vector<HBA_WWN> ports = apitest::FcPortWwns(lab);
  const std::string device = "\\\\.\\Scsi" + std::to_string(lab.adapters[0].ports[0].functions[0].scsiPort) + ":";
  const HBA_WWN notLocal{{0x20, 0x00, 0x00, 0x1F, 0x2B, 0x99, 0x99, 0x99}};
  constexpr uint32_t kUntouched = 0xEEEEEEEE;
  struct Row {
    const char* what;
    HBA_WWN port;
    uint32_t size;
    bool moduleFails;
    uint32_t status;
    uint32_t sizeAfter;
    uint32_t version;
    bool pagesWritten;
  };
  const std::vector<Row> rows = {
      {"no transceiver feature", ports[1], 948, false, 251, 948, kUntouched, false},
      {"a record of 947 bytes", ports[0], 947, false, 29, 947, 2, false},
      {"no room for the version word", ports[0], 3, false, 29, 3, kUntouched, false},
      {"a port of no local board", notLocal, 948, false, 3, 948, 2, false},
      {"the module cannot be read", ports[0], 948, true, 1, 0, 2, false},
      {"read", ports[0], 2000, false, 0, 948, 2, true},
  };
  for (const Row& r : rows) {
    simhw::faults::clear();
    if (r.moduleFails) simhw::faults::onMailbox(device, 0x17, std::vector<uint32_t>(20, 0xFA));
    core::SffDataRecord record;
    std::memset(&record, 0xEE, sizeof record);
    uint32_t size = r.size;
    EXPECT_EQ(LRM_GetSffData(r.port, &record, &size), r.status) << r.what;
    EXPECT_EQ(size, r.sizeAfter) << r.what;
    EXPECT_EQ(record.version, r.version) << r.what;
    EXPECT_EQ(record.pageA0[0] != 0xEE, r.pagesWritten) << r.what;
    EXPECT_EQ(record.pageA2[0] != 0xEE, r.pagesWritten) << r.what;
  }
  simhw::faults::clear();
  RM_ExitLib();
}

// Each port's transceiver record holds its own module's pages: every FC
// port's board and every converged function's controller port is given a
// module of its own serial number here, and each record names its port's.
TEST_F(PortMaintenance, TransceiverPagesAreEachPortsOwn) {
  core::SffDataRecord base{};
  uint32_t size = core::kSffDataRecordBytes;
  ASSERT_EQ(LRM_GetSffData(fc_, &base, &size), 0u);
  constexpr size_t kSerialAt = 68, kSerialWidth = 16;
  const auto moduleHex = [&](const std::string& serial) {
    std::vector<uint8_t> page(base.pageA0, base.pageA0 + 256);
    std::fill_n(page.begin() + kSerialAt, kSerialWidth, ' ');
    std::copy(serial.begin(), serial.end(), page.begin() + kSerialAt);
    return kvttest::HexDigits(std::string(page.begin(), page.end()));
  };
  struct Port {
    HBA_WWN wwn;
    std::string serial;
    bool copper = false;  // a 10GBASE-T port: no module to read (251)
  };
  std::vector<Port> ports;
  for (const auto& a : lab_.adapters)
    for (const auto& p : a.ports)
      for (const auto& f : p.functions) {
        Port port;
        std::copy(f.fc.wwpn.begin(), f.fc.wwpn.end(), port.wwn.wwn);
        if (f.kind == simhw::FunctionKind::Fc) {
          port.serial = "FC" + std::to_string(f.scsiPort);
          simhw::updateBoardState(static_cast<uint32_t>(f.scsiPort),
                                  [&](nlohmann::json& s) { s["sfp"] = {{"a0", moduleHex(port.serial)}}; });
        } else if (f.kind == simhw::FunctionKind::Fcoe && a.kind == simhw::AdapterKind::Converged) {
          port.serial = a.id + "P" + std::to_string(p.number);
          port.copper = apitest::IsBaseT10GPort(a, p.number);
          simhw::cna::updateControllerState(a.id, [&](nlohmann::json& s) {
            s["transceiver"]["p" + std::to_string(p.number)]["160"] = moduleHex(port.serial);
          });
        } else {
          continue;
        }
        port.serial.resize(kSerialWidth, ' ');
        ports.push_back(port);
      }
  ASSERT_GE(ports.size(), 6u);
  for (const Port& port : ports) {
    core::SffDataRecord record{};
    size = core::kSffDataRecordBytes;
    if (port.copper) {
      EXPECT_EQ(LRM_GetSffData(port.wwn, &record, &size), 251u) << port.serial;
      continue;
    }
    ASSERT_EQ(LRM_GetSffData(port.wwn, &record, &size), 0u) << port.serial;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.pageA0) + kSerialAt, kSerialWidth), port.serial);
  }
}

struct EnableRow {
  const char* what;
  uint8_t enable;
  uint16_t persistent;  // the driver's flag
  uint8_t linkState;    // the driver's link state
  uint32_t status;
  uint8_t outcome;
  std::vector<uint32_t> flagsSet;
  bool reset;
  bool linkDown = false;  // the HBA API reports the port link-down
};

TEST_F(PortMaintenance, EnableAndDisableFollowThePortState) {
  const std::vector<EnableRow> rows = {
      {"disable an enabled port", 0, 0, core::kDriverLinkUp, 0, 5, {1}, false},
      {"disable a port held down (20)", 0, 1, core::kDriverLinkUp, 0, 0, {}, false},
      {"disable a disabled port (22)", 0, 1, core::kDriverLinkDisabled, 0, 0, {}, false},
      {"disable a port held down, link down (21)", 0, 1, core::kDriverLinkDown, 0, 0, {}, false, true},
      {"enable a port held down, link down (21)", 1, 1, core::kDriverLinkDown, 0, 1, {0}, false, true},
      {"enable an enabled port", 1, 0, core::kDriverLinkUp, 0, 0, {}, false},
      {"enable a port held down (20)", 1, 1, core::kDriverLinkUp, 0, 1, {0}, false},
      {"enable a disabled port (22)", 7, 1, core::kDriverLinkDisabled, 0, 1, {0}, true},
  };
  for (const EnableRow& r : rows) {
    plat::FakeClock clock;
    plat::ScopedClock scoped(clock);
    gPersistent = r.persistent;
    gLinkState = r.linkState;
    gFlagsSet.clear();
    ASSERT_TRUE(simhw::setLinkState(static_cast<uint32_t>(apitest::ScsiPortOf(fc_)), !r.linkDown));
    uint8_t state = 0;
    ASSERT_EQ(core::GetPortStateAttribute(fc_.wwn, &state), 0u);
    if (r.persistent != 0) {
      EXPECT_EQ(state, r.linkState == core::kDriverLinkDisabled ? 22 : r.linkDown ? 21 : 20) << r.what;
    }
    simhw::clearRequestLog();
    uint8_t outcome = 0xEE;
    EXPECT_EQ(core::CRM_SetPortEnabled(fc_.wwn, r.enable, &outcome), r.status) << r.what;
    EXPECT_EQ(outcome, r.outcome) << r.what;
    EXPECT_EQ(gFlagsSet, r.flagsSet) << r.what;
    EXPECT_EQ(simhw::requestsWithCode(kMiniportReset).size(), r.reset ? 1u : 0u) << r.what;
    EXPECT_EQ(clock.sleptMs(), r.reset ? 1000u : 0u) << r.what;
  }
}

// The driver's link state and persistent link-down flag as the port state
// rule reads them: a refused read is its mapped status, never a flag or
// state read as if the driver had answered.
TEST_F(PortMaintenance, LinkStateAndFlagReadsMapTheDriversRefusals) {
  const uint32_t board = static_cast<uint32_t>(core::GetBoardNumberFromWwn(fc_.wwn));
  struct Row {
    int driver;
    uint16_t flag;
    uint32_t status;
    uint8_t read;  // 0xEE: left as it was
  };
  for (const Row& r : std::vector<Row>{
           {0, 0, 0, 0}, {0, 5, 0, 1}, {2, 1, 2, 0xEE}, {3, 1, 3, 0xEE}, {4, 1, 109, 0xEE}, {7, 1, 1, 0xEE}}) {
    gPersistentStatus = r.driver;
    gPersistent = r.flag;
    uint8_t flag = 0xEE;
    EXPECT_EQ(core::CRM_GetPersistLinkDown(board, &flag), r.status) << r.driver;
    EXPECT_EQ(flag, r.read) << r.driver;
  }
  gPersistentStatus = 0;
  for (const int driver : {0, 1, 4}) {
    gLinkStatus = driver;
    gLinkState = core::kDriverLinkDisabled;
    uint8_t state = 0xEE;
    EXPECT_EQ(core::CRM_GetLinkInfo(board, &state), driver == 0 ? 0u : 1u) << driver;
    EXPECT_EQ(state, driver == 0 ? core::kDriverLinkDisabled : 0xEE) << driver;
  }
}

// The routed front hands the outcome back as its whole 32-bit detail word,
// whatever the word held before.
TEST_F(PortMaintenance, TheFrontGivesTheOutcomeAsAWholeWord) {
  const RM_HostAddr host = apitest::UnusedAgentAddress();
  struct Row {
    const char* what;
    uint8_t enable;
    uint16_t persistent;
    uint32_t detail;
  };
  const std::vector<Row> rows = {
      {"disable an enabled port", 0, 0, 5},
      {"disable it again", 0, 1, 0},
      {"enable a port held down", 1, 1, 1},
  };
  for (const Row& r : rows) {
    gPersistent = r.persistent;
    uint32_t detail = 0xFFFFFFFF;
    EXPECT_EQ(RM_SetPortEnabled(host, fc_, r.enable, &detail), 0u) << r.what;
    EXPECT_EQ(detail, r.detail) << r.what;
  }
}

TEST_F(PortMaintenance, DriverAnswersOfTheFlagChange) {
  struct Row {
    int drvInfo;
    int set;
    uint32_t status;
  };
  for (const Row& r : std::vector<Row>{{0, 2, 2}, {0, 3, 3}, {0, 4, 109}, {0, 7, 12}, {1, 0, 1}}) {
    gDrvInfoStatus = r.drvInfo;
    gSetStatus = r.set;
    uint8_t outcome = 0xEE;
    EXPECT_EQ(core::CRM_SetPortEnabled(fc_.wwn, 0, &outcome), r.status) << r.set;
    EXPECT_EQ(outcome, 0u);
    // The semaphore was given back: the next call takes it again.
    EXPECT_EQ(core::acquireHbaSemaphoreByBoardNumber(core::GetBoardNumberFromWwn(fc_.wwn)), 0);
    core::releaseHbaSemaphoreByBoardNumber(core::GetBoardNumberFromWwn(fc_.wwn));
  }
}

// The semaphore's trace lines of CRM_SetPortEnabled's own take, in order,
// from RM.LOG (the port-state read before it takes the semaphore too).
std::vector<std::string> SemaphoreLines(const std::string& log) {
  std::vector<std::string> out;
  size_t at = log.find("CRM_SetPortEnabled: calling acquireHbaSemaphoreByBoardNumber");
  if (at == std::string::npos) return out;
  at = log.rfind('\n', at) + 1;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    for (const char* step : {"CRM_SetPortEnabled: calling acquireHbaSemaphoreByBoardNumber",
                             "CRM_SetPortEnabled: calling releaseHbaSemaphoreByBoardNumber", " semaphore acquired: ",
                             " semaphore released: "})
      if (line.find(step) != std::string::npos) out.push_back(step);
    at = end + 1;
  }
  return out;
}

TEST_F(PortMaintenance, ADriverWithoutThePersistentFlagRefusesAfterTheSemaphore) {
  const auto folder = apitest::InstallProduct();
  core::OpenRmLogFile();
  core::RmIniSettings.LOG_MODE = core::kLogSemaphore;
  const auto& ports = lab_.adapters[0].ports;
  simhw::faults::featureBits(static_cast<uint32_t>(ports[0].functions[0].scsiPort), 0);
  uint8_t outcome = 0xEE;
  EXPECT_EQ(core::CRM_SetPortEnabled(fc_.wwn, 0, &outcome), 2u);
  core::RmIniSettings.LOG_MODE = 0;
  core::CloseRmLogFile();
  EXPECT_EQ(outcome, 0u);
  EXPECT_TRUE(gFlagsSet.empty());
  EXPECT_EQ(gDrvInfoCalls, 1);
  // Taken, and given back without the flag's release trace (only a flag
  // change writes that one).
  EXPECT_EQ(SemaphoreLines(kvttest::readFile(folder / "RM.LOG")),
            (std::vector<std::string>{"CRM_SetPortEnabled: calling acquireHbaSemaphoreByBoardNumber",
                                      " semaphore acquired: ", " semaphore released: "}));
}

TEST_F(PortMaintenance, BootCodeEnabledRefusesTheDisableBeforeTheDriverIsAsked) {
  // The lab's second adapter keeps its boot BIOS switch in the adapter,
  // switched on; its driver keeps no persistent link-down flag.
  const HBA_WWN sli4 = apitest::FcPortWwns(lab_)[2];
  uint8_t outcome = 0xEE;
  EXPECT_EQ(core::CRM_SetPortEnabled(sli4.wwn, 0, &outcome), 221u);
  EXPECT_EQ(outcome, 0u);
  EXPECT_EQ(gDrvInfoCalls, 0);
  EXPECT_TRUE(gFlagsSet.empty());
  EXPECT_EQ(core::CRM_SetPortEnabled(sli4.wwn, 1, &outcome), 0u) << "enabling an enabled port asks nothing";

  const int32_t board = core::GetBoardNumberFromWwn(sli4.wwn);
  ASSERT_EQ(kvtaccess::SC_SetBootBiosEnable(static_cast<uint32_t>(board), 0), 0u);
  EXPECT_EQ(core::CRM_SetPortEnabled(sli4.wwn, 0, &outcome), 2u) << "boot code off: the driver is asked";
  EXPECT_EQ(gDrvInfoCalls, 1);
}

// A converged function goes to the DCB layer's switch, unless it is as
// asked already: only port state 22 counts as disabled.
TEST_F(PortMaintenance, ConvergedFunctionsSwitchOnlyWhenTheStateDiffers) {
  const HBA_WWN fcoe = apitest::FcPortWwns(lab_)[4];
  std::vector<uint8_t> switched;
  uint32_t answer = 0;
  core::PortServices services;
  services.setCnaPortEnabled = [&](const uint8_t*, uint8_t enable) {
    switched.push_back(enable);
    return answer;
  };
  core::InstallPortServices(services);
  struct Row {
    const char* what;
    uint8_t enable;
    uint32_t answer;
    uint32_t status;
    uint8_t outcome;
    std::vector<uint8_t> switched;
  };
  const std::vector<Row> up = {
      {"enable a function that is up", 1, 0, 0, 0, {}},
      {"disable it", 0, 0, 0, 1, {0}},
      {"the switch refuses", 0, 5, 5, 0, {0}},
  };
  auto run = [&](const std::vector<Row>& rows) {
    for (const Row& r : rows) {
      switched.clear();
      answer = r.answer;
      uint8_t outcome = 0xEE;
      EXPECT_EQ(core::CRM_SetPortEnabled(fcoe.wwn, r.enable, &outcome), r.status) << r.what;
      EXPECT_EQ(outcome, r.outcome) << r.what;
      EXPECT_EQ(switched, r.switched) << r.what;
    }
  };
  run(up);
  // The port's link goes down: the state is not 22, so enabling asks nothing.
  simhw::cna::updateControllerState("cna0", [](nlohmann::json& s) { s["speedCode"]["p0"] = 0; });
  simhw::setLinkState(static_cast<uint32_t>(lab_.adapters[2].ports[0].functions[2].scsiPort), false);
  ASSERT_EQ(core::CnaRefreshProperties(fcoe.wwn, 8), 0u);
  uint8_t state = 0;
  ASSERT_EQ(core::GetPortStateAttribute(fcoe.wwn, &state), 0u);
  ASSERT_NE(state, 22u);
  EXPECT_NE(state, 2u);
  run({{"enable a function whose link is down", 1, 0, 0, 0, {}}});
}

TEST_F(PortMaintenance, StatisticsAndCounters) {
  EXPECT_EQ(LRM_ResetPortStatistics(fc_), 0u);
  const HBA_WWN notLocal{{0x20, 0x00, 0x00, 0x1F, 0x2B, 0x99, 0x99, 0x99}};
  EXPECT_EQ(LRM_ResetPortStatistics(notLocal), 3u);
  EXPECT_EQ(LRM_Clear10GBaseTCounter(fc_), 2u) << "not a converged function";
}

// Resetting a port's statistics asks the adapter to clear its counters
// (the status counters with their clear bit; an SLI-4 board its link
// statistics first), and a refused clear is the operation's failure, the
// semaphore given back.
TEST_F(PortMaintenance, StatisticsResetSendsTheClearsAndReportsTheirRefusal) {
  struct Row {
    const char* what;
    HBA_WWN port;
    std::vector<std::pair<uint32_t, uint32_t>> clears;  // mailbox command, word 1
  };
  const std::vector<HBA_WWN> ports = apitest::FcPortWwns(lab_);
  const std::vector<Row> rows = {
      {"an SLI-3 port", ports[0], {{0x0E, 1}}},
      {"an SLI-4 port", ports[2], {{0x12, 0xC0000000}, {0x0E, 1}}},
  };
  for (const Row& r : rows) {
    const int32_t board = core::GetBoardNumberFromWwn(r.port.wwn);
    const std::string device = "\\\\.\\Scsi" + std::to_string(apitest::ScsiPortOf(r.port)) + ":";
    simhw::clearRequestLog();
    EXPECT_EQ(LRM_ResetPortStatistics(r.port), 0u) << r.what;
    std::vector<std::pair<uint32_t, uint32_t>> sent;
    for (const auto& q : simhw::readRequestLog()) {
      const uint32_t command = q.fields.value("command", 0u);
      if (command == 0x0E || command == 0x12) sent.emplace_back(command, q.fields.value("word1", 0u));
    }
    EXPECT_EQ(sent, r.clears) << r.what;
    for (uint32_t failed : {0x0Eu, 0x12u}) {
      if (failed == 0x12 && r.clears.size() == 1) continue;
      simhw::faults::onMailbox(device, failed, std::vector<uint32_t>(20, 0xFA));
      EXPECT_NE(LRM_ResetPortStatistics(r.port), 0u) << r.what << ", command " << failed << " refused";
      simhw::faults::clear();
      EXPECT_EQ(core::acquireHbaSemaphoreByBoardNumber(board), 0) << r.what;
      core::releaseHbaSemaphoreByBoardNumber(board);
    }
  }
  // Another host's counters are not reset from here: 251, nothing sent.
  const HBA_WWN otherHosts{{0x10, 0x00, 0x00, 0x1F, 0x2B, 0x77, 0x77, 0x77}};
  simhw::clearRequestLog();
  EXPECT_EQ(RM_ResetPortStatistics(apitest::UnusedAgentAddress(), otherHosts), 251u);
  EXPECT_TRUE(simhw::readRequestLog().empty());
}

// While another process holds a port's semaphore, its statistics are not
// reset and its persistent link-down flag is not changed: each operation
// fails (none reports a success that did not happen) and nothing reaches
// the adapter or its driver. Once the port is free they work.
TEST_F(PortMaintenance, APortAnotherProcessHoldsIsNeitherResetNorSwitched) {
  const std::string wwnHex = kvttest::HexDigits(std::string(fc_.wwn, fc_.wwn + 8));
  const std::filesystem::path base = kvttest::testBinDir().parent_path();
  const std::filesystem::path ready = base / ("portmaint-ready-" + std::to_string(::getpid()));
  const std::filesystem::path release = base / ("portmaint-release-" + std::to_string(::getpid()));
  std::filesystem::remove(ready);
  std::filesystem::remove(release);
  const int helper = kvttest::startHelper("core_semaphore_peer", {wwnHex, ready.string(), release.string()});
  ASSERT_TRUE(kvttest::waitForFile(ready)) << "the helper holds the port";
  struct Row {
    const char* what;
    uint16_t persistent;
    std::function<uint32_t(uint8_t*)> run;
  };
  const std::vector<Row> rows = {
      {"reset the statistics", 0, [&](uint8_t*) { return LRM_ResetPortStatistics(fc_); }},
      {"disable an enabled port", 0, [&](uint8_t* outcome) { return core::CRM_SetPortEnabled(fc_.wwn, 0, outcome); }},
      {"enable a port held down", 1, [&](uint8_t* outcome) { return core::CRM_SetPortEnabled(fc_.wwn, 1, outcome); }},
  };
  {
    plat::FakeClock clock;
    plat::ScopedClock scoped(clock);
    simhw::clearRequestLog();
    for (const Row& r : rows) {
      gPersistent = r.persistent;
      uint8_t outcome = 0;
      EXPECT_NE(r.run(&outcome), 0u) << r.what;
      EXPECT_EQ(outcome, 0u) << r.what;
    }
    for (const auto& q : simhw::readRequestLog()) {
      const uint32_t command = q.fields.value("command", 0u);
      EXPECT_TRUE(command != 0x0E && command != 0x12) << "a counter clear was sent";
    }
    EXPECT_TRUE(gFlagsSet.empty());
    EXPECT_EQ(gDrvInfoCalls, 0);
  }
  std::ofstream(release) << "go";
  int status = -1;
  ::waitpid(helper, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the helper held the port throughout";
  std::filesystem::remove(ready);
  std::filesystem::remove(release);
  EXPECT_EQ(LRM_ResetPortStatistics(fc_), 0u);
  gPersistent = 0;
  uint8_t outcome = 0;
  EXPECT_EQ(core::CRM_SetPortEnabled(fc_.wwn, 0, &outcome), 0u);
  EXPECT_EQ(outcome, 5u);
}

// Through the routed front, as a client of this host asks: the converged
// port's 10GBASE-T counters are cleared by the adapter's PHY command, and
// the transceiver pages come from the simulated module.
TEST_F(PortMaintenance, TheRoutedFrontClearsTheCountersAndReadsThePages) {
  const RM_HostAddr host = apitest::UnusedAgentAddress();
  const HBA_WWN fcoe = apitest::FcPortWwns(lab_)[4];
  simhw::clearRequestLog();
  EXPECT_EQ(RM_Clear10GBaseTCounter(host, fcoe), 0u);
  std::vector<simhw::LoggedRequest> clears;
  for (auto& r : simhw::readRequestLog())
    if (r.fields.value("subsystem", 0) == 18 && r.fields.value("opcode", 0) == 8) clears.push_back(r);
  ASSERT_EQ(clears.size(), 1u);
  EXPECT_EQ(clears[0].fields.value("statsClear", false), true);
  EXPECT_EQ(clears[0].fields.value("statsPort", -1), 0);
  EXPECT_EQ(RM_Clear10GBaseTCounter(host, fc_), 2u);

  core::SffDataRecord record{};
  uint32_t size = core::kSffDataRecordBytes;
  ASSERT_EQ(RM_GetSffData(host, fc_, &record, &size), 0u);
  EXPECT_EQ(size, core::kSffDataRecordBytes);
  EXPECT_EQ(record.version, 2u);
  EXPECT_EQ(record.pageA0[0], 0x03) << "an SFP module";
}


// A clear of the 10GBASE-T counters that the adapter refuses is the
// operation's failure, locally and through the routed front.
TEST_F(PortMaintenance, ARefusedCounterClearIsAFailure) {
  const HBA_WWN fcoe = apitest::FcPortWwns(lab_)[4];
  const RM_HostAddr host = apitest::UnusedAgentAddress();
  for (const simhw::cna::FwStatus answer : {simhw::cna::FwStatus{1, 0}, simhw::cna::FwStatus{2, 0x16}}) {
    simhw::cna::injectStatus("", 18, 8, {answer, answer});
    EXPECT_NE(LRM_Clear10GBaseTCounter(fcoe), 0u) << int{answer.status};
    EXPECT_NE(RM_Clear10GBaseTCounter(host, fcoe), 0u) << int{answer.status};
    simhw::faults::clear();
  }
  EXPECT_EQ(LRM_Clear10GBaseTCounter(fcoe), 0u);
}

class DumpFile : public PortMaintenance {
 protected:
  void SetUp() override {
    PortMaintenance::SetUp();
    char folder[260] = {};
    ASSERT_EQ(core::GetAppInstallDirA(folder, sizeof folder), 0);
    dumpFolder_ = plat::hostPath(std::string(folder) + "Dump");
    std::filesystem::create_directories(dumpFolder_);
  }
  std::vector<uint8_t> Write(const std::string& name, size_t bytes, uint8_t seed) {
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(seed + i * 7);
    std::ofstream(dumpFolder_ / name, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), bytes);
    return data;
  }
  // One chunk: status, the bytes, and the file size (first chunk).
  struct Chunk {
    uint32_t status;
    std::vector<uint8_t> bytes;
    uint32_t size;
  };
  static Chunk Read(const char* name, uint32_t position, uint32_t length) {
    std::vector<uint8_t> buffer(length);
    uint32_t got = length, size = 0;
    const uint32_t status = core::CRM_GetDumpFile(name, position, buffer.data(), &got, &size);
    if (status != 0) return {status, {}, 0};
    buffer.resize(ntohl(got));
    return {status, buffer, ntohl(size)};
  }
  std::filesystem::path dumpFolder_;
};

TEST_F(DumpFile, ChunksInOrderAndOutOfOrder) {
  const auto a = Write("a.dmp", 20000, 1);
  const auto b = Write("b.dmp", 5000, 9);
  const Chunk first = Read("a.dmp", 0, 16264);
  EXPECT_EQ(first.status, 0u);
  EXPECT_EQ(first.size, 20000u);
  EXPECT_EQ(first.bytes, std::vector<uint8_t>(a.begin(), a.begin() + 16264));
  // Another transfer in between, and the same chunk asked twice.
  EXPECT_EQ(Read("b.dmp", 0, 16264).bytes, b);
  for (int i = 0; i < 2; ++i) {
    const Chunk second = Read("a.dmp", 16264, 16264);
    EXPECT_EQ(second.status, 0u);
    EXPECT_EQ(second.bytes, std::vector<uint8_t>(a.begin() + 16264, a.end()));
  }
  const Chunk last = Read("a.dmp", 20000, 16264);
  EXPECT_EQ(last.status, 0u);
  EXPECT_TRUE(last.bytes.empty());
  std::filesystem::remove(dumpFolder_ / "a.dmp");
  EXPECT_EQ(Read("a.dmp", 16264, 16264).status, 178u);
}

// Two clients fetching different files at the same time, chunk by chunk
// on threads of their own, each get their own file whole.
TEST_F(DumpFile, TransfersAtTheSameTimeEachGetTheirOwnFile) {
  const std::vector<std::vector<uint8_t>> files = {Write("first.dmp", 120000, 1), Write("second.dmp", 90000, 9)};
  const char* names[] = {"first.dmp", "second.dmp"};
  std::vector<std::vector<uint8_t>> fetched(files.size());
  std::vector<uint32_t> failures(files.size(), 0);
  std::vector<std::thread> clients;
  for (size_t i = 0; i < files.size(); ++i)
    clients.emplace_back([&, i] {
      for (uint32_t position = 0;;) {
        const Chunk chunk = Read(names[i], position, 1000);
        if (chunk.status != 0) {
          failures[i] = chunk.status;
          return;
        }
        if (chunk.bytes.empty()) return;
        fetched[i].insert(fetched[i].end(), chunk.bytes.begin(), chunk.bytes.end());
        position += static_cast<uint32_t>(chunk.bytes.size());
      }
    });
  for (auto& c : clients) c.join();
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(failures[i], 0u) << names[i];
    EXPECT_TRUE(fetched[i] == files[i]) << names[i] << ": " << fetched[i].size() << " bytes";
  }
}

// The chunks follow the install folder the registry names at each read
// (this process or another may move it between two chunks), and a name in
// other letter case reaches its file.
TEST_F(DumpFile, FollowsTheInstallFolderAndOtherLetterCase) {
  const auto first = Write("moved.dmp", 300, 1);
  EXPECT_EQ(Read("moved.dmp", 0, 1000).bytes, first);
  EXPECT_EQ(Read("MOVED.DMP", 0, 1000).bytes, first);
  ASSERT_EQ(plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, "SVManagerDir", "C:\\Moved\\"),
            plat::err::kSuccess);
  dumpFolder_ = plat::hostPath("C:\\Moved\\Dump");
  std::filesystem::create_directories(dumpFolder_);
  const auto second = Write("moved.dmp", 200, 9);
  EXPECT_EQ(Read("moved.dmp", 0, 1000).bytes, second);

  // Moved again by an editor of the hive file, outside this process.
  const std::filesystem::path hive = plat::reg::hiveFile(plat::reg::Hive::LocalMachine);
  std::string text;
  {
    std::ifstream in(hive, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  const size_t at = text.find("Moved");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 5, "Other");
  std::ofstream(hive, std::ios::binary | std::ios::trunc) << text;
  dumpFolder_ = plat::hostPath("C:\\Other\\Dump");
  std::filesystem::create_directories(dumpFolder_);
  const auto third = Write("moved.dmp", 100, 17);
  EXPECT_EQ(Read("moved.dmp", 0, 1000).bytes, third);
}

// Between two chunks of one transfer the file may be replaced under its
// name, removed, or rewritten in place, or its folder replaced: each chunk reads what the folder
// holds under the name at that moment.
TEST_F(DumpFile, EachChunkReadsTheFileTheNameNamesNow) {
  const auto old = Write("swap.dmp", 20000, 1);
  EXPECT_EQ(Read("swap.dmp", 0, 9096).bytes, std::vector<uint8_t>(old.begin(), old.begin() + 9096));
  std::filesystem::rename(dumpFolder_ / "swap.dmp", dumpFolder_ / "kept.dmp");
  const auto replaced = Write("swap.dmp", 15000, 40);
  const Chunk second = Read("swap.dmp", 9096, 9096);
  EXPECT_EQ(second.bytes, std::vector<uint8_t>(replaced.begin() + 9096, replaced.end()));
  const Chunk again = Read("swap.dmp", 0, 9096);
  EXPECT_EQ(again.size, 15000u) << "the size of the file now under the name";

  std::filesystem::remove(dumpFolder_ / "swap.dmp");
  EXPECT_EQ(Read("swap.dmp", 9096, 9096).status, 178u);

  EXPECT_EQ(Read("kept.dmp", 0, 9096).size, 20000u);
  const auto rewritten = Write("kept.dmp", 12000, 77);  // the same file, truncated and written again
  const Chunk tail = Read("kept.dmp", 9096, 9096);
  EXPECT_EQ(tail.bytes, std::vector<uint8_t>(rewritten.begin() + 9096, rewritten.end()));
  EXPECT_EQ(Read("kept.dmp", 0, 9096).size, 12000u);

  // The dump folder itself moved away and made anew between two chunks.
  std::filesystem::rename(dumpFolder_, dumpFolder_.string() + ".old");
  std::filesystem::create_directories(dumpFolder_);
  const auto anew = Write("kept.dmp", 11000, 5);
  const Chunk fromNewFolder = Read("kept.dmp", 9096, 9096);
  EXPECT_EQ(fromNewFolder.bytes, std::vector<uint8_t>(anew.begin() + 9096, anew.end()));
}

// The file's path (install folder, "Dump\", name) must fit 256 bytes with
// its terminator: one character more is refused like a name that is not
// plain.
TEST_F(DumpFile, APathLongerThanItsRoomIsRefused) {
  const std::string install = "C:\\" + std::string(196, 'p') + "\\";
  ASSERT_EQ(install.size(), 200u);
  ASSERT_EQ(plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue, install),
            plat::err::kSuccess);
  dumpFolder_ = plat::hostPath(install + "Dump");
  std::filesystem::create_directories(dumpFolder_);
  struct Row {
    size_t nameLength;
    uint32_t status;
  };
  for (const Row& r : std::vector<Row>{{50, 0}, {51, 178}}) {
    const std::string name = std::string(r.nameLength - 4, 'n') + ".dmp";
    const auto bytes = Write(name, 100, 3);
    const Chunk chunk = Read(name.c_str(), 0, 1000);
    EXPECT_EQ(chunk.status, r.status) << r.nameLength;
    if (r.status == 0) {
      EXPECT_EQ(chunk.bytes, bytes);
    }
  }
}

TEST_F(DumpFile, NamesOutsideTheDumpFolderAreRefused) {
  for (const char* name : {"..\\RM.INI", "a/b", "c:x", "..", ""})
    EXPECT_EQ(Read(name, 0, 100).status, 178u) << name;
  EXPECT_EQ(Read("missing.dmp", 0, 100).status, 178u);
}

}  // namespace
