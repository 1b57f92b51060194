// The dump folder: names, file sets by board, the retention purge, the
// deletion patterns, the retention setting and the folder listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <set>
#include <vector>

#include "CoreTestSupport.h"
#include "base/Settings.h"
#include "maint/dump/DumpFolder.h"
#include "maint/dump/DumpKind.h"
#include "plat/clock.h"
#include "plat/findfiles.h"
#include "plat/host.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "plat/text.h"
#include "testsupport/Accounts.h"

namespace {

using namespace dump;
namespace fs = std::filesystem;

// Real files in a scratch install folder drive the code that names, lists, purges and deletes
// dumps. The fixture gives each of its tests an empty dump folder and no stored retention count,
// and removes the folder afterwards. Tests plant files with chosen names, ages and read-only
// marks, or run the create, end and close sequence, and then compare the names left on disk. The
// folder and the registry values are shared state that outlives a single call, so loops over table
// rows reset what they need themselves.
const std::string kFolder = std::string(coretest::kInstallFolder) + "Dump";

// Dump names begin with the computer name, so the expected name is built from the same platform
// call and not from a fixed text.
std::string Host() {
  std::string name;
  plat::computerName(name);
  return name;
}

class DumpFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    coretest::setInstallFolder();
    fs::remove_all(plat::hostPath(kFolder));
    fs::create_directories(plat::hostPath(kFolder));
    setRetention(std::nullopt);
  }
  void TearDown() override { fs::remove_all(plat::hostPath(kFolder)); }

  // An empty optional removes the value, which is a different state from a stored 0: the missing
  // count is later written back as 10.
  static void setRetention(std::optional<uint32_t> n) {
    plat::reg::Key key;
    if (n) {
      plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kProductKey, "RetentionCount", *n);
    } else if (plat::reg::openKey(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::reg::kAllAccess, key) == 0) {
      plat::reg::deleteValue(key, "RetentionCount");
    }
  }
  // A dump file of the folder, 'age' seconds old.
  static std::string make(const std::string& name, int age = 0, bool readOnly = false) {
    const fs::path p = plat::hostPath(kFolder + "\\" + name);
    std::ofstream(p) << "x";
    // Files made in one test could otherwise share a write time, and the purge goes by age. A
    // larger 'age' means an older file, and the extra 100 seconds put all of them in the past.
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(100 + age));
    // The mark comes last, after the content and the time have been set on a file that is still
    // writable.
    if (readOnly) plat::setReadOnlyFile(kFolder + "\\" + name, true);
    return name;
  }
  // Gives the 18 characters of a real time stamp, with i in the seconds: stamp(3) is
  // 20260101-000003000. Values up to 99 keep the length.
  static std::string stamp(int i) {
    char s[32];
    std::snprintf(s, sizeof s, "20260101-0000%02d000", i);
    return s;
  }
  // Returns the names in sorted order, without looking into subfolders, so an expected list has to
  // be sorted too.
  static std::set<std::string> files() {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(plat::hostPath(kFolder))) out.insert(e.path().filename().string());
    return out;
  }
};

