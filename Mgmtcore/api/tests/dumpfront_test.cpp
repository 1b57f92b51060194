// The dump, boot-parameter and older FCoE chip rows of the front on a
// started library with recording branches and routines: the host choice
// of the dump settings, the waits on the fake clock, the dump file's
// names and folder, the core dump's fallback, the boot record checks and
// the chip download's names, wait and status mapping.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "access/BootParams.h"
#include "access/BootRegions.h"
#include "api/DumpRoutines.h"
#include "api/LibraryState.h"
#include "api/PortCore.h"
#include "plat/clock.h"
#include "plat/paths.h"
#include "plat/registry.h"

namespace {

const HBA_WWN kForeignPort{{0x10, 0x00, 0x00, 0x1F, 0x2B, 0x99, 0x99, 0x99}};
const RM_HostAddr kDumpCimHost{0xFE, 0, 5988, {10, 0, 0, 9}};
const RM_HostAddr kDumpThisHost{};

class DumpRemote : public api::RemoteBranch {
 public:
  std::vector<std::string> calls;
  std::vector<uint32_t> queryAnswers;  // then 1
  uint32_t dumpAnswer = 0, downloadAnswer = 0, paramsAnswer = 0;
  std::string sentName;
  uint32_t sentFlags = 0, sentValue = 0;

  uint32_t GetDumpRetentionCount(RM_HostAddr, HBA_WWN, uint32_t*) override { return Call("GetDumpRetentionCount"); }
  uint32_t GenerateDump(RM_HostAddr, HBA_WWN) override {
    Call("GenerateDump");
    return dumpAnswer;
  }
  uint32_t QueryHBA(RM_HostAddr, HBA_WWN) override {
    Call("QueryHBA");
    if (queryAnswers.empty()) return 1;
    const uint32_t answer = queryAnswers.front();
    queryAnswers.erase(queryAnswers.begin());
    return answer;
  }
  uint32_t GetDumpFile(RM_HostAddr, HBA_WWN, const char* name) override {
    sentName = name;
    return Call("GetDumpFile");
  }
  uint32_t SetBootParams(RM_HostAddr, HBA_WWN, uint32_t kind, const void*) override {
    sentValue = kind;
    return Call("SetBootParams");
  }
  uint32_t OstrelDownload(RM_HostAddr, HBA_WWN, const char* name, uint32_t flags) override {
    Call("OstrelDownload");
    sentName = name;
    sentFlags = flags;
    return downloadAnswer;
  }
  uint32_t GetOstrelParams(RM_HostAddr, HBA_WWN, void*) override {
    Call("GetOstrelParams");
    return paramsAnswer;
  }
  uint32_t OstrelTest(RM_HostAddr, HBA_WWN, uint32_t test) override {
    sentValue = test;
    return Call("OstrelTest");
  }
  size_t Count(const std::string& name) const { return std::count(calls.begin(), calls.end(), name); }

 private:
  uint32_t Call(const char* name) {
    calls.emplace_back(name);
    return 0;
  }
};

class DumpCim : public api::CimBranch {
 public:
  std::vector<std::string> calls;
  std::string folder;
  uint32_t GetDumpRetentionCount(RM_HostAddr, HBA_WWN, uint32_t*) override { return Call("GetDumpRetentionCount"); }
  uint32_t GetDumpFile(RM_HostAddr, HBA_WWN, const char* into, const char*) override {
    folder = into;
    return Call("GetDumpFile");
  }
  uint32_t GenerateCoreDump(RM_HostAddr, HBA_WWN, const char*) override { return Call("GenerateCoreDump"); }
  uint32_t OstrelDownload(RM_HostAddr, HBA_WWN, const char*) override { return Call("OstrelDownload"); }
  uint32_t RetrieveFATDump(RM_HostAddr, HBA_WWN wwn) override {
    const HBA_WWN zero{};
    return Call(std::memcmp(wwn.wwn, zero.wwn, 8) == 0 ? "RetrieveFATDump(every adapter)" : "RetrieveFATDump");
  }

