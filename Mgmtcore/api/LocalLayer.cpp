// The local layer's adapter attribute, statistics, identity and event
// operations: each serves the RM_ operation of the same name for a port of
// this host. It finds the local board, refuses what the adapter cannot do,
// calls one routine of the core and copies the result into the caller's
// buffer; it never looks at a host address.
#include <cstring>

#include "api/LocalHelpers.h"
#include "api/LocalOperations.h"
#include "api/Status.h"
#include "core/AdapterFacade.h"
#include "core/LocalAdapterTable.h"
#include "base/SystemEventLog.h"
#include "base/Trace.h"
#include "cna/maltest/MalTest.h"
#include "core/Vpd.h"
#include "mgmtcore/rm_api.h"
#include "plat/export.h"

using namespace api;

namespace {

// Call trace of a local operation (LOG_MODE bit 0x1).
void Trace(const char* operation) {
  if (core::LogOn(core::kLogEntry)) core::LogLine(core::RmLogFile.load(), operation);
}

// Only the low 16 bits of the caller's size count: a list is at most
// 65,535 bytes.
uint16_t CapacityOf(uint32_t size) { return static_cast<uint16_t>(size & 0xFFFF); }

// Runs a builder into the caller's list: on success the count word and the
// used size are stored; on failure the caller's buffer and size are left
// as they were. A stopped adapter's list is stored too, so that the caller
// can describe the adapter (its status stays 231).
template <class Build>
uint32_t BuildIntoList(RM_AttributeList* list, uint32_t* size, Build build) {
  if (list == nullptr || size == nullptr) return kStatusInvalidArgument;
  uint32_t count = 0;
  uint16_t used = 4;
  const uint32_t status = build(reinterpret_cast<uint8_t*>(list) + 4, &count, &used, CapacityOf(*size));
  // An adapter stopped out of its operational range: the builder still made
  // the whole list, which describes the stopped adapter.
  if (status != kStatusOk && status != kStatusOverheat) return status;
  list->NumberOfEntries = count;
  *size = used;
  return status;
}

}  // namespace

KVT_EXPORT RM_STATUS LRM_GetHBAAttributes(HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  Trace("LRM_GetHBAAttributes:");
  return BuildIntoList(list, size, [&](uint8_t* e, uint32_t* n, uint16_t* used, uint16_t cap) {
    return Local().buildHbaAttributes(wwn.wwn, e, n, used, cap);
  });
}

KVT_EXPORT RM_STATUS LRM_GetDiscoveryAttributes(HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  Trace("LRM_GetDiscoveryAttributes:");
  return BuildIntoList(list, size, [&](uint8_t* e, uint32_t* n, uint16_t* used, uint16_t cap) {
    return Local().buildDiscoveryAttributes(wwn.wwn, e, n, used, cap);
  });
}

// A converged function whose record holds another WWN is described by the
// port of that WWN. Every builder failure reads as 1.
KVT_EXPORT RM_STATUS LRM_GetPortAttributes(HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  Trace("LRM_GetPortAttributes:");
  HBA_WWN port = wwn;
  HBA_WWN stored{};
  if (core::GetCnaFunctionWwn(stored.wwn, wwn.wwn) == 0) port = stored;
  return BuildIntoList(list, size, [&](uint8_t* e, uint32_t* n, uint16_t* used, uint16_t cap) {
    return Local().buildPortAttributes(port.wwn, e, n, used, cap) != 0 ? kStatusError : kStatusOk;
  });
}

KVT_EXPORT RM_STATUS LRM_GetPortStatistics(HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  Trace("LRM_GetPortStatistics:");
  return BuildIntoList(list, size, [&](uint8_t* e, uint32_t* n, uint16_t* used, uint16_t cap) {
    return Local().buildPortStatistics(wwn.wwn, e, n, used, cap, 1) & 0xFF;
  });
}

KVT_EXPORT RM_STATUS LRM_GetServerAttributes(HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  Trace("LRM_GetServerAttributes:");
  return BuildIntoList(list, size, [&](uint8_t* e, uint32_t* n, uint16_t* used, uint16_t cap) {
    return Local().buildServerAttributes(wwn.wwn, e, n, used, cap) != 0 ? kStatusError : kStatusOk;
  });
}

