// The HBADisc_ exports of the engine and the picture. Nothing thrown
// inside crosses them: a failure answers as the export's own "nothing
// done" result.
#include "plat/export.h"
#include "plat/root.h"
#include "scan/DiscoLog.h"
#include "scan/Engine.h"
#include "scan/Snapshot.h"
#include "scanlib/scanlib.h"

namespace {

// Calls body and returns its answer, or logs one line and returns failed when anything is thrown.
// The callers name Result themselves, so the lambda's answer converts to the export's own type.
// The log text names two causes because catch (...) cannot tell one exception from another.
template <class Result, class Body>
Result Guarded(Result failed, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    scan::DiscoLog(scan::logclass::kErrors, nullptr, "Discovery request failed: out of memory or internal error");
    return failed;
  }
}

// For work that has no answer of its own. Success and a caught failure both come back as 0, so a
// caller cannot tell them apart; only the log shows the difference.
template <class Body>
uint32_t Done(Body&& body) noexcept {
  return Guarded<uint32_t>(0, [&] {
    body();
    return 0u;
  });
}

// A folder that is no set-up root is no host: the start is refused as the
// management library's start refuses it (30), and no engine runs there.
uint32_t Start(uint32_t inBandSeconds, uint32_t outOfBandSeconds, uint32_t localOnly) {
  // Tested before scan::Engine() is reached on this path, so a refused start leaves the engine
  // untouched. This is the only nonzero answer of a start, because Done gives 0 whatever happens
  // after it.
  if (plat::rootState(plat::systemRoot()) != plat::RootState::SetUp) return kStatusInstallDirNotFound;
  return Done([&] { scan::Engine().StartupEx(inBandSeconds, outOfBandSeconds, localOnly); });
}

}  // namespace

KVT_EXPORT uint32_t HBADisc_RegisterCallBack(HBADisc_CallBack callback, uint32_t filter, void* argument) {
  return Done([&] { scan::Engine().RegisterCallBack(callback, filter, argument); });
}

// Fixes the out-of-band interval at 90 seconds and leaves localOnly off: HBADisc_Startup(30) acts
// as HBADisc_StartupEx(30, 90, 0).
KVT_EXPORT uint32_t HBADisc_Startup(uint32_t inBandSeconds) { return Start(inBandSeconds, 90, 0); }

KVT_EXPORT uint32_t HBADisc_StartupEx(uint32_t inBandSeconds, uint32_t outOfBandSeconds, uint32_t localOnly) {
  return Start(inBandSeconds, outOfBandSeconds, localOnly);
}

KVT_EXPORT uint32_t HBADisc_Terminate(void) {
  return Done([&] {
    scan::CHbaDiscover& engine = scan::Engine();
    // On a callback thread the engine does not stop, so this branch returns before DeleteSnapshots
    // and the picture stays usable. On other threads the picture is dropped first and the engine
    // is stopped after it.
    if (engine.OnCallbackThread()) {
      engine.Terminate();  // logs and returns at once
      return;
    }
    scan::DeleteSnapshots();
    engine.Terminate();
  });
}

KVT_EXPORT uint32_t HBADisc_PauseDiscovery(void) {
  return Done([&] { scan::Engine().Pause(); });
}

KVT_EXPORT uint32_t HBADisc_KillDiscoveryCycle(void) {
  return Done([&] { scan::Engine().KillDiscoveryCycle(); });
}

KVT_EXPORT uint32_t HBADisc_StartDiscoveryCycle(void) {
  // Uses Guarded rather than Done because the engine's own answer has to reach the caller. A
  // caught failure answers 0 here.
  return Guarded<uint32_t>(0, [&] { return scan::Engine().StartDiscoveryCycle(); });
}

KVT_EXPORT uint32_t HBADisc_InDiscoveryCycle(void) {
  return Guarded<uint32_t>(0, [&] { return scan::Engine().InDiscoveryCycle(); });
}

KVT_EXPORT void HBADisc_ChangeDiscoveryInterval(uint32_t seconds) {
  // The export is void, so the 0 from Done is dropped; Done serves only to hold exceptions back.
  Done([&] { scan::Engine().ChangeDiscoveryInterval(seconds); });
}

