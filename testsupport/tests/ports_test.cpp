// The test ports' reservation folder: whatever another account (or a run
// gone wrong) left under its name in the temporary folder - another
// account's folder, a link to a folder elsewhere, pipes at the ports'
// names - freeTcpPort answers a port at once, waits on nothing, and
// writes nowhere but in a folder of the account's own.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "plat/root.h"
#include "testsupport/Accounts.h"
#include "testsupport/TempRoot.h"

namespace {

namespace fs = std::filesystem;

// The names the reservation folder has had: the shared one of earlier
// trees and the account's own.
std::vector<std::string> FolderNames() { return {"kvttest-ports", "kvttest-ports-" + std::to_string(::geteuid())}; }

unsigned EphemeralLow() {
  unsigned low = 32768;
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low;
  return low;
}

// freeTcpPort in a child process whose temporary folder is 'temp' (its
// reservations start afresh there): 0 when it answered a port, 1 when it
// answered none, -1 when it gave no answer within 20 s (it is killed).
int PortInChild(const fs::path& temp) {
  int answer[2];
  if (::pipe(answer) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(answer[0]);
    ::setenv("TMPDIR", temp.c_str(), 1);
    const char got = kvttest::freeTcpPort() != 0 ? 0 : 1;
    ::_exit(::write(answer[1], &got, 1) == 1 ? 0 : 2);
  }
  ::close(answer[1]);
  pollfd p{answer[0], POLLIN, 0};
  char got = -1;
  const bool answered = ::poll(&p, 1, 20000) == 1 && ::read(answer[0], &got, 1) == 1;
  ::close(answer[0]);
  if (!answered) ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  return answered ? got : -1;
}

std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

TEST(TestPorts, WhatIsPlantedAtTheReservationFolderNeitherHoldsNorLeadsElsewhere) {
  using kvttest::Planted;
  const fs::path base = plat::systemRoot() / "ports";
  struct Row {
    const char* what;
    std::function<void(const fs::path& temp, const fs::path& elsewhere)> plant;
    bool answersAPort;
  };
  const Row rows[] = {
      {"another account's folder",
       [](const fs::path& temp, const fs::path&) {
         for (const std::string& name : FolderNames())
           ASSERT_TRUE(kvttest::plantAsOtherAccount(temp / name, Planted::Folder));
       },
       true},
      {"a link to a folder elsewhere",
       [](const fs::path& temp, const fs::path& elsewhere) {
         for (const std::string& name : FolderNames())
           ASSERT_TRUE(kvttest::plantAsOtherAccount(temp / name, Planted::Link, elsewhere));
       },
       true},
      // Pipes at every port's name of the folder: none is waited on, and
      // with no port left to reserve there is none to answer.
      {"a pipe at every port's name",
       [](const fs::path& temp, const fs::path&) {
         for (const std::string& name : FolderNames()) {
           ASSERT_EQ(::mkdir((temp / name).c_str(), 0700), 0);
           for (unsigned port = 10000; port < std::min(EphemeralLow(), 65536u); ++port)
             ASSERT_EQ(::mkfifo((temp / name / std::to_string(port)).c_str(), 0600), 0);
         }
       },
       false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const fs::path temp = base / r.what;
    const fs::path elsewhere = base / (std::string(r.what) + " elsewhere");
    fs::create_directories(temp);
    fs::create_directories(elsewhere);
    ::chmod(temp.c_str(), 01777);  // a temporary folder every account writes in
    ASSERT_TRUE(kvttest::giveToOtherAccount(elsewhere));
    r.plant(temp, elsewhere);
    EXPECT_EQ(PortInChild(temp), r.answersAPort ? 0 : 1);
    EXPECT_EQ(NamesIn(elsewhere), std::vector<std::string>{}) << "a reservation was made elsewhere";
    if (kvttest::otherAccountAvailable() && r.answersAPort)
      for (const std::string& name : FolderNames())
        if (fs::is_directory(fs::symlink_status(temp / name)))
          EXPECT_EQ(NamesIn(temp / name), std::vector<std::string>{}) << "a reservation in another account's folder";
  }
}

}  // namespace
