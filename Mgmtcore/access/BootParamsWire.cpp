// The boot records in the remote protocol's byte order: every 32-bit field
// big-endian, the 64-bit LUNs as their 8 bytes reversed; WWPNs, the two
// reserved parameter groups and the padding travel as they are.
#include <cstddef>
#include <cstring>

#include "access/AccessStatus.h"
#include "access/BootParams.h"

namespace kvtaccess {
namespace {

enum ConvertMode : uint32_t { kCopy = 0, kConvert = 1 };

void Swap32(uint32_t& v) { v = __builtin_bswap32(v); }
void Swap32(int32_t& v) { v = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(v))); }
void Swap64(uint64_t& v) { v = __builtin_bswap64(v); }

void SwapBootParamGroup(BootParam& p) {
  Swap32(p.Value);
  Swap32(p.Default);
  Swap32(p.Minimum);
  Swap32(p.Maximum);
}
template <class... Groups>
void SwapGroups(Groups&... groups) {
  (SwapBootParamGroup(groups), ...);
}

void SwapBootParamsX86(BootParamsX86& r) {
  Swap32(r.Configured);
  SwapGroups(r.EnableAdapterBoot, r.EnableBootFromSAN, r.LinkSpeed, r.Topology, r.AutoBootSectorEnable, r.AutoScan,
             r.DefaultAlpa, r.EDD30Enable, r.EnvVarEnable, r.PlogiRetryTimer, r.SpinupDelayEnable,
             r.StartUnitCommandEnable);
  for (BootDeviceX86& d : r.BootDevices) {
    Swap32(d.D_ID);
    Swap32(d.LUN);
  }
}

void SwapBootParamsEFI(BootParamsEFI& r) {
  Swap32(r.Configured);
  SwapGroups(r.EnableAdapterBoot, r.EnableBootFromSAN, r.LinkSpeed, r.Topology, r.BootTargetScan, r.DefaultAlpa,
             r.DevicePathSelection, r.MaxLunsPerTarget, r.PlogiRetryTimer, r.ResetDelayTimer);
  for (BootDeviceEFI& d : r.BootDevices) {
    Swap32(d.D_ID);
    Swap64(d.LUN);
  }
}

void SwapBootParamsOB(BootParamsOB& r) {
  Swap32(r.Configured);
  SwapGroups(r.EnableAdapterBoot, r.EnableBootFromSAN, r.LinkSpeed, r.Topology, r.DefaultAlpa, r.PlogiRetryTimer,
             r.SfsFlag);
  Swap32(r.D_ID);
  Swap32(r.Lun8);
  Swap64(r.Lun64);
  Swap32(r.TargetId);
}

// Copy the record, then swap the copy in place.
template <class Record>
void CopyAndSwap(void* destination, const void* source, uint32_t mode, void (*swap)(Record&)) {
  Record r;
  std::memcpy(&r, source, sizeof r);
  if (mode == kConvert) swap(r);
  std::memcpy(destination, &r, sizeof r);
}

}  // namespace

int ConvertBootParamsByteOrder(void* destination, const void* source, uint32_t type, uint32_t mode) {
  if (mode != kCopy && mode != kConvert) return kRmInvalidArgument;
  if (destination == nullptr || source == nullptr) return kRmInvalidArgument;
  switch (type) {
    case BOOT_PARAMS_TYPE_X86: CopyAndSwap(destination, source, mode, SwapBootParamsX86); return 0;
    case BOOT_PARAMS_TYPE_EFI: CopyAndSwap(destination, source, mode, SwapBootParamsEFI); return 0;
    case BOOT_PARAMS_TYPE_OB: CopyAndSwap(destination, source, mode, SwapBootParamsOB); return 0;
    default: return kRmInvalidArgument;
  }
}

}  // namespace kvtaccess
