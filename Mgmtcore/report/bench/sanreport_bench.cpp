// BM_SanReport: the report of 10 and 40 hosts of 250 Fibre Channel ports
// each (2,500 and 10,000 ports; 2 targets of 2 LUNs a port) over the
// scripted management operations, each format written to a file. The two
// sizes run in turns (blocks), so a drifting machine weighs on both alike.
// Counters: the median time per port of each size and their ratio, and the
// largest peak resident growth of a call over the file's size. Each call
// runs in a child process of its own (the peak reset first), so its growth
// is its own, not hidden in memory an earlier call freed but kept.
//
// BM_SilentHosts: the staged Portcmd exportsaninfo on a root of its own
// whose host list names 250 hosts on 127.0.5.1-250 that take the
// connection and never answer (this process listens for them), against the
// same with one such host; real time, the two runs in one block. Goal: the
// 250 hosts cost at most 1.5 times one time-out of the library (30 s).
// Counters: the seconds of each run, their ratio, and the 250 hosts' time
// over one time-out.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/ScriptedRm.h"
#include "plat/bytes.h"
#include "plat/paths.h"
#include "plat/process.h"
#include "plat/root.h"
#include "report/Generation.h"
#include "report/XmlReport.h"
#include "report/FlatTables.h"

namespace {

using namespace reporttest;

constexpr int kPortsPerHost = 250;
constexpr int kBlocks = 3;

long PeakKiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void Play(int hosts) {
  Current() = Script{};
  Install();
  LogCalls(false);
  // One board per host: its own port and the host's other ports seen in
  // band through it (no host files needed).
  Lab lab;
  for (int h = 0; h < hosts; ++h) {
    LabBoard board;
    for (int p = 0; p < kPortsPerHost; ++p) {
      LabFunction f;
      f.id = Id(static_cast<uint8_t>(0x20 + h), static_cast<uint8_t>(p));
      f.id[6] = static_cast<uint8_t>(p >> 8);
      f.hostName = "agent" + std::to_string(h);
      if (p == 0)
        board.function = f;
      else
        board.discovered.push_back(f);
    }
    lab.boards.push_back(board);
  }
  lab.Play();
  Current().GetFcpTargetMapping = [](RM_HostAddr, HBA_WWN wwn, RM_TargetMappingList* list) -> RM_STATUS {
    if (list->NumberOfEntries < 2) {
      list->NumberOfEntries = 2;
      return kStatusMoreData;
    }
    list->NumberOfEntries = 2;
    for (uint32_t i = 0; i < 2; ++i) {
      RM_TargetMappingEntry& e = list->Entry[i];
      memset(&e, 0, sizeof e);
      e.FcpId.nFcpId = 0x10000 + i;
      memcpy(e.FcpId.PortWWN.wwn, wwn.wwn, 8);
      e.FcpId.PortWWN.wwn[0] = static_cast<uint8_t>(0x50 + i);
    }
    return kStatusOk;
  };
  Current().ScsiReportLUNs = [](RM_HostAddr, HBA_WWN, HBA_WWN, void* data, uint32_t size, void*, uint32_t) -> RM_STATUS {
    auto* d = static_cast<uint8_t*>(data);
    memset(d, 0, size);
    d[3] = 16;  // two LUNs
    if (size >= 24) d[8 + 9] = 1;
    return kStatusOk;
  };
}

double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

struct Run {
  double usPerPort = 0;
  double growthPerFileByte = 0;
};

Run OneReport(int hosts, bool xml, const std::filesystem::path& path) {
  Play(hosts);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    ResetPeak();
    const long before = PeakKiB();
    const auto start = std::chrono::steady_clock::now();
    report::GenerateSANReportFile(path.c_str(), xml ? report::kReportFormatXml : 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double file = static_cast<double>(std::filesystem::file_size(path));
    Run r;
    r.usPerPort = seconds / (static_cast<double>(hosts) * kPortsPerHost) * 1e6;
    r.growthPerFileByte = static_cast<double>(PeakKiB() - before) * 1024.0 / file;
    const ssize_t written = write(pipeFds[1], &r, sizeof r);
    _exit(written == static_cast<ssize_t>(sizeof r) ? 0 : 1);
  }
  close(pipeFds[1]);
  Run r;
  const bool read = child > 0 && ::read(pipeFds[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
  close(pipeFds[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return read ? r : Run{};
}

void BM_SanReport(benchmark::State& state) {
  const bool xml = state.range(0) == 1;
  const auto path = std::filesystem::temp_directory_path() / (xml ? "kvt_bench_report.xml" : "kvt_bench_report.csv");
  std::vector<double> small, large;
  double growth = 0;
  for (auto _ : state) {
    for (int block = 0; block < kBlocks; ++block) {
      for (const int hosts : {10, 40}) {
        const Run r = OneReport(hosts, xml, path);
        (hosts == 10 ? small : large).push_back(r.usPerPort);
        growth = std::max(growth, r.growthPerFileByte);
      }
    }
  }
  state.counters["us_per_port_2500"] = Median(small);
  state.counters["us_per_port_10000"] = Median(large);
  state.counters["time_ratio_10000_to_2500"] = Median(large) / Median(small);
  state.counters["peak_growth_per_file_byte"] = growth;
  std::filesystem::remove(path);
}
BENCHMARK(BM_SanReport)->Arg(1)->Arg(0)->ArgName("xml")->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- BM_SilentHosts

constexpr int kSilentHosts = 250;
constexpr double kLibraryTimeOutSeconds = 30;

std::filesystem::path Stage() { return plat::executablePath().parent_path().parent_path() / "stage"; }

// Hosts on 127.0.5.1-N that take every connection and never send a byte,
// until the object ends.
class SilentHosts {
 public:
  SilentHosts(int count, uint16_t port) {
    for (int i = 1; i <= count; ++i) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const int one = 1;
      setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(port);
      inet_pton(AF_INET, ("127.0.5." + std::to_string(i)).c_str(), &a.sin_addr);
      if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 64) != 0) {
        close(fd);
        continue;
      }
      listeners_.push_back(fd);
    }
    acceptor_ = std::thread([this] { Accept(); });
  }
  ~SilentHosts() {
    stop_ = true;
    acceptor_.join();
    for (const int fd : listeners_) close(fd);
    for (const int fd : accepted_) close(fd);
  }
  size_t listening() const { return listeners_.size(); }

 private:
  void Accept() {
    std::vector<pollfd> fds;
    for (const int fd : listeners_) fds.push_back({fd, POLLIN, 0});
    while (!stop_) {
      if (poll(fds.data(), fds.size(), 100) <= 0) continue;
      for (const pollfd& p : fds)
        if (p.revents & POLLIN)
          if (const int fd = accept4(p.fd, nullptr, nullptr, SOCK_CLOEXEC); fd >= 0) accepted_.push_back(fd);
    }
  }
  std::vector<int> listeners_, accepted_;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
};

// A staged program run on 'root' to its end; its exit code (-1 when it does
// not end within ten minutes).
int RunStaged(const std::filesystem::path& root, std::vector<std::string> args) {
  args[0] = (Stage() / args[0]).string();
  plat::SpawnOptions options;
  options.extraEnv[plat::kSystemRootEnv] = root.string();
  options.stdoutPath = (root / "run.out").string();
  options.stderrToStdout = true;
  const int pid = plat::spawnProcess(args, options);
  int code = -1;
  if (pid <= 0 || !plat::waitProcess(pid, 600000, &code)) return -1;
  return code;
}

// Seconds of one exportsaninfo whose host list names the first 'hosts'
// silent hosts.
double SilentReport(const std::filesystem::path& root, int hosts, uint16_t port) {
  std::string list;
  for (int i = 1; i <= hosts; ++i) list += "127.0.5." + std::to_string(i) + ":" + std::to_string(port) + "\n";
  const std::filesystem::path install = root / "drives" / "c" / "Program Files" / "Korvat" / "SVManager";
  std::ofstream(install / "hbahosts.lst", std::ios::binary) << list;
  const auto start = std::chrono::steady_clock::now();
  if (RunStaged(root, {"Portcmd", "exportsaninfo"}) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SilentHosts(benchmark::State& state) {
  char pattern[] = "/tmp/kvt-bench-silent-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path root = pattern;
  if (RunStaged(root, {"kvtroot", "setup"}) != 0) {
    state.SkipWithError("kvtroot setup failed");
    return;
  }
  constexpr uint16_t kPort = 23999;
  SilentHosts silent(kSilentHosts, kPort);
  if (silent.listening() != kSilentHosts) {
    state.SkipWithError("the silent hosts cannot listen on 127.0.5.1-250");
    return;
  }
  double one = 0, all = 0;
  for (auto _ : state) {
    one = SilentReport(root, 1, kPort);
    all = SilentReport(root, kSilentHosts, kPort);
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  if (one <= 0 || all <= 0) {
    state.SkipWithError("exportsaninfo failed");
    return;
  }
  state.counters["seconds_1_host"] = one;
  state.counters["seconds_250_hosts"] = all;
  state.counters["ratio_250_to_1"] = all / one;
  state.counters["ratio_250_to_timeout"] = all / kLibraryTimeOutSeconds;
}
BENCHMARK(BM_SilentHosts)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
