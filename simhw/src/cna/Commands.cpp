// The converged controllers' mailbox commands: one table row per command
// (subsystem, opcode), answered from the lab and the controller's model.
// Commands without an answer of their own keep their payload in a named
// register: the set command stores it, the get command answers it.
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "../Requests.h"
#include "Firmware.h"
#include "Diagnostics.h"
#include "Logs.h"
#include "Maintenance.h"
#include "Ports.h"
#include "plat/text.h"

namespace simhw::cna {

using nlohmann::json;

namespace {

// ---- helpers -----------------------------------------------------------------

bool hasFunction(const FunctionRef& f, FunctionKind kind) {
  for (const auto& p : f.adapter->ports)
    for (const auto& g : p.functions)
      if (g.kind == kind) return true;
  return false;
}

const Function* functionByPci(const FunctionRef& f, int pciFunction) {
  for (const auto& p : f.adapter->ports)
    for (const auto& g : p.functions)
      if (g.pciFunction == pciFunction) return &g;
  return nullptr;
}

bool linkUp(const FunctionRef& f) { return boardState(f).value("linkUp", true); }


std::string registerName(const FwCommand& c, const FwRequest& r) {
  std::string name = c.reg;
  if (c.perPort) name += ".p" + std::to_string(r.functionPort());
  return name;
}

// ---- identity ---------------------------------------------------------------

void controllerAttributes(FwRequest& r) {
  const Adapter& a = *r.fn.adapter;
  const Function& f = *r.fn.fn;
  r.clear();
  r.putText(32, 32, a.manufacturer);
  uint32_t modes = 0;
  if (hasFunction(r.fn, FunctionKind::Nic)) modes |= 0x2;
  if (hasFunction(r.fn, FunctionKind::Iscsi)) modes |= 0x10;
  if (hasFunction(r.fn, FunctionKind::Fcoe)) modes |= 0x40;
  r.put<uint32_t>(64, modes);
  r.put<uint32_t>(92, r.state.value("defaultEto", 90u));
  r.putText(96, 32, a.model);
  r.putText(128, 64, a.modelDescription);
  // The serial field holds up to 32 characters; a 32-character serial has
  // no terminator.
  r.putBytes(192, a.serial.data(), std::min<size_t>(a.serial.size(), 32));
  const std::string flashed = r.state.value("firmwareOnFlash", a.firmwareVersion);
  r.putText(256, 32, a.firmwareVersion);
  r.putText(288, 32, a.bootVersion);
  r.putText(320, 32, a.bootVersion);
  r.putText(352, 32, f.driverVersion);
  r.putText(384, 32, flashed);
  r.put<uint32_t>(416, r.state.value("functionalities", 0x100u));
  r.put<uint16_t>(420, r.state.value("maxCdbLength", uint16_t{16}));
  r.put<uint16_t>(440, r.state.value("ldto", uint16_t{30}));
  r.put<uint8_t>(442, r.state.value("iscsiVersions", uint8_t{0x00}));
  r.put<uint8_t>(445, r.state.value("controllerStatus", uint8_t{0}));
  r.put<uint8_t>(447, static_cast<uint8_t>(r.functionPort()));
  r.put<uint16_t>(500, f.ids.vendorId);
  r.put<uint16_t>(502, f.ids.deviceId);
  r.put<uint16_t>(504, f.ids.subsystemVendorId);
  r.put<uint16_t>(506, f.ids.subsystemId);
  const PciAddress pci = r.fn.pci();
  r.put<uint8_t>(508, pci.bus);
  r.put<uint8_t>(509, pci.device);
  r.put<uint8_t>(510, pci.function);
  // The NC-SI version at 80: five u16 values ("ncsiVersion" [5]) or a
  // text ("ncsiVersionText", written as it is, without a terminator when
  // it fills the rest of the record).
  const json ncsi = r.state.value("ncsiVersion", json::array());
  for (size_t i = 0; i < 5 && i < ncsi.size(); ++i) r.put<uint16_t>(80 + 2 * i, ncsi[i].get<uint16_t>());
  const std::string text = r.state.value("ncsiVersionText", std::string());
  if (!text.empty()) {
    std::memset(r.payload + 80, 0, std::min<size_t>(16, r.length - 80));
    r.putBytes(80, text.data(), text.size());
  }
}

// IPL file by number and suffix unless the model or the lab names its
// file; the PHY
// firmware and configuration id texts; the on-die temperature.
void additionalAttributes(FwRequest& r) {
  const Adapter& a = *r.fn.adapter;
  r.clear();
  r.put<uint16_t>(0, r.state.value("iplFileNumber", uint16_t{1}));
  r.put<uint8_t>(2, r.state.value("iplSuffix", uint8_t{0x0A}));
  r.put<uint8_t>(4, r.state.value("temperature", uint8_t{45}));
  for (size_t at : {28u, 60u, 92u, 124u, 156u, 188u, 220u, 252u, 316u}) r.putText(at, 32, a.bootVersion);
  r.putText(356, 32, r.state.value("phyFirmware", std::string("1.2.3")));
  r.putText(516, 8, "10");
  r.putText(524, 88, r.state.value("iplFileName", r.fn.adapter->iplFileName));
  // The FCoE port name of the carrying function's port (zeros without an
  // FCoE function there).
  for (const auto& g : r.fn.port->functions)
    if (g.kind == FunctionKind::Fcoe) r.putBytes(348, g.fc.wwpn.data(), g.fc.wwpn.size());
}

void oemAttributes(FwRequest& r) {
  const Adapter& a = *r.fn.adapter;
  r.clear();
  uint8_t maker[12] = {'K', 'V'};
  for (size_t i = 0; i < 10 && i < a.serial.size(); ++i) maker[2 + i] = static_cast<uint8_t>(a.serial[i]);
  r.putBytes(0, maker, sizeof maker);
  r.putText(12, 24, "OEM" + a.serial);
  r.put<uint32_t>(36, 0x00000001);
  uint32_t personalities = 0x1;  // NIC
  if (hasFunction(r.fn, FunctionKind::Iscsi)) personalities |= 0x2;
  if (hasFunction(r.fn, FunctionKind::Fcoe)) personalities |= 0x4;
  r.put<uint32_t>(40, personalities << 8);
  // Answers of other firmware builds: single bytes replaced (offset text
  // -> byte), e.g. a serial field of 0xFF where no serial was programmed.
  const json replaced = r.state.value("oemBytes", json::object());
  for (const auto& [offset, value] : replaced.items()) r.put<uint8_t>(std::stoul(offset), value.get<uint8_t>());
}

// Request byte 0 = 9: the addresses of PCI functions 0-7 (8-byte entries
// from byte 10); the function's own address at byte 2 in every case.
void macAddress(FwRequest& r) {
  const uint8_t kind = r.get<uint8_t>(0);
  const Mac mac = r.fn.fn->mac;
  r.putBytes(2, mac.data(), mac.size());
  if (kind == 9) {
    for (int pf = 0; pf < 8; ++pf)
      if (const Function* g = functionByPci(r.fn, pf)) r.putBytes(10 + 8 * pf, g->mac.data(), 6);
  }
}

// The permanent address of the function the header's PF field names
// (PF number - 1), else of the carrying function.
void macList(FwRequest& r) {
  const Function* g = r.pf > 0 ? functionByPci(r.fn, r.pf - 1) : r.fn.fn;
  if (!g) {
    r.status = 1;
    r.additional = 0;
    return;
  }
  r.putBytes(2, g->mac.data(), 6);
}

// The port speed code of the carrying port: the model's "speedCode"
// ({"p<port>": code}), else 4 (10 Gb/s) while the link is up.
uint8_t speedCode(const FwRequest& r, bool up) {
  const json codes = r.state.value("speedCode", json::object());
  const std::string key = "p" + std::to_string(r.functionPort());
  return codes.contains(key) ? codes[key].get<uint8_t>() : up ? 4 : 0;
}

// The line rate of a port speed code in units of 10 Mb/s (codes 1-8:
// 10 Mb/s, 100 Mb/s, 1, 10, 20, 25, 40 and 100 Gb/s); 0 for no link.
uint16_t lineRate(uint8_t code) {
  static constexpr uint16_t kRates[] = {0, 1, 10, 100, 1000, 2000, 2500, 4000, 10000};
  return code < std::size(kRates) ? kRates[code] : 0;
}

void linkStatus(FwRequest& r) {
  const bool up = linkUp(r.fn);
  r.clear();
  const json network = r.state.value("network", json::object()).value("p" + std::to_string(r.functionPort()), json::object());
  r.put<uint8_t>(0, network.value("activePort", up ? static_cast<uint8_t>(r.functionPort()) : uint8_t{15}));
  const uint8_t code = speedCode(r, up);
  r.put<uint8_t>(2, code);
  // The function's QoS link speed in units of 10 Mb/s ("qosSpeed"
  // {"p<port>": n}): without a limit of its own a function gets the whole
  // line rate of its port.
  const uint16_t qos = r.state.value("qosSpeed", json::object()).value("p" + std::to_string(r.functionPort()), lineRate(code));
  r.put<uint16_t>(6, up ? qos : 0);
  // Header version 1 adds the logical link state (1 up, 0 down).
  if (r.version == 1) r.put<uint8_t>(8, r.state.value("logicalLinkState", up ? uint8_t{1} : uint8_t{0}));
}

// Both versions answer 1,024 bytes: the adapter's raw VPD, then bytes
// counting up to the end.
void vpdData(FwRequest& r) {
  const std::vector<uint8_t> vpd = rawVpd(*r.fn.adapter);
  r.clear();
  for (uint32_t i = 0; i < 1024 && i < r.length; ++i) r.payload[i] = i < vpd.size() ? vpd[i] : static_cast<uint8_t>(i);
}

void portName(FwRequest& r) {
  r.clear();
  for (uint32_t p = 0; p < 4 && p < r.fn.adapter->ports.size(); ++p) r.put<uint8_t>(p, static_cast<uint8_t>('0' + p));
}

// ---- personalities: a text; its length in the header word at byte 8 --------

// The firmware joins the names with "/", the form the interface library
// keeps and the management library splits.
std::string availablePersonalities(const FunctionRef& f) {
  std::string s = "NIC";
  if (hasFunction(f, FunctionKind::Iscsi)) s += "/iSCSI";
  if (hasFunction(f, FunctionKind::Fcoe)) s += "/FCoE";
  return s;
}

void personalityText(FwRequest& r, const std::string& text) {
  r.clear();
  r.putText(0, r.length, text);
  r.actualLength = static_cast<uint32_t>(std::min<size_t>(text.size(), r.length));
}

// The model's "availablePersonalities" text, else the functions' kinds.
void availablePersonalitiesAnswer(FwRequest& r) {
  const json& given = r.state.contains("availablePersonalities") ? r.state["availablePersonalities"] : json();
  personalityText(r, given.is_string() ? given.get<std::string>() : availablePersonalities(r.fn));
}


// ---- size queries and variable records ----------------------------------------

// A record of 'full' bytes: a shorter payload answers status 4 with the
// full length; otherwise the record.
void variableRecord(FwRequest& r, uint32_t full) {
  r.actualLength = full;
  if (r.length < full) {
    r.status = 4;
    r.additional = 0;
  }
}

void sessionConfiguration(FwRequest& r) {
  const uint32_t handle = r.get<uint32_t>(0);
  variableRecord(r, 300);
  if (r.status == 0) {
    r.put<uint32_t>(0, handle);
    r.put<uint32_t>(4, iscsiSessionEto(r, handle));
  }
}

// ---- defaults of read registers -----------------------------------------------

void defaultPortState(FwRequest& r) { r.put<uint8_t>(0, 1); }
// The iSCSI port's NIC attributes: the maximum speed code (4: 10Gb) and
// the largest MTU.
void defaultNicConfig(FwRequest& r) {
  r.put<uint32_t>(8, r.state.value("maxSpeedCode", 4u));
  r.put<uint32_t>(16, r.state.value("maxMtu", 9000u));
}
// The iSCSI function's link: byte 0 the width code (16 and 32 lanes are
// the codes 0x16 and 0x32, as the firmware writes them), byte 2 the
// generation.
void defaultPcieInfo(FwRequest& r) {
  const uint8_t lanes = r.fn.adapter->pcieWidth;
  r.put<uint8_t>(0, lanes == 16 ? 0x16 : lanes == 32 ? 0x32 : lanes);
  r.put<uint8_t>(2, r.fn.adapter->pcieGen);
}
// The ARI settings: bits 0-7 the maximum function number for the next
// reset ("ariNext"), 8-15 that of the initial program load ("ariIpl"),
// 16-23 the active one ("activeMaxPf"), bit 31 changeable ("ariSettable").
void ariSettings(FwRequest& r) {
  const uint32_t ipl = r.state.value("ariIpl", 7u);
  const uint32_t next = r.state.value("ariNext", r.state.value("activeMaxPf", ipl));
  r.clear();
  r.put<uint32_t>(0, (next & 0xFF) | (ipl & 0xFF) << 8 | (r.state.value("activeMaxPf", ipl) & 0xFF) << 16 |
                         (r.state.value("ariSettable", true) ? 0x80000000u : 0u));
}
// The expansion ROM: bit n of the word at 32 enables the boot code of PCI
// function n ("bootRomMask", default every function).
void expansionRom(FwRequest& r) {
  r.clear();
  r.put<uint32_t>(32, r.state.value("bootRomMask", 0xFFFFFFFFu));
}

// The switch (forwarding) mode of a port ("switchMode" {"p<port>": mode},
// 2 until set; 3 is VEPA): request word 0 bit 31 and the port in bits
// 0-15; the mode in bits 6-8 of word 0 of the answer, of word 1 of a set.
void switchConfig(FwRequest& r) {
  const uint32_t word = r.get<uint32_t>(0);
  const std::string key = "p" + std::to_string(word & 0xFFFF);
  if (r.fields) (*r.fields)["switchWord"] = word;
  if (r.opcode == 153) {
    const uint32_t mode = r.get<uint32_t>(4) >> 6 & 7;
    if (r.fields) (*r.fields)["switchMode"] = mode;
    r.state["switchMode"][key] = mode;
    r.changed = true;
    return;
  }
  const uint32_t mode = r.state.value("switchMode", json::object()).value(key, 2u);
  r.clear();
  r.put<uint32_t>(0, (mode & 7) << 6);
}

// ---- commands without effect on the model ---------------------------------------

void accept(FwRequest&) {}

// A new maximum waits for the reboot; bit 31 alone asks for the initial
// program load's.
void setAri(FwRequest& r) {
  const uint32_t word = r.get<uint32_t>(0);
  if (r.fields) (*r.fields)["ariWord"] = word;
  r.state["ariNext"] = word == 0x80000000u ? r.state.value("ariIpl", 7u) : word & 0xFFu;
  r.changed = true;
}

// Factory configuration: every register the set commands wrote is dropped.
void factoryProfile(FwRequest& r) {
  r.state.erase("registers");
  r.state.erase("profiles");
  r.changed = true;
}


constexpr RegisterUse R = RegisterUse::Read, W = RegisterUse::Write, N = RegisterUse::None;

// clang-format off
const FwCommand kCommands[] = {
    // subsystem 1: common
    {1, 1, "query mac address", N, "", false, macAddress},
    {1, 5, "link status", N, "", false, linkStatus},
    {1, 6, "flash component details", N, "", false, flashComponent},
    {1, 7, "flash write", N, "", false, flashWrite},
    {1, 27, "get iscsi qos", N, "", false, networkCommand},
    {1, 28, "set iscsi qos", N, "", false, networkCommand},
    {1, 32, "controller attributes", N, "", false, controllerAttributes},
    {1, 37, "get flow control", N, "", false, profileAnswer},
    {1, 57, "set port speed", N, "", false, setLinkSpeed},
    {1, 58, "firmware configuration", N, "", false, firmwareConfig},
    {1, 62, "set port state", W, "portState", true, nullptr},
    {1, 64, "vnic status", N, "", false, profileAnswer},
    {1, 66, "get boot configuration", R, "bootConfig", false, nullptr},
    {1, 67, "set boot configuration", W, "bootConfig", false, nullptr},
    {1, 68, "fat data", N, "", false, fatData},
    {1, 69, "set beacon state", N, "", false, setBeacon},
    {1, 70, "get beacon state", N, "", false, getBeacon},
    {1, 71, "get port state", R, "portState", true, defaultPortState},
    {1, 72, "read pci configuration", N, "", false, pciConfig},
    {1, 73, "read transceiver data", N, "", false, transceiverData},
    {1, 76, "oem attributes", N, "", false, oemAttributes},
    {1, 77, "port name", N, "", false, portName},
    {1, 78, "get configuration marker", R, "configMarker", false, nullptr},
    {1, 79, "set configuration marker", W, "configMarker", false, nullptr},
    {1, 81, "get adapter configuration", N, "", false, profileAnswer},
    {1, 82, "set adapter configuration", N, "", false, profileAnswer},
    {1, 83, "expansion rom configuration", N, "", false, expansionRom},
    {1, 84, "reset parameters", N, "", false, profileAnswer},
    {1, 86, "get nc-si attributes", N, "", false, getNcsi},
    {1, 87, "set nc-si attributes", N, "", false, setNcsi},
    {1, 88, "adapter init", N, "", false, accept},
    {1, 91, "vpd data", N, "", false, vpdData},
    {1, 94, "get ari settings", N, "", false, ariSettings},
    {1, 95, "set ari settings", N, "", false, setAri},
    {1, 102, "phy details", R, "phyDetails", true, phyDetails},
    {1, 108, "operating parameters", N, "", false, operatingParams},
    {1, 113, "available personalities", N, "", false, availablePersonalitiesAnswer},
    {1, 114, "configured personality", N, "", false, profileAnswer},
    {1, 120, "vnic configuration", N, "", false, profileAnswer},
    {1, 121, "additional controller attributes", N, "", false, additionalAttributes},
    {1, 123, "multichannel capabilities", N, "", false, profileAnswer},
    {1, 124, "set switch type", W, "switchType", false, nullptr},
    {1, 125, "get extended fat capabilities", N, "", false, extFatCapabilities},
    {1, 126, "set extended fat capabilities", N, "", false, setExtFatCapabilities},
    {1, 127, "configure extended fat snapshot", N, "", false, configureExtFatSnapshot},
    {1, 128, "retrieve extended fat snapshot", N, "", false, retrieveExtFatSnapshot},
    {1, 130, "extended fat string table", N, "", false, extFatStringTable},
    {1, 132, "set transmit throttle", W, "txThrottle", true, nullptr},
    {1, 133, "get transmit throttle", R, "txThrottle", true, defaultTxThrottle},
    {1, 134, "link speed", N, "", false, getLinkSpeed},
    {1, 147, "mac list", N, "", false, macList},
    {1, 152, "get switch configuration", N, "", false, switchConfig},
    {1, 153, "set switch configuration", N, "", false, switchConfig},
    {1, 161, "profile capacities", N, "", false, profileAnswer},
    {1, 164, "get profile configuration", N, "", false, profileAnswer},
    {1, 165, "set profile configuration", N, "", false, profileAnswer},
    {1, 166, "profile list", N, "", false, profileAnswer},
    {1, 167, "get active profile", N, "", false, profileAnswer},
    {1, 168, "set active profile", N, "", false, profileAnswer},
    {1, 169, "factory profile configuration", N, "", false, factoryProfile},
    {1, 171, "read object", N, "", false, readObject},
    {1, 172, "write object", N, "", false, writeObject},
    {1, 191, "management-platform parameters", R, "omnilect", false, nullptr},
    {1, 201, "link reconfiguration information", N, "", false, profileAnswer},
    {1, 202, "set link configuration id", N, "", false, profileAnswer},
    {1, 205, "flow control", N, "", false, profileAnswer},
    // subsystem 2: TCP/IP of the iSCSI function
    {2, 6, "ping", N, "", false, networkCommand},
    {2, 7, "nic configuration", R, "nicConfig", true, defaultNicConfig},
    {2, 8, "arp table", N, "", false, networkCommand},
    {2, 9, "set arp entry", N, "", false, networkCommand},
    {2, 10, "route table", N, "", false, networkCommand},
    {2, 11, "set route entry", N, "", false, networkCommand},
    {2, 14, "set vlan", N, "", false, networkCommand},
    {2, 17, "configure dhcp", N, "", false, networkCommand},
    {2, 18, "disable dhcp", N, "", false, networkCommand},
    {2, 21, "modify ip entry", N, "", false, networkCommand},
    {2, 22, "get default gateway", N, "", false, networkCommand},
    {2, 23, "set default gateway", N, "", false, networkCommand},
    {2, 24, "interface ids", N, "", false, networkCommand},
    {2, 25, "interface information", N, "", false, networkCommand},
    {2, 28, "get discovery parameters", N, "", false, networkCommand},
    {2, 29, "set discovery parameters", N, "", false, networkCommand},
    {2, 30, "node attributes", R, "nodeAttributes", true, iscsiNodeAttributes},
    {2, 62, "clear event log", N, "", false, clearEventLog},
    {2, 63, "event log", N, "", false, eventLog},
    // subsystem 6: iSCSI initiator
    {6, 6, "get initiator name", N, "", false, networkCommand},
    {6, 7, "set initiator name", N, "", false, networkCommand},
    {6, 14, "session", N, "", false, iscsiSessionRecord},
    {6, 16, "session configuration", N, "", false, sessionConfiguration},
    {6, 17, "set session configuration", N, "", false, iscsiSetSessionConfig},
    {6, 23, "login target", N, "", false, iscsiLogin},
    {6, 24, "logout target", N, "", false, iscsiLogout},
    {6, 27, "add persistent target", N, "", false, iscsiPersistentLogin},
    {6, 28, "delete persistent target", N, "", false, iscsiDeletePersistentLogin},
    {6, 29, "active session ids", N, "", false, iscsiSessionIds},
    {6, 30, "target ids", N, "", false, iscsiTargetIds},
    {6, 32, "target", N, "", false, iscsiTargetRecord},
    {6, 33, "discover targets", N, "", false, iscsiSendTargets},
    {6, 34, "further discovered targets", N, "", false, iscsiFurtherTargets},
    {6, 46, "initiator statistics", R, "initiatorStats", true, iscsiInitiatorStats},
    {6, 47, "login statistics", R, "loginStats", true, iscsiLoginStats},
    {6, 48, "session attributes", N, "", false, iscsiSessionAttributes},
    {6, 53, "set boot target", N, "", false, iscsiSetBootTarget},
    {6, 59, "scsi pass-through", N, "", false, iscsiScsiPassThrough},
    {6, 62, "pcie information", R, "pcieInfo", false, defaultPcieInfo},
    // subsystem 11: low level
    {11, 17, "dma test", N, "", false, dmaTest},
    {11, 18, "loopback test", N, "", false, loopbackTest},
    {11, 19, "set loopback mode", N, "", false, setLoopbackMode},
    {11, 20, "get loopback mode", N, "", false, getLoopbackMode},
    {11, 21, "core dump properties", N, "", false, coreDumpInfo},
    {11, 22, "core dump component properties", N, "", false, coreDumpComponent},
    {11, 23, "core dump segment properties", N, "", false, coreDumpSegmentProps},
    {11, 24, "core dump segment", N, "", false, coreDumpSegment},
    // subsystem 15: LLDP
    {15, 1, "get lldp parameters", N, "", false, getLldp},
    {15, 2, "set lldp parameters", N, "", false, setLldp},
    {15, 3, "lldp statistics", N, "", false, lldpStatistics},
    // subsystem 16: DCBX
    {16, 1, "get dcbx configuration", N, "", false, dcbxConfig},
    {16, 2, "set dcbx configuration", N, "", false, setDcbxConfig},
    {16, 3, "dcbx mib", N, "", false, dcbxCounters},
    {16, 4, "get dcbx mode", N, "", false, getDcbxMode},
    {16, 5, "set dcbx mode", N, "", false, setDcbxMode},
    // subsystem 18: 10GBASE-T PHY
    {18, 8, "baset statistics", N, "", false, baseTStatistics},
    {18, 9, "phy self test", N, "", false, phySelfTest},
    {18, 10, "set nvp value", N, "", false, setNvp},
    {18, 11, "tdr test", N, "", false, tdrTest},
    {18, 12, "get nvp value", N, "", false, getNvp},
    // subsystem 19: vendor
    {19, 2, "firmware feature name", N, "", false, ffvName},
    {19, 3, "fru vpd", N, "", false, fruVpd},
    // subsystem 21: OEM
    {21, 4, "oem configuration", N, "", false, profileAnswer},
};
// clang-format on

}  // namespace

const FwCommand* findCommand(uint8_t subsystem, uint8_t opcode) {
  for (const auto& c : kCommands)
    if (c.subsystem == subsystem && c.opcode == opcode) return &c;
  return nullptr;
}

bool runCommand(FwRequest& r) {
  const FwCommand* c = findCommand(r.subsystem, r.opcode);
  if (!c) return false;
  r.actualLength = r.length;
  switch (c->use) {
    case RegisterUse::Write:
      storeRegister(r.state, registerName(*c, r), r.payload, r.length);
      r.changed = true;
      break;
    case RegisterUse::Read: {
      std::vector<uint8_t> stored = registerBytes(r.state, registerName(*c, r));
      if (stored.empty()) {
        r.clear();
        if (c->answer) c->answer(r);
      } else {
        r.clear();
        r.putBytes(0, stored.data(), stored.size());
      }
      break;
    }
    case RegisterUse::None: c->answer(r); break;
  }
  return true;
}

std::string controllerKey(const FunctionRef& f) { return f.adapter->id + ".firmware"; }

void configSpace(const FunctionRef& f, uint8_t out[256]) { buildConfigSpace(f, out); }

std::vector<uint8_t> registerBytes(const json& state, const std::string& name) {
  std::vector<uint8_t> out;
  if (!state.is_object() || !state.contains("registers") || !state["registers"].contains(name)) return out;
  const std::string hex = state["registers"][name].get<std::string>();
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

void storeRegister(json& state, const std::string& name, const uint8_t* data, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  hex.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    hex.push_back(digits[data[i] >> 4]);
    hex.push_back(digits[data[i] & 15]);
  }
  state["registers"][name] = hex;
}

}  // namespace simhw::cna
