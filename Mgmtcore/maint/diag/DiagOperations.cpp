#include "maint/diag/DiagOperations.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "access/BoardPredicates.h"
#include "access/BootBiosPrograms.h"
#include "access/CoreServices.h"
#include "access/RevisionTexts.h"
#include "core/MaintServices.h"
#include "download/FlashMailbox.h"
#include "download/WakeupParms.h"
#include "access/MboxQueries.h"
#include "access/PciConfig.h"
#include "access/PortFeatures.h"
#include "access/ZdlCalls.h"
#include "access/SliConfig.h"
#include "base/Trace.h"
#include "boards/FeatureRecord.h"
#include "core/AdapterFacade.h"
#include "core/HbaSemaphores.h"
#include "core/LocalAdapterTable.h"
#include "core/ModelServices.h"
#include "maint/diag/DiagBodies.h"
#include "plat/bytes.h"
#include <vector>

namespace diag {

namespace {

constexpr uint32_t kTemperatureCritical = 0xFFFFFF;

bool FeatureIs(const uint8_t* wwn, uint32_t tag, uint32_t value) {
  uint32_t v = 0;
  return core::_IntGetHBAFeature(wwn, tag, &v) == 0 && v == value;
}
bool FeatureSet(const uint8_t* wwn, uint32_t tag) { return FeatureIs(wwn, tag, 1); }
bool FeatureOff(const uint8_t* wwn, uint32_t tag) { return FeatureIs(wwn, tag, 0); }

// The whole feature list; checks pass when it cannot be read.
class FeatureList {
 public:
  explicit FeatureList(const uint8_t* wwn) { read_ = core::_IntGetHBAFeatureList(wwn, boards::kTagCount, table_) == 0; }
  bool Set(uint32_t tag) const { return read_ && tag < boards::kTagCount && table_[tag] == 1; }
  bool Lacks(uint32_t tag) const { return read_ && tag < boards::kTagCount && table_[tag] == 0; }

 private:
  bool read_ = false;
  uint8_t table_[boards::kTagCount] = {};
};

bool HasPattern(const char* pattern) { return pattern != nullptr && pattern[0] != '\0'; }

// The infinite and pattern gates of the cycling tests.
uint32_t CycleGates(const FeatureList& list, bool needsInfinite, const char* pattern) {
  if (needsInfinite && list.Lacks(kFeatureInfiniteTest)) return kStatusHardwareOrFirmwareNotSupported;
  if (HasPattern(pattern) && list.Lacks(kFeaturePatternTest)) return kStatusHardwareOrFirmwareNotSupported;
  return 0;
}

// The prologue of the synchronous Fibre Channel operations: the semaphore
// is held from a 0 answer until the Held object ends.
class Held {
 public:
  Held(const uint8_t* wwn) : wwn_(wwn) {}
  ~Held() {
    if (held_) core::releaseHbaSemaphore(wwn_);
  }
  uint32_t Take(bool checkTemperature, int32_t board) {
    if (core::acquireHbaSemaphore(wwn_) != 0) return kStatusAdapterBusy;
    held_ = true;
    if (checkTemperature) {
      uint32_t temperature = 0;
      kvtaccess::GetBoardTemp(static_cast<uint32_t>(board), &temperature);
      if (temperature == kTemperatureCritical) return kStatusOverheat;
    }
    return 0;
  }

