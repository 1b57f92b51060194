// What the simulated FC drivers keep of the fabric beside the lab: the
// virtual ports of each board (created through the NPIV requests, kept in
// the board state) with the board's NPIV settings, and the scripted answers
// of in-band management requests that reach no registration.
//
// A virtual port sees the targets and NVMe subsystems of its physical port
// while it is logged in (state 2) and the link is up. In-band requests by
// WWN go to a registration of the board whose port has that WWN, in this
// process and root; otherwise the script of that WWN answers, else the
// driver answers "not available" (ReturnCode -1).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "simhw/Lab.h"

namespace simhw::fabric {

// Driver states of a virtual port (3-7 are failed states: the vport exists
// but does no work until it is deleted).
inline constexpr uint8_t kVportActive = 2;
inline constexpr uint8_t kVportNotLoggedIn = 4;  // the fabric refused its login

// Readiness checks the driver answers in a create's checklist, a bit set
// for each check that passed.
inline constexpr uint32_t kReadyNpivParameter = 0x01;  // the driver's NPIV parameter is on
inline constexpr uint32_t kReadyPortMode = 0x02;       // the port's interface mode allows NPIV
inline constexpr uint32_t kReadyAdapterSupport = 0x04;
inline constexpr uint32_t kReadyAdapterResources = 0x08;
inline constexpr uint32_t kReadyLinkUp = 0x10;
inline constexpr uint32_t kReadyFabric = 0x20;           // attached to a fabric
inline constexpr uint32_t kReadyFabricSupport = 0x40;    // the switch supports NPIV
inline constexpr uint32_t kReadyFabricResources = 0x80;  // the switch accepts one more login
inline constexpr uint32_t kReadyAll = 0xFF;

struct VirtualPort {
  uint32_t index = 0;  // the driver's index (1 up); 0 is the physical port
  Wwn wwpn{};
  Wwn wwnn{};
  std::string name;
  uint32_t fcId = 0;
  uint8_t state = kVportActive;
  uint32_t options = 0;
  bool thirdParty = false;  // made by another management agent: a delete answers 15
};

struct NpivSettings {
  bool supported = true;      // false: every NPIV request answers ReturnCode 2
  bool fabricAccepts = true;  // false: a create stays not logged in (ReturnCode 5, state 4)
  uint32_t maxPorts = 64;
  // Checks the driver finds failed beyond what the lab shows (the driver
  // parameter, the port mode, the switch's NPIV support): a create answers
  // ReturnCode 1 with these bits clear in its checklist (a bit above 0x80:
  // a check without a bit of its own failed).
  uint32_t failedChecks = 0;
  // A create that passes its checks is refused with this ReturnCode
  // (conditions the lab does not model, such as 10 for a bad access key).
  uint32_t createRefusal = 0;
  // The state a created virtual port is left in.
  uint8_t createdState = kVportActive;
  // A delete of a known virtual port is refused with this ReturnCode.
  uint32_t deleteRefusal = 0;
};

// By SCSI port of the board.
std::vector<VirtualPort> virtualPorts(uint32_t scsiPort);
void addVirtualPort(uint32_t scsiPort, const VirtualPort& port);  // index 0: the next free one
NpivSettings npivSettings(uint32_t scsiPort);
void setNpivSettings(uint32_t scsiPort, const NpivSettings& settings);
// The list flags word of the board's node list answers (bit 3: the HBA is
// unmasked as a whole).
void setNodeListFlags(uint32_t scsiPort, uint16_t flags);

// In-band requests to 'remote' that no registration takes are answered in
// order by these (then "not available" again). ReturnCode: the response
// length unless given (0 time-out, -1 not available, -3 invalid request,
// -5 data overrun; a length above the response room is cut to the room).
struct ScriptedAnswer {
  std::vector<uint8_t> response;
  std::optional<int32_t> returnCode;
};
void scriptInBandAnswers(const Wwn& remote, const std::vector<ScriptedAnswer>& answers);

// DH-CHAP pairs the driver of a board holds (by SCSI port): the 24-byte
// configuration block as written, and the lengths and types of the last
// passwords written (never their bytes).
struct AuthPair {
  Wwn local{};
  Wwn remote{};
  bool configured = false;
  std::array<uint8_t, 24> config{};
  uint16_t localLength = 0, localType = 0, remoteLength = 0, remoteType = 0;
};
std::vector<AuthPair> authPairs(uint32_t scsiPort);
bool authEnabled(uint32_t scsiPort);
// The driver restarts: it forgets its pairs and is disabled; what the
// library stored comes back only through the enable's replay.
void restartAuthentication(uint32_t scsiPort);

// The miniport drivers' parameter table of a board: 'entries' tuning
// values ("Tune00", ...) before the driver's own parameters (a table over
// 64 entries is longer than the request's room).
void setDriverParamFill(uint32_t scsiPort, uint32_t entries);
// The current value of a driver parameter as the driver holds it (a
// driver restarted with that setting).
void setDriverParamValue(uint32_t scsiPort, const std::string& name, uint32_t value);
// The current value of a driver parameter (its default until a dynamic
// set changed it).
uint32_t driverParamValue(uint32_t scsiPort, const std::string& name);
// The port driver's current value of a parameter (its default until its
// device control set it).
uint32_t portDriverParamValue(uint32_t scsiPort, const std::string& name);
// The port driver starts with this current value (a setting it read at its
// start).
void setPortDriverParamValue(uint32_t scsiPort, const std::string& name, uint32_t value);

// Persistent bindings the driver of a board holds (by SCSI port), as the
// miniport binding list reports them and the immediate binding requests
// add them. 'kind' 1 D_ID ('did'), 2 WWPN, 4 WWNN ('name').
struct DriverBinding {
  uint32_t bus = 0;
  uint32_t target = 0;
  uint32_t kind = 2;
  Wwn name{};
  uint32_t did = 0;
};
std::vector<DriverBinding> driverBindings(uint32_t scsiPort);
void addDriverBinding(uint32_t scsiPort, const DriverBinding& binding);
// The flags word of the binding list: bits 0-1 the binding mode (0 D_ID,
// 1 WWNN, 2 WWPN, 3 none), bit 2 automap. Default 6 (WWPN, automap).
void setBindingFlags(uint32_t scsiPort, uint16_t flags);
// Further node flags of a target in the binding list (0x08: reported under
// the port's own OS device name).
void setBindingNodeFlags(uint32_t scsiPort, const Wwn& targetWwpn, uint32_t flags);
// The port driver's bindings (set-binding control): target WWPN -> SCSI id.
std::vector<std::pair<Wwn, uint8_t>> portDriverBindings(uint32_t scsiPort);

}  // namespace simhw::fabric
