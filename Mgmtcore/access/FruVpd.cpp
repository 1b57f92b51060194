#include "access/FruVpd.h"

#include <algorithm>
#include <cstring>

#include "access/AccessStatus.h"
#include "access/AccessTrace.h"
#include "access/CoreServices.h"
#include "access/MiniportMailbox.h"
#include "access/ZdlCalls.h"
#include "boards/Registry.h"

namespace kvtaccess {

int GetFRUVPD(uint32_t board, uint8_t* buffer, const uint32_t* size) {
  if (buffer == nullptr || size == nullptr) return kRmInvalidArgument;
  uint32_t written = 0;
  for (uint32_t offset = 0; offset + kFruVpdMailboxChunk < kFruVpdArea; offset += kFruVpdMailboxChunk) {
    uint8_t mailbox[kMailboxSize] = {};
    mailbox[1] = MBX_READ_FRU_VPD;
    plat::mbox::SetWord(mailbox, 1, kFruVpdMailboxChunk);
    plat::mbox::SetWord(mailbox, 2, offset);
    const int status = ZdlIssueMboxWithRetry(board, mailbox, 32, 32, 1, 100);
    if (status != 0) {
      if (TraceOn())
        TracePrintf("[GetFRUVPD] zdlStatus = 0x%x, mbxStatus = 0x%x,                     mbxCommand = 0x%x\n",
                    status, plat::mbox::Status(mailbox), plat::mbox::Command(mailbox));
      return status == 2 ? 251 : kRmError;
    }
    if (*size < offset + kFruVpdMailboxChunk) {
      if (TraceOn()) TracePrintf("[GetFRUVPD]Insufficient VPD Buffer Length");
      return kRmInsufficientBuffer;
    }
    const uint32_t got = std::min(plat::mbox::Word(mailbox, 1), kFruVpdMailboxChunk);
    std::memcpy(buffer + written, mailbox + 12, got);
    written += got;
  }
  return kRmOk;
}

int ReadConfig4(uint32_t board, uint8_t* reply) {
  if (!boards::IsSli4Number(static_cast<int32_t>(board))) return kRmError;
  if (reply == nullptr) return kRmInvalidArgument;
  uint8_t mailbox[kSli4MailboxSize] = {};
  mailbox[1] = MBX_READ_CONFIG;
  const int status = ZdlIssueMboxWithRetryV2(board, mailbox, 64, 1, 100);
  if (status != 0) {
    RecordLastMboxFailure(mailbox);
    if (TraceOn())
      TracePrintf("[ReadConfig4] ReadConfig4 failed (Board:%d, command: %x zdlStatus:%d). mbxStatus = %x.\n", board,
                  plat::mbox::Command(mailbox), status, plat::mbox::Status(mailbox));
    return status;
  }
  std::memcpy(reply, mailbox + 4, kReadConfigReply);
  return kRmOk;
}

}  // namespace kvtaccess
