// BM_SanReport: the report of 10 and 40 hosts of 250 Fibre Channel ports
// each (2,500 and 10,000 ports; 2 targets of 2 LUNs a port) over the
// scripted management operations, each format written to a file. The two
// sizes run in turns (blocks), so a drifting machine weighs on both alike.
// Counters: the median time per port of each size and their ratio, and the
// largest peak resident growth of a call over the file's size. Each call
// runs in a child process of its own (the peak reset first), so its growth
// is its own, not hidden in memory an earlier call freed but kept.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/ScriptedRm.h"
#include "plat/bytes.h"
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

}  // namespace
