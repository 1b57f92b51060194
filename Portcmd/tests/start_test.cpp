// Program start: global options, modes, library loading.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "PortcmdTest.h"
#include "base/CimScramble.h"
#include "base/Settings.h"
#include "cli/RunState.h"
#include "cli/Start.h"
#include "cli/MgmtLib.h"
#include "plat/eventlog.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "testsupport/TempRoot.h"

namespace portcmdtest {
namespace {

namespace fs = std::filesystem;

// The program is run from its argument list under varied options, registry settings, administrator
// state and library answers, and the tests check its output, its exit code and the library calls
// it made. Plain start and its modes come first, then secure management (m=sec), then CIM hosts
// (m=cim), the last two with fixtures that put their settings in place. The recorded calls show
// how far a run got, for example whether a host was resolved or a login tried. What a test sets
// stays in force for its later runs, so the order of steps within a test matters.
class StartTest : public PortcmdTest {};

TEST_F(StartTest, NoCommandPrintsUsageWithoutLoadingTheLibrary) {
  RunResult r = run({});
  // A bare start is no error, whereas an option without a command, such as h=host alone, ends with
  // 4.
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.rfind("No command specified!\n\nUsage: portcmd version\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Command Summary\n"), std::string::npos);
  EXPECT_TRUE(lib().calls.empty());
}

struct OptionCase {
  std::vector<std::string> args;
  // A piece of the output, not all of it; the port rows share just the text about the range.
  const char* expected;
  int code;
};
void PrintTo(const OptionCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.args); }

class OptionErrorTest : public PortcmdTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionErrorTest, PrintsItsMessageAndEnds) {
  // Makes the resolver fail for this one name, so the row that uses it gets past the syntax checks
  // and fails at the lookup.
  lib().unresolved = {"nosuchhost"};
  RunResult r = run(GetParam().args);
  EXPECT_EQ(r.code, GetParam().code);
  EXPECT_NE(r.out.find(GetParam().expected), std::string::npos) << r.out;
  // The listhbas of the rows must not have started.
  EXPECT_FALSE(called("RM_GetAllLocalHBAInstances"));
}

// After the closing bracket just ":port" may follow, so "]30000" and "] :30000" are refused as bad
// addresses. A port must be a whole number from 1024 to 65535: 80 is below, 65536 one above, and
// 12ab is no number. A colon with nothing after it has its own message.
INSTANTIATE_TEST_SUITE_P(
    Options, OptionErrorTest,
    ::testing::Values(
        OptionCase{{"h=host"}, "\nERROR: Command not specified\n", 4},
        OptionCase{{"h=[fe80::1", "listhbas"}, "\nERROR: Bad IPv6 address specified - missing ']'\n", 4},
        OptionCase{{"h=[::ffff:1.2.3.4]:3000", "listhbas"}, "\nERROR: Bad IP address specified\n", 4},
        OptionCase{{"h=[::]", "listhbas"}, "\nERROR: Bad IP address specified\n", 4},
        OptionCase{{"h=[fe80::1]30000", "listhbas"}, "\nERROR: Bad IP address specified\n", 4},
        OptionCase{{"h=[fe80::1] :30000", "listhbas"}, "\nERROR: Bad IP address specified\n", 4},
        OptionCase{{"h=127.0.0.2:80", "listhbas"}, "\nERROR: Bad port number specified (must be between 1024 and 65535)\n", 4},
        OptionCase{{"h=127.0.0.2:65536", "listhbas"}, "(must be between 1024 and 65535)", 4},
        OptionCase{{"h=127.0.0.2:12ab", "listhbas"}, "(must be between 1024 and 65535)", 4},
        OptionCase{{"h=127.0.0.2:", "listhbas"}, "\nERROR: No port number specified\n", 4},
        OptionCase{{"h=nosuchhost", "listhbas"}, "\nERROR: Invalid IP address or host name specified\n", 4},
        OptionCase{{"m=xyz", "listhbas"}, "Invalid value of m. For CIM operations m=cim\n", 4}));

