// The diagnostics the management library runs through the driver: the
// adapter reset, entering and leaving loopback, one loopback transfer and
// an ELS request to a remote port. Boards with the older converged chip
// (PCI device id 0xFE05) enter loopback through chip commands.
#include <algorithm>
#include <cstring>

#include "Boards.h"
#include "DriverInfo.h"
#include "Mailbox.h"
#include "Request.h"
#include "Trace.h"
#include "plat/clock.h"
#include "plat/export.h"
#include "plat/types.h"
#include "zdl/zdl.h"

namespace zdl {

namespace {

// IOCTL_ZKX900_RESET_ADAPTER: the header and the reset value.
constexpr uint32_t kResetRequestSize = 32;
constexpr uint32_t kOffResetValue = 28;

// IOCTL_ZKX900_LOOPBACK_TEST: the length (the received count on return),
// the transmit data, then the received data.
namespace lbt {
constexpr uint32_t kOffLength = 28;
constexpr uint32_t kOffData = 32;
constexpr uint64_t kBase = 32;
}  // namespace lbt

// IOCTL_ZK7300_ISSUE_ELS_CMD, both destination kinds.
namespace els {
constexpr uint32_t kOffCommandLength = 28;
constexpr uint32_t kOffResponseLength = 32;  // the driver's response length A on return
constexpr uint32_t kOffDid = 36;
constexpr uint32_t kOffDidRequest = 40;
constexpr uint64_t kDidBase = 52;
constexpr uint32_t kDidRequestSpare = 12;  // request bytes beyond the capacity that still fit
constexpr uint32_t kOffCode = 40;          // by WWN: the first four request bytes
constexpr uint32_t kOffWwn = 44;
constexpr uint32_t kOffWwnRequest = 52;
constexpr uint64_t kWwnBase = 68;
constexpr uint32_t kWwnResponseExtra = 16;
constexpr uint32_t kOffResponse = 44;
constexpr uint32_t kOffResponseCode = 52;  // by WWN
constexpr uint32_t kOffRejectReason = 56;
constexpr uint32_t kOffAcceptPayload = 64;
constexpr uint32_t kNoResponseLength = 12;  // by WWN: this much or less carries no response
constexpr uint8_t kLsRjt = 0x01;
constexpr uint8_t kLsAcc = 0x02;
constexpr uint8_t kReasonLogicalError = 0x03;
constexpr uint32_t kMoreData = 7;
}  // namespace els

constexpr uint32_t kLoopbackInternal = 1;
constexpr uint32_t kLoopbackExternal = 2;
constexpr uint16_t kFlagsInternal = 1;
constexpr uint16_t kFlagsExternal = 4;
constexpr uint16_t kFlagsExternalE300 = 2;
constexpr uint32_t kOffLinkFlags = 8;
constexpr int32_t kLoopbackTries = 10;
constexpr uint32_t kLoopbackDelayMs = 300;
constexpr uint32_t kLinkPollMs = 1000;
constexpr uint32_t kChipLinkPolls = 10;
constexpr uint32_t kEndLoopbackPauseMs = 5000;
constexpr uint32_t kPortStateOnline = 2;

constexpr uint16_t kConvergedChipDevice = 0xFE05;
constexpr uint16_t kSli4LoopbackFlag2Device = 0xE300;

// Chip commands of the converged chip's loopback.
constexpr uint32_t kChipLoopback = 20;
constexpr uint32_t kChipReset = 0x80000001;
constexpr uint32_t kChipSetMode = 0x80000002;

uint16_t deviceIdOf(uint32_t board) { return static_cast<uint16_t>(boardEntry(board).brdInfo.pciIds >> 16); }
bool isSli4(uint32_t board) { return boardEntry(board).drvInfo.sliMode == 4; }

// The port state from the port attributes (0 when they cannot be read);
// the attributes' status.
int readPortState(uint32_t board, uint32_t* state) {
  ZDL_HbaPortAttributes attrs;
  int status = GetAdapterPortAttributes(board, 0, reinterpret_cast<uint8_t*>(&attrs));
  *state = attrs.PortState;
  return status;
}

// One three-word chip command with its 4-byte response.
int chipCommand(uint32_t board, uint32_t w0, uint32_t w1, uint32_t w2) {
  uint32_t command[3] = {w0, w1, w2};
  uint8_t response[4] = {};
  uint32_t size = sizeof response;
  return ZDL_SendOstrelCommand(board, command, sizeof command, response, &size);
}

// The chip's port of the board: the port character of the vital product
// data, 0 when there is none.
uint32_t chipPortNumber(uint32_t board) {
  uint8_t portId[20];
  std::memset(portId, 0xFF, sizeof portId);
  int status = libzdlGetVPD(board, portId);
  ZdlTrace("ZDL_ConfigLoopback: getVpd status=%x portId=%x\n", static_cast<uint32_t>(status), portId[0]);
  if (status != 0 || portId[0] == 0xFF) return 0;
  uint32_t port = static_cast<uint32_t>(portId[0] - '0');
  ZdlTrace("ZDL_ConfigLoopback: portNo=%x\n", port);
  return port;
}

// Loopback on a board with the converged chip.
int chipLoopback(uint32_t board, uint32_t type) {
  const uint32_t port = chipPortNumber(board);
  int status = 0;
  uint32_t state = 0;
  if (type == kLoopbackExternal) {
    status = chipCommand(board, kChipLoopback, port, 1);
    ZdlTrace("ZDL_ConfigLoopback: External enable loopback status=%x\n", static_cast<uint32_t>(status));
    ZdlTrace("ZDL_ConfigLoopback: Ostrel Exit status=%x PortState=%x\n\n", static_cast<uint32_t>(status), state);
    return status;
  }
  status = chipCommand(board, kChipSetMode, 1, 0);
  ZdlTrace("ZDL_ConfigLoopback: set OSTREL to maintenance mode status=%x\n", static_cast<uint32_t>(status));
  status = chipCommand(board, kChipLoopback, port, 1);
  ZdlTrace("ZDL_ConfigLoopback: Internal enable loopback status=%x\n", static_cast<uint32_t>(status));
  status = chipCommand(board, kChipSetMode, 0, 0);
  ZdlTrace("ZDL_ConfigLoopback: disable maintenance mode status=%x\n", static_cast<uint32_t>(status));
  for (uint32_t poll = 0; poll < kChipLinkPolls; ++poll) {
    plat::sleepMs(kLinkPollMs);
    int read = readPortState(board, &state);
    ZdlTrace("ZDL_ConfigLoopback: check link up status=%x PortState=%x %x\n", static_cast<uint32_t>(read), state,
             poll);
    if (read == 0 && state == kPortStateOnline) break;
  }
  // Chip commands that all went through still leave the link to come up:
  // a link that stayed down is reported as on the other boards.
  if (status == 0 && state != kPortStateOnline) status = 2;
  ZdlTrace("ZDL_ConfigLoopback: Ostrel Exit status=%x PortState=%x\n\n", static_cast<uint32_t>(status), state);
  return status;
}

// One loopback mailbox through the board's mailbox path: 0 or the path's
// result, and the mailbox status the adapter answered.
int loopbackMailbox(uint32_t board, uint8_t command, uint16_t flags, uint16_t* mbStatus) {
  uint8_t mb[mbx::kMailboxBytes] = {};
  mb[1] = command;
  plat::StoreU16(mb, kOffLinkFlags, flags);
  const int status = isSli4(board)
                         ? ZDL_IssueMboxWithRetryV2(board, mb, mbx::kMailboxWords, kLoopbackTries, kLoopbackDelayMs)
                         : ZDL_IssueMboxWithRetry(board, mb, 32, 32, kLoopbackTries, kLoopbackDelayMs);
  *mbStatus = plat::mbox::Status(mb);
  return status;
}

// Copy what fits of 'n' bytes at 'offset' of the caller's response.
void putResponse(uint8_t* response, uint32_t capacity, uint32_t offset, const uint8_t* from, uint64_t n) {
  if (offset >= capacity) return;
  std::memcpy(response + offset, from, std::min<uint64_t>(n, capacity - offset));
}

}  // namespace

}  // namespace zdl

