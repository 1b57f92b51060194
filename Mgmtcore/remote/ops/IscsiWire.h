// The wire forms of the iSCSI initiator's records (cna/iscsi/IscsiRecords.h
// layouts, seen as bytes here) that the client and the agent both convert:
// one set of routines for both ends.
//
// A Swap routine copies one record from 'from' to 'to' and puts its
// numbers in network order on the way; it writes into 'to' only the bytes
// it transfers, so every other byte of the destination keeps what it held.
// Swapping is its own inverse: the same routine packs a request or a
// reply into a zeroed block and unpacks it into the caller's record.
// List routines convert the two header words and exactly 'count' entries.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/SecretMask.h"

namespace remote::wire {

// Record sizes on the wire.
inline constexpr uint32_t kAddressBytes = 20;
inline constexpr uint32_t kLoginOptionsBytes = 4;
inline constexpr uint32_t kAuthOptionsBytes = 1544;
inline constexpr uint32_t kTargetEntryBytes = 516;
inline constexpr uint32_t kTargetPropertiesBytes = 524;
inline constexpr uint32_t kTargetPortalBytes = 24;
inline constexpr uint32_t kSendTargetPortalBytes = 1572;
inline constexpr uint32_t kSessionIdBytes = 32;
inline constexpr uint32_t kSessionInfoBytes = 668;  // the local record's first 668 of 672
inline constexpr uint32_t kLunEntryBytes = 8;
inline constexpr uint32_t kLunPropertiesBytes = 1516;
inline constexpr uint32_t kLoginDefaultsBytes = 36;
inline constexpr uint32_t kInitiatorPropertiesBytes = 2316;
inline constexpr uint32_t kPortStatisticsBytes = 1308;
inline constexpr uint32_t kNetworkBasicBytes = 80;
inline constexpr uint32_t kNetworkExtendedBytes = 164;
inline constexpr uint32_t kQoSBytes = 12;
inline constexpr uint32_t kArpEntryBytes = 28;
inline constexpr uint32_t kRouteEntryBytes = 52;
inline constexpr uint32_t kListHeadBytes = 8;

// Where the authentication record sits inside the records that carry one.
inline constexpr uint32_t kSendTargetPortalAuthOffset = 24;
inline constexpr uint32_t kInitiatorAuthOffset = 772;

// The CHAP secrets of an authentication record: 256 bytes each, of which
// only the first 16 are enciphered on the wire.
inline constexpr uint32_t kInitSecretOffset = 1028;
inline constexpr uint32_t kTargetSecretOffset = 1284;
inline constexpr uint32_t kSecretFieldBytes = 256;
inline constexpr uint32_t kSecretCipherBytes = 16;

void SwapIPAddrData(void* to, const void* from);
void CopyLoginOptionsData(void* to, const void* from);
void SwapAuthOptionsData(void* to, const void* from);
void SwapTargetPropertiesData(void* to, const void* from);
void SwapTargetPortalData(void* to, const void* from);
void SwapTargetPortalList(void* to, const void* from, uint32_t count);
void SwapSendTargetPortalList(void* to, const void* from, uint32_t count);
void SwapSendTargetPortalData(void* to, const void* from);
void SwapSessionIdData(void* to, const void* from);
void SwapSessionIdList(void* to, const void* from, uint32_t count);
void SwapSessionInfo(void* to, const void* from);
void SwapLunList(void* to, const void* from, uint32_t count);
void SwapLunPropertiesData(void* to, const void* from);
void SwapLoginDefaultsData(void* to, const void* from);
void SwapInitiatorPropertiesData(void* to, const void* from);
void SwapiSCSIStatisticsData(void* to, const void* from);
void SwapNetworkPropertiesData(void* to, const void* from);
void SwapNetworkPropertiesExData(void* to, const void* from);
// 'version' and 'type' in host order (the caller's record's, or the
// reply's converted words).
void SwapQoSData(void* to, const void* from, uint16_t version, uint16_t type);
void SwapRouteEntryData(void* to, const void* from);

// Copies at most 'limit' characters of the NUL-terminated text in a field
// of 'fieldSize' bytes and a terminating NUL; a cut never splits a
// multi-byte character.
void CopyBoundedText(char* to, const char* from, size_t fieldSize, size_t limit);

// ---- CHAP secrets ------------------------------------------------------------

// 0 when every secret of the authentication record fits the enciphered
// 16 bytes; 4 when a byte past them is set (such a secret is refused,
// never cut: its tail would travel in clear).
uint32_t CheckSecretsFit(const void* auth);
// Clears both 256-byte secret fields (names and valid flags stay).
void ClearSecrets(void* auth);
// The secret bytes of an authentication record at 'authOffset' of a dump,
// for core::MaskedCopy and the hex dumps.
struct AuthSecretAreas {
  core::SecretRange ranges[2];
  std::span<const core::SecretRange> span() const { return ranges; }
};
AuthSecretAreas SecretAreasAt(size_t authOffset);

}  // namespace remote::wire
