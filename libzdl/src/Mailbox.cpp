// The mailbox entry points: the classic 256-byte mailbox (with its two
// data-carrying commands), the classic mailbox with a data area, the
// 64-word mailbox with and without an extension area, and the
// configuration-region write and region or memory read built here.
#include "Mailbox.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "Boards.h"
#include "Request.h"
#include "Trace.h"
#include "plat/clock.h"
#include "plat/export.h"
#include "plat/types.h"

namespace zdl::mbx {

namespace {

// Classic request (IOCTL_ZK7300_ISSUEMB) and its two sized forms.
namespace classic {
constexpr uint32_t kRequestSize = 18464;
constexpr uint32_t kOffMailbox = 28;
constexpr uint32_t kOffStatus = kOffMailbox + 2;
constexpr uint32_t kOffInLen = 4128;
constexpr uint32_t kOffDataCount = 284;  // N of the data transfer, S of the event log
constexpr uint32_t kOffData = 288;
constexpr uint32_t kDataRequestBase = 288;
constexpr uint32_t kEventLogRequestBase = 292;
}  // namespace classic

// Extended-data request (0x8000013B).
namespace ext {
constexpr uint32_t kRequestSize = 18464;
constexpr uint32_t kOffMbOffset = 28;
constexpr uint32_t kOffInLen = 32;
constexpr uint32_t kOffOutLen = 36;
constexpr uint32_t kOffMailbox = 40;
constexpr uint32_t kOffStatus = kOffMailbox + 2;
constexpr uint32_t kOffCommand = kOffMailbox + 1;
constexpr uint32_t kOffData = 296;
constexpr uint32_t kMaxWords = 512;
}  // namespace ext

// 64-word request (IOCTL_ZKX900_ISSUEMB_V2).
namespace v2 {
constexpr uint32_t kBase = 296;  // header, two lengths, mailbox, 4 bytes
constexpr uint32_t kOffMbLen = 28;
constexpr uint32_t kOffExtLen = 32;
constexpr uint32_t kOffMailbox = 36;
constexpr uint32_t kOffStatus = kOffMailbox + 2;
constexpr uint32_t kOffExtension = 292;
}  // namespace v2

int triesOf(int32_t retry) { return retry < 1 ? 1 : retry; }

void pause(uint32_t delayMs) { plat::sleepMs(delayMs); }

struct DriverCodeRow {
  uint32_t code;
  const char* trace;
  int result;
  bool retry;
};

// Driver return codes of the 64-word path. Tries that all end on busy give
// 2 (tries spent), never success.
constexpr DriverCodeRow kSli4DriverCodes[] = {
    {1, "Sli4MbxIoStatusError: Cmd not supported by the driver\n", 1, false},
    {2, "Sli4MbxIoStatusError: Invalid mbLen\n", 2, false},
    {3, "Sli4MbxIoStatusError: No resource\n", 3, false},
    {4, "Sli4MbxIoStatusError: Busy\n", 2, true},
    {5, "Sli4MbxIoStatusError: No resource\n", 5, false},
    {6, "Sli4MbxIoStatusError: multiple desc not supported\n", 6, false},
};

// Results of a dump by mailbox status (ReturnCode 0) and by ReturnCode.
struct DumpRow {
  uint32_t value;
  const char* trace;
  int result;
};
constexpr DumpRow kDumpStatuses[] = {
    {0xFFF7, "ZDL_IssueDumpMBox: No entry in region\n", 5},
    {0xFFF6, "ZDL_IssueDumpMBox: No valid entry in region\n", 6},
    {0xFFFC, "ZDL_IssueDumpMBox: Region not applicable, not supported by driver\n", 3},
    {0xFFFD, "ZDL_IssueDumpMBox: Region not initialized\n", 4},
    {0xFFFE, "ZDL_IssueDumpMBox: Invalid region header\n", 2},
    {kMbxStatusBusy, "ZDL_IssueDumpMBox: MBX busy\n", 1},
};
constexpr DumpRow kDumpReturnCodes[] = {
    {1, "ZDL_IssueDumpMBox: mbx cmd not supported by the driver\n", 1},
    {2, "ZDL_IssueDumpMBox: Invalid mbLen\n", 4},
    {3, "ZDL_IssueDumpMBox: No resource\n", 1},
    {4, "ZDL_IssueDumpMBox: Busy\n", 1},
};

// The lengths of a V2 request: the whole mailbox and 'extension' bytes
// after it.
void setV2Lengths(Request& req, uint32_t extension) {
  req.setU32(v2::kOffMbLen, kMailboxBytes);
  req.setU32(v2::kOffExtLen, extension);
}

// The mailbox of a command the library builds itself: flag bits 1 in
// byte 0, the command in byte 1.
uint8_t* startOwnMailbox(Request& req, uint8_t command) {
  uint8_t* mb = req.data() + v2::kOffMailbox;
  mb[0] = 1;
  mb[1] = command;
  return mb;
}

// The try loop of the 64-word path, shared by the plain and the extended
// request. 'prepare' writes the caller's words into the request before each
// try. Returns the result of the last try; 0 only on ReturnCode 0 and
// mailbox status 0.
// The traces of a try of the plain and of the extended 64-word path.
struct V2TryTraces {
  const char* deviceFailed;  // the error
  const char* answered;      // ReturnCode, status
  const char* ioctlError;    // status, ReturnCode, try, command
  const char* mailboxError;  // status, try, command
};
constexpr V2TryTraces kV2Traces = {
    "ZDL_IssueMboxWithRetryV2: DeviceIoControl failed. GetLastError = 0x%08X \n",
    "ZDL_IssueMboxWithRetryV2: io returnCode=%x mbxStatus=%x\n",
    "ZDL_IssueMboxWithRetryV2: Ioctl error: Status=0x%x, ReturnCode=0x%x, RetryCnt=0x%x mbCmd=0x%x\n",
    "ZDL_IssueMboxWithRetryV2: MB Status=0x%x RetryCnt=0x%x mbCmd=0x%x\n"};
constexpr V2TryTraces kV2ExtendedTraces = {
    "IssueMBoxWithRetryV2Extended: DeviceIoControl failed. GetLastError = 0x%08X \n",
    "IssueMBoxWithRetryV2Extended: io returnCode=%x mbxStatus=%x\n",
    "IssueMBoxWithRetryV2Extended: Ioctl error: Status=0x%x, ReturnCode=0x%x, RetryCnt=0x%x mbCmd=0x%x\n",
    "IssueMBoxWithRetryV2Extended: MB Status=0x%x RetryCnt=0x%x mbCmd=0x%x\n"};

template <typename Prepare>
int runV2Tries(const V2TryTraces& traces, Request& req, DeviceHandle device, uint8_t* callerMb, int32_t retry,
               uint32_t delayMs, Prepare prepare) {
  int tries = triesOf(retry);
  int result = 1;
  const uint8_t command = callerMb[1];
  for (int t = 0; t < tries; ++t) {
    prepare();
    if (!req.send(device)) {
      ZdlTrace(traces.deviceFailed, plat::lastError());
      return 1;
    }
    uint32_t rc = req.returnCode();
    uint16_t st = req.u16(v2::kOffStatus);
    ZdlTrace(traces.answered, rc, st);
    plat::mbox::SetStatus(callerMb, st);
    if (rc != 0) {
      int retryCount = t;
      result = Sli4MbxIoStatusError(rc, &t, tries, delayMs);
      ZdlTrace(traces.ioctlError, st, rc, retryCount, command);
      continue;
    }
    if (st == kMbxStatusOk) return 0;
    ZdlTrace(traces.mailboxError, st, t, command);
    result = 2;
    if (st == kMbxStatusTempOverheat || st == kMbxStatusFC || st == kMbxStatusFE) break;
  }
  return result;
}

}  // namespace

int Sli4MbxIoStatusError(uint32_t returnCode, int* tryIndex, int tries, uint32_t delayMs) {
  for (const DriverCodeRow& row : kSli4DriverCodes) {
    if (row.code != returnCode) continue;
    ZdlTrace("%s", row.trace);
    if (!row.retry) {
      *tryIndex = tries;
    } else if (*tryIndex + 1 < tries) {
      pause(delayMs);
    }
    return row.result;
  }
  ZdlTrace("Sli4MbxIoStatusError: unknown error code %02xh\n", returnCode);
  *tryIndex = tries;
  return 1;
}

int IssueMBoxWithRetryV2Extended(uint32_t board, uint8_t* mailbox, uint32_t inWLen, int32_t retry, uint32_t delayMs) {
  const uint8_t cmd = plat::mbox::Command(mailbox);
  const bool transfer = cmd == kCmdDiagDataTransfer;
  uint64_t callerBytes = static_cast<uint64_t>(inWLen) * 4;
  uint64_t extLen = callerBytes - kMailboxBytes;
  uint8_t* txAddr = nullptr;
  uint8_t* rxAddr = nullptr;
  if (transfer) {
    uint32_t xmit = plat::mbox::Word(mailbox, 2) & 0xFFFFFF;
    uint32_t rcv = plat::mbox::Word(mailbox, 5) & 0xFFFFFF;
    if (xmit > kMaxBdeSize || rcv > kMaxBdeSize) {
      ZdlTrace("IssueMBoxWithRetryV2Extended - Invalid BDE size, xmit = 0x%x rcv = 0x%x\n", xmit, rcv);
      return 5;
    }
    extLen = std::min(xmit, rcv);
    txAddr = address(mailbox, 3);
    rxAddr = address(mailbox, 6);
  } else if (inWLen == kMailboxWords) {
    extLen = kMaxExtension;  // the driver's working room; nothing of it goes back
  }
  if (extLen > kMaxExtension) {
    ZdlTrace("IssueMBoxWithRetryV2Extended - maximum extended size too large, is: %d sb less than: %d\n",
             static_cast<int>(extLen), kMaxExtension);
    return 5;
  }
  if (transfer && extLen > 0 && (!txAddr || !rxAddr)) return 1;
  const uint32_t e = static_cast<uint32_t>(extLen);
  Request req(e + v2::kBase, cc::kIssueMbV2);
  if (!req.ok()) {
    ZdlTrace("IssueMBoxWithRetryV2Extended - malloc failed\n");
    return 1;
  }
  // The caller's words: its mailbox and the extension data after it, never
  // more than the request holds.
  const uint32_t words =
      transfer ? kMailboxBytes : static_cast<uint32_t>(std::min<uint64_t>(callerBytes, kMailboxBytes + e));
  int result =
      runV2Tries(kV2ExtendedTraces, req, boardEntry(board).scsiHandle, mailbox, retry, delayMs, [&] {
        setV2Lengths(req, e);
        std::memcpy(req.data() + v2::kOffMailbox, mailbox, words);
        if (transfer) std::memcpy(req.data() + v2::kOffExtension, txAddr, e);
      });
  if (result == 0) {
    if (transfer) {
      std::memcpy(rxAddr, req.data() + v2::kOffExtension, e);
      std::memcpy(mailbox, req.data() + v2::kOffMailbox, kMailboxBytes);
    } else {
      std::memcpy(mailbox, req.data() + v2::kOffMailbox, words);
    }
    ZdlTrace("IssueMBoxWithRetryV2Extended: exit OK\n");
    return 0;
  }
  std::memcpy(mailbox, req.data() + v2::kOffMailbox, words);
  ZdlTrace("IssueMBoxWithRetryV2Extended exit with error %x mbxStatus=%x\n", result, plat::mbox::Status(mailbox));
  return result;
}

}  // namespace zdl::mbx

