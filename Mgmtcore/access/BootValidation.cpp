// Checks of a boot record before it is written, and the port's supported
// link speeds they check against.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "access/AccessStatus.h"
#include "access/AccessTrace.h"
#include "access/BoardPredicates.h"
#include "access/BootParams.h"
#include "access/CoreServices.h"
#include "access/PortFeatures.h"
#include "access/UpperServices.h"
#include "base/Trace.h"
#include "mgmtcore/rm_api.h"
#include "boards/Registry.h"

namespace kvtaccess {
namespace {

constexpr uint32_t kUnknownSpeeds = 0xFFFFFFFFu;
constexpr uint32_t kHbaStatusOk = 0;
constexpr uint32_t kHbaStatusStaleData = 8;
// The largest LUN the EFI region keeps (two bytes).
constexpr uint64_t kEfiLunMax = 0xFFFF;
constexpr uint32_t kX86LunMax = 255;

// The FC-AL AL_PA values of neutral disparity, ascending.
constexpr uint8_t kValidAlpas[] = {
    0x00, 0x01, 0x02, 0x04, 0x08, 0x0F, 0x10, 0x17, 0x18, 0x1B, 0x1D, 0x1E, 0x1F, 0x23, 0x25, 0x26, 0x27, 0x29,
    0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x39, 0x3A, 0x3C, 0x43, 0x45, 0x46, 0x47,
    0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x59, 0x5A, 0x5C, 0x63, 0x65, 0x66,
    0x67, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x79, 0x7A, 0x7C, 0x80, 0x81,
    0x82, 0x84, 0x88, 0x8F, 0x90, 0x97, 0x98, 0x9B, 0x9D, 0x9E, 0x9F, 0xA3, 0xA5, 0xA6, 0xA7, 0xA9, 0xAA, 0xAB,
    0xAC, 0xAD, 0xAE, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB9, 0xBA, 0xBC, 0xC3, 0xC5, 0xC6, 0xC7, 0xC9, 0xCA,
    0xCB, 0xCC, 0xCD, 0xCE, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD9, 0xDA, 0xDC, 0xE0, 0xE1, 0xE2, 0xE4, 0xE8,
    0xEF};
static_assert(std::size(kValidAlpas) == 127, "FC-AL defines 127 AL_PA values");

// Boot link speeds and the supported-speed bit each needs.
struct SpeedBit {
  int32_t speed;
  uint32_t bit;
};
constexpr SpeedBit kSpeedBits[] = {{1, 0x1}, {2, 0x2}, {4, 0x8}, {8, 0x10}, {16, 0x20}, {32, 0x40}};

// Values compared as unsigned: -1 is beyond every range.
bool AtMost(int32_t value, uint32_t maximum) { return static_cast<uint32_t>(value) <= maximum; }
bool Flag(const BootParam& p) { return AtMost(p.Value, 1); }
bool Flags(std::initializer_list<const BootParam*> params) {
  return std::all_of(params.begin(), params.end(), [](const BootParam* p) { return Flag(*p); });
}
bool DidIsValid(uint32_t d_id) { return IsValidAlpa(d_id & 0xFF); }

void SemaphoreTrace(const char* text) {
  if (TraceOn(core::kLogSemaphore)) TraceLine("%s", text);
}

// A converged function may carry -1 (not applicable) in DefaultAlpa,
// LinkSpeed and Topology. A port this host does not hold is checked where
// it is written: the agent of its host validates again.
bool MayLeaveLinkUnchecked(const uint8_t* wwn) {
  uint64_t asValue = 0;
  std::memcpy(&asValue, wwn, 8);
  if (IsCnaWwn(asValue)) return true;
  const int board = boards::NumberOfWwn(wwn);
  return board < 0 || IsCnaBoard(board) != 0;
}

// The checks every record ends with: DefaultAlpa, then the link speed
// (unless the port's attributes carry a configured speed) and the topology.
int CheckAlpaSpeedTopology(uint64_t wwnValue, const BootParam& alpa, const BootParam& speed,
                           const BootParam& topology) {
  uint8_t wwn[8];
  std::memcpy(wwn, &wwnValue, 8);
  if (alpa.Value == -1 && MayLeaveLinkUnchecked(wwn)) return 0;
  if (!IsValidAlpa(static_cast<uint32_t>(alpa.Value))) return kRmParameterInvalid;
  uint8_t configured = 0;
  HasConfiguredLinkSpeedAttr(wwn, &configured);  // only the presence counts
  if (!configured && CheckBootLinkSpeed(GetSupportedLinkSpeedv2(wwnValue), speed.Value) != 0)
    return kRmParameterInvalid;
  return AtMost(topology.Value, 3) ? 0 : kRmParameterInvalid;
}

}  // namespace

bool IsValidAlpa(uint32_t value) {
  return value <= 0xFF && std::binary_search(std::begin(kValidAlpas), std::end(kValidAlpas), value);
}

int CheckBootLinkSpeed(uint32_t mask, int32_t speed) {
  if (mask == kUnknownSpeeds) {
    constexpr int32_t kWithoutMask[] = {0, 1, 2, 4, 8, 16};
    return std::find(std::begin(kWithoutMask), std::end(kWithoutMask), speed) != std::end(kWithoutMask) ? 0 : 1;
  }
  if (speed == 0) return 0;
  for (const SpeedBit& s : kSpeedBits)
    if (s.speed == speed) return (mask & s.bit) != 0 ? 0 : kRmParameterInvalid;
  return kRmParameterInvalid;
}

uint32_t GetSupportedLinkSpeedv2(uint64_t wwnValue) {
  uint8_t wwn[8];
  std::memcpy(wwn, &wwnValue, 8);
  const uint32_t handle = OpenLocalAdapterByWwn(wwn, 1);
  if (handle == 0) return kUnknownSpeeds;
  SemaphoreTrace("GetSupportedLinkSpeedv2: calling acquireHbaSemaphore: ");
  if (acquireHbaSemaphore(wwn) != 0) {
    SemaphoreTrace("GetSupportedLinkSpeedv2: ERROR: could not acquire semaphore: ");
    if (TraceOn(core::kLogSemaphore)) TracePrintf("handle=%x", handle);
    CloseLocalAdapter(handle);
    return kUnknownSpeeds;
  }
  HBA_PORTATTRIBUTES attributes{};
  uint32_t result = kUnknownSpeeds;
  const char* release = "GetSupportedLinkSpeedv2: calling releaseHbaSemaphore(4): ";
  uint32_t status = HbaGetAdapterPortAttributes(handle, 0, &attributes);
  if (status == kHbaStatusStaleData) {
    HbaRefreshInformation(handle);
    status = HbaGetAdapterPortAttributes(handle, 0, &attributes);
    const uint8_t zero[8] = {};
    if (status == kHbaStatusStaleData && std::memcmp(attributes.PortWWN.wwn, zero, 8) == 0)
      release = "GetSupportedLinkSpeedv2: calling releaseHbaSemaphore(2): ";
    else if (status != kHbaStatusOk && status != kHbaStatusStaleData)
      release = "GetSupportedLinkSpeedv2: calling releaseHbaSemaphore(1): ";
    else
      result = attributes.PortSupportedSpeed;
  } else if (status != kHbaStatusOk) {
    release = "GetSupportedLinkSpeedv2: calling releaseHbaSemaphore(3): ";
  } else {
    result = attributes.PortSupportedSpeed;
  }
  SemaphoreTrace(release);
  releaseHbaSemaphore(wwn);
  CloseLocalAdapter(handle);
  return result;
}

int ValidateBootParamsX86(uint64_t wwn, const BootParamsX86* r) {
  if (r == nullptr) return kRmParameterInvalid;
  if (!Flags({&r->EnableAdapterBoot, &r->EnableBootFromSAN, &r->AutoBootSectorEnable, &r->EDD30Enable,
              &r->EnvVarEnable, &r->SpinupDelayEnable, &r->StartUnitCommandEnable}))
    return kRmParameterInvalid;
  if (!AtMost(r->PlogiRetryTimer.Value, 3) || !AtMost(r->AutoScan.Value, 3)) return kRmParameterInvalid;
  for (const BootDeviceX86& d : r->BootDevices)
    if (d.LUN > kX86LunMax || !DidIsValid(d.D_ID)) return kRmParameterInvalid;
  return CheckAlpaSpeedTopology(wwn, r->DefaultAlpa, r->LinkSpeed, r->Topology);
}

int ValidateBootParamsEFI(uint64_t wwn, const BootParamsEFI* r) {
  if (r == nullptr) return kRmParameterInvalid;
  if (!Flags({&r->EnableAdapterBoot, &r->EnableBootFromSAN, &r->DevicePathSelection})) return kRmParameterInvalid;
  if (!AtMost(r->MaxLunsPerTarget.Value, 4096) || !AtMost(r->ResetDelayTimer.Value, 255) ||
      !AtMost(r->PlogiRetryTimer.Value, 3) || !AtMost(r->BootTargetScan.Value, 2))
    return kRmParameterInvalid;
  // The region keeps two bytes of a LUN: a larger one would boot another.
  for (const BootDeviceEFI& d : r->BootDevices)
    if (d.LUN > kEfiLunMax || !DidIsValid(d.D_ID)) return kRmParameterInvalid;
  return CheckAlpaSpeedTopology(wwn, r->DefaultAlpa, r->LinkSpeed, r->Topology);
}

int ValidateBootParamsOB(uint64_t wwn, const BootParamsOB* r) {
  if (r == nullptr) return kRmParameterInvalid;
  if (!Flags({&r->EnableAdapterBoot, &r->EnableBootFromSAN, &r->SfsFlag}) || !AtMost(r->PlogiRetryTimer.Value, 3))
    return kRmParameterInvalid;
  if (!DidIsValid(r->D_ID)) return kRmParameterInvalid;
  return CheckAlpaSpeedTopology(wwn, r->DefaultAlpa, r->LinkSpeed, r->Topology);
}

}  // namespace kvtaccess
