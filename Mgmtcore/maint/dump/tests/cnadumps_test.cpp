// The converged controllers' core dumps, FAT data and the auto-dump
// monitor over scripted controller operations, on the fake clock.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "CoreTestSupport.h"
#include "base/Trace.h"
#include "cna/mal/MalRecords.h"
#include "maint/dump/CnaDumps.h"
#include "maint/dump/DumpFolder.h"
#include "plat/clock.h"
#include "plat/handles.h"
#include "plat/host.h"
#include "plat/paths.h"

namespace {

using namespace dump;
namespace fs = std::filesystem;

// The folder in the Windows form that the dump code takes; the file system calls of these tests
// need plat::hostPath around it.
const std::string kCnaDumpFolder = std::string(coretest::kInstallFolder) + "Dump";

// Two controllers (tags 7 and 9). Controller 9's liveness follows 'alive9'
// pass by pass; the monitor's passes are counted by its liveness asks of
// controller 7, and the agent's stop is signalled after 'passes'.
class CnaDumps : public ::testing::Test {
 protected:
  void SetUp() override {
    coretest::setInstallFolder();
    fs::remove_all(plat::hostPath(kCnaDumpFolder));
    agentStop = plat::createEvent("", true, false);
    // The operations capture the fixture and not copies of its values, so a test scripts the
    // controllers by changing members such as serials, nicDevice7 or coreCode after SetUp.
    ControllerOps ops;
    ops.enumerateControllers = [this](uint32_t* count, int32_t* tags) {
      *count = 2;
      tags[0] = 7;
      tags[1] = 9;
      return 0u;
    };
    ops.properties = [this](uint32_t c, mal::MalVKProperties* p) {
      std::snprintf(p->SerialNumber, sizeof p->SerialNumber, "%s", serials[c].c_str());
      p->FATDataValid = 1;
      return 0u;
    };
    // Controller 7 is enumerated first, so its ask has already raised 'pass' when controller 9 is
    // asked, and pass - 1 is the index of the current pass. With alive9 {true, false, true, true}
    // controller 9 reads dead in pass 2 alone.
    ops.isAlive = [this](uint32_t c) {
      if (c == 7) {
        if (++pass >= passes) plat::setEvent(agentStop);
        return 1u;
      }
      // Past the end of alive9 the controller reads dead. While 'pass' is still 0, pass - 1 wraps
      // to the largest size_t, which reads dead too.
      return pass - 1 < alive9.size() && alive9[pass - 1] ? 1u : 0u;
    };
    ops.enumerateNicFunctions = [](uint32_t c, uint32_t* count, int32_t* tags) {
      *count = 1;
      // A function's tag is ten times its controller's: 70 belongs to controller 7 and 90 to
      // controller 9. nicProperties picks the MAC and the device by it.
      tags[0] = static_cast<int32_t>(c * 10);
      return 0u;
    };
    ops.nicProperties = [this](uint32_t nic, mal::MalNicProperties* p) {
      std::memcpy(p->PermanentMACAddress, nic == 90 ? deadMac : liveMac, 6);
      p->pci.DeviceID = nic == 70 ? nicDevice7 : 0xE240;
      return 0u;
    };
    ops.retrieveFatData = [this](uint32_t c, const char* f) { return Write(f, "fat", c); };
    ops.clearFatData = [this](uint32_t c) { cleared.push_back(c); return 0u; };
    ops.retrieveArmLog = [this](uint32_t c, const char* f, const char* mode) {
      modes.push_back(mode);
      return Write(f, "arm", c);
    };
    ops.retrieveCoreDump = [this](uint32_t c, const char* f, const char*) {
      Write(f, "core", c);
      return coreCode;  // the firmware may fail after creating the file
    };
    InstallControllerOps(ops);
  }
  void TearDown() override {
    // The installed operations point to this fixture and isAlive signals agentStop, so they are
    // removed before the event is closed and the fixture destroyed.
    ResetControllerOps();
    plat::failAccessListStep(plat::AccessListStep::None);
    plat::closeHandle(agentStop);
  }
  // Plays a retrieval: it makes the file with a short content such as "fat9" and returns 0, which
  // the operations hand on as their status or add a failure code to. An ofstream creates no
  // folders, so the file appears only if its folder exists.
  uint32_t Write(const char* file, const char* what, uint32_t c) {
    std::ofstream(plat::hostPath(file)) << what << c;
    written.push_back(fs::path(plat::hostPath(file)).filename().string());
    return 0;
  }
  // Sorted because directory_iterator promises no order. A missing folder sets ec and gives an
  // empty list instead of an exception.
  std::vector<std::string> Files() {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(plat::hostPath(kCnaDumpFolder), ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::string Host() {
    std::string h;
    plat::computerName(h);
    return h;
  }

  plat::Handle agentStop = plat::kNullHandle;
  std::map<uint32_t, std::string> serials{{7, "VK7"}, {9, "VK9"}};
  std::vector<bool> alive9;
  size_t pass = 0, passes = 3;
  uint8_t deadMac[6] = {0x00, 0x1F, 0x2B, 0x00, 0x00, 0x09};
  uint8_t liveMac[6] = {0x00, 0x1F, 0x2B, 0x00, 0x00, 0x07};
  uint32_t nicDevice7 = 0xE240;
  uint32_t coreCode = 0;
  std::vector<uint32_t> cleared;
  std::vector<std::string> modes, written;
};

TEST_F(CnaDumps, MonitorDumpsAControllerSeenDeadTwiceInARowOnce) {
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  // In the second row four dead passes in a row still make one dump. In the third the live pass 2
  // breaks the run, so the dump comes from passes 3 and 4.
  const struct {
    const char* what;
    std::vector<bool> alive;
    size_t cores;
  } rows[] = {
      {"dead once", {true, false, true, true}, 0},
      {"dead twice: one dump", {false, false, false, false}, 1},
      {"dead, alive, dead, dead", {false, true, false, false}, 1},
  };
  serials[9] = "A/../B";
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    fs::remove_all(plat::hostPath(kCnaDumpFolder));
    // The stop signalled in the last pass of the row before would otherwise still stand and end
    // this row's monitor early.
    plat::resetEvent(agentStop);
    alive9 = r.alive;
    pass = 0;
    passes = r.alive.size();
    // Runs on the test's own thread and returns because isAlive signals the stop in the row's last
    // pass.
    Dump_VKAutoDump(agentStop);
    size_t cores = 0;
    for (const auto& f : Files()) {
      // A temporary ".core.part" does not count: the dump must have received its final name.
      cores += f.ends_with(".core");
      EXPECT_EQ(0u, f.find(Host() + "_NO_SERIAL_NUM_")) << "the monitor's names are sanitised too: " << f;
    }
    EXPECT_EQ(r.cores, cores);
  }
  const auto acl = plat::objectAccessList(kAutoDumpStopEvent);
  ASSERT_TRUE(acl.has_value());
  // Exactly one entry: a second one, whoever it named, would widen the circle of those who can
  // stop the monitor.
  ASSERT_EQ(1u, acl->size());
  EXPECT_EQ("BUILTIN\\Administrators", acl->at(0).trustee);
  EXPECT_EQ(kEventAllAccess, acl->at(0).accessMask);
}

TEST_F(CnaDumps, DeadOptionsStopTheMonitor) {
  // The options must begin with "dead" in lower case: "deadbeef" stops the monitor, "Dead" does
  // not, and neither does null.
  const std::pair<const char*, bool> options[] = {
      {"dead", true}, {"deadbeef", true}, {"Dead", false}, {"Deadline", false}, {"", false}, {nullptr, false}};
  for (const auto& [text, stops] : options) EXPECT_EQ(stops, CoreDumpStopsMonitor(text)) << (text ? text : "null");

  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  alive9 = std::vector<bool>(10, true);
  // Far more passes than expected, and the isAlive below does not signal agentStop, so the named
  // event has to end this run.
  passes = 1000;
  // On the second pass a user asks for a core dump with "dead" options,
  // which signals the monitor's event.
  ControllerOps ops;
  // Just this operation is replaced. The test counts on SetUp's enumeration staying installed, or
  // controller 7 would not be asked at all.
  ops.isAlive = [this](uint32_t c) {
    if (c == 7 && ++pass == 2) {
      const plat::Handle stop = plat::openEvent(kAutoDumpStopEvent);
      EXPECT_NE(plat::kNullHandle, stop);
      plat::setEvent(stop);
      plat::closeHandle(stop);
    }
    return 1u;
  };
  InstallControllerOps(ops);
  Dump_VKAutoDump(agentStop);
  // The signal falls within pass 2, so a third ask of controller 7 would mean that the monitor had
  // missed it.
  EXPECT_EQ(2u, pass);
}

TEST_F(CnaDumps, WithoutItsAccessListNoEventIsCreatedAndTheAgentStillStopsTheMonitor) {
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  for (auto step : {plat::AccessListStep::AllocateSid, plat::AccessListStep::SetEntries,
                    plat::AccessListStep::InitializeDescriptor, plat::AccessListStep::SetDacl}) {
    plat::failAccessListStep(step);
    EXPECT_EQ(plat::kNullHandle, Dump_CreateAutoDumpStopEvent());
    EXPECT_EQ(plat::kNullHandle, plat::openEvent(kAutoDumpStopEvent)) << "no event open to all";
  }
  // The last fault of the loop, SetDacl, is still in force here, so the monitor runs without its
  // named event and has the agent's stop alone to end it.
  alive9 = {true, true};
  pass = 0;
  passes = 2;
  Dump_VKAutoDump(agentStop);  // returns: the agent's stop
  EXPECT_EQ(2u, pass);
}

TEST_F(CnaDumps, DeadControllerSearchByMacAndSanitisedNames) {
  serials[9] = "A/../B";
  EXPECT_EQ(249u, Dump_RetrieveCoreFromDeadBoard(liveMac, "")) << "the live controller's MAC";
  alive9 = {};
  pass = 1;  // controller 9 reads dead
  uint8_t wwn[8] = {};
  std::memcpy(wwn, deadMac, 6);
  // The scripted retrieval writes its file before it returns 319, so a file is there to be moved
  // although the call fails with 33.
  coreCode = 319;
  EXPECT_EQ(33u, Dump_RetrieveCoreFromDeadBoard(wwn, "")) << "file not created by the firmware";
  const auto files = Files();
  // A single file also shows that the call for the live controller left none.
  ASSERT_EQ(1u, files.size());
  EXPECT_EQ(0u, files[0].find(Host() + "_NO_SERIAL_NUM_"));
  EXPECT_TRUE(files[0].ends_with(".core")) << "moved from .core.part also when the retrieval failed";
}

// RM.LOG: each core dump line stands alone, and "completed" follows only
// a retrieval that made its file.
TEST_F(CnaDumps, CoreDumpLogLinesSayWhatBecameOfTheDump) {
  const std::string log = plat::hostPath(std::string(coretest::kInstallFolder) + "RM.LOG");
  struct Case {
    uint32_t code;
    bool completed;
  };
  for (const Case c : {Case{0, true}, Case{319, false}}) {
    SCOPED_TRACE(c.code);
    // Each case starts with a new log, so the two lines expected below belong to one dump.
    fs::remove(log);
    core::OpenRmLogFile();
    alive9 = {};
    pass = 1;  // controller 9 reads dead
    coreCode = c.code;
    uint8_t wwn[8] = {};
    std::memcpy(wwn, deadMac, 6);
    Dump_RetrieveCoreFromDeadBoard(wwn, "");
    core::CloseRmLogFile();
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      if (line.rfind("Core dump", 0) == 0) lines.push_back(line);
    const auto files = Files();
    ASSERT_FALSE(files.empty());
    // The log gives the path in its Windows form, so the expected text is built without hostPath.
    const std::string file = std::string(coretest::kInstallFolder) + "Dump\\" + files.back();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Core dump started: Temporary dump file name is " + file + ".part");
    // The failure line carries the mapped status 33 and not the controller's own 319.
    EXPECT_EQ(lines[1], c.completed ? "Core dump completed: Final dump file name is " + file
                                    : "Core dump failed: status=33");
    // Empties the folder so that files.back() is the next case's own file.
    fs::remove_all(plat::hostPath(kCnaDumpFolder));
  }
}

TEST_F(CnaDumps, StartCollectionSavesFatDataAndArmLogs) {
  serials[7] = "A/../B";
  nicDevice7 = 0xE220;  // not supported: controller 7 is passed over
  Dump_Oskerlins();
  EXPECT_EQ(std::vector<uint32_t>{9}, cleared);
  EXPECT_EQ(std::vector<std::string>{"FLASH"}, modes);
  const auto files = Files();
  ASSERT_EQ(2u, files.size());
  for (const auto& f : files) EXPECT_EQ(0u, f.find(Host() + "_VK9_")) << f;

  nicDevice7 = 0xE240;
  cleared.clear();
  Dump_Oskerlins();
  EXPECT_EQ((std::vector<uint32_t>{7, 9}), cleared);
  size_t sanitised = 0;
  // The first run's files are still in the folder under VK9, so the count takes the names of
  // controller 7 alone: its FAT data and its ARM log make 2.
  for (const auto& f : Files()) sanitised += f.find(Host() + "_NO_SERIAL_NUM_") == 0;
  EXPECT_EQ(2u, sanitised) << "a controller's serial never reaches a name unchecked";
}

TEST_F(CnaDumps, AStartCollectionThatFailsAfterCreatingItsFileLeavesNoFile) {
  nicDevice7 = 0xE220;  // controller 9 alone
  // The two retrievals do not depend on each other: when the FAT data fail, the ARM log is still
  // saved and nothing is cleared; when the ARM log fails, the FAT data are kept and cleared on the
  // controller.
  const struct {
    const char* what;
    bool fatFails, armFails;
    std::vector<std::string> left;  // extensions
    std::vector<uint32_t> cleared;
  } rows[] = {
      {"FAT data", true, false, {".efd"}, {}},
      {"ARM log", false, true, {".fat"}, {9}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    fs::remove_all(plat::hostPath(kCnaDumpFolder));
    cleared.clear();
    // Sets the two retrievals alone; 'cleared' is still filled because SetUp's other operations
    // stay installed. Both write their file before they fail, so the collection itself has to
    // delete it.
    ControllerOps ops;
    ops.retrieveFatData = [&](uint32_t c, const char* f) { return Write(f, "fat", c) + (r.fatFails ? 114u : 0u); };
    ops.retrieveArmLog = [&](uint32_t c, const char* f, const char*) { return Write(f, "arm", c) + (r.armFails ? 33u : 0u); };
    InstallControllerOps(ops);
    Dump_Oskerlins();
    std::vector<std::string> left;
    for (const auto& f : Files()) left.push_back(f.substr(f.rfind('.')));
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.cleared, cleared) << "FAT data are cleared only once saved";
  }
}

TEST_F(CnaDumps, SnapshotModesAndCoreStatuses) {
  EXPECT_EQ(4u, Dump_RetrieveARMLogFile(7, 3, "C:\\x.efd", 0));
  EXPECT_EQ(4u, Dump_RetrieveARMLogFile(7, 0, nullptr, 0));
  EXPECT_EQ(0u, Dump_RetrieveARMLogFile(7, 2, (kCnaDumpFolder + "\\x.efd").c_str(), 0));
  // Mode 2 reaches the controller as "DDR", where the start collection asks for "FLASH". Mode 3
  // and a null name are refused with 4 above.
  EXPECT_EQ("DDR", modes.back());
  // Pairs of the controller's code and the status returned for it: 6 and 17 share status 4, while
  // 5 becomes 114.
  const std::pair<uint32_t, uint32_t> codes[] = {{0, 0}, {6, 4}, {17, 4}, {239, 247}, {319, 33}, {5, 114}};
  // Dump_RetrieveCoreFile is called directly here, so the test makes the folder that Write needs
  // for its file.
  fs::create_directories(plat::hostPath(kCnaDumpFolder));
  for (const auto& [code, status] : codes) {
    coreCode = code;
    EXPECT_EQ(status, Dump_RetrieveCoreFile(7, "", (kCnaDumpFolder + "\\c.core").c_str())) << code;
  }
  // coreCode is still 5 from the last row, which would give 114, so 37 comes from the null name.
  // The ARM log call answers a null name with 4 instead.
  EXPECT_EQ(37u, Dump_RetrieveCoreFile(7, "", nullptr));
}

}  // namespace