using namespace zdl;
using namespace zdl::mbx;

KVT_EXPORT int ZDL_IssueMboxWithRetry(uint32_t board, uint8_t* mailbox, uint32_t inLen, uint32_t /*outLen*/,
                                      int32_t retry, uint32_t delayMs) {
  if (!mailbox) return 1;
  const uint8_t cmd = plat::mbox::Command(mailbox);
  ZdlTrace("ZDL_IssueMboxWithRetry: board=%x retry=%x mbCmd=0x%x\n", board, retry, cmd);
  if (!validBoard(board)) return 1;

  // Size the request by command. The data transfer gets room for the whole
  // transmit and receive areas, so the receive data read at 288 + T stays
  // inside the request whatever the two sizes are.
  size_t size = classic::kRequestSize;
  uint32_t xmit = 0, rcv = 0, n = 0, logSize = 0;
  uint8_t* txAddr = nullptr;
  uint8_t* rxAddr = nullptr;
  uint8_t* logAddr = nullptr;
  if (cmd == kCmdDiagDataTransfer) {
    xmit = plat::mbox::Word(mailbox, 2) & 0xFFFFFF;
    rcv = plat::mbox::Word(mailbox, 5) & 0xFFFFFF;
    if (xmit > kMaxBdeSize || rcv > kMaxBdeSize) {
      ZdlTrace("ZDL_IssueMboxWithRetry - Invalid BDE cnt 0x%x 0x%x\n", xmit, rcv);
      return 1;
    }
    n = std::min(xmit, rcv);
    size = classic::kDataRequestBase + static_cast<size_t>(xmit) + rcv;
    txAddr = address(mailbox, 3);
    rxAddr = address(mailbox, 6);
    if (n > 0 && (!txAddr || !rxAddr)) return 1;
  } else if (cmd == kCmdReadEventLog) {
    logSize = plat::mbox::Word(mailbox, 3) & 0xFFFFFF;
    size = classic::kEventLogRequestBase + static_cast<size_t>(logSize);
    logAddr = address(mailbox, 4);
    ZdlTrace("ZDL_IssueMboxWithRetry: MBX_READ_EVENT_LOG - size=%x %x\n", logSize, static_cast<uint32_t>(size));
    if (logSize > 0 && !logAddr) return 1;
  }
  Request req(size, cc::kIssueMb);
  if (!req.ok()) {
    ZdlTrace("ZDL_IssueMboxWithRetry - malloc failed\n");
    return 1;
  }
  DeviceHandle device = boardEntry(board).scsiHandle;
  const int tries = triesOf(retry);
  for (int t = 0; t < tries; ++t) {
    std::memcpy(req.data() + classic::kOffMailbox, mailbox, kMailboxBytes);
    if (cmd == kCmdDiagDataTransfer) {
      req.setU32(classic::kOffDataCount, n);
      req.setControlCode(cc::kMailboxData);
      if (n > 0) std::memcpy(req.data() + classic::kOffData, txAddr, n);
    } else if (cmd == kCmdReadEventLog) {
      req.setControlCode(cc::kReadEventLog);
      req.setU32(classic::kOffDataCount, logSize);
    } else {
      req.setU32(classic::kOffInLen, inLen);
    }
    if (!req.send(device)) {
      ZdlTrace("ZDL_IssueMboxWithRetry: IOCTL_ZK7300_ISSUEMB : DeviceIoControl failed. GetLastError = 0x%08X \n",
               plat::lastError());
      return 1;
    }
    if (cmd == kCmdDiagDataTransfer) {
      ZdlTrace("ZDL_IssueMboxWithRetry: rtnCode=%x bde=%x %x %x %x\n", req.returnCode(),
               plat::mbox::Word(mailbox, 2), plat::mbox::Word(mailbox, 3), plat::mbox::Word(mailbox, 5),
               plat::mbox::Word(mailbox, 6));
    } else {
      ZdlTrace("ZDL_IssueMboxWithRetry: rtnCode=%x\n", req.returnCode());
    }
    // The mailbox status decides, not the ReturnCode.
    uint16_t st = req.u16(classic::kOffStatus);
    if (st == kMbxStatusTempOverheat) {
      plat::mbox::SetStatus(mailbox, st);
      ZdlTrace("ZDL_IssueMboxWithRetry: MBX_TEMP_OVERHEAT staus=%x mbCmd=0x%x\n", st, cmd);
      return 3;
    }
    if (st == kMbxStatusOk) {
      if (cmd == kCmdDiagDataTransfer) {
        if (n > 0) std::memcpy(rxAddr, req.data() + classic::kOffData + xmit, n);
      } else if (cmd == kCmdReadEventLog) {
        uint32_t got = std::min(req.u32(classic::kOffDataCount), logSize);
        if (got > 0) std::memcpy(logAddr, req.data() + classic::kOffData, got);
        uint8_t d[8] = {};
        std::memcpy(d, req.data() + classic::kOffData, std::min<uint32_t>(8, logSize));
        ZdlTrace("ZDL_IssueMboxWithRetry: MBX_READ_EVENT_LOG rcvCnt=%x data=%x %x %x %x %x %x %x %x\n", got, d[0], d[1],
                 d[2], d[3], d[4], d[5], d[6], d[7]);
      } else {
        std::memcpy(mailbox, req.data() + classic::kOffMailbox, kMailboxBytes);
      }
      ZdlTrace("ZDL_IssueMboxWithRetry: exit OK\n");
      return 0;
    }
    if (st == kMbxStatusBusy && t + 1 < tries) pause(delayMs);
    plat::mbox::SetStatus(mailbox, st);
    ZdlTrace("IOCTL_ZK7300_ISSUEMB Error=0x%x RetryCnt=0x%x mbCmd=0x%x\n", st, t, cmd);
  }
  ZdlTrace("ZDL_IssueMboxWithRetry exit with error\n");
  return 2;
}

