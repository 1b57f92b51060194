#include "simhw/MountUtility.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include <sstream>

#include <nlohmann/json.hpp>

#include "plat/regularfile.h"
#include "plat/root.h"

namespace simhw {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Readers never create it: a run that outlives its root must not bring
// the root back.
fs::path folder(const fs::path& root = plat::systemRoot()) { return root / "lunmountx"; }
fs::path madeFolder(const fs::path& root = plat::systemRoot()) {
  std::error_code ec;
  fs::create_directories(folder(root), ec);
  return folder(root);
}

}  // namespace

void setMountUtilityPlan(const MountUtilityPlan& plan, const fs::path& root) {
  std::error_code ec;
  fs::remove(folder(root) / "released", ec);
  const fs::path temp = madeFolder(root) / "plan.json.new";
  if (plat::writeRegularFile(temp, json{{"exitCode", plan.exitCode}, {"hold", plan.hold}}.dump()))
    fs::rename(temp, folder(root) / "plan.json", ec);
}

MountUtilityPlan mountUtilityPlan() {
  MountUtilityPlan plan;
  // The stand-in's files are regular files of its folder only: a pipe
  // planted there holds no run.
  const std::optional<std::string> text = plat::readRegularFile(folder() / "plan.json");
  const json j = text ? json::parse(*text, nullptr, false) : json();
  if (j.is_object()) {
    plan.exitCode = j.value("exitCode", uint32_t{0});
    plan.hold = j.value("hold", false);
  }
  return plan;
}

void releaseMountUtility(const fs::path& root) { plat::writeRegularFile(madeFolder(root) / "released", "released\n"); }

bool mountUtilityReleased() {
  std::error_code ec;
  return fs::exists(folder() / "released", ec);
}

std::vector<MountUtilityRun> mountUtilityRuns(const fs::path& root) {
  std::vector<MountUtilityRun> runs;
  std::istringstream in(plat::readRegularFile(folder(root) / "runs.jsonl").value_or(std::string()));
  for (std::string line; std::getline(in, line);) {
    const json j = json::parse(line, nullptr, false);
    if (!j.is_object()) continue;
    runs.push_back({j.value("pid", 0), j.value("args", std::vector<std::string>{})});
  }
  return runs;
}

void recordMountUtilityRun(int pid, const std::vector<std::string>& args) {
  // One write of a whole line, so that runs started together never mix.
  const std::string line = json{{"pid", pid}, {"args", args}}.dump() + "\n";
  const int fd = plat::openRegularFile(madeFolder() / "runs.jsonl", O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  [[maybe_unused]] ssize_t n = ::write(fd, line.data(), line.size());
  ::close(fd);
}

}  // namespace simhw
