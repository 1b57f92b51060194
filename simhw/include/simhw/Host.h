// The simulated host of the current system root: preparing a root from a
// lab, changing the lab, and the board changes that persist in the root.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "simhw/Lab.h"

namespace simhw {

// Make the current root a host built from 'lab': write the lab, lay out
// what the OS shows at boot (the SCSI device map HARDWARE\DEVICEMAP\Scsi,
// the drivers' service keys, the device class and enumeration keys) and
// start with empty board state, faults and request log. Announces the
// devices as arrivals. Throws std::runtime_error for an inconsistent lab.
void prepareRoot(const Lab& lab);

// Change the lab of a prepared root. Board state stays; the boot layout is
// redone; functions that came or went are announced (device arrival and
// removal notices, and the network adapter removal event of a NIC), and the
// windows watching devices (plat/devnotify.h) are told as Windows tells
// them of a surprise removal and of arrivals: remove-complete of the
// handles still watched and of the interfaces that went, arrival of the
// interfaces that came, then the node change. Returns once every process
// of the root has handled the broadcasts.
void changeLab(const Lab& lab);

// A removal announced first, as a hot-swap or a driver update does: every
// handle watched on a device that 'lab' no longer has gets a query-remove
// (its watcher is expected to close it); then the lab changes as by
// changeLab. A window that refuses the query-remove vetoes the removal:
// query-remove failed goes out, the lab stays, and the result is false.
bool hotRemove(const Lab& lab);
// A removal that another party vetoed: query-remove, then query-remove
// failed to the same handles; the lab stays as it is.
void vetoedRemove(const Lab& lab);

// The lab of the current root (an empty lab when none was prepared).
Lab currentLab();
// Whether the current root was prepared with a lab (its file may be damaged).
bool hasLab();
// Why the root's lab file cannot be read (empty when it can, or when the
// root has none). Such a host shows no adapters; the first process that
// meets a damaged file reports it in the event log (source kEventSource,
// event kDamagedLabEvent, the problem as its text).
std::string labProblem();
inline constexpr const char* kEventSource = "KvtSimHost";
inline constexpr uint32_t kDamagedLabEvent = 1;

// Persistent board state, by SCSI port. Keys that the answers read:
// "linkUp", "speedGb", "portSymbolicName", "nodeSymbolicName", "wwpn",
// "wwnn", "portId", "topology", "linkTransitions"; later answers add their
// own (flash, configuration regions, ...). False when no board has the port.
std::string boardKey(uint32_t scsiPort);
nlohmann::json readBoardState(uint32_t scsiPort);
bool updateBoardState(uint32_t scsiPort, const std::function<void(nlohmann::json&)>& fn);

// Configuration regions of an FC board as its firmware holds them (board
// state "regions" and "regionStates"): present with these bytes, as the
// firmware stores them (the OpenBoot form of region 8 with each 32-bit word
// byte-reversed), absent (a DUMP answers "no entry", 0xFFF7) or not
// initialised (0xFFFD, also what a region never written answers). A write
// makes a region present. False when no board has the port.
enum class RegionPresence { Absent, NotInitialised };
bool setConfigRegion(uint32_t scsiPort, uint32_t region, RegionPresence presence);
bool setConfigRegion(uint32_t scsiPort, uint32_t region, const std::vector<uint8_t>& bytes);
// The bytes of a region the board state holds; empty when it holds none.
std::vector<uint8_t> storedConfigRegion(uint32_t scsiPort, uint32_t region);

// Link changes that the adapters announce. An FC board (or FCoE function)
// by SCSI port: the link state and one more link transition. A NIC function
// by adapter id and port: its media state and the WMI media event.
bool setLinkState(uint32_t scsiPort, bool up);
bool setNicLinkState(const std::string& adapterId, uint32_t port, bool up);

// The host restarts: every FC board comes up with its stored
// (non-volatile) names in effect, unless volatile names were set, which
// the adapter keeps until it loses power.
void rebootHost();
// The host loses power: volatile names are gone and every FC board comes
// up with its stored names.
void powerCycleHost();

}  // namespace simhw