KVT_EXPORT int ZDL_IssueMboxWithRetryEx(uint32_t board, uint8_t* mailbox, uint32_t* data, uint8_t mbOffset,
                                        uint32_t inLen, uint32_t outLen, int32_t retry, uint32_t delayMs) {
  if (!mailbox) return 1;
  const uint8_t cmd = plat::mbox::Command(mailbox);
  ZdlTrace("ZDL_IssueMboxWithRetryEx board=%x mbOffset=%d inLen=%d outLen=%d retry=%d mbCmd=0x%x\n", board, mbOffset,
           inLen, outLen, retry, cmd);
  ZdlTrace("ZDL_IssueMboxWithRetryEx: bufSize=%d\n", ext::kRequestSize);
  if (!validBoard(board)) return 1;
  Request req(ext::kRequestSize, cc::kMailboxExtData);
  if (!req.ok()) return 1;
  const uint32_t inWords = data ? std::min(inLen, ext::kMaxWords) : 0;
  const uint32_t outWords = data ? std::min(outLen, ext::kMaxWords) : 0;
  DeviceHandle device = boardEntry(board).scsiHandle;
  int tries = triesOf(retry);
  for (int t = 0; t < tries; ++t) {
    req.data()[ext::kOffMbOffset] = mbOffset;
    req.setU32(ext::kOffInLen, inWords);
    req.setU32(ext::kOffOutLen, outWords);
    std::memcpy(req.data() + ext::kOffMailbox, mailbox, kMailboxBytes);
    if (inWords > 0) std::memcpy(req.data() + ext::kOffData, data, inWords * 4);
    if (!req.send(device)) {
      // Unlike the other paths, a failed device request only spends a try.
      ZdlTrace("ZDL_IssueMboxWithRetryEx: IOCTL_ZK7300_ISSUEMB Failed Error=0x%x RetryCount=0x%x mbCmd=0x%x\n",
               plat::lastError(), t, cmd);
      continue;
    }
    uint16_t st = req.u16(ext::kOffStatus);
    if (st == kMbxStatusOk) {
      std::memcpy(mailbox, req.data() + ext::kOffMailbox, kMailboxBytes);
      uint32_t w = std::min({req.u32(ext::kOffOutLen), ext::kMaxWords, outWords});
      if (w > 0) std::memcpy(data, req.data() + ext::kOffData, w * 4);
      ZdlTrace("ZDL_IssueMboxWithRetryEx: OK Request ioInLen=%d ioOutLen=%d\n Data rcv: ", req.u32(ext::kOffInLen),
               req.u32(ext::kOffOutLen));
      ZdlTraceDump(req.data() + ext::kOffData, std::min<uint32_t>(16, 4 * w));
      return 0;
    }
    if (st == kMbxStatusBusy && t + 1 < tries) pause(delayMs);
    if (req.data()[ext::kOffCommand] == kCmdUpdateCfg) {
      // A configuration update is never repeated; its response word goes back.
      t = tries;
      plat::mbox::SetWord(mailbox, 3, plat::LoadU32(req.data() + ext::kOffMailbox, 12));
    }
    plat::mbox::SetStatus(mailbox, st);
    ZdlTrace("IOCTL_ZK7300_ISSUEMB MailBox Error=0x%x RetryCnt=0x%x mbCmd=0x%x\n", st, t, cmd);
  }
  ZdlTrace("ZDL_IssueMboxWithRetryEx exit with error\n");
  return 2;
}

