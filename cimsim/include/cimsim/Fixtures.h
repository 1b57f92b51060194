// Fixtures made from a simulated-adapter lab, so that a port seen locally,
// through an agent and over CIM carries the same WWNs, MACs, serial
// numbers, targets and LUNs. Later work adds the classes it reads to
// cimClasses() and to the instances made here.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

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
  // The hypervisor's version text (its identity in root/cimv2).
  std::string hypervisorVersion = "VMware 8.0.0";
  // The driver identity's type (KORVAT:GNFC_DRIVER_TYPE).
  uint32_t driverType = 13;
  // Classes the provider does not have (nor their instances): an older
  // provider's.
  std::vector<std::string> missingClasses;
  // An older provider's physical packages carry their ports' Names in
  // their Tags.
  bool packageTagsNamePorts = false;
  // A WWN change waits for a reboot on every FC and FCoE port (the
  // configured names' status 6): POST, dumps and downloads are refused. A
  // host starts as one just booted, with none pending (4).
  bool wwnChangePending = false;
  // The provider's feature list of a port (by its DeviceID: the WWPN's or
  // the Ethernet port address's 16 digits), as the host's management
  // library gives it; GetHBAFeatures then answers each port its own. None:
  // every port gets the provider's fixed list.
  std::map<std::string, std::vector<uint8_t>> featureLists;
};

// The class hierarchy every fixture declares.
nlohmann::json cimClasses();
// A host's fixture: its computer system and hypervisor identity
// (root/cimv2), the provider and driver identities, the software
// installation services and the boot BIOS services; per adapter a physical
// package, a card and a chip, vital product and FRU data, a diagnostic
// identity, the ports (FC ports, FCoE functions, NIC, iSCSI and two SR-IOV
// functions per NIC function; an Ethernet function's DeviceID is the 16
// digits of its 8-byte port address, its MAC and two zero bytes) with their
// realization, PCI devices and transceivers, the SCSI protocol endpoints of
// their targets and a logical disk per LUN; on converged adapters also a
// port controller per physical port, the NIC functions' network-boot
// settings, the virtual functions' NIC logical devices and VLAN endpoint
// settings, and the flash image identities (rests: each NIC's MAC, the
// serial, the serial and sub-adapter 1).
nlohmann::json fixtureFromLab(const simhw::Lab& lab, const HostProfile& profile);

// The base hosts.
enum class BaseHost { Fc, OlderFc, Converged, Bare };
const char* baseHostName(BaseHost host);  // "fc", "olderfc", "converged", "bare"
simhw::Lab baseLab(BaseHost host);
// The base host's provider and account (fixtureFromLab of its lab and
// profile is baseFixture).
HostProfile baseProfile(BaseHost host, const std::string& user, const std::string& password);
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
// digits, a MAC's pairs joined by '-'; an Ethernet function's port address
// (its DeviceID): the MAC's 12 digits and 0000.
std::string wwnHex(const simhw::Wwn& wwn);
std::string macHex(const simhw::Mac& mac);
std::string macDashed(const simhw::Mac& mac);
std::string ethernetPortAddress(const simhw::Mac& mac);

// The ports of a lab whose feature lists a provider answers: each FC and
// FCoE port by its WWPN, each NIC function by its port address (the MAC
// and two zero bytes), with its DeviceID on the host.
struct FeatureListPort {
  simhw::Wwn name{};
  std::string deviceId;
};
std::vector<FeatureListPort> featureListPorts(const simhw::Lab& lab);

// 'count' FCFs an FCoE port (its WWPN text) discovered, numbered from
// 'first': VIVOVUZ_FIPFCFData instances appended to a fixture's instances.
void appendFcfData(nlohmann::json& instances, const std::string& wwpn, uint32_t count, uint32_t first = 0);

// The method hosts (cimsim/fixtures/methods.json and ports.json: data only,
// the classes of cimClasses()): small hosts the CIM methods' tests read
// their edge cases from, by name.
nlohmann::json methodFixture(const std::string& host, const std::string& user, const std::string& password);

}  // namespace cimsim
