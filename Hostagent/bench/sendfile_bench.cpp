// A 4 MiB file sent to an agent on 127.0.0.2 (RM_SendHBAFileA, which sends
// it with RRM_SendSoftwareResource: one name request, then fragments of
// 9,080 data bytes until a short one), against the same number of raw TCP
// request/reply exchanges of the same sizes on loopback, frame headers
// included. Goal: the transfer at most 2x the raw exchanges.
//
//   build/bench/sendfile_bench --benchmark_repetitions=5
//
// BM_SendFile alternates one raw run of the exchanges with one transfer in
// each iteration (the cost of a thread wake-up drifts on a shared machine)
// and reports the median of each (raw_ms, send_ms), ratio = send_ms /
// raw_ms, and pair_ratio, the median of each transfer over the raw run
// just before it. BM_SendOnly runs the transfer alone, for a profiler.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "LoopbackPair.h"
#include "TwoHosts.h"

namespace {

using kvtbench::RawPair;
using kvtbench::TwoHosts;

constexpr const char* kFileName = "bench4m.bin";
constexpr size_t kFileBytes = 4u << 20;

// The exchange sizes of one transfer over TCP: the frame header, the name
// request (header, name and its terminator, rounded to whole words), the
// fragments (136 header bytes and up to 9,080 data bytes) and the agent's
// preset reply.
constexpr size_t kFrameHeader = 28;
constexpr size_t kNameRequest = (168 + sizeof "bench4m.bin" + 3) / 4 * 4;
constexpr size_t kFragmentHeader = 136;
constexpr size_t kFragmentData = 9216 - kFragmentHeader;
constexpr size_t kReply = 108;
constexpr size_t kFullFragments = kFileBytes / kFragmentData;
constexpr size_t kLastFragment = (kFragmentHeader + kFileBytes % kFragmentData + 3) / 4 * 4;

TwoHosts* g_hosts = nullptr;

// The raw floor of one transfer: the same exchanges, one after another.
class RawTransfer {
 public:
  RawTransfer()
      : name_(kFrameHeader + kNameRequest, kFrameHeader + kReply),
        full_(kFrameHeader + kFragmentHeader + kFragmentData, kFrameHeader + kReply),
        last_(kFrameHeader + kLastFragment, kFrameHeader + kReply) {}
  bool run() {
    if (!name_.exchange()) return false;
    for (size_t i = 0; i < kFullFragments; ++i)
      if (!full_.exchange()) return false;
    return last_.exchange();
  }

 private:
  RawPair name_, full_, last_;
};

bool sendFile() { return g_hosts->sendToAgent(kFileName) == 0; }

void BM_SendFile(benchmark::State& state) {
  RawTransfer raw;
  kvtbench::RunPairedTransfer(state, [&] { return raw.run(); }, sendFile, "send", kFullFragments + 2);
}

void BM_SendOnly(benchmark::State& state) {
  for (auto _ : state)
    if (!sendFile()) state.SkipWithError("the transfer failed");
}

bool writeFile(const std::filesystem::path& path) {
  std::vector<char> data(kFileBytes);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + (i >> 12));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

}  // namespace

BENCHMARK(BM_SendFile)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendOnly)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  return kvtbench::runWithTwoHosts(argc, argv, "sendfile_bench", g_hosts, [](TwoHosts& hosts) {
    if (!writeFile(hosts.clientRepositoryFile(kFileName))) return std::string("cannot write the file to send");
    if (const uint32_t status = hosts.sendToAgent(kFileName); status != 0)
      return "the agent refused the file (" + std::to_string(status) + ")";
    return std::string();
  });
}