 private:
  const uint8_t* wwn_;
  bool held_ = false;
};

uint32_t Prologue(CKvtDiagnostics& m, const uint8_t* wwn, uint32_t disabledStatus, CKvtAdapterDiagnostic** out) {
  CKvtAdapterDiagnostic* adapter = m.FindAdapter(wwn);
  if (adapter == nullptr) return kStatusNotKorvatPort;
  if (!adapter->enabled()) return disabledStatus;
  if (adapter->IsRunning()) return kStatusTestInProgress;
  *out = adapter;
  return 0;
}

bool IsConvergedFunction(int32_t board) { return board >= kFirstCnaBoard || kvtaccess::IsCnaBoard(board) != 0; }

}  // namespace

void InstallDiagnosticsServices(CKvtDiagnostics& manager) {
  core::ModelServices s;
  s.getDiagLevel = [&manager](const uint8_t* wwn, uint32_t* level) { return manager.GetDiagLevel(wwn, level); };
  core::InstallModelServices(s);
}

uint32_t _IntGetDiagState(const uint8_t* wwn, uint32_t* level) { return Diagnostics().GetDiagLevel(wwn, level); }

uint32_t _IntDiagRunPOST(const uint8_t* wwn, uint32_t* id) {
  if (id == nullptr) return kStatusInvalidArgument;
  if (FeatureSet(wwn, kFeatureComstar)) return kStatusTargetMode;
  if (FeatureOff(wwn, kFeaturePostTest)) return kStatusHardwareOrFirmwareNotSupported;
  return Diagnostics().StartPOST(wwn, id);
}

uint32_t _IntDiagLoopBackTestV3(const uint8_t* wwn, uint32_t kind, uint32_t cycles, uint32_t stopOnError,
                                uint32_t* id, uint32_t infinite, const char* pattern) {
  if (id == nullptr) return kStatusInvalidArgument;
  const FeatureList list(wwn);
  if (list.Set(kFeatureComstar)) return kStatusTargetMode;
  // A kind outside these is not checked and runs as an external loopback.
  constexpr uint32_t kKindFeatures[] = {kFeatureExternalLoopback, kFeatureInternalLoopback, kFeatureDdrDmaTest,
                                        kFeatureMacLoopTest, kFeaturePhyLoopTest};
  if (kind < std::size(kKindFeatures) && list.Lacks(kKindFeatures[kind])) return kStatusHardwareOrFirmwareNotSupported;
  if (const uint32_t refused = CycleGates(list, infinite != 0, pattern); refused != 0) return refused;
  return Diagnostics().StartLoopbackTest(wwn, kind, cycles, stopOnError != 0 ? 1 : 0, id, infinite != 0 ? 1 : 0,
                                         pattern);
}

uint32_t _IntDiagLoopBackTestV2(const uint8_t* wwn, uint32_t internal, uint32_t cycles, uint32_t stopOnError,
                                uint32_t* id, uint32_t infinite, const char* pattern) {
  return _IntDiagLoopBackTestV3(wwn, internal != 0 ? 1 : 0, cycles, stopOnError, id, infinite, pattern);
}

uint32_t _IntDiagLoopBackTest(const uint8_t* wwn, uint32_t internal, uint32_t cycles, uint32_t stopOnError,
                              uint32_t* id) {
  return _IntDiagLoopBackTestV2(wwn, internal, cycles, stopOnError, id, 0, nullptr);
}

uint32_t _IntDiagPciLoopBackTest(const uint8_t* wwn, uint32_t cycles, uint32_t stopOnError, uint32_t* id) {
  if (id == nullptr) return kStatusInvalidArgument;
  const FeatureList list(wwn);
  if (list.Set(kFeatureComstar)) return kStatusTargetMode;
  if (list.Lacks(kFeaturePciLoopback)) return kStatusHardwareOrFirmwareNotSupported;
  return Diagnostics().StartPciLoopbackTest(wwn, cycles, stopOnError, id, 0, nullptr);
}

uint32_t _IntDiagPciLoopBackTestV2(const uint8_t* wwn, uint32_t cycles, uint32_t stopOnError, uint32_t* id,
                                   uint32_t infinite, const char* pattern) {
  if (id == nullptr) return kStatusInvalidArgument;
  const FeatureList list(wwn);
  if (list.Set(kFeatureComstar)) return kStatusTargetMode;
  if (list.Lacks(kFeaturePciLoopback)) return kStatusHardwareOrFirmwareNotSupported;
  // The second form needs the infinite feature even for a counted run.
  if (const uint32_t refused = CycleGates(list, true, pattern); refused != 0) return refused;
  return Diagnostics().StartPciLoopbackTest(wwn, cycles, stopOnError, id, infinite != 0 ? 1 : 0, pattern);
}

uint32_t _IntDiagEchoTest(const uint8_t* wwn, const uint8_t* target, uint32_t cycles, uint32_t stopOnError,
                          uint32_t* id) {
  if (id == nullptr) return kStatusInvalidArgument;
  const FeatureList list(wwn);
  if (list.Set(kFeatureComstar)) return kStatusTargetMode;
  if (list.Lacks(kFeatureEchoTest)) return kStatusHardwareOrFirmwareNotSupported;
  return Diagnostics().StartEchoTest(wwn, target, cycles, stopOnError, id, 0, nullptr);
}

uint32_t _IntDiagEchoTestV2(const uint8_t* wwn, const uint8_t* target, uint32_t cycles, uint32_t stopOnError,
                            uint32_t* id, uint32_t infinite, const char* pattern) {
  if (id == nullptr) return kStatusInvalidArgument;
  const FeatureList list(wwn);
  if (list.Set(kFeatureComstar)) return kStatusTargetMode;
  if (list.Lacks(kFeatureEchoTest)) return kStatusHardwareOrFirmwareNotSupported;
  if (const uint32_t refused = CycleGates(list, true, pattern); refused != 0) return refused;
  return Diagnostics().StartEchoTest(wwn, target, cycles, stopOnError, id, infinite != 0 ? 1 : 0, pattern);
}

uint32_t _IntDiagMDIOSelfTest(const uint8_t* wwn, uint32_t* id) {
  if (id == nullptr) return kStatusInvalidArgument;
  if (FeatureOff(wwn, kFeatureMdio)) return kStatusHardwareOrFirmwareNotSupported;
  return Diagnostics().StartMDIOSelfTest(wwn, id);
}

uint32_t _IntDiagRunTDR(const uint8_t* wwn, uint32_t* id) {
  if (id == nullptr) return kStatusInvalidArgument;
  if (FeatureOff(wwn, kFeatureTdr)) return kStatusHardwareOrFirmwareNotSupported;
  return Diagnostics().StartTDRTest(wwn, id);
}

uint32_t _IntDiagDPortTest(const uint8_t* wwn, uint32_t* id) {
  if (id == nullptr) return kStatusInvalidArgument;
  if (FeatureSet(wwn, kFeatureDynamicDPort)) {
    const int32_t board = core::GetBoardNumberFromWwn(wwn);
    if (board < 0) return kStatusNotKorvatPort;
    uint32_t enabled = 0, dynamic = 0;
    if (kvtaccess::SC_Perform_FcoeSetDPortMode(static_cast<uint32_t>(board), kvtaccess::kDPortQuery, 0, &enabled,
                                               &dynamic) == 0 &&
        enabled != 0 && dynamic != 0)
      return kStatusDynamicDPortOn;
  }
  return Diagnostics().StartDPortTest(wwn, id);
}

uint32_t _IntDiagGetResults(const uint8_t* wwn, uint32_t id, RM_DiagResults* out) {
  if (out == nullptr) return kStatusInvalidArgument;
  return Diagnostics().GetResults(wwn, id, out);
}

uint32_t _IntDiagCancelDiagnostic(const uint8_t* wwn, uint32_t id) { return Diagnostics().CancelTest(wwn, id); }

uint32_t _IntDiagDownloadFW(const uint8_t* wwn, const char* path, uint32_t option, uint32_t* id) {
  if (id == nullptr) return kStatusInvalidArgument;
  return Diagnostics().StartDownloadFW(wwn, path, option, id);
}

// ---- D_Port results ------------------------------------------------------------

namespace {

constexpr uint32_t kLinkDiagLeave = 4;

void SemaphoreTrace(const char* line) {
  if (core::LogOn(core::kLogSemaphore)) core::LogPrintf(core::RmLogFile.load(), "%s", line);
}

}  // namespace

uint32_t _IntDPortGetResults(const uint8_t* wwn, uint32_t id, RM_DiagResultsDPort* out) {
  if (out == nullptr) return kStatusInvalidArgument;
  // A test the manager does not hold leaves nothing to collect: the
  // adapter is not touched.
  if (Diagnostics().GetResultsDPort(wwn, id, out) == kStatusNoSuchTest) return kStatusNoSuchTest;
  const uint32_t state = out->Words[1];
  if (state == 0) {
    // The start has not run: the test waits for a worker (60), or was
    // cancelled before one took it. Nothing on the adapter is this test's.
    RM_DiagResults test{};
    if (Diagnostics().GetResults(wwn, id, &test) == kStatusTestInProgress) return kStatusTestInProgress;
    if (test.State == kStateCancelled) out->Words[1] = kDPortCancelled;
    return 0;
  }
  if (state == kDPortStarting) return kStatusTestInProgress;
  if (out->Words[5] == 1) {
    if (out->Result == 248) return 248;
    if (state == kDPortRefused) return kStatusInternalCallFailed;
    if (state == kDPortOtherRunning) return kStatusAdapterBusy;
    for (uint32_t refusal : {14u, 251u, 16u, 204u, 253u, 13u})
      if (out->Result == refusal) return refusal;
  }
  const int32_t board = core::GetBoardNumberFromWwn(wwn);
  SemaphoreTrace("_IntDPortGetResults: calling acquireHbaSemaphore: ");
  if (core::acquireHbaSemaphore(wwn) != 0) return kStatusAdapterBusy;
  const auto b = static_cast<uint32_t>(board);
  kvtaccess::DiagResultsDPort read{};
  read.general[1] = state;
  uint32_t result = kvtaccess::SC_Perform_FcoeGetDPortResults(b, &read);
  if (result == kStatusTestInProgress) {
    SemaphoreTrace("_IntDPortGetResults: calling releaseHbaSemaphore(1): ");
    core::releaseHbaSemaphore(wwn);
    return result;
  }
  if (result == 251 || result == 204 || result == kStatusVportLinkDown || result == 253 || result == 15) {
    kvtaccess::SC_Perform_FcoeSetLinkDiagState(b, kLinkDiagLeave);
    core::ZdlResetAdapter(b, 1);
  } else if (result == 0) {
    static_assert(sizeof(kvtaccess::DiagResultsDPort) <= sizeof(RM_DiagResultsDPort));
    std::memset(out, 0, sizeof *out);
    std::memcpy(out, &read, sizeof read);
    std::fill(std::begin(out->Words), std::end(out->Words), 0u);
    out->Word44 = 0;
    out->Words[1] = state;
    uint32_t supported = 0, mode = 0;
    kvtaccess::SC_Perform_FcoeSetDPortMode(b, kvtaccess::kDPortStartStop, 1, &supported, &mode);
    result = kvtaccess::SC_Perform_FcoeSetLinkDiagState(b, kLinkDiagLeave);
    if (state == kDPortCanceling) {
      if (core::ZdlResetAdapter(b, 1) == 0)
        out->Words[1] = kDPortCancelled;
      else
        out->Words[5] = 1;
    } else if (out->Result == 0 || out->StageCount == 0) {
      core::ZdlResetAdapter(b, 1);
    }
    if (out->Result != 0 && out->StageCount == 0 && out->RoundTripLatency == 0 && out->LinkDistance == 0)
      result = kStatusVportLinkDown;
  }
  SemaphoreTrace("_IntDPortGetResults: calling releaseHbaSemaphore(2): ");
  core::releaseHbaSemaphore(wwn);
  ClearDiagBusy(board, kBusyDPort);
  return result;
}

// ---- beacon ----------------------------------------------------------------------------

uint32_t SetBeacon(CKvtDiagnostics& m, const uint8_t* wwn, uint32_t state) {
  CKvtAdapterDiagnostic* adapter = nullptr;
  if (const uint32_t refused = Prologue(m, wwn, kStatusDiagUnavailable, &adapter); refused != 0) return refused;
  if (IsConvergedFunction(adapter->board())) {
    uint32_t s = state;
    return core::CnaPortBeacon(wwn, 1, &s);
  }
  Held held(wwn);
  if (const uint32_t refused = held.Take(true, adapter->board()); refused != 0) return refused;
  return Diag_SetBeaconState(adapter->board(), static_cast<uint8_t>(state));
}

uint32_t GetBeaconState(CKvtDiagnostics& m, const uint8_t* wwn, uint32_t* state) {
  CKvtAdapterDiagnostic* adapter = nullptr;
  if (const uint32_t refused = Prologue(m, wwn, kStatusDiagUnavailable, &adapter); refused != 0) return refused;
  if (IsConvergedFunction(adapter->board())) return core::CnaPortBeacon(wwn, 0, state);
  uint8_t beacon = kBeaconUnavailable;
  uint32_t status = 0;
  {
    Held held(wwn);
    status = held.Take(true, adapter->board());
    if (status == 0) status = Diag_GetBeaconState(adapter->board(), &beacon);
  }
  *state = beacon;
  if (status == 0 && beacon != kBeaconUnavailable) {
    // Blades report a beacon only when their board is exempt.
    uint32_t blade = 0;
    const uint32_t query = core::_IntGetHBAFeature(wwn, kFeatureBlade, &blade);
    if (query == 0 && blade == 1 && !kvtaccess::IsBeaconStateExemptBoard(adapter->board())) {
      *state = kBeaconUnavailable;
      return query;
    }
  }
  return status;
}

uint32_t _IntDiagBeacon(const uint8_t* wwn, uint32_t state) {
  if (FeatureSet(wwn, kFeatureComstar)) return kStatusTargetMode;
  if (FeatureOff(wwn, kFeatureBeacon)) return kStatusHardwareOrFirmwareNotSupported;
  return SetBeacon(Diagnostics(), wwn, state);
}

uint32_t _IntDiagBeaconState(const uint8_t* wwn, uint32_t* state) {
  if (state == nullptr) return kStatusInvalidArgument;
  if (FeatureSet(wwn, kFeatureComstar)) return kStatusTargetMode;
  if (FeatureOff(wwn, kFeatureBeacon)) return kStatusHardwareOrFirmwareNotSupported;
  return GetBeaconState(Diagnostics(), wwn, state);
}

// ---- wakeup parameters and flash load list --------------------------------------------

namespace {

constexpr uint32_t kWakeupWords = 15;

constexpr uint32_t kNoFeature = ~0u;

// The prologue and, for a Fibre Channel board, its semaphore and
// temperature check; then 'read' on the board. 'refusingTag', when set,
// refuses the operation before the manager is asked.
template <class Read>
uint32_t UnderPrologue(const uint8_t* wwn, uint32_t featureTag, Read read, uint32_t refusingTag = kNoFeature) {
  if (FeatureSet(wwn, kFeatureComstar)) return kStatusTargetMode;
  if (FeatureOff(wwn, featureTag)) return kStatusHardwareOrFirmwareNotSupported;
  if (refusingTag != kNoFeature && FeatureSet(wwn, refusingTag)) return kStatusHardwareOrFirmwareNotSupported;
  CKvtAdapterDiagnostic* adapter = nullptr;
  if (const uint32_t refused = Prologue(Diagnostics(), wwn, kStatusHardwareOrFirmwareNotSupported, &adapter); refused != 0)
    return refused;
  Held held(wwn);
  if (!IsConvergedFunction(adapter->board()))
    if (const uint32_t refused = held.Take(true, adapter->board()); refused != 0) return refused;
  return read(static_cast<uint32_t>(adapter->board()));
}

}  // namespace

// The records callers pass for these reads (rm_api.h) are the layouts written here.
static_assert(sizeof(RM_WakeupParams) == kWakeupParamsBytes);
static_assert(sizeof(RM_LoadListEntry) == kLoadListEntryBytes);
static_assert(kvtaccess::kFlashLoadListRoom <= RM_LOAD_LIST_MAX_ENTRIES);
static_assert(sizeof(RM_LoopMap) == 4 + RM_LOOP_MAP_MAX_ENTRIES * kLoopMapEntryBytes);

uint32_t _IntDiagGetWakeupParams(const uint8_t* wwn, void* out) {
  if (out == nullptr) return kStatusInvalidArgument;
  return UnderPrologue(wwn, kFeatureWakeups, [&](uint32_t board) -> uint32_t {
    uint32_t words[kWakeupWords] = {};
    if (kvtaccess::ReadWakeupParms(board, words) != 0) return 1;
    auto* o = static_cast<uint8_t*>(out);
    std::memcpy(o, words, sizeof words);
    const uint32_t family = static_cast<uint32_t>(core::GetBoardFamily(static_cast<int32_t>(board)));
    plat::StoreU32(o, sizeof words, core::CheckExpRomFamily(family) == 0 ? 1u : 0u);
    return 0;
  });
}

uint32_t _IntDiagGetLoadListParams(const uint8_t* wwn, void* out) {
  if (out == nullptr) return kStatusInvalidArgument;
  return UnderPrologue(wwn, kFeatureFlashLoadList, [&](uint32_t board) -> uint32_t {
    kvtaccess::FlashLoadList list{};
    if (maint::ReadFlashLoadList(board, &list) != 0) return 1;
    auto* o = static_cast<uint8_t*>(out);
    const uint32_t count = std::min(list.count, kvtaccess::kFlashLoadListRoom);
    for (uint32_t i = 0; i < count; ++i) {
      const kvtaccess::FlashLoadEntry& e = list.entries[i];
      uint8_t* entry = o + 4 + i * kLoadListEntryBytes;
      std::memset(entry, 0, kLoadListEntryBytes);
      plat::StoreU32(entry, 0, e.next);
      plat::StoreU32(entry, 4, e.reserved);
      plat::StoreU32(entry, 8, e.flashAddress);
      plat::StoreU32(entry, 12, e.regionSize);
      plat::StoreU32(entry, 16, e.programId[0]);
      plat::StoreU32(entry, 20, e.programId[1]);
      std::memcpy(entry + 24, e.version, sizeof e.version);
      plat::StoreU32(entry, 48, maint::IsProgramActive(board, e.programId) == 1 ? 1u : 0u);
      maint::GetProgramTypeName(e.programId, reinterpret_cast<char*>(entry + 52), 24);
      kvtaccess::FormatRevisionNumber(e.programId, reinterpret_cast<char*>(entry + 76), 24);
    }
    // The count goes last, once the entries are written.
    plat::StoreU32(o, 0, count);
    return 0;
  });
}

// ---- loop map -------------------------------------------------------------------------

namespace {

constexpr uint8_t kNoAlpa = 0xFF;
constexpr uint8_t kOtherPort = 1;
constexpr uint8_t kThisPort = 2;

}  // namespace

// The driver keeps the loop map it read at its scan in the link
// information: byte 0 the number of AL_PAs that follow (it may claim more
// than the 127 the block holds), the port's own address in the link word.
uint32_t _IntDiagGetLoopMap(const uint8_t* wwn, void* out) {
  if (out == nullptr) return kStatusInvalidArgument;
  auto* o = static_cast<uint8_t*>(out);
  plat::StoreU32(o, 0, 0);
  // Adapters of the flash-object family keep no loop map.
  return UnderPrologue(
      wwn, kFeatureLoopMap,
      [&](uint32_t board) -> uint32_t {
        ZDL_LinkInfo link{};
        if (kvtaccess::ZdlGetLinkInfo(board, &link) != 0) return 1;
        const auto own = static_cast<uint8_t>(link.linkWord);
        uint32_t count = 0;
        for (uint32_t i = 1; i <= link.genInfo[0] && i < sizeof link.genInfo; ++i) {
          const uint8_t alpa = link.genInfo[i];
          if (alpa == kNoAlpa) continue;
          uint8_t* entry = o + 4 + count * kLoopMapEntryBytes;
          entry[0] = alpa == own ? kThisPort : kOtherPort;
          entry[1] = alpa;
          entry[2] = entry[3] = 0;
          ++count;
        }
        plat::StoreU32(o, 0, count);
        return 0;
      },
      kFeatureKorsitFc);
}

// ---- PCI registers ----------------------------------------------------------------------

namespace {

constexpr int32_t kHeaderBytes = 256;
constexpr int32_t kLongRegisterBytes = 316;
constexpr uint32_t kConfigSpaceBytes = 4096;
constexpr int32_t kParsedMinimum = 64;

// The feature refusals every register read makes first.
uint32_t PciRegisterGates(const uint8_t* wwn) {
  if (FeatureSet(wwn, kFeatureComstar)) return kStatusTargetMode;
  if (FeatureOff(wwn, kFeaturePciRegisters)) return kStatusHardwareOrFirmwareNotSupported;
  return 0;
}

// The register bytes (version 2 checks the temperature first). Above 256
// bytes the board's class chooses 316 (classes 4 and 5) or 256.
uint32_t ReadPciRegisters(CKvtDiagnostics& m, const uint8_t* wwn, int32_t offset, uint8_t* buffer, int32_t length,
                          bool version2) {
  CKvtAdapterDiagnostic* adapter = nullptr;
  if (const uint32_t refused = Prologue(m, wwn, kStatusDiagUnavailable, &adapter); refused != 0) return refused;
  const int32_t board = adapter->board();
  int32_t size = length;
  if (length > kHeaderBytes) {
    const int32_t boardClass = core::GetBoardClassByWwn(wwn);
    if (boardClass == -1) return version2 ? kStatusNotKorvatPort : kStatusInvalidHandle;
    size = boardClass == 4 || boardClass == 5 ? kLongRegisterBytes : kHeaderBytes;
  }
  if (offset < 0 || size <= 0) return kStatusInvalidArgument;
  Held held(wwn);
  if (!IsConvergedFunction(board))
    if (const uint32_t refused = held.Take(version2, board); refused != 0) return refused;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (kvtaccess::ZdlReadPciCfg(static_cast<uint32_t>(board), bytes.data(), static_cast<uint32_t>(offset),
                               static_cast<uint32_t>(size)) != 0)
    return 1;
  // The class may read more than the caller asked for (316 bytes for a
  // 260-byte request): the caller's buffer holds only 'length'.
  std::memcpy(buffer, bytes.data(), std::min(bytes.size(), static_cast<size_t>(length)));
  return 0;
}

// The parsed record: the whole configuration space when the board gives
// it, else its header; a converged function's through its interface.
uint32_t ReadPciConfigSpace(CKvtDiagnostics& m, const uint8_t* wwn, int32_t offset, uint8_t* record, int32_t length) {
  if (record == nullptr || length < kParsedMinimum || length % 4 != 0 ||
      length > static_cast<int32_t>(kConfigSpaceBytes))
    return kStatusInvalidArgument;
  if (offset != 0) return kStatusNotSupported;
  CKvtAdapterDiagnostic* adapter = nullptr;
  if (const uint32_t refused = Prologue(m, wwn, kStatusDiagUnavailable, &adapter); refused != 0)
    return refused == kStatusNotKorvatPort ? 1 : refused;
  const int32_t board = adapter->board();
  kvtaccess::PciRegistersV2 parsed{};
  const auto parseInto = [&](const uint8_t* bytes, uint32_t parseLength) -> uint32_t {
    const int32_t status = kvtaccess::ParsePciConfigSpace(board, &parsed, bytes, parseLength);
    if (status == 0)
      std::memcpy(record, &parsed, std::min<size_t>(static_cast<size_t>(length), kvtaccess::kPciRegistersParsedSize));
    return static_cast<uint32_t>(status);
  };
  std::vector<uint8_t> bytes(kConfigSpaceBytes);
  if (FeatureSet(wwn, kFeatureNicOrIscsiFunction)) {
    if (core::CnaReadPciRegisters(wwn, bytes.data(), kHeaderBytes) != 0) return 1;
    return parseInto(bytes.data(), kHeaderBytes);
  }
  Held held(wwn);
  if (!IsConvergedFunction(board))
    if (const uint32_t refused = held.Take(true, board); refused != 0) return refused;
  const auto u = static_cast<uint32_t>(board);
  if (kvtaccess::ZdlReadPciCfg(u, bytes.data(), 0, kConfigSpaceBytes) != 0) {
    std::fill(bytes.begin(), bytes.end(), 0);
    if (kvtaccess::ZdlReadPciCfg(u, bytes.data(), 0, kHeaderBytes) != 0) return 1;
  }
  return parseInto(bytes.data(), static_cast<uint32_t>(length));
}

}  // namespace

uint32_t _IntDiagReadPCIRegisters(const uint8_t* wwn, int32_t offset, uint8_t* buffer, int32_t length) {
  if (const uint32_t refused = PciRegisterGates(wwn); refused != 0) return refused;
  return ReadPciRegisters(Diagnostics(), wwn, offset, buffer, length, false);
}

// Converged functions and the boards of the later classes have the parsed
// record; classes 0-5 the register bytes.
uint32_t _IntDiagReadPCIRegistersV2(const uint8_t* wwn, int32_t offset, uint8_t* buffer, int32_t length) {
  if (const uint32_t refused = PciRegisterGates(wwn); refused != 0) return refused;
  if (FeatureSet(wwn, kFeatureNicOrIscsiFunction)) return ReadPciConfigSpace(Diagnostics(), wwn, offset, buffer, length);
  const int32_t boardClass = core::GetBoardClassByWwn(wwn);
  if (boardClass == -1) return kStatusNotKorvatPort;
  if (boardClass <= 5) return ReadPciRegisters(Diagnostics(), wwn, offset, buffer, length, true);
  return ReadPciConfigSpace(Diagnostics(), wwn, offset, buffer, length);
}

// ---- firmware parameters ----------------------------------------------------------------

namespace {

struct FwParamRow {
  const char* name;
  uint32_t low, high, def, dynamic;
  uint32_t (*read)(const uint8_t* wwn, uint8_t* state);
  uint32_t (*set)(const uint8_t* wwn, uint8_t enable);
};
const FwParamRow kFwParams[kFwParamCount] = {
    {"FA-PWWN", 0, 1, 0, 5, kvtaccess::ReadFaPwwnState, kvtaccess::SetFaPwwnFeature},
    {"FEC", 0, 1, 1, 1, kvtaccess::ReadFECState, kvtaccess::SetFECFeature},
    {"DYNAMIC-DPORT", 0, 1, 0, 1, kvtaccess::ReadDynamicDPortState, kvtaccess::SetDynamicDPortFeature},
};

const FwParamRow* FindFwParam(const char* name) {
  for (const auto& row : kFwParams)
    if (strncasecmp(row.name, name, sizeof(RM_FwParam::param)) == 0) return &row;
  return nullptr;
}

void CopyName(char* to, const char* from, size_t size) {
  std::memset(to, 0, size);
  std::memcpy(to, from, strnlen(from, size - 1));
}

}  // namespace

uint32_t LookupFwParamDefaults(RM_FwParam* param) {
  if (param == nullptr) return kStatusInvalidArgument;
  char name[sizeof param->param + 1] = {};
  std::memcpy(name, param->param, sizeof param->param);
  const FwParamRow* row = FindFwParam(name);
  if (row == nullptr) return kStatusInvalidArgument;
  param->lowRange = row->low;
  param->highRange = row->high;
  param->def = row->def;
  param->dynamic = row->dynamic;
  return 0;
}

uint32_t _IntGetFwParams(const uint8_t* wwn, RM_FwParam* table, uint32_t* count) {
  if (table == nullptr || count == nullptr) return kStatusInvalidArgument;
  if (*count < kFwParamCount) {
    *count = kFwParamCount;
    return kStatusInsufficientBuffer;
  }
  for (uint32_t i = 0; i < kFwParamCount; ++i) {
    RM_FwParam& entry = table[i];
    CopyName(entry.param, kFwParams[i].name, sizeof entry.param);
    LookupFwParamDefaults(&entry);
    uint8_t value = 0;
    entry.status = kFwParams[i].read(wwn, &value);
    if (entry.status == 0) entry.current = value;
  }
  // The count of entries written, as the agent answers: a caller with more
  // room must not read the rest of its table as parameters.
  *count = kFwParamCount;
  return 0;
}

uint32_t _IntSetFwParam(const uint8_t* wwn, RM_FwParam* param) {
  if (const uint32_t status = LookupFwParamDefaults(param); status != 0) return status;
  char name[sizeof param->param + 1] = {};
  std::memcpy(name, param->param, sizeof param->param);
  // The value goes to the adapter as given: the adapter checks its range.
  return FindFwParam(name)->set(wwn, static_cast<uint8_t>(param->current));
}

uint32_t GetFwParamByName(const uint8_t* wwn, const char* name, uint8_t* value) {
  if (name == nullptr || value == nullptr) return kStatusInvalidArgument;
  std::vector<RM_FwParam> table(kFwParamCount);
  uint32_t count = kFwParamCount;
  uint32_t status = _IntGetFwParams(wwn, table.data(), &count);
  if (status == 7 || status == kStatusInsufficientBuffer) {
    table.assign(count, RM_FwParam{});
    status = _IntGetFwParams(wwn, table.data(), &count);
  }
  if (status != 0) return status;
  const size_t n = std::strlen(name);
  for (const auto& entry : table) {
    if (std::strncmp(entry.param, name, std::min(n, sizeof entry.param)) != 0) continue;
    if (entry.status == 0) *value = static_cast<uint8_t>(entry.current);
    return entry.status;
  }
  return kStatusParameterInvalid;
}

namespace {
uint32_t Swap32(uint32_t v) { return __builtin_bswap32(v); }

template <class Convert>
void CopyFwParams(RM_FwParam* to, const RM_FwParam* from, uint32_t count, Convert convert, bool swapDynamic) {
  for (uint32_t i = 0; i < count; ++i) {
    CopyName(to[i].param, from[i].param, sizeof to[i].param);
    to[i].lowRange = convert(from[i].lowRange);
    to[i].highRange = convert(from[i].highRange);
    to[i].def = convert(from[i].def);
    to[i].current = convert(from[i].current);
    const uint16_t low = static_cast<uint16_t>(from[i].dynamic);
    to[i].dynamic = swapDynamic ? static_cast<uint32_t>(__builtin_bswap16(low)) : from[i].dynamic;
    CopyName(to[i].text, from[i].text, sizeof to[i].text);
  }
}
}  // namespace

void SwapFwParamsData(RM_FwParam* to, const RM_FwParam* from, uint32_t count) {
  CopyFwParams(to, from, count, Swap32, true);
}

void CopyFwParamsData(RM_FwParam* to, const RM_FwParam* from, uint32_t count) {
  CopyFwParams(to, from, count, [](uint32_t v) { return v; }, false);
}

}  // namespace diag
