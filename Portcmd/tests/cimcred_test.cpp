// setcimcred and getcimcred.
#include <sys/stat.h>

#include <fstream>

#include "PortcmdTest.h"
#include "base/CimScramble.h"
#include "testsupport/TempRoot.h"

namespace portcmdtest {
namespace {

class CimCredTest : public PortcmdTest {
 protected:
  std::string fileText() { return kvttest::readFile(installFile("kvtucim.dll")); }
};

TEST_F(CimCredTest, SetNeedsAllFourValues) {
  RunResult r = run({"setcimcred", "u", "p", "n"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nERROR: Must supply all the credential in the format SetCimCred <username> <password> "
                   "<namespace> <portnumber>\n");
}

TEST_F(CimCredTest, SetWritesAnOwnerOnlyFileAndGetHidesThePassword) {
  // An existing file readable by others is replaced owner-only.
  std::ofstream(installFile("kvtucim.dll")) << "old\n";
  chmod(installFile("kvtucim.dll").c_str(), 0644);
  RunResult r = run({"setcimcred", "admin", "s3cret", "root/korvat", "5989"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
  std::string scrambled = "s3cret";
  core::ScramblePassword(scrambled.data(), scrambled.size(), scrambled.data());
  EXPECT_EQ(fileText(), "username:admin\npassword:" + scrambled + "\nnamespace:root/korvat\nportnumber:5989\n");
  struct stat info {};
  ASSERT_EQ(stat(installFile("kvtucim.dll").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(r.argsAfter[3], "");  // the password left the command line

  r = run({"getcimcred"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nThe default CIM credentials are:\n\nusername:admin\npassword:****\nnamespace:root/korvat\n"
                   "portnumber:5989\n");
}

TEST_F(CimCredTest, GetWithoutFile) {
  RunResult r = run({"getcimcred"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nNo default cim credentials set\n");
}

TEST_F(CimCredTest, PasswordThatCannotBeStoredIsRefused) {
  std::string password = "ab";
  password += static_cast<char>(0xA5 ^ ':');
  RunResult r = run({"setcimcred", "admin", password, "ns", "5989"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("cannot store"), std::string::npos);
}

}  // namespace
}  // namespace portcmdtest
