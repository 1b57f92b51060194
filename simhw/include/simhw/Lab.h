// The simulated host's hardware: a lab of adapters, their ports and PCI
// functions, and what each Fibre Channel port sees of its SAN.
//
// A lab is data: it is written to and read from a JSON lab file (see
// README.md), built in C++ with LabBuilder for tests, or taken from the
// built-in default lab. Fields left out of a lab file take the defaults of
// the structs below; normalize() fills what can be derived (PCI function
// numbers, SCSI port numbers, WWNs, MACs, serials).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "plat/devfeatures.h"

namespace simhw {

// The maker's PCI vendor id, which every lab board carries (vendor and
// subsystem vendor). The simulator keeps its own copy: the product's
// adapter tables are checked against it, never the other way round.
inline constexpr uint16_t kMakerVendorId = 0x1F2B;

using Wwn = std::array<uint8_t, 8>;
using Mac = std::array<uint8_t, 6>;

std::string wwnText(const Wwn& w);  // "10:00:00:1f:2b:00:01:00"
bool parseWwn(std::string_view text, Wwn& out);
std::string macText(const Mac& m);  // "00-1f-2b-00-02-00"
bool parseMac(std::string_view text, Mac& out);
uint64_t wwnValue(const Wwn& w);
Wwn wwnFromValue(uint64_t v);

struct PciIds {
  uint16_t vendorId = 0;
  uint16_t deviceId = 0;
  uint16_t subsystemVendorId = 0;
  uint16_t subsystemId = 0;
  uint8_t revision = 0x10;
  uint8_t headerType = 0x80;  // multi-function, type-0 header
  uint32_t classCode = 0x0C0400;  // Fibre Channel controller
};

struct PciAddress {
  uint16_t segment = 0;
  uint8_t bus = 0;
  uint8_t device = 0;
  uint8_t function = 0;
};

// The driver information record the driver answers (GETDRV_INFO).
struct DriverInfo {
  uint8_t recordVersion = 5;  // the highest record version the driver knows
  uint8_t typeCode = 2;       // byte 1
  uint8_t variant = 0;        // byte 7: 2 FC, 3 FCoE, 4 second FCoE driver
  uint32_t sliMode = 3;
  uint64_t features = 0;
  uint32_t interfaceType = 0;  // bits 12-15 of the interface word
};

// A volume the host mounted on a LUN: the host's volume table
// (plat/volumes.h) lists it with the LUN's SCSI address (the board's SCSI
// port, bus 0, the target's SCSI target id, the LUN) whenever the lab is
// laid out.
struct LunVolume {
  std::string name;  // "\\?\Volume{...}\"; empty: one made from the LUN's address
  uint32_t driveType = 3;  // 3 fixed, 2 removable
  std::vector<std::string> mountPoints;  // drive letters and folders: "E:\", "C:\mnt\data\"
  bool openFails = false;  // the volume device cannot be opened
  bool addressReadable = true;
  bool mountPointsReadable = true;
};

struct Lun {
  uint64_t lun = 0;         // FCP LUN number (the SAM LUN is built from it)
  uint64_t blocks = 2097152;
  uint32_t blockSize = 512;
  std::string vendor = "KORVAT";
  std::string product = "SIMDISK";
  std::string revision = "0001";
  bool usable = true;  // false: the driver lists the LUN as not usable (state 0)
  uint32_t deviceType = 0;  // peripheral device type of its INQUIRY data (1: tape)
  bool flatSpace = false;   // REPORT LUNS lists it with flat-space addressing (0x40 in byte 0)
  std::optional<LunVolume> volume;
};

struct Target {
  Wwn wwpn{};
  Wwn wwnn{};
  uint32_t portId = 0;
  uint32_t portType = 5;  // N_Port
  uint32_t scsiTarget = 0;  // SCSI target id the driver maps it to
  // The FC id the target mappings give its entries; 0: its port
  // id. A driver marks an entry it leaves out with 0xFFFFFFFF and one whose
  // address it does not know with 0xFFFFFFFE.
  uint32_t mappingFcId = 0;
  std::vector<Lun> luns;
  std::string nodeSymbolicName;  // what the name server answers for its node name (may be empty)
};

struct NvmeNamespace {
  uint32_t nsid = 1;
  uint64_t blocks = 2097152;
  uint32_t blockSize = 512;
  // The controllers it is attached to; unset: every controller of its
  // subsystem. A namespace the host creates is attached to none.
  std::optional<std::vector<uint16_t>> attachedTo;
};

// An NVMe subsystem behind a target port. Namespace management and
// attachment change its namespaces in the board state of the port that
// sent them (the lab keeps what the host booted with).
struct NvmeSubsystem {
  std::string nqn;
  Wwn wwpn{};
  Wwn wwnn{};
  uint32_t portId = 0;
  // The controller this port's association reaches: the id the subsystem
  // list gives and the one that runs the admin commands. 0: filled by
  // normalize() with the subsystem's place among its target port's, from 1.
  uint16_t controllerId = 0;
  // Every controller of the subsystem, in the order the controller lists
  // give them (a lab may put a 0 among them, as a faulty target does);
  // empty: filled by normalize() with controllerId alone.
  std::vector<uint16_t> controllers;
  std::vector<NvmeNamespace> namespaces;
  uint32_t maxNamespaces = 4096;  // the most it holds (Identify's NN); ids 1 up to it
  uint64_t capacityBytes = 0;      // what its namespaces may take together; 0: no limit
  // A target that answers the namespace lists from their start, whatever
  // namespace id the command asks them to follow.
  bool ignoresNsid = false;
  // Non-zero: the driver refuses every admin command to the subsystem with
  // this ReturnCode (2 no NVMe, 4 no such controller, 5 no such target).
  uint32_t driverRefusal = 0;
};

// The switch's level-prioritisation object, as its management service
// answers the fabric object query: a switch without it rejects the query
// (reason 0x0B); 'state' 0 reports the feature off.
struct FabricPriority {
  bool supported = false;
  uint8_t state = 1;
  std::vector<uint16_t> levels;  // {highest, lowest} byte pairs
};

struct Fabric {
  bool present = true;  // false: the port is cabled to a point-to-point peer or a loop
  Wwn name{};           // fabric name (the switch's WWN)
  Wwn switchPortWwn{};
  // Non-zero: the switch this port is cabled to rejects the symbolic-name
  // and fabric-object queries with this reason code.
  uint8_t ctRejectReason = 0;
  FabricPriority priority;
};

// What each phase of a D_Port test finds on the port's link and at the
// switch port across it.
enum class PhaseResult { Passed, Failed };
const char* phaseResultName(PhaseResult r);  // "passed", "failed"
struct DportPhases {
  PhaseResult electricalLoopback = PhaseResult::Passed;
  PhaseResult opticalLoopback = PhaseResult::Passed;
  PhaseResult linkTraffic = PhaseResult::Passed;  // failed: CRC errors on both ends
};

// The Fibre Channel side of an FC port or an FCoE function.
struct FcPort {
  Wwn wwpn{};
  Wwn wwnn{};
  uint32_t portId = 0;
  std::string topology = "fabric";  // "fabric", "loop", "point-to-point"
  bool linkUp = true;
  uint32_t speedGb = 8;
  std::vector<uint32_t> supportedSpeedsGb{2, 4, 8};
  uint32_t maxFrameSize = 2048;
  std::string portSymbolicName;
  std::string nodeSymbolicName;
  uint32_t linkTransitions = 1;
  Fabric fabric;
  std::vector<Target> targets;
  std::vector<NvmeSubsystem> nvme;
  DportPhases dport;
};

struct IpConfig {
  std::string address;  // empty: no address
  std::string mask = "255.255.255.0";
  std::string gateway;
  bool dhcp = false;
  std::string dhcpServer;
};

// A feature tag the product's feature query answers otherwise for a
// function's port than its own rules would: 'value', or a failed query
// when 'unreadable' (a board built without binding or LUN masking support).
// The host's device layer reports them as they stand in the lab.
using FeatureSwitch = plat::dev::FeatureSwitch;

enum class FunctionKind { Fc, Nic, Iscsi, Fcoe };
const char* functionKindName(FunctionKind k);  // "fc", "nic", "iscsi", "fcoe"

// One PCI function of an adapter.
struct Function {
  FunctionKind kind = FunctionKind::Fc;
  PciIds ids;
  int pciFunction = -1;  // -1: assigned by normalize()
  int scsiPort = -1;     // FC, iSCSI, FCoE: the N of "\\.\Scsi<N>:"; -1: assigned
  std::string driver;    // driver service name ("kvtfc", "gnfcoe", "vk2iscsi", "vk2nic")
  std::string driverVersion = "14.2.0.4";
  DriverInfo driverInfo;
  bool managementDevice = true;  // FC/FCoE: "\\.\KvtRma<N>" exists
  bool driverLoaded = true;      // the device node shows its driver loaded
  FcPort fc;                     // FC and FCoE
  std::vector<FeatureSwitch> featureSwitches;  // FC and FCoE
  Mac mac{};                     // NIC, iSCSI, FCoE
  IpConfig ip;                   // NIC and iSCSI
  uint32_t interfaceIndex = 0;   // NIC: 0 assigned
  std::string interfaceGuid;     // NIC: NetCfgInstanceId, assigned when empty
  std::string iscsiName;         // iSCSI initiator name
};

// What a port's cage holds: a pluggable module whose identity (page A0h)
// and diagnostics (page A2h) the firmware reads, or nothing at all.
struct Transceiver {
  bool present = true;  // false: an empty cage
  bool qsfp = false;    // a QSFP module, else an SFP
  std::string vendor = "KORVAT OPTICS";
  std::string partNumber;  // empty: "KVT-SFP-<port speed>G-SR" ("KVT-QSFP-SR4")
  std::string revision;               // empty: "A" (an SFP), "01" (a QSFP)
  std::string serial;                 // empty: "KS", the adapter's serial and the port number
  std::string dateCode = "24030100";  // YYMMDD and a lot code
  uint16_t wavelengthNm = 850;
};

struct Port {
  uint32_t number = 0;
  std::vector<Function> functions;
  // Unset: a Fibre Channel adapter's port holds an SFP module, a converged
  // adapter's port an empty cage (portTransceiver below).
  std::optional<Transceiver> transceiver;
};

enum class AdapterKind { Fc, Converged };

struct Adapter {
  std::string id;  // unique key in the lab ("fc0", "cna0")
  AdapterKind kind = AdapterKind::Fc;
  std::string manufacturer = "Korvat";
  std::string model;
  std::string modelDescription;
  std::string serial;
  std::string hardwareVersion = "1.0";
  std::string firmwareVersion;
  std::string bootVersion;      // boot BIOS version text
  std::string optionRomVersion;
  uint16_t segment = 0;
  uint8_t bus = 0;
  uint8_t device = 0;
  std::vector<Port> ports;

