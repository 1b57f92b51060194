// The host chain: its sources in order, the worker pool, the progress
// counter, over the scripted management operations.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <atomic>
#include <thread>

#include "ReportTestSupport.h"
#include "ScriptedRm.h"
#include "CoreTestSupport.h"
#include "base/AttributeList.h"
#include "base/RmSettings.h"
#include "base/Threads.h"
#include "plat/bytes.h"
#include "plat/clock.h"
#include "plat/paths.h"
#include "report/Generation.h"
#include "hostfiles/HostFiles.h"
#include "base/CimScramble.h"
#include "report/FlatTables.h"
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
    std::filesystem::remove(folder_ / hostfiles::kHostListFileName);
    std::filesystem::remove(folder_ / hostfiles::kCimHostFileName);
  }
  void TearDown() override { report::InstallRmCalls(report::RmCalls{}); }
  void HostFile(const char* name, const std::string& text) { std::ofstream(folder_ / name) << text; }
  std::vector<std::string> Names(const report::HostChain& chain) {
    std::vector<std::string> out;
    for (const auto& h : chain) out.push_back(h->HostName.str());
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
  HostFile(hostfiles::kHostListFileName,
           "127.0.0.2                                       # agent-a\n"
           "127.0.0.3 : 23333 # agent-b\n"
           "127.0.0.9                                       # gone\n"
           "127.0.0.3                                       # agent-a\n");  // a name taken
  HostFile(hostfiles::kCimHostFileName, "127.0.0.4,5988,root,,root/cimv2,cim-a\n"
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

// A lab of one reachable host with one port.
Lab OneRemoteHost(const std::string& address, const std::string& name) {
  Lab lab;
  LabFunction f;
  f.id = Id(0x10, 1);
  f.hostName = name;
  lab.hosts.push_back({address, true, {f}});
  return lab;
}

// Every read of a host goes by the address it was reached by: a lookup
// table that refuses a later entry must not turn the reads to this host.
TEST_F(Generation, AHostIsReadByTheAddressItWasReachedBy) {
  OneRemoteHost("127.0.0.2", "agent-a").Play();
  const auto add = Current().AddOOBAddressToLookupTable;
  Current().AddOOBAddressToLookupTable = [add, entries = 0](RM_HostAddr* handle, RM_HostAddrV2 v2) mutable {
    return ++entries == 1 ? add(handle, v2) : kStatusInvalidArgument;
  };
  std::mutex lock;
  std::set<int> readHosts;  // the lab's index of each handle the port reads went by
  auto note = [&](RM_HostAddr h) {
    std::lock_guard<std::mutex> g(lock);
    readHosts.insert(h.form == RM_HOSTADDR_TABLE_FORM ? static_cast<int>(plat::LoadU32(h.address, 0)) - 1 : -1);
  };
  Current().GetPortAttributes = [&](RM_HostAddr h, HBA_WWN, RM_AttributeList*, uint32_t*) {
    note(h);
    return kStatusNotSupported;
  };
  HostFile(hostfiles::kHostListFileName, "127.0.0.2 # agent-a\n");
  report::HostChain chain;
  ASSERT_EQ(report::GetHostList(&chain), 1);
  EXPECT_EQ(CallCount("GetPortAttributes"), 1u);
  EXPECT_EQ(readHosts, std::set<int>{0}) << "the reads went to the host of 127.0.0.2";
  EXPECT_EQ(CallCount("AddOOBAddressToLookupTable"), 1u);
}

TEST_F(Generation, ACimLineWithoutAPortRegisters5988AndReads23333) {
  OneRemoteHost("127.0.0.4", "cim-a").Play();
  std::vector<uint32_t> ports;
  Current().HandleCimHostEntry = [&](CIMCredentials* entry, uint32_t) {
    ports.push_back(entry->PortNumber);
    return kStatusOk;
  };
  HostFile(hostfiles::kCimHostFileName, "127.0.0.4\n");
  report::HostChain chain;
  ASSERT_EQ(report::GetHostList(&chain), 1);
  EXPECT_EQ(ports, std::vector<uint32_t>{5988});
  EXPECT_EQ(chain[0]->IsCimHost, 1u);
  EXPECT_EQ(chain[0]->PortNumber, "23333");
}

// The local-only library's report: the host files' IPv4 and CIM lines are
// listed without adapters, nothing is registered, and of the local boards
// only their own ports are taken.
TEST_F(Generation, ThisHostOnlyListsFileHostsWithoutAdapters) {
  Install(report::ReportReach::ThisHostOnly);
  Lab lab;
  LabBoard board;
  board.function.id = Id(0x10, 0x20);
  board.function.hostName = "local";
  LabFunction inBand;
  inBand.id = Id(0x10, 0x30);
  inBand.hostName = "fabric-peer";
  board.discovered = {inBand};
  lab.boards.push_back(board);
  lab.Play();
  HostFile(hostfiles::kHostListFileName,
           "10.0.0.7                                        # seven\n"
           "[fe80::1] : 23333                               # bracketed\n"
           "fe80::1                                         # bare\n"
           "10.0.0.8 : 4000 # eight\n");
  HostFile(hostfiles::kCimHostFileName, "10.0.0.9,5989,root,,root/cimv2,cim-a\n");
  report::HostChain chain;
  ASSERT_EQ(report::GetHostList(&chain), 4);
  EXPECT_EQ(Names(chain), (std::vector<std::string>{"seven", "eight", "cim-a", "local"}));
  const std::vector<std::pair<std::string, std::string>> addresses = {{"10.0.0.7", "23333"}, {"10.0.0.8", "4000"},
                                                                      {"10.0.0.9", "5989"}};
  for (size_t i = 0; i < addresses.size(); ++i) {
    EXPECT_TRUE(chain[i]->adapters.empty()) << i;
    EXPECT_EQ(chain[i]->IPAddress, addresses[i].first);
    EXPECT_EQ(chain[i]->PortNumber, addresses[i].second);
  }
  ASSERT_EQ(chain[3]->adapters.size(), 1u);
  EXPECT_EQ(chain[3]->adapters[0]->fcPorts.size(), 1u);
  for (const char* call : {"HandleCimHostEntry", "GetAllNodeAddr", "GetDiscoveredAdapterInfoV3",
                           "RemoteOOBHostAddrV2", "RemoteCimHostAddrV2"})
    EXPECT_EQ(CallCount(call), 0u) << call;
  EXPECT_EQ(CallCount("GetKeyManagerVersion"), 4u);  // each host collected once
}

TEST_F(Generation, IscsiFunctionsDifferingInTheSeventhByteAreTwoLogicalHbas) {
  Lab lab;
  LabBoard b;
  b.function.id = {0x00, 0x1F, 0x2B, 0x01, 0x02, 0x03, 0x00, 0x00};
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
  EXPECT_EQ(a.iscsiPorts[0].LogicalHbas[1].MACAddress, "00-1F-2B-01-02-03-01-00");
}

// One converged adapter's functions in the order its host lists them, and
// the records the report makes of them: each storage kind's ports are a
// record of that kind (an iSCSI function beside FCoE functions is an iSCSI
// port, not a NIC function of the FCoE port), a NIC function hangs on the
// port of its number, and the adapter counts once. A record reads as its
// kind, its ports and the NIC functions hung on them.
struct FunctionOrder {
  const char* name;
  std::vector<std::pair<uint32_t, int16_t>> functions;  // flags, port
  std::vector<std::string> records;
};

constexpr uint32_t kIscsiFunction = RM_INFO_FLAG_CONVERGED | RM_INFO_FLAG_ISCSI;
constexpr uint32_t kFcoeFunction = RM_INFO_FLAG_CONVERGED | RM_INFO_FLAG_FCOE;
constexpr uint32_t kNicFunction = RM_INFO_FLAG_CONVERGED | RM_INFO_FLAG_NIC;

const FunctionOrder kFunctionOrders[] = {
    {"FcoeThenIscsi", {{kFcoeFunction, 0}, {kFcoeFunction, 1}, {kIscsiFunction, 0}, {kIscsiFunction, 1}},
     {"fcoe 2+0", "iscsi 2+0"}},
    {"IscsiThenFcoe", {{kIscsiFunction, 0}, {kFcoeFunction, 0}}, {"iscsi 1+0", "fcoe 1+0"}},
    {"NicThenIscsi", {{kNicFunction, 0}, {kIscsiFunction, 0}}, {"nic 1+0", "iscsi 1+0"}},
    {"FcoeThenNic", {{kFcoeFunction, 0}, {kNicFunction, 0}}, {"fcoe 1+1"}},
    {"IscsiNicFcoe", {{kIscsiFunction, 0}, {kNicFunction, 0}, {kFcoeFunction, 0}}, {"iscsi 1+1", "fcoe 1+0"}},
};

std::string Shape(const report::AdapterRecord& a) {
  const char* kind = a.IsIscsiAdapter ? "iscsi" : a.IsNicAdapter ? "nic" : a.IsFcoeAdapter ? "fcoe" : "fc";
  size_t hung = 0;
  for (const auto& p : a.iscsiPorts) hung += p.NicFunctions.size();
  for (const auto& p : a.fcoePorts) hung += p.NicFunctions.size();
  return std::string(kind) + " " + std::to_string(a.PortCount) + "+" + std::to_string(hung);
}

TEST_F(Generation, EachStorageKindOfAnAdapterIsARecordOfItsOwn) {
  for (const FunctionOrder& row : kFunctionOrders) {
    for (const bool onAgent : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (onAgent ? " on an agent's host" : " here"));
      Current() = Script{};
      Install();
      Lab lab;
      std::vector<LabFunction> functions;
      for (size_t i = 0; i < row.functions.size(); ++i) {
        LabFunction f;
        f.id = {0x00, 0x1F, 0x2B, 0x01, static_cast<uint8_t>(row.functions[i].second), static_cast<uint8_t>(i), 0, 0};
        f.flags = row.functions[i].first;
        f.port = row.functions[i].second;
        functions.push_back(f);
      }
      if (onAgent) {
        lab.hosts.push_back({"127.0.0.2", true, functions});
        HostFile(hostfiles::kHostListFileName, "127.0.0.2 # lab-host\n");
      } else {
        std::filesystem::remove(folder_ / hostfiles::kHostListFileName);
        for (const LabFunction& f : functions) lab.boards.push_back({f, {}});
      }
      lab.Play();
      report::HostChain chain;
      ASSERT_EQ(report::GetHostList(&chain), 1);
      std::vector<std::string> records;
      for (const auto& a : chain[0]->adapters) records.push_back(Shape(*a));
      EXPECT_EQ(records, row.records);
      // The host counts the records it lists.
      EXPECT_EQ(chain[0]->AdapterCount(), static_cast<int32_t>(row.records.size()));
    }
  }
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
  HostFile(hostfiles::kHostListFileName, file);
  report::HostChain chain;
  EXPECT_EQ(report::GetHostList(&chain), 25);
  EXPECT_TRUE(tenMet);
  EXPECT_EQ(workers.size(), 10u);
  EXPECT_EQ(CallCount("GetKeyManagerVersion"), 25u);
  EXPECT_EQ(collected.size(), 25u);
  EXPECT_EQ(report::GetReportHostCount(), 0u);  // cleared when the workers end
}

// A host that takes five seconds to answer: the report waits for its worker
// without sleeping, so it ends when the host's answer does (on a fake clock a
// poll would spin; on a real one it would add its period to every report).
TEST_F(Generation, TheWorkersAreAwaitedWithoutSleeping) {
  constexpr uint32_t kHostMs = 5000;
  OneRemoteHost("127.0.0.5", "slow-a").Play();
  plat::FakeClock fake(plat::FakeClock::Mode::AutoAdvance);
  plat::ScopedClock scoped(fake);
  Current().GetKeyManagerVersion = [&](RM_HostAddr, HBA_WWN, void*) {
    std::mutex m;
    std::condition_variable never;
    std::unique_lock<std::mutex> g(m);
    plat::waitFor(never, g, kHostMs, [] { return false; });
    return kStatusNotSupported;
  };
  HostFile(hostfiles::kHostListFileName, "127.0.0.5 # slow-a\n");
  const uint64_t before = fake.tickMs();
  report::HostChain chain;
  ASSERT_EQ(report::GetHostList(&chain), 1);
  EXPECT_EQ(CallCount("GetKeyManagerVersion"), 1u);
  EXPECT_EQ(fake.sleptMs(), 0u);
  // The clock moves by the host's answer, and by nothing a poll would add.
  // The pool's stop joins each worker with a timed wait, which on this clock
  // jumps to its deadline when the worker is still on its way out, so whole
  // join time-outs may come on top.
  const uint64_t took = fake.tickMs() - before;
  ASSERT_GE(took, kHostMs);
  EXPECT_EQ((took - kHostMs) % core::kThreadStopTimeoutMs, 0u) << took;
}

// A lab of one board per function, all of host "local".
Lab LocalBoards(int count) {
  Lab lab;
  for (int i = 0; i < count; ++i) {
    LabBoard b;
    b.function.id = Id(0x10, static_cast<uint8_t>(i));
    b.function.hostName = "local";
    lab.boards.push_back(b);
  }
  return lab;
}

std::string Report(const std::string& name, uint8_t format) {
  const auto path = OutFile(name);
  EXPECT_EQ(report::GenerateSANReportFile(path.c_str(), format), 0u);
  if (format == report::kReportFormatXml) {
    EXPECT_EQ(Shell("xmllint --noout --relaxng " + SourceFile("SanReport.rng") + " " + path.string()), 0) << path;
  }
  return Slurp(path);
}

// Twenty hosts that take a connection and never answer: they are reached
// ten at a time, so the report waits out two time-outs, not twenty, and
// leaves them out as unreachable.
// Silent hosts (they take the connection and never answer) are reached
// all at once, up to the fleet the discovery engine serves: the reach
// costs one time-out whatever their number. The clock moves only once
// every host waits on it; a run that reaches fewer at a time fails, and is
// moved along to its end.
TEST_F(Generation, SilentHostsCostOneTimeOutTogether) {
  constexpr uint64_t kTimeOutMs = 30000;
  constexpr size_t kHosts = 60;
  Lab lab;
  std::string file;
  for (size_t i = 0; i < kHosts; ++i) {
    const std::string address = "127.0.3." + std::to_string(i + 1);
    lab.hosts.push_back({address, true, {}});
    file += address + " # silent" + std::to_string(i) + "\n";
  }
  lab.Play();
  plat::FakeClock fake(plat::FakeClock::Mode::Manual);
  plat::ScopedClock scoped(fake);
  Current().GetAllNodeAddr = [](RM_HostAddr, RM_NodeAddrList*) {
    std::mutex m;
    std::condition_variable never;
    std::unique_lock<std::mutex> g(m);
    plat::waitFor(never, g, kTimeOutMs, [] { return false; });
    return kStatusRemoteNotResponding;
  };
  HostFile(hostfiles::kHostListFileName, file);
  const uint64_t start = fake.tickMs();
  std::atomic<bool> done{false};
  int32_t count = -1;
  std::thread run([&] {
    report::HostChain chain;
    count = report::GetHostList(&chain);
    done = true;
  });
  bool allAtOnce = true;
  while (!done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<uint64_t> pending;
    for (;;) {
      const uint64_t now = fake.tickMs();
      pending.clear();
      for (const uint64_t d : fake.waitDeadlines())
        if (d > now) pending.push_back(d);
      if (done || pending.size() >= kHosts || std::chrono::steady_clock::now() > limit) break;
      std::this_thread::yield();
    }
    if (done) break;
    if (pending.size() < kHosts) allAtOnce = false;
    if (!pending.empty()) fake.advance(*std::max_element(pending.begin(), pending.end()) - fake.tickMs());
  }
  run.join();
  EXPECT_TRUE(allAtOnce);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(CallCount("GetAllNodeAddr"), kHosts);
  EXPECT_EQ(fake.tickMs() - start, kTimeOutMs);
}

// A host is known by its address, this host by its own ports, never by a
// name: a line without a name whose agent gives this host's computer name
// is another host under its address (this host keeps its own record), two
// hosts of one name are two hosts, an IPv4-mapped IPv6 address is the IPv4
// address, and a line that reaches this host's own ports is this host.
// Each host shows as "name@address: its ports".
TEST_F(Generation, HostsAreKnownByTheirAddressesAndThisHostByItsOwnPorts) {
  LabFunction local;
  local.id = Id(0x40, 1);
  local.hostName = "KVTHOST";
  auto function = [](uint8_t id, const std::string& name) {
    LabFunction f;
    f.id = Id(0x41, id);
    f.hostName = name;
    f.serial = "SER" + std::to_string(id);
    return f;
  };
  const std::string localPort = "40:00:00:1F:2B:10:20:01";
  auto port = [](uint8_t id) { return "41:00:00:1F:2B:10:20:0" + std::to_string(id); };
  struct Row {
    const char* what;
    std::vector<LabHost> hosts;
    std::string file;
    std::vector<std::string> chain;
  };
  const Row rows[] = {
      {"an agent that gives this host's name", {{"127.0.0.5", true, {function(1, "KVTHOST")}}}, "127.0.0.5\n",
       {"KVTHOST@127.0.0.5: " + port(1), "KVTHOST@: " + localPort}},
      {"two hosts of one name",
       {{"127.0.0.21", true, {function(1, "SAME")}}, {"127.0.0.24", true, {function(2, "SAME")}}},
       "127.0.0.21 # SAME\n127.0.0.24 # SAME\n",
       {"SAME@127.0.0.21: " + port(1), "SAME@127.0.0.24: " + port(2), "KVTHOST@: " + localPort}},
      // The lab answers each text as a host of its own, as two addresses
      // would: only the reading of the mapped text makes them one.
      {"an IPv4-mapped IPv6 address",
       {{"127.0.0.104", true, {function(1, "agent-104")}}, {"::ffff:127.0.0.104", true, {function(1, "agent-104")}}},
       "127.0.0.104\n::ffff:127.0.0.104\n", {"agent-104@127.0.0.104: " + port(1), "KVTHOST@: " + localPort}},
      {"a line that reaches this host", {{"127.0.0.6", true, {local}}}, "127.0.0.6 # elsewhere\n",
       {"KVTHOST@: " + localPort}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Current() = Script{};
    Install();
    Lab lab;
    lab.boards.push_back({local, {}});
    lab.hosts = r.hosts;
    lab.Play();
    HostFile(hostfiles::kHostListFileName, r.file);
    report::HostChain chain;
    report::GetHostList(&chain);
    std::vector<std::string> shown;
    for (const auto& host : chain) {
      std::string line = host->HostName.str() + "@" + host->IPAddress.str() + ":";
      for (const auto& adapter : host->adapters)
        for (const auto& fc : adapter->fcPorts) line += " " + fc.PortWWN.str();
      shown.push_back(line);
    }
    EXPECT_EQ(shown, r.chain);
  }
}

// Lines without a name are hosts each, named as their agents name
// themselves; one host under three names (one address) is one host, its
// ports counted once.
TEST_F(Generation, EachAddressIsOneHostNamedByItsLineOrItsAgent) {
  Lab lab;
  for (uint8_t i = 0; i < 3; ++i) {
    LabFunction f;
    f.id = Id(0x30, i);
    f.hostName = "agent-" + std::to_string(i);
    f.serial = "SER" + std::to_string(i);
    lab.hosts.push_back({"127.0.0.2" + std::to_string(i + 1), true, {f}});
  }
  LabFunction f;
  f.id = Id(0x31, 1);
  f.hostName = "multi";
  lab.hosts.push_back({"127.0.0.30", true, {f}});
  lab.Play();
  HostFile(hostfiles::kHostListFileName,
           "127.0.0.22\n127.0.0.21\n127.0.0.23\n"
           "127.0.0.30 # one\n127.0.0.30 # two\n127.0.0.30 : 23333 # three\n");
  const uint32_t mode = core::RmIniSettings.LOG_MODE.exchange(0x2);
  const std::string csv = Report("addresses.csv", 0);
  core::RmIniSettings.LOG_MODE.store(mode);
  report::HostChain chain;
  ASSERT_EQ(report::GetHostList(&chain), 4);
  EXPECT_EQ(Names(chain), (std::vector<std::string>{"agent-1", "agent-0", "agent-2", "one"}));
  for (const auto& host : chain) EXPECT_EQ(host->adapters.size(), 1u) << host->HostName.str();
  EXPECT_NE(csv.find("\n,\"DiscoveryInformation\"\n,,\"NumberOfHosts\",\"NumberOfFabrics\",\"NumberOfAdapters\","
                     "\"NumberOfAdapterPorts\",\"NumberOfTargetPorts\"\n,,\"4\",\"1\",\"4\",\"4\",\"0\"\n"),
            std::string::npos)
      << csv.substr(0, 600);
  const std::string log = Slurp(folder_ / "reporting.log");
  for (const char* name : {"two", "three"})
    EXPECT_NE(log.find(std::string("GetHostList(): host 127.0.0.30 listed again as ") + name + ": passed over"),
              std::string::npos)
        << log;
}

// Host file lines whose address and port make no management address: the
// all-zero address would be this host, its ports counted again under the
// line's name (or, without one, joined to this host's record twice). Such
// a line is not reached: traced and left out, nothing asked of it.
TEST_F(Generation, ALineWithoutAManagementAddressIsNotThisHostAgain) {
  LabBoard board;
  board.function.id = Id(0x10, 0x20);
  board.function.hostName = "local";
  Lab lab;
  lab.boards.push_back(board);
  lab.Play();
  HostFile(hostfiles::kHostListFileName, "10.0.0.300 # ghost\nfe80::1:g      \n");
  HostFile(hostfiles::kCimHostFileName, "10.0.0.302,5988,root,,root/cimv2,cim-ghost\n");
  Current().HandleCimHostEntry = [](CIMCredentials*, uint32_t) { return kStatusOk; };
  const uint32_t mode = core::RmIniSettings.LOG_MODE.exchange(0x2);
  const std::string csv = Report("unaddressed.csv", 0);
  core::RmIniSettings.LOG_MODE.store(mode);
  EXPECT_NE(csv.find("\n,,\"1\",\"1\",\"1\",\"1\",\"0\"\n"), std::string::npos) << csv.substr(0, 600);
  report::HostChain chain;
  ASSERT_EQ(report::GetHostList(&chain), 1);
  EXPECT_EQ(Names(chain), std::vector<std::string>{"local"});
  ASSERT_EQ(chain[0]->adapters.size(), 1u);
  EXPECT_EQ(chain[0]->adapters[0]->fcPorts.size(), 1u);
  EXPECT_EQ(CallCount("GetAllNodeAddr"), 0u);
  const std::string log = Slurp(folder_ / "reporting.log");
  for (const char* line : {"GetHostList(): host 10.0.0.300 port 0 makes no host address: passed over\n",
                           "GetHostList(): host fe80::1:g port 0 makes no host address: passed over\n",
                           "GetHostList(): host 10.0.0.302 port 5988 makes no host address: passed over\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << log;
}

// A line of megabytes in either file is passed over whole, however its
// start reads; the hosts around it are reported.
TEST_F(Generation, AHugeHostFileLineIsPassedOver) {
  Lab lab = OneRemoteHost("127.0.0.2", "agent-a");
  for (const char* address : {"127.0.0.4", "127.0.0.9"}) {
    LabFunction f;
    f.id = Id(0x10, static_cast<uint8_t>(lab.hosts.size() + 1));
    f.hostName = address;
    lab.hosts.push_back({address, true, {f}});
  }
  lab.Play();
  const std::string junk(size_t{4} << 20, 'x');
  HostFile(hostfiles::kHostListFileName, "127.0.0.9 # " + junk + "\n127.0.0.2 # agent-a\n");
  HostFile(hostfiles::kCimHostFileName, "127.0.0.9,5988,root,,root/cimv2," + junk + "\n127.0.0.4,5988,root,,root/cimv2,cim-b\n");
  report::HostChain chain;
  ASSERT_EQ(report::GetHostList(&chain), 2);
  EXPECT_EQ(Names(chain), (std::vector<std::string>{"agent-a", "cim-b"}));
}

TEST_F(Generation, AnAllocationFailureLeavesOneStepOutAndTheReportIsWritten) {
  LocalBoards(2).Play();
  Current().GetPortAttributes = [](RM_HostAddr, HBA_WWN wwn, RM_AttributeList*, uint32_t*) -> RM_STATUS {
    if (wwn.wwn[7] == 0) throw std::bad_alloc();
    return kStatusNotSupported;
  };
  const std::string xml = Report("oom.xml", report::kReportFormatXml);
  // The first port keeps what was read before the failure; the second is whole.
  EXPECT_EQ(Occurrences(xml, "<Port PortWWN="), 2u);
  EXPECT_NE(xml.find("<Port PortWWN=\"10:00:00:1F:2B:10:20:00\">\n<Attributes PortWWN=\"10:00:00:1F:2B:10:20:00\" NodeWWN=\"\""),
            std::string::npos) << xml;
  EXPECT_EQ(Occurrences(xml, "<Statistics/>"), 1u);
  EXPECT_EQ(Occurrences(xml, "<Statistics TxFrames=\"n/a\""), 1u);
}

TEST_F(Generation, ASecondReportWaitsForTheFirstAndBothAreWhole) {
  LocalBoards(1).Play();
  std::string a, b;
  std::thread first([&] { a = Report("first.xml", report::kReportFormatXml); });
  std::thread second([&] { b = Report("second.xml", report::kReportFormatXml); });
  first.join();
  second.join();
  EXPECT_EQ(a, b);
  EXPECT_EQ(Occurrences(a, "<Port PortWWN="), 1u);
  // Each report's calls come together: its two board lists, then its host.
  std::vector<std::string> order;
  for (const auto& c : Calls())
    if (c == "GetAllLocalHBAInstances" || c == "GetKeyManagerVersion") order.push_back(c);
  const std::vector<std::string> one = {"GetAllLocalHBAInstances", "GetAllLocalHBAInstances", "GetKeyManagerVersion"};
  std::vector<std::string> twice = one;
  twice.insert(twice.end(), one.begin(), one.end());
  EXPECT_EQ(order, twice);
}

TEST_F(Generation, TheCimPasswordNeverReachesTheReportLog) {
  OneRemoteHost("127.0.0.4", "lab-host").Play();
  Current().HandleCimHostEntry = [](CIMCredentials* entry, uint32_t) {
    EXPECT_STREQ(entry->Password, "s3cret-Pw");
    return kStatusOk;
  };
  char scrambled[16] = {};
  core::ScramblePassword("s3cret-Pw", 9, scrambled);
  HostFile(hostfiles::kCimHostFileName, std::string("127.0.0.4,5988,root,") + scrambled + ",root/cimv2,cim-a\n");
  const uint32_t mode = core::RmIniSettings.LOG_MODE.exchange(0x2);
  Report("logged.xml", report::kReportFormatXml);
  core::RmIniSettings.LOG_MODE.store(mode);
  const std::string log = Slurp(folder_ / "reporting.log");
  EXPECT_NE(log.find("GetHostList():"), std::string::npos);
  EXPECT_NE(log.find("NewParseCimHostEntry() : "), std::string::npos);
  EXPECT_EQ(log.find("s3cret"), std::string::npos);
  EXPECT_EQ(log.find(scrambled), std::string::npos);
}

// A converged CIM host: the server attributes are asked at each port, so
// its NIC function (collected last) gives the host the NIC system
// attributes its CIM route chooses for it; never an all-zero port. The
// collectors trace each step in the report log.
TEST_F(Generation, ACimHostsNicFunctionGivesItsSystemAttributes) {
  Lab lab;
  LabFunction fc;
  fc.id = Id(0x10, 1);
  fc.hostName = "cim-c";
  LabFunction nic = fc;
  nic.id = {0x00, 0x1F, 0x2B, 0x0C, 0x0D, 0x0E, 0x00, 0x00};
  nic.serial = "SER2";
  nic.flags = RM_INFO_FLAG_CONVERGED | RM_INFO_FLAG_NIC;
  lab.hosts.push_back({"127.0.0.4", true, {fc, nic}});
  lab.Play();
  Current().HandleCimHostEntry = [](CIMCredentials*, uint32_t) { return kStatusOk; };
  std::vector<std::array<uint8_t, 8>> asked;
  Current().GetServerAttributes = [&](RM_HostAddr, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
    asked.push_back(std::to_array(wwn.wwn));
    const bool isNic = std::equal(nic.id.begin(), nic.id.end(), wwn.wwn);
    memset(list, 0, *size);
    uint32_t count = 0;
    uint16_t used = 4;
    auto* where = reinterpret_cast<uint8_t*>(list) + 4;
    const uint16_t cap = core::AttributeCapacity(*size);
    where = core::PutAttributeString(&count, where, 0x104, isNic ? "nic-provider 3.1" : "fc-provider 2.0", &used, cap);
    core::PutAttributeString(&count, where, 0x108, isNic ? "nic-os" : "fc-os", &used, cap);
    list->NumberOfEntries = count;
    return kStatusOk;
  };
  HostFile(hostfiles::kCimHostFileName, "127.0.0.4,5988,root,,root/cimv2,cim-c\n");
  const uint32_t mode = core::RmIniSettings.LOG_MODE.exchange(0x2);
  const std::string xml = Report("converged-cim.xml", report::kReportFormatXml);
  core::RmIniSettings.LOG_MODE.store(mode);
  EXPECT_NE(xml.find("CIMProviderVersion=\"nic-provider 3.1\" OperatingSystem=\"nic-os\""), std::string::npos)
      << xml.substr(0, 2000);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], fc.id);
  EXPECT_EQ(asked[1], nic.id);
  const std::string log = Slurp(folder_ / "reporting.log");
  for (const char* line : {"HBAINFO_GetServerAttributes(): for host cim-c\n", "GetPortDetails(): for host cim-c\n",
                           "HBAINFO_GetDriverParams(): for host cim-c\n",
                           "HBAINFO_GetWakeupParameters(): for host cim-c \n"})
    EXPECT_NE(log.find(std::string(") ") + line), std::string::npos) << line << log;
}

// Without a file name the report goes to standard output, and the text
// ends with its last line: the document with its root's end tag, the flat
// tables with the last section's last row.
TEST_F(Generation, OnStandardOutputTheReportEndsWithItsLastLine) {
  LocalBoards(1).Play();
  auto console = [](uint8_t format) {
    const auto path = OutFile("console.out");
    std::fflush(stdout);
    const int saved = dup(fileno(stdout));
    const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, fileno(stdout));
    close(out);
    EXPECT_EQ(report::GenerateSANReportFile(nullptr, format), 0u);
    std::fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
    return Slurp(path);
  };
  const std::string xml = console(report::kReportFormatXml);
  ASSERT_GE(xml.size(), 9u);
  EXPECT_EQ(xml.substr(xml.size() - 9), "</Hosts>\n");
  const std::string csv = console(0);
  const std::string last = "\n,,\"Host\",\"SerialNumber\",\"MACAddress\",\"FunctionNumber\",\"FunctionType\",\"Linkstate\","
                           "\"LPVID\",\"MaximumBandwidth\",\"MinimumBandwidth\"\n";
  ASSERT_GE(csv.size(), last.size());
  EXPECT_EQ(csv.substr(csv.size() - last.size()), last);
}

// A host's name goes into the report log with its control characters
// escaped: a line feed in it cannot make a line of its own.
TEST_F(Generation, AHostNameCannotBreakAReportLogLine) {
  OneRemoteHost("127.0.0.2", "evil\n(00:00:00.000) forged").Play();
  HostFile(hostfiles::kHostListFileName, "127.0.0.2\n");
  const uint32_t mode = core::RmIniSettings.LOG_MODE.exchange(0x2);
  Report("evil.xml", report::kReportFormatXml);
  core::RmIniSettings.LOG_MODE.store(mode);
  const std::string log = Slurp(folder_ / "reporting.log");
  EXPECT_NE(log.find("GetAdapterDetails(): for host evil\\x0A(00:00:00.000) forge\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("\n(00:00:00.000) forged"), std::string::npos) << log;
}

TEST_F(Generation, EightAgentsOfOneHundredFiftyPortsEach) {
  Lab lab;
  std::string file;
  for (int h = 0; h < 8; ++h) {
    LabHost host{"127.0.2." + std::to_string(h + 1), true, {}};
    for (int p = 0; p < 150; ++p) {
      LabFunction f;
      f.id = Id(static_cast<uint8_t>(0x20 + h), static_cast<uint8_t>(p));
      f.hostName = "agent" + std::to_string(h);
      host.nodes.push_back(f);
    }
    lab.hosts.push_back(host);
    file += host.address + " # agent" + std::to_string(h) + "\n";
  }
  lab.Play();
  HostFile(hostfiles::kHostListFileName, file);
  EXPECT_EQ(Occurrences(Report("scale.xml", report::kReportFormatXml), "<Port PortWWN="), 1200u);
  const std::string csv = Report("scale.csv", 0);
  const size_t ports = csv.find("\n,\"PortInformation\"\n"), stats = csv.find("\n,\"PortStatistics\"\n");
  ASSERT_NE(ports, std::string::npos);
  EXPECT_EQ(Occurrences(csv.substr(ports, stats - ports), "\n,,\"agent"), 1200u);
}

TEST_F(Generation, ALocalPortWithElevenHundredTargets) {
  LocalBoards(1).Play();
  Current().GetFcpTargetMapping = [](RM_HostAddr, HBA_WWN, RM_TargetMappingList* list) -> RM_STATUS {
    constexpr uint32_t kTargets = 1100;
    if (list->NumberOfEntries < kTargets) {
      list->NumberOfEntries = kTargets;
      return kStatusMoreData;
    }
    list->NumberOfEntries = kTargets;
    for (uint32_t i = 0; i < kTargets; ++i) {
      RM_TargetMappingEntry& e = list->Entry[i];
      memset(&e, 0, sizeof e);
      e.FcpId.nFcpId = 0x10000 + i;
      e.FcpId.PortWWN.wwn[0] = 0x50;
      e.FcpId.PortWWN.wwn[6] = static_cast<uint8_t>(i >> 8);
      e.FcpId.PortWWN.wwn[7] = static_cast<uint8_t>(i);
    }
    return kStatusOk;
  };
  EXPECT_EQ(Occurrences(Report("targets.xml", report::kReportFormatXml), "<TargetId PortWWN="), 1100u);
  const std::string csv = Report("targets.csv", 0);
  const size_t from = csv.find("\n,\"TargetInformation\"\n"), to = csv.find("\n,\"LUNInformation\"\n");
  EXPECT_EQ(Occurrences(csv.substr(from, to - from), "\n,,\"local\""), 1100u);
  EXPECT_NE(csv.find(",\"NumberOfTargetPorts\"\n,,\"1\",\"1\",\"1\",\"1\",\"1100\"\n"), std::string::npos);
}

TEST(ReportProgress, TheCountIsReadModulo256) {
  report::ProgressAdd(300);
  EXPECT_EQ(report::GetReportHostCount(), 44u);
  report::ProgressSubtract(300);
  EXPECT_EQ(report::GetReportHostCount(), 0u);
}

}  // namespace
