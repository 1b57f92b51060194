// Device requests answered by the simulated host of the default lab, as the
// product sends them through the platform's device layer (an open handle):
// what one driver request costs, lab, board state, faults and request log
// included. A driver answers in microseconds; so should the simulator.
//
//   build/bench/simhw_requests_bench
//
// The program prepares a root of its own in a temporary folder (removed at
// the end).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "plat/device.h"
#include "plat/root.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kGetDriverInfo = 0x80000135;
constexpr uint32_t kPortAttributes = 0x80000204;
constexpr uint32_t kIssueMailbox = 0x80000106;
constexpr uint8_t kReadRevision = 0x11;

// One miniport request of 'size' bytes on an open handle.
class Request {
 public:
  Request(const char* signature, uint32_t code, uint32_t size) : buf_(size, 0), signature_(signature), code_(code) {
    handle_ = plat::dev::open("\\\\.\\Scsi0:", plat::dev::kGenericRead | plat::dev::kGenericWrite,
                              plat::dev::kShareRead | plat::dev::kShareWrite);
  }
  ~Request() {
    if (handle_ != plat::dev::kInvalidHandle) plat::dev::close(handle_);
  }
  uint8_t* payload() { return buf_.data() + 28; }
  bool send() {
    plat::dev::initSrbHeader(buf_.data(), static_cast<uint32_t>(buf_.size()), signature_, code_);
    uint32_t returned = 0;
    const auto size = static_cast<uint32_t>(buf_.size());
    return handle_ != plat::dev::kInvalidHandle &&
           plat::dev::ioControl(handle_, plat::dev::IOCTL_SCSI_MINIPORT, buf_.data(), size, buf_.data(), size, &returned);
  }

 private:
  std::vector<uint8_t> buf_;
  const char* signature_;
  uint32_t code_;
  plat::dev::Handle handle_ = plat::dev::kInvalidHandle;
};

void run(benchmark::State& state, Request& request) {
  for (auto _ : state)
    if (!request.send()) state.SkipWithError("the request failed");
}

void BM_DriverInfo(benchmark::State& state) {
  Request r("ZK7300", kGetDriverInfo, 188);
  r.payload()[0] = 5;
  run(state, r);
}

void BM_PortAttributes(benchmark::State& state) {
  Request r("HBAAPI", kPortAttributes, 664);
  run(state, r);
}

void BM_ReadRevisionMailbox(benchmark::State& state) {
  Request r("ZK7300", kIssueMailbox, 4132);
  r.payload()[1] = kReadRevision;
  run(state, r);
}

// Opening and closing a SCSI port device.
void BM_OpenClose(benchmark::State& state) {
  for (auto _ : state) {
    auto h = plat::dev::open("\\\\.\\Scsi0:", plat::dev::kGenericRead | plat::dev::kGenericWrite,
                             plat::dev::kShareRead | plat::dev::kShareWrite);
    if (h == plat::dev::kInvalidHandle) state.SkipWithError("the open failed");
    else plat::dev::close(h);
  }
}

}  // namespace

BENCHMARK(BM_DriverInfo);
BENCHMARK(BM_PortAttributes);
BENCHMARK(BM_ReadRevisionMailbox);
BENCHMARK(BM_OpenClose);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  char pattern[] = "/tmp/kvt-simbench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  plat::setSystemRoot(pattern);
  simhw::prepareRoot(simhw::defaultLab());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(pattern, ec);
  return 0;
}
