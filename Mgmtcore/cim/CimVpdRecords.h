// The records the CIM VPD wrappers fill for the CIM routes of RM_GetVPD and
// RM_GetVPDV2; the routes turn them into the VPD keyword list.
#pragma once
#include <cstddef>
#include <cstdint>

namespace cim {

inline constexpr size_t kCimVpdTextBytes = 256;
inline constexpr size_t kCimVpdTagPairs = 10;

// NUL-terminated texts of 256 bytes.
struct CimVpdRecord {
  char ProductName[kCimVpdTextBytes];
  char PartNumber[kCimVpdTextBytes];
  char SerialNumber[kCimVpdTextBytes];
  char V[6][kCimVpdTextBytes];  // V0 to V5
  char TagNames[kCimVpdTagPairs][kCimVpdTextBytes];
  char TagValues[kCimVpdTagPairs][kCimVpdTextBytes];
};
static_assert(sizeof(CimVpdRecord) == 7424, "CIM VPD record");

// Fixed-width texts: the first characters up to the width, zero-padded, no
// terminator when the text fills the field.
#pragma pack(push, 1)
struct CimFruVpdRecord {
  char ProductName[128];
  char SerialNumber[12];
  char PartNumber[12];
  char Manufacturer[4];
  char Date[4];
  uint8_t Uuid[16];
  uint8_t CardFunction;  // 0xFF: not reported
  uint8_t RevisionId;
  char FruNumber[12];
  char FruFirmware[36];
};
#pragma pack(pop)
static_assert(sizeof(CimFruVpdRecord) == 226, "CIM FRU VPD record");
static_assert(offsetof(CimFruVpdRecord, Uuid) == 160);
static_assert(offsetof(CimFruVpdRecord, FruNumber) == 178);

}  // namespace cim
