// The dump environment switch of a board (IOCTL_ZKX900_SET_DUMPENV): ask
// the adapter's diagnostic mode, put it online, offline or into warm start,
// or force a flash-file-system dump. The driver answers in ReturnCode.
// And the driver's dump regions, read in chunks of at most 4096 bytes.
#include <algorithm>
#include <cstring>

#include "Boards.h"
#include "Request.h"
#include "Trace.h"
#include "plat/export.h"
#include "plat/types.h"
#include "zdl/zdl.h"

namespace zdl {

namespace {

// The header and the flag.
constexpr uint32_t kDumpEnvRequestSize = 32;
constexpr uint32_t kOffDumpEnvFlag = 28;
// A driver's answer to a flag that is not valid for the board's SLI mode.
constexpr uint32_t kFlagNotValid = 0xFFFFFFFFu;

bool isSli4(uint32_t board) { return boardEntry(board).drvInfo.sliMode == 4; }

// The ReturnCode as the caller sees it, traced by flag: a flag the board's
// SLI mode does not take is answered "not valid", which reads as 0.
int judgeDumpEnvAnswer(uint32_t board, uint32_t flag, uint32_t rc) {
  const bool sli4 = isSli4(board);
  switch (flag) {
    case ZDL_DUMPENV_QUERY:
      ZdlTrace("IOCTL_ZKX900_SET_DUMPENV Current Diagnostic Mode= 0x%x\n", rc);
      return static_cast<int>(rc);
    case ZDL_DUMPENV_ONLINE:
    case ZDL_DUMPENV_OFFLINE:
    case ZDL_DUMPENV_WARM_START:
      if (sli4) {
        ZdlTrace("IOCTL_ZKX900_SET_DUMPENV Flag (%d) not valid on SLI4. RC = 0x%x\n", static_cast<int>(flag), rc);
        return rc == kFlagNotValid ? 0 : static_cast<int>(rc);
      }
      ZdlTrace("IOCTL_ZKX900_SET_DUMPENV Flag (%d), status = 0x%x\n", static_cast<int>(flag), rc);
      return static_cast<int>(rc);
    case ZDL_DUMPENV_FORCE_FFS_DUMP:
      if (sli4) {
        ZdlTrace("IOCTL_ZKX900_SET_DUMPENV Flag 4 on SLI4. status = 0x%x\n", rc);
        return static_cast<int>(rc);
      }
      ZdlTrace("IOCTL_ZKX900_SET_DUMPENV Flag 4 not valid on SLI%d. RC = 0x%x\n",
               static_cast<int>(boardEntry(board).drvInfo.sliMode), rc);
      return rc == kFlagNotValid ? 0 : static_cast<int>(rc);
    default:
      return static_cast<int>(rc);
  }
}

// Driver dump region request: the header, region id, byte offset, length
// in words (0 asks the size; on return the words delivered), data.
constexpr uint32_t kRegionChunk = 4096;
constexpr uint32_t kOffRegionId = 28;
constexpr uint32_t kOffRegionOffset = 32;
constexpr uint32_t kOffRegionWords = 36;
constexpr uint32_t kOffRegionData = 40;
constexpr uint32_t kRegionRequestExtra = 44;
constexpr uint32_t kLastRegion = 7;

}  // namespace

}  // namespace zdl

using namespace zdl;

KVT_EXPORT int ZDL_SetDumpEnv(uint32_t board, uint32_t flag) {
  ZdlTrace("ZDL_SetDumpEnv board=%x flag=0x%x\n", board, flag);
  if (!validBoard(board)) return 1;
  if (boardEntry(board).driverKind == kDriverKindPort) {
    ZdlTrace("ZDL_SetDumpEnv: Op not supported by Port driver\n");
    return 1;
  }
  Request req(kDumpEnvRequestSize, cc::kSetDumpEnv);
  if (!req.ok()) return 1;
  req.setU32(kOffDumpEnvFlag, flag);
  if (!req.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("IOCTL_ZKX900_SET_DUMPENV Failed Error=0x%08X\n", plat::lastError());
    return 1;
  }
  return judgeDumpEnvAnswer(board, flag, req.returnCode());
}

KVT_EXPORT int ZDL_GetDriverDumpRegion(uint32_t board, uint32_t region, uint8_t* buffer, uint32_t* length) {
  ZdlTrace("ZDL_GetDriverDumpRegion board=%x\n", board);
  if (!validBoard(board) || !length) return 1;
  if (boardEntry(board).driverKind == kDriverKindPort) {
    ZdlTrace("ZDL_GetDriverDumpRegion: Op not supported by Port driver\n");
    return 1;
  }
  if (region > kLastRegion) {
    ZdlTrace("ZDL_GetDriverDumpRegion: Invalid region identifier=%x\n", region);
    return 2;
  }
  const uint32_t wanted = *length;
  const bool sizeQuery = wanted == 0;
  if (!sizeQuery && !buffer) return 1;
  Request req(std::min(wanted, kRegionChunk) + kRegionRequestExtra, cc::kGetDrvDumpRegion);
  if (!req.ok()) return 1;
  req.setU32(kOffRegionId, region);
  uint32_t remaining = wanted;
  uint32_t delivered = 0;
  uint32_t offset = 0;  // kept here: the answer's copy of it is not trusted
  do {
    const uint32_t chunk = std::min(remaining, kRegionChunk);
    req.setU32(kOffRegionOffset, offset);
    req.setU32(kOffRegionWords, (chunk + 3) / 4);
    req.clearReturnCode();
    if (!req.send(boardEntry(board).scsiHandle)) {
      ZdlTrace("IOCTL_ZKX900_GETDRVDUMP_REGION Failed Error=0x%08X\n", plat::lastError());
      return 1;
    }
    if (const uint32_t rc = req.returnCode()) {
      ZdlTrace("IOCTL_ZKX900_GETDRVDUMP_REGION Io ReturnCode=0x%x\n", rc);
      return static_cast<int>(rc);
    }
    const uint32_t bytes = req.u32(kOffRegionWords) * 4;
    if (sizeQuery) {
      *length = bytes;
      ZdlTrace("IOCTL_ZKX900_GETDRVDUMP_REGION Size=0x%x\n", bytes);
      return 0;
    }
    // Only the bytes asked for and delivered are copied: a chunk's length
    // rounded up to words, or a driver that answers more words than asked,
    // never writes past the caller's length.
    const uint32_t copied = std::min(std::min(bytes, chunk), req.size() - kOffRegionData);
    std::memcpy(buffer + offset, req.data() + kOffRegionData, copied);
    delivered += copied;
    offset += chunk;
    remaining -= chunk;
  } while (remaining > 0);
  *length = delivered;
  ZdlTrace("IOCTL_ZKX900_GETDRVDUMP_REGION success Count=0x%x\n", delivered);
  return 0;
}