KVT_EXPORT RM_STATUS LRM_GetLunAttributes(HBA_WWN wwn, HBA_WWN targetWwn, uint64_t lun, RM_AttributeList* list,
                                          uint32_t* size) {
  Trace("LRM_GetLunAttributes:");
  return BuildIntoList(list, size, [&](uint8_t* e, uint32_t* n, uint16_t* used, uint16_t cap) {
    return Local().buildLunAttributes(wwn.wwn, targetWwn.wwn, lun, e, n, used, cap) != 0 ? kStatusError
                                                                                             : kStatusOk;
  });
}

KVT_EXPORT RM_STATUS LRM_ResetPortStatistics(HBA_WWN wwn) {
  Trace("LRM_ResetPortStatistics:");
  return Local().resetPortStatistics(wwn.wwn);
}

KVT_EXPORT RM_STATUS LRM_Clear10GBaseTCounter(HBA_WWN wwn) {
  Trace("LRM_Clear10GBaseTCounter:");
  return Local().clear10GBaseTCounter(wwn.wwn);
}

KVT_EXPORT RM_STATUS LRM_GetHBAFeature(HBA_WWN wwn, int32_t feature, uint32_t* value) {
  Trace("LRM_GetHBAFeature:");
  return core::_IntGetHBAFeature(wwn.wwn, static_cast<uint32_t>(feature), value);
}

KVT_EXPORT RM_STATUS LRM_GetHBAFeatureList(HBA_WWN wwn, uint32_t selector, uint8_t* features) {
  Trace("LRM_GetHBAFeatureList:");
  return core::_IntGetHBAFeatureList(wwn.wwn, selector, features);
}

// The identity reads refuse a missing output before the port is looked at,
// with the answer their remote forms give (186): a found board is never
// reported where nothing could take it.
KVT_EXPORT RM_STATUS LRM_GetBoardNumber(HBA_WWN wwn, int32_t* board) {
  Trace("LRM_GetBoardNumber:");
  if (board == nullptr) return kStatusNullBuffer;
  const int32_t found = Local().boardNumberFromWwn(wwn.wwn);
  if (found < 0) return kStatusInvalidHandle;
  *board = found;
  return kStatusOk;
}

// The board number is passed on but the test names its nodes by tag, so
// any converged adapter of this host can be reached.
KVT_EXPORT RM_STATUS LRM_MalTest(HBA_WWN wwn, uint32_t test, const char* text1, const char* text2,
                                 const char* text3, const char* text4, const char* text5, const char* text6) {
  Trace("LRM_MalTest:");
  try {
    const int32_t board = Local().boardNumberFromWwn(wwn.wwn);
    return mal::CRM_MalTest(board, test, text1, text2, text3, text4, text5, text6);
  } catch (...) {
    return kStatusNoMemory;
  }
}

KVT_EXPORT RM_STATUS LRM_mplGetAdapterDriverDeviceInstance(HBA_WWN wwn, int32_t* instance) {
  Trace("LRM_mplGetAdapterDriverDeviceInstance:");
  if (instance == nullptr) return kStatusNullBuffer;
  *instance = 0;
  const int32_t found = Local().boardNumberFromWwn(wwn.wwn);
  if (found < 0) return kStatusInvalidHandle;
  *instance = found;
  return kStatusOk;
}

KVT_EXPORT RM_STATUS LRM_mplGetAdapterWwn(HBA_WWN /*wwn*/, int32_t board, HBA_WWN* adapterWwn) {
  Trace("LRM_mplGetAdapterWwn:");
  if (adapterWwn == nullptr) return kStatusNullBuffer;
  HBA_WWN found{};
  const int32_t status = Local().wwpnOfBoard(board, found.wwn);
  if (status == 0) *adapterWwn = found;
  return static_cast<RM_STATUS>(status);
}

