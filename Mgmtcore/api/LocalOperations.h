// The operations on this host's adapters that both the library's local
// layer (the LRM_ operations) and the agent's request handlers perform:
// the attribute builders, the port-state and attribute setters, the board
// and WWN lookups of the local adapter table, the list of every local
// port's WWN, the FRU VPD reader and NIC boot settings of the converged
// configuration layer, and the routines of layers this build does not link
// yet (the transceiver and counter readers, the LUN attribute builder of
// the storage features, the adapter event registrations). Each caller keeps its own answer to the caller's status (the
// local layer's "every failure reads as 1", the agent's reject codes).
//
// A builder takes the address of the first entry (list start + 4), the
// used size (starts at 4, the count word) and the room for the whole list;
// it gives back the entry count and the list's byte length. The routines
// not linked yet answer 2 ("Not Supported") and write nothing until their
// layers install themselves. Tests install their own answers
// (InstallLocalOperations: members left empty keep what is installed) and
// call ResetLocalOperations afterwards.
#pragma once
#include <cstdint>
#include <functional>

#include "mgmtcore/rm_api.h"

namespace api {

using AttributeBuilder =
    std::function<uint32_t(const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* used, uint16_t capacity)>;

struct LocalOperations {
  AttributeBuilder buildHbaAttributes;
  AttributeBuilder buildDiscoveryAttributes;
  AttributeBuilder buildPortAttributes;    // any failure is a nonzero flag
  AttributeBuilder buildServerAttributes;  // the WWN is not read
  // The standard counters, and with 'extended' 1 the driver's extended ones.
  std::function<uint32_t(const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* used, uint16_t capacity,
                         int32_t extended)>
      buildPortStatistics;
  // (port WWN, target WWN, the LUN as it lies in memory, ...).
  std::function<uint32_t(const uint8_t* wwn, const uint8_t* target, uint64_t lun, uint8_t* entries, uint32_t* count,
                         uint16_t* used, uint16_t capacity)>
      buildLunAttributes;
  // Board number of a local port's WWN, -1 when none.
  std::function<int32_t(const uint8_t* wwn)> boardNumberFromWwn;
  // WWN of a board: 0, or 1 when the board is not local.
  std::function<int32_t(int32_t board, uint8_t* wwn)> wwpnOfBoard;
  // The port WWNs of every local board into the list (count = capacity in,
  // number written out): 0; 191 with the number of boards when the
  // capacity is smaller; 8 when memory runs out; a status of the board
  // listing.
  std::function<uint32_t(RM_NodeAddrList* list)> getAllNodeAddr;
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
  // A remote caller's firmware download of the file at 'path', queued as a
  // diagnostic test: 0 and the test's id, or the refusal.
  std::function<uint32_t(const uint8_t* wwn, const char* path, uint32_t option, uint32_t* testId)>
      diagDownloadFirmware;
  // A feature of the adapter that owns the port: 0 and its value, or the
  // feature list's refusal.
  std::function<uint32_t(const uint8_t* wwn, uint32_t feature, uint32_t* value)> getHbaFeature;
  // The converged adapter model: the personality list (its count word the
  // capacity in 64-byte entries), a change of personality, VN-Tag
  // provisioning from a file (the 516-byte record: source kind, then the
  // path) and the physical port speed.
  std::function<uint32_t(const uint8_t* wwn, void* info)> getAdapterPersonalityInfo;
  std::function<uint32_t(const uint8_t* wwn, const char* personality)> changeAdapterPersonality;
  std::function<uint32_t(const uint8_t* wwn, const void* record)> setVNTagConfigInfo;
  std::function<uint32_t(const uint8_t* wwn, const char* speed, uint32_t mode, int32_t cableLength)> setPhyPortSpeed;
};

void InstallLocalOperations(const LocalOperations& operations);
void ResetLocalOperations();
const LocalOperations& Local();

}  // namespace api
