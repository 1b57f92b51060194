// Callbacks of a local program when something happens on one local adapter
// port: the link of a NIC function goes up or down (type 0), the driver
// has taken a dump (3), a temperature event's dump was taken (4), or the
// fabric sent an RSCN (5).
//
// Fibre Channel events come from the driver interface library's event
// threads (OnDriverDumpEvent, OnTemperatureEvent, OnRscnEvent); NIC link
// events from the network stack's WMI events (NetLinkEvents.h) through
// ProcessEvents. Callbacks run on those threads, never under a lock of
// this module.
#pragma once
#include <cstdint>

#include "hbaapi/hbaapi.h"

namespace core {

using AdapterEventCallback = void (*)(HBA_WWN port, uint32_t type, void* data, uint32_t size);
using AdapterEventHandle = void*;

inline constexpr uint32_t kEventLinkState = 0;
inline constexpr uint32_t kEventDriverDump = 3;
inline constexpr uint32_t kEventTemperature = 4;
inline constexpr uint32_t kEventRscn = 5;

inline constexpr uint32_t kEventDuplicate = 440;
inline constexpr uint32_t kEventBadType = 441;
inline constexpr uint32_t kEventWmiFailed = 442;
inline constexpr uint32_t kEventDriverRefused = 443;

// The record of types 0, 3 and 4 (size 144).
struct AdapterPortEvent {
  uint8_t portId[8];
  uint32_t code;  // 1 connected, 2 disconnected, 3 driver dump, 4 temperature dump, 0xFFFF other
  uint8_t reserved[4];
  char text[128];
};
static_assert(sizeof(AdapterPortEvent) == 144, "adapter port event");

// One entry of type 5 per RSCN page.
struct RscnAffectedPort {
  uint8_t domain;
  uint8_t area;
  uint8_t port;
  uint8_t addressFormat;  // 0 port, 1 area, 2 domain, 3 fabric
  uint32_t qualifier;     // 0-15
};
static_assert(sizeof(RscnAffectedPort) == 8, "RSCN entry");

// 0 with the handle; 2, 3, 440-443 (see the header of this file's .cpp).
uint32_t RegisterForAdapterPortEvents(AdapterEventCallback callback, const uint8_t* portId, const uint32_t* type,
                                      AdapterEventHandle* handle);
// 0; 1 when the handle is not a registration; the driver library's status
// when it refuses the unregistration.
uint32_t UnRegisterForAdapterPortEvents(AdapterEventHandle handle);

// A WMI link event of a network adapter.
void ProcessEvents(const char16_t* instanceName, const char16_t* className);

// The driver interface library's callbacks.
void OnDriverDumpEvent(uint32_t zdlBoard);
void OnTemperatureEvent(uint32_t zdlBoard, uint32_t type, uint32_t temperature);
void OnRscnEvent(uint32_t zdlBoard, const uint8_t* payload, uint32_t length);

// Entries of type 5 from an RSCN payload in wire order (a 4-byte header,
// then one 4-byte page per affected port); returns the page count.
uint32_t Convert_RSCN_Payload(RscnAffectedPort* out, const uint8_t* payload, uint32_t length);

// Registrations held now (tests).
uint32_t AdapterEventRegistrationCount();

}  // namespace core
