// A diagnostic test's run as the stand-in answers it: the job it starts
// and the job's service and completion records, all named by the job's id
// (FixtureMaintParts.cpp scripts the default run, ProviderFixtures.cpp
// successive ones).
#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "cimsim/ProviderFixtures.h"

namespace cimsim::jobparts {

// What a test class's runs make: the job's class, its ids' prefix (the
// host's call count follows) and its completion record's class.
struct TestRun {
  const char* testClass;
  const char* jobClass;
  const char* idPrefix;
  const char* completionClass;
};
// Null for a class that runs no tests.
const TestRun* runOf(const std::string& testClass);

// The effects of a run that starts 'job' (a job running 5 s, then done by
// itself) and its answer's out-parameters (the job's reference).
nlohmann::json runEffects(const TestRun& run, const DiagnosticJob& job);
nlohmann::json runOut(const TestRun& run);

}  // namespace cimsim::jobparts