KVT_EXPORT int ZDL_IssueMboxWithRetryV2(uint32_t board, uint8_t* mailbox, uint32_t inWLen, int32_t retry,
                                        uint32_t delayMs) {
  if (!mailbox) return 1;
  const uint8_t cmd = plat::mbox::Command(mailbox);
  ZdlTrace("ZDL_IssueMboxWithRetryV2: board=%x inWLen=%x retry=%x mbCmd=0x%x\n", board, inWLen, retry, cmd);
  if (!validBoard(board)) return 1;
  if (inWLen < kMailboxWords) {
    ZdlTrace("ZDL_IssueMboxWithRetryV2: inWLen must be 64 words or bigger\n");
    return 4;
  }
  if (inWLen > kMailboxWords || needsExtension(cmd)) {
    if (boardEntry(board).drvInfo.featureList & ZDL_FEATURE_EXTENDED_MBOX) {
      return IssueMBoxWithRetryV2Extended(board, mailbox, inWLen, retry, delayMs);
    }
    ZdlTrace("ZDL_IssueMboxWithRetryV2: extended mailbox not supported by the driver mbCmd=0x%x\n", cmd);
    return 1;
  }
  Request req(v2::kBase, cc::kIssueMbV2);
  if (!req.ok()) return 1;
  int result = runV2Tries(kV2Traces, req, boardEntry(board).scsiHandle, mailbox, retry, delayMs, [&] {
    setV2Lengths(req, 0);
    std::memcpy(req.data() + v2::kOffMailbox, mailbox, kMailboxBytes);
  });
  std::memcpy(mailbox, req.data() + v2::kOffMailbox, kMailboxBytes);
  if (result == 0) {
    ZdlTrace("ZDL_IssueMboxWithRetryV2: exit OK\n");
  } else {
    ZdlTrace("ZDL_IssueMboxWithRetryV2 exit with error %x mbxStatus=%x\n", result, plat::mbox::Status(mailbox));
  }
  return result;
}

