// How the converged configuration records travel: the channel settings of
// a port, the adapter port configuration, the profile list and the link
// configurations. The client and the agent convert with the same routines,
// so each record has one wire form.
//
// A record's image on the wire starts where its offset 0 lands (payload
// 8 of a read reply, payload 24 of a write request) and keeps the record's
// offsets. Numbers travel in network order; names, MAC addresses and the
// function flag words travel as they lie in memory. Fields a direction
// does not carry stay zero in what is written (on the wire) or as they were
// (in the caller's record). Entry counts are held to the record's room.
#pragma once
#include <cstdint>

namespace remote::wire::cna {

// ---- channel settings of a port -----------------------------------------------
inline constexpr uint32_t kMaxChannels = 16;
inline constexpr uint32_t kChannelEntriesAt = 12;
inline constexpr uint32_t kChannelEntryBytes = 132;
// The local record's room: every entry whole, as the wire view lays them.
inline constexpr uint32_t kChannelPortInfoBytes = kChannelEntriesAt + kMaxChannels * kChannelEntryBytes;
// The caller's record: its last entry ends 12 bytes early, inside the
// part of an entry that no direction carries.
inline constexpr uint32_t kLocalChannelPortInfoBytes = kMaxChannels * kChannelEntryBytes;
inline constexpr uint32_t kChannelCountAt = 4;
// Entry words: +8 the channel's enable, +24 its link state.
inline constexpr uint32_t kChannelEnableAt = 8;
inline constexpr uint32_t kChannelLinkStateAt = 24;

// The number of entries the record claims, at most 16.
uint32_t ChannelCount(const uint8_t* record);
// The flags word, the count and 'entries' entries; 'withMac' false sends
// the six MAC bytes as zeros (a write never carries them).
void PutChannelPortInfo(uint8_t* wire, const uint8_t* record, uint32_t entries, bool withMac);
void TakeChannelPortInfo(uint8_t* record, const uint8_t* wire, uint32_t entries);

// ---- adapter port configuration -------------------------------------------------
inline constexpr uint32_t kPortConfigBytes = 10932;
inline constexpr uint32_t kMaxConfigPorts = 16;
inline constexpr uint32_t kPortCountAt = 8;
inline constexpr uint32_t kActivePortsAt = 296;
inline constexpr uint32_t kConfiguredWordsAt = 5608;
inline constexpr uint32_t kConfiguredPortsAt = 5620;
inline constexpr uint32_t kPortEntryBytes = 332;
inline constexpr uint32_t kFunctionEntriesAt = 8;
inline constexpr uint32_t kFunctionEntryBytes = 20;
inline constexpr uint32_t kFunctionsPerPort = 16;
inline constexpr uint32_t kFunctionFlagsAt = 4;
inline constexpr uint32_t kFunctionSriov = 0x20;

uint32_t PortConfigPorts(const uint8_t* record);
// A read reply: the header, both halves' words and the first n ports of
// each half, as far as 'room' bytes of the wire hold them (a port that does
// not fit whole is left out).
void PutPortConfig(uint8_t* wire, uint32_t room, const uint8_t* record);
// What the client takes of a read reply of 'room' bytes (version 2 and 3
// records get the configured half's SR-IOV summary bits derived).
void TakePortConfig(uint8_t* record, const uint8_t* wire, uint32_t room);
// A write request: the port count, the header words at 12-20, the
// configured half's first two words and its first n ports' mode, function
// count and each function's protocol and SR-IOV bit.
void PutPortConfigSet(uint8_t* wire, const uint8_t* record);
void TakePortConfigSet(uint8_t* record, const uint8_t* wire);

// ---- profile list and link configurations ---------------------------------------
inline constexpr uint32_t kMaxProfiles = 32;
inline constexpr uint32_t kProfileEntryBytes = 72;
inline constexpr uint32_t kProfileListBytes = 12 + kMaxProfiles * kProfileEntryBytes;
inline constexpr uint32_t kMaxLinkConfigs = 32;
inline constexpr uint32_t kLinkConfigEntryBytes = 36;
inline constexpr uint32_t kLinkConfigListBytes = 12 + kMaxLinkConfigs * kLinkConfigEntryBytes;

// Both lists: two header words, the count, then the entries; 'entries' at
// most the list's room.
void PutProfileList(uint8_t* wire, const uint8_t* record, uint32_t entries);
void TakeProfileList(uint8_t* record, const uint8_t* wire, uint32_t entries);
void PutLinkConfigList(uint8_t* wire, const uint8_t* record, uint32_t entries);
void TakeLinkConfigList(uint8_t* record, const uint8_t* wire, uint32_t entries);

}  // namespace remote::wire::cna
