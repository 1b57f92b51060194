// Dumps whose files cannot be written: each dump kind with one of its
// files on a full disk (the dump writes /dev/full in place of the file)
// reports the failed write, never success.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "DumpLab.h"
#include "base/RmSettings.h"
#include "maint/dump/AdapterDumps.h"
#include "maint/dump/DumpFolder.h"
#include "maint/dump/FfsDump.h"
#include "plat/clock.h"
#include "plat/findfiles.h"
#include "plat/filelock.h"
#include "plat/host.h"
#include "plat/registry.h"
#include "simhw/DriverEvents.h"

namespace {

using namespace dump;
using dumptest::DumpLab;
namespace fs = std::filesystem;

using dumptest::kFc16;
using dumptest::kOlder;

class FullDisk : public DumpLab {
 protected:
  void SetUp() override {
    Start();
    core::RmIniSettings.DBG_MODE.store(0);
  }
  // The stem "<host>_<base>_" of the dumps that 'run' writes, learnt from
  // one dump into a folder with room.
  static std::string StemOf(const std::function<uint32_t()>& run) {
    EXPECT_EQ(0u, run());
    const auto names = dumptest::DumpFiles();
    EXPECT_FALSE(names.empty());
    const std::string name = names.empty() ? std::string() : *names.begin();
    fs::remove_all(plat::hostPath(dumptest::kDumpFolder));
    return name.substr(0, name.size() < 18 ? 0 : name.find('.') - 18);
  }
};

TEST_F(FullDisk, AFailedWriteIsNeverReportedAsACompleteDump) {
  const struct {
    const char* what;
    std::function<uint32_t()> run;
    const char* fullFile;
    bool seedFlashObject;
  } rows[] = {
      {"user dump, binary dump full",
       [this] { return Dump_UserInitiatedEpt(nullptr, WwnOf(kOlder).data(), nullptr); }, ".dmp", false},
      {"user dump, report full",
       [this] { return Dump_UserInitiatedEpt(nullptr, WwnOf(kOlder).data(), nullptr); }, ".txt", false},
      {"user dump of a flash-file-system board, image full",
       [this] { return Dump_UserInitiatedEpt(nullptr, WwnOf(kFc16).data(), nullptr); }, ".bin", false},
      {"user dump of a flash-file-system board, report full",
       [this] { return Dump_UserInitiatedEpt(nullptr, WwnOf(kFc16).data(), nullptr); }, ".txt", false},
      {"driver dump, binary dump full", [] { return Dump_DriverDumpEpt(kOlder, nullptr, 0); }, ".dmp", false},
      {"driver dump, report full", [] { return Dump_DriverDumpEpt(kOlder, nullptr, 0); }, ".txt", false},
      {"driver dump of a flash-file-system board, report full", [] { return Dump_DriverDumpEpt(kFc16, nullptr, 0); },
       ".txt", true},
      {"temperature dump, report full", [] { return Dump_TemperatureDumpEpt(kOlder, 1, 80); }, ".txt", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    plat::FakeClock clock(plat::FakeClock::Mode::Manual);
    plat::ScopedClock scoped(clock);
    auto seed = [&] {
      if (r.seedFlashObject) simhw::events::setFlashObject(ScsiPortOf(kFc16), kFfsDumpObject, std::vector<uint8_t>(4096, 1));
    };
    seed();
    const std::string stem = StemOf(r.run);
    ASSERT_FALSE(stem.empty());
    seed();
    fs::create_directories(plat::hostPath(dumptest::kDumpFolder));
    // The file is written under its ".part" name until it is whole.
    const std::string full = stem + DumpTimeStamp() + r.fullFile + kPartialSuffix;
    SetDumpFileHookForTest([&](const std::string& name) { return name == full ? ::open("/dev/full", O_WRONLY) : -1; });
    const uint32_t status = r.run();
    SetDumpFileHookForTest(nullptr);
    EXPECT_EQ(179u, status);
    EXPECT_EQ(dumptest::DumpFiles(), std::set<std::string>{}) << "a dump cut off leaves no file of it";
    fs::remove_all(plat::hostPath(dumptest::kDumpFolder));
  }
}

}  // namespace

namespace {

// The stamp one millisecond on: the name a second image of the same dump
// run takes.
std::string NextStamp(std::string stamp) {
  const int ms = (std::stoi(stamp.substr(stamp.size() - 3)) + 1) % 1000;
  const std::string digits = std::to_string(ms);
  return stamp.replace(stamp.size() - 3, 3, std::string(3 - digits.size(), '0') + digits);
}

TEST_F(FullDisk, AnUncollectedImageThatCannotBeSavedStaysOnTheAdapter) {
  plat::FakeClock clock(plat::FakeClock::Mode::Manual);
  plat::ScopedClock scoped(clock);
  const uint32_t port = ScsiPortOf(kFc16);
  const std::string stem = StemOf([this] { return Dump_UserInitiatedEpt(nullptr, WwnOf(kFc16).data(), nullptr); });
  ASSERT_FALSE(stem.empty());
  const std::vector<uint8_t> firmwareImage(2048, 0x5A);
  const struct {
    const char* what;
    std::function<void(const std::string& stamp)> block;
  } rows[] = {
      // The old image's file cannot be created: the name it is written
      // under (its ".part" name) leads into a folder that does not exist.
      {"its file cannot be created",
       [&](const std::string& stamp) {
         fs::create_symlink(plat::hostPath(dumptest::kDumpFolder + "\\missing\\image.bin"),
                            plat::hostPath(dumptest::kDumpFolder + "\\" + stem + NextStamp(stamp) + ".bin" +
                                           kPartialSuffix));
       }},
      // Every other name of the dump's second is taken by an older image
      // kept read-only (so the purge leaves them).
      {"no name of its second is free",
       [&](const std::string& stamp) {
         for (std::string s = NextStamp(stamp); s != stamp; s = NextStamp(s)) {
           const std::string name = dumptest::kDumpFolder + "\\" + stem + s + ".bin";
           std::ofstream(plat::hostPath(name)) << "older";
           plat::setReadOnlyFile(name, true);
         }
       }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    simhw::events::setFlashObject(port, kFfsDumpObject, firmwareImage);
    fs::create_directories(plat::hostPath(dumptest::kDumpFolder));
    r.block(DumpTimeStamp());
    simhw::clearRequestLog();
    EXPECT_EQ(33u, Dump_UserInitiatedEpt(nullptr, WwnOf(kFc16).data(), nullptr));
    EXPECT_EQ(firmwareImage, simhw::events::flashObject(port, kFfsDumpObject).value_or(std::vector<uint8_t>()))
        << "the firmware's image is neither deleted nor replaced by a forced one";
    EXPECT_TRUE(simhw::requestsWithCode(0x80000128).empty()) << "no forced dump";
    for (const auto& name : dumptest::DumpFiles()) {
      const fs::path path = plat::hostPath(dumptest::kDumpFolder + "\\" + name);
      if (name.ends_with(".bin") && name.find(DumpTimeStamp()) == std::string::npos && fs::is_regular_file(path)) {
        EXPECT_EQ("older", dumptest::ReadText(path)) << "an older image is not written over: " << name;
      }
    }
    for (const auto& name : dumptest::DumpFiles()) plat::setReadOnlyFile(dumptest::kDumpFolder + "\\" + name, false);
    fs::remove_all(plat::hostPath(dumptest::kDumpFolder));
  }
}

}  // namespace

namespace {

// The retention purge runs once the new dump is whole: a dump cut off
// (here a full disk; a kill alike) keeps every old dump, a whole one then
// takes the oldest. The ".part" files such dumps leave, that no writer
// holds and that were not written for a minute, go as the next dump
// starts; one still written (locked) or just written stays.
TEST_F(FullDisk, OldDumpsGoOnlyOnceANewOneIsWholeAndStalePartsGoWithTheNextDump) {
  plat::FakeClock clock(plat::FakeClock::Mode::Manual);
  plat::ScopedClock scoped(clock);
  auto userDump = [this] { return Dump_UserInitiatedEpt(nullptr, WwnOf(kOlder).data(), nullptr); };
  const std::string stem = StemOf(userDump);
  ASSERT_FALSE(stem.empty());
  plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kProductKey, "RetentionCount", 2);
  fs::create_directories(plat::hostPath(dumptest::kDumpFolder));
  auto file = [](const std::string& name, std::chrono::seconds age) {
    const fs::path p = plat::hostPath(dumptest::kDumpFolder + "\\" + name);
    std::ofstream(p) << "old";
    fs::last_write_time(p, fs::file_time_type::clock::now() - age);
    return name;
  };
  std::set<std::string> old;
  for (const char* stamp : {"20250101-000000000", "20250102-000000000"})
    for (const char* extension : {".txt", ".dmp"}) old.insert(file(stem + stamp + extension, std::chrono::hours(24)));
  const std::string stale = file(stem + "20250103-000000000.dmp.part", std::chrono::minutes(2));
  const std::string fresh = file(stem + "20250104-000000000.dmp.part", std::chrono::seconds(5));
  const std::string written = file(stem + "20250105-000000000.dmp.part", std::chrono::minutes(2));
  const int writer = ::open(plat::hostPath(dumptest::kDumpFolder + "\\" + written).c_str(), O_RDWR);
  ASSERT_TRUE(plat::lockFileRange(writer, 0, 0, true));

  clock.advance(1);  // a stamp of its own
  const std::string cut = stem + DumpTimeStamp() + ".dmp" + kPartialSuffix;
  SetDumpFileHookForTest([&](const std::string& name) { return name == cut ? ::open("/dev/full", O_WRONLY) : -1; });
  EXPECT_EQ(179u, userDump());
  SetDumpFileHookForTest(nullptr);
  std::set<std::string> left = old;
  left.insert({fresh, written});
  EXPECT_EQ(dumptest::DumpFiles(), left) << "a dump cut off takes no old dump with it";
  EXPECT_EQ(dumptest::DumpFiles().count(stale), 0u) << "the stale part went as the dump started";

  clock.advance(1);
  const std::string whole = stem + DumpTimeStamp();
  EXPECT_EQ(0u, userDump());
  left = {stem + "20250102-000000000.txt", stem + "20250102-000000000.dmp", whole + ".txt", whole + ".dmp", fresh,
          written};
  EXPECT_EQ(dumptest::DumpFiles(), left) << "the oldest dump went once the new one was whole";
  ::close(writer);
}

}  // namespace
