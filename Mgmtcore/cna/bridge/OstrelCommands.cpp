#include "cna/bridge/OstrelCommands.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/RmSettings.h"
#include "base/Trace.h"
#include "plat/bytes.h"
#include "zdl/zdl.h"

namespace bridge {

namespace {

constexpr uint32_t kInvalidArgument = 4;
constexpr uint32_t kTracedWordsOfLongBlock = 8;  // blocks above 128 bytes trace only their start

void TraceWords(const char* title, const void* block, uint32_t words) {
  core::DebugPrintf("%s", title);
  core::PrintWordDump(block, words);
}

// A read whose reply goes to a buffer of its own and is copied out whole on
// success only.
uint32_t ReadWhole(uint32_t board, uint32_t code, uint32_t argument, void* out, uint32_t size) {
  std::vector<uint32_t> reply((size + 3) / 4, 0);
  const uint32_t status = SendRead(board, code, argument, reply.data(), size);
  if (status == 0) std::memcpy(out, reply.data(), size);
  return status;
}

}  // namespace

uint32_t CRM_OstrelCmd_Send(uint32_t board, uint32_t* command, uint32_t commandSize, uint32_t headerWords,
                            uint32_t* reply, uint32_t* replySize) {
  const bool traced = core::LogOn(core::kLogOstrel);
  if (traced) {
    core::DebugPrintf("\n\nCalling ZDL_SendOstrelCommand:");
    core::DebugPrintf("\nArgs: b=%d, pC=%08lx, CS=%x, pR=%08lx, pRS=%08lx", board,
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(command)), commandSize,
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(reply)),
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(replySize)));
    TraceWords("\nCommand Buffer:", command, commandSize > 128 ? kTracedWordsOfLongBlock : commandSize / 4);
    core::DebugPrintf("\n");
  }
  // The host is little-endian like the chip: the header words go as they are.
  (void)headerWords;
  const uint32_t capacity = *replySize;
  const int zdl = ZDL_SendOstrelCommand(board, command, commandSize, reinterpret_cast<uint8_t*>(reply), replySize);
  uint32_t chipStatus = 0;
  uint32_t status = 1;
  if (zdl == 0) {
    // The driver tells the chip's whole reply length, which can pass the room.
    const uint32_t delivered = std::min(capacity, *replySize);
    if (traced) TraceWords("\nResponse Buffer direct from ZDL call, unswappped:", reply, delivered / 4);
    chipStatus = delivered >= 4 ? plat::LoadU32(reply, 0) : 1;
    status = chipStatus == 0 ? 0 : 1;
  }
  // The driver hands a refused Reset or SetMode back as its result and as
  // the reply's status alike: the maintenance switch lets both pass.
  const bool control = command[0] == kOstrelSetMode || command[0] == kOstrelReset;
  if (status != 0 && control && (core::RmIniSettings.DBG_MODE.load() & core::kDbgIgnoreOstrelModeErrors) != 0) {
    core::LogLinePrintf(core::RmLogFile.load(), "CRM_OstrelCmd_Send: %s error ignored",
                        command[0] == kOstrelSetMode ? "SetMode" : "Reset");
    status = 0;
  }
  if (traced) core::DebugPrintf("\nOstrelStatus=%d, ZdlStatus=%d, RmStatus=%d", chipStatus, zdl, status);
  return status;
}

uint32_t SendRead(uint32_t board, uint32_t code, uint32_t argument, void* reply, uint32_t size) {
  uint32_t command[3] = {code, argument, size};
  uint32_t replySize = size;
  return CRM_OstrelCmd_Send(board, command, sizeof command, 3, static_cast<uint32_t*>(reply), &replySize);
}

uint32_t SendValueCommand(uint32_t board, uint32_t code, uint32_t value, uint32_t headerWords) {
  uint32_t command[3] = {code, value, 0};
  uint32_t reply = 0, replySize = 4;
  return CRM_OstrelCmd_Send(board, command, sizeof command, headerWords, &reply, &replySize);
}

uint32_t CRM_OstrelCmd_Reset(uint32_t board, uint32_t image) {
  if (image > 1) return kInvalidArgument;
  uint32_t command[2] = {kOstrelReset, image};
  uint32_t reply = 0, replySize = 4;
  return CRM_OstrelCmd_Send(board, command, sizeof command, 2, &reply, &replySize);
}

uint32_t CRM_OstrelCmd_SetMode(uint32_t board, uint32_t mode) {
  if (mode > 1) return kInvalidArgument;
  return SendValueCommand(board, kOstrelSetMode, mode);
}

