#include "access/BootBiosPrograms.h"

#include <cstring>
#include <optional>

#include "access/MboxQueries.h"
#include "access/MiniportMailbox.h"
#include "access/RevisionTexts.h"
#include "boards/Registry.h"

namespace kvtaccess {
namespace {

constexpr uint32_t kWakeupBytes = kWakeupWords * 4;
constexpr uint32_t kFamilyWithoutLoadList = 0xE131;

// The wakeup word that names the started program of a kind, if any.
std::optional<uint32_t> WakeupWordOfKind(uint8_t kind) {
  switch (kind) {
    case kProgramLoadImage:
      return kWakeupLoadImage;
    case kProgramBootBios:
      return kWakeupBootBios;
    case kProgramSli1Overlay:
      return kWakeupSli1;
    case kProgramSli2Overlay:
      return kWakeupSli2;
    case kProgramSli3Overlay:
      return kWakeupSli3;
    default:
      return std::nullopt;
  }
}

bool StartedBy(const uint32_t* wakeup, const uint32_t* programId) {
  const auto word = WakeupWordOfKind(ProgramKindOf(programId[0]));
  return word && wakeup[*word] == programId[0];
}

void Append(BootBiosList* list, const uint32_t* programId, bool active) {
  const uint32_t n = list->activeCount + list->inactiveCount;
  if (n >= kFlashLoadListRoom) return;
  list->entries[n].programId[0] = programId[0];
  list->entries[n].programId[1] = programId[1];
  list->entries[n].active = active ? 1 : 0;
  (active ? list->activeCount : list->inactiveCount)++;
}

}  // namespace

int ReadWakeupParms(uint32_t board, uint32_t* parameters) {
  uint32_t scratch[kWakeupWords] = {};
  uint32_t length = 0;
  const int status = DumpConfigurationData(board, scratch, kWakeupRegion, kWakeupWords, 0, &length);
  if (status == 0 && parameters != nullptr) std::memcpy(parameters, scratch, kWakeupBytes);
  return status;
}

int DisableBootBios(uint32_t board) {
  uint32_t wakeup[kWakeupWords];
  const int status = ReadWakeupParms(board, wakeup);
  if (status != 0) return status;
  wakeup[3] = 0;
  wakeup[4] = 0;
  uint8_t mailbox[kMailboxSize] = {};
  mailbox[1] = MBX_UPDATE_CFG;
  plat::mbox::SetWord(mailbox, 1, kDumpConfigRegion);
  plat::mbox::SetWord(mailbox, 2, kWakeupBytes << 16 | kWakeupRegion);
  plat::mbox::SetWord(mailbox, 4, kWakeupBytes);
  std::memcpy(mailbox + 20, wakeup, kWakeupBytes);
  const int result = IssueMboxWithRetry(board, mailbox, 128, 16);
  if (result != 0) RecordLastMboxFailure(mailbox);
  return result;
}

int ListBootBiosFromWakeup(uint32_t board, BootBiosList* list) {
  list->activeCount = 0;
  list->inactiveCount = 0;
  uint32_t wakeup[kWakeupWords];
  if (ReadWakeupParms(board, wakeup) != 0) return 2;
  if (wakeup[kWakeupExpRomBootBios] == 0) return 2;
  const bool active = wakeup[kWakeupBootBios] != 0;
  Append(list, &wakeup[kWakeupExpRomBootBios], active);
  return active ? 1 : 0;
}

int IsProgramInWakeupParms(uint32_t board, const uint32_t* programId) {
  uint32_t wakeup[kWakeupWords];
  const int status = ReadWakeupParms(board, wakeup);
  if (status != 0) return status;
  return StartedBy(wakeup, programId) ? 1 : 0;
}

int ListBootBiosPrograms(uint32_t board, BootBiosList* list) {
  if (list == nullptr) return 2;
  int result = 2;
  const uint32_t family = boards::FamilyOfNumber(static_cast<int32_t>(board));
  if (family == kFamilyWithoutLoadList) {
    list->activeCount = 0;
    list->inactiveCount = 0;
    result = 1;
  }
  FlashLoadList loadList{};
  if (ReadFlashLoadList(board, &loadList) != 0) return result;
  if (CheckExpRomFamily(family) == 0) return ListBootBiosFromWakeup(board, list);

  list->activeCount = 0;
  list->inactiveCount = 0;
  // The wakeup parameters are read once, when the first boot BIOS program
  // is met; a failed read starts no program.
  std::optional<bool> wakeupRead;
  uint32_t wakeup[kWakeupWords] = {};
  const uint32_t count = loadList.count < kFlashLoadListRoom ? loadList.count : kFlashLoadListRoom;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t* id = loadList.entries[i].programId;
    if (id[0] == 0 || id[0] == 0xFFFFFFFF) continue;
    if (ProgramKindOf(id[0]) != kProgramBootBios) continue;
    if (!wakeupRead) wakeupRead = ReadWakeupParms(board, wakeup) == 0;
    const bool active = *wakeupRead && StartedBy(wakeup, id);
    Append(list, id, active);
    result = active ? 1 : 0;
  }
  return result;
}

}  // namespace kvtaccess
