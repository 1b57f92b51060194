// The parts of a lab's fixture that the firmware install, diagnostic, dump
// and firmware-log methods read: their classes and provider methods, and
// per host the services, tests, records and settings made from the lab
// (Fixtures.cpp calls these).
#pragma once
#include <nlohmann/json.hpp>

#include "cimsim/Fixtures.h"

namespace cimsim::maintparts {

// The classes, appended to cimClasses() (some add methods to classes
// declared before them).
void appendClasses(nlohmann::json& classes);

// A lab host's instances, added to the whole fixture once it is built.
void completeHost(nlohmann::json& fixture, const simhw::Lab& lab, const HostProfile& p);

}  // namespace cimsim::maintparts
