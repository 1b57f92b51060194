// Passwords leave the command line before anything else runs: a Portcmd
// process of its own (the staged program, with the recording double as its
// library) reads its /proc/self/cmdline at the library's start and exit.
#include <filesystem>
#include <string>
#include <vector>

#include "PortcmdTest.h"
#include "plat/process.h"
#include "plat/root.h"
#include "testsupport/TempRoot.h"

namespace portcmdtest {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

struct CommandLineCase {
  const char* name;
  std::vector<std::string> args;
  std::string shown;  // the arguments after the program's path, as the system shows them
};
void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

class PasswordArguments : public PortcmdTest, public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(PasswordArguments, LeaveTheCommandLineBeforeTheLibraryStarts) {
  const CommandLineCase& c = GetParam();
  const fs::path record = plat::systemRoot() / (std::string(c.name) + ".cmdline");
  const fs::path program = kvttest::stageDir() / "Portcmd";
  std::vector<std::string> args = {program.string()};
  args.insert(args.end(), c.args.begin(), c.args.end());
  plat::SpawnOptions options;
  options.extraEnv[plat::kSystemRootEnv] = plat::systemRoot().string();
  options.extraEnv["KVT_RMDOUBLE_CMDLINE"] = record.string();
  options.stdoutPath = (plat::systemRoot() / (std::string(c.name) + ".out")).string();
  options.stderrToStdout = true;
  options.stdinPath = "/dev/null";  // "p=-" prompts
  const int pid = plat::spawnProcess(args, options);
  ASSERT_GT(pid, 0);
  int code = 0;
  ASSERT_TRUE(plat::waitProcess(pid, 60000, &code));
  // One line at the start, one at the exit: the same text both times.
  const std::string line = program.string() + '\0' + c.shown + '\n';
  EXPECT_EQ(kvttest::readFile(record), line + line) << kvttest::readFile(options.stdoutPath);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, PasswordArguments,
    ::testing::Values(
        // Secure management is off here: m=sec is refused before the
        // password is read, and the password is gone all the same.
        CommandLineCase{"RefusedSecureOption", {"m=sec", "u=admin", "p=Secret-1", "listhbas"},
                        "m=sec\0u=admin\0p=\0\0\0\0\0\0\0\0\0listhbas\0"s},
        CommandLineCase{"UpperCaseOption", {"m=sec", "u=admin", "P=Secret-22", "listhbas"},
                        "m=sec\0u=admin\0P=\0\0\0\0\0\0\0\0\0\0listhbas\0"s},
        CommandLineCase{"CimPassword", {"m=cim", "u=admin", "p=Secret-3", "n=root/korvat", "listhbas"},
                        "m=cim\0u=admin\0p=\0\0\0\0\0\0\0\0\0n=root/korvat\0listhbas\0"s},
        CommandLineCase{"SetCimCred", {"setcimcred", "admin", "Secret-4", "root/korvat", "5989"},
                        "setcimcred\0admin\0\0\0\0\0\0\0\0\0\0root/korvat\0" "5989\0"s},
        CommandLineCase{"SetCimCredAbbreviated", {"SETCI", "admin", "Secret-5", "root/korvat", "5989"},
                        "SETCI\0admin\0\0\0\0\0\0\0\0\0\0root/korvat\0" "5989\0"s},
        // The DH-CHAP commands' password arguments, typed in full.
        CommandLineCase{"SetPassword",
                        {"setpassword", "10:00:00:1f:2b:aa:bb:01", "ff:ff:ff:ff:ff:ff:ff:ff", "1", "1",
                         "Old-Secret-12", "1", "New-Secret-34"},
                        "setpassword\0" "10:00:00:1f:2b:aa:bb:01\0ff:ff:ff:ff:ff:ff:ff:ff\0" "1\0" "1\0"
                        "\0\0\0\0\0\0\0\0\0\0\0\0\0\0" "1\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"s},
        CommandLineCase{"SetAuthConfig",
                        {"setauthconfig", "10:00:00:1f:2b:aa:bb:01", "ff:ff:ff:ff:ff:ff:ff:ff", "1",
                         "Auth-Secret-56", "timeout", "30"},
                        "setauthconfig\0" "10:00:00:1f:2b:aa:bb:01\0ff:ff:ff:ff:ff:ff:ff:ff\0" "1\0"
                        "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0timeout\0" "30\0"s},
        CommandLineCase{"DeleteAuthConfig",
                        {"deleteauthconfig", "10:00:00:1f:2b:aa:bb:01", "ff:ff:ff:ff:ff:ff:ff:ff", "1",
                         "Auth-Secret-78"},
                        "deleteauthconfig\0" "10:00:00:1f:2b:aa:bb:01\0ff:ff:ff:ff:ff:ff:ff:ff\0" "1\0"
                        "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"s},
        // A prompt's "p=-" holds no password; nothing else is touched.
        CommandLineCase{"PromptAndPlainArguments", {"m=cim", "u=admin", "p=-", "n=ns", "listhbas", "pt=fc"},
                        "m=cim\0u=admin\0p=\0\0n=ns\0listhbas\0pt=fc\0"s}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace portcmdtest
