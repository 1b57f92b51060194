// The waits of the CIM session: the connect time-out, and the caps of the
// long provider calls whose wait a method computes (a firmware install, a
// reset, a dump, ...). One table: each kind is one CimClient setting in
// whole seconds (Mgmtcore/base/Settings.def, Mgmtcore/cim/README.md).
#pragma once
#include <cstdint>

namespace cim {

// Every connect sets this on the client unless the caller passes another.
inline constexpr uint32_t kCimConnectTimeoutMs = 10000;
// The discovery check's connect: a host that does not answer in this time
// is not taken for a CIM host.
inline constexpr uint32_t kCimDiscoveryTimeoutMs = 2000;

enum class CimLongCall {
  ParameterSet,  // CimParameterSetTimeout, 120 s
  Install,       // CimInstallTimeout, 3,600 s (both installs)
  Reset,         // CimResetTimeout, 300 s
  Wwn,           // CimWwnTimeout, 300 s
  FeatureList,   // CimFeatureListTimeout, 300 s
  Dump,          // CimDumpTimeout, 2,000 s
};

// The cap of a kind in milliseconds, as the setting reads now.
uint32_t CimLongCallCapMs(CimLongCall kind);
// The wait a method passes to CIMInvokeMethod: the smaller of its computed
// wait and the kind's cap.
uint32_t CapMethodTimeout(CimLongCall kind, uint64_t computedMs);

}  // namespace cim
