// One command to the converged chip of the older FCoE boards (PCI device id
// 0xFE05), carried by the board's driver: the two control commands (chip
// reset and mode) go as a chip mailbox, every other command as a
// pass-through block whose response the driver puts behind the command.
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

constexpr uint64_t kRequestExtra = 2348;  // request room beyond the command and the response

constexpr uint32_t kCmdReset = 0x80000001;
constexpr uint32_t kCmdSetMode = 0x80000002;
// Command sizes the control commands need: the reset's image word, the
// mode word and the word after it.
constexpr uint32_t kResetCommandSize = 8;
constexpr uint32_t kSetModeCommandSize = 12;
constexpr uint32_t kControlResponseSize = 4;

// IOCTL_OSTREL_ISSUEMB: the chip mailbox.
namespace chipmb {
constexpr uint32_t kOffOwner = 28;
constexpr uint32_t kOffCommand = 29;
constexpr uint32_t kOffStatus = 30;
constexpr uint32_t kOffWord1 = 32;
constexpr uint32_t kOffWord2 = 36;
constexpr uint32_t kOffSize1 = 284;
constexpr uint32_t kOffSize2 = 288;
constexpr uint32_t kOffCommandWord0 = 292;
constexpr uint32_t kOffCommandWord1 = 296;
constexpr uint8_t kCommand = 0x21;
constexpr uint32_t kResetWord = 0x103007;
constexpr uint32_t kSetModeWord = 0x103107;
constexpr uint32_t kSizeWord = 32;
}  // namespace chipmb

// IOCTL_GET_CT_INFO: the pass-through block.
namespace ct {
constexpr uint32_t kOffTag = 28;
constexpr uint32_t kOffCommandSize = 32;  // on return: the command bytes I the driver consumed
constexpr uint32_t kOffResponseSize = 36;
constexpr uint32_t kOffCommand = 40;
constexpr uint32_t kTag = 0xFC0E;
}  // namespace ct

struct CodeRow {
  int32_t code;
  const char* trace;
  int result;
};

// The chip mailbox's ReturnCodes (0 done, anything unlisted 1).
constexpr CodeRow kControlCodes[] = {
    {0, nullptr, 0},
    {2, "ZDL_SendOstrelCommand: error=OSTREL_CMD_TIMEOUT\n", 5},
    {3, "ZDL_SendOstrelCommand: error=OSTREL_COMMAND_BUSY\n", 1},
};

// The pass-through's codes of 0 and below (a positive code is the
// response length).
constexpr CodeRow kCtInfoCodes[] = {
    {0, "ZDL_SendOstrelCommand: error=GETCTINFO_RETVAL_TIMEOUT\n", 5},
    {-1, "ZDL_SendOstrelCommand: error=GETCTINFO_RETVAL_NOTAVAIL\n", 1},
    {-2, "ZDL_SendOstrelCommand: error=GETCTINFO_RETVAL_NORESOURCE\n", 1},
    {-3, "ZDL_SendOstrelCommand: error=GETCTINFO_RETVAL_INVALIDREQ\n", 1},
    {-4, "ZDL_SendOstrelCommand: error=GETCTINFO_RETVAL_GENERROR\n", 1},
    {-5, "ZDL_SendOstrelCommand: error=GETCTINFO_RETVAL_DATAOVERRUN\n", 3},
};

template <size_t N>
int mapCode(const CodeRow (&rows)[N], int32_t code) {
  for (const CodeRow& row : rows) {
    if (row.code != code) continue;
    if (row.trace) ZdlTrace("%s", row.trace);
    return row.result;
  }
  ZdlTrace("ZDL_SendOstrelCommand: default error\n");
  return 1;
}

