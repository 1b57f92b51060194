// Dumps that must not reach the adapter's dump data: a port another
// process keeps busy (64), and a port of the port driver.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "DumpLab.h"
#include "access/DriverBindings.h"
#include "base/RmSettings.h"
#include "maint/dump/AdapterDumps.h"
#include "plat/clock.h"
#include "testsupport/TempRoot.h"

namespace {

using namespace dump;
using dumptest::DumpLab;
namespace fs = std::filesystem;

using dumptest::kFc16;
using dumptest::kOlder;
using dumptest::kSetDumpEnvCode;
constexpr uint32_t kDumpMailbox = 0x17, kAdapterMemory = 1;

std::string Hex(const modeltest::Wwn& w) {
  char text[17];
  for (int i = 0; i < 8; ++i) std::snprintf(text + 2 * i, 3, "%02x", w[i]);
  return text;
}

// What a dump sent towards the adapter's dump data: DUMP mailboxes, dump
// environment changes and flash-object requests.
std::vector<std::string> CollectionRequests() {
  std::vector<std::string> out;
  for (const auto& r : simhw::readRequestLog()) {
    if (r.code == kSetDumpEnvCode) out.push_back("dump environment");
    if (r.fields.is_object() && r.fields.value("command", 0u) == kDumpMailbox &&
        r.fields.value("dumpType", 0u) == kAdapterMemory)
      out.push_back("DUMP of adapter memory");
    if (r.name.find("Object") != std::string::npos || r.name.find("OBJECT") != std::string::npos) out.push_back(r.name);
  }
  return out;
}

class DumpRefusals : public DumpLab {
 protected:
  void SetUp() override { core::RmIniSettings.DBG_MODE.store(0); }
};

TEST_F(DumpRefusals, APortAnotherProcessHoldsGives64WithoutTouchingTheAdapter) {
  ASSERT_GT(Start(), 0u);
  const struct {
    const char* what;
    uint32_t board;
    bool triesAll;  // the dump reaches its 200 tries (else a read of the report finds the port busy first)
    std::vector<std::string> files;
  } rows[] = {
      {"older board: its additional attributes are read under the port's semaphore", kOlder, false, {}},
      {"flash-file-system board", kFc16, true, {".bin", ".txt"}},
  };
  const fs::path ready = kvttest::testBinDir().parent_path() / ("dumptest-ready-" + std::to_string(::getpid()));
  const fs::path release = kvttest::testBinDir().parent_path() / ("dumptest-release-" + std::to_string(::getpid()));
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    fs::remove(ready);
    fs::remove(release);
    fs::remove_all(plat::hostPath(dumptest::kDumpFolder));
    const int helper = kvttest::startHelper("core_semaphore_peer", {Hex(WwnOf(r.board)), ready.string(), release.string()});
    ASSERT_TRUE(kvttest::waitForFile(ready)) << "the helper holds the port";
    {
      plat::FakeClock clock;
      plat::ScopedClock scoped(clock);
      simhw::clearRequestLog();
      const uint64_t start = plat::tickCountMs();
      EXPECT_EQ(64u, Dump_UserInitiatedEpt(nullptr, WwnOf(r.board).data(), nullptr));
      if (r.triesAll) {
        EXPECT_LE(kSemaphoreTries * core::kHbaSemaphoreWaitMs, plat::tickCountMs() - start) << "200 tries of 1.5 s";
      }
    }
    EXPECT_EQ(std::vector<std::string>(), CollectionRequests());
    std::vector<std::string> extensions;
    for (const auto& name : dumptest::DumpFiles()) extensions.push_back(name.substr(name.find('.')));
    EXPECT_EQ(r.files, extensions);
    if (!r.files.empty()) {
      const std::string report = dumptest::ReadText(dumptest::DumpFileWith(".txt"));
      EXPECT_EQ("Dump File End\n", report.substr(report.size() < 14 ? 0 : report.size() - 14))
          << "the report sections and their end line";
      EXPECT_TRUE(dumptest::ReadFile(dumptest::DumpFileWith(".bin")).empty());
    }
    std::ofstream(release) << "go";
    int status = -1;
    ::waitpid(helper, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the helper held the port throughout";
  }
  fs::remove(ready);
  fs::remove(release);
}

}  // namespace

namespace {

// A port of the port driver ("Windows FC Port", driver type 0, which cannot
// take a dump) is no board of the management scan and not opened through
// the HBA API: the dump ends with 5 before its driver is even asked, with
// no file made and nothing sent towards the adapter's dump data.
TEST_F(DumpRefusals, APortDriverPortGetsNoDump) {
  simhw::LabBuilder b;
  b.fcAdapter("fc0", 0xF100, 1);
  b.function(0, simhw::FunctionKind::Fc).driver = "kvtsli2";
  ASSERT_EQ(0u, Start(b.build())) << "no miniport board";
  const auto wwpn = simhw::currentLab().adapters[0].ports[0].functions[0].fc.wwpn;  // a copy: the lab is a value
  int32_t type = -1;
  ASSERT_EQ(0u, kvtaccess::GetDriverTypeByWwn(wwpn.data(), &type));
  EXPECT_EQ(0, type);
  simhw::clearRequestLog();
  EXPECT_EQ(5u, Dump_UserInitiatedEpt(nullptr, wwpn.data(), nullptr));
  EXPECT_TRUE(dumptest::DumpFiles().empty());
  EXPECT_EQ(std::vector<std::string>(), CollectionRequests());
}

}  // namespace
