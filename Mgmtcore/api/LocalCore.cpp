#include "api/LocalCore.h"

#include "api/Status.h"

namespace api {
namespace {

LocalCoreCalls Defaults() {
  LocalCoreCalls c;
  const auto builder = [](const uint8_t*, uint8_t*, uint32_t*, uint16_t*, uint16_t) { return kStatusNotSupported; };
  c.buildHbaAttributes = builder;
  c.buildDiscoveryAttributes = builder;
  c.buildPortAttributes = builder;
  c.buildServerAttributes = builder;
  c.buildPortStatistics = [](const uint8_t*, uint8_t*, uint32_t*, uint16_t*, uint16_t, int32_t) {
    return kStatusNotSupported;
  };
  c.buildLunAttributes = [](const uint8_t*, const uint8_t*, uint64_t, uint8_t*, uint32_t*, uint16_t*, uint16_t) {
    return kStatusNotSupported;
  };
  c.getPortState = [](const uint8_t*, uint32_t*, uint32_t*, int32_t) { return kStatusNotSupported; };
  c.setAdapterAttribute = [](const uint8_t*, int32_t, void*, int32_t) { return kStatusNotSupported; };
  c.resetPortStatistics = [](const uint8_t*) { return kStatusNotSupported; };
  c.clear10GBaseTCounter = [](const uint8_t*) { return kStatusNotSupported; };
  c.getSffData = [](const uint8_t*, void*, uint32_t*) { return kStatusNotSupported; };
  c.getFruVpd = [](const uint8_t*, void*, uint32_t*) { return kStatusNotSupported; };
  c.registerForAdapterPortEvents = [](RM_AdapterPortEventCallback, const uint8_t*, uint32_t*, RM_EventHandle*) {
    return kStatusNotSupported;
  };
  c.unRegisterForAdapterPortEvents = [](RM_EventHandle) { return kStatusNotSupported; };
  c.nicSetBootEnabled = [](const uint8_t*, uint32_t) { return kStatusNotSupported; };
  c.nicSetNetbootParams = [](const uint8_t*, uint32_t, const char*) { return kStatusNotSupported; };
  c.updateWakeupParms = [](uint32_t, const uint32_t*) { return kStatusError; };
  c.getDriverParams = [](const uint8_t*, uint8_t*, uint32_t* count) {
    if (count != nullptr) *count = 0;
    return kStatusOk;
  };
  return c;
}

LocalCoreCalls gCalls = Defaults();

template <class F>
void Take(F& into, const F& from) {
  if (from) into = from;
}

}  // namespace

void ResetLocalCoreCalls() { gCalls = Defaults(); }

void InstallLocalCoreCalls(const LocalCoreCalls& calls) {
  Take(gCalls.buildHbaAttributes, calls.buildHbaAttributes);
  Take(gCalls.buildDiscoveryAttributes, calls.buildDiscoveryAttributes);
  Take(gCalls.buildPortAttributes, calls.buildPortAttributes);
  Take(gCalls.buildServerAttributes, calls.buildServerAttributes);
  Take(gCalls.buildPortStatistics, calls.buildPortStatistics);
  Take(gCalls.buildLunAttributes, calls.buildLunAttributes);
  Take(gCalls.getPortState, calls.getPortState);
  Take(gCalls.setAdapterAttribute, calls.setAdapterAttribute);
  Take(gCalls.resetPortStatistics, calls.resetPortStatistics);
  Take(gCalls.clear10GBaseTCounter, calls.clear10GBaseTCounter);
  Take(gCalls.getSffData, calls.getSffData);
  Take(gCalls.getFruVpd, calls.getFruVpd);
  Take(gCalls.registerForAdapterPortEvents, calls.registerForAdapterPortEvents);
  Take(gCalls.unRegisterForAdapterPortEvents, calls.unRegisterForAdapterPortEvents);
  Take(gCalls.getDriverParams, calls.getDriverParams);
  Take(gCalls.nicSetBootEnabled, calls.nicSetBootEnabled);
  Take(gCalls.nicSetNetbootParams, calls.nicSetNetbootParams);
  Take(gCalls.updateWakeupParms, calls.updateWakeupParms);
}

const LocalCoreCalls& LocalCore() { return gCalls; }

}  // namespace api
