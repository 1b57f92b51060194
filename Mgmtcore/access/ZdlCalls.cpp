#include "access/ZdlCalls.h"

#include "access/MiniportBoards.h"

namespace kvtaccess {

ZdlEntryPoints& ZdlEntries() {
  static ZdlEntryPoints entries;
  return entries;
}

void ResetZdlEntryPoints() { ZdlEntries() = ZdlEntryPoints{}; }

int ZdlGetDrvInfo(uint32_t board, ZDL_DriverInfo* record) {
  return ZdlEntries().GetDrvInfo(ZdlBoardOf(board), record);
}

int ZdlReadPciCfg(uint32_t board, uint8_t* out, uint32_t offset, uint32_t count) {
  return ZdlEntries().ReadPciCfg(ZdlBoardOf(board), out, offset, count);
}

int ZdlGetLinkInfo(uint32_t board, ZDL_LinkInfo* record) {
  return ZdlEntries().GetLinkInfo(ZdlBoardOf(board), reinterpret_cast<uint8_t*>(record));
}

int ZdlIssueMboxWithRetry(uint32_t board, uint8_t* mailbox, uint32_t inLen, uint32_t outLen, int32_t retry,
                          uint32_t delayMs) {
  return ZdlEntries().IssueMboxWithRetry(ZdlBoardOf(board), mailbox, inLen, outLen, retry, delayMs);
}

int ZdlIssueMboxWithRetryV2(uint32_t board, uint8_t* mailbox, uint32_t inWLen, int32_t retry, uint32_t delayMs) {
  return ZdlEntries().IssueMboxWithRetryV2(ZdlBoardOf(board), mailbox, inWLen, retry, delayMs);
}

int ZdlIssueMboxWithRetryEx(uint32_t board, uint8_t* mailbox, uint32_t* data, uint8_t mbOffset, uint32_t inLen,
                            uint32_t outLen, int32_t retry, uint32_t delayMs) {
  return ZdlEntries().IssueMboxWithRetryEx(ZdlBoardOf(board), mailbox, data, mbOffset, inLen, outLen, retry, delayMs);
}

int ZdlIssueUpdateCfgMBox(uint32_t board, uint32_t reqType, uint32_t region, uint8_t* data, uint32_t length,
                          uint32_t* respInfo) {
  return ZdlEntries().IssueUpdateCfgMBox(ZdlBoardOf(board), reqType, region, data, length, respInfo);
}

int ZdlIssueDumpMBox(uint32_t board, uint32_t type, uint32_t typeArg, uint32_t region, uint32_t offset,
                     uint8_t* buffer, uint32_t* length) {
  return ZdlEntries().IssueDumpMBox(ZdlBoardOf(board), type, typeArg, region, offset, buffer, length);
}

int ZdlSetDumpEnv(uint32_t board, uint32_t flag) { return ZdlEntries().SetDumpEnv(ZdlBoardOf(board), flag); }
int ZdlConfigLoopback(uint32_t board, uint32_t type, uint32_t wait) {
  return ZdlEntries().ConfigLoopback(ZdlBoardOf(board), type, wait);
}
int ZdlEndLoopback(uint32_t board) { return ZdlEntries().EndLoopback(ZdlBoardOf(board)); }
int ZdlRunLoopbackTest(uint32_t board, ZDL_LOOPBACK* test) {
  return ZdlEntries().RunLoopbackTest(ZdlBoardOf(board), test);
}
int ZdlSendELSCmd(uint32_t board, uint8_t* destination, uint8_t* request, int32_t reqsize, uint8_t* response,
                  uint32_t* rspsize) {
  return ZdlEntries().SendELSCmd(ZdlBoardOf(board), destination, request, reqsize, response, rspsize);
}

}  // namespace kvtaccess