TEST_F(StartTest, HostOptionWithoutLocalOnlyAccessIsRefused) {
  setSetting("LocalModeOnly", 1);
  RunResult r = run({"h=127.0.0.2", "listhbas"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find("\nERROR: The CLI on this host can only manage local adapters.\n"
                       "       h= operation not supported in 'local only' mode.\n"),
            std::string::npos)
      << r.out;
  // This way out has to close the library, unlike a start that the library itself refused.
  EXPECT_TRUE(called("RM_ExitLib"));
}

struct HostCase {
  const char* option;
  const char* resolved;  // the call that resolves the host
};
void PrintTo(const HostCase& c, std::ostream* os) { *os << c.option; }

class HostTextTest : public PortcmdTest, public ::testing::WithParamInterface<HostCase> {};

// The exit code does not matter here; the test is about the exact host and port text handed to the
// resolver.
TEST_P(HostTextTest, HostAndPortReachTheResolver) {
  run({GetParam().option, "version"});
  EXPECT_TRUE(called(GetParam().resolved)) << ::testing::PrintToString(lib().calls);
}

// Without a port the default 23333 is used, and an IPv6 address needs brackets to carry one. IPv6
// addresses are passed on in their short form, so fe80:0000::0001 becomes fe80::1. Ports follow
// the C prefixes: 0x5000 is 5 * 4096 = 20480, and 02000 is octal, 2 * 512 = 1024, the lowest port
// allowed.
INSTANTIATE_TEST_SUITE_P(Hosts, HostTextTest,
                         ::testing::Values(HostCase{"h=fe80::1", "RM_RemoteOOBHostAddrV2(fe80::1:23333)"},
                                           HostCase{"h=fe80:0000::0001", "RM_RemoteOOBHostAddrV2(fe80::1:23333)"},
                                           HostCase{"h=[fe80::0001]:30000", "RM_RemoteOOBHostAddrV2(fe80::1:30000)"},
                                           HostCase{"H=myhost:65535", "RM_RemoteOOBHostAddrV2(myhost:65535)"},
                                           HostCase{"h=myhost:0x5000", "RM_RemoteOOBHostAddrV2(myhost:20480)"},
                                           HostCase{"h=myhost:02000", "RM_RemoteOOBHostAddrV2(myhost:1024)"}));

// The init status 65 becomes the exit code. As the library did not start, it must not be closed
// either.
TEST_F(StartTest, StartRefusedForNonAdministratorEndsWithoutExit) {
  lib().initStatus = 65;
  RunResult r = run({"listhbas"});
  EXPECT_EQ(r.code, 65);
  EXPECT_EQ(r.out, "\nERROR: Must be Administrator to run this application in unsecure mode.\n");
  EXPECT_FALSE(called("RM_ExitLib"));
}

// Init status 200 does not stop an administrator: the run goes on with both restricted modes,
// although the fixture's settings ask for neither. The same status ends the run with 65 for anyone
// else.
TEST_F(StartTest, UnreadableSecureSettingDefaultsToLocalReadOnlyForAdministrators) {
  lib().initStatus = 200;
  // version prints this text followed by the modes in force, which lets the tests read the modes
  // from the output.
  lib().versions[RM_VERSION_CLI] = "1.2.3.4";
  RunResult r = run({"version"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("\n\n       Defaulting operation to unsecure local, read-only capabilities.\n"), std::string::npos);
  EXPECT_NE(r.out.find("1.2.3.4 (Local-only mode) (Read-only mode)\n"), std::string::npos) << r.out;

  setAdministrator(false);
  r = run({"version"});
  EXPECT_EQ(r.code, 65);
  EXPECT_NE(r.out.find("Only the Administrator may run Portcmd in this state. Exiting.\n"), std::string::npos);
}

// Here the library starts normally, and the virtual machine alone brings on both modes.
TEST_F(StartTest, VirtualMachineNeedsAnAdministratorAndIsLocalReadOnly) {
  lib().inVirtualMachine = 1;
  lib().versions[RM_VERSION_CLI] = "1.2.3.4";
  RunResult r = run({"version"});
  EXPECT_NE(r.out.find("1.2.3.4 (Local-only mode) (Read-only mode)\n"), std::string::npos) << r.out;

  setAdministrator(false);
  r = run({"version"});
  EXPECT_EQ(r.code, 65);
  // The whole output is compared: nothing may be printed besides the refusal.
  EXPECT_EQ(r.out, "\nERROR: Must be Administrator to run this application on a virtual machine.\n\n");
}

TEST_F(StartTest, OperatingSettingsDecideTheModes) {
  lib().versions[RM_VERSION_CLI] = "1.2.3.4";
  // With the fixture's settings no mode is added, so the line feed follows the version directly.
  EXPECT_NE(run({"version"}).out.find("1.2.3.4\n"), std::string::npos);
  setSetting("Appro", 1);
  EXPECT_NE(run({"version"}).out.find("1.2.3.4 (Read-only mode)\n"), std::string::npos);
  // Without this value the settings count as unreadable and both modes are assumed. Appro is still
  // 1, so it is the local-only text that shows the fallback at work.
  removeSetting("LocalModeOnly");
  RunResult r = run({"version"});
  EXPECT_NE(r.out.find("\nERROR: retrieving operating settings."), std::string::npos);
  EXPECT_NE(r.out.find("1.2.3.4 (Local-only mode) (Read-only mode)\n"), std::string::npos) << r.out;
}

// The operating settings as the agent reads them: a port beyond 16 bits is
// the default port with one warning, a value of another registry type
// counts as none (an absent port, or unreadable settings: 199).
TEST_F(StartTest, OperatingSettingsFollowTheSettingsRows) {
  struct Case {
    const char* name;
    const char* value;
    std::optional<uint32_t> number;  // else the text 'text'
    int result;
    uint16_t port;
    size_t warnings;
  };
  // 70000 cut to 16 bits would be 4464, a port nobody asked for; the default 23333 and one warning
  // are expected instead. A port of the wrong type is treated as absent and leaves 0 without a
  // warning, while LocalModeOnly of the wrong type makes the whole read fail with 199.
  const Case cases[] = {
      {"port_in_range", "IpPort", 30000u, 0, 30000, 0},
      {"port_beyond_16_bits", "IpPort", 70000u, 0, 23333, 1},
      {"port_as_text", "IpPort", std::nullopt, 0, 0, 0},
      {"local_only_as_text", "LocalModeOnly", std::nullopt, 199, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Warnings are counted from the log, so those of earlier rows have to go first.
    plat::evt::clearLog();
    // Puts both values back to a known state, since the row before may have left one with a wrong
    // type or number.
    setSetting("LocalModeOnly", 0);
    removeSetting("IpPort");
    // Without a number the row writes the string "1". Its digits would be a valid number, so it is
    // the registry type that makes the value count as none.
    if (c.number)
      setSetting(c.value, *c.number);
    else
      plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, c.value, "1");
    // The run state outlives a single read; without the reset a row that expects port 0 could see
    // the port of an earlier row.
    portcmd::ResetRunState();
    EXPECT_EQ(portcmd::ReadOperatingSettings(), c.result);
    EXPECT_EQ(portcmd::Run().targetPort, c.port);
    size_t warnings = 0;
    // The comparison adds 1 for a matching record and 0 for any other.
    for (const auto& record : plat::evt::readLog()) warnings += record.eventId == core::kEventSettingOutOfRange;
    EXPECT_EQ(warnings, c.warnings);
  }
}

TEST_F(StartTest, MissingLibraryEndsWithMinusOneBeforeAnyOutput) {
  fs::remove(installFile("Common/libMgmtcore.so"));
  // A library that is already loaded would go on working without its file. Unloading makes the
  // next run look for it in the install folder.
  portcmd::mgmt::Unload();
  RunResult r = run({"listhbas"});
  EXPECT_EQ(r.code, -1);
  // The message goes to the error stream, so a caller that reads standard output sees nothing.
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Unable to load 'libMgmtcore.so'.  Either it or one of the libraries it needs could not be "
                       "found.\nCheck your installation."),
            std::string::npos)
      << r.err;
}

