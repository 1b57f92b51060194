/*
 * Reads a transceiver's A0 and A2 pages by the route that fits the board, and turns them into a
 * TransceiverInfo and optional page copies. ReadTransceiverData picks the route and fills two
 * local buffers, which DecodeTransceiverPages then changes in place: word order first, then the
 * QSFP test, the plausibility check, the numeric fields, the copies and last the decoding. Each
 * step relies on the bytes the earlier ones put in place, so the order must stay. The flags haveA0
 * and haveA2 go along and tell which page may be used.
 */
#include "access/Transceiver.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "access/AccessStatus.h"
#include "access/ConfigRegions.h"
#include "access/CoreServices.h"
#include "access/PciConfig.h"
#include "access/UpperServices.h"
#include "adapterid/FamilyTests.h"
#include "boards/Registry.h"
#include "plat/bytes.h"

namespace kvtaccess {
namespace {

constexpr bool kHostBigEndian = std::endian::native == std::endian::big;

constexpr uint32_t kFamilyOlderFcoeChipA = 0xFE05;
constexpr uint32_t kFamilyOlderFcoeChipB = 0xFED5;

// A text field of a page: offset and width.
struct Field {
  uint32_t offset;
  uint32_t width;
};

// The vendor texts as each page layout holds them, in the order name, part
// number, revision, serial number; then the OUI and the date code.
struct TextLayout {
  Field name, partNumber, revision, serial;
  uint32_t oui;
  Field date;
};
constexpr TextLayout kSfpA0Texts{{20, 16}, {40, 16}, {56, 4}, {68, 16}, 37, {84, 8}};
// These places serve only when the A0 page is missing or was rejected; the date is six characters
// here, not eight.
constexpr TextLayout kSfpA2Texts{{128, 16}, {147, 16}, {163, 4}, {167, 16}, 144, {183, 6}};
constexpr TextLayout kQsfpA0Texts{{148, 16}, {168, 16}, {184, 2}, {196, 16}, 165, {212, 8}};

bool Printable(uint8_t c) { return (c > 0x20 && c < 0x7F) || c == ' '; }

bool FieldGarbled(const uint8_t* page, Field f) {
  for (uint32_t i = 0; i < f.width; ++i)
    if (!Printable(page[f.offset + i])) return true;
  return false;
}

// Two or more vendor text fields with bytes that are neither printable nor
// blank mark a page whose contents cannot be trusted.
bool Plausible(const uint8_t* page, const TextLayout& t) {
  // A garbled serial number alone is tolerated, while a garbled name and serial number reject the
  // page. A zero-filled page fails too, since 0 is not printable and all four fields count.
  int garbled = 0;
  for (Field f : {t.name, t.partNumber, t.revision, t.serial}) garbled += FieldGarbled(page, f) ? 1 : 0;
  return garbled < 2;
}

void ReverseWords(uint8_t* page) {
  // Bytes 0 1 2 3 become 3 2 1 0. The page size must be a multiple of four, or the last step would
  // run past the page.
  for (uint32_t i = 0; i < kSfpPageSize; i += 4) std::reverse(page + i, page + i + 4);
}

void Swap16(uint8_t* page, uint32_t from, uint32_t to) {
  // 'to' is exclusive, so 96 to 106 swaps five values. A second pass over the same range would
  // undo the first.
  for (uint32_t i = from; i + 1 < to; i += 2) std::swap(page[i], page[i + 1]);
}

// The 16-bit numeric fields, big-endian in the page, into host order.
void SfpFieldsToHost(uint8_t* a0, bool haveA0, uint8_t* a2, bool haveA2) {
  if (kHostBigEndian) return;
  if (haveA0) Swap16(a0, 60, 62);  // wavelength
  if (haveA2) {
    Swap16(a2, 0, 40);    // alarm and warning thresholds
    Swap16(a2, 96, 106);  // the five real-time values
  }
}

void QsfpFieldsToHost(uint8_t* a0) {
  if (kHostBigEndian) return;
  // These are the places DecodeQsfp loads as 16-bit numbers; a further numeric field there needs
  // its offset added here.
  for (uint32_t at : {186u, 26u, 22u, 42u, 34u}) Swap16(a0, at, at + 2);
}

void CopyText(char* out, const uint8_t* page, Field f) {
  // The target needs width + 1 bytes for the closing zero. Blanks that pad the field are kept.
  std::memcpy(out, page + f.offset, f.width);
  out[f.width] = 0;
}

void FillTexts(TransceiverInfo* info, const uint8_t* page, const TextLayout& t) {
  CopyText(info->VendorName, page, t.name);
  CopyText(info->VendorPN, page, t.partNumber);
  CopyText(info->VendorRev, page, t.revision);
  CopyText(info->VendorSN, page, t.serial);
  CopyText(info->DateCode, page, t.date);
  std::memcpy(info->VendorOui, page + t.oui, 3);
  info->VendorTextValid = 1;
}

// The cast keeps the sign: 0x1980 gives 25.5 degrees and 0xFF80 gives -0.5. The loaders here
// expect fields already in host order.
float Celsius(const uint8_t* page, uint32_t at) { return static_cast<int16_t>(plat::LoadU16(page, at)) / 256.0f; }
// Steps of 100 microvolts: 33000 gives 3.3 V.
float Volts(const uint8_t* page, uint32_t at) { return plat::LoadU16(page, at) * 100 / 1000000.0f; }
// Steps of 2 microamperes: 3000 gives 6 mA.
float Milliamps(const uint8_t* page, uint32_t at) { return plat::LoadU16(page, at) * 2 / 1000.0f; }
// Steps of 0.1 microwatt: 5000 gives 0.5 mW.
float Milliwatts(const uint8_t* page, uint32_t at) { return plat::LoadU16(page, at) * 0.1f / 1000.0f; }

void DecodeSfp(const uint8_t* a0, bool haveA0, const uint8_t* a2, bool haveA2, TransceiverInfo* info) {
  info->IdValid = haveA0 ? 1 : 0;
  if (haveA0) {
    info->Identifier = a0[0];
    info->ExtIdentifier = a0[1];
    info->Connector = a0[2];
    info->Wavelength = plat::LoadU16(a0, 60);
    info->FcSpeedCode = a0[10];
  }
  info->DiagValid = 0;
  // The measurements are filled in whenever the A2 page is there, even if DiagValid ends up 0, so
  // readers must check that flag first.
  if (haveA2) {
    // Without the identity page the values of the diagnostics page stand
    // for themselves.
    info->DiagValid = haveA0 ? (a0[92] >> 6) & 1 : 1;
    info->Temperature = Celsius(a2, 96);
    info->Vcc = Volts(a2, 98);
    info->TxBiasCurrent = Milliamps(a2, 100);
    info->TxPower = Milliwatts(a2, 102);
    info->RxPower = Milliwatts(a2, 104);
  }
  if (haveA0) {
    FillTexts(info, a0, kSfpA0Texts);
  } else if (haveA2 && !FieldGarbled(a2, kSfpA2Texts.name)) {
    // Only the name has to be printable for this fallback; the other texts are copied as they are.
    FillTexts(info, a2, kSfpA2Texts);
  } else {
    info->VendorTextValid = 0;
  }
}

void DecodeQsfp(const uint8_t* a0, bool haveA0, TransceiverInfo* info) {
  info->IdValid = haveA0 ? 1 : 0;
  info->DiagValid = 0;
  if (!haveA0) return;
  info->Identifier = a0[128];
  info->ExtIdentifier = a0[129];
  info->Connector = a0[130];
  // The page counts in twentieths of a nanometre: 17000 gives 850.
  info->Wavelength = static_cast<uint16_t>(plat::LoadU16(a0, 186) / 20);
  info->DiagValid = (a0[220] >> 3) & 1;
  info->Temperature = Celsius(a0, 22);
  info->Vcc = Volts(a0, 26);
  info->TxBiasCurrent = Milliamps(a0, 42);
  info->RxPower = Milliwatts(a0, 34);
  FillTexts(info, a0, kQsfpA0Texts);
}

}  // namespace

int DecodeTransceiverPages(TransceiverPath path, uint8_t* a0, bool haveA0, uint8_t* a2, bool haveA2,
                           uint8_t* pageA0, uint8_t* pageA2, TransceiverInfo* info) {
  if (!haveA0 && !haveA2) return 1;
  // Pages that come as region dumps hold each 32-bit word byte-reversed;
  // put them in page order before anything is read from them.
  const bool wordReversed = path == TransceiverPath::Fc16Or32 || path == TransceiverPath::Other;
  // Pages of the converged route need the reversal only on a big-endian host, and those of the
  // older FCoE chips are taken as they come.
  if (wordReversed || (path == TransceiverPath::Converged && kHostBigEndian)) {
    if (haveA0) ReverseWords(a0);
    if (haveA2) ReverseWords(a2);
  }
  // This must follow the reversal, which moves the identifier to byte 0. a0 is read even when
  // haveA0 is false, so the caller must pass a readable, initialised buffer.
  const bool qsfp = a0[0] == kQsfpIdentifier;
  // A rejected A0 page counts as not read from here on, but the result stays 0; callers learn of
  // it from IdValid. For an SFP the A2 page can still supply values.
  if (haveA0 && !Plausible(a0, qsfp ? kQsfpA0Texts : kSfpA0Texts)) haveA0 = false;
  if (qsfp) {
    if (haveA0) QsfpFieldsToHost(a0);
  } else {
    SfpFieldsToHost(a0, haveA0, a2, haveA2);
  }
  // The copies carry the numeric fields in host order, not as the module stores them. The target
  // of a page that is missing or rejected is left untouched.
  if (haveA0 && pageA0) std::memcpy(pageA0, a0, kSfpPageSize);
  if (haveA2 && pageA2) std::memcpy(pageA2, a2, kSfpPageSize);
  if (info) {
    info->IsQsfp = qsfp ? 1 : 0;
    if (qsfp)
      DecodeQsfp(a0, haveA0, info);
    else
      DecodeSfp(a0, haveA0, a2, haveA2, info);
  }
  return 0;
}

int ReadTransceiverData(uint32_t board, uint8_t* pageA0, uint8_t* pageA2, TransceiverInfo* info) {
  uint8_t a0[kSfpPageSize] = {};
  uint8_t a2[kSfpPageSize] = {};
  bool haveA0 = false, haveA2 = false;
  TransceiverPath path;
  const uint32_t family = boards::FamilyOfNumber(static_cast<int32_t>(board));
  uint16_t device = 0, vendor = 0, subsystem = 0, subsystemVendor = 0;
  uint8_t revision = 0, header = 0;
  // A failed read must not let a half-filled id steer the choice below; the family test does not
  // depend on it.
  if (GetPciIds(board, &device, &vendor, &subsystem, &subsystemVendor, &revision, &header) != 0) device = 0;
  if (family == kFamilyOlderFcoeChipA || family == kFamilyOlderFcoeChipB) {
    path = TransceiverPath::OlderFcoeChip;
    // One call delivers both pages, so both flags stand or fall together.
    haveA0 = haveA2 = GetOstrelSfpData(board, a0, a2) == 0;
  } else if (adapterid::IsCnaDeviceId(device) || adapterid::IsFc16GbChipNicDeviceId(device)) {
    path = TransceiverPath::Converged;
    haveA0 = haveA2 = ReadCnaTransceiverData(board, a0, a2) == 0;
  } else {
    path = adapterid::IsFc16Or32GbDeviceId(device) || adapterid::IsFc16GbChipFcoeDeviceId(device)
               ? TransceiverPath::Fc16Or32
               : TransceiverPath::Other;
    uint32_t length = 0;
    // The pages are dumped separately, so one can fail and the other still be decoded.
    haveA0 = DumpConfigRegion(board, kRegionDumpTransceiver, kTransceiverPageA0, kSfpPageSize, &length, a0) == 0;
    haveA2 = DumpConfigRegion(board, kRegionDumpTransceiver, kTransceiverPageA2, kSfpPageSize, &length, a2) == 0;
  }
  return DecodeTransceiverPages(path, a0, haveA0, a2, haveA2, pageA0, pageA2, info);
}

}  // namespace kvtaccess
