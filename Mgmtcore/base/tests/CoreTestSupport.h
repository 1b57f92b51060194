// Shared pieces of the core tests: an install folder in the test's root.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/RmSettings.h"
#include "base/Trace.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "testsupport/TempRoot.h"

namespace coretest {

inline constexpr const char* kInstallFolder = "C:\\Program Files\\Korvat\\SVManager\\";

inline void setInstallFolder(const std::string& folder = kInstallFolder) {
  ASSERT_EQ(plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue, folder),
            0u);
  std::filesystem::create_directories(plat::hostPath(folder));
}

inline void removeInstallFolderValue() {
  plat::reg::Key key;
  if (plat::reg::openKey(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::reg::kAllAccess, key) == 0) {
    plat::reg::deleteValue(key, plat::kInstallDirValue);
  }
}

inline std::filesystem::path installFile(const std::string& name) {
  return plat::hostPath(std::string(kInstallFolder) + name);
}

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

using kvttest::readFile;

// Every setting back to the state of a fresh process.
inline void resetSettings() {
  core::RmIniSettings.DBG_MODE = 0;
  core::RmIniSettings.LOG_MODE = 0;
  core::RmIniSettings.PARAM01 = 0;
  core::RmIniSettings.PARAM02 = 0;
  core::RmIniSettings.PARAM03 = 0;
  core::RmIniSettings.PARAM04 = 0;
  core::SetRmIniDefaults();
}

}  // namespace coretest
