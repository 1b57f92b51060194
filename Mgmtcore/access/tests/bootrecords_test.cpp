// The boot records against their region layouts and their wire order, with
// no adapter: each layout built from a record full of set fields is checked
// byte by byte against the region tables and read back into the record.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "access/BootParams.h"
#include "access/BootRegions.h"
#include "access/ConfigRegions.h"

using namespace kvtaccess;

bool operator==(const BootParam& a, const BootParam& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

namespace {

using Bytes = std::vector<uint8_t>;

// Bytes a region must hold at an offset.
struct At {
  uint32_t offset;
  Bytes bytes;
};

void ExpectRegion(const uint8_t* region, const std::vector<At>& rows) {
  for (const At& row : rows)
    EXPECT_EQ(row.bytes, Bytes(region + row.offset, region + row.offset + row.bytes.size())) << "offset " << row.offset;
}

constexpr uint8_t kRecordTarget[8] = {0x21, 0x00, 0x00, 0x1f, 0x2b, 0x00, 0x00, 0x01};
constexpr uint8_t kOther[8] = {0x22, 0x01, 0x00, 0x1f, 0x2b, 0x00, 0x00, 0x07};

TEST(BootRegionLayout, X86RegionsHoldEveryFieldAndReadBack) {
  BootParamsX86 r;
  InitBootParamsX86(&r);
  r.EnableBootFromSAN.Value = 1;
  r.LinkSpeed.Value = 16;
  r.Topology.Value = 1;
  r.AutoBootSectorEnable.Value = 1;
  r.AutoScan.Value = 2;
  r.DefaultAlpa.Value = 0x01;
  r.EDD30Enable.Value = 1;
  r.EnvVarEnable.Value = 1;
  r.PlogiRetryTimer.Value = 3;
  r.SpinupDelayEnable.Value = 1;
  r.StartUnitCommandEnable.Value = 1;
  std::memcpy(r.BootDevices[0].TargetWwpn, kRecordTarget, 8);
  r.BootDevices[0].D_ID = 0x0A0B01;
  r.BootDevices[0].LUN = 7;
  std::memcpy(r.BootDevices[3].TargetWwpn, kOther, 8);
  r.BootDevices[3].D_ID = 0x0102E8;
  r.BootDevices[3].LUN = 255;

  uint8_t bios[kBiosBootRegionSize];
  uint8_t ext[kExtBootRegionSize];
  BuildBiosBootRegion(r, bios);
  BuildExtBootRegion(r, ext);
  ExpectRegion(bios, {{0, {'B', 'I', 'O', 'S'}},
                      // AL_PA valid, always, retry timer valid, 0x1000/0x2000/0x4000, 0x480, 0x500, 0x600
                      {4, {0xC3, 0x77, 0x00, 0x00}},
                      {8, {0x01}},
                      // SAN boot, topology 0x8, spin-up 0x10, AutoScan 0x40, EDD 0x80
                      {9, {0xD9}},
                      {16, {0x04}},
                      {17, {0x1f, 0x00, 0x00, 0x21, 0x01, 0x00, 0x00, 0x2b}},
                      {25, {0x01, 0x0b, 0x0a, 0x07}},
                      {37, {0x11, 0x00, 0x00, 0x00}}});
  ExpectRegion(ext, {{0, {'E', 'X', 'T', 'B'}},
                     {4 + 12 * 2, {0x1f, 0x00, 0x01, 0x22, 0x07, 0x00, 0x00, 0x2b}},
                     {4 + 12 * 2 + 8, {0xE8, 0x02, 0x01, 0xFF}},
                     {4, Bytes(24, 0)}});

  BootParamsX86 back;
  InitBootParamsX86(&back);
  DecodeBiosBootRegion(bios, &back);
  DecodeExtBootRegion(ext, &back);
  r.Configured = 1;
  EXPECT_EQ(0, std::memcmp(&r, &back, sizeof r));
}

TEST(BootRegionLayout, EfiRegionHoldsEveryFieldAndReadsBack) {
  BootParamsEFI r;
  InitBootParamsEFI(&r);
  r.EnableBootFromSAN.Value = 1;
  r.LinkSpeed.Value = 8;
  r.Topology.Value = 3;
  r.BootTargetScan.Value = 2;
  r.DevicePathSelection.Value = 1;
  r.MaxLunsPerTarget.Value = 512;
  r.PlogiRetryTimer.Value = 2;
  r.ResetDelayTimer.Value = 200;
  std::memcpy(r.BootDevices[0].TargetWwpn, kRecordTarget, 8);
  r.BootDevices[0].D_ID = 0x010203;
  r.BootDevices[0].LUN = 0x1234;
  std::memcpy(r.BootDevices[7].TargetWwpn, kOther, 8);
  r.BootDevices[7].LUN = 0xFFFF;

  uint8_t efi[kEfiBootRegionSize];
  BuildEfiBootRegion(r, efi);
  const uint32_t last = 4 + 24 * 7;
  ExpectRegion(efi, {{0, {'E', 'F', 'I', 'B'}},
                     {4, {0x1f, 0x00, 0x00, 0x21, 0x01, 0x00, 0x00, 0x2b}},
                     {12, {0x12, 0x34, 0, 0, 0, 0, 0, 0}},
                     {20, {0x03, 0x02, 0x01, 0x03}},  // D_ID, flags: WWPN and D_ID set
                     {last + 8, {0xFF, 0xFF}},
                     {last + 16, {0, 0, 0, 0x01}},  // no D_ID: only the WWPN flag
                     {196, {0x29, 0, 0, 0}},        // SAN boot, scan 0x8, SCSI path 0x20
                     {200, {0x00, 0x02}},
                     {203, {0x02, 0x02, 200, 0x08}}});  // retry timer, topology 3 as 2, reset delay, 8 Gb

  BootParamsEFI back;
  InitBootParamsEFI(&back);
  DecodeEfiBootRegion(efi, &back);
  r.Configured = 1;
  EXPECT_EQ(0, std::memcmp(&r, &back, sizeof r));

  // A region holding 0 LUNs per target reads as 256.
  efi[200] = efi[201] = 0;
  DecodeEfiBootRegion(efi, &back);
  EXPECT_EQ(256, back.MaxLunsPerTarget.Value);
}

TEST(BootRegionLayout, OpenBootRegionHoldsEveryFieldAndReadsBack) {
  BootParamsOB r;
  InitBootParamsOB(&r);
  r.EnableBootFromSAN.Value = 1;
  r.LinkSpeed.Value = 32;
  r.Topology.Value = 2;
  r.DefaultAlpa.Value = 0xE8;
  r.PlogiRetryTimer.Value = 3;
  r.SfsFlag.Value = 1;
  std::memcpy(r.TargetWwpn, kRecordTarget, 8);
  r.D_ID = 0x0A0B0C;
  r.Lun8 = 5;
  r.Lun64 = 0x0001000200030004ull;
  r.TargetId = 0x1234;

  uint8_t open[kOpenBootRegionSize];
  BuildOpenBootRegion(r, open);
  ExpectRegion(open, {{0, {'O', 'P', 'E', 'N'}},
                      {4, {0x84, 0x01, 0, 0}},  // 0x104 WWPN set, 0x84 D_ID set
                      {8, {0xE8, 0x01, 0x01, 0x34, 0x12, 0x01}},
                      {16, {0x03}},
                      {17, Bytes(kRecordTarget, kRecordTarget + 8)},
                      {25, {0x05, 0x0c, 0x0b, 0x0a}},
                      {29, {0x04, 0, 0x03, 0, 0x02, 0, 0x01, 0}},
                      {37, {0x14}}});

  BootParamsOB back;
  InitBootParamsOB(&back);
  DecodeOpenBootRegion(open, &back);
  r.Configured = 1;
  EXPECT_EQ(0, std::memcmp(&r, &back, sizeof r));
}

// Codes the regions do not know: x86 and EFI read them as 0, OpenBoot as
// -1, and OpenBoot writes an unknown value as 0xFF.
TEST(BootRegionLayout, UnknownCodes) {
  uint8_t bios[kBiosBootRegionSize];
  BootParamsX86 x86;
  InitBootParamsX86(&x86);
  x86.LinkSpeed.Value = 16;
  BuildBiosBootRegion(x86, bios);
  bios[37] = 0x05;
  DecodeBiosBootRegion(bios, &x86);
  EXPECT_EQ(0, x86.LinkSpeed.Value);

  uint8_t efi[kEfiBootRegionSize];
  BootParamsEFI e;
  InitBootParamsEFI(&e);
  BuildEfiBootRegion(e, efi);
  efi[204] = 7;
  efi[206] = 0x13;
  efi[203] = 9;
  DecodeEfiBootRegion(efi, &e);
  EXPECT_EQ(0, e.Topology.Value);
  EXPECT_EQ(0, e.LinkSpeed.Value);
  EXPECT_EQ(0, e.PlogiRetryTimer.Value);

  uint8_t open[kOpenBootRegionSize];
  BootParamsOB ob;
  InitBootParamsOB(&ob);
  ob.LinkSpeed.Value = 3;
  ob.Topology.Value = -1;
  BuildOpenBootRegion(ob, open);
  EXPECT_EQ(0xFF, open[37]);
  EXPECT_EQ(0xFF, open[10]);
  DecodeOpenBootRegion(open, &ob);
  EXPECT_EQ(-1, ob.LinkSpeed.Value);
  EXPECT_EQ(-1, ob.Topology.Value);
}

TEST(BootRecords, InitialValuesAreZeroWithTheMaxima) {
  BootParamsEFI efi;
  std::memset(&efi, 0x5A, sizeof efi);
  InitBootParamsEFI(&efi);
  EXPECT_EQ(0u, efi.Configured);
  EXPECT_EQ((BootParam{0, 256, 1, 4096}), efi.MaxLunsPerTarget);
  EXPECT_EQ((BootParam{0, 0, 0, 255}), efi.ResetDelayTimer);
  EXPECT_EQ((BootParam{0, 0, 0, 0}), efi.Reserved68);
  BootParamsX86 x86;
  InitBootParamsX86(&x86);
  EXPECT_EQ(8, x86.LinkSpeed.Maximum);
  EXPECT_EQ(0xEF, x86.DefaultAlpa.Maximum);
  EXPECT_EQ(3, x86.AutoScan.Maximum);
}

// ---- wire order --------------------------------------------------------------

// A record of one type with every byte set, the ranges that travel as they
// are, and one converted field.
struct WireCase {
  uint32_t type;
  uint32_t size;
  std::vector<std::pair<uint32_t, uint32_t>> unchanged;  // offset, length
  uint32_t field;                                        // offset of a field that turns around
  uint32_t fieldSize;
};

std::vector<WireCase> WireCases() {
  WireCase x86{BOOT_PARAMS_TYPE_X86, sizeof(BootParamsX86), {{68, 32}}, 36, 4};
  for (uint32_t i = 0; i < 8; ++i) x86.unchanged.push_back({228 + 16 * i, 8});
  WireCase efi{BOOT_PARAMS_TYPE_EFI, sizeof(BootParamsEFI), {{68, 32}, {196, 4}}, 200 + 16, 8};
  for (uint32_t i = 0; i < 8; ++i) {
    efi.unchanged.push_back({200 + 24 * i, 8});
    efi.unchanged.push_back({200 + 24 * i + 12, 4});
  }
  WireCase ob{BOOT_PARAMS_TYPE_OB, sizeof(BootParamsOB), {{68, 32}, {148, 4}, {152, 8}, {180, 4}}, 168, 8};
  return {x86, efi, ob};
}

TEST(BootRecordWire, ConvertsFieldsAndKeepsWwpnsReservedAndPadding) {
  for (const WireCase& c : WireCases()) {
    SCOPED_TRACE(c.type);
    Bytes record(c.size);
    for (uint32_t i = 0; i < c.size; ++i) record[i] = static_cast<uint8_t>(i * 7 + 1);
    Bytes wire(c.size), back(c.size);
    ASSERT_EQ(0, ConvertBootParamsByteOrder(wire.data(), record.data(), c.type, 1));
    for (const auto& [offset, length] : c.unchanged)
      EXPECT_EQ(Bytes(record.begin() + offset, record.begin() + offset + length),
                Bytes(wire.begin() + offset, wire.begin() + offset + length))
          << "offset " << offset;
    EXPECT_EQ(Bytes(record.rbegin() + (c.size - c.field - c.fieldSize), record.rbegin() + (c.size - c.field)),
              Bytes(wire.begin() + c.field, wire.begin() + c.field + c.fieldSize));
    EXPECT_EQ(Bytes({record[3], record[2], record[1], record[0]}), Bytes(wire.begin(), wire.begin() + 4))
        << "Configured";
    ASSERT_EQ(0, ConvertBootParamsByteOrder(back.data(), wire.data(), c.type, 1));
    EXPECT_EQ(record, back);
    ASSERT_EQ(0, ConvertBootParamsByteOrder(back.data(), record.data(), c.type, 0));
    EXPECT_EQ(record, back) << "mode 0 copies";
  }
}

TEST(BootRecordWire, UnknownTypeOrModeGivesFour) {
  Bytes a(sizeof(BootParamsEFI)), b(sizeof(BootParamsEFI));
  EXPECT_EQ(4, ConvertBootParamsByteOrder(b.data(), a.data(), 4, 1));
  EXPECT_EQ(4, ConvertBootParamsByteOrder(b.data(), a.data(), 0, 1));
  EXPECT_EQ(4, ConvertBootParamsByteOrder(b.data(), a.data(), BOOT_PARAMS_TYPE_X86, 2));
}

// ---- checks without an adapter ---------------------------------------------

TEST(BootChecks, ValidAlpasAreTheFcAlTable) {
  uint32_t valid = 0;
  for (uint32_t v = 0; v <= 0x1FF; ++v) valid += IsValidAlpa(v) ? 1 : 0;
  EXPECT_EQ(127u, valid);
  EXPECT_TRUE(IsValidAlpa(0x00));
  EXPECT_TRUE(IsValidAlpa(0xEF));
  EXPECT_FALSE(IsValidAlpa(0x03));
  EXPECT_FALSE(IsValidAlpa(0xF0));
  EXPECT_FALSE(IsValidAlpa(0xFFFFFFFF));
}

TEST(BootChecks, LinkSpeedAgainstTheSupportedMask) {
  struct Row {
    uint32_t mask;
    int32_t speed;
    int result;
  };
  const Row rows[] = {
      {0xFFFFFFFF, 0, 0},  {0xFFFFFFFF, 16, 0}, {0xFFFFFFFF, 32, 1}, {0xFFFFFFFF, 3, 1}, {0x0, 0, 0},
      {0x40, 32, 0},       {0x3B, 32, 21},      {0x08, 4, 0},        {0x10, 4, 21},     {0x7F, 10, 21},
      {0x7F, -1, 21},
  };
  for (const Row& r : rows) EXPECT_EQ(r.result, CheckBootLinkSpeed(r.mask, r.speed)) << r.mask << " " << r.speed;
}

}  // namespace
