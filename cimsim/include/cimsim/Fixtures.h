// Fixtures made from a simulated-adapter lab, so that a port seen locally,
// through an agent and over CIM carries the same WWNs, MACs, serial
// numbers, targets and LUNs. Later work adds the classes it reads to
// cimClasses() and to the instances made here.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "simhw/Lab.h"

namespace cimsim {

struct HostProfile {
  std::string hostName = "cimhost";
  std::string user;
  std::string password;
  // The Fibre Channel provider's identity; a lab with a converged adapter
  // is answered by the converged-adapter provider instead.
  uint16_t providerMajor = 3, providerMinor = 0, providerRevision = 0, providerBuild = 1;
  std::string providerNamespace = "root/korvat";
};

// The class hierarchy every fixture declares.
nlohmann::json cimClasses();
// A host's fixture: its computer system (root/cimv2), the provider identity
// and, per adapter, a physical package, the ports (FC ports, FCoE functions,
// NIC, iSCSI and two SR-IOV functions per NIC function) with their
// realization, the SCSI protocol endpoints of their targets and a logical
// disk per LUN, and the firmware installation service.
nlohmann::json fixtureFromLab(const simhw::Lab& lab, const HostProfile& profile);

// The base hosts.
enum class BaseHost { Fc, OlderFc, Converged, Bare };
const char* baseHostName(BaseHost host);  // "fc", "olderfc", "converged", "bare"
simhw::Lab baseLab(BaseHost host);
nlohmann::json baseFixture(BaseHost host, const std::string& user, const std::string& password);

// The session hosts (cimsim/fixtures/session.json: data only, one class
// list for both): ports whose DeviceIDs hold the WWN 1000A1B2C3D4E5F6 in
// upper case, in lower case and inside a longer text, the statistics class
// beside the port class, a class without instances (REDIVU_VirtualFCPort),
// an association, and the scripted method REDIVU_FCPort.ApplySetting with
// typed in- and out-parameters; the Ethernet-only host has no FC port.
enum class SessionHost { Session, EthernetOnly };
nlohmann::json sessionFixture(SessionHost host, const std::string& user, const std::string& password);

// WWN and MAC texts as the provider writes them: 16 and 12 upper-case hex
// digits, a MAC's pairs joined by '-'.
std::string wwnHex(const simhw::Wwn& wwn);
std::string macDashed(const simhw::Mac& mac);

}  // namespace cimsim
