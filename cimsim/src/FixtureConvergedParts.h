// The parts of a lab's fixture that the converged-adapter setting methods
// read: personalities and profiles, port configurations, FIP and FCF data,
// DCB data, port and link settings and channel management, with their
// services and provider methods (Fixtures.cpp calls these).
#pragma once
#include <nlohmann/json.hpp>

#include "cimsim/Fixtures.h"

namespace cimsim::convergedparts {

// The classes and provider methods, appended to (and added to the
// services of) cimClasses().
void appendClasses(nlohmann::json& classes);

// Per converged adapter its data and services, and the properties these
// methods read on its ports and controllers; a provider without the
// channel classes keeps UMC on its logical ports.
void completeHost(nlohmann::json& fixture, const simhw::Lab& lab, const HostProfile& p);

}  // namespace cimsim::convergedparts
