// The command transport of the FCoE bridge chip and one builder per
// command. A board is the driver interface library's board number; every
// routine answers a management status and leaves the caller's record
// untouched unless it succeeds. The layer keeps no state and takes no lock.
#pragma once
#include <cstdint>

#include "cna/records/OstrelRecords.h"

namespace bridge {

// Sends a command block of 'commandSize' bytes; the first 'headerWords'
// words are the ones a big-endian host would convert. 0, or 1 for any
// failure of the driver or a nonzero chip status (DBG_MODE 0x100 lets a
// refused Reset or SetMode pass). *replySize: in the room, out the bytes
// delivered.
uint32_t CRM_OstrelCmd_Send(uint32_t board, uint32_t* command, uint32_t commandSize, uint32_t headerWords,
                            uint32_t* reply, uint32_t* replySize);

// image 0 operational, 1 golden; mode 1 maintenance, 0 normal. An argument
// above 1: 4, nothing sent.
uint32_t CRM_OstrelCmd_Reset(uint32_t board, uint32_t image);
uint32_t CRM_OstrelCmd_SetMode(uint32_t board, uint32_t mode);

uint32_t CRM_OstrelCmd_GetInit(uint32_t board, OstrelInit* out);
uint32_t CRM_OstrelCmd_GetConfig(uint32_t board, OstrelConfig* out);
uint32_t CRM_OstrelCmd_GetAsicStats(uint32_t board, void* out1532);
uint32_t CRM_OstrelCmd_GetPortStats(uint32_t board, uint32_t portId, void* out412);
uint32_t CRM_OstrelCmd_GetLifStats(uint32_t board, uint32_t lifId, void* out68);
uint32_t CRM_OstrelCmd_GetDiagLog(uint32_t board, void* out2056);
uint32_t CRM_OstrelCmd_GetFruData(uint32_t board, OstrelFruData* out);
uint32_t CRM_OstrelCmd_GetLbMode(uint32_t board, uint32_t portId, uint32_t* mode);
uint32_t CRM_OstrelCmd_GetSfpData(uint32_t board, uint8_t* pageA0, uint8_t* pageA2);
// The reply lands in the caller's buffer; 'size' is also the length asked.
uint32_t CRM_OstrelCmd_GetLogConfig(uint32_t board, void* reply, uint32_t size);
uint32_t CRM_OstrelCmd_GetLogData(uint32_t board, uint32_t logId, void* reply, uint32_t size);
uint32_t CRM_OstrelCmd_GetPanicLog(uint32_t board, void* reply, uint32_t size);
uint32_t CRM_OstrelCmd_ReadMem(uint32_t board, uint32_t address, uint32_t count, uint32_t* reply, uint32_t size);
// Sends the first 'count' (0-4) of the four words.
uint32_t CRM_OstrelCmd_WriteMem(uint32_t board, uint32_t address, uint32_t count, uint32_t w0, uint32_t w1,
                                uint32_t w2, uint32_t w3);
uint32_t CRM_OstrelCmd_SetFruData(uint32_t board, uint32_t mac0High, uint32_t mac0Low, uint32_t mac1High,
                                  uint32_t mac1Low, uint32_t flags);
uint32_t CRM_OstrelCmd_Loopback(uint32_t board, uint32_t portId, uint32_t mode);
uint32_t CRM_OstrelCmd_Diagnostic(uint32_t board, uint32_t loopCount);
uint32_t CRM_OstrelCmd_Panic(uint32_t board);

// A command of code, value and a zero word (the chip's one-value setters).
uint32_t SendValueCommand(uint32_t board, uint32_t code, uint32_t value, uint32_t headerWords = 3);
// A three-word read (code, argument, reply length) into 'reply' of 'size'
// bytes.
uint32_t SendRead(uint32_t board, uint32_t code, uint32_t argument, void* reply, uint32_t size);

// The transceiver pages for the transceiver reader of the access layer.
int GetOstrelSfpData(uint32_t board, uint8_t* pageA0, uint8_t* pageA2);

}  // namespace bridge
