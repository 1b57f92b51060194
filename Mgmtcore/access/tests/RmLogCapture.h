// What a call writes to the trace log (RM.LOG in the install folder): the
// access layer's diagnostics go there, never to standard output.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "base/Trace.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "testsupport/TempRoot.h"

namespace accesstest {

// Runs 'call' with RM.LOG open; expects nothing on standard output and
// returns the text the log gained.
inline std::string RmLogOf(const std::function<void()>& call) {
  plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue,
                       plat::kDefaultInstallFolder);
  const auto log = plat::hostPath(std::string(plat::kDefaultInstallFolder) + "RM.LOG");
  std::filesystem::create_directories(log.parent_path());
  core::OpenRmLogFile();
  const std::string before = kvttest::readFile(log);
  testing::internal::CaptureStdout();
  call();
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
  core::CloseRmLogFile();
  return kvttest::readFile(log).substr(before.size());
}

}  // namespace accesstest
