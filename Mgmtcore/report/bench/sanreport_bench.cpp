// BM_SanReport: the report of 10 and 40 hosts of 250 Fibre Channel ports
// each (2 targets of 2 LUNs a port) over the scripted management
// operations, each format written to a file. Counters: time per port, and
// the peak resident growth of the call over the file's size (the peak is
// reset before each call).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "../tests/ScriptedRm.h"
#include "plat/bytes.h"
#include "report/Generation.h"
#include "report/XmlReport.h"
#include "report/FlatTables.h"

namespace {

using namespace reporttest;

constexpr int kPortsPerHost = 250;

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

void BM_SanReport(benchmark::State& state) {
  const int hosts = static_cast<int>(state.range(0));
  const bool xml = state.range(1) == 1;
  Play(hosts);
  const auto path = std::filesystem::temp_directory_path() / (xml ? "kvt_bench_report.xml" : "kvt_bench_report.csv");
  double seconds = 0, growth = 0;
  for (auto _ : state) {
    ResetPeak();
    const long before = PeakKiB();
    const auto start = std::chrono::steady_clock::now();
    report::GenerateSANReportFile(path.c_str(), xml ? report::kReportFormatXml : 0);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double file = static_cast<double>(std::filesystem::file_size(path));
    growth = static_cast<double>(PeakKiB() - before) * 1024.0 / file;
  }
  const double ports = static_cast<double>(hosts) * kPortsPerHost;
  state.counters["us_per_port"] = seconds / static_cast<double>(state.iterations()) / ports * 1e6;
  state.counters["peak_growth_per_file_byte"] = growth;
  std::filesystem::remove(path);
}
BENCHMARK(BM_SanReport)
    ->ArgsProduct({{10, 40}, {1, 0}})
    ->ArgNames({"hosts", "xml"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