 private:
  uint32_t Call(const char* name) {
    calls.emplace_back(name);
    return 0;
  }
};

std::vector<std::string> gRoutines;

class DumpFront : public apitest::StartedLibrary {
 protected:
  void SetUp() override {
    StartedLibrary::SetUp();
    if (HasFatalFailure()) return;
    local_ = apitest::FcPortWwns(lab_)[0];
    gRoutines.clear();
    api::DumpRoutines d;
    d.getRetentionCount = [](uint32_t* count) {
      gRoutines.emplace_back("getRetentionCount");
      *count = 10;
      return 0u;
    };
    d.generateCoreDump = [](const uint8_t*, const char*) {
      gRoutines.emplace_back("generateCoreDump");
      return coreAnswer;
    };
    d.retrieveCoreFromDeadBoard = [](const uint8_t*, const char*) {
      gRoutines.emplace_back("retrieveCoreFromDeadBoard");
      return deadAnswer;
    };
    d.retrieveFatDumps = [] { gRoutines.emplace_back("retrieveFatDumps"); };
    api::InstallDumpRoutines(d);
  }
  void TearDown() override {
    api::ResetDumpRoutines();
    api::ResetPortCore();
    StartedLibrary::TearDown();
  }
  static inline uint32_t coreAnswer = 0, deadAnswer = api::kNoDeadController;
  DumpRemote remote_;
  DumpCim cim_;
  apitest::ScopedBranches branches_{&remote_, &cim_};
  plat::FakeClock clock_;
  plat::ScopedClock scopedClock_{clock_};
  HBA_WWN local_{};
  const RM_HostAddr& other_ = apitest::UnusedAgentAddress();
};

// The settings belong to the host the address names, whatever the WWN.
TEST_F(DumpFront, DumpSettingsServeTheAddressedHost) {
  uint32_t count = 0;
  EXPECT_EQ(RM_GetDumpRetentionCount(kDumpThisHost, kForeignPort, &count), 0u);
  EXPECT_EQ(count, 10u);
  EXPECT_EQ(RM_GetDumpRetentionCount(kDumpThisHost, local_, &count), 0u);
  EXPECT_EQ(gRoutines, (std::vector<std::string>{"getRetentionCount", "getRetentionCount"}));
  EXPECT_TRUE(remote_.calls.empty());
  EXPECT_EQ(RM_GetDumpRetentionCount(other_, local_, &count), 0u);
  EXPECT_EQ(RM_GetDumpRetentionCount(kDumpCimHost, local_, &count), 0u);
  EXPECT_EQ(remote_.calls, (std::vector<std::string>{"GetDumpRetentionCount"}));
  EXPECT_EQ(cim_.calls, (std::vector<std::string>{"GetDumpRetentionCount"}));
  EXPECT_EQ(gRoutines.size(), 2u);
}

TEST_F(DumpFront, ADumpOnAnotherHostWaitsForTheAdapterAfterATimedOutExchange) {
  struct Row {
    uint32_t answer;
    std::vector<uint32_t> queries;
    uint32_t result;
    size_t polls;
  };
  const Row rows[] = {
      {302, {1, 1, 0}, 0, 3},   // answers on the third poll
      {1020, {0}, 0, 1},        // low byte 252
      {0x1FE, {}, 1, 18},       // never answers: the last poll's status
      {0, {}, 0, 0},            // done: no wait
      {7, {}, 7, 0},
  };
  for (const Row& r : rows) {
    remote_.calls.clear();
    remote_.dumpAnswer = r.answer;
    remote_.queryAnswers = r.queries;
    const uint64_t slept = clock_.sleptMs();
    EXPECT_EQ(RM_GenerateDump(other_, kForeignPort), r.result) << r.answer;
    EXPECT_EQ(remote_.Count("QueryHBA"), r.polls) << r.answer;
    EXPECT_EQ(clock_.sleptMs() - slept, r.polls * 5000u) << r.answer;
  }
}

// The file lands in this host's dump folder under the caller's name: a
// name that would leave the folder fetches and creates nothing.
TEST_F(DumpFront, OnlyPlainDumpFileNamesAreFetched) {
  const auto dumpFolder = plat::hostPath(std::string(plat::kDefaultInstallFolder) + "Dump");
  std::filesystem::remove_all(dumpFolder);
  const std::string tooLong(256, 'd');
  const char* const refused[] = {"..\\x.dmp", "a/b.dmp", "C:x.dmp", "x\x01.dmp", "", tooLong.c_str(), "..", nullptr};
  for (const char* name : refused) {
    const std::string shown = name != nullptr ? name : "(null)";
    EXPECT_EQ(RM_GetDumpFile(other_, kForeignPort, name), 4u) << shown;
    EXPECT_EQ(RM_GetDumpFile(kDumpCimHost, kForeignPort, name), 4u) << shown;
  }
  EXPECT_TRUE(remote_.calls.empty());
  EXPECT_TRUE(cim_.calls.empty());
  EXPECT_FALSE(std::filesystem::exists(dumpFolder));

  EXPECT_EQ(RM_GetDumpFile(other_, kForeignPort, "x.dmp"), 0u);
  EXPECT_EQ(remote_.sentName, "x.dmp");
  EXPECT_EQ(RM_GetDumpFile(kDumpCimHost, kForeignPort, "x.dmp"), 0u);
  EXPECT_EQ(cim_.folder, std::string(plat::kDefaultInstallFolder) + "Dump");
  EXPECT_TRUE(std::filesystem::is_directory(dumpFolder));

  // Neither a CIM host nor a TCP host: 2, this host included.
  EXPECT_EQ(RM_GetDumpFile(kDumpThisHost, local_, "x.dmp"), 2u);
  EXPECT_EQ(RM_GetDumpFile(RM_HostAddr{0x01, 0, 0, {1, 2, 3, 4}}, kForeignPort, "x.dmp"), 2u);
  EXPECT_EQ(remote_.calls.size(), 1u);
}

TEST_F(DumpFront, ACimHostsDumpNeedsThisHostsDumpFolder) {
  plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue,
                       "C:\\No Such Folder\\");
  EXPECT_EQ(RM_GetDumpFile(kDumpCimHost, kForeignPort, "x.dmp"), 33u);
  plat::reg::Batch(plat::reg::Hive::LocalMachine).deleteValue(plat::kProductKey, plat::kInstallDirValue).commit();
  EXPECT_EQ(RM_GetDumpFile(kDumpCimHost, kForeignPort, "x.dmp"), 30u);
  EXPECT_TRUE(cim_.calls.empty());
}

