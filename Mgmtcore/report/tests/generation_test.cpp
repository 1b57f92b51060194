// The host chain: its sources in order, the worker pool, the progress
// counter, over the scripted management operations.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <set>
#include <thread>

#include "ReportTestSupport.h"
#include "ScriptedRm.h"
#include "CoreTestSupport.h"
#include "base/RmSettings.h"
#include "plat/bytes.h"
#include "plat/paths.h"
#include "report/Generation.h"
#include "report/ReportHosts.h"
#include "report/XmlReport.h"

namespace {

using namespace reporttest;

class Generation : public testing::Test {
 protected:
  void SetUp() override {
    Current() = Script{};
    Install();
    coretest::setInstallFolder();
    char folder[1024] = {};
    ASSERT_EQ(core::GetAppInstallDirA(folder, sizeof folder), core::kInstallDirOk);
    folder_ = plat::hostPath(folder);
    std::filesystem::create_directories(folder_);
    std::filesystem::remove(folder_ / report::kReportHostListFile);
    std::filesystem::remove(folder_ / report::kReportCimHostFile);
  }
  void TearDown() override { report::InstallRmCalls(report::RmCalls{}); }
  void HostFile(const char* name, const std::string& text) { std::ofstream(folder_ / name) << text; }
  std::vector<std::string> Names(const report::HostChain& chain) {
    std::vector<std::string> out;
    for (const auto& h : chain) out.push_back(h->HostName);
    return out;
  }
  std::filesystem::path folder_;
};

TEST_F(Generation, NoSourcesGiveNoHostsAndNoWorker) {
  report::HostChain chain;
  EXPECT_EQ(report::GetHostList(&chain), 0);
  EXPECT_TRUE(chain.empty());
  EXPECT_EQ(CallCount("GetKeyManagerVersion"), 0u);  // no host was collected
  EXPECT_EQ(CallCount("GetAllNodeAddr"), 0u);
}

TEST_F(Generation, SourcesInOrderEachHostAndPortOnce) {
  Lab lab;
  LabFunction remote;
  remote.id = Id(0x10, 1);
  remote.hostName = "agent-a";
  lab.hosts.push_back({"127.0.0.2", true, {remote}});
  remote.id = Id(0x10, 2);
  remote.hostName = "agent-b";
  lab.hosts.push_back({"127.0.0.3", true, {remote}});
  lab.hosts.push_back({"127.0.0.9", false, {}});
  remote.id = Id(0x10, 3);
  lab.hosts.push_back({"127.0.0.4", true, {remote}});  // the CIM host
  LabBoard board;
  board.function.id = Id(0x10, 0x20);
  board.function.hostName = "local";
  LabFunction inBand;
  inBand.id = Id(0x10, 0x30);
  inBand.hostName = "fabric-peer";
  board.discovered = {inBand, board.function};  // this host's own port seen in band again
  lab.boards.push_back(board);
  lab.Play();
  std::vector<CIMCredentials> registered;
  Current().HandleCimHostEntry = [&](CIMCredentials* entry, uint32_t op) {
    EXPECT_EQ(op, uint32_t{RM_CIM_ENTRY_REPLACE});
    registered.push_back(*entry);
    return kStatusOk;
  };
  HostFile(report::kReportHostListFile,
           "127.0.0.2                                       # agent-a\n"
           "127.0.0.3 : 23333 # agent-b\n"
           "127.0.0.9                                       # gone\n"
           "127.0.0.3                                       # agent-a\n");  // a name taken
  HostFile(report::kReportCimHostFile, "127.0.0.4,5988,root,,root/cimv2,cim-a\n"
                                       "127.0.0.2,5988,root,,root/cimv2,agent-a\n");
  report::HostChain chain;
  EXPECT_EQ(report::GetHostList(&chain), 5);
  EXPECT_EQ(Names(chain), (std::vector<std::string>{"agent-a", "agent-b", "cim-a", "local", "fabric-peer"}));
  EXPECT_EQ(registered.size(), 2u);  // also the CIM line whose name was taken
  EXPECT_EQ(chain[2]->IsCimHost, 1u);
  EXPECT_EQ(chain[3]->adapters.size(), 1u);
  EXPECT_EQ(chain[3]->adapters[0]->fcPorts.size(), 1u);  // seen locally and in band: once
  EXPECT_EQ(chain[0]->adapters[0]->AdapterName, "LPK-1");
  EXPECT_EQ(CallCount("GetKeyManagerVersion"), 5u);  // each host collected once
}

TEST_F(Generation, IscsiFunctionsDifferingInTheSeventhByteAreTwoLogicalHbas) {
  Lab lab;
  LabBoard b;
  b.function.id = {0x00, 0x90, 0xFA, 0x01, 0x02, 0x03, 0x00, 0x00};
  b.function.flags = RM_INFO_FLAG_CONVERGED | RM_INFO_FLAG_ISCSI;
  b.function.port = 1;
  lab.boards.push_back(b);
  b.function.id[6] = 0x01;
  lab.boards.push_back(b);
  lab.Play();
  report::HostChain chain;
  ASSERT_EQ(report::GetHostList(&chain), 1);
  const auto& a = *chain[0]->adapters.at(0);
  ASSERT_EQ(a.iscsiPorts.size(), 1u);
  EXPECT_EQ(a.iscsiPorts[0].LogicalHbas.size(), 2u);
  EXPECT_EQ(a.PortCount, 2u);
  EXPECT_EQ(a.iscsiPorts[0].LogicalHbas[1].MACAddress, "00-90-FA-01-02-03-01-00");
}

TEST_F(Generation, TwentyFiveHostsTakeTenWorkersAndEachHostOnce) {
  Lab lab;
  std::string file;
  for (int i = 0; i < 25; ++i) {
    LabFunction f;
    f.id = Id(0x10, static_cast<uint8_t>(i));
    f.hostName = "h" + std::to_string(i);
    lab.hosts.push_back({"127.0.1." + std::to_string(i + 1), true, {f}});
    file += "127.0.1." + std::to_string(i + 1) + " # h" + std::to_string(i) + "\n";
  }
  lab.Play();
  // Each of the first hosts holds its worker until ten workers hold one:
  // only a pool of ten gets past (the wait's limit only ends a failing run).
  std::mutex lock;
  std::condition_variable arrived;
  std::set<std::thread::id> workers;
  std::map<std::string, int> collected;
  bool tenMet = false;
  Current().GetKeyManagerVersion = [&](RM_HostAddr, HBA_WWN, void*) {
    std::unique_lock<std::mutex> g(lock);
    workers.insert(std::this_thread::get_id());
    if (workers.size() == 10) tenMet = true;
    arrived.notify_all();
    arrived.wait_for(g, std::chrono::seconds(20), [&] { return tenMet; });
    return kStatusNotSupported;
  };
  Current().GetServerAttributes = [&](RM_HostAddr h, HBA_WWN, RM_AttributeList*, uint32_t*) {
    std::lock_guard<std::mutex> g(lock);
    ++collected[std::to_string(plat::LoadU32(h.address, 0))];
    return kStatusNotSupported;
  };
  HostFile(report::kReportHostListFile, file);
  report::HostChain chain;
  EXPECT_EQ(report::GetHostList(&chain), 25);
  EXPECT_TRUE(tenMet);
  EXPECT_EQ(workers.size(), 10u);
  EXPECT_EQ(CallCount("GetKeyManagerVersion"), 25u);
  EXPECT_EQ(collected.size(), 25u);
  EXPECT_EQ(report::GetReportHostCount(), 0u);  // cleared when the workers end
}

TEST(ReportProgress, TheCountIsReadModulo256) {
  report::ProgressAdd(300);
  EXPECT_EQ(report::GetReportHostCount(), 44u);
  report::ProgressSubtract(300);
  EXPECT_EQ(report::GetReportHostCount(), 0u);
}

}  // namespace
