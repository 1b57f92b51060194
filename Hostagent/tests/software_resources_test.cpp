#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "AgentFolders.h"
#include "plat/clock.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "server/SoftwareResources.h"
#include "service/AgentStartup.h"
#include "service/StartupSteps.h"
#include "testsupport/TempRoot.h"

namespace {

namespace fs = std::filesystem;
using agent::AppendSoftwareResource;
using agent::CloseSoftwareResource;
using agent::CreateSoftwareResourceFile;

constexpr uint32_t kFirst = (1u << 16) | 2;   // slot 2
constexpr uint32_t kSecond = (1u << 16) | 5;  // slot 5
constexpr uint32_t kSlot2Later = (2u << 16) | 2;

// The repository folder comes from the agent's start-up; these tests set
// the folders through a short run of it (no adapters, no remote requests).
class SoftwareResources : public ::testing::Test {
 protected:
  void SetUp() override {
    agenttest::RunStartupForFolders(kInstall);
    agent::SetConnectionLivenessCheck([this](uint32_t c) { return live_.count(c) != 0; });
    live_ = {kFirst, kSecond, kSlot2Later};
  }
  void TearDown() override { agent::CloseAllSoftwareResources(); }

  static std::string Read(const std::string& name) {
    return kvttest::readFile(plat::hostPath(std::string(kInstall) + "Korvat Repository\\" + name));
  }

