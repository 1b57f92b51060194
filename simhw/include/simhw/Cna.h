// The converged controllers' firmware as the simulated host shows it: the
// mailbox commands that arrive through the iSCSI function's SCSI miniport
// ("VKISCSI" envelope) and through the NIC function's NDIS driver (private
// OID 0xFF020201), answered from a per-controller model kept under the
// system root (<root>/simhw/state/<adapter>.firmware.json), and the other
// private OIDs of the NIC driver.
//
// Controller generations by PCI device id of the functions: 0xE220/0xE228
// NIC functions (the flash-object family, no iSCSI function) and the
// older families, whose NIC functions (0x0720, ...) are not carrier
// devices of the library and are reached through their iSCSI functions.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "simhw/Lab.h"

namespace simhw::cna {

// A mailbox command by subsystem and opcode (the key of injections).
constexpr uint32_t command(uint8_t subsystem, uint8_t opcode) { return uint32_t{subsystem} << 8 | opcode; }

// A firmware answer status: the status byte and the 16-bit additional
// status of the response header.
struct FwStatus {
  uint8_t status = 0;
  uint16_t additional = 0;
};

// The next requests of command (subsystem, opcode) on 'device' (the name
// it was opened with; "" every device) answer these statuses in order,
// each after 'delayMs'. The command does nothing else, except that status
// 4 still reports the full response length.
void injectStatus(std::string_view device, uint8_t subsystem, uint8_t opcode, std::vector<FwStatus> statuses,
                  uint32_t delayMs = 0);

// The persistent model of a controller (by adapter id): registers the set
// commands wrote (hex texts by register name), flash images by flash type,
// the configuration marker, allocated virtual functions, and so on. Empty
// when nothing has changed.
nlohmann::json controllerState(const std::string& adapterId);
void updateControllerState(const std::string& adapterId, const std::function<void(nlohmann::json&)>& fn);

// Virtual functions allocated behind the NIC function of a port (answered
// through the NIC driver's VF query, private OID 0xFF0202A6).
void setAllocatedVfs(const std::string& adapterId, uint32_t port, std::vector<uint32_t> vfIds);
// The same with what the driver reports of each: its MAC address (in the
// model bytes or a text "00-1f-2b-..."), VLAN,
// transmit rate (Mb/s), link state (non-zero up); 'queryFails' makes the
// driver refuse the query of that id.
struct VfRecord {
  uint32_t id = 0;
  bool allocated = true;
  Mac mac{};
  uint16_t vlan = 0;
  uint32_t txRate = 10000;
  uint32_t link = 1;
  bool queryFails = false;
};
void setVfRecords(const std::string& adapterId, uint32_t port, const std::vector<VfRecord>& records);
// The network boot of the controller's NIC functions (the boot
// configuration register of (1, 66/67), byte 0 the state, byte 3 the
// method): on, with PXE, or off. A port whose NIC function boots from the
// network must stay enabled.
void setNetworkBoot(const std::string& adapterId, bool enabled);
// The NIC driver of a port's NIC function (its board state): "mediaState"
// (the media connect state it answers: 0 connected, 1 disconnected, any
// other value as it is; default from the link), "maxFrameSize" (1500),
// "hostInterface" (false: the host shows no network interface for it).
void updateNicDriverState(const std::string& adapterId, uint32_t port, const std::function<void(nlohmann::json&)>& fn);

// ---- the iSCSI initiator of a function (model: iscsi.p<port>) ----------------
//
// A session: "handle" (given or the next below 0x10000), "state" (bits,
// default 1 open), "isid" (4 bytes), "isidQualifier", "tsih", "options"
// (0x1 not persistent, 0x100 boot, 0x400), "connections" (the count the
// record claims, default 1), "targetName", "initiatorName",
// "connectionHandle" (default handle + 0x1000), "connectionFlags" (0x1
// logged in, 0x4 redirected), "sourcePort", "destinationPort",
// "redirectedPort", "cid", "source", "destination", "redirected" (address
// texts), the negotiated "headerDigest", "dataDigest", "chap",
// "mutualChap", "chapName", "chapSecret", "targetChapName",
// "targetChapSecret", "tcpMss", the session's negotiated "sessionFlags"
// (default 0x0F), "errorRecoveryLevel", "firstBurstLength",
// "maxBurstLength", "maxConnections", "maxOutstandingR2T", "time2Wait",
// "time2Retain", the "eto" (6, 16) answers (default the controller's
// defaultEto), and the attributes "direction", "alias", "cmdPdus",
// "rspPdus", "txOctets", "rxOctets", "digestErrors", "timeoutErrors".
// Returns the handle.
uint32_t addIscsiSession(const std::string& adapterId, uint32_t port, nlohmann::json session);
// The initiator's model: "sessions", "persistentLogins" (what (6, 27)
// accepted: targetName, address, port, isidQualifier, flags, eto,
// initiatorName, boot), "initiatorStats", "loginStats", "nodeAttributes".
// Targets that check logins are the controller state's "iscsiTargets":
// {"name", "alias" (what its sessions report without an "alias" of their
// own), "chapName", "chapSecret", "headerDigest", "unreachable",
// "notOpened"}; the login (6, 23) opens sessions (status 20 beyond
// "maxLoginTargets" open targets, default 128); a login with CHAP keeps
// the initiator secret it received as the session's "chapSecret".
// Discovery: a login with flag 0x10 (target "iSCSI", flags 0x11) opens a
// discovery session ("discoverySessions": handle, address, port; ended
// by the logout) to a portal of the controller state's
// "sendTargetsPortals" [{"address", "port", "reachable" (default true),
// "targets" [{"name", "portals" [{"address", "port", "tag"}]}]}]; a portal
// not listed or not reachable answers additional 19. (6, 33) answers the
// session's targets for the key ("SendTargets=All" or "=<name>"), at most
// "sendTargetsPage" of them, status 4 when more remain; (6, 34) those from
// the u16 index at 0 (count at 2) of the open session. Log fields: "key",
// "handle", "kind"; "first", "count" (no page limit there). The firmware's own targets are the
// initiator's "firmwareTargets" [{"id", "kind" (0 static, 1 discovered),
// "name", "portals" [{"address", "port", "tag"}]}]: (6, 30) lists the ids
// of a kind (log "kind", "flags"), (6, 32) answers a record (log "id").
// The firmware configuration (1, 58) answers "targetCounts" ([64, 64]),
// whose sum is the most targets.
nlohmann::json iscsiInitiator(const std::string& adapterId, uint32_t port);
// A LUN behind target 'targetName' (the controller state's
// "iscsiTargets", made when missing), answering the sessions' SCSI
// pass-through (6, 59): "lun" (8 bytes in SCSI order), "lastBlock" (READ
// CAPACITY (10), default 2097151), "lastBlock64" (READ CAPACITY (16)),
// "blockLength" (512), "vendor", "product", "revision", "serial",
// "serialPageLength" (the page's length byte, default the serial's),
// "deviceType"; "checkCondition" (every command answers one) and
// "failNext" (that many next commands answer one; also on the target,
// for every command to it). WRITE (10) counts "writes". The request log
// has "handle", "lun", "direction", "cdb", "dataLength", "scsiStatus",
// and "allocationLength", "block", "blocks" where they apply.
void addIscsiLun(const std::string& adapterId, const std::string& targetName, nlohmann::json lun);
// The iSCSI boot regions of the flash-object commands (1, 171/172),
// "/iscsidata/Port%x/Instance0/Region%d", kept whole and persistent. A
// read answers the image with the end bit (none: status 1; "noEof" on the
// region: the end bit clear); a write (size in bits 0-23, bit 31 the end)
// replaces it and counts "writes". The request log has "objectName" and
// "regionSize".
void setIscsiRegion(const std::string& adapterId, const std::string& objectName, const std::vector<uint8_t>& image,
                    bool noEof = false);
// The stored image (empty when none) and the writes it took.
std::vector<uint8_t> iscsiRegion(const std::string& adapterId, const std::string& objectName);
uint32_t iscsiRegionWrites(const std::string& adapterId, const std::string& objectName);
// The TLVs of a region image (16-byte header, its u32 at 4 the area
// length): type and value, in order; a TLV running past the area ends it.
struct RegionTlv {
  uint8_t type = 0;
  std::vector<uint8_t> value;
};
std::vector<RegionTlv> decodeIscsiRegion(const std::vector<uint8_t>& image);
// The adapter restarts: its sessions drop and each persistent login opens
// one again (boot flag kept); the next-boot profile, its configured list
// (multichannel types and personality with it) and link configuration
// become the running ones and reset-needed clears.
void reboot(const std::string& adapterId);

// ---- the TCP/IP side of an iSCSI function (model: network.p<port>) -------------
//
// Keys: "interfaceIds" (default [port + 1]; [] reports none), "vlan" (the
// tag word, default 0xFFFF off), "dhcp" (IPv4 DHCP on), "ipv6State" (the
// version-1 state bits 0x400 auto-assign, 0x200 DHCP, 0x100 static;
// default 0x100), "addresses" [{"kind" 1, 16, 48 or 80, "address",
// "mask"}] (at most 32; "claimedAddresses" a count other than the real
// one), "gateways" {"1": IPv4 text, "16": IPv6 text}, "arp" [{"address",
// "mac"}] (64 at most; "arpClaimed" a count other than the real one),
// "reachable" (the addresses ping reaches), "activePort" (what the link
// status (1, 5) answers as the active port: 0, 1 or 15 none; default the
// function's port, 15 with the link down), "discovery" (the 888-byte
// record (2, 28/29) keeps as written, hex; a server address listed in
// "unreachableIsns" is kept too but answers additional 19; log "flags",
// "domain", "serverCount", "servers" [{"address", "port"}]). Injections: "dhcpIneffective"
// (DHCP accepted but staying off), "duplicates" (addresses answered with
// address status 47 and not configured), "refusedAddresses" and
// "refusedGateways" (adds refused), "gatewayRemovalFails",
// "ipv6Unsupported" (the version-1 query answers additional 75).
// The controller's static routes are "network"."routes" [{"port",
// "destination", "mask", "gateway"}]: at most "routeLimit" (16) for all
// functions, the next add answers additional 22; "network"."claimedRoutes"
// a route count other than the real one. The initiator names are
// "initiatorNames".p<port>.d<domain> {"name", "alias", "flags"}, the QoS
// limits "iscsiQos".p<port>.d<domain> {"iops", "throughput"}. Request-log
// fields: "action", "kind", "address", "mask", "recordLength",
// "interfaceId", "tagWord", "words", "mac" (bytes), "destination",
// "gateway", "addressType", "flags", "name", "alias", "domain", "iops",
// "throughput".
nlohmann::json iscsiNetwork(const std::string& adapterId, uint32_t port);
void updateIscsiNetwork(const std::string& adapterId, uint32_t port, const std::function<void(nlohmann::json&)>& fn);
struct IscsiRoute {
  uint32_t port = 0;
  std::string destination, mask, gateway;
};
// The 888-byte discovery record (2, 28/29) of a function.
std::vector<uint8_t> iscsiDiscoveryRecord(const std::string& adapterId, uint32_t port);
void setIscsiDiscoveryRecord(const std::string& adapterId, uint32_t port, const std::vector<uint8_t>& record);
// Replaces the controller's routes.
void setIscsiRoutes(const std::string& adapterId, const std::vector<IscsiRoute>& routes);

// A SendTargets answer: a count, then per target the portal count, the
// name (224 bytes, no NUL when that long) and 32-byte portal records
// (type at 3, address at 4, port at 24, tag at 28); an entry takes
// 228 + 32 x max(n, 1) bytes. The claimed counts may exceed what follows.
struct SendTargetsPortal {
  std::string address;
  uint16_t port = 3260;
  uint32_t tag = 1;
};
struct SendTargetsEntry {
  std::string name;
  std::vector<SendTargetsPortal> portals;
  int64_t claimedPortals = -1;  // -1: the real count
};
std::vector<uint8_t> encodeSendTargets(const std::vector<SendTargetsEntry>& entries, int64_t claimedCount = -1);

// ---- the profile model (state "profiles", made from the lab on first use) ----
//
// Keys: "running" and "configured" (next-boot) descriptor lists (hex of
// the raw bytes, so tests may put any bytes there), "runningId", "nextId",
// "factoryId", "offered" ({"id", "description", "nic", "iscsi", "fcoe",
// "roce", "roles", "capabilities": [0x90, 0x91, ...]}), "linkConfigs"
// ({"id", "description"}), "activeLink", "nextLink", "factoryLink",
// "resetNeeded", "profileQuery" (false: the query answers additional
// status 30), "claimedCount" (a descriptor count other than the real one),
// "vkConf" ({"resource", "pf", "state", "type"}), "commonProfile" ({"pf",
// "state", "type"}), "commonClaimed", "personality", "flowControl"
// ({"p<port>": {"tx", "rx"}}), "vlan" ({"p<port>": {"id", "priority"}}),
// "mcCapabilities" (default 0x19), "functionCapabilities" is the
// controller state's, "vnic" ({"p<port>": {"enabled", "name" or "rawName"
// (hex bytes), "outerVlan", "minBw", "maxBw"}}; a port without one answers
// (1, 120) with 213), "semiVolatileMac" ({"p<port>": hex}, lost at a
// reboot); "vkConf" and "commonProfile" entries take "sriov" (byte 12).
// A set (1, 165) replaces descriptors by type and PF number (a port
// descriptor sets every port's type code, the port types descriptor one
// code per port) in the configured list, and in the running list too when
// its active-now bit (byte 3 bit 6) is set; otherwise reset-needed is set.
// Log fields: "queryType", "profileId", "everySlot" of a query;
// "profileWord0", "descriptorCount", "descriptors" (hex) of a set;
// "activeProfileWord", "linkConfigWord", "flowWord", "vkConf"; of an OEM
// set (21, 4) "oemWord", "mac", "vlan".
//
// Controller state keys beside the profile model: "availablePersonalities"
// (the text (1, 113) answers, default the functions' kinds joined with
// "/"), "speedCode"
// ({"p<port>": code} of the link status, default 4 while up),
// "nicMaxBps" (word 0 of (1, 27), 100), "bootRomMask" (the
// expansion-ROM word at 32 of (1, 83), every function), "switchMode"
// ({"p<port>": mode} of (1, 152/153), 2; log "switchWord", "switchMode"),
// "ariIpl", "ariNext", "ariSettable", "activeMaxPf" ((1, 94); a set (1, 95)
// writes "ariNext", log "ariWord", and a reboot makes it active).
// Controller state keys of the ports: "qosSpeed" ({"p<port>": n} the QoS
// link speed of (1, 5), units of 10 Mb/s, default the line rate of the
// port's speed code while up: 1000 at 10 Gb/s);
// "linkSpeed" ({"p<port>": {"code", "dac"}} of (1, 134), what (1, 57)
// writes; log "speedPort", "speedPortAgain", "speedCode", "dacLength");
// "txThrottle" (2); "nvp" ({"p<port>": value}, 72, what (18, 10) wrote;
// the port's next cable test uses it; log "nvpPort", "nvpValue"); "baseTWords" ({"p<port>": [u32...]} of (18, 8));
// "phyType", "phyInterface" (one code, or {"p<port>": code}), "phyMarker",
// "phyAnSpeeds", "phyFixedSpeeds" of (1, 102); "dcbx" ({"p<port>": {"admin" | "operational" | "peer":
// {"state", "pfcFlags", "pgFlags", "appFlags", "qcnFlags", "numPg",
// "bandwidth", "priorityGroups", "pfc", "tlvs" [{"selector", "protocol",
// "oui", "priorities", "free"}], "cnpv", "ready", "reserved"}, "peerFails"}})
// of (16, 1) in both versions, the administrator set replaced by what
// (16, 2) writes (log "parameterSet", "record" in hex); "dcbxMib"
// ({"p<port>": {"operatingVersion", "maxVersion", "sequence", "ack",
// "peerSequence", "peerAck", "appSequence", "pgSequence", "pfcSequence",
// "tx", "rx", "dropped"}} in the 108- or 60-byte form); "dcbxMode"
// ({"p<port>": code}, 3; a write (16, 5) waits for reboot() with
// reset-needed; log "dcbxMode", "modeWord"); "operatingDescriptors"
// ([{"type", "length", "link", "mode"}] of (1, 108), "operatingCount");
// "lldp" ({"p<port>": {"local" | "peer": {"enables", "chassisId",
// "chassisSubtype", "portId", "portSubtype", "ttl", "systemName",
// "systemDescription", "portDescription", "capabilities"}}}, the local
// enables those (15, 2) wrote; log "lldpPeer", "lldpEnables");
// "lldpStats" ({"p<port>": {"tx", "rx", "dropped", "unrecognized",
// "organizational"}}); "ncsi" ({"state", "handshake", "static" |
// "dynamic": {"portSwap", "mac0", "wol0", "mac1", "wol1", "vlan"}}, the
// dynamic record what (1, 87) wrote; log "ncsiRecord"); "ncsiVersion"
// (five u16 at 80 of (1, 32)) or "ncsiVersionText".
nlohmann::json profileModel(const std::string& adapterId);
void updateProfileModel(const std::string& adapterId, const std::function<void(nlohmann::json&)>& fn);
std::vector<std::vector<uint8_t>> profileDescriptors(const std::string& adapterId, const std::string& which);
// 'which': "running", "configured" or "both".
void setProfileDescriptors(const std::string& adapterId, const std::string& which,
                           const std::vector<std::vector<uint8_t>>& list);

// Descriptors of 88 bytes as the firmware writes them.
std::vector<uint8_t> pcieDescriptor(uint16_t pf, uint8_t state, uint8_t functionType, uint8_t roles,
                                    uint8_t sriov = 0, uint32_t flags20 = 0);
// 0x51 NIC, 0x52 iSCSI, 0x53 FCoE, 0x54 RoCE.
std::vector<uint8_t> functionDescriptor(uint8_t type, uint16_t pf, uint32_t link, const Mac& mac = {},
                                        uint32_t minBw = 0, uint32_t maxBw = 100, uint16_t vlan = 0,
                                        bool vfTemplate = false, bool linkDisabled = false);
struct PortCounts {
  uint32_t nic = 0, iscsi = 0, fcoe = 0, roce = 0, storage = 0;
};
std::vector<uint8_t> portDescriptor(uint32_t link, uint8_t mcType, uint16_t maxPf = 8, PortCounts counts = {});

// ---- firmware logs (model keys) -------------------------------------------
//
// "eventLog": entries {"code", "time", "sequence", "severity", "args" (five
// words) or "text" (48 bytes, unterminated when that long)}; (2, 63) starts
// at the request's index counted from 1 (0 the first too) and answers
// status 4 when more remain than the buffer holds; (2, 62) empties it
// ("eventLogCleared" counts). "extFat": the default configuration
// (selector 0; "maxEntries", "entrySize", "loggingType", "maxFunctions",
// "maxPorts", "destinations", "modules" [{"text", "id", "modeCount",
// "modes" [{"mode", "portMask", "traceLevel", "functionMask"}]}]); the
// current one (selector 1) is what (1, 126) last wrote ("extFatSets"
// counts). "extFatSnapshot": {"total" RAM entries, "flash" entries,
// "stallAt" an answer without entries from there}. The string table has
// "extFatStringTableSize" bytes (default 70,000).
// The bytes those answers carry: string-table byte 'offset', byte 'at'
// of snapshot entry 'index' (its first four bytes are the index).
uint8_t extFatStringByte(uint32_t offset);
uint8_t extFatEntryByte(uint32_t index, uint32_t at);

// ---- diagnostics (model keys) ------------------------------------------------
//
// "loopbackModes" {port: type} as (11, 19) set them ((11, 20) answers 255
// for none, 254 for every port with "loopbackSupported" false);
// "loopbackTest" {"status", "sent", "received", "ticks"} answers (11, 18);
// "dma" {"miscompareAt", "sendErrorAt" (run numbers), "failAt"} shapes
// (11, 17), whose runs "dmaRuns" counts; "tdr" {"status", "lengths",
// "nvp" (default the port's cable NVP), "ms"} answers (18, 11) after "ms" of the adapter's time (on a
// manual fake clock the request waits until the test moves the clock),
// "selfTestResult" (18, 9); a version-1
// (18, 8) with the clear bit counts "baseTCleared"; "ffvName" and
// "ffvLength" answer (19, 2), whose write stores "ffvName". The FRU VPD
// (19, 3) answers the adapter's fruVpdImage (simhw/Lab.h) from the asked
// offset, or "fruVpd" (hex) when the controller's state holds it.

// A converged adapter of the flash-object family to a lab: its NIC
// functions carry device id 0xE220 (or 'nicDeviceId') under the maker's
// vendor id, one per port, with the NIC driver "gnnic"; no iSCSI or FCoE
// function.
LabBuilder& flashObjectAdapter(LabBuilder& b, const std::string& id, uint32_t ports = 2,
                               uint16_t nicDeviceId = 0xE220);

}  // namespace simhw::cna