using namespace zdl;

KVT_EXPORT int ZDL_ResetAdapter(uint32_t board, uint32_t value) {
  ZdlTrace("ZDL_ResetAdapter board=%x\n", board);
  if (!validBoard(board)) return 1;
  Request req(kResetRequestSize, cc::kResetAdapter);
  if (!req.ok()) return 1;
  req.setU32(kOffResetValue, value);
  if (!req.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("ZDL_ResetAdapter - IOCTL_ZKX900_RESET_ADAPTER Failed 0x%08X\n", plat::lastError());
    return 1;
  }
  if (uint32_t rc = req.returnCode(); rc != 0) {
    ZdlTrace("ZDL_ResetAdapter - IOCTL_ZKX900_RESET_ADAPTER Failed Io RtnCode=0x%x\n", rc);
    return static_cast<int>(rc);
  }
  return 0;
}

KVT_EXPORT int ZDL_ConfigLoopback(uint32_t board, uint32_t type, uint32_t wait) {
  ZdlTrace("ZDL_ConfigLoopback board=%x type=%x\n", board, type);
  if (!validBoard(board)) return 1;
  if (type != kLoopbackInternal && type != kLoopbackExternal) return 3;
  if (boardEntry(board).driverKind == kDriverKindPort) return 1;
  if (deviceIdOf(board) == kConvergedChipDevice) return chipLoopback(board, type);

  const bool sli4 = isSli4(board);
  uint16_t mbStatus = 0;
  int status = loopbackMailbox(board, mbx::kCmdDownLink, 0, &mbStatus);
  if (sli4 && status != 0) {
    ZdlTrace("ZDL_ConfigLoopback (SLI4) failed MBX_DOWN_LINK status=%x, mbstatus = %x\n", static_cast<uint32_t>(status),
             mbStatus);
    return status == 3 ? 3 : 1;
  }
  if (!sli4) {
    ZdlTrace("ZDL_ConfigLoopback MBX_DOWN_LINK status=%x\n", static_cast<uint32_t>(status));
    if (status == 3) return 3;  // other failures of the classic path do not stop the test
  }

  uint16_t flags = kFlagsInternal;
  if (type == kLoopbackInternal) {
    ZdlTrace("ZDL_Configloopback: INTERNAL LOOPBACK TEST\n");
  } else {
    flags = sli4 && deviceIdOf(board) == kSli4LoopbackFlag2Device ? kFlagsExternalE300 : kFlagsExternal;
    if (sli4) ZdlTrace("ZDL_Configloopback: EXTERNAL LOOPBACK TEST\n");
  }
  status = loopbackMailbox(board, mbx::kCmdInitLink, flags, &mbStatus);
  if (status != 0) {
    ZdlTrace(sli4 ? "ZDL_Configloopback (SLI4) MBX_INIT_LINK flag=%x failed - board=%x status=%x\n"
                  : "ZDL_Configloopback MBX_INIT_LINK flag=%x failed - board=%x status=%x\n",
             flags, board, static_cast<uint32_t>(status));
    return status == 3 ? 3 : 1;
  }

  uint32_t state = 0;
  for (uint32_t poll = 1; poll < wait; ++poll) {
    plat::sleepMs(kLinkPollMs);
    int read = readPortState(board, &state);
    ZdlTrace("ZDL_ConfigLoopback: status=%x PortState=%x\n", static_cast<uint32_t>(read), state);
    if (read == 0 && state == kPortStateOnline) break;
  }
  int result = 0;
  if (state != kPortStateOnline) {
    ZdlTrace("ZDL_Configloopback GetAdapterPortAttr failed - board=%x  PortState=%x\n", board, state);
    result = 2;
  }
  ZdlTrace("ZDL_Configloopback: Exit status=%x PortStat=%x\n", static_cast<uint32_t>(result), state);
  return result;
}

