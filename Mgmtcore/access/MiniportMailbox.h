// Mailbox commands of the older (non-SLI-4) form through the management
// library's own miniport handle, with the retries every caller relies on,
// and adapter memory, control-register and PCI configuration access on the
// same request frame.
//
// Mailbox (caller-owned, 256 bytes, zeroed before the command words are
// set): byte 0 flag bits, byte 1 the command, bytes 2-3 the status written
// on return, bytes 4-255 command words 1-63 (replies in the same words).
// Commands of the 64-word SLI-4 form go through the driver interface
// library (ZDL_IssueMboxWithRetryV2) instead. The mailbox's command, status
// and words: plat/bytes.h (plat::mbox).
#pragma once
#include <cstdint>

#include "plat/bytes.h"
#include "plat/device.h"

namespace kvtaccess {

inline constexpr uint32_t kMailboxSize = 256;
inline constexpr uint32_t kSli4MailboxSize = 384;

// Mailbox status values the retry loop interprets.
enum MailboxStatus : uint16_t {
  MAILBOX_STATUS_OVERHEAT = 0xFA,
  kMailboxStatusNoResources = 0xFC,
  MAILBOX_STATUS_BUSY_RETRY = 0xFD,
  kMailboxStatusTimeout = 0xFE,
  kMailboxStatusDriverBusy = 0xFF,
};

// One command with the driver-busy loop (ReturnCode 5: up to 20 attempts,
// 250 ms apart). 0; -1 when the request fails, the driver stays busy or the
// adapter answers a non-zero status (stored in the caller's status word,
// the rest of the mailbox untouched); 3 for a board above 255. 'outsize' is
// accepted and not sent.
int IssueMbox(uint32_t board, uint8_t* mailbox, uint32_t insize, uint32_t outsize);
// The entry point of every older-form mailbox command: up to 16 tries,
// retrying (after 500 ms) while the adapter reports busy (0xFD) or the
// driver busy (0xFF). 0; 231 overheat (0xFA); 252 (0xFC); 254 (0xFE); 253
// when the last try ended busy; -1 otherwise.
int IssueMboxWithRetry(uint32_t board, uint8_t* mailbox, uint32_t insize, uint32_t outsize);

struct MailboxFrame;
// Mailboxes that one thread sends one after another to one board (a flash
// area's chunks, a program's blocks): the board's handle and the thread's
// request frame, which IssueMboxWithRetry looks up for every mailbox, are
// taken once for the run (the handle again when the board table is
// published anew). Each mailbox is answered as IssueMboxWithRetry answers
// it, with the same retries, except that a success copies back only the
// first 'outsize' bytes of the answered mailbox (the caller's other bytes
// stay as they were). Used only on the thread that made it.
class MailboxRun {
 public:
  explicit MailboxRun(uint32_t board);
  ~MailboxRun();
  MailboxRun(const MailboxRun&) = delete;
  MailboxRun& operator=(const MailboxRun&) = delete;

  int IssueWithRetry(uint8_t* mailbox, uint32_t insize, uint32_t outsize);

 private:
  int Issue(uint8_t* mailbox, uint32_t insize, uint32_t outsize);

  uint32_t board_;
  uint64_t tableVersion_ = 0;  // of the table 'handle_' was read from (0: read it again)
  plat::dev::Handle handle_ = nullptr;
  MailboxFrame* frame_;  // the thread's, held for the run; null when another holds it
};

// The command and status of the last mailbox query that failed (process
// wide; the firmware download prints them). Nothing clears them.
void RecordLastMboxFailure(const uint8_t* mailbox);
uint16_t LastMbxCommand();
uint16_t LastMbxStatus();

// Adapter memory at the board's memory base + offset; count at most 4096
// bytes (-1 beyond). A one-word access is sent as two words. 0 / -1.
int ReadMem(uint32_t board, void* buffer, uint32_t offset, uint32_t count);
int WriteMem(uint32_t board, const void* buffer, uint32_t offset, uint32_t count);
// The 32-bit control register at the board's register base + offset (the
// host status register is at offset 8). 0 / -1.
int ReadCtlReg(uint32_t board, uint32_t* value, uint32_t offset);
int WriteCtlReg(uint32_t board, const uint32_t* value, uint32_t offset);
// 'count' bytes of PCI configuration space from 'offset' (offset + count at
// most 256, -1 beyond), from the board's adapter record. 0 / -1; the buffer
// is untouched on failure.
int ReadPciCfg(uint32_t board, void* buffer, uint32_t offset, uint32_t count);

// True when the driver reports an SLI-4 board with the extended mailbox
// (driver information v4: result 0, SLI mode 4, feature bit 0x1000). The
// scan's answer for a scanned board (the driver does not change it while
// the board stands), else asked now.
bool IsIssueMboxV2ExtSupported(uint8_t board);

}  // namespace kvtaccess
