// The platform's own files below a root, with a pipe, a link (to a device,
// to a file of the machine's root account outside the root) or a folder
// planted at their names by another account, as that account can in a
// root of its own that the root account then works on. Each reader and
// writer opens its file as a regular file only: it ends at once, answers
// as for a file it cannot read, and writes nothing through the link.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "plat/devnotify.h"
#include "plat/dialog.h"
#include "plat/eventlog.h"
#include "plat/handles.h"
#include "plat/msgbox.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "plat/secret.h"
#include "plat/security.h"
#include "plat/service.h"
#include "plat/volumes.h"
#include "testsupport/PlantedFiles.h"
#include "testsupport/TempRoot.h"

namespace {

using namespace plat;
namespace fs = std::filesystem;

struct FileRow {
  const char* what;
  // Makes what the step needs and answers the file's path.
  std::function<fs::path()> prepare;
  // The step on the planted file: true when it answered as for a file it
  // cannot read.
  std::function<bool()> refused;
};

std::vector<FileRow> Rows() {
  return {
      {"a service's run state",
       [] {
         svc::Config config;
         config.name = "KvtPlanted";
         config.commandLine = "/bin/true";
         EXPECT_EQ(svc::install(config), err::kSuccess);
         return rootPath("scm/state/kvtplanted.json");
       },
       [] {
         svc::StatusInfo status;
         return svc::queryStatus("KvtPlanted", status) == err::kSuccess && status.state == svc::kStopped;
       }},
      {"the volume table", [] { return rootPath("volumes.json"); },
       [] {
         std::vector<volumes::Volume> found{{}};
         return volumes::enumerate(found) && found.empty();
       }},
      {"an event's access list",
       [] {
         EXPECT_NE(createEventWithAccess("Global\\KvtPlantedAcl", true, false, {{"BUILTIN\\Administrators", 0x1F0003}}),
                   kNullHandle);
         return rootPath("kobj/global/KvtPlantedAcl.acl");
       },
       [] { return !objectAccessList("Global\\KvtPlantedAcl").has_value(); }},
      {"a named object", [] { return rootPath("kobj/global/KvtPlantedEvent"); },
       [] { return createEvent("Global\\KvtPlantedEvent", true, false) == kNullHandle; }},
      {"an event log", [] { return rootPath("eventlog/Application.jsonl"); },
       [] {
         const Handle source = evt::registerEventSource("KvtPlanted");
         return !evt::reportEvent(source, 1, 0, 7, {"text"}) && evt::readLog("Application").empty();
       }},
      {"the message box journal", [] { return rootPath("ui/journal.log"); },
       [] {
         ui::appendJournal({"messagebox", 1, "owner", "title", "text", 0, 1});
         return ui::journal().empty();
       }},
      {"a window's entry", [] { return rootPath("ui/windows/1-1-6b7674"); },
       [] { return !ui::findTopLevelWindow("kvt"); }},
      {"the device notices' journal", [] { return rootPath("platform/notices/devicechange/journal.jsonl"); },
       [] { return !devnotify::announceNodesChanged(); }},
      {"the data protection key", [] { return secret::keyFile(); },
       [] { return !secret::protect("s3cret").has_value(); }},
      {"the accounts database", [] { return sec::accountsFile(); },
       [] { return sec::addUser(sec::Scope::Local, "planted", "Secret-1") == err::kInvalidData; }},
      {"a service's lock",
       [] {
         svc::Config config;
         config.name = "KvtPlantedLock";
         config.commandLine = "/bin/true";
         EXPECT_EQ(svc::install(config), err::kSuccess);
         return rootPath("scm/state/kvtplantedlock.lock");
       },
       [] { return svc::start("KvtPlantedLock", {}) == err::kAccessDenied; }},
      {"the accounts' lock", [] { return sec::accountsFile().parent_path() / "accounts.lock"; },
       [] { return sec::addUser(sec::Scope::Local, "planted", "Secret-1") == err::kAccessDenied; }},
      {"the hive's lock",
       [] {
         EXPECT_EQ(reg::setString(reg::Hive::LocalMachine, "SOFTWARE\\KvtPlanted", "Before", "x"), err::kSuccess);
         return rootPath("registry/HKLM.lock");
       },
       [] { return reg::setString(reg::Hive::LocalMachine, "SOFTWARE\\KvtPlanted", "After", "x") != err::kSuccess; }},
      {"the hive being written",
       [] {
         EXPECT_EQ(reg::setString(reg::Hive::LocalMachine, "SOFTWARE\\KvtPlanted", "Before", "x"), err::kSuccess);
         return rootPath("registry/HKLM.reg.tmp");
       },
       [] { return reg::setString(reg::Hive::LocalMachine, "SOFTWARE\\KvtPlanted", "After", "x") != err::kSuccess; }},
  };
}

TEST(PlantedFiles, AreRefusedAtOnceAndNeverWrittenThrough) {
  const fs::path outside = systemRoot().parent_path() / (systemRoot().filename().string() + "-outside.txt");
  for (const FileRow& row : Rows()) {
    for (const kvttest::Plant& plant : kvttest::kPlants) {
      SCOPED_TRACE(row.what);
      kvttest::TempRoot root("planted");
      const fs::path file = row.prepare();
      kvttest::ExpectPlantRefused(root.path(), file, plant, outside, row.refused);
    }
  }
}

}  // namespace
