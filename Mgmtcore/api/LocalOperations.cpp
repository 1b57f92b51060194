/*
 * Binds the host's adapter operations to the routines that carry them out and keeps the resulting
 * table in one process-wide seam. Defaults() fills the table, directly where a routine already
 * fits the member and through a small lambda where an argument must be cast, dropped or checked
 * first. Seam() creates the seam from Defaults on first use, Local() reads the table in force, and
 * InstallLocalOperations and ResetLocalOperations change it for all callers of Local() at once.
 */
#include "api/LocalOperations.h"

#include "api/LocalHelpers.h"
#include "api/Status.h"
#include "cna/config/ConfigOperations.h"
#include "core/AdapterFacade.h"
#include "core/AttributeSetting.h"
#include "core/DiscoveryAttributes.h"
#include "core/HbaAttributes.h"
#include "core/LocalAdapterTable.h"
#include "core/AdapterPortEvents.h"
#include "core/PortMaintenance.h"
#include "core/converged/CnaPortMaintenance.h"
#include "core/PortAttributes.h"
#include "core/ServerAttributes.h"
#include "base/ServiceSeam.h"
#include "lun/LunScsi.h"
#include "maint/diag/DiagOperations.h"

namespace api {
namespace {

// Each member needs a target here, because calling an empty std::function throws
// std::bad_function_call. SeamType names the same members by pointer, so a member added to the
// struct needs a line in both places.
LocalOperations Defaults() {
  LocalOperations c;
  // The local adapter model's builders and setters.
  c.buildHbaAttributes = core::buildHbaAttributes;
  c.buildDiscoveryAttributes = core::buildDiscoveryAttributes;
  // The result is converted to uint32_t, so a negative one would still be nonzero, and zero or
  // nonzero is all that LRM_GetPortAttributes looks at.
  c.buildPortAttributes = [](const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* used,
                             uint16_t capacity) -> uint32_t {
    return core::buildPortAttributes(wwn, entries, count, used, capacity);
  };
  // The WWN is dropped and the core gets null in its place: the server list is the same for
  // whichever port is named, and an unknown WWN is not refused here.
  c.buildServerAttributes = [](const uint8_t*, uint8_t* entries, uint32_t* count, uint16_t* used, uint16_t capacity) {
    return core::buildServerAttributes(nullptr, entries, count, used, capacity);
  };
  c.buildPortStatistics = [](const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* used, uint16_t capacity,
                             int32_t extended) -> uint32_t {
    return core::buildPortStatistics(wwn, entries, count, used, capacity, extended);
  };
  // The local adapter table.
  c.boardNumberFromWwn = [](const uint8_t* wwn) { return core::GetBoardNumberFromWwn(wwn); };
  c.wwpnOfBoard = [](int32_t board, uint8_t* wwn) { return core::KvtGetWwpn(board, wwn); };
  c.getAllNodeAddr = GetAllLocalNodeAddr;
  // The caller's selector is the room for entries of the port-state list.
  c.getPortState = [](const uint8_t* wwn, uint32_t* states, uint32_t* count, int32_t room) {
    // The count and the states travel apart: LRM_GetPortState passes states + 1 and puts the count
    // into states[0] itself.
    return core::KvtCNAGetPortState(wwn, reinterpret_cast<uint8_t*>(states), count, static_cast<uint16_t>(room));
  };
  c.setAdapterAttribute = [](const uint8_t* wwn, int32_t id, void* value, int32_t length) {
    // A wider id would be taken for the attribute its low 16 bits name.
    if (length < 0 || id < 0 || id > 0xFFFF) return kStatusInvalidArgument;
    // After the check above neither cast can change a value. Without it, id 0x10005 would arrive
    // as 5 and set another attribute, and length -1 as 4,294,967,295.
    return core::SetAdapterAttribute(wwn, static_cast<uint16_t>(id), value, static_cast<uint32_t>(length));
  };
  // Port maintenance and port events.
  c.resetPortStatistics = core::CRM_ResetPortStatistics;
  c.clear10GBaseTCounter = coremodel::Clear10GBaseTCounter;
  c.getSffData = [](const uint8_t* wwn, void* record, uint32_t* size) {
    // LRM_GetSffData passes its pointers on untested, so a missing buffer or size is refused here,
    // before the core is called.
    if (record == nullptr || size == nullptr) return kStatusInvalidArgument;
    return core::CRM_GetSffData(wwn, static_cast<core::SffDataRecord*>(record), size);
  };
  c.registerForAdapterPortEvents = [](RM_AdapterPortEventCallback callback, const uint8_t* wwn, uint32_t* type,
                                      RM_EventHandle* handle) {
    // Both outputs are required, and this is the one place on the local path that tests them
    // before the registration is made.
    if (type == nullptr || handle == nullptr) return kStatusInvalidArgument;
    return core::RegisterForAdapterPortEvents(callback, wwn, type, handle);
  };
  c.unRegisterForAdapterPortEvents = core::UnRegisterForAdapterPortEvents;
  c.diagDownloadFirmware = diag::_IntDiagDownloadFW;
  c.getHbaFeature = [](const uint8_t* wwn, uint32_t feature, uint32_t* value) {
    return core::_IntGetHBAFeature(wwn, feature, value);
  };
  // The member takes void*, so the compiler cannot check the record: the caller must pass an
  // RM_PersonalityInfo. The VN-Tag member below has the same rule for its VNTagConfigInfo.
  c.getAdapterPersonalityInfo = [](const uint8_t* wwn, void* info) {
    return core::GetCnaAdapterPersonalityInfo(wwn, static_cast<core::RM_PersonalityInfo*>(info));
  };
  c.changeAdapterPersonality = core::ChangeCnaAdapterPersonality;
  c.setVNTagConfigInfo = [](const uint8_t* wwn, const void* record) {
    return core::CnaSetVNTagConfigInfo(wwn, static_cast<const core::VNTagConfigInfo*>(record));
  };
  c.setPhyPortSpeed = core::CnaSetPhyPortSpeed;

  c.buildLunAttributes = storage::KVT_GetLunAttributes;
  c.getFruVpd = [](const uint8_t* wwn, void* record, uint32_t* size) {
    return cnaconfig::CRM_GetFRUVPD(wwn, static_cast<uint8_t*>(record), size);
  };
  c.nicSetBootEnabled = [](const uint8_t* wwn, uint32_t enable) {
    // Compared with 0 before narrowing, so that any nonzero value means on; a plain cast to
    // uint8_t would turn 256 into 0, which is off.
    return cnaconfig::CRM_NIC_SetBootEnabled(wwn, static_cast<uint8_t>(enable != 0 ? 1 : 0));
  };
  c.nicSetNetbootParams = [](const uint8_t* wwn, uint32_t enable, const char* text) {
    return cnaconfig::CRM_NIC_SetNetbootParams(wwn, static_cast<int32_t>(enable), text);
  };
  return c;
}

using SeamType = core::ServiceSeam<
    LocalOperations, &LocalOperations::buildHbaAttributes, &LocalOperations::buildDiscoveryAttributes,
    &LocalOperations::buildPortAttributes, &LocalOperations::buildServerAttributes,
    &LocalOperations::buildPortStatistics, &LocalOperations::buildLunAttributes, &LocalOperations::boardNumberFromWwn,
    &LocalOperations::wwpnOfBoard, &LocalOperations::getAllNodeAddr, &LocalOperations::getPortState,
    &LocalOperations::setAdapterAttribute, &LocalOperations::resetPortStatistics,
    &LocalOperations::clear10GBaseTCounter, &LocalOperations::getSffData, &LocalOperations::getFruVpd,
    &LocalOperations::registerForAdapterPortEvents, &LocalOperations::unRegisterForAdapterPortEvents,
    &LocalOperations::nicSetBootEnabled, &LocalOperations::nicSetNetbootParams,
    &LocalOperations::diagDownloadFirmware, &LocalOperations::getHbaFeature,
    &LocalOperations::getAdapterPersonalityInfo, &LocalOperations::changeAdapterPersonality,
    &LocalOperations::setVNTagConfigInfo, &LocalOperations::setPhyPortSpeed>;

// A function-local static is built on the first call, once even when threads race for it, so the
// table is also usable from the initialisers of other static objects.
SeamType& Seam() {
  static SeamType seam(Defaults);
  return seam;
}

}  // namespace

void InstallLocalOperations(const LocalOperations& operations) { Seam().Install(operations); }

void ResetLocalOperations() { Seam().Reset(); }

const LocalOperations& Local() { return Seam().Get(); }

}  // namespace api
