// The wire forms of the DCB, CEE and FCoE records that the client and the
// agent both convert: one set of routines for both ends.
//
// Converged-adapter records (the cna/dcb layouts, seen as bytes here): a
// Swap routine writes into 'to' only the words it converts (and the bytes
// it names as copied) from 'from'; every other byte of 'to' keeps what it
// held. Converting is its own inverse, so the same routine packs a record
// into a zeroed request and unpacks a reply into the caller's record.
//
// Older FCoE chip records (the bridge layouts): packed field by field, no
// padding, numbers in network order. Pack writes at a cursor and returns
// the bytes written; Unpack reads the same order and writes only the
// packed fields into the caller's record.
#pragma once
#include <cstdint>

namespace remote::wire {

// ---- converged adapters -------------------------------------------------

// Record sizes as the caller's memory holds them.
inline constexpr uint32_t kLldpSlot = 40;
inline constexpr uint32_t kLldpTravels = 24;
inline constexpr uint32_t kDcbxSlot = 24;
inline constexpr uint32_t kPfcSlot = 60;
inline constexpr uint32_t kPfcTravels = 28;
inline constexpr uint32_t kPgWords = 8;  // bandwidths or membership bitmaps
inline constexpr uint32_t kPgSettingSlot = 124;
inline constexpr uint32_t kPgSettingTravels = 112;
inline constexpr uint32_t kTlvSlot = 296;
inline constexpr uint32_t kTlvTravels = 280;
inline constexpr uint32_t kCeeTravels = 1488;
inline constexpr uint32_t kCeeRecord = 1520;
inline constexpr uint32_t kCeeSelectorOffset = 1504;  // request-defaults word
inline constexpr uint32_t kQcnTravels = 208;
inline constexpr uint32_t kQcnRecord = 228;
inline constexpr uint32_t kQcnSubRecord = 68;
inline constexpr uint32_t kFipRecord = 12;
inline constexpr uint32_t kFcfConnectHeader = 4;
inline constexpr uint32_t kFcfConnectEntry = 28;
inline constexpr uint32_t kFcfListHeader = 8;
inline constexpr uint32_t kFcfEntry = 552;

// Bytes of a connect list of n entries (n >= 1).
constexpr uint32_t FcfConnectListBytes(uint32_t n) { return kFcfConnectHeader + kFcfConnectEntry * n; }
// Bytes of an FCF list of n entries.
constexpr uint32_t FcfListBytes(uint32_t n) { return kFcfListHeader + kFcfEntry * n; }

// Sub-records of the QCN record by their place in it.
enum class QcnKind { Administrator, Peer, Operational };
inline constexpr uint32_t kQcnAdminOffset = 4;
inline constexpr uint32_t kQcnPeerOffset = 72;
inline constexpr uint32_t kQcnOperOffset = 140;

void SwapDcbxData(void* to, const void* from);
void SwapLldpData(void* to, const void* from);
void SwapDcbStateData(void* to, const void* from);
void SwapPGBandwidthData(void* to, const void* from);
void SwapPGBitmapData(void* to, const void* from);
void SwapPGSettingData(void* to, const void* from);
void SwapPfcData(void* to, const void* from);
void SwapTlvData(void* to, const void* from);
void SwapQcnSubRecord(void* to, const void* from, QcnKind kind);
void SwapQcnData(void* to, const void* from);
void SwapCeeParamsData(void* to, const void* from);
// The 12-byte FIP record: copied, its u16 at 8 converted.
void SwapFipData(void* to, const void* from);
// 'entries' entries of a connect list (the count byte is not read here).
void SwapFcfConnectListData(void* to, const void* from, uint32_t entries);
// The two header words and 'entries' entries of an FCF list.
void SwapFcfListData(void* to, const void* from, uint32_t entries);

// ---- the older FCoE chip --------------------------------------------------

inline constexpr uint32_t kCeeAddlPacked = 12;
inline constexpr uint32_t kEtsSetPacked = 20;
inline constexpr uint32_t kEtsInfoPacked = 72;
inline constexpr uint32_t kFipPackedOn = 27;
inline constexpr uint32_t kFipPackedOff = 11;
inline constexpr uint32_t kOstrelFcfEntry = 40;
inline constexpr uint32_t kOstrelFcfPacked = 42;
inline constexpr uint32_t kOstrelFcfHeader = 8;

uint32_t PackCeeAddlParams(uint8_t* out, const void* record);
uint32_t UnpackCeeAddlParams(const uint8_t* in, void* record);
uint32_t PackEtsPriorityGroup(uint8_t* out, const void* set);
uint32_t UnpackEtsPriorityGroup(const uint8_t* in, void* set);
uint32_t PackEtsPgInfo(uint8_t* out, const void* record);
uint32_t UnpackEtsPgInfo(const uint8_t* in, void* record);
// 27 bytes with FIP mode 1, 11 otherwise.
uint32_t PackFipParams(uint8_t* out, const void* record);
uint32_t UnpackFipParams(const uint8_t* in, void* record);
// The two counts and list word 0's entries.
uint32_t PackFcfList(uint8_t* out, const void* list);
// Writes the counts and as many entries as the packed count says: the
// caller checks that they fit.
uint32_t UnpackFcfList(const uint8_t* in, void* list);
// The packed size of a list of n entries.
constexpr uint32_t PackedFcfListBytes(uint32_t n) { return kOstrelFcfHeader + kOstrelFcfPacked * n; }

}  // namespace remote::wire
