// The feature list this suite's management library gives each port of a
// lab, for the cimsim program: a provider answers GetHBAFeatures with the
// list its host's library gives the port, so the program asks the library
// beside it (the staged Common/libMgmtcore.so) on a host of that lab, a
// system root of its own that the staged kvtroot sets up in a temporary
// folder and that is removed afterwards.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "simhw/Lab.h"

namespace cimsim {

// The lists by port DeviceID (an FC or FCoE port's WWPN text, a NIC
// function's port address), for the ports the library answers for; empty
// with 'problem' set when the host cannot be made or the library not asked.
std::map<std::string, std::vector<uint8_t>> libraryFeatureLists(const simhw::Lab& lab, std::string& problem);

}  // namespace cimsim