KVT_EXPORT uint32_t HBADisc_ChangeOOBDiscoveryInterval(uint32_t seconds) {
  return Done([&] { scan::Engine().ChangeOOBDiscoveryInterval(seconds); });
}

KVT_EXPORT uint32_t HBADisc_DirectedDiscoveryUpdate(HBA_WWN wwn, uint32_t items) {
  return Guarded<uint32_t>(0, [&] { return scan::Engine().DirectedDiscoveryUpdate(wwn, items); });
}

KVT_EXPORT uint32_t HBADisc_GetFirstHba(hba_discovery_info* record) {
  // The type of the record picks the GetFirstHba overload, so the plain, V2 and V3 exports differ
  // only in the record they pass on. The GetNextHba exports work the same way.
  return Guarded<uint32_t>(0, [&] { return scan::GetFirstHba(record); });
}
KVT_EXPORT uint32_t HBADisc_GetNextHba(hba_discovery_info* record) {
  return Guarded<uint32_t>(0, [&] { return scan::GetNextHba(record); });
}
KVT_EXPORT uint32_t HBADisc_GetFirstHbaV2(hba_discovery_info_V2* record) {
  return Guarded<uint32_t>(0, [&] { return scan::GetFirstHba(record); });
}
KVT_EXPORT uint32_t HBADisc_GetNextHbaV2(hba_discovery_info_V2* record) {
  return Guarded<uint32_t>(0, [&] { return scan::GetNextHba(record); });
}
KVT_EXPORT uint32_t HBADisc_GetFirstHbaV3(hba_discovery_info_V3* record) {
  return Guarded<uint32_t>(0, [&] { return scan::GetFirstHba(record); });
}
KVT_EXPORT uint32_t HBADisc_GetNextHbaV3(hba_discovery_info_V3* record) {
  return Guarded<uint32_t>(0, [&] { return scan::GetNextHba(record); });
}

KVT_EXPORT uint32_t HBADisc_GetFirstSystem(system_discovery_info* record) {
  return Guarded<uint32_t>(0, [&] { return scan::GetFirstSystem(record); });
}
KVT_EXPORT uint32_t HBADisc_GetNextSystem(system_discovery_info* record) {
  return Guarded<uint32_t>(0, [&] { return scan::GetNextSystem(record); });
}

KVT_EXPORT uint32_t HBADisc_GetTargetMappings(HBA_WWN wwn, RM_NodeInfoEntry* targets, uint32_t* count) {
  return Guarded<uint32_t>(0, [&] { return scan::GetTargetMappings(wwn, targets, count); });
}
KVT_EXPORT uint32_t HBADisc_GetiSCSITargets(HBA_WWN wwn, RM_NodeInfoEntry* targets, uint32_t* count) {
  // Makes the same call as HBADisc_GetTargetMappings. Targets of both forms travel in
  // RM_NodeInfoEntry areas, an iSCSI one as its 516-byte record followed by zeros.
  return Guarded<uint32_t>(0, [&] { return scan::GetTargetMappings(wwn, targets, count); });
}
KVT_EXPORT uint32_t HBADisc_GetVPorts(HBA_WWN wwn, discovery_vport_info* vports, uint32_t* count) {
  return Guarded<uint32_t>(0, [&] { return scan::GetVPorts(wwn, vports, count); });
}
KVT_EXPORT uint32_t HBADisc_GetVPortTargets(HBA_WWN wwn, HBA_WWN vportWwn, RM_NodeInfoEntry* targets, uint32_t* count) {
  return Guarded<uint32_t>(0, [&] { return scan::GetVPortTargets(wwn, vportWwn, targets, count); });
}
KVT_EXPORT uint32_t HBADisc_GetVirtualFunctionAddrs(HBA_WWN wwn, discovery_vf_addrs* list) {
  // A caught failure answers 2 here, unlike the 0 of the other guarded exports.
  return Guarded<uint32_t>(2, [&] { return scan::GetVirtualFunctionAddrs(wwn, list); });
}
KVT_EXPORT uint32_t HBADisc_GetiSCSINames(HBA_WWN wwn, discovery_iscsi_names* names) {
  return Guarded<uint32_t>(0, [&] { return scan::GetiSCSINames(wwn, names); });
}
