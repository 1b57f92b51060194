// The agent's events in the system event log (source "Korvat HBA
// Management"); their texts live in the message file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace agent {

inline constexpr const char* kAgentServiceName = "Korvat HBA Management";

inline constexpr uint32_t kEventDispatcherFailed = 0xC0000103;
inline constexpr uint32_t kEventNotAdministrator = 0xC0000110;
inline constexpr uint32_t kEventNoInstallFolder = 0xC000010F;
inline constexpr uint32_t kEventInterfaceServiceFailed = 0xC0000A04;
inline constexpr uint32_t kEventNoLocalAdapters = 0x40000104;
inline constexpr uint32_t kEventPbKeyUnopenable = 0xC0000109;
inline constexpr uint32_t kEventPbEnumFailed = 0xC000010A;
inline constexpr uint32_t kEventPbWriteFailed = 0xC000010C;
inline constexpr uint32_t kEventPbDeleteFailed = 0xC000010B;
inline constexpr uint32_t kEventPbStaleKeyDeleted = 0x4000010D;
inline constexpr uint32_t kEventPbKeyConverted = 0x4000010E;
// Remote requests are served without secure management: every peer that
// reaches the port may run every operation.
inline constexpr uint32_t kEventSecureManagementOff = 0x80000111;
// Secure management is on with the default keys of every installation
// (string: the key file).
inline constexpr uint32_t kEventDefaultSecureKeys = 0x80000112;
// A logon from a peer address failed: its further logons are slowed until
// one succeeds (string: the address). One event per run of failures.
inline constexpr uint32_t kEventLogonFailuresSlowed = 0x80000113;
// Connections were closed to free their slots (strings: those closed for
// saying nothing within the idle time-out, those closed to let a new one
// in, the peer address of the last). At once for the first, then at most
// once a minute.
inline constexpr uint32_t kEventConnectionsReclaimed = 0x80000114;

// One event under the agent's source; nothing is written in console mode.
void ReportAgentEvent(uint32_t eventId, uint16_t eventType, const std::vector<std::string>& strings = {},
                      const void* rawData = nullptr, size_t rawSize = 0);

}  // namespace agent