namespace zdl::mbx {

UpdateCfgSend sendUpdateCfg(uint32_t board, uint32_t reqType, uint32_t region, const uint8_t* data, uint32_t length,
                            UpdateCfgAnswer& answer) {
  Request req(static_cast<size_t>(length) + v2::kBase, cc::kIssueMbV2);
  if (!req.ok()) return UpdateCfgSend::NoMemory;
  setV2Lengths(req, length);
  uint8_t* mb = startOwnMailbox(req, kCmdUpdateCfg);
  plat::mbox::SetWord(mb, 1, (reqType & 0xF) | 0x30);
  plat::mbox::SetWord(mb, 2, (region & 0xFFFF) | ((length & 0xFFFF) << 16));
  plat::mbox::SetWord(mb, 4, length);
  if (length > 0) std::memcpy(req.data() + v2::kOffExtension, data, length);

  std::string line = "MBox cmd: ";
  char cell[16];
  for (unsigned i = 0; i < 8; ++i) {
    std::snprintf(cell, sizeof cell, "%x ", plat::mbox::Word(mb, i));
    line += cell;
  }
  line += "\ndata: ";
  for (uint32_t i = 0; i < 8 && (i + 1) * 4 <= length; ++i) {
    std::snprintf(cell, sizeof cell, "%x ", plat::LoadU32(data, i * 4));
    line += cell;
  }
  line += "\n";
  ZdlTrace("%s", line.c_str());

  if (!req.send(boardEntry(board).scsiHandle)) return UpdateCfgSend::DeviceFailed;
  answer.returnCode = req.returnCode();
  answer.mbStatus = plat::mbox::Status(mb);
  answer.respInfo = plat::mbox::Word(mb, 3);
  return UpdateCfgSend::Sent;
}

}  // namespace zdl::mbx

