// Model texts of adapter functions: six family tables keyed by PCI ids and
// the chooser that offers a query to them in a fixed order.
//
// A table answers only for the device ids of its family, and once it has
// accepted one it always answers: a board it lists gets the board's texts,
// any other function of the family the family's generic texts. A device id
// of another family is passed on with nothing written. The row data lives
// in the data files (ModelDataCna.cpp, ModelDataFc.cpp); the rules live in
// ModelLookup.cpp.
#pragma once
#include <cstdint>
#include <span>

#include "adapterid/AdapterIdentity.h"

namespace adapterid {

// Results of the tables and the chooser.
inline constexpr uint8_t kModelFound = 0;
inline constexpr uint8_t kModelNotMine = 1;

// --- converged-adapter families: three texts a row, base model first

struct CnaBoardRow {
  uint16_t deviceId;  // the family's NIC, iSCSI or FCoE function id
  uint16_t subsystemVendorId;
  uint16_t subsystemId;
  const char* model;
  const char* portDescription;
  const char* description;
};

struct CnaFamilyTable {
  const char* name;
  int (*familyTest)(uint32_t deviceId);
  uint16_t vendorId;  // every board row requires it
  uint16_t nicDeviceId;
  uint16_t iscsiDeviceId;
  uint16_t fcoeDeviceId;
  const char* baseModel;
  const char* familyName;  // maker, product line and family number
  std::span<const CnaBoardRow> rows;
};

// Generic port-description suffixes of the converged families' fallbacks
// (the x is a literal letter).
inline constexpr const char* kCnaNicSuffix = ", NIC, Port x";
inline constexpr const char* kCnaIscsiSuffix = ", iSCSI Initiator, Port x";
inline constexpr const char* kCnaFcoeSuffix = ", FCoE Initiator, Port x";

// --- Fibre Channel families: four texts a row

struct FcTexts {
  const char* model;
  const char* modelDescription;
  const char* description;
  const char* baseModel;
};

struct FcBoardRow {
  uint16_t deviceId;
  uint16_t subsystemVendorId;
  uint16_t subsystemId;
  FcTexts texts;    // the two-port set where the row has two
  FcTexts onePort;  // model null: the row has one set
};

struct FcFallbackRow {
  uint16_t deviceId;
  FcTexts texts;
};

struct FcFamilyTable {
  const char* name;
  int (*familyTest)(uint32_t deviceId);
  uint16_t vendorId;
  std::span<const FcBoardRow> rows;
  std::span<const FcFallbackRow> fallbacks;  // matched on the device id alone
  bool defaultIsFirstRow;                    // the default texts are those of the first row
  FcTexts defaultTexts;
  FcTexts defaultOnePort;                    // model null: one set
};

// The six tables.
const CnaFamilyTable& ThirdCnaFamilyTable();
const CnaFamilyTable& SecondCnaFamilyTable();
const CnaFamilyTable& FirstCnaFamilyTable();
const FcFamilyTable& Fc32GbFamilyTable();
const FcFamilyTable& Fc16Or32GbChipFamilyTable();
const FcFamilyTable& FcClass5FamilyTable();

// A table's lookup: kModelFound with the outputs written, or kModelNotMine
// with the record untouched (a size below 256, a zero id, a device id of
// another family, or no record).
uint8_t LookupCnaFamily(const CnaFamilyTable& table, AdapterIdentity* identity);
uint8_t LookupFcFamily(const FcFamilyTable& table, AdapterIdentity* identity);

uint8_t GetThirdCnaFamilyModelInfo(AdapterIdentity* identity);
uint8_t GetSecondCnaFamilyModelInfo(AdapterIdentity* identity);
uint8_t GetFirstCnaFamilyModelInfo(AdapterIdentity* identity);
uint8_t GetFc32GbModelInfo(AdapterIdentity* identity);
uint8_t GetFc16Or32GbChipModelInfo(AdapterIdentity* identity);
uint8_t GetFcClass5ModelInfo(AdapterIdentity* identity);

// Offers the record to the tables in this order and stops at the first that
// answers: third, second and first converged family, 32Gb FC, 16Gb/32Gb FC
// chips, 8Gb FC. Writes nothing itself.
uint8_t GetAdapterModelInfo(AdapterIdentity* identity);

// Copies a text into a 256-byte output whose caller-given room is 'size':
// at most size - 2 characters and a NUL, never more than the output holds.
void CopyIdentityText(char* output, uint32_t size, const char* text);

}  // namespace adapterid
