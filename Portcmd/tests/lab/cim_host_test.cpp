// A CIM host named with m=cim, over the real library: with the credentials
// setcimcred stored (or given on the command line) the command reaches the
// library, which reaches no CIM host and ends it with 405 "Cannot connect".
// The password is in no output.
#include "PortcmdLab.h"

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
      {{"h=127.0.0.9", "m=cim", "listhbas"}, 0, "Unable to get HBAs for host '127.0.0.9'.\n\nERROR: <405>: Cannot connect\n"},
  };
  for (const Case& c : cases) {
    r = run(c.args, std::string(kPassword) + "\n");
    EXPECT_EQ(r.code, c.code) << c.args.back() << "\n" << r.out;
    EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(kPassword), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find(kPassword), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace portcmdtest