KVT_EXPORT RM_STATUS LRM_GetDriverType(HBA_WWN wwn, uint32_t* driverType) {
  Trace("LRM_GetDriverType:");
  if (driverType == nullptr) return kStatusNullBuffer;
  const HBA_HANDLE handle = core::OpenLocalAdapterByWwn(wwn.wwn);
  if (handle == 0) return PortDriverTypeOr(wwn.wwn, driverType, kStatusInvalidWwn);
  const uint32_t status = GetDriverTypeByWwn(wwn.wwn, driverType);
  core::CloseLocalAdapter(handle);
  return status;
}

// The count is stored whatever the status (0 when nothing was read).
KVT_EXPORT RM_STATUS LRM_GetPortState(HBA_WWN wwn, uint32_t* states, int32_t kind) {
  Trace("LRM_GetPortState:");
  if (states == nullptr) return kStatusInvalidArgument;
  uint32_t count = 0;
  const uint32_t status = Local().getPortState(wwn.wwn, states + 1, &count, kind);
  states[0] = count;
  return status;
}

KVT_EXPORT RM_STATUS LRM_SetAdapterAttribute(HBA_WWN wwn, int32_t id, void* value, int32_t length) {
  Trace("LRM_SetAdapterAttribute:");
  return Local().setAdapterAttribute(wwn.wwn, id, value, length);
}

KVT_EXPORT RM_STATUS LRM_GetVPD(HBA_WWN wwn, void* vpd, uint32_t* size) {
  Trace("LRM_GetVPD:");
  return core::GetVpd(wwn.wwn, static_cast<uint8_t*>(vpd), size);
}

KVT_EXPORT RM_STATUS LRM_GetVPDV2(HBA_WWN wwn, int32_t kind, void* vpd, uint32_t* size) {
  Trace("LRM_GetVPDV2:");
  if (kind == 1) return Local().getFruVpd(wwn.wwn, vpd, size);
  return core::GetVpd(wwn.wwn, static_cast<uint8_t*>(vpd), size);
}

KVT_EXPORT RM_STATUS LRM_GetSffData(HBA_WWN wwn, void* sff, uint32_t* size) {
  Trace("LRM_GetSffData:");
  return Local().getSffData(wwn.wwn, sff, size);
}

KVT_EXPORT RM_STATUS LRM_RegisterForAdapterPortEvents(RM_AdapterPortEventCallback callback, HBA_WWN wwn,
                                                      uint32_t* type, RM_EventHandle* handle) {
  Trace("LRM_RegisterForAdapterPortEvents:");
  return Local().registerForAdapterPortEvents(callback, wwn.wwn, type, handle);
}

KVT_EXPORT RM_STATUS LRM_UnRegisterForAdapterPortEvents(RM_EventHandle handle) {
  Trace("LRM_UnRegisterForAdapterPortEvents:");
  return Local().unRegisterForAdapterPortEvents(handle);
}

KVT_EXPORT RM_STATUS LRM_SystemLog(int32_t type, int32_t id, const char** texts, int32_t count) {
  Trace("LRM_SystemLog:");
  core::WriteSystemEventLog(static_cast<uint16_t>(type), static_cast<uint32_t>(id), texts,
                            count > 0 ? static_cast<uint32_t>(count) : 0);
  return kStatusOk;
}

KVT_EXPORT RM_STATUS LRM_QueryHBA(HBA_WWN /*wwn*/) { return kStatusOk; }

KVT_EXPORT RM_STATUS LRM_getZdlLibraryVersion(HBA_WWN /*wwn*/, uint32_t* major, uint32_t* minor) {
  if (major != nullptr) *major = 0;
  if (minor != nullptr) *minor = 0;
  return kStatusError;
}

KVT_EXPORT RM_STATUS LRM_IsHostSorvennaEnabled(HBA_WWN /*wwn*/, int32_t* enabled, uint32_t /*reserved*/) {
  if (enabled != nullptr) *enabled = 0;
  return kStatusNotSupported;
}

KVT_EXPORT RM_STATUS LRM_GetAllNodeAddr(RM_NodeAddrList* list) {
  Trace("LRM_GetAllNodeAddr:");
  return Local().getAllNodeAddr(list);
}