uint32_t CRM_OstrelCmd_GetInit(uint32_t board, OstrelInit* out) {
  return ReadWhole(board, kOstrelGetInit, 0, out, sizeof *out);
}
uint32_t CRM_OstrelCmd_GetConfig(uint32_t board, OstrelConfig* out) {
  return ReadWhole(board, kOstrelGetConfig, 0, out, sizeof *out);
}
uint32_t CRM_OstrelCmd_GetAsicStats(uint32_t board, void* out) {
  return ReadWhole(board, kOstrelGetAsicStats, 0, out, kAsicStatsReplySize);
}
uint32_t CRM_OstrelCmd_GetPortStats(uint32_t board, uint32_t portId, void* out) {
  return ReadWhole(board, kOstrelGetPortStats, portId, out, kPortStatsReplySize);
}
uint32_t CRM_OstrelCmd_GetLifStats(uint32_t board, uint32_t lifId, void* out) {
  return ReadWhole(board, kOstrelGetLifStats, lifId, out, kLifStatsReplySize);
}
uint32_t CRM_OstrelCmd_GetDiagLog(uint32_t board, void* out) {
  return ReadWhole(board, kOstrelGetDiagLog, 0, out, kDiagLogReplySize);
}
uint32_t CRM_OstrelCmd_GetFruData(uint32_t board, OstrelFruData* out) {
  return ReadWhole(board, kOstrelGetFruData, 0, out, sizeof *out);
}

uint32_t CRM_OstrelCmd_GetLbMode(uint32_t board, uint32_t portId, uint32_t* mode) {
  uint32_t reply[2] = {};
  const uint32_t status = SendRead(board, kOstrelGetLbMode, portId, reply, sizeof reply);
  if (status == 0) *mode = reply[1];
  return status;
}

uint32_t CRM_OstrelCmd_GetSfpData(uint32_t board, uint8_t* pageA0, uint8_t* pageA2) {
  std::vector<uint8_t> reply(4 + 2 * kSfpPageSize, 0);
  const uint32_t status =
      SendRead(board, kOstrelGetSfpData, 0, reply.data(), static_cast<uint32_t>(reply.size()));
  if (status != 0) return status;
  std::memcpy(pageA0, reply.data() + 4, kSfpPageSize);
  std::memcpy(pageA2, reply.data() + 4 + kSfpPageSize, kSfpPageSize);
  return 0;
}

int GetOstrelSfpData(uint32_t board, uint8_t* pageA0, uint8_t* pageA2) {
  return static_cast<int>(CRM_OstrelCmd_GetSfpData(board, pageA0, pageA2));
}

uint32_t CRM_OstrelCmd_GetLogConfig(uint32_t board, void* reply, uint32_t size) {
  return SendRead(board, kOstrelGetLogConfig, 0, reply, size);
}
uint32_t CRM_OstrelCmd_GetLogData(uint32_t board, uint32_t logId, void* reply, uint32_t size) {
  return SendRead(board, kOstrelGetLogData, logId, reply, size);
}
uint32_t CRM_OstrelCmd_GetPanicLog(uint32_t board, void* reply, uint32_t size) {
  return SendRead(board, kOstrelGetPanicLog, 0, reply, size);
}

uint32_t CRM_OstrelCmd_ReadMem(uint32_t board, uint32_t address, uint32_t count, uint32_t* reply, uint32_t size) {
  uint32_t command[3] = {kOstrelReadMem, address, count};
  uint32_t replySize = size;
  return CRM_OstrelCmd_Send(board, command, sizeof command, 3, reply, &replySize);
}

uint32_t CRM_OstrelCmd_WriteMem(uint32_t board, uint32_t address, uint32_t count, uint32_t w0, uint32_t w1,
                                uint32_t w2, uint32_t w3) {
  if (count > 4) return kInvalidArgument;
  uint32_t command[7] = {kOstrelWriteMem, address, count, w0, w1, w2, w3};
  uint32_t reply = 0, replySize = 4;
  return CRM_OstrelCmd_Send(board, command, 12 + 4 * count, count + 3, &reply, &replySize);
}

uint32_t CRM_OstrelCmd_SetFruData(uint32_t board, uint32_t mac0High, uint32_t mac0Low, uint32_t mac1High,
                                  uint32_t mac1Low, uint32_t flags) {
  uint32_t command[6] = {kOstrelSetFruData, mac0Low, mac0High, mac1Low, mac1High, flags};
  uint32_t reply = 0, replySize = 4;
  return CRM_OstrelCmd_Send(board, command, sizeof command, 6, &reply, &replySize);
}

uint32_t CRM_OstrelCmd_Loopback(uint32_t board, uint32_t portId, uint32_t mode) {
  uint32_t command[3] = {kOstrelLoopback, portId, mode};
  uint32_t reply = 0, replySize = 4;
  return CRM_OstrelCmd_Send(board, command, sizeof command, 3, &reply, &replySize);
}

uint32_t CRM_OstrelCmd_Diagnostic(uint32_t board, uint32_t loopCount) {
  uint32_t command[2] = {kOstrelDiagnostic, loopCount};
  uint32_t reply = 0, replySize = 4;
  return CRM_OstrelCmd_Send(board, command, sizeof command, 2, &reply, &replySize);
}

uint32_t CRM_OstrelCmd_Panic(uint32_t board) {
  uint32_t command[1] = {kOstrelPanic};
  uint32_t reply = 0, replySize = 4;
  return CRM_OstrelCmd_Send(board, command, sizeof command, 1, &reply, &replySize);
}

}  // namespace bridge
