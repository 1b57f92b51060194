// Driver and adapter information: the versioned driver record, the general
// and link information, the cached PCI configuration and location, and the
// port identifier from the vital product data.
#include "DriverInfo.h"

#include <algorithm>
#include <cstring>

#include "Boards.h"
#include "Request.h"
#include "Trace.h"
#include "plat/export.h"
#include "plat/types.h"

namespace zdl {

namespace {

// IOCTL_ZKX900_GETDRV_INFO: the header and a packed 160-byte driver block.
// Offsets are within the block; the record keeps the feature list 8-byte
// aligned, so the two layouts part from block offset 140 on.
namespace drv {
constexpr uint32_t kRequestSize = 188;
constexpr uint32_t kBlock = srb::kHeaderLength;
constexpr uint32_t kVersion = 0;
constexpr uint32_t kVersion1Bytes = 80 + 4 + 8;  // bytes 4-91: texts, D_ID, WWPN (byte 1 apart)
constexpr uint32_t kWords92 = 92;
constexpr uint32_t kBytes100 = 100;
constexpr uint32_t kWord132 = 132;
constexpr uint32_t kSliMode = 136;
constexpr uint32_t kOffsetFeatureList = 140;
constexpr uint32_t kInterfaceWord = 148;
constexpr uint8_t kMaxVersion = 5;
}  // namespace drv

namespace vpd {
constexpr uint32_t kRequestSize = 2344;
constexpr uint32_t kOffPortId = 624;
constexpr uint32_t kPortIdBytes = 20;
}  // namespace vpd

constexpr uint32_t kPciConfigCached = 256;
constexpr uint32_t kPciConfigLimit = 4096;

}  // namespace

int libzdlGetVPD(uint32_t board, uint8_t* portId) {
  ZdlTrace("libzdlGetVPD: board=%x\n", board);
  if (!validBoard(board)) return 1;
  Request req(vpd::kRequestSize, cc::kGetVpd);
  if (!req.ok()) return 1;
  req.setU32(srb::kHeaderLength, 1);
  if (!req.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("IOCTL_GET_VPD: IO failed Error=0x%08X\n", plat::lastError());
    return 1;
  }
  portId[0] = 0xFF;
  uint32_t rc = req.returnCode();
  ZdlTrace("libzdlGetVpd: rtnCode=%x\n", rc);
  if (rc == 0) {
    const uint8_t* id = req.data() + vpd::kOffPortId;
    ZdlTrace("getVpd: OK %x %x %x %x\n", id[0], id[1], id[2], id[3]);
    std::memcpy(portId, id, vpd::kPortIdBytes);
    ZdlTrace("getVpd: Exit portId=%x\n", portId[0]);
  }
  return static_cast<int>(rc);
}

}  // namespace zdl

using namespace zdl;

KVT_EXPORT int ZDL_GetDrvInfo(uint32_t board, ZDL_DriverInfo* record) {
  if (!record) return 1;
  ZdlTrace("ZDL_GetDrvInfo: board=%x requestVer=%x\n", board, record->version);
  if (!validBoard(board)) return 1;
  Request req(drv::kRequestSize, cc::kGetDrvInfo);
  if (!req.ok()) return 1;
  uint8_t* block = req.data() + drv::kBlock;
  record->version = std::min(record->version, drv::kMaxVersion);
  block[drv::kVersion] = record->version;
  if (!req.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("IOCTL_ZKX900_GETDRV_INFO DeviceIoControl failed. GetLastError = 0x%08X\n", plat::lastError());
    return 1;
  }
  int result = static_cast<int>(req.returnCode());
  if (result == 1) {
    ZdlTrace("ZDL_GetDrvInfo: board=%x Incorrect version %x %x\n", board, record->version, block[drv::kVersion]);
    result = 2;
  }
  // The record is filled whatever the ReturnCode: a caller that gets 2 uses
  // the fields of the version the driver answered.
  uint8_t version = std::min(record->version, block[drv::kVersion]);
  record->version = version;
  auto* rec = reinterpret_cast<uint8_t*>(record);
  rec[1] = block[1];
  std::memcpy(rec + 4, block + 4, drv::kVersion1Bytes - 4);
  std::memcpy(rec + drv::kWords92, block + drv::kWords92, 8);
  ZdlTrace("ZDL_GetDrvInfo: board=%x dvrName=%.*s drvVer=%.*s, dvrName=%.*s drvVer=%.*s\n", board, 8, record->drvName,
           16, record->drvVer, 8, record->name2, 16, record->ver2);
  const uint8_t* w = record->wwpn;
  ZdlTrace("ZDL_GetDrvInfo: board=%x d_id=%X wwpn=%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X, drvType=%x\n", board,
           record->d_id, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], record->drvType);
  if (version > 1) std::memcpy(rec + drv::kBytes100, block + drv::kBytes100, 32);
  if (version > 2) record->word132 = plat::LoadU32(block, drv::kWord132);
  if (version > 3) {
    record->sliMode = plat::LoadU32(block, drv::kSliMode);
    std::memcpy(&record->featureList, block + drv::kOffsetFeatureList, 8);
    ZdlTrace("ZDL_GetDrvInfo: board=%x sliMode=%x featureList=%llx\n", board, record->sliMode,
             static_cast<unsigned long long>(record->featureList));
  }
  if (version > 4) {
    record->interfaceWord = plat::LoadU32(block, drv::kInterfaceWord);
    ZdlTrace("ZDL_GetDrvInfo: board=%x iftype=%x\n", board, (record->interfaceWord >> 12) & 0xF);
  }
  ZdlTrace("ZDL_GetDrvInfo: Exit status=%x\n", result);
  return result;
}