TEST(DumpNames, SerialNumbersAndStamps) {
  // A serial number with an unfit character is replaced as a whole, not stripped of it. This keeps
  // a text such as "A/../B" from becoming part of a path.
  const std::pair<std::string, std::string> serials[] = {
      {"AB-12+c", "AB-12+c"}, {"SER 1", "NO_SERIAL_NUM"}, {"", "NO_SERIAL_NUM"}, {"A/../B", "NO_SERIAL_NUM"}};
  for (const auto& [in, out] : serials) EXPECT_EQ(out, SanitizedSerialNumber(in)) << in;

  // The clock counts microseconds: 1,700,000,000 seconds is 2023-11-14 22:13:20 UTC, and the
  // 123,000 left over become the milliseconds 123.
  plat::FakeClock clock(plat::FakeClock::Mode::Manual, 1'700'000'000'123'000LL);
  plat::ScopedClock scoped(clock);
  EXPECT_EQ("20231114-221320123", DumpTimeStamp());
}

TEST(DumpNames, PatternsSelectOneBaseAndKind) {
  // The base must be bounded on both sides. In SER12 a digit follows SER1 where an underscore is
  // due, and in XSER1 a letter stands before it. A base that already contains the host, such as
  // HOST_VK7, matches from the start of the name. The extension is compared without regard to
  // case, and a trailing ".part" makes it another file.
  const struct {
    const char* name;
    const char* base;
    uint32_t kind;
    bool match;
  } rows[] = {
      {"HOST_SER1_20260101-000000000.txt", "SER1", kKindTxt, true},
      {"OTHER_SER1_20260101-000000000.txt", "SER1", kKindTxt, true},  // another host's dump of the adapter
      {"HOST_SER12_20260101-000000000.txt", "SER1", kKindTxt, false},
      {"HOST_XSER1_20260101-000000000.txt", "SER1", kKindTxt, false},
      {"HOST_SER1_20260101-000000000.dmp", "SER1", kKindTxt, false},
      {"HOST_SER1_20260101-000000000.TXT", "SER1", kKindTxt, true},
      {"HOST_SER1_notastamp.txt", "SER1", kKindTxt, false},
      {"HOST_VK7_20260101-000000000.core", "HOST_VK7", kKindCore, true},
      {"HOST_VK7_20260101-000000000.core.part", "HOST_VK7", kKindCore, false},
  };
  for (const auto& r : rows) EXPECT_EQ(r.match, IsDumpFileOf(r.name, r.base, r.kind)) << r.name;
}

TEST_F(DumpFolderTest, FileSetsByBoardAndKind) {
  const struct {
    const char* what;
    uint32_t deviceId;
    DumpKind kind;
    bool textOnly;
    std::vector<std::string> extensions;
  } rows[] = {
      {"older FC board", 0xF100, DumpKind::User, false, {".dmp", ".txt"}},
      {"bridge chip", 0xFE05, DumpKind::Driver, false, {".cee", ".dmp", ".txt"}},
      {"16Gb line: flash image, no binary dump", 0xE200, DumpKind::User, false, {".bin", ".txt"}},
      {"16Gb line, report only", 0xE200, DumpKind::User, true, {".txt"}},
      {"temperature event: report only", 0, DumpKind::Temperature, false, {".txt"}},
  };
  int i = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // Each row moves the clock on by one millisecond, the smallest step a stamp can show, so no
    // two rows share a file name.
    plat::FakeClock clock(plat::FakeClock::Mode::Manual, 1'700'000'000'000'000LL + 1000 * ++i);
    plat::ScopedClock scoped(clock);
    // The kind is set for a scope and not passed as an argument, so this object must be alive when
    // the files are created.
    DumpKindScope kind(r.kind);
    DumpFiles f;
    ASSERT_EQ(0u, Dump_CreateDumpFiles("SER1", f, r.deviceId, r.textOnly));
    ASSERT_EQ(0u, Dump_EndDumpFiles(f, r.deviceId));
    ASSERT_EQ(0u, Dump_CloseDumpFiles(f));
    std::vector<std::string> got;
    // Cuts the folder and the backslash after it, leaving host, serial number and stamp.
    const std::string stem = f.basePath.substr(kFolder.size() + 1);
    // The manual clock stands still, so asking for the stamp again here gives the one already used
    // in the name.
    EXPECT_EQ(Host() + "_SER1_" + DumpTimeStamp(), stem);
    for (const auto& name : files()) got.push_back(name.substr(stem.size()));
    EXPECT_EQ(r.extensions, got);
    if (r.deviceId == 0xFE05) {
      std::ifstream in(plat::hostPath(f.basePath + ".dmp"), std::ios::binary);
      const std::string dmp((std::istreambuf_iterator<char>(in)), {});
      // The length 5 is given because the text holds zero bytes; without it the string would end
      // after the first character.
      EXPECT_EQ(std::string("\x80\0\0\0\x82", 5), dmp) << "header and end marker";
    }
    // The folder itself goes too, so the next row also shows that creating a dump makes a missing
    // folder.
    fs::remove_all(plat::hostPath(kFolder));
  }
}

// A dump's files take their names only once they are whole. While they
// are written (a dump killed then leaves this) the folder holds their
// ".part" names alone, which the listing does not show and the start's
// clean-up leaves to their living writer; a dump cut off leaves nothing.
TEST_F(DumpFolderTest, ADumpTakesItsNamesOnlyWhenWhole) {
  // Reads the total from the first word of the list. The buffer is an 8-byte header followed by
  // four name slots, enough for the three files of this board.
  const auto listed = [] {
    std::vector<uint8_t> list(8 + 4 * kNameSlotBytes);
    uint32_t stored = 0;
    EXPECT_EQ(0u, _IntGetDumpFileNames(nullptr, list.data(), 4, 0, &stored));
    uint32_t count = 0;
    std::memcpy(&count, list.data(), 4);
    return count;
  };
  plat::FakeClock clock(plat::FakeClock::Mode::Manual, 1'700'000'000'000'000LL);
  plat::ScopedClock scoped(clock);
  DumpKindScope kind(DumpKind::User);
  DumpFiles f;
  ASSERT_EQ(0u, Dump_CreateDumpFiles("SER1", f, 0xFE05, false));
  ASSERT_EQ(0u, Dump_EndDumpFiles(f, 0xFE05));
  const std::string stem = f.basePath.substr(kFolder.size() + 1);
  const std::set<std::string> parts = {stem + ".cee.part", stem + ".dmp.part", stem + ".txt.part"};
  EXPECT_EQ(parts, files());
  EXPECT_EQ(0u, listed());
  // The clean-up removes abandoned ".part" files, as a later test shows, so it has to tell those
  // from files still held open here.
  Dump_CleanupDumpDir();
  EXPECT_EQ(parts, files()) << "their writer has them open";
  ASSERT_EQ(0u, Dump_CloseDumpFiles(f));
  const std::set<std::string> whole = {stem + ".cee", stem + ".dmp", stem + ".txt"};
  EXPECT_EQ(whole, files());
  EXPECT_EQ(3u, listed());

  clock.advance(1);
  ASSERT_EQ(0u, Dump_CreateDumpFiles("SER1", f, 0xFE05, false));
  // Closing without Dump_EndDumpFiles drops the unfinished files and still returns 0. The three
  // files of the first dump stay as they were.
  EXPECT_EQ(0u, Dump_CloseDumpFiles(f));  // never ended
  EXPECT_EQ(whole, files());
}

TEST_F(DumpFolderTest, AComputerNameThatIsNoPlainNameKeepsTheDumpInItsFolder) {
  const struct {
    const char* computerName;
    const char* inName;
  } rows[] = {
      {"HOSTA", "HOSTA"},
      {"..\\..\\Escaped", "DEFAULTHostName"},
      {"up/../Escaped", "DEFAULTHostName"},
      {"D:Escaped", "DEFAULTHostName"},
      {"Line\nBreak", "DEFAULTHostName"},
  };
  // The search below covers the whole simulated drive, since a name with ".." or a drive prefix
  // could land well outside the dump folder.
  const fs::path drive = plat::hostPath("C:\\");
  for (const auto& r : rows) {
    SCOPED_TRACE(r.computerName);
    // The host part of a dump name comes from this value, so text with separators, a drive prefix
    // or a line break could reach the path. Such a name is replaced by the default, not repaired.
    ASSERT_EQ(0u, plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kHostFactsKey, "ComputerName", r.computerName));
    DumpKindScope kind(DumpKind::User);
    DumpFiles f;
    ASSERT_EQ(0u, Dump_CreateDumpFiles("SER1", f, 0xF100, false));
    EXPECT_EQ(0u, Dump_EndDumpFiles(f, 0xF100));
    EXPECT_EQ(0u, Dump_CloseDumpFiles(f));
    // 18 is the length of the stamp: eight digits, a hyphen and nine digits.
    EXPECT_EQ(kFolder + "\\" + r.inName + "_SER1_", f.basePath.substr(0, f.basePath.size() - 18));
    EXPECT_EQ(2u, files().size()) << "the report and the binary dump, in the dump folder";
    for (const auto& e : fs::recursive_directory_iterator(drive))
      EXPECT_EQ(std::string::npos, e.path().filename().string().find("Escaped")) << e.path();
    fs::remove_all(plat::hostPath(kFolder));
    fs::create_directories(plat::hostPath(kFolder));
  }
}

TEST_F(DumpFolderTest, RetentionPurgeKeepsReadOnlyFilesAndDeletesOldestFirst) {
  // For text files the purge leaves n - 1, which makes room for the dump about to be written: 12
  // files with n = 10 lose 3. FAT data keep n, so the same 12 lose 2. Read-only files count
  // towards the total but are not deleted: 2 read-only and 2 writable with n = 3 call for 4 - 3 +
  // 1 = 2 deletions, and both writable files go. With read-only files alone nothing can be
  // removed.
  const struct {
    const char* what;
    uint32_t kind;
    uint32_t n, readOnly, writable, deleted;
  } rows[] = {
      {"equal, none read-only", kKindTxt, 10, 0, 10, 1},  {"more", kKindTxt, 10, 0, 12, 3},
      {"more, some read-only", kKindTxt, 3, 2, 2, 2},    {"read-only only", kKindTxt, 3, 4, 0, 0},
      {"fewer", kKindTxt, 3, 0, 2, 0},                   {"FAT data keep one more", kKindFat, 10, 0, 10, 0},
      {"FAT data, more", kKindFat, 10, 0, 12, 2},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    fs::remove_all(plat::hostPath(kFolder));
    fs::create_directories(plat::hostPath(kFolder));
    setRetention(r.n);
    const std::string ext = DumpFileExtension(r.kind);
    std::vector<std::string> writable;
    int i = 0;
    // The age falls as i grows, so the read-only files are the oldest and the purge has to step
    // over them to reach the writable ones.
    for (uint32_t k = 0; k < r.readOnly; ++k, ++i) make("H_SER1_" + stamp(i) + ext, 50 - i, true);
    for (uint32_t k = 0; k < r.writable; ++k, ++i) writable.push_back(make("H_SER1_" + stamp(i) + ext, 50 - i));
    // This is the oldest file of all, at age 99. If SER12 were taken for SER1, it would be the
    // first to go.
    const std::string other = make("H_SER12_" + stamp(0) + ext, 99);
    EXPECT_EQ(0u, DumpPurgeDumpFilesWin("SER1", r.kind));
    const auto left = files();
    // The added 1 is the other adapter's file, which the purge must not count.
    EXPECT_EQ(r.readOnly + r.writable - r.deleted + 1, left.size());
    EXPECT_TRUE(left.count(other)) << "another adapter's longer serial";
    for (uint32_t k = 0; k < r.deleted; ++k) EXPECT_FALSE(left.count(writable[k])) << "oldest first";
    // Takes the read-only marks off again so that none is left when the folder is emptied.
    for (const auto& name : left) plat::setReadOnlyFile(kFolder + "\\" + name, false);
  }
}

TEST_F(DumpFolderTest, PurgeTakesAnotherHostsFileOfTheBaseAndReadsTheCountInItsRange) {
  // Taken literally, a stored 0 would ask for all three files to go; read as 10 it deletes none.
  // In the last row a fallback to 10 would delete 12 - 10 + 1 = 3 files, so zero deletions show
  // that 25 was not replaced by it.
  const struct {
    const char* what;
    std::optional<uint32_t> stored;  // RetentionCount as the registry holds it
    uint32_t files;                  // this host's, the oldest being another host's
    uint32_t deleted;
  } rows[] = {
      {"another host's oldest file goes first", 2, 2, 1},
      {"0 in the registry counts as 10", 0, 3, 0},
      {"a count above 20 is kept", 25, 12, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    fs::remove_all(plat::hostPath(kFolder));
    fs::create_directories(plat::hostPath(kFolder));
    setRetention(r.stored);
    // The list runs from oldest to youngest: the other host's file is 90 seconds old, the next
    // ones 49, 48 and so on. The first entries are therefore the ones expected to go.
    std::vector<std::string> byAge{make("OTHER_SER1_" + stamp(0) + ".txt", 90)};
    for (uint32_t k = 1; k < r.files; ++k) byAge.push_back(make("H_SER1_" + stamp(static_cast<int>(k)) + ".txt", 50 - static_cast<int>(k)));
    EXPECT_EQ(0u, DumpPurgeDumpFilesWin("SER1", kKindTxt));
    const auto left = files();
    EXPECT_EQ(r.files - r.deleted, left.size());
    for (uint32_t k = 0; k < r.deleted; ++k) EXPECT_FALSE(left.count(byAge[k])) << byAge[k];
  }
}

TEST_F(DumpFolderTest, ALongInstallFolderIsUsedWholeAnd31OnlyWhenAPathCannotFit) {
  const struct {
    size_t length;  // of the install folder's last name
    uint32_t status;
  } rows[] = {{90, 0}, {200, 31}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.length);
    const std::string install = "C:\\" + std::string(r.length, 'L') + "\\";
    coretest::setInstallFolder(install);
    const std::string folder = install + "Dump";
    fs::remove_all(plat::hostPath(folder));
    DumpKindScope kind(DumpKind::User);
    DumpFiles f;
    EXPECT_EQ(r.status, Dump_CreateDumpFiles("SER1", f, 0xF100, false));
    // End and close are called after a failed create as well; the empty count below shows that
    // they leave nothing behind.
    Dump_EndDumpFiles(f, 0xF100);
    Dump_CloseDumpFiles(f);
    // With the error code a folder that does not exist gives an end iterator instead of an
    // exception, so the distance is 0.
    std::error_code ec;
    const auto count = std::distance(fs::directory_iterator(plat::hostPath(folder), ec), fs::directory_iterator());
    if (r.status != 0) {
      EXPECT_EQ(0, count) << "nothing created";
      continue;
    }
    EXPECT_EQ(folder + "\\", f.basePath.substr(0, folder.size() + 1));
    EXPECT_EQ(2, count) << "the report and the binary dump in the whole folder";
    // Lists the long folder too, so that creating and listing are shown to agree on the same full
    // path.
    std::vector<uint8_t> list(8 + 4 * kNameSlotBytes);
    uint32_t stored = 0;
    EXPECT_EQ(0u, _IntGetDumpFileNames(nullptr, list.data(), 4, 0, &stored));
    EXPECT_EQ(2u, stored);
    fs::remove_all(plat::hostPath(folder));
  }
  // Puts the usual install folder back, because the setting outlasts this test.
  coretest::setInstallFolder();
}

TEST_F(DumpFolderTest, DeletionKeepsReadOnlyAndOtherBases) {
  const std::string kept = make("H_SER1_" + stamp(1) + ".txt", 0, true);
  make("H_SER1_" + stamp(2) + ".dmp");
  // The host differs but the base is the same, so this file is deleted as well: deletion goes by
  // adapter, not by the host that wrote the dump.
  make("H2_SER1_" + stamp(3) + ".bin");
  const std::string longer = make("H_SER12_" + stamp(4) + ".txt");
  // Each call handles one extension. The kept text file survives the first of them because of its
  // read-only mark, and SER12 because its base is another one.
  for (uint32_t kind : {kKindTxt, kKindDmp, kKindBin}) EXPECT_EQ(0u, Dump_DeleteDumpFilesWin("SER1", kind));
  EXPECT_EQ((std::set<std::string>{kept, longer}), files());
  plat::setReadOnlyFile(kFolder + "\\" + kept, false);
}

TEST_F(DumpFolderTest, RetentionCountSetting) {
  uint32_t count = 0;
  // SetUp removed the value, so this read has to supply the default of 10 and store it, which the
  // registry check then confirms.
  EXPECT_EQ(0u, _IntGetDumpRetentionCount(&count));
  EXPECT_EQ(10u, count);
  EXPECT_EQ(10u, plat::reg::getDword(plat::reg::Hive::LocalMachine, plat::kProductKey, "RetentionCount").value_or(0))
      << "a missing count is written";
  // Only 0 is refused among these, with 4, and the earlier 10 stays in place. Values above 20 are
  // stored unchanged.
  const struct {
    uint32_t set, status, stored;
  } rows[] = {{0, 4, 10}, {21, 0, 21}, {1, 0, 1}, {1000, 0, 1000}};
  for (const auto& r : rows) {
    // Starts each row from a known 10, so a refused value can be told from one that was stored.
    setRetention(10);
    EXPECT_EQ(r.status, _IntSetDumpRetentionCount(r.set)) << r.set;
    EXPECT_EQ(0u, _IntGetDumpRetentionCount(&count));
    EXPECT_EQ(r.stored, count) << r.set;
  }
  // The directory cannot be changed through this call; it answers 2.
  EXPECT_EQ(2u, _IntSetDumpDirectory("C:\\Elsewhere"));
}

TEST_F(DumpFolderTest, DumpDirectoryFitsOrSays191) {
  const std::string folder = kFolder;
  // The buffer has room for the name and its terminator. Passing one less gives 191 instead of a
  // shortened path.
  std::vector<char> buffer(folder.size() + 1);
  EXPECT_EQ(191u, _IntGetDumpDirectoryA(buffer.data(), static_cast<uint32_t>(folder.size())));
  EXPECT_EQ(0u, _IntGetDumpDirectoryA(buffer.data(), static_cast<uint32_t>(folder.size() + 1)));
  EXPECT_EQ(folder, std::string(buffer.data()));
  EXPECT_EQ(4u, _IntGetDumpDirectoryA(nullptr, 10));

  std::vector<char16_t> wide(folder.size() + 2);
  // The wide call needs one unit more than the narrow one: the folder length plus 2. One less does
  // not fail; it returns 0 with the default folder in the buffer, so a caller cannot tell from the
  // status that the path is not the configured one.
  EXPECT_EQ(0u, _IntGetDumpDirectoryW(wide.data(), static_cast<uint32_t>(folder.size() + 2)));
  EXPECT_EQ(plat::toUtf16(folder), std::u16string(wide.data()));
  EXPECT_EQ(0u, _IntGetDumpDirectoryW(wide.data(), static_cast<uint32_t>(folder.size() + 1)));
  EXPECT_EQ(u"\\Program Files\\Korvat\\Util\\Dump", std::u16string(wide.data())) << "the default folder";
  char16_t tiny[5];
  // Even the default is cut to fit: five units hold four characters and the terminator.
  EXPECT_EQ(0u, _IntGetDumpDirectoryW(tiny, 5));
  EXPECT_EQ(u"\\Pro", std::u16string(tiny)) << "cut to the buffer";
}

TEST_F(DumpFolderTest, ListingCountsEveryFileAndStoresWhatFits) {
  for (int i = 0; i < 40; ++i) make("F" + std::to_string(100 + i) + ".txt");
  // The subfolder must not be counted, or the total below would be 41.
  fs::create_directories(plat::hostPath(kFolder + "\\sub"));
  // The 0xEE fill shows what the call writes: the second header word can be 0 only if it was set.
  std::vector<uint8_t> list(8 + 35 * kNameSlotBytes, 0xEE);
  uint32_t stored = 0;
  EXPECT_EQ(0u, _IntGetDumpFileNames(nullptr, list.data(), 35, 0, &stored));
  EXPECT_EQ(35u, stored);
  uint32_t count = 0, zero = 1;
  std::memcpy(&count, list.data(), 4);
  std::memcpy(&zero, list.data() + 4, 4);
  // The header gives the total of 40 while 'stored' gives the 35 that fitted, so a caller can see
  // that names are left and ask again from a later index.
  EXPECT_EQ(40u, count);
  EXPECT_EQ(0u, zero);
  std::set<std::string> names;
  // Names sit in fixed slots after the 8-byte header, each ending in a zero byte. Collecting them
  // in a set shows that no name fills two slots.
  for (uint32_t i = 0; i < stored; ++i) names.insert(reinterpret_cast<const char*>(list.data() + 8 + i * kNameSlotBytes));
  EXPECT_EQ(35u, names.size());

  // Starting at index 38 of 40 leaves two names, although there is room for 35.
  EXPECT_EQ(0u, _IntGetDumpFileNames(nullptr, list.data(), 35, 38, &stored));
  EXPECT_EQ(2u, stored) << "from the first index on";

  fs::remove_all(plat::hostPath(kFolder));
  EXPECT_EQ(178u, _IntGetDumpFileNames(nullptr, list.data(), 35, 0, &stored));
}

}  // namespace

