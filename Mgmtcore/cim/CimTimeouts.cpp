#include "cim/CimTimeouts.h"

#include <algorithm>

#include "base/Settings.h"

namespace cim {

namespace {

core::Setting SettingOf(CimLongCall kind) {
  switch (kind) {
    case CimLongCall::ParameterSet: return core::Setting::CimParameterSetTimeout;
    case CimLongCall::Install: return core::Setting::CimInstallTimeout;
    case CimLongCall::Reset: return core::Setting::CimResetTimeout;
    case CimLongCall::Wwn: return core::Setting::CimWwnTimeout;
    case CimLongCall::FeatureList: return core::Setting::CimFeatureListTimeout;
    case CimLongCall::Dump: return core::Setting::CimDumpTimeout;
  }
  return core::Setting::CimParameterSetTimeout;
}

}  // namespace

uint32_t CimLongCallCapMs(CimLongCall kind) {
  // The row's range (1-86,400 s) keeps the product inside 32 bits.
  return core::ReadDword(SettingOf(kind)).value * 1000u;
}

uint32_t CapMethodTimeout(CimLongCall kind, uint64_t computedMs) {
  return static_cast<uint32_t>(std::min<uint64_t>(computedMs, CimLongCallCapMs(kind)));
}

}  // namespace cim
