#include "download/WakeupParms.h"

#include <cstring>

#include "core/LocalAdapterTable.h"
#include "core/MaintServices.h"
#include "download/FlashCommands.h"
#include "plat/clock.h"
#include "verify/ImageFormat.h"
#include "verify/ImageTrace.h"

namespace maint {
namespace {

constexpr uint32_t kRegion = kvtaccess::kWakeupRegion;
constexpr uint32_t kWriteRequest = 2;
constexpr uint32_t kExpRomSlot = kvtaccess::kWakeupExpRomBootBios;
// LOAD_EXP_ROM steps and the progress codes of their answers.
constexpr uint32_t kRomStart = 8, kRomErasePoll = 9, kRomCopyPoll = 10;
constexpr uint32_t kRomEraseStarted = 8, kRomEraseDone = 9, kRomCopyDone = 11;
constexpr uint64_t kPollPauseMs = 10;

bool NewerExpRomFamily(uint32_t board) {
  return core::CheckExpRomFamily(static_cast<uint32_t>(core::GetBoardFamily(static_cast<int32_t>(board)))) == 0;
}

void SetSlot(uint32_t* record, int slot, const uint32_t* programId) {
  record[slot] = programId[0];
  record[slot + 1] = programId[1];
}

// The UPDATE_CFG of region 4 with the record, and its trace.
uint32_t WriteRecord(uint32_t board, const uint32_t* record, bool absolute) {
  FlashMailbox mb(kMbxUpdateCfg);
  mb.setWord(1, kWriteRequest);
  mb.setWord(2, kWakeupBytes << 16 | kRegion);
  mb.setWord(3, 0);
  mb.setWord(4, kWakeupBytes);
  std::memcpy(mb.bytes + 20, record, kWakeupBytes);
  const int s = mb.send(board, 128, 16);
  if (absolute)
    KVT_IMAGE_TRACE("\n[UpdateAbsWakeupParms] IssueMboxWithRetry (Board %d): returnStat %d, mbxComand= 0x%x, mbxStatus=0x%x\n",
                    board, s, mb.bytes[1], mb.status());
  else
    KVT_IMAGE_TRACE("\n[UpdateWakeupParms] IssueMboxWithRetry (Board %d): returnStat %d, mbxComand= 0x%x, mbxStatus=0x%x\n",
                    board, s, mb.bytes[1], mb.status());
  // Words 3 to 14 of the record as sent.
  static constexpr const char* kWordLines[12] = {
      "    boot_bios_wd [0]: 0x%x\n", "    boot_bios_wd [1]: 0x%x\n", "    sli1_prog_id [0]: 0x%x\n",
      "    sli1_prog_id [1]: 0x%x\n", "    sli2_prog_id [0]: 0x%x\n", "    sli2_prog_id [1]: 0x%x\n",
      "    sli3_prog_id [0]: 0x%x\n", "    sli3_prog_id [1]: 0x%x\n", "    sli4_prog_id [0]: 0x%x\n",
      "    sli4_prog_id [1]: 0x%x\n", "    EROM_prog_wd [0]: 0x%x\n", "    EROM_prog_wd [1]: 0x%x\n"};
  for (int w = 3; w <= 14; ++w) KVT_IMAGE_TRACE(kWordLines[w - 3], record[w]);
  return static_cast<uint32_t>(s);
}

// One LOAD_EXP_ROM request; 'progress' and 'word2' from its answer.
int ExpRomStep(uint32_t board, uint32_t step, const uint32_t* record, uint32_t* word2, uint32_t* progress) {
  FlashMailbox mb(kMbxLoadExpRom);
  mb.setWord(1, step << 16);
  mb.setWord(2, *word2);
  mb.setWord(4, record[kExpRomSlot]);
  mb.setWord(5, record[kExpRomSlot + 1]);
  const uint32_t size = step == kRomErasePoll ? 24 : 32;
  const int s = mb.send(board, size, size);
  KVT_IMAGE_TRACE("[processLoadExpRom] IssueMboxWithRetry (Board %d): returnStat %d, mbxComand= 0x%x, mbxStatus=0x%x\n",
                  board, s, mb.bytes[1], mb.status());
  KVT_IMAGE_TRACE("    EROM_prog_id [0]: 0x%x\n", record[kExpRomSlot]);
  KVT_IMAGE_TRACE("    EROM_prog_id [1]: 0x%x\n", record[kExpRomSlot + 1]);
  *progress = (mb.word(1) >> 8) & 0xFF;
  *word2 = mb.word(2);
  return s;
}

// Polls 'step' until the answer's progress is 'awaited' (a bounded number
// of polls, paced on the platform clock).
uint32_t PollExpRom(uint32_t board, uint32_t step, uint32_t awaited, const char* trace, const uint32_t* record,
                    uint32_t* word2, uint32_t* progress) {
  for (int polls = 0; *progress != awaited; ++polls) {
    if (polls == kMaxFlashPolls) return kDownloadUnexpectedProgress;
    if (polls > 0) plat::sleepMs(kPollPauseMs);
    KVT_IMAGE_TRACE("%s", trace);
    if (int s = ExpRomStep(board, step, record, word2, progress); s != 0) return static_cast<uint32_t>(s);
  }
  return 0;
}

}  // namespace

int WakeupSlotOf(uint8_t type) {
  switch (type) {
    case kProgFuncFw: return kvtaccess::kWakeupLoadImage;
    case kProgBootBios: return kvtaccess::kWakeupBootBios;
    case kProgSli1: return kvtaccess::kWakeupSli1;
    case kProgSli2: return kvtaccess::kWakeupSli2;
    case kProgSli3: return kvtaccess::kWakeupSli3;
  }
  return -1;
}

uint32_t processLoadExpRom(uint32_t board, uint32_t* record, uint8_t temporary) {
  uint32_t word2 = 0, progress = 0;
  if (int s = ExpRomStep(board, kRomStart, record, &word2, &progress); s != 0) return static_cast<uint32_t>(s);
  if (progress == kRomCopyDone) {
    KVT_IMAGE_TRACE("[processLoadExpRom] progress == EROM_RSP_COPY_DONE\n");
    return UpdateAbsWakeupParms(board, record);
  }
  if (progress != kRomEraseStarted) {
    KVT_IMAGE_TRACE("progress != EROM_RSP_ERASE_STARTED\n");
    return kDownloadUnexpectedProgress;
  }
  if (uint32_t s = PollExpRom(board, kRomErasePoll, kRomEraseDone, "progress != EROM_RSP_ERASE_COMPLETE\n", record,
                              &word2, &progress);
      s != 0)
    return s;
  if (uint32_t s = PollExpRom(board, kRomCopyPoll, kRomCopyDone, "progress != EROM_RSP_COPY_DONE\n", record, &word2,
                              &progress);
      s != 0)
    return s;
  return temporary != 0 ? 0 : UpdateAbsWakeupParms(board, record);
}

uint32_t UpdateWakeupParms(uint32_t board, const uint32_t* programId) {
  WakeupRecord record = {};
  if (int s = kvtaccess::ReadWakeupParms(board, record); s != 0) return static_cast<uint32_t>(s);
  const uint8_t type = static_cast<uint8_t>(programId[0] >> 24);
  const int slot = WakeupSlotOf(type);
  if (slot < 0) return kDownloadNoWakeupSlot;
  SetSlot(record, slot, programId);
  if (type == kProgBootBios && NewerExpRomFamily(board)) {
    SetSlot(record, kExpRomSlot, programId);
    processLoadExpRom(board, record, 0);  // writes the record itself when the reload succeeds
  }
  return WriteRecord(board, record, false);
}

uint32_t UpdateAbsWakeupParms(uint32_t board, const uint32_t* record) {
  return WriteRecord(board, record, true);
}

uint32_t UpdateTempWakeupParms(uint32_t board, const uint32_t* programId, uint32_t* record) {
  const uint8_t type = static_cast<uint8_t>(programId[0] >> 24);
  static const struct {
    uint8_t type;
    const char* trace;
  } kTraces[] = {{kProgTest, "\n[UpdateTempWakeupParms] TEST_PROGRAM type = 0x%08x\n\n"},
                 {kProgFuncFw, "\n[UpdateTempWakeupParms] FUNC_FIRMWARE type = 0x%08x\n\n"},
                 {kProgBootBios, "\n[UpdateTempWakeupParms] BOOT_BIOS type = 0x%08x\n\n"},
                 {kProgSli1, "\n[UpdateTempWakeupParms]SLI1_OVERLAY type = 0x%08x\n\n"},
                 {kProgSli2, "\n[UpdateTempWakeupParms]SLI2_OVERLAY type = 0x%08x\n\n"},
                 {kProgSli3, "\n[UpdateTempWakeupParms]SLI3_OVERLAY type = 0x%08x\n\n"}};
  const char* trace = "\n[UpdateTempWakeupParms]UNKNOWN type = 0x%08x (not supported yet?)\n\n";
  for (const auto& t : kTraces)
    if (t.type == type) trace = t.trace;
  KVT_IMAGE_TRACE(trace, programId[0]);
  if (type == kProgTest) return 0;
  const int slot = WakeupSlotOf(type);
  if (slot < 0) return kDownloadNoWakeupSlot;
  SetSlot(record, slot, programId);
  if (type == kProgBootBios && NewerExpRomFamily(board)) {
    SetSlot(record, kExpRomSlot, programId);
    processLoadExpRom(board, record, 1);
  }
  return 0;
}

uint32_t IsProgramActive(uint32_t board, const uint32_t* programId) {
  WakeupRecord record = {};
  if (int s = kvtaccess::ReadWakeupParms(board, record); s != 0) return static_cast<uint32_t>(s);
  const int slot = WakeupSlotOf(static_cast<uint8_t>(programId[0] >> 24));
  return slot >= 0 && record[slot] == programId[0] ? 1 : 0;
}

uint32_t GetWakeupParmsFromImage(uint32_t board, std::FILE* file, uint32_t* header, uint32_t* record) {
  WakeupRecord work = {};
  if (int s = kvtaccess::ReadWakeupParms(board, work); s != 0) return static_cast<uint32_t>(s);
  AifHeader h{};
  if (ReadAifHeader(file, &h) != 0) return kImageFileError;
  std::memcpy(header, &h, sizeof h);
  if (h.imagebase == 0 && uint64_t(h.rosize) + h.rwsize <= 0x20000) return 0;
  const uint32_t family = static_cast<uint32_t>(core::GetBoardFamily(static_cast<int32_t>(board)));
  long offset = 128;
  if (h.imagebase != 0x20000 && h.imagebase != 0x40000) offset = family == 0xF980 || family == 0xF098 ? 0x40080 : 0x20080;
  uint32_t result = 0;
  for (;;) {
    if (std::fseek(file, offset, SEEK_SET) != 0) break;
    PrgHeader prg{};
    if (ReadPRGImageHeader(file, &prg) != 0 || prg.word[0] == 0xFFFFFFFF) break;
    // A program of size 0 would be read again for ever.
    if (prg.word[0] == 0) return kImageFileEnded;
    const int slot = WakeupSlotOf(prg.type());
    if (slot >= 0) {
      SetSlot(work, slot, &prg.word[1]);
      result = 1;
    }
    offset += static_cast<long>(prg.word[0]);
  }
  if (result == 1) std::memcpy(record, work, kWakeupBytes);
  return result;
}

}  // namespace maint
