// Data folder files, host network interfaces, stopwatch and compression.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "device/noda_os.h"
#include "engine/noda_log.h"
#include "plat/clock.h"
#include "plat/host.h"
#include "plat/registry.h"
#include "noda_fixture.h"

namespace {

using nodatest::DataFolderTest;
namespace fs = std::filesystem;
using nodatest::TreeTest;

// Adds nothing to the base but gives these tests a suite name of their own.
class DataFilesTest : public DataFolderTest {};

// Follows one data file through its life: create, close, read, rename, remove.
TEST_F(DataFilesTest, FilesLiveInTheDataFolderBesideTheLibrary) {
  // The folder must not exist yet, so its presence further down proves that opening a file for
  // writing created it.
  EXPECT_FALSE(fs::exists(libFolder_ / "NODAData"));
  FILE* f = NODA_file_open("savestp.txt", "w");
  ASSERT_NE(f, nullptr);
  std::fputs("line\n", f);
  // Closing flushes the line to disk; readData opens the file separately and could miss buffered
  // text.
  NODA_file_close(f);
  EXPECT_TRUE(fs::is_directory(libFolder_ / "NODAData"));
  EXPECT_EQ(readData("savestp.txt"), "line\n");
  // Data files may hold login settings: only their owner reads them.
  auto perms = fs::status(dataPath("savestp.txt")).permissions();
  // The mask keeps the group and other bits, which must all be clear; the owner's bits are left
  // out of the check.
  EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);

  EXPECT_EQ(NODA_rename_file("savestp.txt", "temp_stp.txt"), 0);
  EXPECT_EQ(readData("temp_stp.txt"), "line\n");
  EXPECT_EQ(NODA_remove_file("temp_stp.txt"), 0);
  EXPECT_FALSE(fs::exists(dataPath("temp_stp.txt")));
  // The file is already gone, so the second removal reports 1 where the first gave 0.
  EXPECT_EQ(NODA_remove_file("temp_stp.txt"), 1);
  // Closing a null file must be harmless, as a failed open hands back null.
  NODA_file_close(nullptr);
}

TEST_F(DataFilesTest, NamesOutsideTheDataFolderAreRefused) {
  // A file of the same name in the current folder is neither opened nor
  // deleted: data files have no other place.
  fs::path cwd = plat::rootPath("cwd");
  fs::create_directories(cwd);
  fs::path previous = fs::current_path();
  // The current folder belongs to the whole process, so it is put back at the end for the tests
  // that follow.
  fs::current_path(cwd);
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // open is tried.
  std::ofstream(cwd / "config_prof.txt") << "keep";
  EXPECT_EQ(NODA_file_open("config_prof.txt", "r"), nullptr);
  EXPECT_EQ(NODA_remove_file("config_prof.txt"), 1);
  EXPECT_TRUE(fs::exists(cwd / "config_prof.txt"));

  // Parent steps, subfolders, drive paths, the two dot names and the empty name are all refused.
  // Each call reports it in its own way: a null file, 1 from the removal and -1 from the rename.
  for (const char* name : {"../escape.txt", "sub/x.txt", "C:\\Windows\\x.txt", "..", ".", ""}) {
    EXPECT_EQ(NODA_file_open(name, "w"), nullptr) << name;
    EXPECT_EQ(NODA_remove_file(name), 1) << name;
    EXPECT_EQ(NODA_rename_file("x.txt", name), -1) << name;
  }
  // "../escape.txt" taken from inside NODAData would have landed here, one level up.
  EXPECT_FALSE(fs::exists(libFolder_ / "escape.txt"));
  // A null name and a null mode are each answered with a null file.
  EXPECT_EQ(NODA_file_open(nullptr, "r"), nullptr);
  EXPECT_EQ(NODA_file_open("x.txt", nullptr), nullptr);
  fs::current_path(previous);
}

// With a plain file in the folder's place the folder can't be made, and the open must answer null.
TEST_F(DataFilesTest, DataFolderThatCannotBeCreatedGivesNoFile) {
  // A plain file where the folder should be.
  std::ofstream(libFolder_ / "NODAData") << "not a folder";
  EXPECT_EQ(NODA_file_open("noda2d.log", "a+"), nullptr);
}

TEST_F(DataFilesTest, CallerFilesFollowTheirWindowsPath) {
  // Drive C: is the folder drives/c of the test root, and it has to exist before a file can be
  // created in it.
  fs::create_directories(plat::rootPath("drives/c"));
  FILE* f = NODA_open_caller_file("C:\\dump.bin", "w");
  ASSERT_NE(f, nullptr);
  NODA_file_close(f);
  EXPECT_TRUE(fs::exists(plat::rootPath("drives/c/dump.bin")));
}

