// Gets and sets of the boot records over the configuration regions, the
// default regions of a null-record set and the region dumps of a
// null-record get.
#include "access/BootParams.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>

#include "access/AccessStatus.h"
#include "access/BoardPredicates.h"
#include "access/BootRegions.h"
#include "access/ConfigRegions.h"
#include "access/CoreServices.h"
#include "access/FamilyCode.h"
#include "access/SliConfig.h"
#include "access/UpperServices.h"
#include "base/RmSettings.h"
#include "base/Trace.h"
#include "boards/Registry.h"

namespace kvtaccess {
namespace {

bool Converged(uint32_t board) { return IsCnaBoard(static_cast<int32_t>(board)) != 0; }
bool Fc16Or32(uint32_t board) { return IsFc16Or32GbBoard(static_cast<int32_t>(board)) != 0; }
bool Fc32(uint32_t board) { return IsFc32GbBoard(static_cast<int32_t>(board)) != 0; }
bool E100Group(uint32_t board) {
  uint32_t code = 0;
  return GetE100FamilyCode(static_cast<int32_t>(board), &code) != 0;
}

// A feature of the board's port; no value when the port or the feature is
// unknown.
std::optional<uint32_t> FeatureOfBoard(uint32_t board, uint32_t tag) {
  uint8_t wwn[8] = {};
  uint32_t value = 0;
  if (boards::WwnOfNumber(static_cast<int32_t>(board), wwn) != 0) return std::nullopt;
  if (_IntGetHBAFeature(wwn, tag, &value) != 0) return std::nullopt;
  return value;
}

// 251 when the board's port is known and its boot feature reads 0.
int BootFeatureRefusal(uint32_t board) {
  const auto boot = FeatureOfBoard(board, kFeatureBootFromSan);
  return boot && *boot == 0 ? kRmNotSupportedByHardware : 0;
}

bool StartsPointToPoint(uint32_t board) { return FeatureOfBoard(board, kFeatureKorsitG6) == 1u; }

// A region that is not there: not initialised (217) or, on the library
// path, unavailable (216). The zeroed buffer stands for it; the record
// keeps its initial values.
bool RegionMissing(int status) { return status == kRegionNotInitialized || status == kRegionUnavailable; }

// ---- reading the regions -----------------------------------------------------

int ReadNvRegion(uint32_t board, uint8_t* buffer) { return ReadNvParams(board, reinterpret_cast<NvParams*>(buffer)); }

// Prints the header of a region's dump.
void PrintRegionDumpHeader(uint32_t region) {
  switch (region) {
    case 0: std::printf("\n\nRegion 0 Dump:"); return;
    case 4: std::printf("\n\nRegion 4 Dump:"); return;
    case 8: std::printf("\n\nRegion 8 Dump:"); return;
    case 9: std::printf("\n\nRegion 9 Dump:"); return;
    case 10: std::printf("\n\nRegion 10 Dump:"); return;
    default: std::printf("\n\nRegion %u Dump:", region);
  }
}

struct RegionRead {
  uint32_t region;  // for the dump's header
  int (*read)(uint32_t board, uint8_t* buffer);
  uint8_t* buffer;
  uint32_t size;
  bool forConverged;  // false: converged functions do not have it
};

// The regions in order. A get goes past a missing region; any other
// failure ends it with that status. A dump prints each region read, to
// standard output (a byte dump too, but for the wakeup parameters), stops
// at the same failures and returns the last read's status.
int ReadRegions(uint32_t board, std::initializer_list<RegionRead> reads, bool dump) {
  const bool converged = Converged(board);
  int status = 0;
  for (const RegionRead& r : reads) {
    if (!r.forConverged && converged) continue;
    status = r.read(board, r.buffer);
    // 216 does not leave this layer: a missing region reads as 217.
    if (status == kRegionUnavailable) status = kRegionNotInitialized;
    if (RegionMissing(status)) continue;
    if (status != 0) return status;
    if (!dump) continue;
    PrintRegionDumpHeader(r.region);
    std::fflush(stdout);
    core::PrintWordDump(r.buffer, r.size / 4);
    if (r.region != kRegionWakeup) core::PrintByteDumpAscii(r.buffer, r.size);
  }
  return dump ? status : 0;
}

struct X86Regions {
  NvParams nv{};
  uint8_t bios[kBiosBootRegionSize] = {};
  uint8_t ext[kExtBootRegionSize] = {};
  uint8_t wakeup[kWakeupRegionSize] = {};
};
struct EfiRegions {
  NvParams nv{};
  uint8_t efi[kEfiBootRegionSize] = {};
  uint8_t wakeup[kWakeupRegionSize] = {};
};
struct OpenBootRegions {
  uint8_t open[kOpenBootRegionSize] = {};
  uint8_t wakeup[kWakeupRegionSize] = {};
};

int ReadX86Regions(uint32_t board, X86Regions& r, bool dump) {
  return ReadRegions(board,
                     {{kRegionNvParams, ReadNvRegion, reinterpret_cast<uint8_t*>(&r.nv), kNvParamsSize, false},
                      {kRegionBootBios, ReadBiosBootRegion, r.bios, kBiosBootRegionSize, true},
                      {kRegionExtBoot, ReadExtBootRegion, r.ext, kExtBootRegionSize, true},
                      {kRegionWakeup, ReadWakeupRegion, r.wakeup, kWakeupRegionSize, false}},
                     dump);
}

int ReadEfiRegions(uint32_t board, EfiRegions& r, bool dump) {
  return ReadRegions(board,
                     {{kRegionNvParams, ReadNvRegion, reinterpret_cast<uint8_t*>(&r.nv), kNvParamsSize, false},
                      {kRegionEfiBoot, ReadEfiBootRegion, r.efi, kEfiBootRegionSize, true},
                      {kRegionWakeup, ReadWakeupRegion, r.wakeup, kWakeupRegionSize, false}},
                     dump);
}

int ReadOpenBootRegions(uint32_t board, OpenBootRegions& r, bool dump) {
  return ReadRegions(board,
                     {{kRegionBootBios, ReadOpenBootRegion, r.open, kOpenBootRegionSize, true},
                      {kRegionWakeup, ReadWakeupRegion, r.wakeup, kWakeupRegionSize, false}},
                     dump);
}

// ---- board rules of a record read ------------------------------------------

// EnableAdapterBoot of a converged function: the adapter's boot BIOS switch
// on functions of the 16Gb/32Gb chip that are not Fibre Channel boards of
// it (0 when it cannot be read), else 1.
int32_t ConvergedAdapterBoot(uint32_t board) {
  const auto b = static_cast<int32_t>(board);
  if (!IsFc16Or32GbChipBoard(b) || IsFc16Or32GbBoard(b)) return 1;
  uint8_t enabled = 0;
  return SC_GetBootBiosEnable(board, &enabled) == 0 ? enabled : 0;
}

// What every record takes from the board beside its own region.
template <class Record>
void ApplyBoardRules(uint32_t board, const uint8_t* wakeup, Record* r) {
  if (Fc32(board)) r->Topology.Value = 3;  // these boards boot point-to-point only
  r->EnableAdapterBoot.Value = WakeupEnablesAdapterBoot(wakeup) ? 1 : 0;
  if (Converged(board)) {
    r->LinkSpeed.Value = -1;
    r->Topology.Value = -1;
    r->DefaultAlpa.Value = -1;
    r->EnableAdapterBoot.Value = ConvergedAdapterBoot(board);
  }
}

void BootParamsX86FromRegions(uint32_t board, const X86Regions& regions, BootParamsX86* r) {
  InitBootParamsX86(r);
  if (regions.nv.hardAlpa != 0) r->DefaultAlpa.Value = regions.nv.hardAlpa;
  DecodeBiosBootRegion(regions.bios, r);
  DecodeExtBootRegion(regions.ext, r);
  ApplyBoardRules(board, regions.wakeup, r);
}

void BootParamsEFIFromRegions(uint32_t board, const EfiRegions& regions, BootParamsEFI* r) {
  InitBootParamsEFI(r);
  if (regions.nv.hardAlpa != 0) r->DefaultAlpa.Value = regions.nv.hardAlpa;
  DecodeEfiBootRegion(regions.efi, r);
  ApplyBoardRules(board, regions.wakeup, r);
}

void BootParamsOBFromRegions(uint32_t board, const OpenBootRegions& regions, BootParamsOB* r) {
  InitBootParamsOB(r);
  DecodeOpenBootRegion(regions.open, r);
  ApplyBoardRules(board, regions.wakeup, r);
}

// ---- writing ---------------------------------------------------------------------

// The non-volatile parameters a set writes: as the board holds them with
// the record's DefaultAlpa as hard AL_PA; the defaults when region 0 is not
// there yet. A failure ends the set (default names that cannot be built
// are never written).
int ReadNvParamsWithAlpa(uint32_t board, int32_t defaultAlpa, NvParams* nv) {
  std::memset(nv, 0, sizeof *nv);
  int status = ReadNvParams(board, nv);
  if (status == 0 || status == kRegionNotInitialized) nv->hardAlpa = static_cast<uint8_t>(defaultAlpa);
  if (status != kRegionNotInitialized && status != kRegionMustPrepare) return status;
  PrepareConfigRegion(board, kRegionNvParams, kNvParamsSize);  // the write below prepares again if need be
  return BuildDefaultNvParams(board, nv);
}

int WriteNvParamsOfRecord(uint32_t board, int32_t defaultAlpa) {
  NvParams nv;
  const int status = ReadNvParamsWithAlpa(board, defaultAlpa, &nv);
  if (status != 0) return status;
  return WriteNvParamsWithPrepare(board, &nv);
}

// Issue every step, report the first failure.
struct FirstFailure {
  int status = 0;
  void operator()(int s) {
    if (status == 0) status = s;
  }
};

bool PreparesBootRegions() {
  return (core::RmIniSettings.DBG_MODE.load(std::memory_order_relaxed) & kDbgPrepareBootRegions) != 0;
}

// The default non-volatile parameters, written as a step of a default set;
// a board whose port name cannot be read keeps its names.
int WriteDefaultNvParams(uint32_t board) {
  NvParams nv;
  const int built = BuildDefaultNvParams(board, &nv);
  return built != 0 ? built : WriteNvParamsWithPrepare(board, &nv);
}

int WriteDefaultBootRegionsX86(uint32_t board) {
  if (PreparesBootRegions()) {
    if (int s = PrepareConfigRegion(board, kRegionBootBios, kBiosBootRegionSize); s != 0) return s;
    if (int s = PrepareConfigRegion(board, kRegionExtBoot, kExtBootRegionSize); s != 0) return s;
  }
  uint8_t bios[kBiosBootRegionSize] = {};
  std::memcpy(bios, kBootRegionTags, 4);
  if (StartsPointToPoint(board)) bios[kBiosTopologyByte] = kBiosTopologyPointToPoint;
  uint8_t ext[kExtBootRegionSize] = {};
  std::memcpy(ext, kBootRegionTags + 8, 4);
  FirstFailure result;
  result(WriteDefaultNvParams(board));
  result(WriteBiosBootRegion(board, bios));
  result(WriteExtBootRegion(board, ext));
  return result.status;
}

int WriteDefaultBootRegionsEFI(uint32_t board) {
  if (PreparesBootRegions())
    if (int s = PrepareConfigRegion(board, kRegionEfiBoot, kEfiBootRegionSize); s != 0) return s;
  uint8_t efi[kEfiBootRegionSize];
  std::memset(efi, core::RmIniSettings.FILLBYTE.load(std::memory_order_relaxed), sizeof efi);
  std::memcpy(efi, kBootRegionTags + 12, 4);
  if (StartsPointToPoint(board)) efi[kEfiTopologyByte] = kEfiTopologyPointToPoint;
  FirstFailure result;
  result(WriteDefaultNvParams(board));
  result(WriteEfiBootRegion(board, efi));
  return result.status;
}

int WriteDefaultBootRegionsOB(uint32_t board) {
  if (PreparesBootRegions())
    if (int s = PrepareConfigRegion(board, kRegionBootBios, kOpenBootRegionSize); s != 0) return s;
  uint8_t open[kOpenBootRegionSize] = {};
  std::memcpy(open, kBootRegionTags + 4, 4);
  if (StartsPointToPoint(board)) open[kOpenBootTopologyByte] = kOpenBootTopologyPointToPoint;
  return WriteOpenBootRegion(board, open);
}

// The frame of every get: target mode, the null record's dump, the boot
// feature, then the regions and the record.
template <class Record, class Regions>
int GetBootRecord(uint32_t board, Record* record, int (*read)(uint32_t, Regions&, bool),
                  void (*fromRegions)(uint32_t, const Regions&, Record*)) {
  if (IsBoardInTargetMode(board)) return kRmTargetMode;
  Regions regions;
  if (record == nullptr) return read(board, regions, true);
  if (int refused = BootFeatureRefusal(board); refused != 0) return refused;
  if (int status = read(board, regions, false); status != 0) return status;
  fromRegions(board, regions, record);
  return 0;
}

// The frame of every set: target mode, the null record's defaults, the
// boot feature, then the writes.
template <class Record>
int SetBootRecord(uint32_t board, const Record* record, int (*writeDefaults)(uint32_t),
                  int (*write)(uint32_t, const Record&)) {
  if (IsBoardInTargetMode(board)) return kRmTargetMode;
  if (record == nullptr) return writeDefaults(board);
  if (int refused = BootFeatureRefusal(board); refused != 0) return refused;
  return write(board, *record);
}

int WriteX86(uint32_t board, const BootParamsX86& r) {
  if (int s = WriteNvParamsOfRecord(board, r.DefaultAlpa.Value); s != 0) return s;
  uint8_t bios[kBiosBootRegionSize];
  uint8_t ext[kExtBootRegionSize];
  BuildBiosBootRegion(r, bios);
  BuildExtBootRegion(r, ext);
  if (int s = WriteBiosBootRegion(board, bios); s != 0) return s;
  if (int s = WriteExtBootRegion(board, ext); s != 0) return s;
  if (E100Group(board)) return 0;
  return ApplyBootBiosState(board, r.EnableAdapterBoot.Value);
}

int WriteEFI(uint32_t board, const BootParamsEFI& r) {
  if (int s = WriteNvParamsOfRecord(board, r.DefaultAlpa.Value); s != 0) return s;
  uint8_t efi[kEfiBootRegionSize];
  BuildEfiBootRegion(r, efi);
  if (int s = WriteEfiBootRegion(board, efi); s != 0) return s;
  return ApplyBootBiosState(board, r.EnableAdapterBoot.Value);
}

int WriteOB(uint32_t board, const BootParamsOB& r) {
  uint8_t open[kOpenBootRegionSize];
  BuildOpenBootRegion(r, open);
  if (int s = WriteOpenBootRegion(board, open); s != 0) return s;
  return ApplyBootBiosState(board, r.EnableAdapterBoot.Value);
}

}  // namespace

int GetBootParamsX86(uint32_t board, BootParamsX86* record) {
  return GetBootRecord(board, record, ReadX86Regions, BootParamsX86FromRegions);
}
int GetBootParamsEFI(uint32_t board, BootParamsEFI* record) {
  return GetBootRecord(board, record, ReadEfiRegions, BootParamsEFIFromRegions);
}
int GetBootParamsOB(uint32_t board, BootParamsOB* record) {
  return GetBootRecord(board, record, ReadOpenBootRegions, BootParamsOBFromRegions);
}

int SetBootParamsX86(uint32_t board, const BootParamsX86* record) {
  return SetBootRecord(board, record, WriteDefaultBootRegionsX86, WriteX86);
}
int SetBootParamsEFI(uint32_t board, const BootParamsEFI* record) {
  return SetBootRecord(board, record, WriteDefaultBootRegionsEFI, WriteEFI);
}
int SetBootParamsOB(uint32_t board, const BootParamsOB* record) {
  return SetBootRecord(board, record, WriteDefaultBootRegionsOB, WriteOB);
}

int ApplyBootBiosState(uint32_t board, int32_t enable) {
  if (Converged(board) || E100Group(board)) return 0;
  if (Fc16Or32(board)) {
    uint8_t current = 0;
    uint32_t status = SC_GetBootBiosEnable(board, &current);
    if (status == 0 && current != static_cast<uint8_t>(enable))
      status = SC_SetBootBiosEnable(board, static_cast<uint8_t>(enable));
    return static_cast<int>(status);
  }
  uint8_t wwn[8] = {};
  if (int status = boards::WwnOfNumber(static_cast<int32_t>(board), wwn); status != 0) return status;
  return static_cast<int>(SetBootBiosState(wwn, static_cast<uint32_t>(enable)));
}

}  // namespace kvtaccess
