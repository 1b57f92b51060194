// Mailbox commands: the adapter's command block of 32-bit words whose byte
// 1 is the command and bytes 2-3 the status the adapter writes back (its
// accessors: plat/bytes.h, plat::mbox).
#pragma once
#include <cstdint>

#include "plat/bytes.h"

namespace zdl::mbx {

inline constexpr uint32_t kMailboxBytes = 256;
inline constexpr uint32_t kMailboxWords = 64;

// Mailbox statuses the library acts on.
inline constexpr uint16_t kMbxStatusOk = 0;
inline constexpr uint16_t kMbxStatusTempOverheat = 0xFA;  // MBX_TEMP_OVERHEAT
inline constexpr uint16_t kMbxStatusFC = 0xFC;
inline constexpr uint16_t kMbxStatusBusy = 0xFD;  // "MBX busy"
inline constexpr uint16_t kMbxStatusFE = 0xFE;

// Commands the library treats specially.
inline constexpr uint8_t kCmdDiagDataTransfer = 0x84;
inline constexpr uint8_t kCmdReadEventLog = 0x38;  // MBX_READ_EVENT_LOG
inline constexpr uint8_t kCmdUpdateCfg = 0x1B;
inline constexpr uint8_t kCmdDump = 0x17;
inline constexpr uint8_t kCmdDownLink = 0x06;  // MBX_DOWN_LINK
inline constexpr uint8_t kCmdInitLink = 0x05;  // MBX_INIT_LINK

// Largest transmit or receive size of the data-transfer command.
inline constexpr uint32_t kMaxBdeSize = 3836;
// Largest extension area of the 64-word path, and of a dump.
inline constexpr uint32_t kMaxExtension = 3000;

// Commands that take an extension area even with a 64-word mailbox.
inline bool needsExtension(uint8_t command) {
  switch (command) {
    case 0x11:
    case kCmdDiagDataTransfer:
    case kCmdUpdateCfg:
    case kCmdDump:
    case 0x8D:
    case 0x93:
    case 0x9F:
      return true;
    default:
      return false;
  }
}

// A host buffer address carried in two mailbox words (low, high).
inline uint8_t* address(const uint8_t* mb, unsigned lowWord) {
  uint64_t a = plat::mbox::Word(mb, lowWord) | (static_cast<uint64_t>(plat::mbox::Word(mb, lowWord + 1)) << 32);
  return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(a));
}
inline void setAddress(uint8_t* mb, unsigned lowWord, const void* p) {
  uint64_t a = reinterpret_cast<uintptr_t>(p);
  plat::mbox::SetWord(mb, lowWord, static_cast<uint32_t>(a));
  plat::mbox::SetWord(mb, lowWord + 1, static_cast<uint32_t>(a >> 32));
}

// Outcome of one driver return code of the 64-word path.
struct DriverCodeOutcome {
  int result;
  bool retry;  // only busy (4) is tried again
};
// Maps the ReturnCode of a 64-word request and traces it. On busy it pauses
// for 'delayMs' unless this was the last try. Tries that end here move
// *tryIndex to the end.
int Sli4MbxIoStatusError(uint32_t returnCode, int* tryIndex, int tries, uint32_t delayMs);

// The UPDATE_CFG request of a configuration region: the 64-word mailbox
// (request type in word 1 bits 0-3 with bits 4 and 5, region and length in
// word 2, length in word 4) and the region data as its extension.
enum class UpdateCfgSend { Sent, NoMemory, DeviceFailed };
struct UpdateCfgAnswer {
  uint32_t returnCode = 0;
  uint16_t mbStatus = 0;
  uint32_t respInfo = 0;  // mailbox word 3
};
UpdateCfgSend sendUpdateCfg(uint32_t board, uint32_t reqType, uint32_t region, const uint8_t* data, uint32_t length,
                            UpdateCfgAnswer& answer);

int IssueMBoxWithRetryV2Extended(uint32_t board, uint8_t* mailbox, uint32_t inWLen, int32_t retry, uint32_t delayMs);

}  // namespace zdl::mbx
