// The simulated host's administrators: the account that set up its
// system root, and the machine's own root account.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "plat/host.h"
#include "plat/root.h"

namespace {

namespace fs = std::filesystem;

TEST(HostAdministrator, TheAccountThatSetUpTheRootIsItsAdministrator) {
  EXPECT_TRUE(plat::isAdministrator()) << "this process's account made its root";
  setenv("KVT_NOT_ADMIN", "1", 1);
  EXPECT_FALSE(plat::isAdministrator());
  unsetenv("KVT_NOT_ADMIN");
  if (geteuid() != 0) GTEST_SKIP() << "another account is played only by the machine's root account";
  // An ordinary account (uid 65534) on a root it owns, and on one another
  // account of its group owns.
  constexpr uid_t kAccount = 65534;
  const struct {
    uid_t owner;
    bool administrator;
  } rows[] = {{kAccount, true}, {kAccount - 1, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.owner);
    const fs::path root = plat::systemRoot() / ("host-of-" + std::to_string(row.owner));
    fs::create_directories(root);
    ASSERT_EQ(::chown(root.c_str(), row.owner, kAccount), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      plat::setSystemRoot(root);
      if (::setresgid(kAccount, kAccount, kAccount) != 0 || ::setresuid(kAccount, kAccount, kAccount) != 0) _exit(3);
      _exit(plat::isAdministrator() ? 1 : 2);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), row.administrator ? 1 : 2);
  }
}

}  // namespace
