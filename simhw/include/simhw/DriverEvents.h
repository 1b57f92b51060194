// What the simulated FC drivers raise and report of their own accord: the
// dump event and the temperature events their polls answer, their dump
// regions, and their WMI events (ELS, fabric, SCSI and board events) with
// the adapter instances those name.
//
// WMI adapter instances (MSFC_FCAdapterHBAAttributes, KvtWmiSDEventControl):
// one per FC board, listed in board order unless setWmiAdapterOrder says
// otherwise, then one per virtual port of each board (node WWN of the
// virtual port, instance name "<board's instance id>_<driver index>"). A
// port switches an event kind on or off with the control class's method of
// the category; the driver raises an event only while its kind is on for
// the port (board events: for the board). Every event of a board, for its
// physical or a virtual port, names the board's own instance.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simhw/Lab.h"

namespace simhw::events {

// ---- WMI ----

// The adapter instances of these SCSI ports come first, in this order; the
// other boards follow in board order.
void setWmiAdapterOrder(const std::vector<uint32_t>& scsiPorts);
// The board's adapter instance name ("" for no board).
std::string wmiInstanceName(uint32_t scsiPort);
// Whether the kind is on for the port (for category 8, for the board).
bool eventSwitchedOn(uint32_t scsiPort, uint32_t category, uint32_t subCategory, const Wwn& wwpn);
// Subscriptions to the event class that are open in the root.
uint32_t wmiSubscriptions(std::string_view eventClass);

// One WMI event as the driver raises it.
struct WmiEvent {
  uint32_t category = 1;
  uint32_t subCategory = 1;
  std::optional<Wwn> wwpn;           // the event's wwpn property (default: the port's); not sent for category 8
  uint16_t flags = 0;                // bits 8-9: RSCN part (0x100 first, 0x200 middle, 0x300 last)
  std::optional<uint16_t> datasize;  // default: the data's bytes
  std::vector<uint32_t> data;        // up to ten words are sent (zero-filled)
  std::string instanceName;          // default: the board's
};
// Raised when its kind is on for 'port' (a WWPN of the board, physical or
// virtual; default the physical one). False when not raised.
bool raiseWmiEvent(uint32_t scsiPort, const WmiEvent& event, std::optional<Wwn> port = {});
// An RSCN of 'pages' (a multiple of 4 bytes) for a port of the board, in
// the driver's parts: up to 40 bytes in one event; longer ones as a first
// part (40 bytes, datasize the total), then middle parts and a last part of
// up to 48 bytes each (8 in the wwpn property, 40 in data). False when the
// kind is off for the port.
bool raiseRscn(uint32_t scsiPort, const Wwn& port, const std::vector<uint8_t>& pages);

// Faults of the WMI side, each for the next 'times' calls: connecting to a
// namespace, subscribing to an event class ("" any), calling an event
// control method ("" any, else e.g. "SDELSEventControl").
void failWmiConnect(uint32_t times = 1);
void failWmiSubscribe(std::string_view eventClass, uint32_t times = 1);
void failWmiEventControl(std::string_view method, uint32_t times = 1);

// ---- polled driver events ----

// The dump event word the next poll of an armed dump event answers (bits
// 28-31 say a dump is there); an unarmed board keeps it.
void raiseDumpEvent(uint32_t scsiPort, uint32_t word = 0x80000000u);
// A temperature event (type 1 critical, 2 warning, 3 normal) that polls
// answer, once each, from 'afterMs' on the platform clock; events are
// answered in the order they fall due.
void scheduleTemperatureEvent(uint32_t scsiPort, uint32_t type, uint32_t temperature, uint64_t afterMs = 0);
// A driver without temperature events answers every poll 0xFFFFFFFF.
void setTemperatureSupported(uint32_t scsiPort, bool supported);

// ---- driver dump regions ----

// Region 0 to 7 of the board's driver dump (default: 1024 x (region + 1)
// bytes of a pattern).
void setDriverDumpRegion(uint32_t scsiPort, uint32_t region, const std::vector<uint8_t>& bytes);
// A driver that answers the size query of a region with 'size' bytes
// whatever the region holds (nullopt: its true size again).
void setDriverDumpRegionSizeAnswer(uint32_t scsiPort, uint32_t region, std::optional<uint32_t> size);
std::vector<uint8_t> driverDumpRegion(uint32_t scsiPort, uint32_t region);

// ---- adapter memory ----

// Words of the board's adapter memory from 'offset' (the firmware's dump
// table: its address in the word at 0x654).
void setAdapterMemory(uint32_t scsiPort, uint64_t offset, const std::vector<uint32_t>& words);

// ---- flash file system of SLI-4 boards ----

// An object of the board's flash file system ("/dbg/dump.bin", ...): its
// bytes, nullopt when absent; setting nullopt deletes it.
std::optional<std::vector<uint8_t>> flashObject(uint32_t scsiPort, const std::string& name);
void setFlashObject(uint32_t scsiPort, const std::string& name, const std::optional<std::vector<uint8_t>>& bytes);
// A firmware that answers the size query of an object with 'size' whatever
// the object holds (nullopt: its true size again).
void setFlashObjectSizeAnswer(uint32_t scsiPort, const std::string& name, std::optional<uint32_t> size);

}  // namespace simhw::events
