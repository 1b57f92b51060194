// A CIM host named with m=cim, over the real library: with the credentials
// setcimcred stored (or given on the command line) the command reaches the
// library's CIM route, whose host refuses the connection: 405 "Cannot
// connect".
// The password is in no output.
#include <filesystem>
#include <fstream>

#include "PortcmdLab.h"
#include "plat/paths.h"
#include "plat/root.h"
#include "testsupport/SecretSearch.h"
#include "testsupport/TempRoot.h"

namespace portcmdtest {
namespace {

class CimHost : public PortcmdLab {};

TEST_F(CimHost, StoredCredentialsReachTheCimSeamWhichCannotConnect) {
  constexpr const char* kPassword = "Pv3qHeronWharf!58";
  RunResult r = run({"setcimcred", "cimadmin", kPassword, "root/korvat", "5989"});
  ASSERT_EQ(r.code, 0) << r.out;

  struct Case {
    std::vector<std::string> args;
    int code;
    const char* text;
  };
  const Case cases[] = {
      {{"h=127.0.0.9", "m=cim", "hbaattributes", "10:00:00:1f:2b:00:00:01"}, 405,
       "\nERROR: RM_GetHBAAttributes call failed (405)\n\nERROR: <405>: Cannot connect\n"},
      {{"h=127.0.0.9", "m=cim", "u=other", "p=-", "n=root/x", "hbaattributes", "10:00:00:1f:2b:00:00:01"}, 405,
       "\nERROR: <405>: Cannot connect\n"},
      {{"h=127.0.0.9", "m=cim", "listhbas"}, 405, "Unable to get HBAs for host '127.0.0.9'.\n\nERROR: <405>: Cannot connect\n"},
  };
  for (const Case& c : cases) {
    r = run(c.args, std::string(kPassword) + "\n");
    EXPECT_EQ(r.code, c.code) << c.args.back() << "\n" << r.out;
    EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(kPassword), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find(kPassword), std::string::npos) << r.err;
  }
}

// With every trace of the library and the driver library on, the CIM
// password of setcimcred, of p= and of p=- reaches no output and no file of
// the root but the owner-only ones that must keep it.
TEST_F(CimHost, ThePasswordReachesNoTraceNorAFileOthersMayRead) {
  namespace fs = std::filesystem;
  constexpr const char* kStored = "Qz7vLanternMoss!41";
  constexpr const char* kGiven = "Wx4kHarbourFern!73";
  const fs::path install = plat::hostPath("C:\\Program Files\\Korvat\\SVManager\\");
  std::ofstream(install / "RM.INI", std::ios::trunc) << "LOG_MODE=0xFFFFFFFF\nDBG_MODE=0xFFFFFFFF\n";
  RunResult r = run({"setcimcred", "cimadmin", kStored, "root/korvat", "5989"});
  ASSERT_EQ(r.code, 0) << r.out;
  const std::vector<std::pair<std::vector<std::string>, std::string>> runs = {
      {{"h=127.0.0.9", "m=cim", "hbaattributes", "10:00:00:1f:2b:00:00:01"}, ""},
      {{"h=127.0.0.9", "m=cim", "u=other", "p=-", "n=root/x", "listhbas"}, std::string(kGiven) + "\n"},
      {{"h=127.0.0.9", "m=cim", "u=other", std::string("p=") + kGiven, "n=root/x", "portattributes",
        "10:00:00:1f:2b:00:00:01"},
       ""},
      {{"getcimcred"}, ""},
  };
  const std::vector<kvttest::Secret> secrets = {{"the stored password", kStored}, {"the given password", kGiven}};
  for (const auto& [args, input] : runs) {
    r = run(args, input);
    for (const kvttest::Secret& secret : secrets) {
      EXPECT_EQ(kvttest::FindSecret(r.out, secret), "") << args.back() << ":\n" << r.out;
      EXPECT_EQ(kvttest::FindSecret(r.err, secret), "") << args.back() << ":\n" << r.err;
    }
  }
  EXPECT_NE(kvttest::readFile(install / "RM.LOG").find("SVM VERSION"), std::string::npos)
      << "the traces were on";
  size_t files = 0;
  for (auto it = fs::recursive_directory_iterator(plat::systemRoot()); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_regular_file() || it->is_symlink()) continue;
    ++files;
    const std::string bytes = kvttest::readFile(it->path());
    const bool ownerOnly = (fs::status(it->path()).permissions() & (fs::perms::group_all | fs::perms::others_all)) ==
                           fs::perms::none;
    for (const kvttest::Secret& secret : secrets) {
      if (ownerOnly) continue;
      EXPECT_EQ(kvttest::FindSecret(bytes, secret), "") << it->path();
    }
  }
  EXPECT_GT(files, 10u);
}

}  // namespace
}  // namespace portcmdtest
