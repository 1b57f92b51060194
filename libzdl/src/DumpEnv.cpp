// The dump environment switch of a board (IOCTL_ZKX900_SET_DUMPENV): ask
// the adapter's diagnostic mode, put it online, offline or into warm start,
// or force a flash-file-system dump. The driver answers in ReturnCode.
// The driver's dump regions and dump and temperature events grow here.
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