KVT_EXPORT int ZDL_EndLoopback(uint32_t board) {
  ZdlTrace("ZDL_EndLoopback: board=%x\n", board);
  if (!validBoard(board)) return 1;
  if (deviceIdOf(board) == kConvergedChipDevice) {
    int chip = chipCommand(board, kChipReset, 0, 0);
    ZdlTrace("ZDL_EndLoopback: Ostrel reset status=%x\n", static_cast<uint32_t>(chip));
  }
  int status = ZDL_ResetAdapter(board, 1);
  ZdlTrace("ZDL_EndLoopback Sleep for 5 seconds\n");
  plat::sleepMs(kEndLoopbackPauseMs);
  ZdlTrace("ZDL_EndLoopback Exit - ResetAdapter status=%x\n", static_cast<uint32_t>(status));
  return status;
}

KVT_EXPORT int ZDL_RunLoopbackTest(uint32_t board, ZDL_LOOPBACK* test) {
  ZdlTrace("ZDL_Runloopback board=%x NumAdapter=%x\n", board, boardCount());
  if (!validBoard(board)) return 1;
  if (boardEntry(board).driverKind == kDriverKindPort) {
    ZdlTrace("ZDL_Runloopback: driverType is FcPort\n");
    return 1;
  }
  if (!test || (test->length > 0 && (!test->transmit || !test->receive))) return 1;
  const uint32_t length = test->length;
  Request req(lbt::kBase + 2 * static_cast<uint64_t>(length), cc::kLoopbackTest);
  if (!req.ok()) {
    ZdlTrace("ZDL_RunLoopbackTest: malloc failed\n");
    return 1;
  }
  req.setU32(lbt::kOffLength, length);
  if (length > 0) std::memcpy(req.data() + lbt::kOffData, test->transmit, length);
  ZdlTrace("xmitBuf=%p len=%x ZDL_LOOPBACK size=%x\n", static_cast<void*>(test->transmit), length,
           static_cast<uint32_t>(sizeof(ZDL_LOOPBACK)));
  if (!req.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("IOCTL_ZKX900_LOOPBACK_TEST I/O Failed Error=0x%08X\n", plat::lastError());
    return 1;
  }
  if (uint32_t rc = req.returnCode(); rc != 0) {
    ZdlTrace("**ZDL_RunLoopbackTest: Failed returnCode =0x%x\n", rc);
    return 1;
  }
  const uint32_t received = std::min(req.u32(lbt::kOffLength), length);
  if (received > 0) std::memcpy(test->receive, req.data() + lbt::kOffData + length, received);
  ZdlTrace("ZDL_Runloopback OK Exit\n");
  return 0;
}

