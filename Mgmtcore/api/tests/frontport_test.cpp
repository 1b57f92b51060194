// The port, firmware and binding fronts with recording branches: what each
// host kind gets, the file transfer's names, the download and reset waits
// on the fake clock, the import into the repository folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "api/LibraryState.h"
#include "api/PortCore.h"
#include "plat/clock.h"
#include "plat/paths.h"
#include "plat/text.h"

namespace {

const HBA_WWN kFrontPortForeignPort{{0x10, 0x00, 0x00, 0x1F, 0x2B, 0x99, 0x99, 0x99}};
const RM_HostAddr kFrontPortCimHost{0xFE, 0, 5988, {10, 0, 0, 9}};
const RM_HostAddr kLoopback{0xFF, 0, 23333, {127, 0, 0, 1}};

// Records the members the fronts of this family call, and answers them.
class FrontPortRemote : public api::RemoteBranch {
 public:
  std::vector<std::string> calls;
  uint32_t diagAnswer = 2, downloadAnswer = 0, queryAnswer = 1, resetAnswer = 0;
  uint32_t diagState = 6, diagStatus = 0;
  std::string sentDestination, sentLocal, downloaded;

  uint32_t SendSoftwareResource(RM_HostAddr, HBA_WWN, const char* destination, const char* local) override {
    calls.emplace_back("SendSoftwareResource");
    sentDestination = destination;
    sentLocal = local;
    return 0;
  }
  uint32_t DiagDownloadFirmware(RM_HostAddr, HBA_WWN, const char*, uint32_t, uint32_t* job) override {
    calls.emplace_back("DiagDownloadFirmware");
    *job = 0x99;
    return diagAnswer;
  }
  uint32_t DiagGetResults(RM_HostAddr, HBA_WWN, uint32_t, uint32_t* results) override {
    calls.emplace_back("DiagGetResults");
    results[1] = diagState;
    results[6] = diagStatus;
    return 1;  // the record is filled, the job still reads as running
  }
  uint32_t DownloadFirmware(RM_HostAddr, HBA_WWN, const char* resource, uint32_t) override {
    calls.emplace_back("DownloadFirmware");
    downloaded = resource;
    return downloadAnswer;
  }
  uint32_t QueryHBA(RM_HostAddr, HBA_WWN) override {
    calls.emplace_back("QueryHBA");
    return queryAnswer;
  }
  uint32_t ResetHBA(RM_HostAddr, HBA_WWN, uint32_t kind) override {
    calls.emplace_back("ResetHBA " + std::to_string(kind));
    return resetAnswer;
  }
  size_t Count(const std::string& name) const { return std::count(calls.begin(), calls.end(), name); }
};

class FrontPortCim : public api::CimBranch {
 public:
  std::vector<std::string> calls;
  uint32_t ResetHBA(RM_HostAddr, HBA_WWN, uint32_t kind) override {
    calls.emplace_back("ResetHBA " + std::to_string(kind));
    return 0;
  }
};

class PortFronts : public apitest::StartedLibrary {
 protected:
  void SetUp() override {
    StartedLibrary::SetUp();
    if (HasFatalFailure()) return;
    local_ = apitest::FcPortWwns(lab_)[0];
  }
  void TearDown() override {
    api::ResetPortCore();
    StartedLibrary::TearDown();
  }
  FrontPortRemote remote_;
  FrontPortCim cim_;
  apitest::ScopedBranches branches_{&remote_, &cim_};
  plat::FakeClock clock_;
  plat::ScopedClock scopedClock_{clock_};
  HBA_WWN local_{};
  const RM_HostAddr& other_ = apitest::UnusedAgentAddress();
};

TEST_F(PortFronts, SendFileGoesOnlyToAnotherHostsAgent) {
  EXPECT_EQ(RM_SendHBAFileA(kLoopback, kFrontPortForeignPort, "d.bin", "l.bin"), 0u);
  EXPECT_EQ(RM_SendHBAFileA(kFrontPortCimHost, kFrontPortForeignPort, "d.bin", "l.bin"), 0u);
  EXPECT_EQ(RM_SendHBAFileA(other_, local_, "d.bin", "l.bin"), 0u);
  EXPECT_TRUE(remote_.calls.empty());
  ASSERT_EQ(RM_SendHBAFileA(other_, kFrontPortForeignPort, "C:\\fw\\x y.ufi", "C:\\other\\a b.bin"), 0u);
  EXPECT_EQ(remote_.sentDestination, "x_y.ufi");
  EXPECT_EQ(remote_.sentLocal, "a_b.bin");
}

// The agent without the diagnostic download: the old download, then up to
// 72 queries 5 s apart.
TEST_F(PortFronts, DownloadFallsBackAndWaitsWith72Queries) {
  EXPECT_EQ(RM_DownloadFirmwareA(other_, kFrontPortForeignPort, "C:\\fw\\new fw.ufi", 0), 1u);
  EXPECT_EQ(remote_.Count("DiagDownloadFirmware"), 1u);
  EXPECT_EQ(remote_.downloaded, "new_fw.ufi");
  EXPECT_EQ(remote_.Count("QueryHBA"), 72u);
  EXPECT_EQ(clock_.sleptMs(), 71u * 5000u);
}

TEST_F(PortFronts, DownloadStatusesOfAnotherHost) {
  struct Row {
    uint32_t flags, answer, result;
    size_t queries;
  };
  remote_.queryAnswer = 0;
  for (const Row& r : {Row{0x4, 302, 302, 0}, Row{0x1, 302, 0, 1}, Row{0x1, 0x1FC, 0, 1}, Row{0x5, 0x1FE, 0x1FE, 0},
                       Row{0x1, 7, 7, 0}}) {
    remote_.calls.clear();
    remote_.downloadAnswer = r.answer;
    EXPECT_EQ(RM_DownloadFirmwareA(other_, kFrontPortForeignPort, "fw.ufi", r.flags), r.result) << r.flags << " " << r.answer;
    EXPECT_EQ(remote_.Count("DiagDownloadFirmware"), 0u) << "flags other than 0 download the old way";
    EXPECT_EQ(remote_.Count("QueryHBA"), r.queries) << r.answer;
  }
}

TEST_F(PortFronts, DiagnosticDownloadEndsWithTheJobsStatus) {
  remote_.diagAnswer = 0;
  remote_.diagStatus = 17;
  EXPECT_EQ(RM_DownloadFirmwareA(other_, kFrontPortForeignPort, "fw.ufi", 0), 17u);
  EXPECT_EQ(remote_.Count("DiagGetResults"), 1u);
  EXPECT_EQ(remote_.Count("DownloadFirmware"), 0u);
  EXPECT_EQ(remote_.Count("QueryHBA"), 0u);
  // A job that never ends: 254 after 360 s of polling.
  remote_.calls.clear();
  remote_.diagState = 2;
  EXPECT_EQ(RM_DownloadFirmwareA(other_, kFrontPortForeignPort, "fw.ufi", 0), 254u);
  EXPECT_EQ(remote_.Count("DiagGetResults"), 72u);
}

// A port of this host reports the adapter's own answer: a failure is never
// read as a time-out of an exchange.
TEST_F(PortFronts, LocalDownloadAndResetKeepTheirStatus) {
  uint32_t answer = 0;
  api::PortCore core;
  core.downloadFirmware = [&](const uint8_t*, const char*) { return answer; };
  core.resetHba = [&](const uint8_t*, uint32_t) { return answer; };
  api::InstallPortCore(core);
  for (uint32_t a : {302u, 0x1FCu, 0x1FEu, 0u}) {
    answer = a;
    EXPECT_EQ(RM_DownloadFirmwareA(other_, local_, "fw.ufi", 0), a);
    EXPECT_EQ(RM_ResetHBA(other_, local_), a);
  }
  EXPECT_TRUE(remote_.calls.empty());
}

TEST_F(PortFronts, ResetWaitsForTheAdapterAfterATimedOutExchange) {
  remote_.resetAnswer = 254;
  remote_.queryAnswer = 0;
  EXPECT_EQ(RM_ResetHBA(other_, kFrontPortForeignPort), 0u);
  EXPECT_EQ(remote_.calls, (std::vector<std::string>{"ResetHBA 1", "QueryHBA"}));
  EXPECT_EQ(clock_.sleptMs(), 500u);
  EXPECT_EQ(RM_ResetHBA(kFrontPortCimHost, kFrontPortForeignPort), 0u);
  EXPECT_EQ(cim_.calls, (std::vector<std::string>{"ResetHBA 1"}));
}

TEST_F(PortFronts, ImportCopiesIntoTheRepositoryOnce) {
  const std::string repositoryFile = api::RepositoryFolder() + "my_fw.ufi";
  std::filesystem::create_directories(plat::hostPath("C:\\incoming"));
  { std::ofstream(plat::hostPath("C:\\incoming\\my fw.ufi"), std::ios::binary) << "image"; }
  char path[260] = "C:\\incoming\\my fw.ufi";
  ASSERT_EQ(RM_ImportHBAFileA(path), 0u);
  EXPECT_EQ(std::string(path), repositoryFile);
  std::string contents;
  std::getline(std::ifstream(plat::hostPath(repositoryFile), std::ios::binary), contents);
  EXPECT_EQ(contents, "image");

  // The repository file itself: nothing to copy.
  { std::ofstream(plat::hostPath(repositoryFile), std::ios::binary) << "kept"; }
  ASSERT_EQ(RM_ImportHBAFileA(path), 0u);
  std::getline(std::ifstream(plat::hostPath(repositoryFile), std::ios::binary), contents);
  EXPECT_EQ(contents, "kept");

  char missing[260] = "C:\\incoming\\absent.ufi";
  EXPECT_EQ(RM_ImportHBAFileA(missing), 200u);
  char16_t wide[260] = u"C:\\incoming\\my fw.ufi";
  ASSERT_EQ(RM_ImportHBAFileW(wide), 0u);
  EXPECT_EQ(plat::toUtf8(wide), repositoryFile);
}

// A link standing in the repository under the file's name is replaced by
// the copy, never written through.
TEST_F(PortFronts, ImportReplacesALinkInTheRepository) {
  const std::string repositoryFile = api::RepositoryFolder() + "linked.ufi";
  std::filesystem::create_directories(plat::hostPath("C:\\incoming"));
  std::filesystem::create_directories(plat::hostPath(api::RepositoryFolder()));
  { std::ofstream(plat::hostPath("C:\\incoming\\linked.ufi"), std::ios::binary) << "image"; }
  const std::filesystem::path elsewhere = plat::hostPath("C:\\elsewhere.bin");
  { std::ofstream(elsewhere, std::ios::binary) << "mine"; }
  std::filesystem::create_symlink(elsewhere, plat::hostPath(repositoryFile));
  char path[260] = "C:\\incoming\\linked.ufi";
  ASSERT_EQ(RM_ImportHBAFileA(path), 0u);
  EXPECT_FALSE(std::filesystem::is_symlink(plat::hostPath(repositoryFile)));
  std::string contents;
  std::getline(std::ifstream(plat::hostPath(repositoryFile), std::ios::binary), contents);
  EXPECT_EQ(contents, "image");
  std::getline(std::ifstream(elsewhere, std::ios::binary), contents);
  EXPECT_EQ(contents, "mine");
}

TEST_F(PortFronts, CimHostAnswers) {
  uint32_t flags = 0;
  EXPECT_EQ(RM_GetBindingSupport(kFrontPortCimHost, kFrontPortForeignPort, 0, &flags), 0u);
  EXPECT_EQ(flags, 0xFFFFFFFFu);
  RM_NodeInfoList list{};
  list.NumberOfEntries = 3;
  EXPECT_EQ(RM_GetPersistentBinding(kFrontPortCimHost, kFrontPortForeignPort, 0, &list), 0u);
  EXPECT_EQ(list.NumberOfEntries, 3u);
  RM_FwParamEntry entries[3]{};
  uint32_t count = 3;
  EXPECT_EQ(RM_GetFwParams(kFrontPortCimHost, kFrontPortForeignPort, entries, &count), 2u);
  EXPECT_EQ(RM_GetAllNodeInfoV2(kFrontPortCimHost, kFrontPortForeignPort, 2, &list), 2u);
}

TEST_F(PortFronts, RemoteOnlyAndRefusedRows) {
  api::InstallRemoteBranch(nullptr);  // the library's own remote branch
  RM_AttributeList list{};
  EXPECT_EQ(RM_SetHBAAttributes(other_, kFrontPortForeignPort, &list), 2u) << "the remote branch's answer";
  EXPECT_EQ(RM_SetPortAttributes(other_, local_, &list), 0xFFFFFFFFu);
  uint32_t size = sizeof list;
  EXPECT_EQ(RM_GetHBAAttributes2(local_, &list, &size), 249u);
  EXPECT_EQ(RM_GetHBAAttributes2(kFrontPortForeignPort, &list, &size), 2u);
  RM_NodeInfoList nodes{};
  EXPECT_EQ(RM_GetAllNodeInfoV2(other_, kFrontPortForeignPort, 2, &nodes), 122u);
  EXPECT_EQ(RM_IsSesProcess(other_, local_, nullptr), 2u);
  EXPECT_EQ(RM_CreateSoftwareResource(1, 2, 3), 0u);
}

}  // namespace
