// A password read from standard input ("p=-"), a shell line or a
// credential file leaves no copy behind in memory the program gives back.
// This binary replaces the global operator delete (and free) with one that
// searches each block handed back for the password under test, so it runs
// apart from the other Portcmd tests (whose library double keeps the
// password on purpose: here it is handed none it would give back).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <optional>
#include <string>

#include "PortcmdTest.h"
#include "base/CimScramble.h"
#include "cli/CimCredentials.h"
#include "cli/RunState.h"
#include "cli/Shell.h"
#include "cli/Secrets.h"
#include "plat/registry.h"
#include "testsupport/FreedBlocks.h"

// free as well: the C library gives its stream buffers back through it. A
// sanitizer build owns free, and the tests that need it are skipped there.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define KVT_FREE_SEARCHED 1
extern "C" void __libc_free(void* p);
extern "C" void free(void* p) noexcept {
  kvttest::freed::Inspect(p);
  __libc_free(p);
}
#endif

namespace {

struct PromptCase {
  const char* name;
  size_t length;        // of the password
  const char* lineEnd;  // after it on standard input
};
void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }

class PromptedPasswordMemory : public ::testing::TestWithParam<PromptCase> {
 protected:
  void TearDown() override {
    kvttest::freed::Disarm();
    portcmd::Con().in = stdin;
  }
};

TEST_P(PromptedPasswordMemory, NoFreedBlockHoldsItsStart) {
  const PromptCase& c = GetParam();
  // A password of distinct characters; its first 8 are the search text,
  // so a freed buffer holding any start of it longer than 7 is caught.
  std::string input;
  for (size_t i = 0; i < c.length; ++i) input += static_cast<char>('A' + (i * 7) % 26 + (i % 2 ? 32 : 0));
  const std::string expected = input;
  input += c.lineEnd;
  FILE* in = fmemopen(input.data(), input.size(), "r");
  ASSERT_NE(in, nullptr);
  portcmd::Con().in = in;
  kvttest::freed::Arm(std::string_view(expected).substr(0, 8));

  char value[] = "-";
  std::optional<std::string> password = portcmd::TakeGivenPassword(value);
  ASSERT_TRUE(password.has_value());
  const bool same = *password == expected;
  portcmd::WipeText(*password);
  password.reset();
  const bool found = kvttest::freed::Disarm();
  std::fclose(in);

  EXPECT_TRUE(same);
  EXPECT_FALSE(found) << "a block holding the password's start went back unwiped";
}