KVT_EXPORT int ZDL_IssueUpdateCfgMBox(uint32_t board, uint32_t reqType, uint32_t region, uint8_t* data, uint32_t length,
                                      uint32_t* respInfo) {
  ZdlTrace("ZDL_IssueUpdateCfgMBox: board=%x reqType=%x region=%x length=%x\n", board, reqType, region, length);
  if (!validBoard(board)) return 3;
  if (length > 0 && !data) return 1;
  UpdateCfgAnswer answer;
  switch (sendUpdateCfg(board, reqType, region, data, length, answer)) {
    case UpdateCfgSend::NoMemory:
      ZdlTrace("ZDL_IssueUpdateCfgMBox - malloc failed\n");
      return 1;
    case UpdateCfgSend::DeviceFailed:
      ZdlTrace("ZDL_IssueUpdateCfgMBox: DeviceIoControl failed. GetLastError = 0x%08X \n", plat::lastError());
      return 1;
    case UpdateCfgSend::Sent:
      break;
  }
  if (answer.returnCode == 0 && respInfo) *respInfo = answer.respInfo;
  ZdlTrace("ZDL_IssueUpdateCfgMBox: rtnCode=%x, respInfo=%x\n", answer.returnCode, answer.respInfo);
  return static_cast<int>(answer.returnCode);
}

