// AddHost and RemoveHost over the recording double: what each leaves in the
// host list files, its message and its exit status.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "PortcmdTest.h"
#include "base/CimScramble.h"
#include "plat/clock.h"
#include "plat/handles.h"
#include "plat/process.h"
#include "plat/root.h"
#include "testsupport/Accounts.h"
#include "testsupport/TempRoot.h"

namespace portcmdtest {
namespace {

// Which of the two a host lists decides whether it counts as this machine: SetUp adds kRemote
// under other addresses and kLocal without one.
const HBA_WWN kRemote = Wwn({0x10, 0x00, 0x00, 0x1f, 0x2b, 0x33, 0x33, 0x01});
const HBA_WWN kLocal = Wwn({0x10, 0x00, 0x00, 0x1f, 0x2b, 0xaa, 0xbb, 0x01});

class HostListTest : public PortcmdTest {
 protected:
  void SetUp() override {
    PortcmdTest::SetUp();
    // The tests compare whole files and some expect none to exist, so both lists are removed
    // before each test.
    for (const char* name : {"hbahosts.lst", "kvthbacimhosts.dll"}) std::filesystem::remove_all(installFile(name));
    addPort(kRemote, "::1");
    addPort(kRemote, "127.0.0.7");
    addPort(kLocal);
    // This attribute is the host name that addhost prints and writes behind the address. A test
    // that needs another name, or none, replaces the list.
    lib().serverList = ListBuilder().text(0x101, "agenthost").build();
    lib().nodeAddrStatus["127.0.0.8"] = 301;
    // A host that answers a count of ports no list can have room for.
    lib().nodeAddrReported["127.0.0.5"] = 0xFFFFFFFF;
  }
  void writeFile(const std::string& name, const std::string& contents) {
    // The stream is a temporary that closes at the end of the statement, so the contents are on
    // file before a command reads them. Binary mode keeps line ends as given, here and in
    // readFile.
    std::ofstream(installFile(name), std::ios::binary) << contents;
  }
  std::string readFile(const std::string& name) {
    std::ifstream in(installFile(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The mask leaves the read, write and execute bits alone, so the result can be compared directly
  // with a set of them.
  std::filesystem::perms mode(const std::string& name) {
    return std::filesystem::status(installFile(name)).permissions() & std::filesystem::perms::all;
  }
};

// The address may have at most 48 characters: the subtraction is unsigned and would wrap to a huge
// count beyond that. For example, [::1]:9876 has 10 characters and gets 38 blanks before the #
// sign.
std::string Line(const std::string& address, const std::string& name) {
  return address + std::string(48 - address.size(), ' ') + "# " + name + "\n";
}

TEST_F(HostListTest, AddHostWritesTheAddressAndPortPaddedTo48Columns) {
  RunResult r = run({"addhost", "[::1]:9876"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "Added [::1]:9876 (agenthost) to host file\n");
  EXPECT_EQ(readFile("hbahosts.lst"), Line("[::1]:9876", "agenthost"));
  // A host is known by its address alone: ::1 without brackets or port matches the stored
  // [::1]:9876. The repeat exits with 1.
  r = run({"addhost", "::1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nHost ::1 already in host file\n");
}

struct Refusal {
  const char* argument;
  int code;
  const char* out;
};

class AddHostRefusals : public HostListTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(AddHostRefusals, LeaveTheFileAlone) {
  // The entry has uneven spacing and no line end, so even a rewrite that kept its meaning would
  // show in the comparison below.
  writeFile("hbahosts.lst", "127.0.0.9   # other");
  RunResult r = run({"addhost", GetParam().argument});
  EXPECT_EQ(r.code, GetParam().code);
  EXPECT_EQ(r.out, GetParam().out);
  EXPECT_EQ(readFile("hbahosts.lst"), "127.0.0.9   # other");
}

INSTANTIATE_TEST_SUITE_P(
    Table, AddHostRefusals,
    ::testing::Values(Refusal{"[::1]:80", 4, "\nPort number must be between 1024 and 65535 inclusive.\n"},
                      Refusal{"127.0.0.7:70000", 4, "\nPort number must be between 1024 and 65535 inclusive.\n"},
                      Refusal{"[::1]:", 4, "\nBad port number specified!\n"},
                      Refusal{"[::1]:99z", 4, "\nBad port number specified\n"},
                      Refusal{"[::1]x", 4, "\nBad host address specified!\n"},
                      Refusal{"[::1", 4, "\nBad host address specified (missing ])!\n"},
                      Refusal{"0.0.0.0", 4, "\nInvalid host address.\n"},
                      Refusal{"127.0.0.8", 301, "\nHost 127.0.0.8 not found or not running Korvat HBA management agent.\n"},
                      Refusal{"127.0.0.5", 301, "\nHost 127.0.0.5 not found or not running Korvat HBA management agent.\n"}));

TEST_F(HostListTest, AddHostOfThisHostOrOfAHostWithoutANameAddsNothing) {
  addPort(kLocal, "127.0.0.6");  // the port 127.0.0.6 lists is this host's
  RunResult r = run({"addhost", "127.0.0.6"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nCan't add local host to hosts file.\n");
  lib().serverList.clear();
  // With the host's attributes failing, there is no name to write behind the address, so the entry
  // is not made at all.
  lib().serverStatus = 1;
  r = run({"addhost", "127.0.0.7"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nError: Unable to obtain host name from 127.0.0.7. Not added.\n");
  EXPECT_FALSE(std::filesystem::exists(installFile("hbahosts.lst")));
}

TEST_F(HostListTest, AddHostWithoutTheLockLeavesTheFileUntouched) {
  writeFile("hbahosts.lst", "127.0.0.9   # other\n");
  plat::Handle held = plat::createEvent("portcmd_test_lock_held", true, false);
  plat::Handle release = plat::createEvent("portcmd_test_lock_release", true, false);
  // The lock is held by a second process, as it would be when two commands run at once. Events
  // with agreed names tell the test that the lock is taken and tell the helper when to let go.
  const int pid = kvttest::startHelper("api_lock_holder", {"hbahost_lock", "portcmd_test_lock_held", "portcmd_test_lock_release"});
  ASSERT_GT(pid, 0);
  // The command may start only after this wait, or it could get the lock before the helper does.
  ASSERT_EQ(plat::waitForSingleObject(held, 30000), plat::kWaitObject0);
  RunResult r;
  {
    // The fake clock covers the run alone, so that the command's wait for the lock need not take
    // real time. The waits for the helper, before and after, are outside its scope.
    plat::FakeClock clock;
    plat::ScopedClock scoped(clock);
    r = run({"addhost", "127.0.0.7"});
  }
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nUnable to get host file lock to add entry.\n");
  EXPECT_EQ(readFile("hbahosts.lst"), "127.0.0.9   # other\n");
  // The helper is released and waited for, so it doesn't hold the lock into a later test.
  plat::setEvent(release);
  int exitCode = -1;
  EXPECT_TRUE(plat::waitProcess(pid, 30000, &exitCode));
  plat::closeHandle(held);
  plat::closeHandle(release);
}

TEST_F(HostListTest, RemoveHostByNameTakesEveryLineOfThatNameWhateverItsCase) {
  // Two lines share a name in different case, one of them with a port. Both must go in one call,
  // while the other host and the comment line stay as they are.
  writeFile("hbahosts.lst", Line("127.0.0.2", "Alpha") + Line("127.0.0.3:9876", "ALPHA") + Line("127.0.0.4", "beta") +
                                "# a comment\n");
  RunResult r = run({"removehost", "alpha"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "Host removed from host file.\n");
  EXPECT_EQ(readFile("hbahosts.lst"), Line("127.0.0.4", "beta") + "# a comment\n");
  // The port given is ignored in the match: the stored line has none and is still removed.
  r = run({"removehost", "127.0.0.4:23333"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(readFile("hbahosts.lst"), "# a comment\n");
  r = run({"removehost", "127.0.0.4"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nHost 127.0.0.4 not found in host file.\n");
  // The folder must hold no .part file once the commands are done, whether they changed the list
  // or found nothing to remove.
  for (const auto& entry : std::filesystem::directory_iterator(installFile("")))
    EXPECT_NE(entry.path().extension(), ".part") << "a temporary file was left: " << entry.path();
}

TEST_F(HostListTest, CimHostsAreAddedOnceOwnerOnlyAndWithoutAStorablePasswordNotAtAll) {
  lib().cimServerNames["127.0.0.7"] = "cimserver";
  RunResult r = run({"m=cim", "u=root", "p=s3cret", "n=root/cimv2", "addhost", "127.0.0.7"});
  EXPECT_EQ(r.code, 0) << r.out;
  // Without a port in the argument, 5988 is tried first and is the one stored.
  EXPECT_EQ(r.out, "Added 127.0.0.7:5988 (cimserver) to host file\n");
  EXPECT_EQ(readFile("kvthbacimhosts.dll"), "127.0.0.7,5988,root," + Scrambled("s3cret") + ",root/cimv2,cimserver\n");
  // The entry holds a password, if only scrambled, so nobody but the owner may read the file. The
  // removal below must keep this mode too.
  EXPECT_EQ(mode("kvthbacimhosts.dll"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  r = run({"m=cim", "u=root", "p=s3cret", "n=root/cimv2", "addhost", "127.0.0.7"});
  // Unlike the plain list, which exits with 1, this one treats a host that is already there as
  // success.
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nHost already in host file\n");
  lib().cimServerNames["127.0.0.8"] = "other";
  // The byte 0x89 makes a password that can't be stored. The host is then refused with 4 and the
  // file stays as it was, and the password must not appear in the message either.
  r = run({"m=cim", "u=root", "p=pa\x89ss", "n=root/cimv2", "addhost", "127.0.0.8"});
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(readFile("kvthbacimhosts.dll"), "127.0.0.7,5988,root," + Scrambled("s3cret") + ",root/cimv2,cimserver\n");
  EXPECT_EQ(r.out.find("pa\x89ss"), std::string::npos);
  // The user, password and namespace here differ from the stored ones, and the entry still goes:
  // the address decides. The emptied file stays in place.
  r = run({"m=cim", "u=root", "p=x", "n=ns", "removehost", "127.0.0.7"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(readFile("kvthbacimhosts.dll"), "");
  EXPECT_EQ(mode("kvthbacimhosts.dll"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(HostListTest, ACimServerThatDoesNotAnswerIsTriedOn5989ThenRefused) {
  lib().cimServerNames["127.0.0.7"] = "cimserver";
  lib().cimRunning["127.0.0.7:5988"] = 1;
  RunResult r = run({"m=cim", "u=root", "p=pw", "n=ns", "addhost", "127.0.0.7"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(readFile("kvthbacimhosts.dll"), "127.0.0.7,5989,root," + Scrambled("pw") + ",ns,cimserver\n");
  lib().cimRunning["127.0.0.9:5988"] = 1;
  lib().cimRunning["127.0.0.9:5989"] = 1;
  r = run({"m=cim", "u=root", "p=pw", "n=ns", "addhost", "127.0.0.9"});
  EXPECT_EQ(r.code, -1);
  EXPECT_EQ(r.out, "\nHost not found or not running kvt provider.\n");
}

// A host that names itself with terminal escapes or other control
// characters: its name is shown and stored escaped, never raw.
TEST_F(HostListTest, AHostNameWithControlCharactersIsShownAndStoredEscaped) {
  // The name has an escape sequence that sets a terminal's title, one that changes its colour, and
  // DEL, which lies above the printable characters and not below them. The printable parts between
  // them must come through unchanged.
  const std::string evil = "\x1b]0;owned\x07\x1b[31mred\x7f";
  const std::string shown = "\\x1B]0;owned\\x07\\x1B[31mred\\x7F";
  lib().serverList = ListBuilder().text(0x101, evil).build();
  RunResult r = run({"addhost", "127.0.0.7"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "Added 127.0.0.7 (" + shown + ") to host file\n");
  EXPECT_EQ(readFile("hbahosts.lst"), Line("127.0.0.7", shown));
  // The name from a CIM server comes by another way than the attribute list, so both commands are
  // tried with the same text.
  lib().cimServerNames["127.0.0.7"] = evil;
  r = run({"m=cim", "u=root", "p=s3cret", "n=root/cimv2", "addhost", "127.0.0.7"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "Added 127.0.0.7:5988 (" + shown + ") to host file\n");
  EXPECT_EQ(readFile("kvthbacimhosts.dll"), "127.0.0.7,5988,root," + Scrambled("s3cret") + ",root/cimv2," + shown + "\n");
}

// Another account that owns the install folder of its root plants a link
// under a host file's name (to a file of the machine's root account, to a
// device), a pipe or a folder, and root runs the host list commands on that
// root: each says the file is no plain file and leaves everything as it
// was: nothing appended through the link, no mode changed, no wait on the
// pipe or the device.
TEST_F(HostListTest, AHostFilePlantedAsALinkAPipeOrAFolderIsLeftAsItIs) {
  using kvttest::Planted;
  namespace fs = std::filesystem;
  const fs::path outside = plat::systemRoot() / "roots-own.txt";
  std::ofstream(outside) << "root's own\n";
  // The group's read bit sets this mode apart from the owner-only mode of the CIM list, so
  // tightening the mode through a planted link would be noticed.
  const fs::perms outsideMode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(outside, outsideMode);
  ASSERT_TRUE(kvttest::giveToOtherAccount(installFile("")));
  lib().cimServerNames["127.0.0.7"] = "cimserver";
  struct Row {
    const char* file;
    Planted planted;
    fs::path target;
    std::vector<std::string> command;
  };
  const std::vector<std::string> addTcp = {"addhost", "127.0.0.7"};
  const std::vector<std::string> addCim = {"m=cim", "u=root", "p=s3cret", "n=root/cimv2", "addhost", "127.0.0.7"};
  // The rows pair each kind of obstacle with a command that would open it. Reading /dev/zero never
  // comes to an end, and opening a pipe can block until another process opens its other end, so a
  // command that didn't look first could hang here.
  const Row rows[] = {
      {"hbahosts.lst", Planted::Link, outside, addTcp},
      {"hbahosts.lst", Planted::Link, outside, {"removehost", "127.0.0.7"}},
      {"hbahosts.lst", Planted::Link, "/dev/zero", addTcp},
      {"hbahosts.lst", Planted::Pipe, {}, addTcp},
      {"hbahosts.lst", Planted::Folder, {}, addTcp},
      {"kvthbacimhosts.dll", Planted::Link, outside, addCim},
      {"kvthbacimhosts.dll", Planted::Pipe, {}, addCim},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.file) + " " + r.command.back() + " " + std::to_string(static_cast<int>(r.planted)));
    const fs::path planted = installFile(r.file);
    ASSERT_TRUE(kvttest::plantAsOtherAccount(planted, r.planted, r.target));
    // symlink_status doesn't follow a link, so this is the kind of the planted entry itself. The
    // same question after the run shows whether it was replaced by a plain file.
    const fs::file_type kind = fs::symlink_status(planted).type();
    // The qualifier is needed: the new variable hides the member function of the same name already
    // in its own initializer.
    const RunResult run = this->run(r.command);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, std::string("\nThe host file ") + r.file +
                           " is not a plain file (a link, a folder or a pipe): it is left as it is.\n");
    EXPECT_EQ(fs::symlink_status(planted).type(), kind);
    EXPECT_EQ(kvttest::readFile(outside), "root's own\n");
    EXPECT_EQ(fs::status(outside).permissions() & fs::perms::all, outsideMode);
    // This removes the link and not the file it points to, so the outside file is still there for
    // the next row.
    fs::remove_all(planted);
  }
}

}  // namespace
}  // namespace portcmdtest
