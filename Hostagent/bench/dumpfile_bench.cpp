// A 4 MiB dump file fetched from an agent on 127.0.0.2 (RM_GetDumpFile,
// which asks RRM_GetDumpFile's chunks of 9,096 bytes at the offset of the
// next byte and writes them into this host's dump folder), against the
// same number of raw TCP request/reply exchanges of the same sizes on
// loopback, frame headers included. Goal: the fetch at most 2x the raw
// exchanges.
//
//   build/bench/dumpfile_bench --benchmark_repetitions=5
//
// BM_DumpFile alternates one raw run of the exchanges with one fetch in
// each iteration and reports the median of each (raw_ms, fetch_ms),
// ratio = fetch_ms / raw_ms, and pair_ratio, the median of each fetch over
// the raw run just before it. BM_FetchOnly runs the fetch alone, for a
// profiler.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "LoopbackPair.h"
#include "TwoHosts.h"

namespace {

using kvtbench::RawPair;
using kvtbench::TwoHosts;

constexpr const char* kFileName = "BENCHAGENT_bench4m.dmp";
constexpr size_t kFileBytes = 4u << 20;

// The exchange sizes of one fetch over TCP: the frame header, the chunk
// request (104 + 284 bytes), the agent's reply (120 bytes and the chunk).
constexpr size_t kFrameHeader = 28;
constexpr size_t kRequest = 104 + 284;
constexpr size_t kReplyBase = 120;
constexpr size_t kChunk = 9216 - kReplyBase;
constexpr size_t kFullChunks = kFileBytes / kChunk;
constexpr size_t kLastReply = (kReplyBase + kFileBytes % kChunk + 3) / 4 * 4;

TwoHosts* g_hosts = nullptr;

// The raw floor of one fetch: the same exchanges, one after another.
class RawFetch {
 public:
  RawFetch()
      : full_(kFrameHeader + kRequest, kFrameHeader + kReplyBase + kChunk),
        last_(kFrameHeader + kRequest, kFrameHeader + kLastReply) {}
  bool run() {
    for (size_t i = 0; i < kFullChunks; ++i)
      if (!full_.exchange()) return false;
    return last_.exchange();
  }

 private:
  RawPair full_, last_;
};

bool fetchFile() { return g_hosts->fetchFromAgent(kFileName) == 0; }

void BM_DumpFile(benchmark::State& state) {
  RawFetch raw;
  kvtbench::RunPairedTransfer(state, [&] { return raw.run(); }, fetchFile, "fetch", kFullChunks + 1);
}

void BM_FetchOnly(benchmark::State& state) {
  for (auto _ : state)
    if (!fetchFile()) state.SkipWithError("the fetch failed");
}

std::vector<char> fileBytes() {
  std::vector<char> data(kFileBytes);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + (i >> 12));
  return data;
}

bool writeFile(const std::filesystem::path& path, const std::vector<char>& data) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

bool sameFile(const std::filesystem::path& path, const std::vector<char>& data) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> got((std::istreambuf_iterator<char>(in)), {});
  return got == data;
}

}  // namespace

BENCHMARK(BM_DumpFile)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchOnly)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  return kvtbench::runWithTwoHosts(argc, argv, "dumpfile_bench", g_hosts, [](TwoHosts& hosts) {
    const std::vector<char> data = fileBytes();
    if (!writeFile(hosts.dumpFile(kFileName, true), data)) return std::string("cannot write the agent's dump file");
    if (const uint32_t status = hosts.fetchFromAgent(kFileName); status != 0)
      return "the agent refused the file (" + std::to_string(status) + ")";
    if (!sameFile(hosts.dumpFile(kFileName, false), data)) return std::string("the fetched file differs");
    return std::string();
  });
}
