// The agent's registrations for driver events (dump and temperature) with
// the driver interface library. The agent names a board of its own table;
// the library's board is the one with the same port (ZdlBoardOf), and its
// callbacks reach the agent's with the agent's board number: a dump event
// with no data, a temperature event with two u32 words (type, temperature).
#pragma once
#include <cstdint>

#include "service/StartupSteps.h"

namespace agent {

// The library's event id, 0 when refused (also for a board the library
// does not know or an event type other than 0x10 and 0x20).
uint32_t RegisterDriverEvent(uint32_t board, uint32_t eventType, DriverEventCallback callback);
// The library's status (0 success; 1 for a board it does not know).
uint32_t UnregisterDriverEvent(uint32_t board, uint32_t eventId);

}  // namespace agent
