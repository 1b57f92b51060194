// Firmware update and core dump over the simulated host, each against a
// floor measured in the same run. Goal: each at most 2x its floor.
//
//   build/bench/noda_maint_bench --benchmark_repetitions=3
//
// BM_Upgrade: UpgradeFlashROM of a 4 MiB Kestrune UFI whose flash
// directory lies 3 MiB in; floor: one read of the file with a CRC-32 pass
// over it and ioctl_upgrade_flash of the same image bytes in one call. A
// directory search that goes back to the file at each 32-byte step shows
// as a larger ratio.
//
// BM_CoreDump: RetrieveArkavellonCoreDump of 16 segments of 1 MiB, 4 of
// them compressed (the Kestrune table's live rows and twelve firmware
// segments); floor: the same ioctl_get_coredump_segment requests,
// CompressData of the compressed segments and one write of the output
// bytes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench_host.h"
#include "device/noda_controller_record.h"
#include "device/noda_mbox_catalog.h"
#include "device/noda_os.h"
#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "maint/noda_coredump.h"
#include "maint/noda_coredump_templates.h"
#include "noda/noda.h"
#include "plat/host.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "shim/noda_plat.h"
#include "simhw/Cna.h"
#include "simhw/Host.h"
#include "tests/maint_labs.h"
#include "tests/ufi_fixture.h"

