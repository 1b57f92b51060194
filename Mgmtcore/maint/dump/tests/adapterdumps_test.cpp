// The user, driver and temperature dumps end to end on simulated boards:
// the files, the dump environment around the collection, the
// flash-file-system cycle and the busy adapter.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <map>
#include <thread>

#include "DumpLab.h"
#include "base/RmSettings.h"
#include "maint/dump/AdapterDumps.h"
#include "maint/dump/DumpFolder.h"
#include "maint/dump/FfsDump.h"
#include "plat/clock.h"

namespace {

using namespace dump;
using dumptest::DumpLab;

using dumptest::kFc16;
using dumptest::kOlder;
using dumptest::kSetDumpEnvCode;

// Lists the flags of the set-dump-environment requests in the order sent, counted from the last
// clearing of the log. A request without a flag field shows as 99, which no expected list holds,
// so it fails the comparison and cannot pass for a query (0).
std::vector<uint32_t> DumpEnvFlags() {
  std::vector<uint32_t> flags;
  for (const auto& r : simhw::requestsWithCode(kSetDumpEnvCode)) flags.push_back(r.fields.value("flag", 99u));
  return flags;
}

// Cuts each name at its first dot, so a leftover such as "x.dmp.part" would show as ".dmp.part"
// and fail the comparison. DumpFiles returns a sorted set, so two files that differ just in
// extension come out as ".dmp", ".txt". A name without a dot makes substr throw, which fails the
// test.
std::vector<std::string> Extensions() {
  std::vector<std::string> out;
  for (const auto& name : dumptest::DumpFiles()) out.push_back(name.substr(name.find('.')));
  return out;
}

class AdapterDumps : public DumpLab {
 protected:
  void SetUp() override {
    Start();
    core::RmIniSettings.DBG_MODE.store(0);
    // Cleared last, so that DumpEnvFlags and the step order count from the end of the start steps.
    simhw::clearRequestLog();
  }
};

TEST_F(AdapterDumps, UserDumpOfAnOlderBoardTakesItOfflineAroundTheBinaryData) {
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  const auto wwn = WwnOf(kOlder);
  ASSERT_EQ(0u, _IntGenerateDump(nullptr, wwn.data()));
  EXPECT_EQ((std::vector<std::string>{".dmp", ".txt"}), Extensions());
  // Query, offline; query, warm start; online without asking.
  EXPECT_EQ((std::vector<uint32_t>{0, 2, 0, 3, 1}), DumpEnvFlags());
  // The driver's regions are read off line, the adapter memory after the
  // warm start, and the board is back on line after both.
  std::vector<std::string> order;
  // Reduces the log to a list of phases. A step equal to the one before is dropped, so any number
  // of region reads in a row counts as one "regions". A region read after the warm start would add
  // a second "regions" behind "mode 3" and fail the comparison.
  for (const auto& r : simhw::readRequestLog()) {
    std::string step;
    // Queries (flag 0) are no step: the flags 0, 2, 0, 3, 1 leave "mode 2", "mode 3" and "mode 1".
    if (r.code == kSetDumpEnvCode && r.fields.value("flag", 0u) != 0) step = "mode " + std::to_string(r.fields.value("flag", 0u));
    else if (r.name == "IOCTL_ZKX900_GETDRVDUMP_REGION") step = "regions";
    else if (r.fields.is_object() && r.fields.value("dumpType", 0u) == 1) step = "memory";
    if (!step.empty() && (order.empty() || order.back() != step)) order.push_back(step);
  }
  EXPECT_EQ((std::vector<std::string>{"mode 2", "regions", "mode 3", "memory", "mode 1"}), order);
  const std::string report = dumptest::ReadText(dumptest::DumpFileWith(".txt"));
  for (const char* heading : {"Revision Information: OS Version\n", "HBA Information: Adapter Model\n",
                              "Driver Parameters: Table: \n", "Config Region Data: Config Region 0: Non-volatile Params\n",
                              "HBA Memory Dump: Dump Table\n", "Non-Volatile Log Data: \n"})
    EXPECT_NE(std::string::npos, report.find(heading)) << heading;
  // The end line with its newline is 14 characters long, and nothing may follow it.
  EXPECT_EQ("Dump File End\n", report.substr(report.size() - 14));
  const auto dmp = dumptest::ReadFile(dumptest::DumpFileWith(".dmp"));
  // Room for a four-byte opening and a one-byte end mark, as the write benchmark lays them out.
  // Asserted, because front() and back() need a vector that is not empty.
  ASSERT_GE(dmp.size(), 5u);
  EXPECT_EQ(0x80, dmp.front());
  EXPECT_EQ(0x82, dmp.back());
  const std::string name = dumptest::DumpFileWith(".txt").filename().string();
  // Sixteen hex digits and the terminator. Each snprintf writes two digits and a terminator that
  // the next pair overwrites; the last one, at offset 14, ends the string at index 16.
  char base[17];
  for (int i = 0; i < 8; ++i) std::snprintf(base + 2 * i, 3, "%02x", wwn[i]);
  EXPECT_NE(std::string::npos, name.find(std::string("_") + base + "_")) << "named after the WWPN";
}

TEST_F(AdapterDumps, BusyAdapterGives64WithoutTouchingIt) {
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  const auto wwn = WwnOf(kFc16);
  ASSERT_EQ(0, core::acquireHbaSemaphore(wwn.data()));  // held elsewhere for the whole dump
  simhw::clearRequestLog();
  // The test holds the semaphore itself, so the dump goes through its tries in vain. 200 tries of
  // 1500 ms are 300,000 ms, which pass on the fake clock and not in real time.
  const uint64_t start = plat::tickCountMs();
  EXPECT_EQ(64u, Dump_UserInitiatedEpt(nullptr, wwn.data(), nullptr));
  EXPECT_LE(kSemaphoreTries * core::kHbaSemaphoreWaitMs, plat::tickCountMs() - start) << "200 tries of 1.5 s";
  EXPECT_TRUE(DumpEnvFlags().empty()) << "no forced dump, no mode change";
  EXPECT_EQ((std::vector<std::string>{".bin", ".txt"}), Extensions());
  // The extension list above is what proves that the .bin file exists: ReadFile gives an empty
  // vector for a missing file as well.
  EXPECT_TRUE(dumptest::ReadFile(dumptest::DumpFileWith(".bin")).empty());
  const std::string report = dumptest::ReadText(dumptest::DumpFileWith(".txt"));
  // With a shorter report size() - 14 would wrap around and substr would throw.
  ASSERT_GE(report.size(), 14u);
  EXPECT_EQ("Dump File End\n", report.substr(report.size() - 14)) << "the report sections and the end line";
  core::releaseHbaSemaphore(wwn.data());
}

TEST_F(AdapterDumps, UserDumpOfAFlashFileSystemBoardSavesAnUncollectedImageFirst) {
  const uint32_t port = ScsiPortOf(kFc16);
  const std::vector<uint8_t> old(2048, 0x5A);
  // Puts an image on the board before the user dump starts. The dump has to save it before it
  // forces its own, hence the two .bin files below.
  simhw::events::setFlashObject(port, kFfsDumpObject, old);
  ASSERT_EQ(0u, Dump_UserInitiatedEpt(nullptr, WwnOf(kFc16).data(), nullptr));
  std::vector<std::vector<uint8_t>> bins;
  for (const auto& name : dumptest::DumpFiles())
    if (name.size() > 4 && name.substr(name.size() - 4) == ".bin")
      bins.push_back(dumptest::ReadFile(plat::hostPath(dumptest::kDumpFolder + "\\" + name)));
  ASSERT_EQ(2u, bins.size());
  const std::string firmware = "Dump initiated by firmware";
  const std::string user = "Dump initiated and retrieved";
  auto starts = [](const std::vector<uint8_t>& b, const std::string& t) { return std::string(b.begin() + 1, b.begin() + 1 + t.size()) == t; };
  // DumpFiles orders the files by name, so the text stored from index 1 decides which file holds
  // the old image. If that is bins[0], bins[1] must carry the user text, and the other way round.
  const bool firstIsOld = starts(bins[0], firmware);
  EXPECT_TRUE(starts(bins[firstIsOld ? 1 : 0], user));
  // 76 bytes are added to the image, so the file has 64 + 12 + 2048 = 2124 bytes; a shortened
  // image would miss that size.
  EXPECT_EQ(64u + 12 + 2048, bins[firstIsOld ? 0 : 1].size()) << "the old image, saved whole";
  EXPECT_FALSE(simhw::events::flashObject(port, kFfsDumpObject).has_value()) << "deleted after saving";
  EXPECT_TRUE(DumpEnvFlags() == std::vector<uint32_t>{4}) << "only the forced dump";
}

TEST_F(AdapterDumps, ForcedImageMissingOrRefusedGives37) {
  const uint32_t port = ScsiPortOf(kFc16);
  simhw::updateBoardState(port, [](nlohmann::json& s) { s["ffsDumpRefused"] = true; });
  EXPECT_EQ(37u, Dump_UserInitiatedEpt(nullptr, WwnOf(kFc16).data(), nullptr));
  // The refusal is lifted in the same step, so the second 37 comes from the empty size and not
  // from the first case.
  simhw::updateBoardState(port, [](nlohmann::json& s) {
    s["ffsDumpRefused"] = false;
    s["ffsDumpSize"] = 0;
  });
  EXPECT_EQ(37u, Dump_UserInitiatedEpt(nullptr, WwnOf(kFc16).data(), nullptr)) << "an empty object at the second check";
}

TEST_F(AdapterDumps, DriverDumpOfAFlashFileSystemBoard) {
  // Status 0 comes back both here and when an image is saved below, so the files have to tell the
  // two cases apart.
  EXPECT_EQ(0u, Dump_DriverDumpEpt(kFc16, nullptr, 0));
  EXPECT_TRUE(dumptest::DumpFiles().empty()) << "no object: no file";
  simhw::events::setFlashObject(ScsiPortOf(kFc16), kFfsDumpObject, std::vector<uint8_t>(4096, 1));
  EXPECT_EQ(0u, Dump_DriverDumpEpt(kFc16, nullptr, 0));
  EXPECT_EQ((std::vector<std::string>{".bin", ".txt"}), Extensions());
  const auto bin = dumptest::ReadFile(dumptest::DumpFileWith(".bin"));
  EXPECT_EQ(64u + 12 + 4096, bin.size()) << "the firmware's mark";
}

// The user dump of the same board sends 0, 2, 0, 3, 1. Here there is no offline request (2) before
// the data and no online request (1) after it.
TEST_F(AdapterDumps, DriverDumpOfAnOlderBoardRearmsTheDumpState) {
  EXPECT_EQ(0u, Dump_DriverDumpEpt(kOlder, nullptr, 0));
  EXPECT_EQ((std::vector<std::string>{".dmp", ".txt"}), Extensions());
  // A board with the non-volatile log only re-arms (warm start) around its data.
  EXPECT_EQ((std::vector<uint32_t>{0, 3}), DumpEnvFlags());
}

TEST_F(AdapterDumps, TemperatureDumpWritesTheReportOnly) {
  const struct {
    uint32_t type;
    std::string line;
  } rows[] = {{1, " Event Type  = 1 (Critical)\n"}, {7, " Unknown Event Type  = 7\n"}};
  int i = 0;
  for (const auto& r : rows) {
    plat::FakeClock clock(plat::FakeClock::Mode::Manual, 1'700'000'000'000'000LL + 1000 * ++i);
    plat::ScopedClock scoped(clock);
    std::filesystem::remove_all(plat::hostPath(dumptest::kDumpFolder));
    ASSERT_EQ(0u, Dump_TemperatureDumpEpt(kOlder, r.type, 71));
    EXPECT_EQ((std::vector<std::string>{".txt"}), Extensions());
    const std::string report = dumptest::ReadText(dumptest::DumpFileWith(".txt"));
    // Compares the report from its first character to the end of the "OS Version" line, so the
    // event lines must open the report and the revision section must follow at once. If "OS
    // Version" is missing, the search gives npos, npos + 1 is 0, and the empty prefix fails the
    // comparison.
    EXPECT_EQ(" WARNING: HBA Temperature Event:\n" + r.line + " Temperature = 71\n\nRevision Information: OS Version\n",
              report.substr(0, report.find('\n', report.find("OS Version")) + 1));
  }
}

TEST_F(AdapterDumps, DumpFilesAreReadableByTheirOwnerOnly) {
  const mode_t umaskBefore = ::umask(0);  // the mode is the dump's own, not the umask's
  const struct {
    const char* what;
    std::function<uint32_t()> run;
    // Number of files the run must leave. The 3 of the second row are the saved old image, the
    // forced image and the report.
    size_t files;
  } rows[] = {
      {"user dump of an older board", [this] { return Dump_UserInitiatedEpt(nullptr, WwnOf(kOlder).data(), nullptr); }, 2},
      {"user dump saving an uncollected image too",
       [this] {
         simhw::events::setFlashObject(ScsiPortOf(kFc16), kFfsDumpObject, std::vector<uint8_t>(64, 1));
         return Dump_UserInitiatedEpt(nullptr, WwnOf(kFc16).data(), nullptr);
       },
       3},
      {"driver dump", [] { return Dump_DriverDumpEpt(kOlder, nullptr, 0); }, 2},
      {"temperature dump", [] { return Dump_TemperatureDumpEpt(kOlder, 1, 80); }, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::filesystem::remove_all(plat::hostPath(dumptest::kDumpFolder));
    ASSERT_EQ(0u, r.run());
    const auto names = dumptest::DumpFiles();
    // Checks the count as well as the modes, since an empty folder would go through the loop below
    // without a single check.
    EXPECT_EQ(r.files, names.size());
    for (const auto& name : names) {
      struct stat st {};
      ASSERT_EQ(0, ::stat(plat::hostPath(dumptest::kDumpFolder + "\\" + name).c_str(), &st));
      // With the umask at 0 a file made by a plain fopen would show 0666, so 0600 has to come from
      // the code that creates the dump files.
      EXPECT_EQ(0600u, st.st_mode & 0777) << name;
    }
  }
  ::umask(umaskBefore);
}

// Three dumps of different kinds at once, each in its own thread and of
// its own board: each writes the files and sections of its own kind.
class ThreeBoards : public DumpLab {
 protected:
  void SetUp() override {
    simhw::LabBuilder b;
    // Board numbers follow the order of adding: fc0 is kOlder, fc1 is kFc16, and fc2 is a second
    // older board for the temperature dump. The test indexes board 2, hence the assertion on three
    // ports.
    b.fcAdapter("fc0", 0xF100, 1).fcAdapter("fc1", 0xE200, 1).fcAdapter("fc2", 0xF100, 1);
    ASSERT_EQ(3u, Start(b.build()));
    core::RmIniSettings.DBG_MODE.store(0);
  }
};

TEST_F(ThreeBoards, DumpsRunningAtOnceKeepTheirOwnKinds) {
  constexpr uint32_t kThird = 2;
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  const auto older = WwnOf(kOlder), third = WwnOf(kThird), fc16 = WwnOf(kFc16);
  // Each thread stores into its own variable, and these are read after the joins, so no lock is
  // needed. The start value 9 makes a thread that stored nothing fail its check.
  uint32_t driver = 9, temperature = 9, user = 9;
  {
    std::thread a([&] { driver = Dump_DriverDumpEpt(kOlder, nullptr, 0); });
    std::thread b([&] { temperature = Dump_TemperatureDumpEpt(kThird, 2, 70); });
    std::thread c([&] { user = Dump_UserInitiatedEpt(nullptr, fc16.data(), nullptr); });
    a.join();
    b.join();
    c.join();
  }
  EXPECT_EQ(0u, driver);
  EXPECT_EQ(0u, temperature);
  EXPECT_EQ(0u, user);
  char olderBase[17], thirdBase[17];
  for (int i = 0; i < 8; ++i) {
    std::snprintf(olderBase + 2 * i, 3, "%02x", older[i]);
    std::snprintf(thirdBase + 2 * i, 3, "%02x", third[i]);
  }
  std::map<std::string, std::vector<std::string>> byBase;  // "_<base>_" of the name: extensions
  for (const auto& name : dumptest::DumpFiles()) {
    // A name with neither WWPN counts as the user dump's, so a stray file lands in that list and
    // breaks its comparison.
    const std::string base = name.find(olderBase) != std::string::npos  ? "driver"
                             : name.find(thirdBase) != std::string::npos ? "temperature"
                                                                        : "user";
    byBase[base].push_back(name.substr(name.find('.')));
    if (base == "driver" && name.ends_with(".txt")) {
      const std::string report = dumptest::ReadText(plat::hostPath(dumptest::kDumpFolder + "\\" + name));
      // Looks inside the report, because the extensions alone would not show a section chosen by
      // the kind of another dump running at the same time.
      EXPECT_NE(std::string::npos, report.find("SLI Interface Structures: SLIM\n\n0000:"))
          << "a driver dump shows SLIM in its report";
    }
  }
  EXPECT_EQ((std::vector<std::string>{".dmp", ".txt"}), byBase["driver"]);
  EXPECT_EQ((std::vector<std::string>{".txt"}), byBase["temperature"]) << "no binary dump";
  EXPECT_EQ((std::vector<std::string>{".bin", ".txt"}), byBase["user"]);
}

TEST(DumpDriverCheck, DriverTypesAndLibraryVersions) {
  const struct {
    int32_t type;
    const char* version;
    bool passes;
  } rows[] = {
      {2, "11.4.204.8", true}, {2, "1.0.0.6", true},  {2, "1.0.0.5", false}, {2, "v1.1", true},
      {5, "1.0.1", true},      {5, "1.0.0.9", false}, {3, "6.10a", true},    {3, "6.9", false},
      {10, "11.4", false},     {0, "11.4", false},    {15, "11.4", false},
  };
  for (const auto& r : rows) EXPECT_EQ(r.passes, DumpDriverVersionPasses(r.type, r.version, 0)) << r.type << " " << r.version;
}

}  // namespace