TEST_F(StartTest, MissingFunctionEndsWithMinusOne) {
  // Another install folder, whose library only starts.
  const char* other = "C:\\Program Files\\Other\\";
  // The library is looked up below the install folder named in the registry, so changing this
  // value is enough to switch libraries.
  plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue, other);
  // hostPath turns the Windows-style folder into one on the test machine, where the library is
  // expected under Common.
  fs::create_directories(plat::hostPath(other) / "Common");
  fs::create_symlink(kvttest::testBinDir() / "portcmd_partial" / "libMgmtcore.so", plat::hostPath(other) / "Common" / "libMgmtcore.so");
  portcmd::mgmt::Unload();
  RunResult r = run({"listhbas"});
  EXPECT_EQ(r.code, -1);
  EXPECT_NE(r.err.find("Unable to find function 'RM_RunningInVM' in 'libMgmtcore.so'."), std::string::npos) << r.err;
}

// ---- Secure management

class SecureTest : public PortcmdTest {
 protected:
  void SetUp() override {
    PortcmdTest::SetUp();
    // Switches secure management on for each test of this fixture; with it off, m=sec itself is
    // refused.
    lib().secureMode = 1;
  }
};

// The same command line runs in both roles. An administrator gets a note and goes on, anyone else
// ends with 181.
TEST_F(SecureTest, WithoutCredentialsOnlyAnAdministratorGoesOnLocally) {
  RunResult r = run({"listhbas"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("\nNOTE: Secure Management feature enabled.\n"), std::string::npos) << r.out;
  // Commands go to the local agent.
  EXPECT_TRUE(called("RM_RemoteOOBHostAddrV2(127.0.0.1:23333)"));

  setAdministrator(false);
  r = run({"listhbas"});
  EXPECT_EQ(r.code, 181);
  EXPECT_NE(r.out.find("\nERROR: Secure Management feature enabled.\n"
                       "       Re-enter the command with proper credentials.\n"),
            std::string::npos);
}

TEST_F(SecureTest, CredentialChecksBeforeTheLogin) {
  // u= without p= is incomplete and ends with 181.
  RunResult r = run({"m=sec", "u=user", "listhbas"});
  EXPECT_EQ(r.code, 181);
  EXPECT_NE(r.out.find("must be entered in conjunction with the m=sec\n"), std::string::npos);

  // 32 characters, one more than the limit of 31.
  r = run({"m=sec", "u=" + std::string(32, 'a'), "p=secret", "listhbas"});
  EXPECT_EQ(r.code, 165);
  EXPECT_NE(r.out.find("\n       The user name must be from 1 to 31 characters in length."), std::string::npos);
  // The length is checked before the login, so a name that is too long does not reach the library.
  EXPECT_FALSE(called("RM_AuthenticateUser"));
}

TEST_F(SecureTest, LoginTakesTheCredentialsAndHidesThePassword) {
  RunResult r = run({"m=sec", "u=Admin", "p=Secret1", "version"});
  EXPECT_EQ(r.code, 0) << r.out;
  // User and password must arrive in the letter case typed, although the option m= and the command
  // word are lower-cased.
  EXPECT_EQ(lib().lastUser, "Admin");
  EXPECT_EQ(lib().lastPassword, "Secret1");
  // The password's characters are overwritten in the argument.
  EXPECT_EQ(r.argsAfter[3], "p=");
  EXPECT_EQ(r.out.find("Secret1"), std::string::npos);
}

// Under secure management the mode option and the command word are read in
// lower case; the command's arguments keep what the user typed.
TEST_F(SecureTest, OnlyOptionsAndTheCommandWordAreLowerCased) {
  const RunResult r = run({"M=SEC", "u=Admin", "p=pw", "VERSION", "MyConfig.dpv", "N"});
  // Index 0 is the program, so the six arguments end at index 6. The test must stop here if they
  // are not all there, as the lines below index them.
  ASSERT_GE(r.argsAfter.size(), 7u);
  EXPECT_EQ(r.argsAfter[1], "m=sec");
  EXPECT_EQ(r.argsAfter[4], "version");
  EXPECT_EQ(r.argsAfter[5], "MyConfig.dpv");
  EXPECT_EQ(r.argsAfter[6], "N");
}

// A command's password keeps its letter case (it was stored lower-cased).
TEST_F(SecureTest, ACommandsPasswordKeepsItsLetterCase) {
  RunResult r = run({"m=sec", "u=Admin", "p=pw", "setcimcred", "admin", "MixedCase9", "root/korvat", "5989"});
  EXPECT_EQ(r.code, 0) << r.out;
  // The expected file content is built by scrambling the mixed-case password in place, input and
  // output being the same buffer. Had the command lower-cased the password first, the file would
  // differ.
  std::string scrambled = "MixedCase9";
  core::ScramblePassword(scrambled.data(), scrambled.size(), scrambled.data());
  EXPECT_EQ(kvttest::readFile(installFile("kvtucim.dll")),
            "username:admin\npassword:" + scrambled + "\nnamespace:root/korvat\nportnumber:5989\n");
}

TEST_F(SecureTest, PasswordFromStandardInput) {
  // With p=- the password is a line of standard input. The line feed is cut off, but the blank
  // inside belongs to the password.
  RunResult r = run({"m=sec", "u=Admin", "p=-", "version"}, "From Input\n");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(lib().lastPassword, "From Input");
}

TEST_F(SecureTest, FailedLoginEndsWithItsStatus) {
  // The library's login status becomes the exit code, and its status text is printed beside the
  // number.
  lib().authStatus = 206;
  lib().statusTexts[206] = "Authentication Failed";
  RunResult r = run({"m=sec", "u=Admin", "p=bad", "version"});
  EXPECT_EQ(r.code, 206);
  EXPECT_NE(r.out.find("\nERROR: User authorization error.\n\nERROR: <206>: Authentication Failed\n"), std::string::npos);
}

TEST_F(SecureTest, LocalOnlyCredentialsRefuseARemoteHost) {
  // The login succeeds, but level 3 admits the local host alone, so h= is refused afterwards with
  // 181.
  lib().privilegeLevel = 3;
  RunResult r = run({"h=127.0.0.2", "m=sec", "u=Admin", "p=pw", "version"});
  EXPECT_EQ(r.code, 181);
  EXPECT_NE(r.out.find("       The \"h=\" option is not allowed.\n"), std::string::npos) << r.out;
}

// The global options are consumed from the front: h= first, then m= with
// its u= and p=. An h= anywhere else is not the target host.
TEST_F(SecureTest, GlobalOptionsArePositional) {
  // Level 4 lets a remote host through, as the first run shows. If the host is not resolved in the
  // later runs, the place of h= is the reason.
  lib().privilegeLevel = 4;
  RunResult r = run({"h=127.0.0.2", "m=sec", "u=Admin", "p=pw", "serverattributes"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(called("RM_RemoteOOBHostAddrV2(127.0.0.2:23333)"));
  EXPECT_TRUE(called("RM_AuthenticateUser(Admin)"));
  EXPECT_EQ(lib().lastPassword, "pw");
  // h= stands once between the credentials and the command and once after the command.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"m=sec", "u=Admin", "p=pw", "h=127.0.0.2",
                                                                        "serverattributes"},
                                               {"m=sec", "u=Admin", "p=pw", "serverattributes", "h=127.0.0.2"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    // The first run resolved the same host, and that call would make the check below fail.
    lib().calls.clear();
    r = run(args);
    EXPECT_FALSE(called("RM_RemoteOOBHostAddrV2(127.0.0.2:23333)")) << r.out;
  }
}

// Uses StartTest and not SecureTest, so secure management is off while the credentials are
// complete.
TEST_F(StartTest, SecureOptionWithoutSecureManagementIsRefused) {
  RunResult r = run({"m=sec", "u=Admin", "p=pw", "version"});
  EXPECT_EQ(r.code, 4);
  EXPECT_NE(r.out.find("'m=sec' option not valid here.\n\nERROR: User authorization error.\n"), std::string::npos);
}

// ---- CIM hosts

class CimTest : public PortcmdTest {
 protected:
  void SetUp() override {
    PortcmdTest::SetUp();
    using plat::reg::Hive;
    // These strings, the port number included, are what a run writes to kvtucim.dll when that file
    // does not exist. The password is plain here and scrambled in the file.
    const char* key = "SOFTWARE\\Korvat\\SVManager\\CimDefaults";
    plat::reg::setString(Hive::LocalMachine, key, "UserName", "ridu");
    plat::reg::setString(Hive::LocalMachine, key, "Password", "ridu");
    plat::reg::setString(Hive::LocalMachine, key, "NameSpace", "root/korvat");
    plat::reg::setString(Hive::LocalMachine, key, "PortNumber", "5989");
  }

  // Runs add their entries at the end of the list, so the last one belongs to the latest run. The
  // reference points into that list and should be read before the next run adds to it.
  const CIMCredentials& lastEntry() {
    EXPECT_FALSE(lib().cimEntries.empty());
    return lib().cimEntries.back();
  }
  // The scrambled text is as long as the plain one, so the result is sized before the call fills
  // it.
  static std::string Scrambled(const std::string& text) {
    std::string out(text.size(), '\0');
    core::ScramblePassword(text.data(), text.size(), out.data());
    return out;
  }
  void writeFile(const std::string& name, const std::string& contents) {
    // The temporary stream closes at the end of the statement, so the content is written before
    // the program is run. An older file is replaced, and empty contents leave an empty file.
    std::ofstream(installFile(name)) << contents;
  }
};

TEST_F(CimTest, MissingDefaultsFileIsCreatedOwnerOnlyFromTheSetting) {
  RunResult r = run({"m=cim", "listhbas"});
  EXPECT_EQ(r.code, 0) << r.out;
  const CIMCredentials& entry = lastEntry();
  EXPECT_STREQ(entry.UserName, "ridu");
  // The entry handed to the library carries the plain password, while the file checked below holds
  // the scrambled one.
  EXPECT_STREQ(entry.Password, "ridu");
  EXPECT_STREQ(entry.NameSpace, "root/korvat");
  EXPECT_STREQ(entry.IpAddress, "127.0.0.1");
  EXPECT_STREQ(entry.HostName, "localhost");
  EXPECT_EQ(entry.PortNumber, 5988u);  // the file did not exist when the port was chosen

  const std::string contents = kvttest::readFile(installFile("kvtucim.dll"));
  EXPECT_EQ(contents, "username:ridu\npassword:" + Scrambled("ridu") + "\nnamespace:root/korvat\nportnumber:5989\n");
  struct stat info {};
  ASSERT_EQ(stat(installFile("kvtucim.dll").c_str(), &info), 0);
  // The mask keeps the permission bits: read and write for the owner, nothing for group and
  // others, because the file holds credentials.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Now the file exists, so its port 5989 takes the place of the built-in 5988.
  run({"m=cim", "listhbas"});
  EXPECT_EQ(lastEntry().PortNumber, 5989u);
}

// An empty defaults file (as a write cut by a crash used to leave) is
// reported, not read as a file without credentials, and left alone.
TEST_F(CimTest, EmptyDefaultsFileIsReported) {
  writeFile("kvtucim.dll", "");
  RunResult r = run({"m=cim", "listhbas"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nThe default CIM credentials file is empty\nPlease supply CIM credentials\n");
  // The registry defaults are present, yet they must not be used to fill the file; that is done
  // for a file that does not exist.
  EXPECT_EQ(kvttest::readFile(installFile("kvtucim.dll")), "");
}

TEST_F(CimTest, NoSettingNoDefaultsFile) {
  // With neither the file nor the registry defaults there is nothing to take credentials from.
  plat::reg::deleteTree(plat::reg::Hive::LocalMachine, "SOFTWARE\\Korvat\\SVManager\\CimDefaults");
  RunResult r = run({"m=cim", "listhbas"});
  EXPECT_EQ(r.code, -1);
  EXPECT_NE(r.out.find("\nCannot create the default CIM Credentials file\n"), std::string::npos);
  // A failed creation must leave nothing behind, since a later run would report an empty file
  // instead of trying again.
  EXPECT_FALSE(fs::exists(installFile("kvtucim.dll")));
}

TEST_F(CimTest, CredentialsFromTheCommandLine) {
  RunResult r = run({"m=cim", "u=joe", "p=pw1", "n=root/x", "listhbas"});
  EXPECT_EQ(r.code, 0);
  EXPECT_STREQ(lastEntry().UserName, "joe");
  EXPECT_STREQ(lastEntry().Password, "pw1");
  EXPECT_STREQ(lastEntry().NameSpace, "root/x");
  // The password is wiped from the argument, as it is with m=sec.
  EXPECT_EQ(r.argsAfter[3], "p=");
  // User, password and namespace were all given, so the defaults were not needed and the file was
  // not created.
  EXPECT_FALSE(fs::exists(installFile("kvtucim.dll")));
  // Out of their order the later ones are not taken: n= before p= leaves
  // the password to the defaults, and the p= is the command word, which
  // CIM does not admit.
  r = run({"m=cim", "u=ann", "n=root/y", "p=pw2", "listhbas"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "\nThis command is currently not supported via the CIM interface.\n");
  EXPECT_STREQ(lastEntry().UserName, "ann");
  EXPECT_STREQ(lastEntry().NameSpace, "root/y");
  // The password given out of order must not reach the library.
  EXPECT_STRNE(lastEntry().Password, "pw2");
}

struct DefaultsCase {
  const char* contents;
  int code;           // 0: the run goes on
  // Null where the row expects no particular text.
  const char* message;
  // Null for refused files, as such a run need not leave an entry to read.
  const char* password;
};
// Printing a std::string shows the line feeds as escapes, which keeps the case on one line.
void PrintTo(const DefaultsCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.contents)); }

class CimDefaultsFileTest : public CimTest, public ::testing::WithParamInterface<DefaultsCase> {};

TEST_P(CimDefaultsFileTest, ReadsOrRefusesTheFile) {
  writeFile("kvtucim.dll", GetParam().contents);
  RunResult r = run({"m=cim", "listhbas"});
  EXPECT_EQ(r.code, GetParam().code);
  if (GetParam().message) {
    EXPECT_NE(r.out.find(GetParam().message), std::string::npos) << r.out;
  }
  if (GetParam().password) {
    EXPECT_STREQ(lastEntry().Password, GetParam().password);
  }
}

// An empty password is accepted and passed on as empty, but the file with an empty namespace is
// refused, and so is one without a user name. The last file has all three values and still fails,
// ending in a line of colons. The two parse messages differ by the blank after "file.", so the
// rows can tell them apart.
INSTANTIATE_TEST_SUITE_P(
    Files, CimDefaultsFileTest,
    ::testing::Values(
        DefaultsCase{"username:u\npassword:\nnamespace:n\n", 0, nullptr, ""},
        DefaultsCase{"username:u\nnamespace:\npassword:\n", 1,
                     "\nUnable to parse the CIM credentials file.Please give the CIM credentials\n", nullptr},
        DefaultsCase{"password:\nnamespace:n\n", 1,
                     "\nCIM Credentials file does not have all the CIM credentials. Please supply CIM credentials\n",
                     nullptr},
        DefaultsCase{"USERNAME:first\nusername:last\npassword:\nnamespace:n\n::::", 1,
                     "\nUnable to parse the CIM credentials file. Please give the CIM credentials\n", nullptr}));

TEST_F(CimTest, TargetHostTakesItsLineOfTheCimHostFile) {
  // The line for another host has to be passed over. The second line is matched although blanks
  // and a # stand before its host name and a blank after it. The fields are host, port, user,
  // scrambled password, namespace and a name.
  writeFile("kvthbacimhosts.dll", "otherhost,6001,x,,ns,other\n # myhost ,6000,cimuser," + Scrambled("cimpw") +
                                      ",root/cimv2,name\n");
  RunResult r = run({"h=myhost", "m=cim", "listhbas"});
  EXPECT_EQ(r.code, 0) << r.out;
  const CIMCredentials& entry = lastEntry();
  EXPECT_STREQ(entry.IpAddress, "myhost");
  EXPECT_STREQ(entry.UserName, "cimuser");
  EXPECT_STREQ(entry.Password, "cimpw");
  EXPECT_STREQ(entry.NameSpace, "root/cimv2");
  EXPECT_EQ(entry.PortNumber, 6000u);
  // The resolver is called with the default CIM port 5988, while the entry carries the 6000 of the
  // host's line.
  EXPECT_TRUE(called("RM_RemoteCimHostAddrV2(myhost:5988)"));
}

// A port of a CIM file that is no port 1-65535 is not taken cut to 16 bits
// (another port): the defaults file's is taken as missing (5988), a host
// line with it as incomplete (the defaults file's values, 5988).
struct CimPortCase {
  const char* file;
  std::string contents;
  std::vector<std::string> args;
  uint32_t port;
  // Shows where the values came from: "cimuser" is the host's line, "u" the defaults file of the
  // row, and "ridu" the registry defaults.
  const char* user;
};
void PrintTo(const CimPortCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.contents); }

class CimFilePortTest : public CimTest, public ::testing::WithParamInterface<CimPortCase> {};

TEST_P(CimFilePortTest, OnlyAWholePortIsTaken) {
  writeFile(GetParam().file, GetParam().contents);
  RunResult r = run(GetParam().args);
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(lastEntry().PortNumber, GetParam().port);
  EXPECT_STREQ(lastEntry().UserName, GetParam().user);
}

// Complete credentials without a port, so that the port line added by a row is the one thing that
// varies.
constexpr const char* kDefaultsHead = "username:u\npassword:\nnamespace:n\n";
const std::vector<std::string> kLocalCim = {"m=cim", "listhbas"};
// h= makes the run look for the host's line in kvthbacimhosts.dll; without it the defaults file
// decides.
const std::vector<std::string> kHostCim = {"h=myhost", "m=cim", "listhbas"};

// Cut to 16 bits, 99999 would be 34463, 65536 would be 0, 70000 would be 4464 and -1 would be
// 65535. 5990x is refused because of its tail, but a CR before the line feed is tolerated. A bad
// port on a host line discards the whole line, so the user changes to "ridu" as well.
INSTANTIATE_TEST_SUITE_P(
    Ports, CimFilePortTest,
    ::testing::Values(CimPortCase{"kvtucim.dll", std::string(kDefaultsHead) + "portnumber:99999\n", kLocalCim, 5988, "u"},
                      CimPortCase{"kvtucim.dll", std::string(kDefaultsHead) + "portnumber:65536\n", kLocalCim, 5988, "u"},
                      CimPortCase{"kvtucim.dll", std::string(kDefaultsHead) + "portnumber:abc\n", kLocalCim, 5988, "u"},
                      CimPortCase{"kvtucim.dll", std::string(kDefaultsHead) + "portnumber:0\n", kLocalCim, 5988, "u"},
                      CimPortCase{"kvtucim.dll", std::string(kDefaultsHead) + "portnumber:5990x\n", kLocalCim, 5988, "u"},
                      CimPortCase{"kvtucim.dll", std::string(kDefaultsHead) + "portnumber:5990\r\n", kLocalCim, 5990, "u"},
                      CimPortCase{"kvthbacimhosts.dll", "myhost,70000,cimuser,,root/cimv2,name\n", kHostCim, 5988, "ridu"},
                      CimPortCase{"kvthbacimhosts.dll", "myhost,-1,cimuser,,root/cimv2,name\n", kHostCim, 5988, "ridu"},
                      CimPortCase{"kvthbacimhosts.dll", "myhost,6001,cimuser,,root/cimv2,name\n", kHostCim, 6001, "cimuser"}));

TEST_F(CimTest, CommandsNotAdmittedForCim) {
  RunResult r = run({"h=myhost", "m=cim", "exportsaninfo"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find("\nThis command is currently not supported via the CIM interface.\n"), std::string::npos);
  // Makes the library refuse the entry, which ends the run with -1.
  lib().cimEntryStatus = 1;
  // All three credentials are given, so the failure cannot come from the defaults file.
  r = run({"m=cim", "u=a", "p=b", "n=c", "listhbas"});
  EXPECT_EQ(r.code, -1);
  EXPECT_NE(r.out.find("RM_HandleCimHostEntry call failed\n"), std::string::npos);
}

}  // namespace
}  // namespace portcmdtest
