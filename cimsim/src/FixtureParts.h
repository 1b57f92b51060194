// The parts of a lab's fixture that the adapter and port methods read:
// their classes, and per host, adapter and port the software identities,
// port statistics, node WWN connectors, driver parameters and storage
// devices (Fixtures.cpp calls these while it builds a host).
#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "cimsim/Fixtures.h"

namespace cimsim::fixtureparts {

// The classes of the adapter and port methods, appended to cimClasses().
void appendClasses(nlohmann::json& classes);

// Host-wide: the FC driver's global parameters and its parameter service,
// the diagnostics and NIC driver identities.
void appendHost(nlohmann::json& instances, const HostProfile& p, bool converged, bool fcAdapters);
// A converged adapter's firmware and boot code identities (by its serial).
void appendConvergedAdapter(nlohmann::json& instances, const simhw::Adapter& a);
// An FC port or FCoE function (its WWPN text 'wwpn', its instance 'portId'):
// statistics, driver parameters, identities; for FC ports the connector
// whose realization's tag names the node WWN.
void appendFcPort(nlohmann::json& instances, const simhw::Adapter& a, const simhw::Port& port, const simhw::Function& f,
                  const std::string& portId);
// A NIC function (its port address 'address'): its driver parameters.
void appendNicPort(nlohmann::json& instances, const std::string& address);

// What the operation wrappers convert, added to the finished instances.
void appendWrapperData(nlohmann::json& instances, const simhw::Lab& lab);

// A logical disk's DeviceID: port, target, then '_' and the FCP LUN's 16
// hexadecimal digits (LUN 1 ends in _0001000000000000).
std::string diskDeviceId(const std::string& wwpn, const std::string& target, uint64_t lun);

}  // namespace cimsim::fixtureparts
