#include "handlers/LocalOperations.h"

#include "core/DiscoveryAttributes.h"
#include "core/HbaAttributes.h"
#include "core/LocalAdapterTable.h"
#include "core/PortAttributes.h"
#include "core/ServerAttributes.h"

namespace agent {
namespace {

constexpr uint32_t kStatusNotSupported = 2;
constexpr uint32_t kAttributeListHeader = 4;

LocalOperations Defaults() {
  LocalOperations ops;
  ops.buildHbaAttributes = core::buildHbaAttributes;
  ops.buildDiscoveryAttributes = core::buildDiscoveryAttributes;
  ops.buildPortAttributes = [](const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* size,
                               uint16_t room) -> uint32_t {
    return core::buildPortAttributes(wwn, entries, count, size, room);
  };
  ops.buildPortStatistics = [](const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* size, uint16_t room,
                               int32_t extended) -> uint32_t {
    return core::buildPortStatistics(wwn, entries, count, size, room, extended);
  };
  ops.buildServerAttributes = [](const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* size,
                                 uint16_t room) { return core::buildServerAttributes(wwn, entries, count, size, room); };
  ops.getLunAttributes = [](const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, uint32_t* count,
                            uint16_t* size, uint16_t) {
    *count = 0;
    *size = kAttributeListHeader;
    return kStatusNotSupported;
  };
  ops.boardNumberFromWwn = [](const uint8_t* wwn) { return core::GetBoardNumberFromWwn(wwn); };
  ops.wwpnOfBoard = [](int32_t board, uint8_t* wwn) { return core::KvtGetWwpn(board, wwn); };
  return ops;
}

LocalOperations gOps = Defaults();

}  // namespace

void InstallLocalOperations(const LocalOperations& o) {
  if (o.buildHbaAttributes) gOps.buildHbaAttributes = o.buildHbaAttributes;
  if (o.buildDiscoveryAttributes) gOps.buildDiscoveryAttributes = o.buildDiscoveryAttributes;
  if (o.buildPortAttributes) gOps.buildPortAttributes = o.buildPortAttributes;
  if (o.buildPortStatistics) gOps.buildPortStatistics = o.buildPortStatistics;
  if (o.buildServerAttributes) gOps.buildServerAttributes = o.buildServerAttributes;
  if (o.getLunAttributes) gOps.getLunAttributes = o.getLunAttributes;
  if (o.boardNumberFromWwn) gOps.boardNumberFromWwn = o.boardNumberFromWwn;
  if (o.wwpnOfBoard) gOps.wwpnOfBoard = o.wwpnOfBoard;
}

void ResetLocalOperations() { gOps = Defaults(); }

const LocalOperations& Local() { return gOps; }

}  // namespace agent
