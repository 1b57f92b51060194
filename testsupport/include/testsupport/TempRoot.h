// A fresh system root for a test: a new temporary folder, made the root of
// this process (and of the child processes it starts) for the object's
// lifetime, removed afterwards unless KVT_KEEP_TEST_ROOTS is set.
// A guard as well as pragma once: the test PCH includes this header, and a PCH
// taken from the compile cache of another clone names another path, so
// pragma once alone does not see that the header is already in.
#pragma once
#ifndef KVT_TESTSUPPORT_TEMPROOT_H
#define KVT_TESTSUPPORT_TEMPROOT_H
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kvttest {

class TempRoot {
 public:
  explicit TempRoot(const std::string& tag = "root");
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Make this root the current one again (after another TempRoot was used).
  void activate() const;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// Folder of the test helper programs (KVT_TEST_BIN) and of the staged
// install tree (KVT_STAGE), both set by ctest; without them, those of the
// build the program belongs to.
std::filesystem::path testBinDir();
std::filesystem::path stageDir();
// Path of a helper program built with kvt_test_helper.
std::filesystem::path helperPath(const std::string& name);

// A TCP port free on every address and reserved against every other test
// process of the account, so that servers of tests running side by side
// never meet on one; 0 when none could be had. The reservations are locked
// files in a folder of the account's own ("kvttest-ports-<uid>" in its
// temporary folder, 0700, opened without a link); a name there that is no
// regular file is passed over, never waited on, and without such a folder
// (another account's, a link) the bind check alone decides.
uint16_t freeTcpPort();

// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// Start a helper program with arguments (same root); returns its pid.
int startHelper(const std::string& name, const std::vector<std::string>& args);
// Run a helper to its end; returns its exit code (-1 on time-out).
int runHelper(const std::string& name, const std::vector<std::string>& args, unsigned timeoutMs = 30000);
// True once 'path' exists (a marker a helper process makes when it is
// ready), false after 'timeoutMs'.
bool waitForFile(const std::filesystem::path& path, unsigned timeoutMs = 20000);

}  // namespace kvttest

#endif  // KVT_TESTSUPPORT_TEMPROOT_H