namespace {

// Here no writer holds the ".part" files, unlike in the test of unfinished dumps, so the writable
// one is removed. The read-only mark protects the other, and the finished ".core" file is not
// touched.
TEST_F(DumpFolderTest, StartCleanupDeletesWritablePartFilesOnly) {
  const std::string kept = make("H_VK1_" + stamp(1) + ".core.part", 0, true);
  make("H_VK1_" + stamp(2) + ".core.part");
  const std::string core = make("H_VK1_" + stamp(3) + ".core");
  Dump_CleanupDumpDir();
  EXPECT_EQ((std::set<std::string>{kept, core}), files());
  plat::setReadOnlyFile(kFolder + "\\" + kept, false);
}

}  // namespace

namespace {

// Another account owns the install folder and makes its "Dump" a link to a
// folder elsewhere holding files named as this adapter's dumps (one there
// before): no dump is made there, the deletion and the purge remove
// nothing there, the listing and the clean-up do not look there. A link at
// a dump file's name in the real folder is not written through either.
TEST_F(DumpFolderTest, ALinkedDumpFolderOrDumpFileIsRefusedAndNothingIsMadeOrRemovedThroughIt) {
  using kvttest::Planted;
  const fs::path elsewhere = plat::systemRoot() / "elsewhere";
  fs::create_directories(elsewhere);
  const std::string theirs = "H_SER1_" + stamp(1) + ".txt";
  // The names fit the text, binary and unfinished patterns of this adapter, so a purge, deletion
  // or clean-up that followed the link would change this set.
  const std::set<std::string> before = {theirs, "H_SER1_" + stamp(2) + ".dmp", "H_SER1_" + stamp(3) + ".txt.part"};
  for (const std::string& name : before) std::ofstream(elsewhere / name) << "theirs";
  fs::remove_all(plat::hostPath(kFolder));
  const fs::path install = plat::hostPath(coretest::kInstallFolder);
  // A path ending in a separator has an empty file name; its parent is the same folder without the
  // separator, which is the form passed on here.
  ASSERT_TRUE(kvttest::giveToOtherAccount(install.has_filename() ? install : install.parent_path()));
  ASSERT_TRUE(kvttest::plantAsOtherAccount(plat::hostPath(kFolder), Planted::Link, elsewhere));
  // With a count of 1 the purge would delete the single matching text file (1 - 1 + 1 = 1), so its
  // survival shows that the link was not followed.
  setRetention(1);

  DumpFiles f;
  // Creating a dump reports the refusal with 33, whereas the purge and the deletions below return
  // 0 and simply do nothing.
  EXPECT_EQ(33u, Dump_CreateDumpFiles("SER1", f, 0xF100, false));
  EXPECT_EQ(0u, DumpPurgeDumpFilesWin("SER1", kKindTxt));
  EXPECT_EQ(0u, Dump_DeleteDumpFilesWin("SER1", kKindTxt));
  EXPECT_EQ(0u, Dump_DeleteDumpFilesWin("SER1", kKindDmp));
  Dump_CleanupDumpDir();
  std::vector<uint8_t> list(8 + 256 * 4);
  uint32_t stored = 0;
  // The listing treats the linked folder like a missing one: status 178 and no names stored.
  EXPECT_EQ(178u, _IntGetDumpFileNames(nullptr, list.data(), 4, 0, &stored));
  EXPECT_EQ(0u, stored);
  std::set<std::string> there;
  for (const auto& e : fs::directory_iterator(elsewhere)) there.insert(e.path().filename().string());
  EXPECT_EQ(there, before);

  // The folder itself the install folder's own, a dump file's name a link.
  fs::remove(plat::hostPath(kFolder));
  fs::create_directories(plat::hostPath(kFolder));
  ASSERT_TRUE(kvttest::giveToOtherAccount(plat::hostPath(kFolder)));
  // The link takes the ".part" name because that is the name a dump is written under until it is
  // whole.
  const std::string linked = kFolder + "\\H_SER1_" + stamp(4) + ".txt.part";
  ASSERT_TRUE(kvttest::plantAsOtherAccount(plat::hostPath(linked), Planted::Link, elsewhere / theirs));
  // Mode "w" empties an existing file on opening, so the refusal has to come before the open
  // reaches the link's target. The read below confirms the content is intact.
  EXPECT_EQ(nullptr, OpenDumpFile(linked, "w"));
  EXPECT_EQ(kvttest::readFile(elsewhere / theirs), "theirs");
}

}  // namespace