  // Vital product data (rawVpd below): the identifier string (empty: the
  // model description) and the read-only keywords in order (none: PN and
  // V2 the model, SN the serial); some adapters store it with every 32-bit
  // word byte-reversed.
  std::string vpdIdentifier;
  std::vector<std::pair<std::string, std::string>> vpdKeywords;
  bool vpdWordReversed = false;
  // What the SLI-4 firmware reports: the port names, one character per
  // port (empty: the port numbers as digits), the OEM indicator, whether
  // the dynamic D_Port mode is supported.
  std::string portNames;
  bool oemIndicator = false;
  bool dportSupported = true;
  // The ports' link speed is forced through the firmware (Auto Detect until
  // set; the supported speeds those of each FC port): the driver has no
  // "LinkSpeed" parameter then.
  bool firmwareLinkSpeed = false;
  // PCI Express link of every function: generation (1 2.5 GT/s, 2 5 GT/s,
  // 3 8 GT/s) and lanes.
  uint8_t pcieGen = 3;
  uint8_t pcieWidth = 8;
  // A converged controller's model as it leaves the factory: keys of its
  // controller state (simhw/Cna.h), laid out by prepareRoot; its
  // "profiles" object is laid over the profile model made from the lab.
  // Null: nothing beyond what every controller answers.
  nlohmann::json controller;
  // The FRU data apart from the model, description and serial; unset
  // fields take the values fruValues below makes.
  struct Fru {
    std::string manufacturerId;  // at most 4 characters
    std::string number;          // the FRU number, at most 12
    std::string date;            // WWYY
    std::optional<std::array<uint8_t, 16>> uuid;
    std::string firmware;  // at most 36
  } fru;
  // The IPL file name the firmware reports (at most 16 characters); empty:
  // an SLI-4 FC adapter's is the model without its dashes, then ".IPL", a
  // converged controller's comes from its IPL file number.
  std::string iplFileName;
  // An older Fibre Channel adapter's flash holds what a shipped one holds:
  // its firmware, SLI overlays and boot BIOS in the flash load list and
  // the wakeup parameters that start them (prepareRoot lays them out).
  // Test labs (LabBuilder) start from an empty flash instead.
  bool shippedFlash = true;
};

// The module in a port's cage, as the lab gives it or by the adapter's kind.
Transceiver portTransceiver(const Adapter& adapter, const Port& port);

// An adapter's FRU values, its own or the ones made from its model and
// serial: manufacturer id "KVT", FRU number "FRU" and the model without
// dashes, date "1224", a UUID of the adapter's own from its serial,
// firmware "FRU 1.0". The one source of the simulated EEPROM and of the
// CIM stand-in's FRU instances.
struct FruValues {
  std::string manufacturerId, number, date, firmware;
  std::array<uint8_t, 16> uuid{};
  uint8_t cardFunction = 1, revisionId = 2;
};
FruValues fruValues(const Adapter& adapter);
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", lower case.
std::string uuidText(const std::array<uint8_t, 16>& uuid);

// The IPL file name of an SLI-4 adapter's firmware.
std::string iplFileName(const Adapter& adapter);

// The adapter's raw VPD as its flash and configuration region 14 hold it:
// the identifier item, the read-only section ending in the checksum keyword
// "RV", the end tag, zero-padded to whole 32-bit words (byte-reversed per
// word when the lab says so).
std::vector<uint8_t> rawVpd(const Adapter& adapter);

// The adapter's FRU VPD as its EEPROM holds it (1536 bytes, zero where no
// field lies): the product name (the model description), part number (the
// model), FRU number, serial number (its two 6-byte halves stored the other
// way round), manufacturer id, revision id, date, UUID, card function and
// the firmware field, at the offsets the FRU layout gives them. The
// firmware field stands at 1030 and again at 1066, where the later ASICs
// of a card keep it. A board's or converged controller's state "fruVpd"
// (hex) replaces it.
std::vector<uint8_t> fruVpdImage(const Adapter& adapter);

struct Lab {
  std::string name = "lab";
  std::vector<Adapter> adapters;
  // HBA API adapter order as SCSI port numbers; empty: ascending SCSI ports.
  std::vector<uint32_t> hbaApiOrder;
  // The drivers' control device "\\.\KvtPlus" (a root-enumerated device
  // node with an interface of plat::devinv::kControlDeviceInterfaceClass).
  bool controlDevice = true;
  // The driver kit's automatic persistent-binding service ("Korvat AutoPB"),
  // installed stopped with demand start (a service of the service-manager
  // stand-in whose starts and stops end at once) when the root is set up.
  bool autoPbService = true;

