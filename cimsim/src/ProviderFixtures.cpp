/*
 * Builds a provider host's fixture from a base lab and then edits the JSON in place according to
 * the caller's choice. scriptDiagnosticJobs works on a finished fixture and gives the diagnostic
 * method one scripted answer per job, in job order.
 */
#include "cimsim/ProviderFixtures.h"

#include <stdexcept>

#include "FixtureJobParts.h"
#include "FixtureJson.h"
#include "cimsim/Fixtures.h"

namespace cimsim {

using namespace fixturejson;

namespace {

// A provider's answer of a status N: 40000 + N.
constexpr unsigned kProviderStatusBase = 40000;

// Where the adapters' HBA Type is read: their cards (the HBA information
// copies it onto the chip).
constexpr const char* kAdapterClasses[] = {"REDIVU_Card", "VIVOVUZ_Card"};

// Erasing a name that a class does not have changes nothing, so each class with methods can be
// treated alike.
void dropFeatureList(json& fixture) {
  for (json& c : fixture["classes"])
    if (c.contains("methods")) c["methods"].erase("GetHBAFeatures");
}

// Assigning by name adds the property to a card that lacks it.
void setAdapterType(json& fixture, uint32_t type) {
  for (json& i : fixture["instances"])
    for (const char* cls : kAdapterClasses)
      if (i.value("class", "") == cls) i["properties"]["ModelID"] = u32(type);
}

}  // namespace

json providerFixture(const ProviderChoice& choice, const std::string& user, const std::string& password) {
  const BaseHost base = choice.converged ? BaseHost::Converged : BaseHost::Fc;
  HostProfile p;
  p.hostName = std::string(baseHostName(base)) + "-host";
  p.user = user;
  p.password = password;
  p.providerMajor = choice.major;
  json fixture = fixtureFromLab(baseLab(base), p);
  if (!choice.featureList) dropFeatureList(fixture);
  // Type 0 keeps what the base lab recorded.
  if (choice.adapterType != 0) setAdapterType(fixture, choice.adapterType);
  return fixture;
}

void scriptDiagnosticJobs(json& fixture, const std::string& testClass, const std::vector<DiagnosticJob>& jobs) {
  const jobparts::TestRun* run = jobparts::runOf(testClass);
  json* cls = run ? classNamed(fixture["classes"], testClass) : nullptr;
  // Covers both a class without a known run and one the fixture does not declare.
  if (cls == nullptr) throw std::invalid_argument("no diagnostic runs of " + testClass);
  json answers = json::array();
  for (const DiagnosticJob& job : jobs) {
    // The empty effects and out lists replace the script's own, so a failed start changes nothing
    // and returns only its status; startFails 3 returns 40003.
    if (job.startFails != 0)
      answers.push_back({{"return", kProviderStatusBase + job.startFails}, {"effects", json::array()}, {"out", json::object()}});
    else
      answers.push_back({{"effects", jobparts::runEffects(*run, job)}, {"out", jobparts::runOut(*run)}});
  }
  (*cls)["methods"]["RunDiagnosticService"]["answers"] = answers;
}

}  // namespace cimsim
