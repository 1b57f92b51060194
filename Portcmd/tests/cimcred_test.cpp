// setcimcred and getcimcred.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "PortcmdTest.h"
#include "base/CimScramble.h"
#include "cli/CimCredentials.h"
#include "plat/filelock.h"
#include "testsupport/TempRoot.h"

namespace portcmdtest {
namespace {

namespace fs = std::filesystem;

// The one answer to a missing value and to a malformed one; a value that is too long gets a
// message of its own.
const std::string kFormatMessage =
    "\nERROR: Must supply all the credential in the format SetCimCred <username> <password> <namespace> "
    "<portnumber>\n";

// Works on the credentials file in the test's install folder: setcimcred replaces it through a
// temporary file and a rename, getcimcred prints it with the password hidden. Tests compare the
// file's exact bytes, or plant a file first and watch what a command makes of it.
class CimCredTest : public PortcmdTest {
 protected:
  // The hook outlives a test, and the one set below captures a local string by reference. Clearing
  // it here covers a test that stops at a failed ASSERT before its own reset.
  void TearDown() override {
    plat::setReplaceFileTestHook({});
    PortcmdTest::TearDown();
  }
  std::string fileText() { return kvttest::readFile(installFile("kvtucim.dll")); }
};

TEST_F(CimCredTest, SetNeedsAllFourValues) {
  RunResult r = run({"setcimcred", "u", "p", "n"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, kFormatMessage);
}

TEST_F(CimCredTest, SetWritesAnOwnerOnlyFileAndGetHidesThePassword) {
  // An existing file readable by others is replaced owner-only.
  std::ofstream(installFile("kvtucim.dll")) << "old\n";
  // Set explicitly because the umask decides the mode of a newly created file; the 0600 checked
  // below then cannot come from the old file.
  chmod(installFile("kvtucim.dll").c_str(), 0644);
  RunResult r = run({"setcimcred", "admin", "s3cret", "root/korvat", "5989"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
  // The stored form is four key:value lines in this fixed order, with the password passed through
  // Scrambled.
  EXPECT_EQ(fileText(), "username:admin\npassword:" + Scrambled("s3cret") + "\nnamespace:root/korvat\nportnumber:5989\n");
  struct stat info {};
  ASSERT_EQ(stat(installFile("kvtucim.dll").c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Index 0 is the program, 1 the command, 2 the user name and 3 the password.
  EXPECT_EQ(r.argsAfter[3], "");  // the password left the command line

  // Four stars stand for a password of six characters, so the output does not tell its length.
  r = run({"getcimcred"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nThe default CIM credentials are:\n\nusername:admin\npassword:****\nnamespace:root/korvat\n"
                   "portnumber:5989\n");
}

TEST_F(CimCredTest, DashReadsThePasswordFromStandardInput) {
  // The line feed ends the line and is not part of the password, as the stored form below shows.
  RunResult r = run({"setcimcred", "admin", "-", "root/korvat", "5989"}, "s3cret\n");
  EXPECT_EQ(r.code, 0);
  // Neither stream may repeat what was typed in.
  EXPECT_EQ(r.out.find("s3cret"), std::string::npos);
  EXPECT_EQ(r.err.find("s3cret"), std::string::npos);
  EXPECT_EQ(fileText(), "username:admin\npassword:" + Scrambled("s3cret") + "\nnamespace:root/korvat\nportnumber:5989\n");
  struct stat info {};
  ASSERT_EQ(stat(installFile("kvtucim.dll").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// "-" takes the first line of standard input, an empty one too; an input
// that ends before any line gives no password, and the stored credentials
// stay as they were.
TEST_F(CimCredTest, DashWithoutALineLeavesTheStoredCredentials) {
  // Must match what the first run in the loop stores, since the refused case expects to find it
  // unchanged.
  const std::string stored = "username:admin\npassword:" + Scrambled("s3cret") + "\nnamespace:root/korvat\nportnumber:5989\n";
  struct Case {
    const char* input;
    int code;
    std::string file;
    const char* out;
  };
  // No input at all is refused. A bare line feed gives an empty password, "n3w\r\n" loses both
  // line end characters, and "last" counts as a line without any ending.
  const Case cases[] = {
      {"", 1, stored, "\nERROR: No password was read from standard input.\n"},
      {"\n", 0, "username:other\npassword:\nnamespace:root/x\nportnumber:5990\n", ""},
      {"n3w\r\n", 0, "username:other\npassword:" + Scrambled("n3w") + "\nnamespace:root/x\nportnumber:5990\n", ""},
      {"last", 0, "username:other\npassword:" + Scrambled("last") + "\nnamespace:root/x\nportnumber:5990\n", ""},
  };
  for (const Case& c : cases) {
    // Puts the starting credentials back before each case, so the values "other" wrote in one case
    // cannot pass for the result of the next.
    ASSERT_EQ(run({"setcimcred", "admin", "s3cret", "root/korvat", "5989"}).code, 0);
    RunResult r = run({"setcimcred", "other", "-", "root/x", "5990"}, c.input);
    EXPECT_EQ(r.code, c.code) << c.input;
    EXPECT_EQ(r.out, c.out) << c.input;
    EXPECT_EQ(fileText(), c.file) << c.input;
  }
}

// The fixture starts without a credentials file; that is a failure with exit code 1, not an empty
// listing.
TEST_F(CimCredTest, GetWithoutFile) {
  RunResult r = run({"getcimcred"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nNo default cim credentials set\n");
}

// The readers take the password's key in any letter case (a file edited
// by hand): getcimcred hides that line as well.
TEST_F(CimCredTest, GetHidesThePasswordWhateverTheLetterCaseOfItsKey) {
  // The hidden line comes out with its key in lower case, however the file spells it.
  for (const char* key : {"Password", "PASSWORD", "passWord"}) {
    std::ofstream(installFile("kvtucim.dll"))
        << "username:admin\n" << key << ":" << Scrambled("s3cret") << "\nnamespace:root/korvat\nportnumber:5989\n";
    RunResult r = run({"getcimcred"});
    EXPECT_EQ(r.code, 0) << key;
    EXPECT_EQ(r.out, "\nThe default CIM credentials are:\n\nusername:admin\npassword:****\nnamespace:root/korvat\n"
                     "portnumber:5989\n")
        << key;
  }
}

// A bad value is refused whole: nothing is written, nothing is cut.
struct BadValueCase {
  // Used twice: as the test's name in the suite and as the text PrintTo shows.
  const char* name;
  std::vector<std::string> values;  // user name, password, namespace, port
  std::string message;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadValueCase. Without it a failure would print the struct's raw bytes.
void PrintTo(const BadValueCase& c, std::ostream* os) { *os << c.name; }

class SetCimCredBadValue : public CimCredTest, public ::testing::WithParamInterface<BadValueCase> {};

TEST_P(SetCimCredBadValue, IsRefusedAndNothingIsWritten) {
  const BadValueCase& c = GetParam();
  // Valid credentials are in place first, so a partial write, a truncation or a deletion would
  // show in the comparison at the end.
  const std::string old = "username:old\npassword:" + Scrambled("old") + "\nnamespace:root/old\nportnumber:5989\n";
  std::ofstream(installFile("kvtucim.dll")) << old;
  std::vector<std::string> args = {"setcimcred"};
  args.insert(args.end(), c.values.begin(), c.values.end());
  RunResult r = run(args);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, c.message);
  EXPECT_EQ(fileText(), old);
  EXPECT_FALSE(fs::exists(installFile("kvtucim.dll.tmp")));
}

// A line feed or carriage return would break the line format: "bob\nusername:eve" would add a
// second username line. The port must be a whole decimal number from 1 to 65535. PortOf32 has 28
// zeros and 4 digits, so its value 5989 is fine and its length of 32 alone refuses it. The names
// may hold only letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Values, SetCimCredBadValue,
    ::testing::Values(
        BadValueCase{"CarriageReturnInUser", {"bo\rb", "pw", "root/korvat", "5989"}, kFormatMessage},
        BadValueCase{"LineFeedInUser", {"bob\nusername:eve", "pw", "root/korvat", "5989"}, kFormatMessage},
        BadValueCase{"LineFeedInPassword", {"bob", "pw\nportnumber:1", "root/korvat", "5989"}, kFormatMessage},
        BadValueCase{"LineFeedInNamespace", {"bob", "pw", "root\n", "5989"}, kFormatMessage},
        BadValueCase{"ColonInUser", {"bob:eve", "pw", "root/korvat", "5989"}, kFormatMessage},
        BadValueCase{"EmptyUser", {"", "pw", "root/korvat", "5989"}, kFormatMessage},
        BadValueCase{"EmptyNamespace", {"bob", "pw", "", "5989"}, kFormatMessage},
        BadValueCase{"EmptyPort", {"bob", "pw", "root/korvat", ""}, kFormatMessage},
        BadValueCase{"PortNotANumber", {"bob", "pw", "root/korvat", "abc"}, kFormatMessage},
        BadValueCase{"PortWithTrailingText", {"bob", "pw", "root/korvat", "5989x"}, kFormatMessage},
        BadValueCase{"PortZero", {"bob", "pw", "root/korvat", "0"}, kFormatMessage},
        BadValueCase{"PortNegative", {"bob", "pw", "root/korvat", "-1"}, kFormatMessage},
        BadValueCase{"PortBeyond65535", {"bob", "pw", "root/korvat", "70000"}, kFormatMessage},
        BadValueCase{"UserOf40", {std::string(40, 'u'), "pw", "root/korvat", "5989"},
                     "\nERROR: The user name may hold at most 39 characters.\n"},
        BadValueCase{"PasswordOf40", {"bob", std::string(40, 'p'), "root/korvat", "5989"},
                     "\nERROR: The password may hold at most 39 characters.\n"},
        BadValueCase{"NamespaceOf40", {"bob", "pw", std::string(40, 'n'), "5989"},
                     "\nERROR: The namespace may hold at most 39 characters.\n"},
        BadValueCase{"PortOf32", {"bob", "pw", "root/korvat", std::string(28, '0') + "5989"},
                     "\nERROR: The port number may hold at most 31 characters.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Command-line arguments cannot hold a NUL; the check refuses one all the same.
TEST_F(CimCredTest, NulInAValueIsRefused) {
  using namespace std::string_literals;
  // The check is called directly here, not through run(), so its output has to be captured
  // separately.
  Capture capture;
  // The s suffix keeps the text after the NUL: this string has 7 characters. A plain literal would
  // end at "bob" and pass the check.
  EXPECT_EQ(portcmd::CheckCimDefaults("bob\0eve"s, "pw", "root/korvat", "5989"), 1);
  EXPECT_EQ(portcmd::CheckCimDefaults("bob", "p\0w"s, "root/korvat", "5989"), 1);
  EXPECT_EQ(capture.text(), kFormatMessage + kFormatMessage);
}

TEST_F(CimCredTest, ValuesAtTheirLimitsAreStoredWhole) {
  const std::string user(39, 'u'), password(39, 'p'), nameSpace(39, 'n');
  // The ends of the port range, and a zero-padded 5989 that is stored with its zeros: the port is
  // kept as typed, not as a number.
  for (const char* port : {"1", "65535", "0000000000000000000000000005989"}) {
    RunResult r = run({"setcimcred", user, password, nameSpace, port});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(fileText(), "username:" + user + "\npassword:" + Scrambled(password) + "\nnamespace:" + nameSpace +
                              "\nportnumber:" + port + "\n");
  }
  // An empty password is a password.
  EXPECT_EQ(run({"setcimcred", "bob", "", "root/korvat", "5989"}).code, 0);
  EXPECT_EQ(fileText(), "username:bob\npassword:\nnamespace:root/korvat\nportnumber:5989\n");
}

// A run that ends after the temporary file is written and before the
// rename (as a kill there would) leaves the old file whole.
TEST_F(CimCredTest, StoppedBeforeTheRenameLeavesTheOldFileWhole) {
  ASSERT_EQ(run({"setcimcred", "old", "oldpw", "root/old", "5988"}).code, 0);
  const std::string old = fileText();
  std::string stoppedAt;
  // The hook is given the temporary file's path once its content is written; returning false ends
  // the replacement there, with the rename not done and the file left behind.
  plat::setReplaceFileTestHook([&](const std::string& temp) {
    stoppedAt = temp;
    return false;
  });
  RunResult r = run({"setcimcred", "new", "newpw", "root/new", "5989"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nCannot create the default CIM credentials file\n");
  EXPECT_EQ(fileText(), old);
  // The temporary name is the file's name, ".tmp." and six more characters that vary, which are
  // cut off before comparing. If the hook never ran, stoppedAt is empty and substr gives an empty
  // string, so the check fails without throwing.
  EXPECT_EQ(stoppedAt.substr(0, stoppedAt.size() - 6), installFile("kvtucim.dll.tmp."));
  EXPECT_EQ(kvttest::readFile(stoppedAt),
            "username:new\npassword:" + Scrambled("newpw") + "\nnamespace:root/new\nportnumber:5989\n");
  struct stat info {};
  ASSERT_EQ(stat(stoppedAt.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "the temporary file holds the password too";

  // Lifted before the last setcimcred, which has to get past the rename.
  plat::setReplaceFileTestHook({});
  EXPECT_EQ(run({"getcimcred"}).out, "\nThe default CIM credentials are:\n\nusername:old\npassword:****\n"
                                     "namespace:root/old\nportnumber:5988\n");
  // The stopped writer's file, once old, goes with the next write.
  fs::last_write_time(stoppedAt, fs::file_time_type::clock::now() - std::chrono::hours(1));
  // The leftover was dated back an hour above, so this write takes it for abandoned and removes it
  // besides storing its own values.
  EXPECT_EQ(run({"setcimcred", "new", "newpw", "root/new", "5989"}).code, 0);
  EXPECT_EQ(fileText(), "username:new\npassword:" + Scrambled("newpw") + "\nnamespace:root/new\nportnumber:5989\n");
  EXPECT_FALSE(fs::exists(stoppedAt));
}

// An empty or unreadable file is not "no credentials".
TEST_F(CimCredTest, GetTellsAnEmptyOrUnreadableFile) {
  // Opening and closing the stream leaves a file of zero bytes, which is reported differently from
  // a missing one.
  std::ofstream(installFile("kvtucim.dll")).close();
  RunResult r = run({"getcimcred"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nThe default CIM credentials file is empty\n");

  // The empty file has to go first, because create_symlink fails when the name is already taken.
  fs::remove(installFile("kvtucim.dll"));
  fs::create_symlink("kvtucim.dll", installFile("kvtucim.dll"));  // a loop: no one can open it
  // The text in brackets is the system's message for ELOOP, so the cause of the failed open
  // reaches the user.
  r = run({"getcimcred"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nThe default CIM credentials file cannot be read (Too many levels of symbolic links)\n");
}

TEST_F(CimCredTest, PasswordThatCannotBeStoredIsRefused) {
  std::string password = "ab";
  // 0xA5 ^ 0x3A is 0x9F, and combining that with 0xA5 again gives back ':', the character that
  // separates key and value in the file. The command must refuse such a password, not write it.
  password += static_cast<char>(0xA5 ^ ':');
  RunResult r = run({"setcimcred", "admin", password, "ns", "5989"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("cannot store"), std::string::npos);
}

}  // namespace
}  // namespace portcmdtest
