// The host files' readers as one table of lines and what each reader makes
// of them, the line makers, and the file work: appends, rewrites through a
// temporary file, owner-only CIM files, names that are no plain file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/CimScramble.h"
#include "base/Trace.h"
#include "hostfiles/HostFiles.h"
#include "hostfiles/Readers.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "testsupport/Accounts.h"
#include "testsupport/TempRoot.h"

namespace {

using hostfiles::HostFile;

// Works on its own copy of the text, in place. The tables use it to build password fields, and the
// reader must turn them back into the clear text, so scrambling twice has to give the first text
// again.
std::string Scrambled(std::string text) {
  core::ScramblePassword(text.data(), text.size(), text.data());
  return text;
}

// ---- the readers

struct ListCase {
  // A row with 'valid' false ends its test after the return value is checked, so its address and
  // name are placeholders that nothing compares.
  const char* line;
  bool valid;
  const char* address;
  const char* name;
};

class HostListLines : public ::testing::TestWithParam<ListCase> {};

TEST_P(HostListLines, ReadAsTheExportsShowThem) {
  const ListCase& c = GetParam();
  hostfiles::HostListEntry entry;
  EXPECT_EQ(hostfiles::ParseHostListLine(c.line, &entry), c.valid) << c.line;
  if (!c.valid) return;
  EXPECT_EQ(entry.address, c.address);
  EXPECT_EQ(entry.hostName, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostListLines,
    ::testing::Values(ListCase{"10.1.2.3\n", true, "10.1.2.3", "*UNKNOWN HOST NAME*"},
                      ListCase{"10.1.2.3                                        # alpha\r\n", true, "10.1.2.3", "alpha"},
                      ListCase{"hostname.example  # x\n", false, "", ""},
                      ListCase{"[fe80::1]:9876                                  # six\n", true, "[fe80::1]:9876", "six"},
                      ListCase{"10.1.2.3#alpha  # beta\n", true, "10.1.2.3", "beta"},
                      ListCase{"10.1.2.3#alpha\n", true, "10.1.2.3", "*UNKNOWN HOST NAME*"},
                      ListCase{"  1.2.3\n", false, "", ""}, ListCase{"\n", false, "", ""}));

struct OobCase {
  const char* line;
  bool valid;
  const char* address;
  uint16_t port;
};

class OobLines : public ::testing::TestWithParam<OobCase> {};

TEST_P(OobLines, ReadAsTheEngineAsksThem) {
  const OobCase& c = GetParam();
  // Starts as the caller's default. A valid row that expects 23333 shows that the reader left the
  // port alone, not that it read one.
  uint16_t port = 23333;
  std::string address;
  EXPECT_EQ(hostfiles::ParseOOBHostLine(c.line, &port, &address), c.valid) << c.line;
  if (!c.valid) return;
  EXPECT_EQ(address, c.address);
  EXPECT_EQ(port, c.port);
}

// Port 80 is below 1024, so the line still counts and the default stays, while registration's
// reader rejects a line for such a port. "fe80::1" has two colons and is taken whole as an IPv6
// address, with no port split off. In "[]:9876" the bracket closes at offset 1, which leaves no
// address. "hostname" fails because an address without brackets or two colons must begin with a
// digit.
INSTANTIATE_TEST_SUITE_P(Table, OobLines,
                         ::testing::Values(OobCase{"10.1.2.3        # a\n", true, "10.1.2.3", 23333},
                                           OobCase{"10.1.2.3:1024   # a\r\n", true, "10.1.2.3", 1024},
                                           OobCase{"10.1.2.3:65535  # a\n", true, "10.1.2.3", 65535},
                                           OobCase{"10.1.2.3:80     # a\n", true, "10.1.2.3", 23333},
                                           OobCase{"[::1]:9876      # a\n", true, "::1", 9876},
                                           OobCase{"fe80::1         # a\n", true, "fe80::1", 23333},
                                           OobCase{"# 10.1.2.3\n", false, "", 0},
                                           OobCase{"hostname  # a\n", false, "", 0},
                                           OobCase{"[]:9876  # a\n", false, "", 0}));

struct FileCase {
  const char* line;
  bool valid;
  const char* address;
  long port;  // -1: none
  const char* name;
};

class HostFileLines : public ::testing::TestWithParam<FileCase> {};

TEST_P(HostFileLines, ReadAsTheCommandLineReadsThem) {
  const FileCase& c = GetParam();
  hostfiles::HostFileLine entry;
  EXPECT_EQ(hostfiles::ParseHostFileLine(c.line, &entry), c.valid) << c.line;
  if (!c.valid) return;
  EXPECT_EQ(entry.address, c.address);
  // -1 stands for an absent port, so a row can tell "no port" from a port the reader passed on
  // unchecked.
  EXPECT_EQ(entry.port.value_or(-1), c.port);
  EXPECT_EQ(entry.hostName, c.name);
}

// Port 99 comes back as 99: this reader reports the number and leaves the range to its caller.
// "myhost" is rejected at its first letter, because an address with fewer than two colons may hold
// only digits and dots, with exactly three dots.
INSTANTIATE_TEST_SUITE_P(Table, HostFileLines,
                         ::testing::Values(FileCase{"10.1.2.3:1024  # a\r\n", true, "10.1.2.3", 1024, "a"},
                                           FileCase{"10.1.2.3:65535 # a\n", true, "10.1.2.3", 65535, "a"},
                                           FileCase{"10.1.2.3:99    # a\n", true, "10.1.2.3", 99, "a"},
                                           FileCase{"[::1]:9876     # b\n", true, "::1", 9876, "b"},
                                           FileCase{"myhost:9876    # b\n", false, "", -1, ""}));

// Registration's reader, which the SAN report shares: an entry, a line a
// rewrite keeps as it is (no host), or a rejected line.
struct RegistrationCase {
  // Rejected means that the reader returns no value. Kept means a value whose 'hostEntry' is
  // false, and its other members are then not compared. Entry means a host was read and each
  // member counts.
  const char* line;
  enum { Rejected, Kept, Entry } kind;
  hostfiles::AddressForm form;
  const char* address;
  long port;  // -1: none given
  const char* name;
};

class RegistrationLines : public ::testing::TestWithParam<RegistrationCase> {};

TEST_P(RegistrationLines, ReadAsRegistrationAndTheReportReadThem) {
  const RegistrationCase& c = GetParam();
  const auto read = hostfiles::ParseRegistrationLine(c.line);
  // This has to stop the test on a mismatch, since the lines below dereference the optional.
  ASSERT_EQ(read.has_value(), c.kind != RegistrationCase::Rejected) << c.line;
  if (!read) return;
  ASSERT_EQ(read->hostEntry, c.kind == RegistrationCase::Entry) << c.line;
  if (!read->hostEntry) return;
  EXPECT_EQ(read->form, c.form) << c.line;
  EXPECT_EQ(read->address, c.address) << c.line;
  EXPECT_EQ(read->port.value_or(-1), c.port) << c.line;
  EXPECT_EQ(read->name, c.name) << c.line;
}

using Form = hostfiles::AddressForm;
INSTANTIATE_TEST_SUITE_P(
    Table, RegistrationLines,
    ::testing::Values(
        RegistrationCase{"10.1.2.3                                        # alpha\n", RegistrationCase::Entry,
                         Form::Ipv4, "10.1.2.3", -1, "alpha"},
        RegistrationCase{"  10.1.2.3 : 0x5B25 # beta", RegistrationCase::Entry, Form::Ipv4, "10.1.2.3", 23333, "beta"},
        RegistrationCase{"10.1.2.3:010000 #gamma\r\n", RegistrationCase::Entry, Form::Ipv4, "10.1.2.3", 4096, "gamma"},
        // A '#' right after an IPv4 address ends it and is used up.
        RegistrationCase{"10.1.2.3#delta", RegistrationCase::Entry, Form::Ipv4, "10.1.2.3", -1, ""},
        RegistrationCase{"[fe80::1] : 4000 # v6", RegistrationCase::Entry, Form::BracketedIpv6, "fe80::1", 4000, "v6"},
        RegistrationCase{"fe80::2 # bare", RegistrationCase::Entry, Form::BareIpv6, "fe80::2", -1, "bare"},
        RegistrationCase{"1.2.3.4", RegistrationCase::Entry, Form::Ipv4, "1.2.3.4", -1, ""},
        RegistrationCase{"10.1.2.3:1024  # a\n", RegistrationCase::Entry, Form::Ipv4, "10.1.2.3", 1024, "a"},
        RegistrationCase{"10.1.2.3:65535 # a\r\n", RegistrationCase::Entry, Form::Ipv4, "10.1.2.3", 65535, "a"},
        RegistrationCase{"10.1.2.3:1023  # a\n", RegistrationCase::Rejected, Form::Ipv4, "", -1, ""},
        RegistrationCase{"10.1.2.3.4 # x", RegistrationCase::Kept, Form::Ipv4, "", -1, ""},
        RegistrationCase{"# a comment line", RegistrationCase::Kept, Form::Ipv4, "", -1, ""},
        RegistrationCase{"10.1.2", RegistrationCase::Rejected, Form::Ipv4, "", -1, ""},
        RegistrationCase{"host.example # x", RegistrationCase::Rejected, Form::Ipv4, "", -1, ""},
        RegistrationCase{"[] : 1024 # empty", RegistrationCase::Rejected, Form::Ipv4, "", -1, ""},
        RegistrationCase{"       ", RegistrationCase::Rejected, Form::Ipv4, "", -1, ""}));

// The line is a std::string because some rows join a scrambled password into it at run time.
// 'portGiven' defaults to true, so just the valid rows without a port have to state it.
struct CimCase {
  std::string line;
  bool valid;
  const char* address;
  uint32_t port;
  const char* user;
  const char* password;
  const char* nameSpace;
  const char* host;
  bool portGiven = true;  // false: the entry's 5988 is the default
};

class CimLines : public ::testing::TestWithParam<CimCase> {};

TEST_P(CimLines, ReadWithTheirPasswordsInClear) {
  const CimCase& c = GetParam();
  CIMCredentials entry;
  // Starts as true so that the rows without a port prove that the reader clears it.
  bool portGiven = true;
  EXPECT_EQ(hostfiles::ParseCimHostLine(c.line, &entry, &portGiven), c.valid) << c.line;
  if (!c.valid) return;
  EXPECT_STREQ(entry.IpAddress, c.address);
  EXPECT_EQ(entry.PortNumber, c.port);
  EXPECT_EQ(portGiven, c.portGiven) << c.line;
  EXPECT_STREQ(entry.UserName, c.user);
  EXPECT_STREQ(entry.Password, c.password);
  EXPECT_STREQ(entry.NameSpace, c.nameSpace);
  EXPECT_STREQ(entry.HostName, c.host);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CimLines,
    ::testing::Values(
        CimCase{"10.1.2.3,5989,root," + Scrambled("pw") + ",root/cimv2,alpha\r\n", true, "10.1.2.3", 5989, "root",
                "pw", "root/cimv2", "alpha"},
        CimCase{"10.1.2.3,0x400,root,,root/x,beta\n", true, "10.1.2.3", 1024, "root", "", "root/x", "beta"},
        CimCase{"10.1.2.3,65535,u," + Scrambled("p") + ",n,h\n", true, "10.1.2.3", 65535, "u", "p", "n", "h"},
        CimCase{"10.1.2.3,,root,x,ns,h\n", false, "", 0, "", "", "", ""},
        CimCase{"10.20.30.40\n", true, "10.20.30.40", 5988, "", "", "", "", false},
        CimCase{"10.20.30.41,\n", true, "10.20.30.41", 5988, "", "", "", "", false},
        CimCase{"10.1.2.3,5989,u,,n,h,extra,more\n", true, "10.1.2.3", 5989, "u", "", "n", "h"},
        CimCase{"10.1.2.3,5988,u,,ns# comment\n", true, "10.1.2.3", 5988, "u", "", "ns", ""},
        CimCase{"# 10.1.2.3,5988\n", false, "", 0, "", "", "", ""}));

TEST(CimLines, TheFlagTellsAnEmptyPassword) {
  // Starts as true, so the first check shows that the flag is reset for a line with a password.
  // The second line leaves the fourth field empty, which is allowed and sets the flag; the third
  // leaves the user empty, which makes the line invalid.
  bool empty = true;
  EXPECT_TRUE(hostfiles::CheckCimHostLine("a,1,u,p,n,h", &empty));
  EXPECT_FALSE(empty);
  EXPECT_TRUE(hostfiles::CheckCimHostLine("a,1,u,,n,h", &empty));
  EXPECT_TRUE(empty);
  EXPECT_FALSE(hostfiles::CheckCimHostLine("a,1,,p,n,h", &empty));
}

// ---- the line makers

TEST(LineText, HostListLinesPadTheAddressTo48Columns) {
  const std::string line = hostfiles::HostListLineText("[::1]:9876", "name");
  EXPECT_EQ(line, std::string("[::1]:9876") + std::string(38, ' ') + "# name\n");
  // A name with a line end in it cannot add a line.
  EXPECT_EQ(hostfiles::HostListLineText("10.1.2.3", "evil\n10.9.9.9"), std::string("10.1.2.3") + std::string(40, ' ') + "# evil\n");
  // Nor can it bring a terminal's escapes into the file.
  EXPECT_EQ(hostfiles::HostListLineText("10.1.2.3", "red\x1b[31m\x07"),
            std::string("10.1.2.3") + std::string(40, ' ') + "# red\\x1B[31m\\x07\n");
}

TEST(LineText, CimLinesReadBackAndRefuseWhatWouldSplitThem) {
  CIMCredentials entry{};
  std::strcpy(entry.IpAddress, "10.1.2.3");
  entry.PortNumber = 5989;
  std::strcpy(entry.UserName, "root");
  std::strcpy(entry.Password, "s3cret");
  std::strcpy(entry.NameSpace, "root/cimv2");
  // The entry goes out as a line and comes back through the reader. The clear password must not
  // appear in the text, yet must be there again after parsing, which ties the line maker and the
  // reader to the same scrambling.
  const auto line = hostfiles::CimHostLineText(entry, "10.1.2.3", "server");
  ASSERT_TRUE(line);
  EXPECT_EQ(line->find("s3cret"), std::string::npos);
  CIMCredentials back;
  ASSERT_TRUE(hostfiles::ParseCimHostLine(*line, &back));
  EXPECT_STREQ(back.Password, "s3cret");
  EXPECT_STREQ(back.HostName, "server");
  // Under the key 0xA5 these bytes scramble into NUL, ',', '#', CR and LF.
  for (const char bad : {'\xA5', '\x89', '\x86', '\xA8', '\xAF'}) {
    // A fresh copy for each byte leaves the replaced 'c' of "s3cret" as the one difference from
    // the entry accepted above. For example, 0x89 xor 0xA5 is 0x2C, a comma, which would end the
    // password field early.
    CIMCredentials refused = entry;
    refused.Password[2] = bad;
    EXPECT_FALSE(hostfiles::CimHostLineText(refused, "10.1.2.3", "server")) << int(static_cast<uint8_t>(bad));
  }
  // The host list's line maker cuts such a name at the line end, but this one refuses the whole
  // entry. Written as it is, the name would start a second line for 10.6.6.6.
  EXPECT_FALSE(hostfiles::CimHostLineText(entry, "10.1.2.3", "server\n10.6.6.6,5988"));
}

// ---- the files

class HostFiles : public ::testing::Test {
 protected:
  // The install folder is set in the registry first, because the library is never told the path:
  // the tests pass it a HostFile and expect it to work on the files in 'folder_'. Emptying the
  // folder keeps one test's files out of the next.
  void SetUp() override {
    plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue,
                         plat::kDefaultInstallFolder);
    folder_ = plat::hostPath(plat::kDefaultInstallFolder);
    std::filesystem::create_directories(folder_);
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) std::filesystem::remove_all(entry.path());
  }
  // A rename hook outlives the test that sets it, and one of them captures a local variable by
  // reference. Clearing it here also covers a test that stopped early at a failed ASSERT.
  void TearDown() override { hostfiles::SetRenameForTest(nullptr); }
  // Binary mode keeps CR LF and LF as the test wrote them. The stream is a temporary that closes
  // at the end of the statement, so the text is in the file before the library is called.
  void Write(const char* name, const std::string& text) { std::ofstream(folder_ / name, std::ios::binary) << text; }
  // A file that cannot be opened gives an empty string, the same as an empty file.
  std::string Read(const char* name) {
    std::ifstream in(folder_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The names of the folder's temporary files left behind.
  std::vector<std::string> Temporaries() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      if (entry.path().extension() == ".part") names.push_back(entry.path().filename().string());
    return names;
  }
  std::filesystem::perms Mode(const char* name) {
    // The mask takes in the set-id and sticky bits, so a comparison with an exact mode fails on
    // those as well.
    return std::filesystem::status(folder_ / name).permissions() & std::filesystem::perms::all;
  }
  std::filesystem::path folder_;
};

TEST_F(HostFiles, AnAppendStartsOnALineOfItsOwn) {
  // The lines end differently on purpose: the first with CR LF, the second with nothing. The
  // append has to supply the missing end before its own line and leave the CR LF untouched.
  Write("hbahosts.lst", "10.1.1.1  # a\r\n10.1.1.2  # b");
  // Taken before the read and held to the end of the test. The append relies on what the read
  // found, such as the missing line end, so both belong under one hold of the lock.
  hostfiles::LockScope lock(HostFile::HostList);
  ASSERT_TRUE(lock.Held());
  const hostfiles::FileLines read = hostfiles::ReadLines(HostFile::HostList);
  ASSERT_EQ(read.lines.size(), 2u);
  EXPECT_EQ(read.lines[0], "10.1.1.1  # a");
  EXPECT_TRUE(read.lastLacksEnd);
  ASSERT_TRUE(hostfiles::AppendLine(HostFile::HostList, read, "10.1.1.3  # c\n"));
  EXPECT_EQ(Read("hbahosts.lst"), "10.1.1.1  # a\r\n10.1.1.2  # b\n10.1.1.3  # c\n");
}

TEST_F(HostFiles, ARewriteLeavesNoTemporaryFileAndKeepsTheFileOnFailure) {
  const std::string text = "10.1.1.1  # a\n10.1.1.2  # b\n";
  Write("hbahosts.lst", text);
  // The predicate returns true for a line that is to go.
  auto dropB = [](const std::string& line) { return line.find("# b") != std::string::npos; };
  auto dropNone = [](const std::string&) { return false; };
  // When no line matches, the result is Unchanged and no temporary file may be left in the folder.
  EXPECT_EQ(hostfiles::RewriteWithout(HostFile::HostList, hostfiles::ReadLines(HostFile::HostList), dropNone),
            hostfiles::Rewrite::Unchanged);
  EXPECT_EQ(Temporaries(), std::vector<std::string>{});
  // A hook that returns false plays a rename that failed. The rewrite must then report Failed,
  // leave the old text whole and take its temporary file away.
  hostfiles::SetRenameForTest([](const std::string&, const std::string&) { return false; });
  EXPECT_EQ(hostfiles::RewriteWithout(HostFile::HostList, hostfiles::ReadLines(HostFile::HostList), dropB),
            hostfiles::Rewrite::Failed);
  EXPECT_EQ(Read("hbahosts.lst"), text);
  EXPECT_EQ(Temporaries(), std::vector<std::string>{});
  // Without the hook the same rewrite goes through, which shows that the failure above came from
  // the rename alone.
  hostfiles::SetRenameForTest(nullptr);
  EXPECT_EQ(hostfiles::RewriteWithout(HostFile::HostList, hostfiles::ReadLines(HostFile::HostList), dropB),
            hostfiles::Rewrite::Removed);
  EXPECT_EQ(Read("hbahosts.lst"), "10.1.1.1  # a\n");
}

TEST_F(HostFiles, TheCimHostFileIsOwnerOnlyAfterEveryWrite) {
  Write("kvthbacimhosts.dll", "10.1.1.1,5988,u,,n,a\n");
  // The file starts as 0744, readable by group and others, so the 0600 expected below can only
  // come from the append tightening it.
  std::filesystem::permissions(folder_ / "kvthbacimhosts.dll", std::filesystem::perms::owner_all |
                                                                   std::filesystem::perms::group_read |
                                                                   std::filesystem::perms::others_read);
  const auto ownerOnly = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
  ASSERT_TRUE(hostfiles::AppendLine(HostFile::CimHosts, hostfiles::ReadLines(HostFile::CimHosts), "10.1.1.2,5988,u,,n,b\n"));
  EXPECT_EQ(Mode("kvthbacimhosts.dll"), ownerOnly);
  // Stays false if the hook is never called, so the check below also proves that the rewrite went
  // through a temporary file.
  bool seenTemporary = false;
  // The hook sees the temporary file just before it takes the real name. The mode must already be
  // 0600 there, or the passwords would be readable by others for a while. Returning true lets the
  // rewrite go on, as the file's new text shows.
  hostfiles::SetRenameForTest([&](const std::string& from, const std::string&) {
    seenTemporary = (std::filesystem::status(from).permissions() & std::filesystem::perms::all) == ownerOnly;
    return true;
  });
  EXPECT_EQ(hostfiles::RewriteWithout(HostFile::CimHosts, hostfiles::ReadLines(HostFile::CimHosts),
                                      [](const std::string& line) { return line.rfind("10.1.1.1,", 0) == 0; }),
            hostfiles::Rewrite::Removed);
  EXPECT_TRUE(seenTemporary);
  EXPECT_EQ(Mode("kvthbacimhosts.dll"), ownerOnly);
  EXPECT_EQ(Read("kvthbacimhosts.dll"), "10.1.1.2,5988,u,,n,b\n");
}

// What another account that owns the install folder plants under a host
// file's name, or in place of the install folder itself: nothing is read
// from it, written through it or waited on, and the file's name keeps
// what stood there.
TEST_F(HostFiles, ANameThatIsNoPlainFileIsNeitherReadNorWrittenThrough) {
  using kvttest::Planted;
  namespace fs = std::filesystem;
  // Holds the link target "secret.txt" and also files with both host file names, which come into
  // play at the end, when the install folder itself is a link to this folder.
  const fs::path outside = plat::systemRoot() / "outside";
  fs::create_directories(outside);
  const std::string held = "10.9.9.9  # root's own\n";
  for (const char* name : {"hbahosts.lst", "kvthbacimhosts.dll", "secret.txt"}) {
    std::ofstream(outside / name) << held;
    // Mode 0640 differs from the 0600 that CIM files are given, so a change of mode made through a
    // link would show in the last loop.
    fs::permissions(outside / name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  }
  ASSERT_TRUE(kvttest::giveToOtherAccount(folder_));
  // 'target' is where a link points; the pipe and folder rows leave it empty.
  struct Row {
    const char* name;
    Planted planted;
    fs::path target;
  };
  // Each kind goes wrong in its own way if it is simply opened: /dev/zero never ends and never
  // gives a line end, a link to nothing lets a creating open make the file elsewhere, and a pipe
  // without a writer blocks whoever opens it for reading.
  const Row rows[] = {
      {"a link to another account's file", Planted::Link, outside / "secret.txt"},
      {"a link to a device", Planted::Link, "/dev/zero"},
      {"a link to nothing", Planted::Link, outside / "made-by-no-one"},
      {"a pipe", Planted::Pipe, {}},
      {"a folder", Planted::Folder, {}},
  };
  auto dropAll = [](const std::string&) { return true; };
  // Runs both ways of reading and both ways of writing against one name. The callback given to
  // ReadEachLine fails the test if it is called even once.
  auto expectLeftAlone = [&](HostFile file) {
    const hostfiles::LinesRead read = hostfiles::ReadEachLine(file, [](std::string_view) { ADD_FAILURE() << "a line was read"; });
    EXPECT_EQ(read.result, hostfiles::LineRead::NotPlainFile);
    const hostfiles::FileLines lines = hostfiles::ReadLines(file);
    EXPECT_TRUE(lines.notPlainFile);
    EXPECT_FALSE(lines.readable);
    hostfiles::FileLines empty;  // what a caller that read nothing would pass
    // The writers get a fresh FileLines instead of the 'lines' read above, so they have to find
    // out for themselves that the name is no plain file. The rewrite is asked both to drop every
    // line and to add one, so it cannot pass as Unchanged.
    EXPECT_FALSE(hostfiles::AppendLine(file, empty, "10.1.1.3  # c\n"));
    EXPECT_EQ(hostfiles::RewriteWithout(file, empty, dropAll, "10.1.1.4  # d\n"), hostfiles::Rewrite::Failed);
  };
  for (const HostFile file : {HostFile::HostList, HostFile::CimHosts}) {
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(hostfiles::FileName(file)) + ": " + r.name);
      const fs::path at = folder_ / hostfiles::FileName(file);
      ASSERT_TRUE(kvttest::plantAsOtherAccount(at, r.planted, r.target));
      // symlink_status does not follow links. With status, a link swapped for a copy of its target
      // would look the same before and after.
      const fs::file_type kind = fs::symlink_status(at).type();
      expectLeftAlone(file);
      EXPECT_FALSE(fs::exists(outside / "made-by-no-one"));
      EXPECT_EQ(fs::symlink_status(at).type(), kind);
      EXPECT_EQ(Temporaries(), std::vector<std::string>{});
      // Removes a planted link itself, not what it points to, and frees the name for the next row.
      fs::remove_all(at);
    }
  }
  // The install folder itself a link to a folder elsewhere that holds host
  // files: neither is read or written there.
  const fs::path install = folder_.has_filename() ? folder_ : folder_.parent_path();
  // Moves the real folder aside so that a link can take its name; the link is removed and the
  // folder put back before the final checks.
  fs::rename(install, install.string() + ".away");
  // A link is created in the folder that contains it, so here the parent has to change hands, not
  // the install folder.
  ASSERT_TRUE(kvttest::giveToOtherAccount(install.parent_path()));
  ASSERT_TRUE(kvttest::plantAsOtherAccount(install, Planted::Link, outside));
  for (const HostFile file : {HostFile::HostList, HostFile::CimHosts}) {
    SCOPED_TRACE(std::string("the install folder a link: ") + hostfiles::FileName(file));
    expectLeftAlone(file);
  }
  fs::remove(install);
  fs::rename(install.string() + ".away", install);
  // Checked last, after both parts: text and mode must still be what was set at the start,
  // whichever path led to these files.
  for (const char* name : {"hbahosts.lst", "kvthbacimhosts.dll", "secret.txt"}) {
    EXPECT_EQ(kvttest::readFile(outside / name), held) << name;
    EXPECT_EQ(fs::status(outside / name).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << name;
  }
}

// A line no writer makes (junk of megabytes, a line one character past the
// longest) is passed over whole and traced; the lines around it are read,
// by every reader of either file.
TEST_F(HostFiles, ALineLongerThanTheReadersTakeIsPassedOverAndTraced) {
  // The limit counts characters without the line end: 1023 of them followed by CR LF are still
  // read, and 1024 are not.
  const std::string longest(hostfiles::kMaxLineChars, '7');
  const std::string tooLong(hostfiles::kMaxLineChars + 1, '7');
  for (const HostFile file : {HostFile::HostList, HostFile::CimHosts}) {
    const char* name = hostfiles::FileName(file);
    SCOPED_TRACE(name);
    {
      // The block closes the stream before the file is read. It holds five lines: a short one,
      // 4096 times 1024 'A's (4 MiB), the one of 1024 characters, the longest allowed, and a short
      // one without a line end.
      std::ofstream out(folder_ / name, std::ios::binary);
      out << "10.1.1.1  # a\n";
      for (int i = 0; i < 4096; ++i) out << std::string(1024, 'A');
      out << "\r\n" << tooLong << "\n" << longest << "\r\n10.1.1.2  # b";
    }
    // The trace is written only between open and close with the mode set, and the log is closed
    // before its text is read below. The mode is a global, so it goes back to 0 for the tests that
    // follow.
    core::RmIniSettings.LOG_MODE = core::kLogGeneral;
    core::OpenRmLogFile();
    const hostfiles::FileLines read = hostfiles::ReadLines(file);
    core::CloseRmLogFile();
    core::RmIniSettings.LOG_MODE = 0;
    EXPECT_TRUE(read.readable);
    EXPECT_TRUE(read.lastLacksEnd);
    // The lines passed over leave no empty entries behind: three of the five remain, in file
    // order.
    EXPECT_EQ(std::vector<std::string>(read.lines.begin(), read.lines.end()),
              (std::vector<std::string>{"10.1.1.1  # a", longest, "10.1.1.2  # b"}));
    const std::string log = Read("RM.LOG");
    // Lines are numbered from 1 by their place in the file, and one that is passed over still
    // counts, so the two long ones are 2 and 3.
    for (const char* number : {"2", "3"})
      EXPECT_NE(log.find(std::string(name) + ": line " + number + " is longer than 1023 characters: passed over"),
                std::string::npos)
          << log.substr(0, 400);
    // Gives the second host file's pass a log of its own.
    std::filesystem::remove(folder_ / "RM.LOG");
  }
}

}  // namespace
