// The port attribute list and the port statistics list of one local port,
// with their small readers: the FEC state, the configured link speed of an
// SLI-4 Fibre Channel port, the persistent link-down override of the port
// state and the adapter's additional counters.
//
// Both builders follow the builder contract of core/HbaAttributes.h.
#pragma once
#include <cstdint>

#include "boards/Registry.h"
#include "hbaapi/hbaapi.h"

namespace core {

// 0; 72 no HBA API adapter; 64 busy; the HBA API status (low byte); 8 when
// the port attributes stay stale after a refresh and the port WWN is all
// zero; 191 an entry does not fit (also an iSCSI function whose maximum
// bandwidth is 0 and whose port speed text cannot be read).
uint8_t buildPortAttributes(const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* size,
                            uint16_t capacity);

// 0; 251 when the port has no statistics (feature 26 is 0); the status of
// a failing kind query (features 401-403); 72; 64; the HBA API status;
// 191. 'extended' 1 adds the adapter's link and exchange counters.
uint8_t buildPortStatistics(const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* size,
                            uint16_t capacity, int32_t extended);

// Port states of a Fibre Channel port whose persistent link-down flag is
// set: online (2) shows 20, link down (6) 21, and a driver link state of 7
// (down with the disable bit) 22.
inline constexpr uint32_t kPortStatePersistOnline = 20;
inline constexpr uint32_t kPortStatePersistLinkDown = 21;
inline constexpr uint32_t kPortStatePersistDisabled = 22;

// Replaces the HBA API port state of a Fibre Channel port whose driver
// keeps a persistent link-down flag that is set. The status tells why
// nothing changed (callers ignore it): 0, 2, 3, or a driver query's status.
uint32_t GetPersistLinkDownPortState(const uint8_t* wwn, uint32_t* state);
uint32_t GetPersistLinkDownPortState(const boards::Port& port, uint32_t* state);

// *fec: 1 active, 0 not, 0xFFFFFFFF when unreadable. 0; 3 no board; 64.
uint32_t getAddlPortAttributesSLI4(const uint8_t* wwn, HBA_HANDLE handle, uint32_t* fec,
                                   const HBA_PORTATTRIBUTES* attributes);
uint32_t getAddlPortAttributesSLI4(const boards::Port& port, HBA_HANDLE handle, uint32_t* fec,
                                   const HBA_PORTATTRIBUTES* attributes);

// The configured (forced) link speed of an SLI-4 Fibre Channel port: the
// text ("Auto Detect" for automatic) and the adapter's supported-speed
// word. 0; 2 when the driver configures the speed through its parameters
// ("LinkSpeed"); 3 no board; 4 an unlisted code; 64; or the read's status.
uint32_t getFCLinkSpeedStringAttr(const uint8_t* wwn, HBA_HANDLE handle, uint32_t* speedWord, char* text,
                                  uint32_t size);
uint32_t getFCLinkSpeedStringAttr(const boards::Port& port, HBA_HANDLE handle, uint32_t* speedWord, char* text,
                                  uint32_t size);

// Sets the forced link speed from a text ("auto", "8", "16 Gbit/sec").
// 0, 4 for a text that names no speed, or the adapter's status.
uint32_t SetConfiguredPortSpeed(const uint8_t* wwn, const char* text, uint32_t size);

// The adapter's counters beside the HBA API statistics.
struct AddlHbaStatistics {
  uint32_t exchangesOriginated;
  uint32_t exchangesResponded;
  uint32_t sequencesSent;
  uint32_t sequencesReceived;
  uint32_t linkTransitions;
  uint16_t activeRpiCount;
  uint16_t activeXriCount;
  uint32_t portBusy;
  uint32_t fabricBusy;
  uint32_t primitiveSequenceTimeouts;
  uint32_t elasticBufferOverruns;
  uint32_t arbitrationTimeouts;
};

// 0 (reads that fail leave zeros); 3 no board; 64.
uint32_t getAddlHbaStatistics(const uint8_t* wwn, HBA_HANDLE handle, AddlHbaStatistics* record);
// The readers for a port a request resolved (its WWN is not looked up
// again); the WWN forms above resolve it and call these.
uint32_t getAddlHbaStatistics(const boards::Port& port, HBA_HANDLE handle, AddlHbaStatistics* record);

}  // namespace core