INSTANTIATE_TEST_SUITE_P(Lengths, PromptedPasswordMemory,
                         ::testing::Values(PromptCase{"Short", 9, "\n"}, PromptCase{"Sixteen", 16, "\n"},
                                           PromptCase{"Forty", 40, "\n"}, PromptCase{"CrLf", 40, "\r\n"},
                                           PromptCase{"LongNoLineEnd", 300, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// The defaults file's text holds the password scrambled (a fixed, known
// transform): no freed block may hold it, scrambled or clear.
TEST(CimDefaultsTextMemory, NoFreedBlockHoldsThePassword) {
  const std::string password = "Kq3vZ8rTw1Lm5Xp9Hd2Jf6Bn4Gs7Yc0E";
  std::string scrambled(password.size(), '\0');
  core::ScramblePassword(password.data(), password.size(), scrambled.data());
  for (const std::string* needle : {&password, static_cast<const std::string*>(&scrambled)}) {
    SCOPED_TRACE(needle == &password ? "clear" : "scrambled");
    kvttest::freed::Arm(std::string_view(*needle).substr(0, 8));
    std::string text = portcmd::CimDefaultsText("administrator", password, "root/korvat", "5989");
    const bool holds = text.find(scrambled) != std::string::npos;
    portcmd::WipeText(text);
    text = std::string();
    const bool found = kvttest::freed::Disarm();
    EXPECT_TRUE(holds);
    EXPECT_FALSE(found) << "a block holding the password went back unwiped";
  }
}

// A shell line may carry a password; refused lines too (a NUL, an
// overlong line, a last line without its line end) hold it while read.
TEST(ShellLineMemory, NoFreedBlockHoldsAPasswordTypedInTheShell) {
  const std::string secret = "Wd4Nq8Zr2Kv6Tp0Lx3Hm7Bj5Fs9Gc1Y";
  const struct {
    const char* what;
    std::string input;
  } rows[] = {
      {"a line with a NUL", "setpassword a b 1 1 " + secret + std::string(1, '\0') + "\n"},
      {"an overlong line", "setcimcred admin " + secret + " " + std::string(5000, 'x') + "\n"},
      {"a last line without its end", "setcimcred admin " + secret + " root/korvat 5989"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::string input = row.input;
    FILE* in = fmemopen(input.data(), input.size(), "r");
    ASSERT_NE(in, nullptr);
    char* printed = nullptr;
    size_t printedSize = 0;
    FILE* out = open_memstream(&printed, &printedSize);
    portcmd::Con().in = in;
    portcmd::Con().out = out;
    kvttest::freed::Arm(std::string_view(secret).substr(0, 8));
    portcmd::CommandArgs args;
    const int32_t status = portcmd::CommandShell(args);
    const bool found = kvttest::freed::Disarm();
    portcmd::Con().in = stdin;
    portcmd::Con().out = stdout;
    std::fclose(in);
    std::fclose(out);
    const std::string shown(printed, printedSize);
    std::free(printed);
    EXPECT_EQ(status, 0);
    EXPECT_NE(shown.find("input overflow!"), std::string::npos) << shown;
    EXPECT_FALSE(found) << "a block holding the password went back unwiped";
  }
}

// ---- Runs of the program: what it reads through the C library's streams
// (its input, the credential files) leaves no copy in a block given back.

class ProgramMemory : public portcmdtest::PortcmdTest {
 protected:
  void SetUp() override {
#if !defined(KVT_FREE_SEARCHED)
    GTEST_SKIP() << "free belongs to the sanitizer here";
#endif
    portcmdtest::PortcmdTest::SetUp();
    using plat::reg::Hive;
    const char* key = "SOFTWARE\\Korvat\\SVManager\\CimDefaults";
    plat::reg::setString(Hive::LocalMachine, key, "UserName", "ridu");
    plat::reg::setString(Hive::LocalMachine, key, "Password", "ridu");
    plat::reg::setString(Hive::LocalMachine, key, "NameSpace", "root/korvat");
    plat::reg::setString(Hive::LocalMachine, key, "PortNumber", "5989");
  }
  void TearDown() override {
    kvttest::freed::Disarm();
    portcmdtest::PortcmdTest::TearDown();
  }
  // Whether a block given back during the run held the needle's start.
  bool runGivesBack(const std::string& needle, std::vector<std::string> args, const std::string& input = "") {
    // The double keeps the CIM records it was handed (passwords too): they
    // go back before the search starts, not while a later run adds one.
    lib().cimEntries = {};
    kvttest::freed::Arm(std::string_view(needle).substr(0, 8));
    portcmdtest::RunResult r = run(std::move(args), input);
    const bool found = kvttest::freed::Disarm();
    EXPECT_EQ(r.code, 0) << r.out;
    return found;
  }
  void writeInstallFile(const std::string& name, const std::string& contents) {
    std::ofstream(installFile(name)) << contents;
  }
  static std::string Scrambled(const std::string& text) {
    std::string out(text.size(), '\0');
    core::ScramblePassword(text.data(), text.size(), out.data());
    return out;
  }

  const std::string secret_ = "Rt5Yh8Mk2Wq6Zp1Dv9Sb3Nc7Lf4Gj0X";
};

TEST_F(ProgramMemory, PasswordReadFromTheInput) {
  EXPECT_FALSE(runGivesBack(secret_, {"setcimcred", "admin", "-", "root/korvat", "5989"}, secret_ + "\n"))
      << "a block holding the prompted password went back unwiped";
  EXPECT_FALSE(runGivesBack(secret_, {"shell"}, "setcimcred admin " + secret_ + " root/korvat 5989\nexit\n"))
      << "a block holding a shell line's password went back unwiped";
}

TEST_F(ProgramMemory, CredentialFilesRead) {
  const std::string scrambled = Scrambled(secret_);
  ASSERT_TRUE(portcmd::CanStoreScrambledPassword(secret_));
  writeInstallFile("kvtucim.dll",
                   "username:admin\npassword:" + scrambled + "\nnamespace:root/korvat\nportnumber:5989\n");
  writeInstallFile("kvthbacimhosts.dll", "myhost,6000,cimuser," + scrambled + ",root/cimv2,name\n");
  const struct {
    const char* what;
    std::vector<std::string> args;
  } runs[] = {
      {"getcimcred", {"getcimcred"}},
      {"the defaults file", {"m=cim", "version"}},
      {"the CIM host file", {"h=myhost", "m=cim", "version"}},
  };
  for (const auto& r : runs) {
    for (const std::string* needle : {&scrambled, &secret_}) {
      SCOPED_TRACE(std::string(r.what) + (needle == &secret_ ? ", clear" : ", scrambled"));
      EXPECT_FALSE(runGivesBack(*needle, r.args)) << "a block holding the password went back unwiped";
    }
  }
}

}  // namespace