  static constexpr const char* kInstall = "C:\\Program Files\\Korvat\\SVManager\\";
  std::set<uint32_t> live_;
};

// A plain name lands in the repository; a name with a path in it is
// refused and no file is created anywhere.
TEST_F(SoftwareResources, PlainNamesLandAndPathsAreRefused) {
  std::string landed;
  ASSERT_EQ(CreateSoftwareResourceFile(kFirst, "fw.all", &landed), 0u);
  EXPECT_EQ(landed, "fw.all");
  EXPECT_EQ(agent::CurrentSoftwareResource(kFirst), "fw.all");
  EXPECT_EQ(AppendSoftwareResource(kFirst, landed, "q", 1), 0u);
  EXPECT_EQ(CloseSoftwareResource(kFirst, landed), 0u);
  EXPECT_EQ(Read("fw.all"), "q");
  for (const char* given : {"..\\x.bin", "a\\b.bin", "a/c.bin", "C:\\images\\fw.all"}) {
    EXPECT_EQ(CreateSoftwareResourceFile(kFirst, given), kStatusFileCreateError) << given;
    EXPECT_EQ(agent::CurrentSoftwareResource(kFirst), "") << given;
  }
  for (const char* base : {"x.bin", "b.bin", "c.bin"})
    EXPECT_FALSE(fs::exists(plat::hostPath(std::string(kInstall) + "Korvat Repository\\" + base))) << base;
  EXPECT_FALSE(fs::exists(plat::hostPath(std::string(kInstall) + "x.bin")));
}

TEST_F(SoftwareResources, NamesThatLeaveTheRepositoryAreRefused) {
  for (const char* name : {"C:x.bin", "..", ".", "", "a..b", "dir\\", "a/.."}) {
    EXPECT_EQ(CreateSoftwareResourceFile(kFirst, name), kStatusFileCreateError) << name;
  }
  EXPECT_FALSE(fs::exists(plat::hostPath(std::string(kInstall) + "x.bin")));
  EXPECT_EQ(CreateSoftwareResourceFile(kFirst, std::string(300, 'f')), kStatusFileCreateError);
}

// Links in the repository at the names a transfer writes (its partial
// file, the file itself) are replaced, never written through.
TEST_F(SoftwareResources, LinksAtTheNamesAreNotWrittenThrough) {
  const fs::path outside = plat::rootPath("outside.bin"), partialTarget = plat::rootPath("outside.partial");
  std::ofstream(outside) << "mine";
  const fs::path file = plat::hostPath(std::string(kInstall) + "Korvat Repository\\fw.bin");
  fs::create_symlink(outside, file);
  fs::create_symlink(partialTarget, file.string() + ".partial");
  ASSERT_EQ(CreateSoftwareResourceFile(kFirst, "fw.bin"), 0u);
  EXPECT_EQ(AppendSoftwareResource(kFirst, "fw.bin", "abc", 3), 0u);
  EXPECT_EQ(CloseSoftwareResource(kFirst, "fw.bin"), 0u);
  EXPECT_EQ(Read("fw.bin"), "abc");
  EXPECT_FALSE(fs::is_symlink(file));
  EXPECT_EQ(kvttest::readFile(outside), "mine");
  EXPECT_FALSE(fs::exists(partialTarget));
}

TEST_F(SoftwareResources, TransferWritesAndReplaces) {
  ASSERT_EQ(CreateSoftwareResourceFile(kFirst, "fw.bin"), 0u);
  EXPECT_EQ(AppendSoftwareResource(kFirst, "fw.bin", "abc", 3), 0u);
  EXPECT_EQ(AppendSoftwareResource(kFirst, "fw.bin", "def", 3), 0u);
  EXPECT_EQ(CloseSoftwareResource(kFirst, "fw.bin"), 0u);
  EXPECT_EQ(Read("fw.bin"), "abcdef");
  // A new transfer of the same name truncates the file.
  ASSERT_EQ(CreateSoftwareResourceFile(kFirst, "fw.bin"), 0u);
  EXPECT_EQ(AppendSoftwareResource(kFirst, "fw.bin", "x", 1), 0u);
  EXPECT_EQ(CloseSoftwareResource(kFirst, "fw.bin"), 0u);
  EXPECT_EQ(Read("fw.bin"), "x");
  EXPECT_EQ(AppendSoftwareResource(kFirst, "fw.bin", "y", 1), kStatusFileCreateError);  // closed
}

// A file received again replaces the earlier copy only once it is whole:
// a re-send that ends early, by its connection's next transfer, a write
// that fails or the agent's stop, leaves the earlier copy as it was.
TEST_F(SoftwareResources, AnUnfinishedResendKeepsTheEarlierCopy) {
  const struct {
    const char* what;
    void (*interrupt)();
  } cases[] = {
      {"the next transfer", [] { ASSERT_EQ(CreateSoftwareResourceFile(kFirst, "next.bin"), 0u); }},
      {"a discard", [] { EXPECT_EQ(agent::DiscardSoftwareResource(kFirst, "fw.bin"), 0u); }},
      {"the stop", [] { agent::CloseAllSoftwareResources(); }},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(CreateSoftwareResourceFile(kFirst, "fw.bin"), 0u) << c.what;
    ASSERT_EQ(AppendSoftwareResource(kFirst, "fw.bin", "whole", 5), 0u) << c.what;
    ASSERT_EQ(CloseSoftwareResource(kFirst, "fw.bin"), 0u) << c.what;
    ASSERT_EQ(CreateSoftwareResourceFile(kFirst, "fw.bin"), 0u) << c.what;
    ASSERT_EQ(AppendSoftwareResource(kFirst, "fw.bin", "ha", 2), 0u) << c.what;
    EXPECT_EQ(Read("fw.bin"), "whole") << c.what << ": during the re-send";
    c.interrupt();
    EXPECT_EQ(Read("fw.bin"), "whole") << c.what;
    agent::CloseAllSoftwareResources();
    for (const auto& e : fs::directory_iterator(plat::hostPath(std::string(kInstall) + "Korvat Repository")))
      EXPECT_NE(e.path().extension(), ".partial") << c.what << ": " << e.path();
  }
}

// Two clients at once: each writes its own file; one name is one client's.
TEST_F(SoftwareResources, TransfersAreKeptPerConnectionAndName) {
  ASSERT_EQ(CreateSoftwareResourceFile(kFirst, "a.bin"), 0u);
  ASSERT_EQ(CreateSoftwareResourceFile(kSecond, "b.bin"), 0u);
  EXPECT_EQ(CreateSoftwareResourceFile(kSecond, "a.bin"), kStatusFileCreateError);
  EXPECT_EQ(AppendSoftwareResource(kSecond, "a.bin", "zz", 2), kStatusFileCreateError);
  EXPECT_EQ(AppendSoftwareResource(kFirst, "a.bin", "11", 2), 0u);
  EXPECT_EQ(AppendSoftwareResource(kSecond, "b.bin", "22", 2), 0u);
  EXPECT_EQ(CloseSoftwareResource(kFirst, "a.bin"), 0u);
  EXPECT_EQ(CloseSoftwareResource(kSecond, "b.bin"), 0u);
  EXPECT_EQ(Read("a.bin"), "11");
  EXPECT_EQ(Read("b.bin"), "22");
}

// A connection that is gone, or whose slot a new connection took, loses
// its transfers; the name is free again.
TEST_F(SoftwareResources, TransfersOfGoneConnectionsAreDropped) {
  ASSERT_EQ(CreateSoftwareResourceFile(kFirst, "a.bin"), 0u);
  ASSERT_EQ(CreateSoftwareResourceFile(kSlot2Later, "c.bin"), 0u);  // slot 2 reused
  EXPECT_EQ(AppendSoftwareResource(kFirst, "a.bin", "1", 1), kStatusFileCreateError);
  ASSERT_EQ(CreateSoftwareResourceFile(kSecond, "d.bin"), 0u);
  live_.erase(kSecond);
  EXPECT_EQ(CreateSoftwareResourceFile(kSlot2Later, "d.bin"), 0u);
}

// Data requests name no file, so a connection feeds one transfer at a
// time: a new one ends its unfinished one (each would otherwise keep its
// file and buffer open for the connection's life). A transfer no one can
// finish leaves no partial file; the other connection's goes on.
TEST_F(SoftwareResources, AbandonedTransfersEndAndLeaveNoPartialFile) {
  const struct {
    const char* what;
    uint32_t next;  // the connection that starts "b.bin" after kFirst's unfinished "a.bin"
  } cases[] = {{"a new transfer on the same connection", kFirst}, {"a new connection on its slot", kSlot2Later}};
  for (const auto& c : cases) {
    ASSERT_EQ(CreateSoftwareResourceFile(kSecond, "other.bin"), 0u) << c.what;
    ASSERT_EQ(CreateSoftwareResourceFile(kFirst, "a.bin"), 0u) << c.what;
    ASSERT_EQ(AppendSoftwareResource(kFirst, "a.bin", "half", 4), 0u) << c.what;
    ASSERT_EQ(CreateSoftwareResourceFile(c.next, "b.bin"), 0u) << c.what;
    EXPECT_EQ(AppendSoftwareResource(kFirst, "a.bin", "rest", 4), kStatusFileCreateError) << c.what;
    EXPECT_EQ(CloseSoftwareResource(kFirst, "a.bin"), kStatusFileCreateError) << c.what;
    EXPECT_FALSE(fs::exists(plat::hostPath(std::string(kInstall) + "Korvat Repository\\a.bin"))) << c.what;
    EXPECT_EQ(agent::CurrentSoftwareResource(c.next), "b.bin") << c.what;
    EXPECT_EQ(AppendSoftwareResource(c.next, "b.bin", "b", 1), 0u) << c.what;
    EXPECT_EQ(CloseSoftwareResource(c.next, "b.bin"), 0u) << c.what;
    EXPECT_EQ(Read("b.bin"), "b") << c.what;
    EXPECT_EQ(AppendSoftwareResource(kSecond, "other.bin", "o", 1), 0u) << c.what;
    EXPECT_EQ(CloseSoftwareResource(kSecond, "other.bin"), 0u) << c.what;
    EXPECT_EQ(Read("other.bin"), "o") << c.what;
  }
}

// The agent's stop ends the transfers under way: none leaves a partial
// file, and a file received whole stays.
TEST_F(SoftwareResources, TheStopLeavesNoPartialFile) {
  ASSERT_EQ(CreateSoftwareResourceFile(kFirst, "whole.bin"), 0u);
  ASSERT_EQ(AppendSoftwareResource(kFirst, "whole.bin", "w", 1), 0u);
  ASSERT_EQ(CloseSoftwareResource(kFirst, "whole.bin"), 0u);
  ASSERT_EQ(CreateSoftwareResourceFile(kFirst, "a.bin"), 0u);
  ASSERT_EQ(AppendSoftwareResource(kFirst, "a.bin", "half", 4), 0u);
  ASSERT_EQ(CreateSoftwareResourceFile(kSecond, "b.bin"), 0u);
  agent::CloseAllSoftwareResources();
  EXPECT_EQ(AppendSoftwareResource(kFirst, "a.bin", "rest", 4), kStatusFileCreateError);
  for (const char* name : {"a.bin", "b.bin"})
    EXPECT_FALSE(fs::exists(plat::hostPath(std::string(kInstall) + "Korvat Repository\\" + name))) << name;
  EXPECT_EQ(Read("whole.bin"), "w");
}

}  // namespace
