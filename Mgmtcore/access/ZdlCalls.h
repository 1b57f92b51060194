// The driver interface library as this layer calls it. Every call names a
// board of this layer's table and is passed to the driver interface
// library's board with the same port (ZdlBoardOf). The entry points are
// the library's exports; tests may replace one to script an answer the
// simulated drivers cannot give, and put it back with ResetZdlEntryPoints.
#pragma once
#include <cstdint>

#include "zdl/zdl.h"

namespace kvtaccess {

struct ZdlEntryPoints {
  int (*GetDrvInfo)(uint32_t, ZDL_DriverInfo*) = ZDL_GetDrvInfo;
  int (*ReadPciCfg)(uint32_t, uint8_t*, uint32_t, uint32_t) = ZDL_ReadPciCfg;
  int (*GetLinkInfo)(uint32_t, uint8_t*) = ZDL_GetLinkInfo;
  int (*IssueMboxWithRetry)(uint32_t, uint8_t*, uint32_t, uint32_t, int32_t, uint32_t) = ZDL_IssueMboxWithRetry;
  int (*IssueMboxWithRetryEx)(uint32_t, uint8_t*, uint32_t*, uint8_t, uint32_t, uint32_t, int32_t,
                              uint32_t) = ZDL_IssueMboxWithRetryEx;
  int (*IssueMboxWithRetryV2)(uint32_t, uint8_t*, uint32_t, int32_t, uint32_t) = ZDL_IssueMboxWithRetryV2;
  int (*IssueUpdateCfgMBox)(uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t, uint32_t*) = ZDL_IssueUpdateCfgMBox;
  int (*IssueDumpMBox)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t*) = ZDL_IssueDumpMBox;
  uint32_t (*InitDiagEnv)(uint32_t*, uint32_t) = ZDL_InitDiagEnv;
  int (*SetDumpEnv)(uint32_t, uint32_t) = ZDL_SetDumpEnv;
  uint32_t (*EnableAuthentication)(uint32_t) = ZDL_EnableAuthentication;
  uint32_t (*DisableAuthentication)(uint32_t) = ZDL_DisableAuthentication;
  int (*ConfigLoopback)(uint32_t, uint32_t, uint32_t) = ZDL_ConfigLoopback;
  int (*EndLoopback)(uint32_t) = ZDL_EndLoopback;
  int (*RunLoopbackTest)(uint32_t, ZDL_LOOPBACK*) = ZDL_RunLoopbackTest;
  int (*SendELSCmd)(uint32_t, uint8_t*, uint8_t*, int32_t, uint8_t*, uint32_t*) = ZDL_SendELSCmd;
};
ZdlEntryPoints& ZdlEntries();
void ResetZdlEntryPoints();

// 64-word mailboxes take this many words (no extension area).
inline constexpr uint32_t kSli4MailboxWords = 64;

int ZdlGetDrvInfo(uint32_t board, ZDL_DriverInfo* record);
int ZdlReadPciCfg(uint32_t board, uint8_t* out, uint32_t offset, uint32_t count);
int ZdlGetLinkInfo(uint32_t board, ZDL_LinkInfo* record);
int ZdlIssueMboxWithRetry(uint32_t board, uint8_t* mailbox, uint32_t inLen, uint32_t outLen, int32_t retry,
                          uint32_t delayMs);
int ZdlIssueMboxWithRetryV2(uint32_t board, uint8_t* mailbox, uint32_t inWLen, int32_t retry, uint32_t delayMs);
int ZdlIssueMboxWithRetryEx(uint32_t board, uint8_t* mailbox, uint32_t* data, uint8_t mbOffset, uint32_t inLen,
                            uint32_t outLen, int32_t retry, uint32_t delayMs);
int ZdlIssueUpdateCfgMBox(uint32_t board, uint32_t reqType, uint32_t region, uint8_t* data, uint32_t length,
                          uint32_t* respInfo);
int ZdlIssueDumpMBox(uint32_t board, uint32_t type, uint32_t typeArg, uint32_t region, uint32_t offset,
                     uint8_t* buffer, uint32_t* length);
int ZdlSetDumpEnv(uint32_t board, uint32_t flag);
int ZdlConfigLoopback(uint32_t board, uint32_t type, uint32_t wait);
int ZdlEndLoopback(uint32_t board);
int ZdlRunLoopbackTest(uint32_t board, ZDL_LOOPBACK* test);
int ZdlSendELSCmd(uint32_t board, uint8_t* destination, uint8_t* request, int32_t reqsize, uint8_t* response,
                  uint32_t* rspsize);

}  // namespace kvtaccess