TEST_F(DumpFront, CoreDumpFallsBackToAStoppedController) {
  struct Row {
    HBA_WWN wwn;
    uint32_t core, dead, result;
    std::vector<std::string> routines;
  };
  const std::vector<Row> rows = {
      {kForeignPort, 0, api::kNoDeadController, 122, {"retrieveCoreFromDeadBoard"}},
      {kForeignPort, 0, 0, 0, {"retrieveCoreFromDeadBoard"}},
      {kForeignPort, 0, 17, 17, {"retrieveCoreFromDeadBoard"}},
      {local_, 0, 0, 0, {"generateCoreDump"}},
      {local_, 249, 5, 5, {"generateCoreDump", "retrieveCoreFromDeadBoard"}},
      // The local operation's own fallback after 190, then the front's after its 249.
      {local_, 190, api::kNoDeadController, 249,
       {"generateCoreDump", "retrieveCoreFromDeadBoard", "retrieveCoreFromDeadBoard"}},
  };
  for (const Row& r : rows) {
    gRoutines.clear();
    coreAnswer = r.core;
    deadAnswer = r.dead;
    EXPECT_EQ(RM_GenerateCoreDump(other_, r.wwn, "core.dmp"), r.result) << r.core << " " << r.dead;
    EXPECT_EQ(gRoutines, r.routines) << r.core << " " << r.dead;
  }
  gRoutines.clear();
  EXPECT_EQ(RM_GenerateCoreDump(kDumpCimHost, kForeignPort, "core.dmp"), 0u);
  EXPECT_EQ(cim_.calls, (std::vector<std::string>{"GenerateCoreDump"}));
  EXPECT_TRUE(gRoutines.empty());
}

// Every address but a CIM host's takes this host's FAT dumps.
TEST_F(DumpFront, FatDumpsOfThisHostForEveryAddressButACimHosts) {
  EXPECT_EQ(RM_RetrieveFATDump(other_), 0u);
  EXPECT_EQ(RM_RetrieveFATDump(kDumpThisHost), 0u);
  EXPECT_EQ(RM_RetrieveFATDump(kDumpCimHost), 0u);
  EXPECT_EQ(gRoutines, (std::vector<std::string>{"retrieveFatDumps", "retrieveFatDumps"}));
  EXPECT_EQ(cim_.calls, (std::vector<std::string>{"RetrieveFATDump(every adapter)"}));
  EXPECT_TRUE(remote_.calls.empty());
  EXPECT_EQ(RM_RetrieveFATDump2(other_, kForeignPort), 122u);
}

TEST_F(DumpFront, BootRecordsForAnotherHostAreCheckedFirst) {
  EXPECT_EQ(RM_SetBootParamsX86(other_, kForeignPort, nullptr), 4u);
  BootParamsX86 record;
  kvtaccess::InitBootParamsX86(&record);
  record.BootDevices[7].LUN = 256;
  EXPECT_EQ(RM_SetBootParamsX86(other_, kForeignPort, &record), 21u);
  EXPECT_TRUE(remote_.calls.empty());
  record.BootDevices[7].LUN = 255;
  EXPECT_EQ(RM_SetBootParamsX86(other_, kForeignPort, &record), 0u);
  EXPECT_EQ(remote_.calls, (std::vector<std::string>{"SetBootParams"}));
  EXPECT_EQ(remote_.sentValue, 1u) << "boot kind x86";
  BootParamsOB ob;
  kvtaccess::InitBootParamsOB(&ob);
  EXPECT_EQ(RM_SetBootParamsOB(other_, kForeignPort, &ob), 0u);
  EXPECT_EQ(remote_.sentValue, 3u);
  // A local port's record goes to the local operation, which checks it.
  remote_.calls.clear();
  EXPECT_EQ(RM_SetBootParamsX86(kDumpCimHost, local_, nullptr), LRM_SetBootParamsX86(local_, nullptr));
  record.BootDevices[7].LUN = 256;
  EXPECT_EQ(RM_SetBootParamsX86(other_, local_, &record), 21u);
  EXPECT_TRUE(remote_.calls.empty());
}

