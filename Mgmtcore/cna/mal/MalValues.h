// Navigation of the NODA tree by names, and the conversion of property
// texts into record fields.
//
// Enumerators: the caller's tag array holds at least 1024 entries (its
// capacity in *count on entry, 29 otherwise, nothing touched); on return
// *count is the number of instances and the array holds their node tags in
// instance order. 114 when a node of the path is missing; a lookup failing
// half-way leaves tags before it and instance numbers after it, *count
// unchanged.
//
// Typed readers: each request names a property of the group and a field;
// every request is tried in order. A busy adapter (64) ends a reader at
// once (not the MAC reader); otherwise the result is the last reported
// failure, the field taking the reader's fallback:
//   bool  2 (never reported)          hex, int  0
//   IPv4  0.0.0.0                     IPv6  text "Not Available"
//   MAC   zeros (not reported for "MACAddress")
//   string  "n/a" for LogicalLinkStatus, "Not Available" for LUNSize,
//           BlockSize, PortSpeed, PortMaxSpeed (neither reported), else ""
#pragma once
#include <cstdint>

#include "cna/mal/MalRecords.h"

namespace mal {

inline constexpr uint32_t kMalTagArrayMin = 1024;

// Selectors of MAL_EnumerateHbas and MAL_EnumerateTargetSubGroup.
enum MalHbaSelector : uint32_t { kMalPorts = 0, kMalNicFunctions = 1, kMalIscsiFunctions = 2, kMalLogicalHbas = 3 };
enum MalTargetSubGroup : uint32_t { kMalTargetPortals = 0, kMalSessions = 1, kMalLuns = 2 };

uint32_t MAL_EnumerateVandrels(uint32_t* count, int32_t* tags);
uint32_t MAL_EnumerateHbas(uint32_t controller, uint32_t selector, uint32_t* count, int32_t* tags);
uint32_t MAL_EnumerateTargets(uint32_t logicalHba, uint32_t* count, int32_t* tags);
uint32_t MAL_EnumerateTargetSubGroup(uint32_t target, uint32_t selector, uint32_t* count, int32_t* tags);
uint32_t MAL_EnumerateSendTargetPortals(uint32_t logicalHba, uint32_t* count, int32_t* tags);
uint32_t MAL_EnumerateExtFATModules(uint32_t controller, uint32_t* count, int32_t* tags);
// Refreshes "ChannelManagement" first (64 when the adapter is busy).
uint32_t MAL_EnumerateChannels(uint32_t port, uint32_t* count, int32_t* tags);
uint32_t MAL_EnumerateProfiles(uint32_t controller, uint32_t* count, int32_t* tags);
uint32_t MAL_EnumerateProtocols(uint32_t node, uint32_t* count, int32_t* tags);
// 'profile' is "ActiveProfile" or "ConfiguredProfile".
uint32_t MAL_EnumeratePMPorts(uint32_t controller, const char* profile, uint32_t* count, int32_t* tags);
uint32_t MAL_EnumeratePMPortFunctions(uint32_t profilePort, uint32_t* count, int32_t* tags);
// The instance number of the group instance with node tag 'tag'; 21 when
// none has it.
uint32_t MAL_GetInstanceByTag(uint32_t parent, const char* group, uint32_t tag, uint32_t* instance);

// One property to read and where to put it; 'size' is the width of a text
// field (the other readers ignore it).
struct MAL_PropertyRequest {
  const char* name;
  void* dest;
  uint32_t size = 0;
};

uint32_t MAL_ReadBoolProperties(uint32_t group, int32_t count, const MAL_PropertyRequest* requests);
uint32_t MAL_ReadHex32Properties(uint32_t group, int32_t count, const MAL_PropertyRequest* requests);
uint32_t MAL_ReadHex64Properties(uint32_t group, int32_t count, const MAL_PropertyRequest* requests);
// "N/..." reads as 268435455 for ETO and DefaultETO, 0 for other names.
uint32_t MAL_ReadInt32Properties(uint32_t group, int32_t count, const MAL_PropertyRequest* requests);
uint32_t MAL_ReadInt64Properties(uint32_t group, int32_t count, const MAL_PropertyRequest* requests);
uint32_t MAL_ReadIPv4Properties(uint32_t group, int32_t count, const MAL_PropertyRequest* requests);
uint32_t MAL_ReadIPv6Properties(uint32_t group, int32_t count, const MAL_PropertyRequest* requests);
// A value of fewer than six groups ends the reader with 1.
uint32_t MAL_ReadMacProperties(uint32_t group, int32_t count, const MAL_PropertyRequest* requests);
uint32_t MAL_ReadStringProperties(uint32_t group, int32_t count, const MAL_PropertyRequest* requests);

// Parses an IPv6 text (cut and split in place) into 16 bytes; anything
// malformed gives all zeros.
void MAL_IPv6TextToBytes(char* text, uint8_t address[16]);
// Eight groups of four lower-case digits, no compression (39 characters).
void MAL_IPv6BytesToText(const uint8_t address[16], char text[40]);
int MAL_IsZeroIPv4(const uint8_t address[4]);
int MAL_IsZeroIPv6(const uint8_t address[16]);
// Neither all 0x00 nor all 0xFF.
int MAL_IsValidIPv4(const uint8_t address[4]);
int MAL_IsValidIPv6(const uint8_t address[16]);
int MAL_IsValidMac(const uint8_t mac[6]);
// Whether the text reads as dotted IPv4 (three dots, runs of at most three
// digits before the fourth part).
int MAL_IsIPv4Text(const char* text);
// Pairs of hex digits into bytes; *length is the capacity on entry (at most
// 1536, else 4) and the byte count on return (7 when they do not fit).
uint32_t MAL_HexTextToBytes(uint8_t* bytes, const char* text, uint32_t* length);

}  // namespace mal
