// Hosts whose provider answers as a case needs: the base labs under a
// provider of a chosen kind and major version, with or without a feature
// list of its own; and the jobs that successive runs of a diagnostic test
// start (loopback passes of chosen cycles, starts that fail, jobs without
// an execution time or without records).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace cimsim {

struct ProviderChoice {
  // The converged base lab, answered by the converged-adapter provider;
  // else the FC base lab under a Fibre Channel provider of 'major'.
  bool converged = false;
  uint16_t major = 3;
  // GetHBAFeatures on the installation services. Without it a call
  // answers CIM error 17 (no such method), as an older provider does.
  bool featureList = true;
  // The HBA Type (ModelId) the adapters report; 0: none (the base hosts').
  uint32_t adapterType = 0;
};
nlohmann::json providerFixture(const ProviderChoice& choice, const std::string& user, const std::string& password);

// One job a test's run (RunDiagnosticService) starts, and its records.
struct DiagnosticJob {
  uint32_t passedLoops = 1;  // LoopsPassed of its service record
  uint32_t failedLoops = 0;  // LoopsFailed
  bool passed = true;        // CompletionState 2, else 3 (the test failed)
  bool timed = true;         // TimeToExecute 100 in its record, else none
  bool recorded = true;      // false: the job has no records to read
  uint32_t startFails = 0;   // not 0: the run answers 40000 + this, no job
};
// A pass of a loopback test: its job counts 'cycles' loops as passed.
inline DiagnosticJob loopbackPass(uint32_t cycles) { return DiagnosticJob{.passedLoops = cycles}; }

// The runs of the test class (REDIVU_FCHBADiagnosticTest,
// REDIVU_FCHBADPortTest, VIVOVUZ_DiagnosticTest) start these jobs in turn,
// the last repeating. Throws std::invalid_argument for another class.
void scriptDiagnosticJobs(nlohmann::json& fixture, const std::string& testClass,
                          const std::vector<DiagnosticJob>& jobs);

}  // namespace cimsim
