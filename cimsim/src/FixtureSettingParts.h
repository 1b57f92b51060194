// The parts of a lab's fixture that the WWN, SCSI data, target mapping,
// optimized-access LUN, CEE parameter and link reconfiguration methods
// read: their classes and provider methods, and per host the services and
// setting data made from the lab (Fixtures.cpp calls these).
#pragma once
#include <nlohmann/json.hpp>

#include "cimsim/Fixtures.h"

namespace cimsim::settingparts {

// The classes, appended to cimClasses().
void appendClasses(nlohmann::json& classes);

// A lab host's instances and the lab-made answers of its methods, added to
// the whole fixture once it is built.
void completeHost(nlohmann::json& fixture, const simhw::Lab& lab, const HostProfile& p);

}  // namespace cimsim::settingparts
