// RefreshEventLog on a full log against a floor measured in the same run.
// Goal: at most 2x the floor.
//
//   build/bench/noda_event_log_bench --benchmark_repetitions=3
//
// BM_RefreshEventLog: RefreshEventLog of a 1,024-entry firmware log while
// the EventLog group holds the 1,024 groups of the last pass (each run
// deletes them first); floor: the same two event-log reads and 1,024
// create_EventLogEntry calls with their five stores on an empty EventLog.
// Deleting or inserting that walks the instance ring at every group shows
// as a larger ratio.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_host.h"

#include "device/noda_controller_record.h"
#include "device/noda_mbox_catalog.h"
#include "engine/noda_context.h"
#include "maint/noda_event_log.h"
#include "schema/noda_schema.h"
#include "simhw/Cna.h"
#include "tests/maint_labs.h"

namespace {

constexpr uint32_t kEntries = 1024;

// The library started over one controller whose firmware log is full.
class LogHost : public nodabench::StartedHost {
 public:
  LogHost() : StartedHost("event-log", nodatest::carrierNicLab(), shape) {}
  bool ok() const { return started() && eventLog(); }
  static NODA_Node* adapter() { return NODA_find_child(NODA_node_by_tag(0), "Vandrel0", NODA_KIND_GROUP); }
  static NODA_Node* eventLog() {
    NODA_Node* a = adapter();
    return a ? NODA_find_child(a, "EventLog", NODA_KIND_GROUP) : nullptr;
  }

 private:
  static void shape() {
    nlohmann::json log = nlohmann::json::array();
    for (uint32_t i = 0; i < kEntries; ++i)
      log.push_back({{"code", i % 95}, {"severity", i % 4}, {"sequence", i + 1}, {"time", i}, {"args", {i, 2, 3}}});
    simhw::cna::updateControllerState("cna0", [&](nlohmann::json& m) { m["eventLog"] = log; });
  }
};

bool refresh() {
  NODA_Node* log = LogHost::eventLog();
  NODA_Node* action = NODA_find_child(log, "RefreshEventLog", NODA_KIND_ACTION);
  std::vector<char> params(NODA_PARAMS_SIZE, static_cast<char>(NODA_PARAM_ABSENT));
  return action && NODA_do_action(log->tag, action->tag, params.data(), nullptr) == 0;
}

void clearGroups() {
  NODA_Node* log = LogHost::eventLog();
  for (NODA_Node* e = NODA_find_first_instance(log, "EventLogEntry"); e;) {
    NODA_Node* next = NODA_next_instance(e);
    NODA_delete_node(e);
    e = next;
  }
}

// The two reads and the groups with their values, on an empty EventLog.
bool floorPass(std::vector<uint8_t>& buffer) {
  NODA_Node* log = LogHost::eventLog();
  NODA_Node* function = NODA_first_physical_function(LogHost::adapter());
  const int32_t index = NODA_get_vk_port_number(function);
  const uint32_t starts[2] = {0, 1024};
  uint32_t made = 0;
  for (uint32_t start : starts) {
    std::fill(buffer.begin(), buffer.end(), 0);
    NODA_record_put_u32(buffer.data(), 0, start);
    const int32_t outcome = ioctl_get_event_log(index, buffer.data(), NODA_EVENT_LOG_BUFFER_SIZE, 0, 0, 0);
    if (outcome != 0 && outcome != 31) return false;
    const uint32_t n = NODA_record_u32(buffer.data(), NODA_EVENT_LOG_COUNT);
    for (uint32_t i = 0; i < n; ++i, ++made) {
      const uint8_t* e = buffer.data() + NODA_EVENT_LOG_ENTRIES + NODA_EVENT_ENTRY_SIZE * i;
      NODA_Node* group = create_EventLogEntry(log, nullptr, nullptr, nullptr);
      if (!group) return false;
      char severity[NODA_VALUE_SIZE], description[NODA_VALUE_SIZE];
      NODA_describe_event(e, severity, description);
      NODA_set_child_value(group, "ErrorCode", "%d", NODA_record_u16(e, NODA_EVENT_CODE));
      NODA_set_child_value(group, "SequenceNumber", "%d", (int32_t)NODA_record_u32(e, NODA_EVENT_SEQUENCE));
      NODA_set_child_value(group, "TimeStamp", "%d", (int32_t)NODA_record_u32(e, NODA_EVENT_TIME));
      NODA_set_child_value(group, "Severity", "%s", severity);
      NODA_set_child_value(group, "Description", "%s", description);
    }
  }
  return made == kEntries;
}

void BM_RefreshEventLog(benchmark::State& state) {
  LogHost host;
  if (!host.ok()) return state.SkipWithError("no host");
  std::vector<uint8_t> buffer(NODA_EVENT_LOG_BUFFER_SIZE);
  std::vector<double> floor, run;
  for (auto _ : state) {
    clearGroups();
    floor.push_back(nodabench::timedMs([&] { return floorPass(buffer); }, state));
    // The floor's groups stand in for the last refresh's.
    run.push_back(nodabench::timedMs(refresh, state));
  }
  nodabench::reportRatio(state, floor, run);
}
BENCHMARK(BM_RefreshEventLog)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
