// The simulated host's files changed by other writers: the next request
// sees a change even when it leaves the file's size, and within one kernel
// tick its time stamps, as they were (the host keeps parsed files between
// requests). Both ways of seeing changes: the folder watch, and the files'
// stamps where there is no watch.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "SimTest.h"
#include "plat/root.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "testsupport/TempRoot.h"

using namespace simtest;

namespace {

std::string symbolicName(uint32_t port) {
  Answer a = miniport(scsiPath(port), "HBAAPI", 0x80000204, 664);
  return a.ok ? a.text(32 + 96, 256) : "<failed>";
}

simhw::Lab OneAdapterLab(const std::string& id) { return simhw::LabBuilder().fcAdapter(id, 0xE300, 1).build(); }

std::string AdapterIdNow() {
  const simhw::Lab lab = simhw::currentLab();
  return lab.adapters.empty() ? "<none>" : lab.adapters[0].id;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The way the host sees changes: watched folders, or stamps only.
class SimStore : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!GetParam()) setenv("KVT_SIMHW_WATCH", "0", 1);
    plat::setSystemRoot(plat::systemRoot());  // the host's files are looked at afresh
  }
  void TearDown() override { unsetenv("KVT_SIMHW_WATCH"); }
};

}  // namespace

// Each round is written by a helper process (a new file of the same size put
// in place by rename) and read here right after.
TEST_P(SimStore, BoardStateWrittenByAnotherProcessIsSeenByTheNextRequest) {
  simhw::prepareRoot(simhw::defaultLab());
  ASSERT_EQ(symbolicName(1), "");
  for (int round = 10; round < 18; ++round) {
    const std::string name = "from-helper-" + std::to_string(round);
    ASSERT_EQ(kvttest::runHelper("simhw_helper", {"set-symbolic", "1", name}), 0);
    EXPECT_EQ(symbolicName(1), name);
  }
}

TEST_P(SimStore, LabReplacedByOneOfTheSameSizeIsSeenAtOnce) {
  simhw::prepareRoot(OneAdapterLab("fcA"));
  for (const char* id : {"fcB", "fcA", "fcB", "fcA", "fcB"}) {
    simhw::changeLab(OneAdapterLab(id));
    EXPECT_EQ(AdapterIdNow(), id);
  }
}

// An editor that writes the file over itself keeps its inode and size.
TEST_P(SimStore, LabEditedInPlaceIsSeenAtOnce) {
  simhw::prepareRoot(OneAdapterLab("fcA"));
  const std::filesystem::path file = plat::rootPath("simhw") / "lab.json";
  std::string text = kvttest::readFile(file);
  std::string present = "fcA";
  for (const char* id : {"fcB", "fcC", "fcD", "fcE"}) {
    ASSERT_EQ(AdapterIdNow(), present);
    ReplaceAll(text, present, id);
    {
      std::fstream out(file, std::ios::in | std::ios::out);
      out << text;
    }
    EXPECT_EQ(AdapterIdNow(), id);
    present = id;
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, SimStore, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Watched" : "ByStamps"; });
