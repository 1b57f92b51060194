// Row data of the three Fibre Channel family tables. Invented product
// data: the maker's and its OEM customers' boards, four texts a row (model,
// model description, full description, base model). The lookup rules are
// in ModelLookup.cpp.
#include "adapterid/FamilyTests.h"
#include "adapterid/ModelTables.h"
#include "adapterid/VendorIds.h"

namespace adapterid {

namespace {

constexpr uint16_t kM = MakerVendorId;
constexpr FcTexts kNone{nullptr, nullptr, nullptr, nullptr};

// ------------------------------------------------------------- 32Gb FC
// No fallback rows; an unlisted board gets the first row's texts.
#define FC32_LINE "Korvat 32Gb Fibre Channel Adapter"

constexpr FcBoardRow kFc32Rows[] = {
    {0xE300, kM, 0xE301, {"KF32002", FC32_LINE, "Korvat KF32002 dual-port 32Gb Fibre Channel host bus adapter", "KF32000"}, kNone},
    {0xE300, kM, 0xE302, {"KF32001", FC32_LINE, "Korvat KF32001 single-port 32Gb Fibre Channel host bus adapter", "KF32000"}, kNone},
    {0xE300, kM, 0xE304, {"KF32004", FC32_LINE, "Korvat KF32004 quad-port 32Gb Fibre Channel host bus adapter", "KF32000"}, kNone},
    {0xE300, kM, 0xE374, {"KF32002-M", FC32_LINE, "Korvat KF32002-M dual-port 32Gb Fibre Channel mezzanine adapter", "KF32000"}, kNone},
    {0xE300, kM, 0xE375, {"KF32001-M", FC32_LINE, "Korvat KF32001-M single-port 32Gb Fibre Channel mezzanine adapter", "KF32000"}, kNone},
    {0xE300, kM, 0xE3F0, {"KF32002-L", FC32_LINE, "Korvat KF32002-L dual-port 32Gb Fibre Channel adapter, low profile", "KF32000"}, kNone},
    {0xE300, OemVendorIdA, 0x8301, {"AX-32F2", FC32_LINE, "AX-32F2 dual-port 32Gb Fibre Channel host bus adapter", "KF32000"}, kNone},
    {0xE300, OemVendorIdC, 0x1301, {"CV-320F", FC32_LINE, "CV-320F dual-port 32Gb Fibre Channel host bus adapter", "KF32000"}, kNone},
};

// --------------------------------------------------- 16Gb/32Gb FC chips
#define FC16_LINE "Korvat 16Gb Fibre Channel Adapter"
#define FC16_CNA_LINE "Korvat 16Gb FC and Ethernet Adapter"

constexpr FcBoardRow kFc16Rows[] = {
    {0xE200, kM, 0xE202, {"KF16002", FC16_LINE, "Korvat KF16002 dual-port 16Gb Fibre Channel host bus adapter", "KF16000"}, kNone},
    {0xE200, kM, 0xE211, {"KF16001", FC16_LINE, "Korvat KF16001 single-port 16Gb Fibre Channel host bus adapter", "KF16000"}, kNone},
    {0xE200, kM, 0xE21C, {"KF16004", FC16_LINE, "Korvat KF16004 quad-port 16Gb Fibre Channel host bus adapter", "KF16000"}, kNone},
    {0xE200, kM, 0xE20B, {"KF16002-M", FC16_LINE, "Korvat KF16002-M dual-port 16Gb Fibre Channel mezzanine adapter", "KF16000"}, kNone},
    {0xE200, kM, 0xE264, {"KF16002-L", FC16_LINE, "Korvat KF16002-L dual-port 16Gb Fibre Channel adapter, low profile", "KF16000"}, kNone},
    {0xE200, OemVendorIdA, 0x8001, {"AX-16F2", FC16_LINE, "AX-16F2 dual-port 16Gb Fibre Channel host bus adapter", "KF16000"}, kNone},
    {0xE200, OemVendorIdD, 0x307E, {"DF-162", FC16_LINE, "DF-162 dual-port 16Gb Fibre Channel host bus adapter", "KF16000"}, kNone},
    {0xE200, OemVendorIdE, 0x1055, {"EF-1601", FC16_LINE, "EF-1601 single-port 16Gb Fibre Channel host bus adapter", "KF16000"}, kNone},
    {0xE208, kM, 0xE281, {"KF16002-V", FC16_LINE, "Korvat KF16002-V dual-port 16Gb Fibre Channel adapter with virtual functions", "KF16000"}, kNone},
    {0xE220, kM, 0xE2A1, {"KF16002-C", FC16_CNA_LINE ", NIC", "Korvat KF16002-C dual-port 16Gb FC and 10GbE adapter, NIC function", "KF16000"}, kNone},
    {0xE260, kM, 0xE2A1, {"KF16002-C", FC16_CNA_LINE ", FCoE", "Korvat KF16002-C dual-port 16Gb FC and 10GbE adapter, FCoE function", "KF16000"}, kNone},
};

constexpr FcFallbackRow kFc16Fallbacks[] = {
    {0xE220, {"KF16000", FC16_CNA_LINE ", NIC, Port x", FC16_CNA_LINE ", NIC, Port x", "KF16000"}},
    {0xE200, {"KF16000", FC16_LINE ", Port x", FC16_LINE ", Port x", "KF16000"}},
};

// ------------------------------------------------------------- 8Gb FC
// Two rows and the default carry a two-port and a one-port set.
#define FC8_LINE "Korvat 8Gb Fibre Channel Adapter"

constexpr FcBoardRow kFc8Rows[] = {
    {0xF100, kM, 0xF124, {"KF8002", FC8_LINE, "Korvat KF8002 dual-port 8Gb Fibre Channel host bus adapter", "KF8000"}, kNone},
    {0xF100, kM, 0xF125, {"KF8001", FC8_LINE, "Korvat KF8001 single-port 8Gb Fibre Channel host bus adapter", "KF8000"}, kNone},
    {0xF100, kM, 0xF134, {"KF8002-M", FC8_LINE, "Korvat KF8002-M dual-port 8Gb Fibre Channel mezzanine adapter", "KF8000"}, kNone},
    {0xF100, kM, 0xF135, {"KF8001-M", FC8_LINE, "Korvat KF8001-M single-port 8Gb Fibre Channel mezzanine adapter", "KF8000"}, kNone},
    {0xF100, kM, 0xF136, {"KF8004-M", FC8_LINE, "Korvat KF8004-M quad-port 8Gb Fibre Channel mezzanine adapter", "KF8000"}, kNone},
    {0xF100, kM, 0xF130,
     {"KF8002-B", FC8_LINE, "Korvat KF8002-B dual-port 8Gb Fibre Channel blade adapter", "KF8000"},
     {"KF8001-B", FC8_LINE, "Korvat KF8001-B single-port 8Gb Fibre Channel blade adapter", "KF8000"}},
    {0xF180, kM, 0xF181,
     {"KF8002-E", FC8_LINE, "Korvat KF8002-E dual-port 8Gb Fibre Channel adapter, entry", "KF8000"},
     {"KF8001-E", FC8_LINE, "Korvat KF8001-E single-port 8Gb Fibre Channel adapter, entry", "KF8000"}},
    {0xF100, OemVendorIdA, 0x1719, {"AX-8F2", FC8_LINE, "AX-8F2 dual-port 8Gb Fibre Channel host bus adapter", "KF8000"}, kNone},
    {0xF100, OemVendorIdA, 0x338F, {"AX-8F2-S", FC8_LINE, "AX-8F2-S dual-port 8Gb Fibre Channel adapter, storage edition", "KF8000"}, kNone},
    {0xF100, OemVendorIdC, 0x113C, {"CV-80F", FC8_LINE, "CV-80F dual-port 8Gb Fibre Channel host bus adapter", "KF8000"}, kNone},
    {0xF100, OemVendorIdD, 0x3053, {"DF-82", FC8_LINE, "DF-82 dual-port 8Gb Fibre Channel host bus adapter", "KF8000"}, kNone},
};

}  // namespace

const FcFamilyTable& Fc32GbFamilyTable() {
  static const FcFamilyTable table{"32Gb Fibre Channel family", IsFc32GbDeviceId, MakerVendorId, kFc32Rows, {}, true,
                                   kNone, kNone};
  return table;
}

const FcFamilyTable& Fc16Or32GbChipFamilyTable() {
  static const FcFamilyTable table{
      "16Gb/32Gb Fibre Channel chip families",
      IsFc16Or32GbChipDeviceId,
      MakerVendorId,
      kFc16Rows,
      kFc16Fallbacks,
      false,
      {"KF16000", "Korvat 16Gb/32Gb Fibre Channel Adapter", "Korvat 16Gb/32Gb Fibre Channel host bus adapter",
       "KF16000"},
      kNone};
  return table;
}

const FcFamilyTable& FcClass5FamilyTable() {
  static const FcFamilyTable table{
      "8Gb Fibre Channel family",
      IsFcClass5DeviceId,
      MakerVendorId,
      kFc8Rows,
      {},
      false,
      {"KF8000", FC8_LINE, "Korvat dual-port 8Gb Fibre Channel host bus adapter", "KF8000"},
      {"KF8000", FC8_LINE, "Korvat single-port 8Gb Fibre Channel host bus adapter", "KF8000"}};
  return table;
}

}  // namespace adapterid
