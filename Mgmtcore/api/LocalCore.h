// The routines of the local layer's callees that this build does not link
// yet: the attribute builders and the port-state and attribute setters of
// the local adapter model, the transceiver, counter and FRU VPD readers,
// the LUN attribute builder of the storage features and the adapter event
// registrations. Until the layers that own them install themselves
// (InstallLocalCoreCalls), each answers 2 ("Not Supported") and writes
// nothing; tests install their own to drive the local layer.
#pragma once
#include <cstdint>
#include <functional>

#include "mgmtcore/rm_api.h"

namespace api {

// An attribute builder: (WWN, address of the first entry, out entry count,
// in/out used size (starts at 4, the count word), capacity in bytes).
using AttributeBuilder =
    std::function<uint32_t(const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* used, uint16_t capacity)>;

struct LocalCoreCalls {
  AttributeBuilder buildHbaAttributes;
  AttributeBuilder buildDiscoveryAttributes;
  AttributeBuilder buildPortAttributes;    // any failure is a nonzero flag
  AttributeBuilder buildServerAttributes;  // the WWN is ignored
  // The standard counters, and with 'extended' 1 the driver's extended ones.
  std::function<uint32_t(const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* used, uint16_t capacity,
                         int32_t extended)>
      buildPortStatistics;
  std::function<uint32_t(const uint8_t* wwn, const uint8_t* target, uint64_t lun, uint8_t* entries, uint32_t* count,
                         uint16_t* used, uint16_t capacity)>
      buildLunAttributes;
  // Port states into 'states' with the count out (the caller stores it).
  std::function<uint32_t(const uint8_t* wwn, uint32_t* states, uint32_t* count, int32_t kind)> getPortState;
  std::function<uint32_t(const uint8_t* wwn, int32_t id, void* value, int32_t length)> setAdapterAttribute;
  std::function<uint32_t(const uint8_t* wwn)> resetPortStatistics;
  std::function<uint32_t(const uint8_t* wwn)> clear10GBaseTCounter;
  std::function<uint32_t(const uint8_t* wwn, void* record, uint32_t* size)> getSffData;
  std::function<uint32_t(const uint8_t* wwn, void* record, uint32_t* size)> getFruVpd;
  std::function<uint32_t(RM_AdapterPortEventCallback callback, const uint8_t* wwn, uint32_t* type,
                         RM_EventHandle* handle)>
      registerForAdapterPortEvents;
  std::function<uint32_t(RM_EventHandle handle)> unRegisterForAdapterPortEvents;
  // Converged NIC functions: network boot on or off, and its parameters.
  std::function<uint32_t(const uint8_t* wwn, uint32_t enable)> nicSetBootEnabled;
  std::function<uint32_t(const uint8_t* wwn, uint32_t value, const char* text)> nicSetNetbootParams;
  // Makes the boot BIOS program the adapter starts: 0 when written.
  std::function<uint32_t(uint32_t board, const uint32_t* programId)> updateWakeupParms;
  // The port's driver parameters as 132-byte entries ('count': entries of
  // room in, entries written out; 7 or 191 with the needed count).
  std::function<uint32_t(const uint8_t* wwn, uint8_t* entries, uint32_t* count)> getDriverParams;
};

// Replaces the members 'calls' sets (empty members keep what is
// installed); ResetLocalCoreCalls restores the defaults.
void InstallLocalCoreCalls(const LocalCoreCalls& calls);
void ResetLocalCoreCalls();
const LocalCoreCalls& LocalCore();

}  // namespace api