KVT_EXPORT int ZDL_GetGenInfo(uint32_t board, uint8_t* out) {
  if (!validBoard(board) || !out) return 1;
  std::memcpy(out, boardEntry(board).genInfo, sizeof(BoardEntry::genInfo));
  return 0;
}

KVT_EXPORT int ZDL_GetLinkInfo(uint32_t board, uint8_t* out) {
  ZdlTrace("ZDL_GetLinkInfo: board=%x\n", board);
  if (!validBoard(board) || !out) return 1;
  BoardEntry& e = boardEntry(board);
  ZDL_LinkInfo info{};
  info.linkWord = e.linkWord;
  std::memcpy(info.genInfo, e.genInfo, sizeof info.genInfo);
  info.a_linkState = 0;
  std::memcpy(out, &info, sizeof info);

  Request req(18492, cc::kReturnInfo);
  if (!req.ok()) return 10;
  if (!req.send(e.scsiHandle)) {
    ZdlTrace("ZDL_GetLinkInfo: IOCTL_ZK7300_RETURN_INFO Error=0x%x\n", plat::lastError());
    return 1;
  }
  uint32_t linkState = req.u32(48);
  ZdlTrace("ZDL_GetLinkInfo: rtnCode=%x linkState=%x\n", req.returnCode(), linkState);
  if (req.returnCode() != 0) return 1;
  out[offsetof(ZDL_LinkInfo, a_linkState)] = linkStateFromWord(linkState);
  return 0;
}

KVT_EXPORT int ZDL_ReadPciCfg(uint32_t board, uint8_t* out, uint32_t offset, uint32_t count) {
  ZdlTrace("ZDL_ReadPciCfg, board = %d, offset=%d, count=%d\n", board, offset, count);
  if (!validBoard(board) || !out || offset > kPciConfigLimit || count > kPciConfigLimit) return 1;
  // Only the 256 bytes cached at scan time are there; beyond them nothing
  // is copied and the call still succeeds.
  uint32_t n = offset <= kPciConfigCached ? std::min(count, kPciConfigCached - offset) : 0;
  if (n > 0) std::memcpy(out, boardEntry(board).pciConfig + offset, n);
  ZdlTrace("ZDL_ReadPciCfg EXIT, board = %d\n", board);
  return 0;
}

KVT_EXPORT int ZDL_GetPCIIds(uint32_t board, uint8_t* out) {
  if (!out) return 3;
  ZDL_PciIds ids{};
  std::memcpy(out, &ids, sizeof ids);
  if (!validBoard(board) || boardEntry(board).scsiHandle == kNoDevice) {
    ZdlTrace("ZDL_GetPCIIds: Error status=%x\n", 3);
    return 3;
  }
  const ZDL_BrdInfo& bi = boardEntry(board).brdInfo;
  ids.segment = (bi.systemIoBus >> 8) & 0xFFFF;
  ids.bus = bi.systemIoBus & 0xFF;
  ids.device = bi.pciDevice;
  ids.function = bi.pciFunction;
  std::memcpy(out, &ids, sizeof ids);
  ZdlTrace("ZDL_GetPCIIds: board=%x seg=%x busid=%x devid=%x pcifunc=%x\n", board, ids.segment, ids.bus, ids.device,
           ids.function);
  return 0;
}
