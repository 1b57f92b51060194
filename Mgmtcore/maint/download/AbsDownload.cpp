#include "download/AbsDownload.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "access/MboxQueries.h"
#include "core/MaintServices.h"
#include "download/DownloadBoard.h"
#include "download/FlashCommands.h"
#include "download/FlashMailbox.h"
#include "download/KekUpdate.h"
#include "download/WakeupParms.h"
#include "plat/clock.h"
#include "plat/device.h"
#include "verify/AifWalk.h"
#include "verify/FamilyRules.h"
#include "verify/ImageFormat.h"
#include "verify/ImageKeys.h"
#include "verify/ImageTrace.h"

namespace maint {
namespace {

constexpr uint32_t kFamilySigned = 0xF180;
constexpr uint32_t kAwcVersionWord = 0x1F0;
constexpr uint32_t kReadyFirmware = 3;
// LOAD_AREA steps and progress codes.
constexpr uint32_t kStepStartErase = 1, kStepContinueErase = 2, kStepDownload = 3, kStepEndDownload = 4;
constexpr uint32_t kProgressErased = 2, kProgressNext = 3, kProgressAreaDone = 4;
constexpr uint32_t kLoadAreaLast = 0x01, kLoadAreaDownload = 0x02, kLoadAreaFlash = 0x08, kLoadAreaErase = 0x10;
constexpr uint32_t kTestProgramIdByte = 0xF8;
constexpr uint32_t kBootBiosRoom = 10;

struct AreaAnswer {
  uint32_t address = 0, progress = 0;
  uint16_t mailboxStatus = 0;
};

uint32_t LoadAreaWord1(uint32_t step, uint32_t flags, const AifHeader& h) {
  return flags | step << 16 | (h.Area_ID & 0xFF) << 24;
}

void TakeAnswer(const FlashMailbox& mb, AreaAnswer* answer) {
  answer->address = mb.word(2);
  answer->progress = (mb.word(1) >> 8) & 0xFF;
  answer->mailboxStatus = mb.status();
}

// One LOAD_AREA request without data (the erase steps); the answer's next
// address and progress.
int LoadAreaRequest(uint32_t board, uint32_t step, uint32_t flags, const AifHeader& h, uint32_t address, uint32_t count,
                    AreaAnswer* answer) {
  FlashMailbox mb(kMbxLoadArea);
  mb.setWord(1, LoadAreaWord1(step, flags, h));
  mb.setWord(2, address);
  mb.setWord(3, count);
  mb.setWord(4, 0);
  const int s = mb.send(board, 24, 24);
  TakeAnswer(mb, answer);
  return s;
}

// One LOAD_AREA chunk of the area's run.
int LoadAreaChunk(DataMailboxes& run, uint32_t step, uint32_t flags, const AifHeader& h, uint32_t address,
                  uint32_t count, const uint8_t* chunk, AreaAnswer* answer) {
  const int s = run.Send(LoadAreaWord1(step, flags, h), address, chunk, count);
  TakeAnswer(run.answer(), answer);
  return s;
}

uint32_t EraseArea(uint32_t board, const AifHeader& h) {
  const uint32_t flags = kLoadAreaFlash | kLoadAreaErase;
  AreaAnswer a;
  if (int s = LoadAreaRequest(board, kStepStartErase, flags, h, h.imagebase, h.Area_Size, &a); s != 0) {
    KVT_IMAGE_TRACE("\nProcessLoadAreaAbs2Mb - StartFlashErase Error (%04x)", a.mailboxStatus);
    return static_cast<uint32_t>(s);
  }
  // An erase that never finishes ends after a bounded number of polls.
  for (int polls = 0; a.progress != kProgressErased; ++polls) {
    if (polls == kMaxFlashPolls) return kDownloadUnexpectedProgress;
    if (polls > 0) plat::sleepMs(10);
    if (int s = LoadAreaRequest(board, kStepContinueErase, flags, h, a.address, h.Area_Size, &a); s != 0) {
      KVT_IMAGE_TRACE("\nProcessLoadAreaAbs2Mb - ContinueFlashErase, Error (%04x)", a.mailboxStatus);
      return static_cast<uint32_t>(s);
    }
  }
  return 0;
}

// The area's data in chunks at the addresses the adapter answers.
uint32_t WriteAreaData(uint32_t board, std::FILE* file, const AifHeader& h) {
  // The board is ours for the download (its semaphores are held): its
  // chunks need one look at what other processes changed, not one each.
  plat::dev::RequestBatch chunks;
  DataMailboxes run(board, kMbxLoadArea);
  uint64_t remaining = uint64_t(h.rosize) + h.rwsize;
  BlockReader data(file, remaining);
  uint32_t expected = h.imagebase;
  AreaAnswer last{h.imagebase, kProgressAreaDone};
  bool first = true;
  while (remaining > 0) {
    const uint32_t n = remaining < kBlockBytes ? static_cast<uint32_t>(remaining) : kBlockBytes;
    const uint8_t* chunk = data.Next(n);
    if (chunk == nullptr) return kImageFileError;
    remaining -= n;
    const bool end = remaining == 0;
    const uint32_t flags = kLoadAreaDownload | kLoadAreaFlash | (end ? kLoadAreaLast : 0);
    const uint32_t step = end ? kStepEndDownload : kStepDownload;
    if (first) {
      // A one-chunk area ends with its first request.
      first = false;
      if (int s = LoadAreaChunk(run, step, flags, h, h.imagebase, n, chunk, &last); s != 0) {
        KVT_IMAGE_TRACE("\nProcessLoadAreaAbs2Mb - 1st CmdDownload, Error (%04x)", last.mailboxStatus);
        return static_cast<uint32_t>(s);
      }
    } else if (last.progress == kProgressNext) {
      if (last.address != expected) {
        // A chunk sent elsewhere than where the area goes on would corrupt it.
        std::printf("Next Address Mismatched!!!\n");
        return kDownloadUnexpectedProgress;
      }
      if (int s = LoadAreaChunk(run, step, flags, h, last.address, n, chunk, &last); s != 0) {
        KVT_IMAGE_TRACE(end ? "\nProcessLoadAreaAbs2Mb - CmdEndDownload, Error (%04x)"
                            : "\nProcessLoadAreaAbs2Mb - CmdDownload, Error (%04x)",
                        last.mailboxStatus);
        return last.mailboxStatus == kMbxSignatureFailed ? kMbxSignatureFailed : static_cast<uint32_t>(s);
      }
    }
    expected += n;
  }
  return last.progress == kProgressAreaDone ? 0 : kDownloadUnexpectedProgress;
}

// The boot BIOS programs of the load list (at most 10). The table is the
// caller's, not the process's: two boards may download at once.
std::vector<std::array<uint32_t, 2>> FindBootBiosPrograms(uint32_t board) {
  std::vector<std::array<uint32_t, 2>> found;
  std::vector<kvtaccess::FlashLoadEntry> entries;
  maint::ReadLoadListEntries(board, entries);  // a failed read ends the search silently
  for (const auto& e : entries)
    if ((e.programId[0] >> 24) == kProgBootBios && found.size() < kBootBiosRoom)
      found.push_back({e.programId[0], e.programId[1]});
  return found;
}

void SelectExpRomProgram(uint32_t board, uint32_t* w, uint32_t bootWord) {
  const auto programs = FindBootBiosPrograms(board);
  const auto match = std::find_if(programs.begin(), programs.end(),
                                  [&](const auto& p) { return p[0] == w[kvtaccess::kWakeupExpRomBootBios]; });
  if (match != programs.end()) {
    if (w[3] != 0) {
      w[3] = (*match)[0];
      w[4] = (*match)[1];
    }
    w[13] = (*match)[0];
    w[14] = (*match)[1];
  } else {
    w[13] = bootWord;
    if (w[3] != 0) w[3] = bootWord;
  }
  processLoadExpRom(board, w, 0);
}

void UpdateBootWakeupAfterBwc(uint32_t board, int fileKind, const AifHeader& h, uint32_t* w) {
  const uint32_t b = h.AVersion;
  if (fileKind == kExtBwc) {
    w[3] = b, w[4] = 0, w[13] = b, w[14] = 0;
  } else if (fileKind == kExtAll) {
    if (w[13] == 0 || w[13] == b) {
      if (w[13] == b && w[3] != 0) w[3] = b, w[4] = 0;
      w[13] = b, w[14] = 0;
      processLoadExpRom(board, w, 0);
    } else {
      SelectExpRomProgram(board, w, b);
    }
  }
}

void TraceWakeups(const char* title, const uint32_t* w) {
  KVT_IMAGE_TRACE("%s", title);
  KVT_IMAGE_TRACE("Initial: 0x%x  0x%x\n", w[0], w[1]);
  KVT_IMAGE_TRACE("B. Bios: 0x%x  0x%x\n", w[3], w[4]);
  KVT_IMAGE_TRACE("SLI-1: 0x%x  0x%x\n", w[5], w[6]);
  KVT_IMAGE_TRACE("SLI-2: 0x%x  0x%x\n", w[7], w[8]);
  KVT_IMAGE_TRACE("SLI-3: 0x%x  0x%x\n", w[9], w[10]);
  KVT_IMAGE_TRACE("eROM: 0x%x  0x%x\n", w[13], w[14]);
}

// Statuses of a DWC program that end the area (the program walk must not
// leave programs missing behind a success).
bool EndsTheArea(uint32_t s) {
  return s == kImageFileError || s == kImageFileEnded || s == 0xFFF90003 || s == kImageBadChecksum ||
         s == kDownloadTypeRefused || s == kImageIncompatible;
}

// Every area of the file must end inside it: a short image is refused
// before its first area is written, not after.
uint32_t ProbeAreaSpans(std::FILE* file, int imageFormat) {
  if (std::fseek(file, 0, SEEK_END) != 0) return kImageFileError;
  const long size = std::ftell(file);
  std::rewind(file);
  long at = 0;
  for (;;) {
    AifHeader h{};
    const uint32_t read = ReadAifHeader(file, &h);
    if (read == kImageFileEnded || (read == 0 && h.compress_br != kNopImageType)) break;
    if (read != 0) return kImageFileError;
    const uint64_t span = uint64_t(h.rosize) + h.rwsize + kAreaHeaderBytes + (imageFormat == 1 ? 4 : 0);
    if (uint64_t(at) + span > uint64_t(size)) return kImageFileEnded;
    at += static_cast<long>(h.rosize) + (imageFormat == 1 ? 132 : 128);
    if (std::fseek(file, at, SEEK_SET) != 0) return kImageFileError;
  }
  std::rewind(file);
  return 0;
}

}  // namespace

uint32_t ProcessDWCviaPRGs(uint32_t board, std::FILE* file, long areaEnd, uint32_t* wakeup, ProgramList* list,
                           bool write, uint8_t* clearFlag) {
  const long noted = std::ftell(file);
  uint32_t bitmap = 0;
  if (uint32_t s = ReadImageWords(file, &bitmap, 1); s != 0) return s;
  KVT_IMAGE_TRACE("[ProcessDWCviaPRGs]Break into PRGs - BitMap %08lx\n", static_cast<unsigned long>(bitmap));
  if ((bitmap & 0x80000000u) == 0 && std::fseek(file, noted, SEEK_SET) != 0) return kImageFileError;
  const long base = std::ftell(file);
  long offset = 0;
  for (;;) {
    const long at = base + offset;
    if (at >= areaEnd) break;
    PrgHeader h{};
    const uint32_t read = ReadPRGImageHeader(file, &h);
    if (read == kImageFileEnded) KVT_IMAGE_TRACE("[ProcessDWCviaPRGs]Done processing image header.\n");
    if (read != 0 || (h.word[0] & 0x80000000u) != 0 || h.word[3] == kAreaBwc) break;
    // A program of size 0 (or shorter than its header) would be met again for ever.
    if (h.word[0] < kPrgHeaderBytes || at + long(h.word[0]) > areaEnd) return kImageFileEnded;
    if (std::fseek(file, at, SEEK_SET) != 0) return kImageFileError;
    KVT_IMAGE_TRACE("[ProcessDWCviaPRGs]Download PRG #%d now\n", (list != nullptr ? list->count : 0) + 1);
    uint32_t s = StartRelativeDownload(board, file, wakeup, true, list, write, clearFlag);
    if (s == kMbxNoFlashMemory) {
      KVT_IMAGE_TRACE("[ProcessDWCviaPRGs]NO_FLASH_MEM_AVAIL (returnStat=0x%x, board=0x%x). Will retry...!\n", s, board);
      return kDownloadNoFlashAfterRetries;
    }
    if (s == kMbxSignatureFailed) {
      KVT_IMAGE_TRACE("[ProcessDWCviaPRGs]MBXERR_SEC_DIGITAL_SIGNATURE_CHECK_FAILED (returnStat=0x%x, board=0x%x). Will "
                      "retry...!\n", s, board);
      return kDownloadSignatureFailed;
    }
    if (s == kImageNotSigned) {
      KVT_IMAGE_TRACE("[ProcessDWCviaPRGs]ERROR_IMAGE_NOT_DIGITALLY_SIGNED (returnStat=0x%x, board=0x%x). Aborting...!\n",
                      s, board);
      return kImageNotSigned;
    }
    if (s == kStatusKekError) {
      KVT_IMAGE_TRACE("[ProcessDWCviaPRGs]RM_STATUS_AUTH_STATUS_GENERAL_ERROR (returnStat=0x%x, board=0x%x). "
                      "Aborting...!\n", s, board);
      return 1;
    }
    if (EndsTheArea(s)) return s;
    if (s != 0) {
      KVT_IMAGE_TRACE("[ProcessDWCviaPRGs]One PRG failed the download (board: 0x%x). Retrying ...\n", board);
      if (std::fseek(file, at, SEEK_SET) != 0) return kImageFileError;
      s = StartRelativeDownload(board, file, wakeup, true, list, write, clearFlag);
      if (s != 0) {
        KVT_IMAGE_TRACE("[ProcessDWCviaPRGs]Download retry failed (board: 0x%x). Returning status 0x%x\n", board, s);
        return s;
      }
    }
    offset += static_cast<long>(h.word[0]);
    KVT_IMAGE_TRACE("[ProcessDWCviaPRGs]Next PRG size: %x(nextImage:%lx)\n", h.word[0], offset);
    if (std::fseek(file, base + offset, SEEK_SET) != 0) {
      KVT_IMAGE_TRACE("[ProcessDWCviaPRGs]No more PRG to process (4)\n");
      return 0;
    }
    KVT_IMAGE_TRACE("[ProcessDWCviaPRGs]---->More PRGs to process.. \n");
  }
  KVT_IMAGE_TRACE("[ProcessDWCviaPRGs]No more PRG to process (3)\n");
  return 0;
}

uint32_t ProcessLoadAreaAbs2Mb(uint32_t board, int fileKind, std::FILE* file, long areaOffset, int imageFormat,
                               uint32_t* wakeup, ProgramList* list, bool robust, uint8_t* clearFlag) {
  AifHeader h{};
  if (std::fseek(file, areaOffset, SEEK_SET) != 0 || ReadAifHeader(file, &h) != 0) return kImageFileError;
  const long afterHeader = std::ftell(file);
  if (afterHeader < 0) return kImageFileError;
  const uint64_t areaLength = uint64_t(h.rosize) + h.rwsize + kAreaHeaderBytes + (imageFormat == 1 ? 4 : 0);
  if (areaLength > 0x7FFFFFFF || std::fseek(file, areaOffset + static_cast<long>(areaLength) - 1, SEEK_SET) != 0)
    return kImageFileError;
  if (std::fgetc(file) == EOF) return kImageFileEnded;
  if (std::fseek(file, afterHeader, SEEK_SET) != 0) return kImageFileError;
  const uint32_t family = BoardFamily(board);
  // The adapter keeps a key it was moved to even when the area is then
  // refused: an area checks whole before its part moves the key.
  bool summed = false;
  auto checkArea = [&]() -> uint32_t {
    if (summed) return 0;
    summed = true;
    if (std::fseek(file, areaOffset, SEEK_SET) != 0) return kImageFileError;
    if (imageFormat == 1 && ValidateFileChecksum(file, static_cast<uint32_t>(areaLength / 4 - 1)) != 0)
      return kImageBadChecksum;
    return std::fseek(file, afterHeader, SEEK_SET) == 0 ? 0 : kImageFileError;
  };
  switch (h.zinit_br) {
    case kAreaAwc:
      if (fileKind == kExtAll) {
        uint32_t running = 0;
        if (kvtaccess::DumpMemory(board, &running, kAwcVersionWord, 1) != 0) return kDownloadAwcVersionUnread;
        if (running == h.AVersion) {
          const uint32_t imageFamily = ReadImageFamily(file, nullptr, areaOffset);
          if (std::fseek(file, afterHeader, SEEK_SET) != 0) return kImageFileError;
          if (CompareAwcFamily(board, imageFamily) == 0) return 0;  // the adapter runs it already
        }
      }
      if (family == kFamilySigned) {
        if (uint32_t s = checkArea(); s != 0) return s;
        if (uint32_t s = AuthenticateAWC(board, file, &h, clearFlag); s != 0) {
          KVT_IMAGE_TRACE("[ProcessLoadAreaAbs2Mb] AWC: ERROR_IMAGE_NOT_DIGITALLY_SIGNED.(AVersion: 0x%x). Returning "
                          "Incorrect FW Sig...\n", h.AVersion);
          return s;
        }
      }
      break;
    case kAreaDwc: {
      const long dataEnd = afterHeader + static_cast<long>(uint64_t(h.rosize) + h.rwsize);
      if (robust) return ProcessDWCviaPRGs(board, file, dataEnd, wakeup, list, true, clearFlag);
      if (uint32_t s = checkArea(); s != 0) return s;  // its programs' keys are set while they are read
      ProcessDWCviaPRGs(board, file, dataEnd, wakeup, list, false, clearFlag);
      if (std::fseek(file, afterHeader, SEEK_SET) != 0) return kImageFileError;
      break;
    }
    case kAreaBwc:
      if (family == kFamilySigned)
        if (uint32_t s = ValidateQuorinOrDrubelBootProgId(file, family); s != 0) return s;
      break;
    case kAreaFwc:
      if (family == kFamilySigned) {
        if (uint32_t s = checkArea(); s != 0) return s;
        if (uint32_t s = AuthenticateFWC(board, file, clearFlag, h.rosize); s != 0) {
          KVT_IMAGE_TRACE("[ProcessLoadAreaAbs2Mb] FWC: ERROR_IMAGE_NOT_DIGITALLY_SIGNED.(AVersion: 0x%x). Returning "
                          "Incorrect FW Sig...\n", h.AVersion);
          return s;
        }
      }
      break;
    default:
      return kStatusIllegalIndex;
  }
  if (uint32_t s = checkArea(); s != 0) return s;
  if (std::fseek(file, afterHeader, SEEK_SET) != 0) return kImageFileError;
  if (WaitAdapterReady(board) != kReadyFirmware) WaitAdapterReady(board);
  if (uint32_t s = EraseArea(board, h); s != 0) return s;
  if (uint32_t s = WriteAreaData(board, file, h); s != 0) return s;
  if (h.zinit_br == kAreaBwc) UpdateBootWakeupAfterBwc(board, fileKind, h, wakeup);
  return 0;
}

uint32_t StartAbsDownload2Mb(uint32_t board, int fileKind, std::FILE* file, int imageFormat, ProgramList* list,
                             uint8_t* clearFlag) {
  if (board > 255) return 3;
  const std::string vpd = AdapterVpdProgTypes(board);
  uint8_t fVerified = BoardFeatureOn(board, kFeatureTarvikVextra) ? 3 : 0;
  const uint32_t family = BoardFamily(board);
  KVT_IMAGE_TRACE("\n[StartAbsDownload2Mb] Calling CheckMirrendalImageFile...\n");
  uint32_t combined = 0;
  if (uint32_t s = CheckMirrendalImageFile(family, fileKind, file, imageFormat, &combined, vpd.c_str(), &fVerified);
      s != 0)
    return s;
  std::rewind(file);
  if (uint32_t s = ProbeAreaSpans(file, imageFormat); s != 0) return s;
  WakeupRecord working = {}, saved = {};
  if (kvtaccess::ReadWakeupParms(board, working) != 0) return kDownloadWakeupUnread;
  std::memcpy(saved, working, kWakeupBytes);
  KVT_IMAGE_TRACE("[StartAbsDownload2Mb] Read Wakeup successful. Creating a copy of WakeUps (before downloading)\n");
  const bool robust = !(family == kFamilySigned && (fileKind == kExtAll || fileKind == kExtDwc) &&
                        (HasZeroRevisionNibble(&working[0]) || HasZeroRevisionNibble(&working[7]) ||
                         HasZeroRevisionNibble(&working[9])));
  if (!robust) {
    std::memset(working, 0, kWakeupBytes);
    for (int w : {3, 4, 13, 14}) working[w] = saved[w];
    KVT_IMAGE_TRACE("[StartAbsDownload2Mb] non-robust download. Reseting WakeUps (before downloading)\n");
  }
  long running = 0;
  for (;;) {
    const long areaOffset = std::ftell(file);
    AifHeader h{};
    const uint32_t read = ReadAifHeader(file, &h);
    if (read == kImageFileEnded) break;
    if (read != 0) return kImageFileError;
    if (h.compress_br != kNopImageType) break;
    running += static_cast<long>(h.rosize) + (imageFormat == 1 ? 132 : 128);
    if (uint32_t s = ProcessLoadAreaAbs2Mb(board, fileKind, file, areaOffset, imageFormat, working, list, robust, clearFlag);
        s != 0) {
      std::printf("Error %08lx\n", static_cast<unsigned long>(s));
      return s;
    }
    if (std::fseek(file, running, SEEK_SET) != 0) return kImageFileError;
  }
  if (std::memcmp(working, saved, kWakeupBytes) == 0) {
    KVT_IMAGE_TRACE("[StartAbsDownload2Mb] WAKEUPs ARE THE SAME (after downloading). Skipping UpdateAbsWakeupParams()\n");
    KVT_IMAGE_TRACE("[StartAbsDownload2Mb] WAKEUPs ARE THE SAME (after downloading). Skipping DeleteOldPRGs()...\n");
    return 0;
  }
  KVT_IMAGE_TRACE("Old and New Wakeups are DIFFERENT !!!\n");
  TraceWakeups("OLD:\n", saved);
  TraceWakeups("\nNEW:\n", working);
  if (uint32_t s = UpdateAbsWakeupParms(board, working); s != 0) {
    KVT_IMAGE_TRACE("Update Wakeup Parameters Error %08x\n", s);
    return s;
  }
  if (list == nullptr || list->count == 0) {
    KVT_IMAGE_TRACE("[StartAbsDownload2Mb] WAKEUPs ARE THE SAME (after downloading). Skipping DeleteOldPRGs()...\n");
  } else if (robust) {
    KVT_IMAGE_TRACE("[StartAbsDownload2Mb] WAKEUPs has changed (after downloading). Calling DeleteOldPRGs()...\n");
    DeleteOldPRGs(board, *list);
  } else {
    KVT_IMAGE_TRACE("[StartAbsDownload2Mb] non-robust download.  Skipping DeleteOldPRGs()...\n");
  }
  return 0;
}

void DeleteOldPRGs(uint32_t board, const ProgramList& keep) {
  uint32_t position = 0;
  if (kvtaccess::DumpMemory(board, &position, kLoadListHead, 1) != 0) return;
  // Every candidate is deleted, however many there are.
  std::vector<std::array<uint32_t, 2>> doomed;
  std::vector<uint32_t> visited;
  while (position != kLoadListHead && std::find(visited.begin(), visited.end(), position) == visited.end()) {
    visited.push_back(position);
    KVT_IMAGE_TRACE("[DeleteOldPRGs]Beginning of do-while loop in DeleteOldPRGs\n");
    KVT_IMAGE_TRACE("\tboard=%d,nextEntry=0x%08x\n", board, position);
    uint32_t e[6] = {};
    if (kvtaccess::DumpMemory(board, e, position, 6) != 0) {
      KVT_IMAGE_TRACE("[DeleteOldPRGs]DumpMemory failed. Exiting DeleteOldPRGs\n");
      return;
    }
    if (e[4] != 0 && e[4] != 0xFFFFFFFF) {
      const auto lx = [](uint32_t word) { return static_cast<unsigned long>(word); };
      KVT_IMAGE_TRACE("[DeleteOldPRGs]Current in Flash: %08lx %08lx\n", lx(e[4]), lx(e[5]));
      KVT_IMAGE_TRACE("[DeleteOldPRGs]NumPRGs_inDWC=%d\n", int(keep.count));
      bool candidate = true;
      for (uint32_t i = 0; i < keep.count; ++i) {
        const uint32_t* k = keep.ids[i];
        if (k[0] == 0) continue;
        KVT_IMAGE_TRACE("[DeleteOldPRGs]#%d DWC_PRGsList[%d]: %08lx %08lx\n", int(i), int(i), lx(k[0]), lx(k[1]));
        if ((k[0] >> 16) != (e[4] >> 16)) {  // type and id byte
          KVT_IMAGE_TRACE("[DeleteOldPRGs]Skip this Entry, type and id are not the same.\n");
          continue;
        }
        candidate = !(k[0] == e[4] && k[1] == e[5]);
        if (candidate)
          KVT_IMAGE_TRACE("[DeleteOldPRGs]Add this Entry to delete list: %08lx %08lx\n", lx(e[4]), lx(e[5]));
        else
          KVT_IMAGE_TRACE("[DeleteOldPRGs]Skip this Entry, load pointers match.\n");
        break;
      }
      if (candidate) {
        KVT_IMAGE_TRACE("[DeleteOldPRGs]bDeleteCandidate=1. Add this Entry to delete list: %08lx %08lx\n", lx(e[4]),
                        lx(e[5]));
        doomed.push_back({e[4], e[5]});
      }
    }
    KVT_IMAGE_TRACE("[DeleteOldPRGs]...at the end of the do-while\n");
    position = e[0];
  }
  KVT_IMAGE_TRACE("[DeleteOldPRGs]Leaving PRGs listing area.\n");
  if (!doomed.empty()) KVT_IMAGE_TRACE("[DeleteOldPRGs]Number of PRGs to delete: %d\n", static_cast<int>(doomed.size()));
  for (const auto& id : doomed) {
    KVT_IMAGE_TRACE("[DeleteOldPRGs]\tPRG id=0x%08x\n", id[0]);
    if (int s = DeleteFlashProgram(board, id.data()); s != 0)
      KVT_IMAGE_TRACE("[DeleteOldPRGs]\t returnStat=0x%08x, mbxStatus=0x%08x\n", s, kvtaccess::LastMbxStatus());
  }
}

uint32_t CleanFlash(uint32_t board) {
  WakeupRecord w = {};
  if (kvtaccess::ReadWakeupParms(board, w) != 0) return kDownloadWakeupUnread;
  ProgramList keep;
  for (int slot : {0, 3, 5, 7, 9, 11}) {
    keep.ids[keep.count][0] = w[slot];
    keep.ids[keep.count][1] = w[slot + 1];
    ++keep.count;
  }
  std::vector<kvtaccess::FlashLoadEntry> entries;
  if (int s = maint::ReadLoadListEntries(board, entries); s != 0) return static_cast<uint32_t>(s);
  for (const auto& e : entries) {
    const uint32_t id0 = e.programId[0];
    if ((id0 >> 24) == kProgTest && ((id0 >> 16) & 0xFF) == kTestProgramIdByte) {
      keep.ids[keep.count][0] = id0;
      keep.ids[keep.count][1] = e.programId[1];
      ++keep.count;
      break;
    }
  }
  DeleteOldPRGs(board, keep);
  return 0;
}

}  // namespace maint
