/*
 * Builds the script of a diagnostic test's run as JSON effects. runOf picks the table row for a
 * test class; runEffects turns that row into a list that creates the job, adds its records if
 * wanted and completes the job after a delay; runOut builds the reference that answers the call.
 * Job, records and reference all take their id from idOf, so they agree.
 */
#include "FixtureJobParts.h"

#include "FixtureJson.h"

namespace cimsim::jobparts {

using namespace fixturejson;

namespace {

// The two REDIVU tests share a job class, so their id prefixes have to differ.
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

// A D_Port job's record: its three phases (the last one failed when the
// test did) and the link's figures.
json dportOutcome(bool passed) {
  // A pass lists 40 + 50 + 70 = 160, the TimeToExecute. A failure has no latency for the last
  // phase and counts 3 local errors.
  const char* last = passed ? "Passed" : "Failed";
  return {{"OverallTestResult", u8(passed ? 0 : 2)},
          {"FrameSize", u16(2112)},
          {"BuffersRequired", u16(1)},
          {"LinkDistance", u32(2)},
          {"TimeToExecute", u32(160)},
          {"NoofPhases", u8(3)},
          {"TestPhases", strings({"Electrical Loopback", "Optical Loopback", "Link Traffic"})},
          {"TestPhaseResults", strings({"Passed", "Passed", last})},
          {"PhaseLatency", {{"uint32[]", passed ? json::array({40, 50, 70}) : json::array({40, 50})}}},
          {"LocalErrors", {{"uint32[]", {passed ? 0u : 3u}}}},
          {"RemoteErrors", {{"uint32[]", {0}}}}};
}

}  // namespace

// The row belongs to a static table, so the pointer stays valid and must not be freed.
const TestRun* runOf(const std::string& testClass) {
  for (const TestRun& r : kRuns)
    if (testClass == r.testClass) return &r;
  return nullptr;
}

json runEffects(const TestRun& run, const DiagnosticJob& job) {
  const std::string id = idOf(run);
  // The id is a name inside the script: the last effect finds the job as #diagjob.
  json jobInstance = {{"id", "diagjob"},
                      {"class", run.jobClass},
                      {"properties", {{"InstanceID", id}, {"JobState", u16(kJobRunning)}}}};
  json effects = json::array({{{"create", jobInstance}}});
  // Without 'recorded' the job still starts and completes but leaves no records.
  if (job.recorded) {
    json record = {{"InstanceID", id},
                   {"LoopsFailed", std::to_string(job.failedLoops)},
                   {"LoopsPassed", u32(job.passedLoops)},
                   {"ErrorCount", {{"uint32[]", {0, 0}}}}};
    if (job.timed) record["TimeToExecute"] = u32(kRecordedTimeMs);
    const unsigned state = job.passed ? kCompletedPassed : kCompletedFailed;
    json completion = {{"class", run.completionClass},
                       {"properties", {{"InstanceID", id}, {"CompletionState", u16(state)}}}};
    if (std::string(run.testClass) == "REDIVU_FCHBADPortTest") completion["properties"].update(dportOutcome(job.passed));
    effects.push_back({{"create", {{"class", "CIM_DiagnosticServiceRecord"}, {"properties", record}}}});
    effects.push_back({{"create", completion}});
  }
  // The delay is on this effect alone, so the records do not wait for the job's completion.
  effects.push_back(
      {{"set", "#diagjob"}, {"property", "JobState"}, {"value", u16(kJobCompleted)}, {"afterMs", kJobRunsMs}});
  return effects;
}

json runOut(const TestRun& run) {
  return {{"Job", {{"reference", std::string(run.jobClass) + ".InstanceID=\"" + idOf(run) + "\""}}}};
}

}  // namespace cimsim::jobparts