KVT_EXPORT int ZDL_IssueDumpMBox(uint32_t board, uint32_t type, uint32_t typeArg, uint32_t region, uint32_t offset,
                                 uint8_t* buffer, uint32_t* pLen) {
  uint32_t length = pLen ? *pLen : 0;
  ZdlTrace("ZDL_IssueDumpMBox board=%x type=0x%x region=0x%x offset=0x%x pLen=0x%x\n", board, type, region, offset,
           length);
  if (!validBoard(board)) return 1;
  if (type < 1 || type > 4) {
    ZdlTrace("ZDL_IssueDumpMBox: Invalid type %d\n", type);
    return 2;
  }
  if (length == 0 || length > kMaxExtension) return 7;
  if (!buffer) return 1;
  uint32_t size = length + v2::kBase;
  ZdlTrace("ZDL_IssueDumpMBox: bufferSize=0x%x(%d)\n", size, size);
  Request req(size, cc::kIssueMbV2);
  if (!req.ok()) {
    ZdlTrace("ZDL_IssueDumpMBox - malloc failed\n");
    return 1;
  }
  setV2Lengths(req, length);
  uint8_t* mb = startOwnMailbox(req, kCmdDump);
  uint32_t w1 = type & 0xF;
  if (type == 1) w1 |= 0x10;
  if (type == 3) w1 |= (typeArg & 0xFF) << 24;
  plat::mbox::SetWord(mb, 1, w1);
  plat::mbox::SetWord(mb, 2, (region & 0xFFFF) | ((offset & 0xFFFF) << 16));
  plat::mbox::SetWord(mb, 3, length & 0xFFFFFF);
  setAddress(mb, 4, req.data() + v2::kOffExtension);

  if (!req.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("ZDL_IssueDumpMBox: IOCTL_ZKX900_ISSUE_DUMPMB  DeviceIoControl failed. GetLastError = 0x%08X\n",
             plat::lastError());
    return 1;
  }
  int result = 0;
  uint32_t rc = req.returnCode();
  uint32_t returned = 0;
  if (rc != 0) {
    result = 1;
    const char* trace = "ZDL_IssueDumpMBox: status not defined\n";
    for (const DumpRow& row : kDumpReturnCodes) {
      if (row.value == rc) {
        trace = row.trace;
        result = row.result;
      }
    }
    ZdlTrace("%s", trace);
  } else if (uint16_t st = plat::mbox::Status(mb); st != kMbxStatusOk) {
    result = 1;
    const char* trace = "ZDL_IssueDumpMBox: Mbox status not supported\n";
    for (const DumpRow& row : kDumpStatuses) {
      if (row.value == st) {
        trace = row.trace;
        result = row.result;
      }
    }
    ZdlTrace("%s", trace);
  } else {
    // The caller's buffer holds 'length' bytes: that is all that is copied
    // and reported, even when the adapter claims more.
    returned = std::min(plat::mbox::Word(mb, 6), length);
    *pLen = returned;
    std::memcpy(buffer, req.data() + v2::kOffExtension, returned);
  }
  ZdlTrace("ZDL_IssueDumpMBox: Exit sts=%x return len=%x\n", result, returned);
  return result;
}
