// Small mailbox queries: firmware revision, adapter memory and
// configuration regions, temperature, topology, counters and statistics,
// non-volatile parameters and the forced link speed.
//
// Each picks one of three transports: the older mailbox through this
// library's miniport handle (IssueMboxWithRetry), the 64-word SLI-4 mailbox
// of the driver interface library (ZDL_IssueMboxWithRetryV2), or that
// library's older-form call (ZDL_IssueMboxWithRetry). A query whose command
// fails records the mailbox's command and status (RecordLastMboxFailure).
#pragma once
#include <cstdint>

namespace kvtaccess {

// Mailbox commands of these queries (byte 1 of the mailbox).
enum MailboxCommandCode : uint8_t {
  MBX_READ_NV = 0x02,
  MBX_READ_CONFIG_LINK_SPEED = 0x0B,
  MBX_READ_STATUS = 0x0E,
  MBX_READ_REV = 0x11,
  MBX_READ_LNK_STAT = 0x12,
  MBX_DUMP_MEMORY = 0x17,
  MBX_UPDATE_CFG = 0x1B,
  MBX_READ_TOPOLOGY = 0x95,
};

// Dump types of command 0x17 (word 1 bits 0-3).
enum DumpType : uint32_t {
  kDumpMemory = 1,
  kDumpConfigRegion = 2,
  kDumpTemperature = 4,
};

// Feature-list attribute that tells which dump path a board takes.
inline constexpr uint32_t kAttributeDumpInterface = 549;

// Largest DumpMemory read: the reply must fit the 256-byte mailbox.
inline constexpr uint32_t kDumpMemoryMaxWords = 59;
// Bytes a DUMP reply carries after word 4.
inline constexpr uint32_t kDumpReplyRoom = 236;

// READ_REV in the older form (word 1 bit 31; bit 27 for 'extended'). 0, or
// 0xFFFF0000 on any failure; the 256-byte mailbox holds the reply.
int ReadRev(uint32_t board, uint8_t* mailbox, int extended);
// READ_REV in the SLI-4 form into a 384-byte buffer. 0 or 0xFFFF0000.
int ReadRev4(uint32_t board, uint8_t* buffer);
// 'words' x 4 bytes of adapter memory from 'address' rounded down to a
// multiple of 4; at most 59 words. 0 or 0xFFFF0000.
int DumpMemory(uint32_t board, void* buffer, uint32_t address, uint32_t words);
// 'words' 32-bit words of configuration region 'region' from 'offset';
// *length receives the number of bytes copied, never more than words x 4.
// Boards whose attribute 0x225 is above 3 read it through the driver
// library (DumpConfigurationDataViaZdl), the others with the DUMP mailbox.
int DumpConfigurationData(uint32_t board, void* buffer, uint32_t region, uint32_t words, uint32_t offset,
                          uint32_t* length);
// The same read through the driver library's dump request (type 2); *length
// is set to words x 4 before the call. The driver library's status.
int DumpConfigurationDataViaZdl(uint32_t board, void* buffer, uint32_t region, uint32_t words, uint32_t offset,
                                uint32_t* length);
// The adapter's factory IEEE address: 8 bytes of region 16 (attribute 549
// below 4 or unreadable) or region 32.
int ReadFlashIEEEAddress(uint32_t board, void* buffer);
// Non-volatile parameters: older form into the caller's 256-byte mailbox,
// SLI-4 form into a 384-byte buffer.
int ReadNvramParams(uint32_t board, uint8_t* mailbox);
int ReadNvramParamsSLI4(uint32_t board, uint8_t* buffer);
// The 48 bytes of status counters (words 1-12), optionally clearing them.
int ReadStatusCounters(uint32_t board, void* counters, int clear);
// The 40 bytes of link statistics (words 1-10).
int ReadLinkStatistics(uint32_t board, void* statistics);
int ClearPortStatistics(uint32_t board);
// The 252-byte forced link speed block: 1 on a board that is not SLI-4, 2
// when the adapter reports no forced speed.
int ReadForcedLinkSpeed(uint32_t board, void* block);
// The board temperature: bits 0-7 reply word 5, 8-15 word 6, 16-23 word 7;
// 0xFFFFFF and 231 when the critical threshold was reached; 0 (and status
// 0) for families that report none. 1 for a null output.
int GetBoardTemp(uint32_t board, uint32_t* temperature);
// The 24 bytes of the topology reply (words 1-6): 0, 1 not SLI-4, 148, 150,
// 231 or 254.
int ReadTopology(uint32_t board, void* reply);

}  // namespace kvtaccess