KVT_EXPORT int ZDL_SendELSCmd(uint32_t board, uint8_t* destination, uint8_t* request, int32_t reqsize,
                              uint8_t* response, uint32_t* rspsize) {
  ZdlTrace("ZDL_SendElsCmd board=%x, reqsize=%d pRspsize=%d\n", board, reqsize,
           rspsize ? static_cast<int>(*rspsize) : 0);
  if (!validBoard(board)) return 1;
  if (!destination || !rspsize || reqsize < 0 || (reqsize > 0 && !request) || (*rspsize > 0 && !response)) return 1;
  ZDL_ElsDestination dest;
  std::memcpy(&dest, destination, sizeof dest);
  if (dest.kind != ZDL_ELS_BY_WWN && dest.kind != ZDL_ELS_BY_DID) {
    ZdlTrace("ZDL_SendELScmd: invalid destination IdType, %x\n", dest.kind);
    return 1;
  }
  const bool byDid = dest.kind == ZDL_ELS_BY_DID;
  const uint32_t R = static_cast<uint32_t>(reqsize);
  const uint32_t S = *rspsize;
  const uint32_t L = std::min(R, S);
  if (byDid && static_cast<uint64_t>(R) > static_cast<uint64_t>(S) + els::kDidRequestSpare) {
    ZdlTrace("ZDL_SendELScmd: request of %u bytes does not fit a response room of %u\n", R, S);
    return 1;
  }
  Request req((byDid ? els::kDidBase : els::kWwnBase) + S, cc::kIssueElsCmd);
  if (!req.ok()) {
    ZdlTrace("ZDL_SendELScmd malloc failed\n");
    return 1;
  }
  uint8_t* buf = req.data();
  req.setU32(els::kOffCommandLength, L + 4);
  if (byDid) {
    req.setU32(els::kOffResponseLength, S);
    req.setU32(els::kOffDid, dest.d_id);
    if (R > 0) std::memcpy(buf + els::kOffDidRequest, request, R);
  } else {
    req.setU32(els::kOffResponseLength, S + els::kWwnResponseExtra);
    std::memcpy(buf + els::kOffCode, request, std::min<uint32_t>(R, 4));
    std::memcpy(buf + els::kOffWwn, dest.wwn, 8);
    // The request behind its code word, never read past what the caller gave.
    if (R > 4) std::memcpy(buf + els::kOffWwnRequest, request + 4, std::min(L, R - 4));
  }
  ZdlTrace("ZDL_SendElsCmd:  pe->cmdlen = %d pe->rsplen = %d\n", static_cast<int>(req.u32(els::kOffCommandLength)),
           static_cast<int>(req.u32(els::kOffResponseLength)));
  ZdlTrace("ZDL_SendElsCmd: ElsCode =%x, ElsBytes: %02x%02x%02x \n", buf[40], buf[41], buf[42], buf[43]);
  if (!req.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("IOCTL_ZK7300_ISSUE_ELS_CMD Error=%08X, elsCode=%x\n", plat::lastError(), buf[40]);
    ZdlTrace("IOCTL_ZK7300_ISSUE_ELS_CMD Exit fail: rc =0x%x\n", 1u);
    return 1;
  }
  const uint32_t rc = req.returnCode();
  if (rc != 0 && rc != els::kMoreData) {
    ZdlTrace("IOCTL_ZK7300_ISSUE_ELS_CMD Io Error ReturnCode=0x%lx elsCode=0x%lx\n", static_cast<unsigned long>(rc),
             static_cast<unsigned long>(buf[40]));
    return static_cast<int>(rc);
  }
  ZdlTrace("ZDL_SendElsCmd: rtnCode=%x, pe->cmdlen=%d, pe->rsplen=%d \n", rc,
           static_cast<int>(req.u32(els::kOffCommandLength)), static_cast<int>(req.u32(els::kOffResponseLength)));
  ZdlTrace("ZDL_SendElsCmd: ElsCode =%x, ElsBytes: %02x%02x%02x RspBytes: %02x%02x%02x%02x \n",
           buf[40], buf[41], buf[42], buf[43], buf[44], buf[45], buf[46], buf[47]);
  int result = 0;
  if (rc == els::kMoreData) {
    ZdlTrace("IOCTL_ZK7300_ISSUE_ELS_CMD STATUS_MORE_DATA elsCode=0x%x\n", buf[40]);
    result = els::kMoreData;
  }

  // Unpack; nothing lands beyond the caller's S bytes.
  const uint32_t A = req.u32(els::kOffResponseLength);
  if (byDid) {
    if (A < 4) {
      ZdlTrace("ZDL_SendElsCmd: response length %u too short\n", A);
      return 1;
    }
    putResponse(response, S, 0, buf + els::kOffResponse, static_cast<uint64_t>(std::min(S, A - 4)) + 4);
  } else if (A <= els::kNoResponseLength) {
    // No response came back: the library answers a reject of its own.
    const uint8_t reject = els::kLsRjt, reason = els::kReasonLogicalError;
    putResponse(response, S, 0, &reject, 1);
    putResponse(response, S, 5, &reason, 1);
  } else if (std::memcmp(buf + els::kOffWwn, dest.wwn, 8) != 0) {
    putResponse(response, S, 0, buf + els::kOffResponse, std::min(S, A - 4));
  } else {
    putResponse(response, S, 0, buf + els::kOffResponseCode, 4);
    if (buf[els::kOffResponseCode] == els::kLsAcc) {
      putResponse(response, S, 4, buf + els::kOffAcceptPayload, A - els::kNoResponseLength);
    } else {
      putResponse(response, S, 4, buf + els::kOffRejectReason, 4);
    }
  }
  // An echo test sends and expects the same size: it compares over this.
  *rspsize = L;
  ZdlTraceDump(response, L);
  ZdlTrace("IOCTL_ZK7300_ISSUE_ELS_CMD Exit success: rc =0x%x, resp size =%d\n", static_cast<uint32_t>(result),
           static_cast<int>(L));
  return result;
}
