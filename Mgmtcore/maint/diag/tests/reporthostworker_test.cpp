// The SAN report's host worker on a pool thread: the hosts it takes and what
// it asks of each, and the counts it leaves.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "maint/diag/ReportHostWorker.h"

namespace {

using diag::ReportHost;
using diag::ReportHostList;

class ReportHostWorkerTest : public ::testing::Test {
 protected:
  void TearDown() override { diag::ResetReportCollectors(); }
  // Posts the worker and waits until it is idle again.
  static void Pass(core::CKvtThreadPool& pool) {
    pool.PostAll();
    ASSERT_TRUE(pool.WaitIdle());
  }
};

TEST_F(ReportHostWorkerTest, WithoutAReportThereIsNoHostAndTheCountsClear) {
  ReportHostList list;
  list.hostsToReport = 2;
  list.hostCounter = 5;
  core::CKvtThreadPool pool;
  ASSERT_EQ(pool.SetWorkers(1, diag::ReportHostWorker, &list), 1u);
  Pass(pool);
  EXPECT_EQ(list.hostsToReport.load(), 1u);
  pool.StopAll();
  EXPECT_EQ(list.hostsToReport.load(), 0u);
  EXPECT_EQ(list.hostCounter.load(), 0u);
}

TEST_F(ReportHostWorkerTest, EachHostIsCollectedWithItsAdapters) {
  std::mutex mu;
  std::vector<ReportHost> hosts = {{"hostA", {{1, 0, 0, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 0, 0, 2}}}, {"hostB", {}}};
  std::vector<std::string> calls;
  ReportHostList list;
  list.pop = [&](ReportHost* host) {
    std::lock_guard<std::mutex> g(mu);
    if (hosts.empty()) return false;
    *host = hosts.front();
    hosts.erase(hosts.begin());
    return true;
  };
  diag::ReportCollectors c;
  c.collectHostDetails = [&](const ReportHost& h) {
    std::lock_guard<std::mutex> g(mu);
    calls.push_back("host " + h.address);
    return 0u;
  };
  c.getAdditionalHBAAttributes = [&](const ReportHost& h, const uint8_t* a) {
    std::lock_guard<std::mutex> g(mu);
    calls.push_back("attributes " + h.address + " " + std::to_string(a[7]));
    return 0u;
  };
  c.getAdapterDetails = [&](const ReportHost& h, const uint8_t* a) {
    std::lock_guard<std::mutex> g(mu);
    calls.push_back("details " + h.address + " " + std::to_string(a[7]));
    return 0u;
  };
  diag::InstallReportCollectors(c);
  core::CKvtThreadPool pool;
  ASSERT_EQ(pool.SetWorkers(1, diag::ReportHostWorker, &list), 1u);
  Pass(pool);
  pool.StopAll();
  EXPECT_EQ(calls, (std::vector<std::string>{"host hostA", "attributes hostA 1", "details hostA 1",
                                             "attributes hostA 2", "details hostA 2", "host hostB"}));
}

}  // namespace