// A NIC function group with a MACAddress and its CIM group.
class HostInterfaceTest : public TreeTest {
 protected:
  // The base builds the static ROOT first, because the NIC instance is inserted below it.
  void SetUp() override {
    TreeTest::SetUp();
    nic_ = instance(&root_, "NICPhysicalHBA", 0);
    property(nic_, "MACAddress", "02-00-00-ba-dd-01");
    cim_ = group(nic_, "CIM");
    // "unset" is a text the update functions don't produce in these tests, so it shows whether a
    // property was written or left alone.
    for (const char* name : {"IPProtocolIfType", "SubnetMask", "GateWay", "IPv6GateWay", "AddressOrigin"})
      property(cim_, name, "unset");
  }
  // Reads the text held in the tree, so the checks see what the update calls stored.
  std::string cim(const char* name) { return NODA_stored_value(NODA_find_child(cim_, name, NODA_KIND_PROPERTY)); }
  NODA_Node* nic_ = nullptr;
  NODA_Node* cim_ = nullptr;
};

// A MAC address that matches no host interface isn't an error: each update returns 0 and writes a
// placeholder. The placeholder depends on the property, with "N/A" for the origin and protocol
// type and zero addresses for the rest.
TEST_F(HostInterfaceTest, MacWithoutHostInterfaceGivesTheNotFoundValues) {
  EXPECT_EQ(NODA_update_address_origin(cim_, "eth0", "02-00-00-ba-dd-01", "0.0.0.0"), 0);
  EXPECT_EQ(NODA_update_subnet_mask(nic_, cim_), 0);
  EXPECT_EQ(NODA_update_gateway(nic_, cim_), 0);
  EXPECT_EQ(NODA_update_ipv6_gateway(nic_, cim_), 0);
  EXPECT_EQ(NODA_update_ip_protocol_if_type(nic_, cim_), 0);
  EXPECT_EQ(cim("AddressOrigin"), "N/A");
  EXPECT_EQ(cim("SubnetMask"), "0.0.0.0");
  EXPECT_EQ(cim("GateWay"), "0.0.0.0");
  EXPECT_EQ(cim("IPv6GateWay"), "0000:0000:0000:0000:0000:0000:0000:0000");
  EXPECT_EQ(cim("IPProtocolIfType"), "N/A");
  char text[NODA_VALUE_SIZE];
  EXPECT_EQ(NODA_get_function_ip_address(nic_, text, "IPv4"), 0);
  EXPECT_STREQ(text, "0.0.0.0");
  EXPECT_EQ(NODA_get_function_ip_address(nic_, text, "IPv6"), 0);
  // The function's blank IPv6 address has four groups, while the blank gateway above has eight;
  // code that compares against either must use the matching form.
  EXPECT_STREQ(text, "0000:0000:0000:0000");
  // A protocol type of "N/A" falls back to the IPv4 blank.
  EXPECT_EQ(NODA_get_function_ip_address(nic_, text, "N/A"), 0);
  EXPECT_STREQ(text, "0.0.0.0");
  // An address family other than the known ones is an error, unlike a MAC address that isn't
  // found.
  EXPECT_EQ(NODA_get_inet_address("02-00-00-ba-dd-01", text, "IPv5", "IPAddress"), 1);
}

// Without a MACAddress property there is nothing to look up, so the call fails with 1 and the
// earlier value stays.
TEST_F(HostInterfaceTest, FunctionWithoutMacFailsAndLeavesTheProperty) {
  NODA_Node* bare = instance(&root_, "NICPhysicalHBA", 1);
  EXPECT_EQ(NODA_update_subnet_mask(bare, cim_), 1);
  EXPECT_EQ(cim("SubnetMask"), "unset");
}

TEST_F(TreeTest, StopwatchMeasuresOnThePlatformClock) {
  plat::FakeClock fake;
  // The fake clock replaces the platform clock until the end of the scope, so it must be in place
  // before the start-up and the stopwatch read the time.
  plat::ScopedClock scoped(fake);
  NODA_os_startup();
  NODA_Node* adapter = instance(&root_, "Vandrel", 3);
  ASSERT_EQ(NODA_start_clock(adapter), 0);
  // Time moves only by this step, which makes the measured duration exact.
  fake.advance(1500);
  int32_t duration = 0;
  ASSERT_EQ(NODA_stop_clock(adapter, &duration), 0);
  EXPECT_EQ(duration, 1500);
  // A null adapter and a null result pointer are refused with 1.
  EXPECT_EQ(NODA_start_clock(nullptr), 1);
  EXPECT_EQ(NODA_stop_clock(adapter, nullptr), 1);
}