namespace {

namespace fs = std::filesystem;
namespace ufi = nodatest::ufi;

constexpr uint32_t kMiB = 1u << 20;
constexpr uint32_t kModelSegments = 12;

// The lab started in a system root of its own.
class Host : public nodabench::StartedHost {
 public:
  Host() : StartedHost("maint", nodatest::carrierNicLab()) {}
  bool ok() const { return started() && adapter(); }
  static NODA_Node* adapter() { return NODA_find_child(NODA_node_by_tag(0), "Vandrel0", NODA_KIND_GROUP); }
  static uint32_t act(const char* action, std::initializer_list<const char*> params) {
    NODA_Node* a = NODA_find_child(adapter(), action, NODA_KIND_ACTION);
    std::vector<char> block(NODA_PARAMS_SIZE, 0);
    int i = 0;
    for (const char* p : params) {
      if (p)
        std::snprintf(block.data() + NODA_VALUE_SIZE * i, NODA_VALUE_SIZE, "%s", p);
      else
        block[NODA_VALUE_SIZE * i] = static_cast<char>(NODA_PARAM_ABSENT);
      ++i;
    }
    std::vector<int32_t> output(NODA_MAX_ACTION_OUTPUT);
    return a ? NODA_do_action(adapter()->tag, a->tag, block.data(), output.data()) : 1;
  }

};

using nodabench::reportRatio;
using nodabench::timedMs;

// --- firmware update -------------------------------------------------------------------

// Four untyped entries (written without a CRC query each time), three
// before the directory at 3 MiB and one after it.
ufi::Image fourMegabyteImage() {
  ufi::Image i;
  i.asicSupport = 16;
  i.directoryAt = 3 * kMiB;
  i.entries = {{160, 0, kMiB, 0xFFFF, 1},
               {176, kMiB, kMiB, 0xFFFF, 2},
               {224, 2 * kMiB, kMiB, 0xFFFF, 3},
               {34, 3 * kMiB + 0x1000, kMiB - 0x1000, 0xFFFF, 4}};
  return i;
}

bool upgradeFloor(const fs::path& image, const ufi::Image& layout) {
  std::ifstream in(image, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  volatile uLong crc = crc32(0, bytes.data(), static_cast<uInt>(bytes.size()));
  (void)crc;
  uint32_t total = 0;
  for (const auto& e : layout.entries) total += e.size;
  std::vector<uint8_t> record(16 + total);
  ufi::put32(record, 0, 1);
  ufi::put32(record, 8, total);
  size_t at = 16;
  for (const auto& e : layout.entries) {
    const size_t from = ufi::headerSize(layout) + e.offset;
    std::copy_n(bytes.begin() + static_cast<long>(from), e.size, record.begin() + static_cast<long>(at));
    at += e.size;
  }
  NODA_Node* function = NODA_first_physical_function(Host::adapter());
  return ioctl_upgrade_flash(NODA_get_vk_port_number(function), record.data(), 0, 0,
                             NODA_get_adapter_ioctl_path(0), 0) == 0;
}

void BM_Upgrade(benchmark::State& state) {
  Host host;
  if (!host.ok()) return state.SkipWithError("no host");
  const ufi::Image layout = fourMegabyteImage();
  const fs::path image = host.path("four.ufi");
  ufi::write(image, layout);
  std::vector<double> floor, run;
  for (auto _ : state) {
    floor.push_back(timedMs([&] { return upgradeFloor(image, layout); }, state));
    run.push_back(timedMs([&] { return Host::act("UpgradeFlashROM", {image.c_str()}) == 0; }, state));
  }
  state.counters["file_mib"] = static_cast<double>(fs::file_size(image)) / kMiB;
  reportRatio(state, floor, run);
}
BENCHMARK(BM_Upgrade)->Unit(benchmark::kMillisecond)->Iterations(5);

// --- core dump ---------------------------------------------------------------------------

// Twelve firmware segments of 1 MiB in component 2, nothing else.
void dumpModel() {
  nlohmann::json segments = nlohmann::json::array();
  for (uint32_t s = 0; s < kModelSegments; ++s) segments.push_back({{"length", kMiB}, {"maxInstance", 0}});
  simhw::cna::updateControllerState("cna0", [&](nlohmann::json& st) {
    st["coreDump"] = {{"maxComponents", 3}, {"components", {{"2", {{"segments", segments}}}}}};
  });
}

// One segment read as the dump reads it, into 'out'.
bool readSegment(int32_t index, uint32_t component, uint32_t segment, uint32_t length, const NODA_DumpTemplateRow* row,
                 std::vector<uint8_t>& request, std::vector<uint8_t>& out) {
  const size_t start = out.size();
  out.resize(start + length);
  for (uint32_t asked = 0; asked < length;) {
    const uint32_t chunk = std::min<uint32_t>(length - asked, NODA_DUMP_CHUNK);
    std::fill(request.begin(), request.end(), 0);
    NODA_record_put_u32(request.data(), 0, component);
    NODA_record_put_u32(request.data(), 4, segment);
    NODA_record_put_u32(request.data(), 12, asked);
    NODA_record_put_u32(request.data(), 16, chunk);
    if (row) {
      NODA_record_put_u32(request.data(), 20, row->bytecode_words);
      std::memcpy(request.data() + 24, row->bytecode, 4 * row->bytecode_words);
    }
    if (ioctl_get_coredump_segment(index, request.data(), NODA_DUMP_REQUEST_SIZE, 0, 0, NODA_PATH_NIC) != 0)
      return false;
    std::memcpy(out.data() + start + asked, request.data() + 8, chunk);
    asked += chunk;
  }
  return true;
}

bool dumpFloor(const fs::path& output) {
  NODA_Node* nic = NODA_find_first_instance(Host::adapter(), "NICPhysicalHBA");
  const int32_t index = NODA_get_vk_port_number(nic);
  std::vector<uint8_t> request(NODA_DUMP_REQUEST_SIZE), all, plain;
  const NODA_DumpTemplate& t = NODA_dump_template_kestrune;
  for (uint32_t s = 0; s < t.count; ++s) {
    const NODA_DumpTemplateRow& row = t.rows[s];
    if (!row.bytecode || !row.live_mode) continue;
    for (uint32_t i = 0; i <= row.max_instance; ++i) {
      plain.clear();
      if (!readSegment(index, 1, s, row.seg_len, &row, request, plain)) return false;
      if (!row.compress_flag) {
        all.insert(all.end(), plain.begin(), plain.end());
        continue;
      }
      std::vector<uint8_t> packed(GetMaxCompressedLen(static_cast<int>(plain.size()) + 1));
      const int n = CompressData(plain.data(), static_cast<int>(plain.size()), packed.data(), static_cast<int>(packed.size()));
      if (n < 0) return false;
      all.insert(all.end(), packed.begin(), packed.begin() + n);
    }
  }
  for (uint32_t s = 0; s < kModelSegments; ++s)
    if (!readSegment(index, 2, s, kMiB, nullptr, request, all)) return false;
  FILE* f = std::fopen(output.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(all.data(), 1, all.size(), f) == all.size();
  return std::fclose(f) == 0 && written;
}

void BM_CoreDump(benchmark::State& state) {
  Host host;
  if (!host.ok()) return state.SkipWithError("no host");
  dumpModel();
  const fs::path output = host.path("core.dmp"), floorOutput = host.path("floor.dmp");
  std::vector<double> floor, run;
  for (auto _ : state) {
    floor.push_back(timedMs([&] { return dumpFloor(floorOutput); }, state));
    run.push_back(timedMs([&] { return Host::act("RetrieveArkavellonCoreDump", {output.c_str(), "live"}) == 0; }, state));
  }
  state.counters["dump_mib"] = static_cast<double>(fs::file_size(output)) / kMiB;
  reportRatio(state, floor, run);
}
BENCHMARK(BM_CoreDump)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
