#include "handlers/LocalOperations.h"

#include "core/DiscoveryAttributes.h"
#include "core/HbaAttributes.h"
#include "core/LocalAdapterTable.h"
#include "core/PortAttributes.h"
#include "core/ServerAttributes.h"
#include "base/ServiceSeam.h"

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

using SeamType =
    core::ServiceSeam<LocalOperations, &LocalOperations::buildHbaAttributes, &LocalOperations::buildDiscoveryAttributes,
                      &LocalOperations::buildPortAttributes, &LocalOperations::buildPortStatistics,
                      &LocalOperations::buildServerAttributes, &LocalOperations::getLunAttributes,
                      &LocalOperations::boardNumberFromWwn, &LocalOperations::wwpnOfBoard>;

SeamType& Seam() {
  static SeamType seam(Defaults);
  return seam;
}

}  // namespace

void InstallLocalOperations(const LocalOperations& o) { Seam().Install(o); }

void ResetLocalOperations() { Seam().Reset(); }

const LocalOperations& Local() { return Seam().Get(); }

}  // namespace agent
