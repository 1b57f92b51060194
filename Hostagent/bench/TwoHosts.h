// Two hosts on one machine for the speed benchmarks: this process in a
// system root of its own with the default lab, and an agent on 127.0.0.2 in
// another root (its own computer name and a lab with other port names),
// running until the object ends. libMgmtcore is loaded only once the
// client's root is in place: the driver library starts work when it is
// loaded, and that work must not touch the user's root.
#pragma once
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackPair.h"
#include "mgmtcore/rm_api.h"
#include "plat/host.h"
#include "plat/paths.h"
#include "plat/process.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "plat/service.h"
#include "simhw/Lab.h"

namespace kvtbench {

namespace fs = std::filesystem;
namespace reg = plat::reg;

inline constexpr const char* kAgentAddress = "127.0.0.2";

inline fs::path stage() { return plat::executablePath().parent_path().parent_path() / "stage"; }

inline std::string readText(const fs::path& file) {
  std::string out;
  if (std::FILE* f = std::fopen(file.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

// A port nothing listens on at the agent's address.
inline uint16_t freePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  inet_pton(AF_INET, kAgentAddress, &sa.sin_addr);
  socklen_t len = sizeof sa;
  uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
    port = ntohs(sa.sin_port);
  close(fd);
  return port;
}

inline void runKvtroot(const fs::path& root, std::vector<std::string> args) {
  args.insert(args.begin(), (stage() / "kvtroot").string());
  plat::SpawnOptions options;
  options.extraEnv[plat::kSystemRootEnv] = root.string();
  options.stdoutPath = (root / "kvtroot.out").string();
  options.stderrToStdout = true;
  const int pid = plat::spawnProcess(args, options);
  int code = -1;
  if (pid <= 0 || !plat::waitProcess(pid, 60000, &code) || code != 0)
    throw std::runtime_error("kvtroot " + args[1] + " failed: " + readText(root / "kvtroot.out"));
}

// The default lab with port and node names of another host.
inline simhw::Lab agentLab() {
  simhw::Lab lab = simhw::defaultLab();
  for (auto& a : lab.adapters)
    for (auto& p : a.ports)
      for (auto& f : p.functions) {
        f.fc.wwpn[5] ^= 0x80;
        f.fc.wwnn[5] ^= 0x80;
        f.mac[3] ^= 0x80;
      }
  lab.name = "agent";
  return lab;
}

inline HBA_WWN firstPort(const simhw::Lab& lab) {
  HBA_WWN wwn{};
  for (const auto& a : lab.adapters)
    for (const auto& p : a.ports)
      for (const auto& f : p.functions)
        if (f.kind == simhw::FunctionKind::Fc) {
          std::copy(f.fc.wwpn.begin(), f.fc.wwpn.end(), wwn.wwn);
          return wwn;
        }
  return wwn;
}

// The library's operations this program calls, from the library loaded at
// run time.
struct Library {
  decltype(&RM_InitLib) init = nullptr;
  decltype(&RM_ExitLib) exit = nullptr;
  decltype(&RM_RemoteOOBHostAddrV2) remoteAddress = nullptr;
  decltype(&RM_AddOOBAddressToLookupTable) addAddress = nullptr;
  decltype(&RM_GetHBAAttributes) hbaAttributes = nullptr;
  decltype(&RM_SendHBAFileA) sendFile = nullptr;
  decltype(&RM_GetDumpFile) getDumpFile = nullptr;
  decltype(&RM_GetFcpTargetMapping) targetMapping = nullptr;
  void* handle = nullptr;

  void load() {
    handle = dlopen((stage() / "Common" / "libMgmtcore.so").c_str(), RTLD_NOW);
    if (!handle) throw std::runtime_error(std::string("cannot load libMgmtcore: ") + dlerror());
    bind(init, "RM_InitLib");
    bind(exit, "RM_ExitLib");
    bind(remoteAddress, "RM_RemoteOOBHostAddrV2");
    bind(addAddress, "RM_AddOOBAddressToLookupTable");
    bind(hbaAttributes, "RM_GetHBAAttributes");
    bind(sendFile, "RM_SendHBAFileA");
    bind(getDumpFile, "RM_GetDumpFile");
    bind(targetMapping, "RM_GetFcpTargetMapping");
  }
  template <typename Fn>
  void bind(Fn& fn, const char* name) {
    fn = reinterpret_cast<Fn>(dlsym(handle, name));
    if (!fn) throw std::runtime_error(std::string("no ") + name + " in libMgmtcore");
  }
};

// This process in a root of its own with the default lab, an agent host in
// another (its lab 'agentHostLab'); the agent running until the object ends.
class TwoHosts {
 public:
  explicit TwoHosts(const simhw::Lab& agentHostLab = agentLab()) {
    char pattern[] = "/tmp/kvt-bench-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("no temporary folder");
    base_ = pattern;
    const fs::path client = base_ / "client", agent = base_ / "agent";
    agent_ = agent;
    fs::create_directories(client);
    fs::create_directories(agent);

    runKvtroot(client, {"setup"});
    port_ = freePort();
    plat::setSystemRoot(agent);
    const fs::path labFile = agent / "agent-lab.json";
    simhw::saveLabFile(agentHostLab, labFile.string());
    runKvtroot(agent, {"setup", "--name", "BENCHAGENT", "--lab", labFile.string()});
    remoteWwn_ = firstPort(simhw::loadLabFile(labFile.string()));
    // The agent takes remote requests on its own address.
    reg::setDword(reg::Hive::LocalMachine, plat::kProductKey, "ProcRmReqs", 1);
    reg::setDword(reg::Hive::LocalMachine, plat::kProductKey, "IpPort", port_);
    reg::setMultiString(reg::Hive::LocalMachine, plat::kHostFactsKey, "HostAddresses", {kAgentAddress});
    reg::setDword(reg::Hive::LocalMachine, plat::kHostFactsKey, "BindToHostAddress", 1);
    startAgent(agent);

    plat::setSystemRoot(client);
    setenv(plat::kSystemRootEnv, client.c_str(), 1);
    lib_.load();
    if (lib_.init() != 0) throw std::runtime_error("RM_InitLib failed");
    RM_HostAddrV2 address{};
    if (lib_.remoteAddress(kAgentAddress, port_, &address) != 0 || lib_.addAddress(&agentHost_, address) != 0)
      throw std::runtime_error("no address for the agent");
    localWwn_ = firstPort(simhw::loadLabFile((client / "simhw" / "lab.json").string()));
  }
  ~TwoHosts() {
    if (lib_.exit) lib_.exit();
    if (agentPid_ > 0) {
      kill(agentPid_, SIGINT);
      if (!plat::waitProcess(agentPid_, 10000, nullptr)) {
        plat::killProcess(agentPid_);
        plat::waitProcess(agentPid_, 5000, nullptr);
      }
    }
    // The interface service the agent started runs on, as a service does,
    // until its host stops it.
    plat::setSystemRoot(agent_);
    plat::svc::control("Korvat Management Interface Library v2", plat::svc::kControlStop);
    std::error_code ec;
    if (!std::getenv("KVT_KEEP_BENCH_ROOTS")) fs::remove_all(base_, ec);
  }

  // The attribute list of 'wwn' as host 'host' answers it.
  uint32_t ask(RM_HostAddr host, const HBA_WWN& wwn) {
    uint32_t size = sizeof buffer_;
    return lib_.hbaAttributes(host, wwn, reinterpret_cast<RM_AttributeList*>(buffer_), &size);
  }
  bool local() { return ask(RM_HostAddr{}, localWwn_) == 0; }
  bool remote() { return ask(agentHost_, remoteWwn_) == 0; }
  bool reject() { return ask(agentHost_, kUnknownWwn) != 0; }

  // The library's handle of another agent of this machine.
  RM_HostAddr addHost(const char* address, uint16_t port) {
    RM_HostAddrV2 v2{};
    RM_HostAddr host{};
    if (lib_.remoteAddress(address, port, &v2) != 0 || lib_.addAddress(&host, v2) != 0)
      throw std::runtime_error(std::string("no address for ") + address);
    return host;
  }
  // The target mapping of 'wwn' as 'host' answers it, into 'list' (its
  // first word the room in entries).
  uint32_t targetMapping(RM_HostAddr host, const HBA_WWN& wwn, std::vector<uint8_t>& list) {
    return lib_.targetMapping(host, wwn, reinterpret_cast<RM_TargetMappingList*>(list.data()));
  }
  RM_HostAddr agentHost() const { return agentHost_; }
  const HBA_WWN& agentPort() const { return remoteWwn_; }

  // Sends 'name' of this host's repository to the agent, which keeps it
  // under the same name in its own repository.
  uint32_t sendToAgent(const char* name) { return lib_.sendFile(agentHost_, remoteWwn_, name, name); }
  // Copies 'name' of the agent's dump folder into this host's dump folder.
  uint32_t fetchFromAgent(const char* name) { return lib_.getDumpFile(agentHost_, remoteWwn_, name); }
  // Where a file of a dump folder lives: the agent's ('agent') or this host's.
  fs::path dumpFile(const std::string& name, bool agent) const {
    plat::setSystemRoot(agent ? agent_ : base_ / "client");
    fs::path path = plat::hostPath(std::string(plat::kDefaultInstallFolder) + "Dump\\" + name);
    plat::setSystemRoot(base_ / "client");
    return path;
  }
  // Where a file of this host's repository lives.
  fs::path clientRepositoryFile(const std::string& name) const {
    return plat::hostPath(std::string(plat::kDefaultInstallFolder) + "Korvat Repository\\" + name);
  }

 private:
  static constexpr HBA_WWN kUnknownWwn{{0x10, 0x00, 0x00, 0x1f, 0x2b, 0x7f, 0x7f, 0x7f}};

  void startAgent(const fs::path& root) {
    const fs::path output = root / "hostagent.out";
    plat::SpawnOptions options;
    options.extraEnv[plat::kSystemRootEnv] = root.string();
    options.stdoutPath = output.string();
    options.stderrToStdout = true;
    agentPid_ = plat::spawnProcess({(stage() / "Hostagent").string(), "-debug"}, options);
    const std::string serving = "OOB started on port " + std::to_string(port_) + ", status=00000000";
    for (int waited = 0; waited < 20000; waited += 20) {
      if (readText(output).find(serving) != std::string::npos) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("the agent did not start: " + readText(output));
  }

  fs::path base_;
  fs::path agent_;
  uint16_t port_ = 0;
  int agentPid_ = 0;
  Library lib_;
  RM_HostAddr agentHost_{};
  HBA_WWN localWwn_{}, remoteWwn_{};
  alignas(4) uint8_t buffer_[16384];
};

// The body of a paired transfer benchmark: each iteration times one raw
// run of the exchanges, then one transfer; the medians are reported as
// raw_ms and '<kind>_ms', with ratio = transfer / raw and the number of
// exchanges a transfer makes. pair_ratio is the median of each transfer
// over the raw run just before it: the machine's cost of a wake-up drifts
// within a run, and a pair taken within a few milliseconds meets the same
// drift on both sides.
template <class Raw, class Transfer>
void RunPairedTransfer(benchmark::State& state, Raw raw, Transfer transfer, const std::string& kind,
                       size_t exchanges) {
  std::vector<double> rawUs, transferUs, pairRatios;
  for (auto _ : state) {
    if (!timedBlock(1, raw, rawUs) || !timedBlock(1, transfer, transferUs)) {
      state.SkipWithError("a transfer failed");
      break;
    }
    if (rawUs.back() > 0) pairRatios.push_back(transferUs.back() / rawUs.back());
  }
  const double r = median(rawUs), t = median(transferUs);
  state.counters["exchanges"] = static_cast<double>(exchanges);
  state.counters["raw_ms"] = r / 1000;
  state.counters[kind + "_ms"] = t / 1000;
  state.counters["ratio"] = r > 0 ? t / r : 0;
  state.counters["pair_ratio"] = median(pairRatios);
}

// The main program of a two-host benchmark: the hosts are set up once for
// every run and taken down before the program ends. 'ready' checks them
// before the runs (an empty text, or why they cannot run); 'hosts' points
// at them while the benchmarks run.
inline int runWithTwoHosts(int argc, char** argv, const char* program, TwoHosts*& hosts,
                           const std::function<std::string(TwoHosts&)>& ready,
                           const simhw::Lab& agentHostLab = agentLab()) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  try {
    TwoHosts both(agentHostLab);
    if (const std::string why = ready(both); !why.empty()) {
      std::fprintf(stderr, "%s: %s\n", program, why.c_str());
      return 1;
    }
    hosts = &both;
    benchmark::RunSpecifiedBenchmarks();
    hosts = nullptr;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program, e.what());
    return 1;
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace kvtbench
