#include "FixtureJobParts.h"

#include "FixtureJson.h"

namespace cimsim::jobparts {

using namespace fixturejson;

namespace {

constexpr TestRun kRuns[] = {
    {"REDIVU_FCHBADiagnosticTest", "REDIVU_ConcreteJob", "KVT:Job:", "REDIVU_DiagnosticCompletionRecord"},
    {"REDIVU_FCHBADPortTest", "REDIVU_ConcreteJob", "KVT:D-Port:Job:", "REDIVU_DiagnosticCompletionRecord"},
    {"VIVOVUZ_DiagnosticTest", "VIVOVUZ_ConcreteJob", "KVTUCN:Job:", "VIVOVUZ_DiagnosticCompletionRecord"},
};

// CompletionState of a passed and of a failed test.
constexpr unsigned kCompletedPassed = 2, kCompletedFailed = 3;
// JobState of a running and of a completed job; the time a job runs.
constexpr unsigned kJobRunning = 4, kJobCompleted = 7;
constexpr unsigned kJobRunsMs = 5000;
constexpr unsigned kRecordedTimeMs = 100;

std::string idOf(const TestRun& run) { return std::string(run.idPrefix) + "{call}"; }

}  // namespace

const TestRun* runOf(const std::string& testClass) {
  for (const TestRun& r : kRuns)
    if (testClass == r.testClass) return &r;
  return nullptr;
}

json runEffects(const TestRun& run, const DiagnosticJob& job) {
  const std::string id = idOf(run);
  json jobInstance = {{"id", "diagjob"},
                      {"class", run.jobClass},
                      {"properties", {{"InstanceID", id}, {"JobState", u16(kJobRunning)}}}};
  json effects = json::array({{{"create", jobInstance}}});
  if (job.recorded) {
    json record = {{"InstanceID", id},
                   {"LoopsFailed", std::to_string(job.failedLoops)},
                   {"LoopsPassed", u32(job.passedLoops)},
                   {"ErrorCount", {{"uint32[]", {0, 0}}}}};
    if (job.timed) record["TimeToExecute"] = u32(kRecordedTimeMs);
    const unsigned state = job.passed ? kCompletedPassed : kCompletedFailed;
    json completion = {{"class", run.completionClass},
                       {"properties", {{"InstanceID", id}, {"CompletionState", u16(state)}}}};
    effects.push_back({{"create", {{"class", "CIM_DiagnosticServiceRecord"}, {"properties", record}}}});
    effects.push_back({{"create", completion}});
  }
  effects.push_back(
      {{"set", "#diagjob"}, {"property", "JobState"}, {"value", u16(kJobCompleted)}, {"afterMs", kJobRunsMs}});
  return effects;
}

json runOut(const TestRun& run) {
  return {{"Job", {{"reference", std::string(run.jobClass) + ".InstanceID=\"" + idOf(run) + "\""}}}};
}

}  // namespace cimsim::jobparts
