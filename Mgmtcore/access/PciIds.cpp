// PCI ids of a board: the feature list's cache first, configuration space
// through the driver interface library otherwise.
#include <cstring>

#include "access/AccessTrace.h"
#include "access/MiniportBoards.h"
#include "access/PciConfig.h"
#include "access/ZdlCalls.h"
#include "boards/Registry.h"
#include "plat/bytes.h"

namespace kvtaccess {
namespace {

constexpr uint8_t kMultiFunctionType0Header = 0x80;

uint8_t HeaderFlagOf(uint8_t headerType) { return headerType == kMultiFunctionType0Header ? 0 : 1; }

int ReadConfigSpace(uint32_t board, uint8_t (&config)[256]) {
  std::memset(config, 0, sizeof config);
  return ZdlReadPciCfg(board, config, 0, sizeof config);
}

}  // namespace

int32_t GetPciIds(uint32_t board, uint16_t* deviceId, uint16_t* vendorId, uint16_t* subsystemId,
                  uint16_t* subsystemVendorId, uint8_t* revisionId, uint8_t* headerFlag) {
  if (!deviceId || !vendorId || !subsystemId || !subsystemVendorId || !revisionId || !headerFlag) return -1;
  int32_t status = 1;
  boards::PciIds ids;
  if (boards::PciIdsOfNumber(static_cast<int32_t>(board), ids) == 0) {
    *deviceId = ids.deviceId;
    *vendorId = ids.vendorId;
    *subsystemId = ids.subsystemId;
    *subsystemVendorId = ids.subsystemVendorId;
    *revisionId = ids.revisionId;
    *headerFlag = ids.singleFunction;
    if (TraceOn()) TracePrintf("[GetPciIds] Using Cached data\n");
    status = 0;
  } else if (board < MAXHOSTADAPTERS) {
    if (TraceOn()) TracePrintf("[GetPciIds] Failed to retrieve cached data.  Calling ReadHbaPciIds\n");
    status = ReadHbaPciIds(board, deviceId, vendorId, subsystemId, subsystemVendorId, revisionId, headerFlag);
  } else {
    return status;
  }
  if (TraceOn())
    TracePrintf(
        "[GetPciIds] rmStatus=0x%x. Board(%d). DeviceID=0x%x, VendorID=0x%x, SubVendorID=0x%x, SubSystemID=0x%x, "
        "RevisionID=0x%x, HeaderType=0x%x\n",
        status, board, *deviceId, *vendorId, *subsystemVendorId, *subsystemId, *revisionId, *headerFlag);
  return status;
}

int32_t ReadHbaPciIds(uint32_t board, uint16_t* deviceId, uint16_t* vendorId, uint16_t* subsystemId,
                      uint16_t* subsystemVendorId, uint8_t* revisionId, uint8_t* headerFlag) {
  if (board >= MAXHOSTADAPTERS) return -1;
  if (!deviceId || !vendorId || !subsystemId || !subsystemVendorId || !revisionId || !headerFlag) return -1;
  uint8_t config[256];
  const int status = ReadConfigSpace(board, config);
  if (status == 0) {
    *deviceId = plat::LoadU16(config, 0x02);
    *vendorId = plat::LoadU16(config, 0x00);
    *subsystemId = plat::LoadU16(config, 0x2E);
    *subsystemVendorId = plat::LoadU16(config, 0x2C);
    *revisionId = config[0x08];
    *headerFlag = HeaderFlagOf(config[0x0E]);
  }
  if (TraceOn())
    TracePrintf(
        "[ReadHbaPciIds] Board(%d). returnStat=%d. DeviceID=0x%x, VendorID=0x%x, SubVendorID=0x%x, "
        "SubSystemID=0x%x, HeaderType=0x%x\n",
        board, status, plat::LoadU16(config, 0x02), plat::LoadU16(config, 0x00), plat::LoadU16(config, 0x2C),
        plat::LoadU16(config, 0x2E), config[0x0E]);
  return status;
}

int32_t GetPcieLinkControlStatus(uint32_t board, uint32_t* value) {
  uint8_t config[256];
  if (ReadConfigSpace(board, config) != 0) return 1;
  PciRegistersV2 record{};
  const int32_t status = ParsePciConfigSpace(static_cast<int32_t>(board), &record, config, sizeof config);
  if (status == 0 && value != nullptr) *value = record.PCIEDeviceLinkStatusCtrl;
  return status;
}

}  // namespace kvtaccess
