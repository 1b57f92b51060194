#include "access/MboxQueries.h"

#include <algorithm>
#include <cstring>

#include "access/AccessStatus.h"
#include "access/AccessTrace.h"
#include "access/MiniportMailbox.h"
#include "access/ZdlCalls.h"
#include "boards/Registry.h"

namespace kvtaccess {
namespace {

// Tries and pause (ms) handed to the driver interface library.
constexpr int32_t kSli4Tries = 10;
constexpr int32_t kSingleTry = 1;
constexpr uint32_t kSli4DelayMs = 100;
constexpr int32_t kTempTries = 3;
constexpr uint32_t kTempDelayMs = 300;

constexpr uint32_t kTemperatureEntry = 0x1040;
constexpr uint32_t kCriticalTemperature = 0xFFFFFF;
constexpr uint32_t kClassicDumpConfigBytes = 120;

// Families whose adapters report a temperature.
constexpr uint32_t kTemperatureFamilies[] = {
    0xF100, 0xF011, 0xF015, 0xF104, 0xF112, 0xF111, 0xFC40, 0xF10B, 0xF10A,
    0xF180, 0xE10A, 0xE10C, 0xFC50, 0xE100, 0xE131, 0xE200, 0x338F, 0xE300,
};

// A zero-filled mailbox with its command byte set. The SLI-4 form is 384
// bytes (64 words and the driver's room after them).
struct Mailbox {
  uint8_t bytes[kSli4MailboxSize] = {};
  explicit Mailbox(uint8_t command) { bytes[1] = command; }
  uint32_t Word(uint32_t w) const { return plat::mbox::Word(bytes, w); }
  void SetWord(uint32_t w, uint32_t v) { plat::mbox::SetWord(bytes, w, v); }
  uint8_t* data() { return bytes; }
};

int IssueSli4(uint32_t board, Mailbox& mb, int32_t tries, uint32_t delayMs = kSli4DelayMs) {
  return ZdlIssueMboxWithRetryV2(board, mb.data(), kSli4MailboxWords, tries, delayMs);
}

bool IsTemperatureFamily(uint32_t family) {
  return std::find(std::begin(kTemperatureFamilies), std::end(kTemperatureFamilies), family) !=
         std::end(kTemperatureFamilies);
}

// The board's interface mode (attribute 0x225 of its feature record): the
// SLI mode its driver reported; 0 when unknown.
uint32_t InterfaceMode(uint32_t board) {
  const boards::BoardRef b = boards::At(static_cast<int32_t>(board));
  const boards::FeatureRecord* r = b.record();
  return r != nullptr && r->DriverAnswered() ? r->sliMode : 0;
}

bool IsSli4Board(uint32_t board) { return boards::IsSli4Number(static_cast<int32_t>(board)); }

// Topology failures as RM statuses.
int MapTopologyStatus(int status) {
  switch (status) {
    case 252:
      return kRmMailboxFailed;
    case 254:
      return kRmResponseTimeout;
    case 250:
    case 3:
      return kRmOverheat;
    case 253:
    case 255:
      return kRmMailboxBusyRetry;
    default:
      return kRmError;
  }
}

}  // namespace

int ReadRev(uint32_t board, uint8_t* mailbox, int extended) {
  std::memset(mailbox, 0, kMailboxSize);
  mailbox[1] = MBX_READ_REV;
  plat::mbox::SetWord(mailbox, 1, 1u << 31 | (extended ? 1u << 27 : 0u));
  if (IssueMboxWithRetry(board, mailbox, 128, 128) != 0) {
    RecordLastMboxFailure(mailbox);
    return static_cast<int>(kQueryFailed);
  }
  return 0;
}

int ReadRev4(uint32_t board, uint8_t* buffer) {
  std::memset(buffer, 0, kSli4MailboxSize);
  buffer[1] = MBX_READ_REV;
  const int status = ZdlIssueMboxWithRetryV2(board, buffer, kSli4MailboxWords, kSli4Tries, kSli4DelayMs);
  if (status != 0) {
    if (TraceOn())
      TracePrintf("[ReadRev4] ZDL_IssueMboxWithRetryV2 (Board %d): returnStat %d, mbxCommand= 0x%x, mbxStatus=0x%x\n",
                  board, status, plat::mbox::Command(buffer), plat::mbox::Status(buffer));
    RecordLastMboxFailure(buffer);
    return static_cast<int>(kQueryFailed);
  }
  return 0;
}

int DumpMemory(uint32_t board, void* buffer, uint32_t address, uint32_t words) {
  // The reply has to fit the mailbox.
  if (buffer == nullptr || words > kDumpMemoryMaxWords) return static_cast<int>(kQueryFailed);
  Mailbox mb(MBX_DUMP_MEMORY);
  mb.bytes[0] = 0x02;
  mb.SetWord(1, kDumpMemory);
  mb.SetWord(3, address & ~3u);
  mb.SetWord(4, words);
  if (IssueMboxWithRetry(board, mb.data(), 24, 24 + 4 * words) != 0) {
    RecordLastMboxFailure(mb.data());
    return static_cast<int>(kQueryFailed);
  }
  std::memcpy(buffer, mb.bytes + 20, 4 * words);
  return 0;
}

int DumpConfigurationDataViaZdl(uint32_t board, void* buffer, uint32_t region, uint32_t words, uint32_t offset,
                                uint32_t* length) {
  // The driver library copies and reports at most the requested bytes.
  *length = words * 4;
  return ZdlIssueDumpMBox(board, kDumpConfigRegion, 0, region, offset, static_cast<uint8_t*>(buffer), length);
}

int DumpConfigurationData(uint32_t board, void* buffer, uint32_t region, uint32_t words, uint32_t offset,
                          uint32_t* length) {
  uint32_t scratchLength = 0;
  if (length == nullptr) length = &scratchLength;
  if (buffer == nullptr) return kRmNullBuffer;
  // Boards of the newer dump interface read regions through the driver library.
  if (InterfaceMode(board) > 3) return DumpConfigurationDataViaZdl(board, buffer, region, words, offset, length);
  Mailbox mb(MBX_DUMP_MEMORY);
  mb.SetWord(1, kDumpConfigRegion | 0x10);
  mb.SetWord(2, (region & 0xFFFF) | (offset & 0xFFFF) << 16);
  mb.SetWord(4, words);
  const int status = IssueMboxWithRetry(board, mb.data(), kClassicDumpConfigBytes, kClassicDumpConfigBytes);
  if (status != 0) {
    RecordLastMboxFailure(mb.data());
    return status;
  }
  // The adapter says how many bytes it returned; never copy more than the
  // mailbox carries or the caller asked for.
  const uint32_t count = std::min({mb.Word(4), kDumpReplyRoom, words * 4});
  std::memcpy(buffer, mb.bytes + 20, count);
  *length = count;
  return 0;
}

int ReadFlashIEEEAddress(uint32_t board, void* buffer) {
  const uint32_t region = InterfaceMode(board) < 4 ? 16 : 32;
  uint32_t length = 0;
  return DumpConfigurationData(board, buffer, region, 2, 0, &length);
}

int ReadNvramParams(uint32_t board, uint8_t* mailbox) {
  std::memset(mailbox, 0, kMailboxSize);
  mailbox[1] = MBX_READ_NV;
  for (uint32_t w = 1; w <= 3; ++w) plat::mbox::SetWord(mailbox, w, 0xFFFFFFFF);
  const int status = IssueMboxWithRetry(board, mailbox, 40, 40);
  if (status != 0) RecordLastMboxFailure(mailbox);
  return status;
}

int ReadNvramParamsSLI4(uint32_t board, uint8_t* buffer) {
  std::memset(buffer, 0, kSli4MailboxSize);
  buffer[1] = MBX_READ_NV;
  const int status = ZdlIssueMboxWithRetryV2(board, buffer, kSli4MailboxWords, kSli4Tries, kSli4DelayMs);
  if (status != 0) {
    if (TraceOn())
      TracePrintf(
          "[ReadNvramParamsSLI4] ZDL_IssueMboxWithRetryV2 (Board %d): returnStat %d, mbxCommand= 0x%x, "
          "mbxStatus=0x%x\n",
          board, status, plat::mbox::Command(buffer), plat::mbox::Status(buffer));
    RecordLastMboxFailure(buffer);
  }
  return status;
}

int ReadStatusCounters(uint32_t board, void* counters, int clear) {
  Mailbox mb(MBX_READ_STATUS);
  mb.SetWord(1, clear ? 1u : 0u);
  const int status = IsSli4Board(board) ? IssueSli4(board, mb, kSli4Tries) : IssueMboxWithRetry(board, mb.data(), 12, 52);
  if (status != 0) {
    RecordLastMboxFailure(mb.data());
    return status;
  }
  if (counters != nullptr) std::memcpy(counters, mb.bytes + 4, 48);
  return 0;
}

int ReadLinkStatistics(uint32_t board, void* statistics) {
  Mailbox mb(MBX_READ_LNK_STAT);
  const int status = IssueMboxWithRetry(board, mb.data(), 8, 44);
  if (status != 0) {
    RecordLastMboxFailure(mb.data());
    return status;
  }
  if (statistics != nullptr) std::memcpy(statistics, mb.bytes + 4, 40);
  return 0;
}

int ClearPortStatistics(uint32_t board) {
  if (IsSli4Board(board)) {
    Mailbox mb(MBX_READ_LNK_STAT);
    mb.SetWord(1, 0xC0000000);
    const int status = IssueSli4(board, mb, kSli4Tries);
    if (status != 0) {
      RecordLastMboxFailure(mb.data());
      return status;
    }
  }
  uint8_t scratch[48];
  return ReadStatusCounters(board, scratch, 1);
}

int ReadForcedLinkSpeed(uint32_t board, void* block) {
  if (!IsSli4Board(board)) return 1;
  Mailbox mb(MBX_READ_CONFIG_LINK_SPEED);
  const int status = IssueSli4(board, mb, kSingleTry);
  if (status != 0) {
    RecordLastMboxFailure(mb.data());
    if (TraceOn())
      TracePrintf(
          "[ReadForcedLinkSpeed] ReadForcedLinkSpeed failed (Board:%d, command: %x zdlStatus:%d). mbxStatus = %x.\n",
          board, plat::mbox::Command(mb.data()), status, plat::mbox::Status(mb.data()));
    return status;
  }
  if ((mb.Word(6) >> 16) == 0) return 2;
  if (block != nullptr) std::memcpy(block, mb.bytes + 4, 252);
  return 0;
}

int GetBoardTemp(uint32_t board, uint32_t* temperature) {
  if (temperature == nullptr) return 1;
  if (!IsTemperatureFamily(boards::FamilyOfNumber(static_cast<int32_t>(board)))) {
    *temperature = 0;
    return 0;
  }
  Mailbox mb(MBX_DUMP_MEMORY);
  mb.SetWord(1, kDumpTemperature);
  mb.SetWord(2, kTemperatureEntry);
  int status;
  // The extended-mailbox query takes an 8-bit board number: larger numbers
  // must not wrap onto another board.
  if (board < 256 && IsIssueMboxV2ExtSupported(static_cast<uint8_t>(board))) {
    status = IssueSli4(board, mb, kTempTries, kTempDelayMs);
  } else {
    mb.SetWord(1, kDumpTemperature | 0x10);
    mb.SetWord(4, 5);
    status = ZdlIssueMboxWithRetry(board, mb.data(), 32, 32, kTempTries, kTempDelayMs);
  }
  if (status != 0) {
    RecordLastMboxFailure(mb.data());
    if (status == 3 || plat::mbox::Status(mb.data()) == MAILBOX_STATUS_OVERHEAT) {
      *temperature = kCriticalTemperature;
      if (TraceOn())
        TracePrintf("[GetBoardTemp]Board(%d) temperature reached Critical threshold. ReturnStat=%d. MbxStatus=0x%x\n",
                    board, status, plat::mbox::Status(mb.data()));
      return kRmOverheat;
    }
    *temperature = 0;
    return 0;
  }
  *temperature = (mb.Word(7) & 0xFF) << 16 | (mb.Word(6) & 0xFF) << 8 | (mb.Word(5) & 0xFF);
  if (TraceOn())
    TracePrintf("[GetBoardTemp]Board(%d) temp=0x%x (temp=%d,wrn=%d,cri=%d,fon=%d,foff=%d)\n", board, *temperature,
                mb.Word(5), mb.Word(7), mb.Word(6), mb.Word(8), mb.Word(9));
  return 0;
}

int ReadTopology(uint32_t board, void* reply) {
  if (!IsSli4Board(board)) return 1;
  Mailbox mb(MBX_READ_TOPOLOGY);
  const int status = IssueSli4(board, mb, kSingleTry);
  if (status == 0) {
    if (reply != nullptr) std::memcpy(reply, mb.bytes + 4, 24);
    return 0;
  }
  RecordLastMboxFailure(mb.data());
  if (TraceOn())
    TracePrintf("[ReadTopology] ReadTopology failed (Board:%d, command: %x zdlStatus:%d). mbxStatus = %x.\n", board,
                plat::mbox::Command(mb.data()), status, plat::mbox::Status(mb.data()));
  return MapTopologyStatus(status);
}

}  // namespace kvtaccess