TEST_F(DumpFront, ChipDownloadNamesWaitAndMapping) {
  // Another host: the repository file's base name and extension, bit 0x8 set.
  remote_.downloadAnswer = 302;
  EXPECT_EQ(RM_OstrelDownloadA(other_, kForeignPort, "C:\\img\\chip fw.bin", 0x4), 302u) << "no wait, no mapping";
  EXPECT_EQ(remote_.sentName, "chip_fw.bin");
  EXPECT_EQ(remote_.sentFlags, 0xCu);
  EXPECT_EQ(remote_.Count("GetOstrelParams"), 0u);
  EXPECT_EQ(clock_.sleptMs(), 0u);

  struct Row {
    uint32_t download, params, result;
    size_t polls;
  };
  for (const Row& r : {Row{1, 0, 0, 1}, Row{0x1FC, 0, 0, 1}, Row{0, 2, 1, 24}, Row{0, 401, 195, 24}, Row{7, 0, 1, 0},
                       Row{400, 0, 200, 0}}) {
    remote_.calls.clear();
    remote_.downloadAnswer = r.download;
    remote_.paramsAnswer = r.params;
    const uint64_t slept = clock_.sleptMs();
    EXPECT_EQ(RM_OstrelDownloadA(other_, kForeignPort, "chip.bin", 0), r.result) << r.download << " " << r.params;
    EXPECT_EQ(remote_.Count("GetOstrelParams"), r.polls) << r.download;
    EXPECT_EQ(clock_.sleptMs() - slept, (r.params == 0 ? 0 : r.polls) * 5000u) << r.download;
  }

  // This host: the full repository path; up to 6 polls of its chip.
  std::string localName;
  uint32_t localFlags = 0;
  api::PortCore core;
  core.ostrelDownload = [&](int32_t, const char* name, int32_t flags) {
    localName = name;
    localFlags = static_cast<uint32_t>(flags);
    return 0u;
  };
  core.getOstrelParams = [](int32_t, void*, int32_t) { return 2u; };
  api::InstallPortCore(core);
  const uint64_t slept = clock_.sleptMs();
  EXPECT_EQ(RM_OstrelDownloadA(other_, local_, "C:\\img\\chip fw.bin", 1), 1u);
  EXPECT_EQ(localName, api::RepositoryFolder() + "chip_fw.bin");
  EXPECT_EQ(localFlags, 0x9u);
  EXPECT_EQ(clock_.sleptMs() - slept, 6u * 5000u);

  // A CIM host: its download, and 15 s for the chip to restart.
  const uint64_t beforeCim = clock_.sleptMs();
  EXPECT_EQ(RM_OstrelDownloadA(kDumpCimHost, kForeignPort, "chip.bin", 0), 0u);
  EXPECT_EQ(cim_.calls, (std::vector<std::string>{"OstrelDownload"}));
  EXPECT_EQ(clock_.sleptMs() - beforeCim, 15000u);

  const char16_t unpaired[] = {u'a', 0xD800, u'.', u'b', 0};
  EXPECT_EQ(RM_OstrelDownloadW(other_, kForeignPort, unpaired, 0), 4u);
}

TEST_F(DumpFront, ChipTestSendsAnotherHostOnlyTheTestNumber) {
  EXPECT_EQ(RM_OstrelTest(other_, kForeignPort, 21, 1, 2, 3, 4, 5, 6), 0u);
  EXPECT_EQ(remote_.sentValue, 21u);
  std::vector<int32_t> seen;
  api::PortCore core;
  core.ostrelTest = [&](int32_t, int32_t test, int32_t port, int32_t words, const int32_t* values) {
    seen = {test, port, words, values[0], values[1], values[2], values[3]};
    return 0u;
  };
  api::InstallPortCore(core);
  EXPECT_EQ(RM_OstrelTest(kDumpCimHost, local_, 21, 1, 2, 3, 4, 5, 6), 0u) << "no CIM test";
  EXPECT_EQ(seen, (std::vector<int32_t>{21, 1, 2, 3, 4, 5, 6}));
}

}  // namespace
