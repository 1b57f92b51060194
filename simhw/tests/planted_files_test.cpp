// The simulated host's files below a root (its lab, faults, board state,
// request log, the mount utility's plan and runs), with a pipe, a link (to
// a device, to a file of the machine's root account outside the root) or
// a folder planted at their names by another account: each is opened as a
// regular file only, so a request ends at once, reads the file as one that
// is not there, and writes nothing through the link.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "SimTest.h"
#include "plat/root.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "simhw/MountUtility.h"
#include "simhw/RequestLog.h"
#include "testsupport/PlantedFiles.h"
#include "testsupport/TempRoot.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kPort = 0;

// A request to the one adapter: it opens and answers.
bool AdapterAnswers() {
  const plat::dev::Handle h = simtest::openDevice(simtest::scsiPath(kPort));
  if (h == plat::dev::kInvalidHandle) return false;
  plat::dev::close(h);
  return true;
}

struct FileRow {
  const char* what;
  fs::path file;  // below the root
  // The step on the planted file: true when it answered as for a file
  // that is not there.
  std::function<bool()> refused;
};

std::vector<FileRow> Rows() {
  return {
      {"the lab", "simhw/lab.json", [] { return simhw::currentLab().adapters.empty(); }},
      {"the faults", "simhw/faults.json", [] { return AdapterAnswers(); }},
      {"the request log", "simhw/requests.jsonl", [] { return AdapterAnswers() && simhw::readRequestLog().empty(); }},
      {"a board's state", {}, [] { return simhw::readBoardState(kPort).value("kvtPlanted", 0) == 0; }},
      {"the mount utility's plan", "lunmountx/plan.json",
       [] {
         const simhw::MountUtilityPlan plan = simhw::mountUtilityPlan();
         return plan.exitCode == 0 && !plan.hold;
       }},
      {"the mount utility's runs", "lunmountx/runs.jsonl",
       [] {
         simhw::recordMountUtilityRun(1, {"-s"});
         return simhw::mountUtilityRuns().empty();
       }},
  };
}

TEST(SimPlantedFiles, AreRefusedAtOnceAndNeverWrittenThrough) {
  const fs::path outside = plat::systemRoot().parent_path() / (plat::systemRoot().filename().string() + "-outside.txt");
  for (const FileRow& row : Rows()) {
    for (const kvttest::Plant& plant : kvttest::kPlants) {
      SCOPED_TRACE(row.what);
      kvttest::TempRoot root("simplanted");
      simhw::prepareRoot(simhw::LabBuilder().fcAdapter("fc0", 0xE300, 1).build());
      ASSERT_TRUE(simhw::updateBoardState(kPort, [](nlohmann::json& s) { s["kvtPlanted"] = 1; }));
      simhw::setMountUtilityPlan({7, true});
      simhw::recordMountUtilityRun(1, {"-s"});
      ASSERT_TRUE(AdapterAnswers());
      const fs::path file = root.path() / (row.file.empty() ? fs::path("simhw/state/" + simhw::boardKey(kPort) + ".json") : row.file);
      ASSERT_TRUE(fs::exists(file)) << file;
      kvttest::ExpectPlantRefused(root.path(), file, plant, outside, row.refused);
    }
  }
}

}  // namespace
