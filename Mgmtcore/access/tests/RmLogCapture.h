// What a call writes to the trace log (RM.LOG in the install folder), where
// the access layer's diagnostics go, and what it prints.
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

// Runs 'call' with RM.LOG open and returns the text the log gained. What
// it printed on standard output goes to 'output'; without one nothing may
// be printed.
inline std::string RmLogOf(const std::function<void()>& call, std::string* output = nullptr) {
  plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue,
                       plat::kDefaultInstallFolder);
  const auto log = plat::hostPath(std::string(plat::kDefaultInstallFolder) + "RM.LOG");
  std::filesystem::create_directories(log.parent_path());
  core::OpenRmLogFile();
  const std::string before = kvttest::readFile(log);
  testing::internal::CaptureStdout();
  call();
  const std::string printed = testing::internal::GetCapturedStdout();
  if (output)
    *output = printed;
  else
    EXPECT_EQ("", printed);
  core::CloseRmLogFile();
  return kvttest::readFile(log).substr(before.size());
}

}  // namespace accesstest