  // Fill derived fields; returns an error text for an inconsistent lab
  // (duplicate ids, SCSI ports or WWNs), empty when it is sound.
  std::string normalize();
};

// The built-in lab: two dual-port Fibre Channel adapters of different
// families and one two-port converged adapter with NIC, iSCSI and FCoE
// functions on each port; targets with LUNs behind the FC ports. Its
// names (WWNs, MAC addresses, serial numbers) derive from the computer
// name, so that roots set up with different names are distinct hosts:
// take them from the lab, never from a literal. Without a name: the
// current root's computer name.
Lab defaultLab();
Lab defaultLab(std::string_view computerName);

// A generated lab for fleets and scale runs: 'adapters' adapters of
// 'ports' ports each, Fibre Channel (device 0xE200) or converged (NIC,
// iSCSI and FCoE functions on each port), with 'targets' targets of 'luns'
// LUNs behind each FC port and FCoE function. Its names come from the
// computer name's host number as defaultLab makes them (bytes 5-6 of the
// WWNs), with the adapter in byte 1 of the port, node and fabric names
// (NAA 2), so they stay unique up to the 256 boards a host has. Throws
// std::runtime_error for more boards than that or a port number above 63.
struct GeneratedLab {
  uint32_t adapters = 1;
  uint32_t ports = 2;
  AdapterKind kind = AdapterKind::Fc;
  uint32_t targets = 0;
  uint32_t luns = 1;
};
inline constexpr uint32_t kMaxLabBoards = 256;
Lab generatedLab(const GeneratedLab& spec);
Lab generatedLab(const GeneratedLab& spec, std::string_view computerName);
// "N:P:fc|cna:T:L" (as kvtroot setup --generated takes it); false for
// another text.
bool parseGeneratedLab(std::string_view text, GeneratedLab& out);

nlohmann::json toJson(const Lab& lab);
// Throws std::runtime_error with a readable reason for a malformed file.
Lab labFromJson(const nlohmann::json& j);
Lab loadLabFile(const std::string& hostPath);
void saveLabFile(const Lab& lab, const std::string& hostPath);

// A lab for tests in a few lines:
//   Lab lab = LabBuilder().fcAdapter("fc0", 0xF100, 2).fcAdapter("fc1", 0xE200, 2)
//                 .convergedAdapter("cna0", 2).build();
// Each call adds one adapter with neutral defaults; the last adapter or port
// can then be adjusted through adapter() / function().
class LabBuilder {
 public:
  LabBuilder();
  // A Fibre Channel adapter of 'ports' ports with the given PCI device id;
  // the driver and driver information fit the device id's family.
  LabBuilder& fcAdapter(const std::string& id, uint16_t deviceId, uint32_t ports = 2);
  // A converged adapter of the third converged family (NIC, iSCSI, FCoE on
  // each port); 'withFcoe' false leaves the FCoE functions out.
  LabBuilder& convergedAdapter(const std::string& id, uint32_t ports = 2, bool withFcoe = true);
  // Targets behind port 'port' of the last adapter (FC ports or FCoE functions).
  LabBuilder& targets(uint32_t port, uint32_t count, uint32_t lunsPerTarget);
  LabBuilder& hbaApiOrder(std::vector<uint32_t> scsiPorts);
  Adapter& adapter();                   // the last adapter added
  Function& function(uint32_t port, FunctionKind kind);  // of the last adapter
  Lab build();  // normalized; throws std::runtime_error when inconsistent

 private:
  Lab lab_;
  uint32_t serialCounter_ = 0;
};

}  // namespace simhw