TEST(Compression, BoundsAndRoundTrip) {
  struct Case {
    int length;
    int bound;
  };
  // The bound is the length plus 5 bytes for each started block of 16384, plus 6. So 16384 gives
  // 16384 + 5 + 6 = 16395, and one byte more starts a second block: 16385 + 10 + 6 = 16401. A
  // negative length, or one whose bound would not fit an int, gives -1.
  for (Case c : {Case{0, 6}, Case{16384, 16395}, Case{16385, 16401}, Case{-1, -1}, Case{0x7FFFFFFF, -1}})
    EXPECT_EQ(GetMaxCompressedLen(c.length), c.bound) << c.length;

  std::vector<uint8_t> source(100000);
  // The values repeat every 251 bytes, so the data can be compressed while a misplaced piece would
  // still be noticed.
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>((i * 7) % 251);
  std::vector<uint8_t> packed(GetMaxCompressedLen(static_cast<int>(source.size())));
  int n = CompressData(source.data(), static_cast<int>(source.size()), packed.data(), static_cast<int>(packed.size()));
  // Fatal, because n is used as a length below and an error value would turn into a huge one.
  ASSERT_GT(n, 0);
  std::vector<uint8_t> back(source.size());
  uLongf backLen = back.size();
  // Unpacking with zlib itself shows that the result is an ordinary zlib stream. backLen goes in
  // as the room available and comes out as the size written.
  ASSERT_EQ(uncompress(back.data(), &backLen, packed.data(), static_cast<uLong>(n)), Z_OK);
  EXPECT_EQ(back, source);
  // Too little room: no partial result passes as a success.
  EXPECT_EQ(CompressData(source.data(), static_cast<int>(source.size()), packed.data(), 10), -1);
}

}  // namespace

namespace {

// Host facts of this test's root (the registry stand-in's overrides).
void setHostFact(const char* name, uint32_t value) {
  // An ASSERT needs a function returning void, and its failure leaves just this helper, not the
  // calling test.
  ASSERT_EQ(plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kHostFactsKey, name, value), 0u);
}

// Version 10.0 appears twice, as server and as workstation, because the version numbers alone
// don't decide the name.
TEST(HostFacts, ReleaseNameByVersionAndProductType) {
  struct Case {
    uint32_t major, minor, productType;
    const char* name;  // "" = not listed: outputs untouched
  };
  for (const Case& c : {Case{10, 0, plat::kServer, "Windows Server 2016"}, Case{10, 0, plat::kWorkstation, "Windows 10"},
                        Case{6, 3, plat::kServer, "Windows Server 2012 R2"}, Case{6, 1, plat::kWorkstation, "Windows 7"},
                        Case{5, 2, plat::kServer, ""}}) {
    // All three facts are written for every row, so none carries over from the row before.
    setHostFact("OsMajor", c.major);
    setHostFact("OsMinor", c.minor);
    setHostFact("OsProductType", c.productType);
    // The starting values of -1 and an empty name reveal whether the call wrote its outputs; for
    // 5.2 it returns 0 and must leave them as they are.
    int32_t major = -1, minor = -1;
    char name[NODA_VALUE_SIZE] = "";
    EXPECT_EQ(NODA_get_os_info(&major, &minor, name), 0);
    EXPECT_STREQ(name, c.name) << c.major << "." << c.minor;
    EXPECT_EQ(major, *c.name ? static_cast<int32_t>(c.major) : -1);
    EXPECT_EQ(minor, *c.name ? static_cast<int32_t>(c.minor) : -1);
  }
}

TEST(HostFacts, ComputerNameAndLocalTime) {
  ASSERT_EQ(plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kHostFactsKey, "ComputerName", "NODAHOST"), 0u);
  char name[NODA_VALUE_SIZE] = "";
  EXPECT_EQ(NODA_get_system_name(name), 0);
  EXPECT_STREQ(name, "NODAHOST");

  // Local time 90 minutes ahead of UTC: the bias is local minus UTC.
  ASSERT_EQ(plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kHostFactsKey, "TimeZoneBias",
                                static_cast<uint32_t>(-90)),
            0u);
  // The clock counts microseconds. With the 90 minutes added, 22:13:20 UTC becomes 23:43:20 on the
  // same day.
  plat::FakeClock fake(plat::FakeClock::Mode::AutoAdvance, 1'700'000'000'000'000LL);  // 2023-11-14 22:13:20 UTC
  plat::ScopedClock scoped(fake);
  int16_t month, year, hour, day, second, minute, ms, bias;
  // Mind the order of the arguments: month comes before year, hour before day and second before
  // minute. All are int16_t pointers, so the compiler would not notice a swap.
  EXPECT_EQ(NODA_get_system_time(&month, &year, &hour, &day, &second, &minute, &ms, &bias), 0);
  EXPECT_EQ(year, 2023);
  EXPECT_EQ(month, 11);
  EXPECT_EQ(day, 14);
  EXPECT_EQ(hour, 23);
  EXPECT_EQ(minute, 43);
  EXPECT_EQ(second, 20);
  // The sign is turned round on the way: the host fact is -90, the returned bias +90.
  EXPECT_EQ(bias, 90);
}

}  // namespace