int sendControl(uint32_t board, const uint32_t* command, uint32_t cmdSize, uint8_t* response, uint32_t* rspSize,
                uint64_t requestSize) {
  const bool reset = command[0] == kCmdReset;
  if (cmdSize < (reset ? kResetCommandSize : kSetModeCommandSize) || *rspSize < kControlResponseSize) {
    ZdlTrace("ZDL_SendOstrelCommand: cmdSize=%x rspSize=%x too small for cmd=%x\n", cmdSize, *rspSize, command[0]);
    return 1;
  }
  Request req(requestSize, cc::kOstrelIssueMb);
  if (!req.ok()) {
    ZdlTrace("ZDL_IssueMboxWithRetry - malloc failed\n");
    return 1;
  }
  const uint32_t word2 = cmdSize >= kSetModeCommandSize ? command[2] : 0;
  ZdlTrace("ZDL_SendOstrelCommand: cmd=%x mode=%x value=%x\n", command[0], command[1], word2);
  uint8_t* buf = req.data();
  buf[chipmb::kOffOwner] = 1;
  buf[chipmb::kOffCommand] = chipmb::kCommand;
  req.setU32(chipmb::kOffWord1, reset ? chipmb::kResetWord : chipmb::kSetModeWord);
  req.setU32(chipmb::kOffWord2, reset ? command[1] : (command[1] != 0 ? 1 : 0));
  req.setU32(chipmb::kOffSize1, chipmb::kSizeWord);
  req.setU32(chipmb::kOffSize2, chipmb::kSizeWord);
  req.setU32(chipmb::kOffCommandWord0, command[0]);
  req.setU32(chipmb::kOffCommandWord1, command[1]);
  if (!req.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("IOCTL_OSTREL_ISSUEMB: I/O Failed Error=0x%08X,  mbCmd=0x%x\n", plat::lastError(), command[0]);
    return 1;
  }
  const uint32_t rc = req.returnCode();
  ZdlTrace("ZDL_SendOstrelCommand: returnCode=%x\n", rc);
  int result;
  if (rc == 1) {
    ZdlTrace("ZDL_SendOstrelCommand: MailBox status=%x\n", req.u16(chipmb::kOffStatus));
    result = 1;
  } else {
    result = mapCode(kControlCodes, static_cast<int32_t>(rc));
  }
  *rspSize = kControlResponseSize;
  plat::StoreU32(response, 0, static_cast<uint32_t>(result));
  return result;
}

int sendPassThrough(uint32_t board, const uint32_t* command, uint32_t cmdSize, uint8_t* response, uint32_t* rspSize,
                    uint64_t requestSize) {
  const uint32_t capacity = *rspSize;
  Request req(requestSize, cc::kGetCtInfo);
  if (!req.ok()) {
    ZdlTrace("ZDL_IssueMboxWithRetry - malloc failed\n");
    return 1;
  }
  ZdlTrace("ZDL_SendOstrelCommand: iobufSiz=%x\n", req.size());
  req.setU32(ct::kOffTag, ct::kTag);
  req.setU32(ct::kOffCommandSize, cmdSize);
  req.setU32(ct::kOffResponseSize, capacity);
  std::memcpy(req.data() + ct::kOffCommand, command, cmdSize);
  if (!req.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("ZDL_SendOstrelCommand: IOCTL_GET_CT_INFO Failed I/O Error=0x%x Cmd=0x%08X\n", plat::lastError(),
             command[0] & 0xFF);
    return 1;
  }
  const int32_t rc = static_cast<int32_t>(req.returnCode());
  ZdlTrace("ZDL_SendOstrelCommand: IOCTL_GET_CT_INFO returnCode=%08X\n", static_cast<uint32_t>(rc));
  if (rc <= 0) return mapCode(kCtInfoCodes, rc);
  // The response sits behind the command bytes the driver consumed; a count
  // beyond the command would point past the room that was sent.
  const uint32_t length = static_cast<uint32_t>(rc);
  const uint32_t consumed = std::min(req.u32(ct::kOffCommandSize), cmdSize);
  *rspSize = length;
  const uint32_t copied = std::min(capacity, length);
  if (copied > 0) std::memcpy(response, req.data() + ct::kOffCommand + consumed, copied);
  ZdlTrace("ZDL_SendOstrelCommand: outCnt=%x rspSize=%x inCnt=%x\n", copied, length, consumed);
  return 0;
}

}  // namespace

}  // namespace zdl

using namespace zdl;

KVT_EXPORT int ZDL_SendOstrelCommand(uint32_t board, uint32_t* command, uint32_t cmdSize, uint8_t* response,
                                     uint32_t* rspSize) {
  if (!command || cmdSize < 4 || !rspSize || (*rspSize > 0 && !response)) {
    ZdlTrace("ZDL_SendOstrelCommand: board=%x no command or response\n", board);
    return validBoard(board) ? 1 : 6;
  }
  ZdlTrace("ZDL_SendOstrelCommand: board=%x cmd=%x cmdSize=%x rspSize=%x\n", board, command[0], cmdSize, *rspSize);
  if (!validBoard(board)) return 6;
  const uint64_t requestSize = static_cast<uint64_t>(cmdSize) + *rspSize + kRequestExtra;
  ZdlTrace("ZDL_SendOstrelCommand: bufferSize=%x\n", static_cast<uint32_t>(requestSize));
  if (command[0] == kCmdReset || command[0] == kCmdSetMode)
    return sendControl(board, command, cmdSize, response, rspSize, requestSize);
  return sendPassThrough(board, command, cmdSize, response, rspSize, requestSize);
}
