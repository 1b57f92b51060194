/*
 * Writes single port attributes through a table of id, size range and action, and reads a port's
 * state into an attribute entry list. SetAdapterAttribute checks pointers and size before an
 * action runs, so the actions do not test them again. KvtCNAGetPortState first settles which kind
 * of function the port is; that kind decides where the state comes from and which entries are
 * written.
 */
#include "core/AttributeSetting.h"

#include <cstring>

#include "access/PortFeatures.h"
#include "base/AttributeServices.h"
#include "core/AttributeSources.h"
#include "core/PortAttributes.h"
#include "base/Trace.h"

namespace core {

namespace {

constexpr uint32_t kNotSupported = 251;
constexpr uint32_t kSpeedTextRoom = 256;

uint32_t setVnTagState(const uint8_t* wwn, const void* value, uint32_t) {
  uint32_t v;
  // The table admits exactly 4 bytes for this row, so the copy stays in bounds; memcpy also copes
  // with a caller's buffer that is not aligned for uint32_t.
  std::memcpy(&v, value, 4);
  return CnaSetVNTagState(wwn, v);
}

uint32_t setPfcThrottle(const uint8_t* wwn, const void* value, uint32_t) {
  if (!FeatureIsOn(wwn, kFeatureFcoeFunction)) return kNotSupported;
  uint32_t v;
  std::memcpy(&v, value, 4);
  return CnaSetTxThrottle(wwn, v);
}

uint32_t setPortSpeed(const uint8_t* wwn, const void* value, uint32_t size) {
  // Passes the text on with its size, 1 to 256 bytes by the table; nothing here looks for a
  // terminating null.
  return SetConfiguredPortSpeed(wwn, static_cast<const char*>(value), size);
}

uint32_t setSriov(const uint8_t* wwn, const void* value, uint32_t) {
  uint32_t v;
  std::memcpy(&v, value, 4);
  // Any nonzero value becomes 1 before narrowing: 256 sends 1, where a bare cast to uint8_t would
  // send 0.
  return CRM_NIC_SetSRIOVEnabled(wwn, v != 0 ? 1 : 0);
}

uint32_t setIscsiBoot(const uint8_t* wwn, const void* value, uint32_t) {
  uint32_t v;
  std::memcpy(&v, value, 4);
  return CRM_iSCSI_SetBootBiosEnabled(wwn, v);
}

uint32_t setFec(const uint8_t* wwn, const void* value, uint32_t) {
  if (!FeatureIsOn(wwn, kFeatureFecEnable)) return kNotSupported;
  uint32_t v;
  std::memcpy(&v, value, 4);
  return kvtaccess::SetFECFeature(wwn, static_cast<uint8_t>(v & 0xFF));
}

uint32_t setVepa(const uint8_t* wwn, const void* value, uint32_t) {
  uint32_t v;
  std::memcpy(&v, value, 4);
  return CRM_NIC_SetVEPAState(wwn, v != 0 ? 1 : 0);
}

struct SettableAttribute {
  uint16_t id;
  uint32_t minSize;
  uint32_t maxSize;
  uint32_t (*action)(const uint8_t* wwn, const void* value, uint32_t size);
};

constexpr SettableAttribute kSettable[] = {
    {0x248, 4, 4, setVnTagState},                 // "VNTag State"
    {0x337, 4, 4, setPfcThrottle},                // "PFC Throttle"
    {0x351, 1, kSpeedTextRoom, setPortSpeed},     // "Configured Port Speed"
    {0x355, 4, 4, setSriov},                      // "SRIOV State"
    {0x356, 4, 4, setIscsiBoot},                  // "iSCSI Boot"
    {0x360, 4, 4, setFec},                        // "FEC"
    {0x361, 4, 4, setVepa},                       // "VEPA State"
};

void traceWwnState(const char* what, const uint8_t* wwn, uint32_t id, uint32_t value) {
  if (!LogOn(kLogGeneral)) return;
  LogLinePrintf(RmLogFile, "KvtCNAGetPortState: %s %02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X 0x%X=%u", what, wwn[0],
                wwn[1], wwn[2], wwn[3], wwn[4], wwn[5], wwn[6], wwn[7], id, value);
}

}  // namespace

uint32_t SetAdapterAttribute(const uint8_t* wwn, uint16_t id, const void* value, uint32_t size) {
  if (wwn == nullptr || value == nullptr) return 4;
  for (const SettableAttribute& row : kSettable) {
    if (row.id != id) continue;
    // The row with the id decides alone: 0x355 with size 2 gives 4 without calling setSriov, the
    // same status as an unknown id.
    if (size < row.minSize || size > row.maxSize) return 4;
    return row.action(wwn, value, size);
  }
  return 4;
}

uint32_t KvtCNAGetPortState(const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t capacity) {
  if (wwn == nullptr || entries == nullptr || count == nullptr) return 4;
  *count = 0;
  const Port port = boards::Resolve(wwn);
  PortKind kind = IscsiOrNicKind(port);
  if (IsConverged(kind)) CnaRefreshProperties(wwn, kRefreshPortState);

  uint32_t portState = 0;
  if (!IsConverged(kind)) {
    // The same session and traces as the port attribute list.
    AdapterSession session(kBuildPortAttributesTraces, port);
    // A failure here or in the later session steps returns with *count still 0, since no entry is
    // written before the session work is done.
    if (uint32_t status = session.OpenHandle()) return status;
    if (FeatureIsOn(port, kFeatureFcoeFunction)) {
      // The kind changes here so that the tests further down see an FCoE function: the persistent
      // link-down lookup, meant for plain Fibre Channel, is then skipped.
      kind = PortKind::Fcoe;
      CnaRefreshProperties(wwn, kRefreshPortState);
    }
    if (uint32_t status = session.Acquire()) return status;
    HBA_PORTATTRIBUTES attributes{};
    if (uint32_t status = session.ReadPortAttributes(&attributes, SecondStale::FailWithoutPortWwn, 1)) return status;
    portState = attributes.PortState;
    if (kind == PortKind::Fc) GetPersistLinkDownPortState(port, &portState);
    session.End(4);
  }

  uint16_t size = 0;
  EntrySink sink(entries, count, &size, capacity, /*startSize=*/0);
  if (IsConverged(kind)) {
    uint32_t function = 0;
    // A failed read of 0x306 only leaves out that entry, while a failed read of 0x322 ends the
    // list; neither is reported as an error.
    if (CnaGetAttributeValue(wwn, 0x306, &function) == 0) {
      traceWwnState("function", wwn, 0x306, function);
      sink.Uint32(0x306, function);
    }
    uint32_t physical = 0;
    // Without a physical port state the list ends with the function's.
    if (CnaGetAttributeValue(wwn, 0x322, &physical) != 0) return sink.ok() ? 0 : kAttrStatusNoRoom;
    traceWwnState("port", wwn, 0x322, physical);
    sink.Uint32(0x322, physical);
  } else {
    traceWwnState("port", wwn, 0x306, portState);
    sink.Uint32(0x306, portState);
  }
  return sink.ok() ? 0 : kAttrStatusNoRoom;
}

}  // namespace core
