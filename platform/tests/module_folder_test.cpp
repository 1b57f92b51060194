// Where a library's own files live for the host of this root.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/root.h"

namespace {

namespace fs = std::filesystem;
using plat::reg::Hive;

TEST(HostModuleFolder, AStagedModuleStandsForTheRootsInstalledCopy) {
  const fs::path root = plat::systemRoot();
  const fs::path defaultInstall = plat::hostPath(plat::kDefaultInstallFolder);
  struct Row {
    fs::path module;
    std::optional<std::string> installSetting;
    fs::path folder;
  };
  // A module below the root keeps its own folder whatever the setting says. One staged elsewhere
  // moves to the install folder, and its "Common" folder goes along:
  // /opt/kvt-stage/Common/libnoda.so gives Common below the install folder,
  // /opt/kvt-stage/Hostagent the install folder itself.
  const Row rows[] = {
      {root / "lib" / "libnoda.so", std::nullopt, root / "lib"},
      {root / "lib" / "libnoda.so", "D:\\Tools\\Kvt\\", root / "lib"},
      {"/opt/kvt-stage/Common/libnoda.so", std::nullopt, defaultInstall / "Common"},
      {"/opt/kvt-stage/Hostagent", std::nullopt, defaultInstall},
      {"/opt/kvt-stage/Common/libnoda.so", "D:\\Tools\\Kvt\\", plat::hostPath("D:\\Tools\\Kvt\\") / "Common"},
      {"/opt/kvt-stage/Common/libnoda.so", "", defaultInstall / "Common"},
      // A sibling whose name starts with the root's is not below it.
      {fs::path(root.string() + "-stage") / "Common" / "libnoda.so", std::nullopt, defaultInstall / "Common"},
  };
  for (const Row& r : rows) {
    // A row without a setting must delete the key, or it would see the value an earlier row wrote:
    // the third row would otherwise still find the second row's D: folder.
    if (r.installSetting)
      plat::reg::setString(Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue, *r.installSetting);
    else
      plat::reg::deleteTree(Hive::LocalMachine, plat::kProductKey);
    EXPECT_EQ(plat::hostModuleFolder(r.module), r.folder) << r.module << " " << r.installSetting.value_or("(none)");
  }
  // Removes the key whichever row came last.
  plat::reg::deleteTree(Hive::LocalMachine, plat::kProductKey);
}

}  // namespace
