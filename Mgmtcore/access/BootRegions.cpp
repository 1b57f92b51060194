#include "access/BootRegions.h"

#include <algorithm>
#include <cstring>

#include "access/ConfigRegions.h"
#include "plat/bytes.h"

namespace kvtaccess {
namespace {

bool HasTag(const uint8_t* region, uint32_t tagIndex) {
  return std::memcmp(region, kBootRegionTags + 4 * tagIndex, 4) == 0;
}
void PutTag(uint8_t* region, uint32_t tagIndex) { std::memcpy(region, kBootRegionTags + 4 * tagIndex, 4); }
enum TagIndex : uint32_t { kTagBios = 0, kTagOpen = 1, kTagExtb = 2, kTagEfib = 3 };

// A WWPN as two words of four reversed name bytes, both ways.
void SwapWwnWords(const uint8_t* from, uint8_t* to) {
  for (int i = 0; i < 8; ++i) to[i] = from[(i / 4) * 4 + 3 - i % 4];
}
bool AllZero(const uint8_t* p, size_t n) {
  return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

// ---- code tables --------------------------------------------------------------

// A region code and the record value it stands for.
struct CodeRow {
  uint32_t code;
  int32_t value;
};

// Link speed codes of every boot region (Gbit/s; 0 automatic).
constexpr CodeRow kLinkSpeedCodes[] = {{0, 0}, {1, 1}, {2, 2}, {4, 4}, {8, 8}, {0x11, 16}, {0x14, 32}};
// Topology: x86 byte 9 bits 2-3, EFI byte 204, OpenBoot byte 10.
constexpr CodeRow kBiosTopologyCodes[] = {{0x0, 0}, {0x8, 1}, {0xC, 2}, {0x4, 3}};
constexpr CodeRow kEfiTopologyCodes[] = {{0, 0}, {1, 1}, {3, 2}, {2, 3}};
constexpr CodeRow kOpenBootTopologyCodes[] = {{0, 0}, {8, 1}, {1, 2}, {4, 3}};
// x86 PLOGI retry timer (byte 16) and AutoScan (byte 9 bits 5-6).
constexpr CodeRow kBiosRetryTimerCodes[] = {{0, 0}, {1, 1}, {2, 2}, {4, 3}};
constexpr CodeRow kAutoScanCodes[] = {{0x00, 0}, {0x20, 1}, {0x40, 2}, {0x60, 3}};
// EFI BootTargetScan (flags word, mask 0x4C).
constexpr CodeRow kTargetScanCodes[] = {{0x0, 0}, {0x4, 1}, {0x8, 2}};

// The value of a code; 'unknown' for a code the table does not hold.
template <size_t N>
int32_t ValueOf(const CodeRow (&table)[N], uint32_t code, int32_t unknown) {
  for (const CodeRow& row : table)
    if (row.code == code) return row.value;
  return unknown;
}
// The code of a value; 'unknown' for a value the table does not hold.
template <size_t N>
uint32_t CodeOf(const CodeRow (&table)[N], int32_t value, uint32_t unknown) {
  for (const CodeRow& row : table)
    if (row.value == value) return row.code;
  return unknown;
}

// A value written to a region only when it is set: -1 (does not apply)
// is not a value the adapter can take.
bool IsSet(int32_t value) { return value != 0 && value != -1; }

// ---- x86 BIOS ------------------------------------------------------------------

namespace bios {
constexpr uint32_t kFlags = 4;
constexpr uint32_t kDefaultAlpa = 8;
constexpr uint32_t kSwitches = 9;
constexpr uint32_t kRetryTimer = 16;
constexpr uint32_t kDevice0 = 17;  // WWPN 17-24, D_ID and LUN 25-28
constexpr uint32_t kLinkSpeed = 37;

constexpr uint32_t kAlpaValid = 1u << 0;
constexpr uint32_t kAlwaysSet = 1u << 1;
constexpr uint32_t kRetryTimerValid = 1u << 6;
constexpr uint32_t kStartUnit = 1u << 12;
constexpr uint32_t kEnvVar = 1u << 13;
constexpr uint32_t kAutoBootSector = 1u << 14;
constexpr uint32_t kDevice0HasDid = 0x480;
constexpr uint32_t kDevice0HasWwpn = 0x500;
constexpr uint32_t kMoreDevices = 0x600;

constexpr uint8_t kBootFromSan = 0x01;
constexpr uint8_t kTopologyMask = 0x0C;
constexpr uint8_t kSpinupDelay = 0x10;
constexpr uint8_t kAutoScanMask = 0x60;
constexpr uint8_t kEdd30 = 0x80;
}  // namespace bios

namespace extb {
constexpr uint32_t kFirstEntry = 4;
constexpr uint32_t kEntrySize = 12;
}  // namespace extb

// A boot device entry of the x86 regions: WWPN words, then D_ID in bits
// 0-23 and the LUN in bits 24-31.
void DecodeX86Device(const uint8_t* entry, BootDeviceX86& device) {
  SwapWwnWords(entry, device.TargetWwpn);
  const uint32_t word = plat::LoadU32(entry, 8);
  device.D_ID = word & 0xFFFFFF;
  device.LUN = word >> 24;
}
void EncodeX86Device(const BootDeviceX86& device, uint8_t* entry) {
  SwapWwnWords(device.TargetWwpn, entry);
  plat::StoreU32(entry, 8, (device.D_ID & 0xFFFFFF) | (device.LUN & 0xFF) << 24);
}
bool DeviceNamed(const BootDeviceX86& d) { return !AllZero(d.TargetWwpn, 8); }

// ---- EFI -----------------------------------------------------------------------

namespace efi {
constexpr uint32_t kFirstDevice = 4;
constexpr uint32_t kDeviceSize = 24;
constexpr uint32_t kDeviceLun = 8;     // two bytes, most significant first
constexpr uint32_t kDeviceDid = 16;    // bits 0-23
constexpr uint32_t kDeviceFlags = 19;  // bit 0 WWPN set, bit 1 D_ID set
constexpr uint32_t kFlags = 196;
constexpr uint32_t kMaxLuns = 200;
constexpr uint32_t kRetryTimer = 203;
constexpr uint32_t kTopology = 204;
constexpr uint32_t kResetDelay = 205;
constexpr uint32_t kLinkSpeed = 206;

constexpr uint8_t kDeviceHasWwpn = 0x01;
constexpr uint8_t kDeviceHasDid = 0x02;
constexpr uint32_t kBootFromSan = 0x01;
constexpr uint32_t kTargetScanMask = 0x4C;
constexpr uint32_t kDevicePathScsi = 0x20;
constexpr int32_t kMaxLunsWhenZero = 256;
}  // namespace efi

// ---- OpenBoot ------------------------------------------------------------------

namespace openboot {
constexpr uint32_t kFlags = 4;
constexpr uint32_t kDefaultAlpa = 8;
constexpr uint32_t kBootFromSan = 9;
constexpr uint32_t kTopology = 10;
constexpr uint32_t kTargetId = 11;
constexpr uint32_t kSfsFlag = 13;
constexpr uint32_t kRetryTimer = 16;
constexpr uint32_t kTargetWwpn = 17;
constexpr uint32_t kLunAndDid = 25;  // bits 0-7 Lun8, bits 8-31 D_ID
constexpr uint32_t kLun64 = 29;
constexpr uint32_t kLinkSpeed = 37;

constexpr uint32_t kHasWwpn = 0x104;
constexpr uint32_t kHasDid = 0x84;
constexpr uint8_t kUnknownCode = 0xFF;
}  // namespace openboot

void SetMaximum(BootParam& p, int32_t maximum) { p.Maximum = maximum; }

// A cleared record of any boot kind with the maxima of the parameters
// every kind has.
template <typename Params>
void InitCommonParams(Params* r) {
  std::memset(r, 0, sizeof *r);
  SetMaximum(r->EnableAdapterBoot, 1);
  SetMaximum(r->EnableBootFromSAN, 1);
  SetMaximum(r->LinkSpeed, 8);
  SetMaximum(r->Topology, 3);
  SetMaximum(r->DefaultAlpa, 0xEF);
  SetMaximum(r->PlogiRetryTimer, 3);
}

}  // namespace

void InitBootParamsX86(BootParamsX86* r) {
  InitCommonParams(r);
  SetMaximum(r->AutoBootSectorEnable, 1);
  SetMaximum(r->AutoScan, 3);
  SetMaximum(r->EDD30Enable, 1);
  SetMaximum(r->EnvVarEnable, 1);
  SetMaximum(r->SpinupDelayEnable, 1);
  SetMaximum(r->StartUnitCommandEnable, 1);
}

void InitBootParamsEFI(BootParamsEFI* r) {
  InitCommonParams(r);
  SetMaximum(r->BootTargetScan, 2);
  SetMaximum(r->DevicePathSelection, 1);
  SetMaximum(r->MaxLunsPerTarget, 4096);
  r->MaxLunsPerTarget.Default = 256;
  r->MaxLunsPerTarget.Minimum = 1;
  SetMaximum(r->ResetDelayTimer, 255);
}

void InitBootParamsOB(BootParamsOB* r) {
  InitCommonParams(r);
  SetMaximum(r->SfsFlag, 1);
}

void DecodeBiosBootRegion(const uint8_t* region, BootParamsX86* r) {
  if (!HasTag(region, kTagBios)) return;
  r->Configured = 1;
  const uint32_t flags = plat::LoadU32(region, bios::kFlags);
  const uint8_t switches = region[bios::kSwitches];
  if (flags & bios::kAlpaValid) r->DefaultAlpa.Value = region[bios::kDefaultAlpa];
  r->EnableBootFromSAN.Value = (switches & bios::kBootFromSan) ? 1 : 0;
  r->Topology.Value = ValueOf(kBiosTopologyCodes, switches & bios::kTopologyMask, 0);
  r->SpinupDelayEnable.Value = (switches & bios::kSpinupDelay) ? 1 : 0;
  r->AutoScan.Value = ValueOf(kAutoScanCodes, switches & bios::kAutoScanMask, 0);
  r->EDD30Enable.Value = (switches & bios::kEdd30) ? 1 : 0;
  r->StartUnitCommandEnable.Value = (flags & bios::kStartUnit) ? 1 : 0;
  r->EnvVarEnable.Value = (flags & bios::kEnvVar) ? 1 : 0;
  r->AutoBootSectorEnable.Value = (flags & bios::kAutoBootSector) ? 1 : 0;
  r->PlogiRetryTimer.Value = ValueOf(kBiosRetryTimerCodes, region[bios::kRetryTimer], 0);
  r->LinkSpeed.Value = ValueOf(kLinkSpeedCodes, plat::LoadU32(region, bios::kLinkSpeed), 0);
  DecodeX86Device(region + bios::kDevice0, r->BootDevices[0]);
}

void DecodeExtBootRegion(const uint8_t* region, BootParamsX86* r) {
  if (!HasTag(region, kTagExtb)) return;
  for (uint32_t i = 1; i < BOOT_DEVICE_COUNT; ++i)
    DecodeX86Device(region + extb::kFirstEntry + extb::kEntrySize * (i - 1), r->BootDevices[i]);
}

void DecodeEfiBootRegion(const uint8_t* region, BootParamsEFI* r) {
  if (!HasTag(region, kTagEfib)) return;
  r->Configured = 1;
  for (uint32_t i = 0; i < BOOT_DEVICE_COUNT; ++i) {
    const uint8_t* entry = region + efi::kFirstDevice + efi::kDeviceSize * i;
    BootDeviceEFI& d = r->BootDevices[i];
    SwapWwnWords(entry, d.TargetWwpn);
    d.LUN = static_cast<uint64_t>(entry[efi::kDeviceLun]) << 8 | entry[efi::kDeviceLun + 1];
    d.D_ID = plat::LoadU32(entry, efi::kDeviceDid) & 0xFFFFFF;
  }
  const uint32_t flags = plat::LoadU32(region, efi::kFlags);
  r->EnableBootFromSAN.Value = (flags & efi::kBootFromSan) ? 1 : 0;
  r->BootTargetScan.Value = ValueOf(kTargetScanCodes, flags & efi::kTargetScanMask, 0);
  r->DevicePathSelection.Value = (flags & efi::kDevicePathScsi) ? 1 : 0;
  const uint16_t luns = plat::LoadU16(region, efi::kMaxLuns);
  r->MaxLunsPerTarget.Value = luns == 0 ? efi::kMaxLunsWhenZero : luns;
  const uint8_t timer = region[efi::kRetryTimer];
  r->PlogiRetryTimer.Value = timer >= 1 && timer <= 3 ? timer : 0;
  r->Topology.Value = ValueOf(kEfiTopologyCodes, region[efi::kTopology], 0);
  r->ResetDelayTimer.Value = region[efi::kResetDelay];
  r->LinkSpeed.Value = ValueOf(kLinkSpeedCodes, region[efi::kLinkSpeed], 0);
}

void DecodeOpenBootRegion(const uint8_t* region, BootParamsOB* r) {
  if (!HasTag(region, kTagOpen)) return;
  r->Configured = 1;
  // Fields stored as 0 leave the value the record has.
  if (region[openboot::kDefaultAlpa] != 0) r->DefaultAlpa.Value = region[openboot::kDefaultAlpa];
  if (region[openboot::kBootFromSan] != 0) r->EnableBootFromSAN.Value = 1;
  r->Topology.Value = ValueOf(kOpenBootTopologyCodes, region[openboot::kTopology], -1);
  if (const uint16_t id = plat::LoadU16(region, openboot::kTargetId); id != 0) r->TargetId = id;
  if (region[openboot::kSfsFlag] != 0) r->SfsFlag.Value = 1;
  if (region[openboot::kRetryTimer] != 0) r->PlogiRetryTimer.Value = region[openboot::kRetryTimer];
  std::memcpy(r->TargetWwpn, region + openboot::kTargetWwpn, 8);
  const uint32_t lunAndDid = plat::LoadU32(region, openboot::kLunAndDid);
  if (lunAndDid & 0xFF) r->Lun8 = lunAndDid & 0xFF;
  if (lunAndDid >> 8) r->D_ID = lunAndDid >> 8;
  if (const uint64_t lun = plat::LoadU64(region, openboot::kLun64); lun != 0) r->Lun64 = lun;
  r->LinkSpeed.Value = ValueOf(kLinkSpeedCodes, region[openboot::kLinkSpeed], -1);
}

void BuildBiosBootRegion(const BootParamsX86& r, uint8_t* region) {
  std::memset(region, 0, kBiosBootRegionSize);
  PutTag(region, kTagBios);
  uint32_t flags = bios::kAlwaysSet;
  if (IsSet(r.DefaultAlpa.Value)) {
    region[bios::kDefaultAlpa] = static_cast<uint8_t>(r.DefaultAlpa.Value);
    flags |= bios::kAlpaValid;
  }
  if (IsSet(r.PlogiRetryTimer.Value)) {
    region[bios::kRetryTimer] = static_cast<uint8_t>(CodeOf(kBiosRetryTimerCodes, r.PlogiRetryTimer.Value, 0));
    flags |= bios::kRetryTimerValid;
  }
  if (r.StartUnitCommandEnable.Value) flags |= bios::kStartUnit;
  if (r.EnvVarEnable.Value) flags |= bios::kEnvVar;
  if (r.AutoBootSectorEnable.Value) flags |= bios::kAutoBootSector;
  const BootDeviceX86& first = r.BootDevices[0];
  if (first.D_ID != 0) flags |= bios::kDevice0HasDid;
  if (DeviceNamed(first)) flags |= bios::kDevice0HasWwpn;
  for (uint32_t i = 1; i < BOOT_DEVICE_COUNT; ++i)
    if (r.BootDevices[i].D_ID != 0 || DeviceNamed(r.BootDevices[i])) flags |= bios::kMoreDevices;
  plat::StoreU32(region, bios::kFlags, flags);

  uint8_t switches = static_cast<uint8_t>(CodeOf(kBiosTopologyCodes, r.Topology.Value, 0));
  switches |= static_cast<uint8_t>(CodeOf(kAutoScanCodes, r.AutoScan.Value, 0));
  if (r.EnableBootFromSAN.Value) switches |= bios::kBootFromSan;
  if (r.SpinupDelayEnable.Value) switches |= bios::kSpinupDelay;
  if (r.EDD30Enable.Value) switches |= bios::kEdd30;
  region[bios::kSwitches] = switches;
  EncodeX86Device(first, region + bios::kDevice0);
  plat::StoreU32(region, bios::kLinkSpeed, CodeOf(kLinkSpeedCodes, r.LinkSpeed.Value, 0));
}

void BuildExtBootRegion(const BootParamsX86& r, uint8_t* region) {
  std::memset(region, 0, kExtBootRegionSize);
  PutTag(region, kTagExtb);
  for (uint32_t i = 1; i < BOOT_DEVICE_COUNT; ++i)
    EncodeX86Device(r.BootDevices[i], region + extb::kFirstEntry + extb::kEntrySize * (i - 1));
}

void BuildEfiBootRegion(const BootParamsEFI& r, uint8_t* region) {
  std::memset(region, 0, kEfiBootRegionSize);
  PutTag(region, kTagEfib);
  for (uint32_t i = 0; i < BOOT_DEVICE_COUNT; ++i) {
    uint8_t* entry = region + efi::kFirstDevice + efi::kDeviceSize * i;
    const BootDeviceEFI& d = r.BootDevices[i];
    SwapWwnWords(d.TargetWwpn, entry);
    entry[efi::kDeviceLun] = static_cast<uint8_t>(d.LUN >> 8);
    entry[efi::kDeviceLun + 1] = static_cast<uint8_t>(d.LUN);
    plat::StoreU32(entry, efi::kDeviceDid, d.D_ID & 0xFFFFFF);
    uint8_t deviceFlags = 0;
    if (!AllZero(d.TargetWwpn, 8)) deviceFlags |= efi::kDeviceHasWwpn;
    if (d.D_ID != 0) deviceFlags |= efi::kDeviceHasDid;
    entry[efi::kDeviceFlags] = deviceFlags;
  }
  uint32_t flags = CodeOf(kTargetScanCodes, r.BootTargetScan.Value, 0);
  if (r.EnableBootFromSAN.Value) flags |= efi::kBootFromSan;
  if (r.DevicePathSelection.Value) flags |= efi::kDevicePathScsi;
  plat::StoreU32(region, efi::kFlags, flags);
  plat::StoreU16(region, efi::kMaxLuns, static_cast<uint16_t>(r.MaxLunsPerTarget.Value));
  region[efi::kRetryTimer] = static_cast<uint8_t>(r.PlogiRetryTimer.Value);
  region[efi::kTopology] = static_cast<uint8_t>(CodeOf(kEfiTopologyCodes, r.Topology.Value, 0));
  region[efi::kResetDelay] = static_cast<uint8_t>(r.ResetDelayTimer.Value);
  region[efi::kLinkSpeed] = static_cast<uint8_t>(CodeOf(kLinkSpeedCodes, r.LinkSpeed.Value, 0));
}

void BuildOpenBootRegion(const BootParamsOB& r, uint8_t* region) {
  std::memset(region, 0, kOpenBootRegionSize);
  PutTag(region, kTagOpen);
  uint32_t flags = 0;
  if (!AllZero(r.TargetWwpn, 8)) flags |= openboot::kHasWwpn;
  if (r.D_ID != 0) flags |= openboot::kHasDid;
  plat::StoreU32(region, openboot::kFlags, flags);
  if (IsSet(r.DefaultAlpa.Value)) region[openboot::kDefaultAlpa] = static_cast<uint8_t>(r.DefaultAlpa.Value);
  region[openboot::kBootFromSan] = r.EnableBootFromSAN.Value ? 1 : 0;
  region[openboot::kTopology] =
      static_cast<uint8_t>(CodeOf(kOpenBootTopologyCodes, r.Topology.Value, openboot::kUnknownCode));
  plat::StoreU16(region, openboot::kTargetId, static_cast<uint16_t>(r.TargetId));
  region[openboot::kSfsFlag] = r.SfsFlag.Value ? 1 : 0;
  if (IsSet(r.PlogiRetryTimer.Value)) region[openboot::kRetryTimer] = static_cast<uint8_t>(r.PlogiRetryTimer.Value);
  std::memcpy(region + openboot::kTargetWwpn, r.TargetWwpn, 8);
  plat::StoreU32(region, openboot::kLunAndDid, (r.Lun8 & 0xFF) | (r.D_ID & 0xFFFFFF) << 8);
  plat::StoreU64(region, openboot::kLun64, r.Lun64);
  region[openboot::kLinkSpeed] =
      static_cast<uint8_t>(CodeOf(kLinkSpeedCodes, r.LinkSpeed.Value, openboot::kUnknownCode));
}

bool WakeupEnablesAdapterBoot(const uint8_t* wakeup) {
  constexpr uint32_t kBootBiosProgram = 12;  // wakeup words 3-4
  return !AllZero(wakeup + kBootBiosProgram, 8);
}

}  // namespace kvtaccess
