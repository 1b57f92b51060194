#include "download/ProgramDownload.h"

#include <cstring>
#include <string>
#include <vector>

#include "access/BoardPredicates.h"
#include "access/FlashObjects.h"
#include "access/MiniportBoards.h"
#include "access/MiniportRequests.h"
#include "access/PciConfig.h"
#include "core/AdapterFacade.h"
#include "core/LocalAdapterTable.h"
#include "core/MaintServices.h"
#include "download/AbsDownload.h"
#include "download/DownloadBoard.h"
#include "download/DownloadLog.h"
#include "download/FlashCommands.h"
#include "download/FlashMailbox.h"
#include "download/KekUpdate.h"
#include "download/UfiFiles.h"
#include "download/WakeupParms.h"
#include "plat/device.h"
#include "verify/CompatList.h"
#include "verify/FamilyRules.h"
#include "verify/ImageFormat.h"
#include "verify/ImageKeys.h"
#include "verify/ImageTrace.h"

namespace maint {
namespace {

constexpr uint8_t kOemFlag = 3;
constexpr uint32_t kFamilyNoPrograms = 0xF300;
constexpr uint32_t kFamilySigned = 0xF180;
constexpr uint32_t kFileKindUfi = 10, kFileKindGrp = 14;

// The family rules of a program type: 0, the rule's refusal, or
// kDownloadTypeRefused for a type the download does not take.
uint32_t CheckProgramByFamily(uint32_t family, const PrgHeader& h, uint8_t oem) {
  static const struct {
    uint8_t type;
    const char* trace;
    uint32_t (*rule)(uint32_t, const uint32_t*, uint8_t);
  } kRules[] = {{kProgFuncFw, "[StartRelativeDownload] FUNC_FIRMWARE type\n", CheckFuncFwPrg},
                {kProgBootBios, "[StartRelativeDownload] BOOT_BIOS type\n", CheckBootBiosPrg},
                {kProgSli1, "[StartRelativeDownload] SLI1_OVERLAY type\n", CheckSli1Prg},
                {kProgSli2, "[StartRelativeDownload] SLI2_OVERLAY type\n", CheckSli2Prg},
                {kProgSli3, "[StartRelativeDownload] SLI3_OVERLAY type\n", CheckSli3Prg}};
  if (h.type() == kProgTest) {
    KVT_IMAGE_TRACE("[StartRelativeDownload] TEST PROGRAM type\n");
    return 0;
  }
  for (const auto& r : kRules)
    if (r.type == h.type()) {
      KVT_IMAGE_TRACE("%s", r.trace);
      return r.rule(family, &h.word[1], oem);
    }
  return kDownloadTypeRefused;
}


uint32_t EraseForProgram(uint32_t board, const PrgHeader& h) {
  FlashMailbox mb(kMbxDownload);
  const uint32_t flags = kFlagMethod | kFlagUpdateFlash | kFlagErase;
  mb.setWord(1, flags);
  mb.setWord(3, h.word[0]);
  mb.setWord(4, h.word[1]);
  mb.setWord(5, h.word[2]);
  const int s = mb.send(board, 24, 24);
  KVT_IMAGE_TRACE("[StartRelativeDownload] IssueMboxWithRetry (Board %d): returnStat %d, mbxCommand= 0x%x, "
                  "mbxStatus=0x%x, method=0x%x, update_flash=0x%x, erase_or_prog=0x%x, BlockSize=0x%x\n",
                  board, s, mb.bytes[1], mb.status(), 1, 1, 1, h.word[0]);
  if (s == 0) return 0;
  if (mb.status() == kMbxNoFlashMemory) {
    KVT_IMAGE_TRACE("[StartRelativeDownload] *** ERASE_FLASH failed. IssueMboxWithRetry returned NO_FLASH_MEM_AVAIL (0x%x)\n",
                    mb.status());
    return kMbxNoFlashMemory;
  }
  KVT_IMAGE_TRACE("[StartRelativeDownload] *** ERASE_FLASH failed. IssueMboxWithRetry status: 0x%x, mbxCommand: 0x%x, "
                  "mbxStatus: 0x%x, board: 0x%x\n", s, mb.bytes[1], mb.status(), board);
  return static_cast<uint32_t>(s);
}

// The program in 64-byte blocks from the file position, load-complete on
// the last.
uint32_t ProgramBlocks(uint32_t board, std::FILE* file, uint32_t length, bool embedded) {
  KVT_IMAGE_TRACE("[StartRelativeDownload] *** CALLING PROGRAM_FLASH (board:0x%x)...\n", board);
  // The board is ours for the download: one look at other processes'
  // changes for the program's blocks.
  plat::dev::RequestBatch blocks;
  DataMailboxes run(board, kMbxDownload);
  BlockReader data(file, length);
  for (uint32_t done = 0; done < length;) {
    const uint32_t n = length - done < kBlockBytes ? length - done : kBlockBytes;
    const uint8_t* block = data.Next(n);
    if (block == nullptr) return kImageFileError;
    done += n;
    uint32_t flags = kFlagMethod | kFlagUpdateFlash | (embedded ? kFlagEmbedded : 0);
    if (done == length) {
      flags |= kFlagLoadComplete;
      KVT_IMAGE_TRACE("\n[StartRelativeDownload] Setting load_cmplt bit to 1.  *Last packet*\n");
    }
    if (int s = run.Send(flags, 0, block, n); s != 0) {
      const FlashMailbox& mb = run.answer();
      KVT_IMAGE_TRACE("[StartRelativeDownload] *** PROGRAM_FLASH failed. IssueMboxWithRetry status: 0x%x, mbxCommand: "
                      "0x%x, mbxStatus: 0x%x, board:0x%x\n", s, mb.bytes[1], mb.status(), board);
      return mb.status() == kMbxSignatureFailed ? kMbxSignatureFailed : static_cast<uint32_t>(s);
    }
  }
  KVT_IMAGE_TRACE("[StartRelativeDownload] *** DONE PROGRAM_FLASH (board: 0x%x)...\n", board);
  return 0;
}

bool IsRetried(uint32_t s) { return s == kMbxNoFlashMemory || s == kDownloadNoFlashAfterRetries || s == kMbxSignatureFailed; }
bool IsNoFlash(uint32_t s) { return s == kMbxNoFlashMemory || s == kDownloadNoFlashAfterRetries; }
int RetriesFor(uint32_t s) { return IsNoFlash(s) ? 1 : s == kMbxSignatureFailed ? 3 : 0; }

uint32_t MapDownloadStatus(uint32_t s) {
  if (IsNoFlash(s)) return kDownloadNoFlashAfterRetries;
  if (s == kMbxSignatureFailed || s == kMbxAuthenticationError) return kDownloadSignatureFailed;
  if (s == kStatusKekError || s == 245 || s == kImageNotSigned) return kImageNotSigned;
  return s;
}

// A program file: one download, and the retries its first status asks
// for. Only a flash that ran out of room is cleared of the file's program
// type first; a signature failure is retried as it is, so that a badly
// signed image never costs the adapter its running programs.
uint32_t DownloadProgramFile(uint32_t board, std::FILE* file, uint8_t* clearFlag) {
  uint32_t status = StartRelativeDownload(board, file, nullptr, false, nullptr, true, clearFlag);
  if (status == kMbxAuthenticationError) KVT_IMAGE_TRACE("\n[UpdateGlenvoeFirmware] !!!!SEC_AUTHENTICATION_ERROR!!!\n\n");
  for (int retries = RetriesFor(status); retries > 0 && IsRetried(status); --retries) {
    const bool noFlash = IsNoFlash(status);
    KVT_IMAGE_TRACE(noFlash ? "\n[UpdateGlenvoeFirmware] !!!!NO_FLASH_AVAIL_ERROR!!! Calling DeleteImageType()...\n\n"
                            : "\n[UpdateGlenvoeFirmware] !!!!SEC_DIGITAL_SIGNATURE_CHECK_FAILED!!! Retrying...\n\n");
    std::rewind(file);
    uint32_t words[3] = {};
    if (ReadImageWords(file, words, 3) != 0) return kImageFileError;
    std::rewind(file);
    if (noFlash) DeleteImageType(board, static_cast<uint8_t>(words[1] >> 24));
    status = StartRelativeDownload(board, file, nullptr, false, nullptr, true, clearFlag);
  }
  return status;
}

// An absolute image of a newer family, with the same retries; only a flash
// that ran out of room is cleaned first.
uint32_t DownloadAbsFile(uint32_t board, int fileKind, std::FILE* file, int imageFormat, uint8_t* clearFlag) {
  ProgramList list;
  uint32_t status = StartAbsDownload2Mb(board, fileKind, file, imageFormat, &list, clearFlag);
  for (int retries = RetriesFor(status); retries > 0 && IsRetried(status); --retries) {
    const bool noFlash = IsNoFlash(status);
    KVT_IMAGE_TRACE(noFlash ? "\n[UpdateGlenvoeFirmware] !!!!NO_FLASH_AVAIL_ERROR!!! Calling CleanFlash()...\n\n"
                            : "\n[UpdateGlenvoeFirmware] !!!!SEC_DIGITAL_SIGNATURE_CHECK_FAILED!!! Retrying...\n\n");
    std::rewind(file);
    list = ProgramList{};
    if (noFlash && CleanFlash(board) != 0) continue;  // a failed clean uses the attempt up
    KVT_IMAGE_TRACE("\n[UpdateGlenvoeFirmware] Retry StartAbsDownload2Mb()...\n\n");
    status = StartAbsDownload2Mb(board, fileKind, file, imageFormat, &list, clearFlag);
  }
  return status;
}

// The accepted id bytes of the functional firmware of an image linked for
// an address, by family (families not listed are not checked).
bool LinkedImageAccepted(uint32_t family, uint8_t idByte, bool* listed) {
  static const struct {
    uint32_t family;
    uint8_t ids[4];
  } kRows[] = {{0x1AE5, {0x01, 0x02, 0x09, 0x80}}, {0xF700, {0x11, 0x12, 0x90, 0x90}},
               {0xF800, {0x21, 0x22, 0x23, 0xA0}}, {0xF802, {0x21, 0x22, 0x23, 0xA0}},
               {0xF085, {0xB0, 0xB0, 0xB0, 0xB0}}, {0xF900, {0x41, 0x42, 0x43, 0xC0}},
               {0xF095, {0xD0, 0xD0, 0xD0, 0xD0}}};
  *listed = false;
  for (const auto& r : kRows) {
    if (r.family != family) continue;
    *listed = true;
    for (uint8_t id : r.ids)
      if (id == idByte) return true;
  }
  return false;
}

bool LaterF800Firmware(uint32_t word) { return ((word >> 12) & 0xF) > 2 && (word & 0x800) != 0; }

uint32_t CheckLegacyImage(uint32_t board, uint32_t family, std::FILE* file, const AifHeader& h) {
  uint32_t header[32], record[kvtaccess::kWakeupWords] = {};
  if (h.imagebase != 0) {
    const uint32_t found = GetWakeupParmsFromImage(board, file, header, record);
    if (found > 1) return found;
    bool listed = false;
    if (!LinkedImageAccepted(family, static_cast<uint8_t>(record[0] >> 16), &listed) && listed) return kImageIncompatible;
    if (family == 0xF800 && LaterF800Firmware(record[0])) return kImageNewerRevision;
    return 0;
  }
  static const uint32_t kSameFamily[] = {0xF300, 0x1AE5, 0xF700, 0xF800, 0xF900, 0xF085, 0xF095};
  bool checked = family == 0xF802;
  for (uint32_t f : kSameFamily) checked = checked || f == family;
  if (!checked) return 0;
  const uint32_t imageFamily = ReadImageFamily(file, nullptr);
  if (imageFamily == kImageFileError) return kImageFileError;
  if (imageFamily != (family == 0xF802 ? 0xF800 : family)) return kImageIncompatible;
  if (family == 0xF800) {
    std::rewind(file);
    const uint32_t found = GetWakeupParmsFromImage(board, file, header, record);
    if (found > 1) return found;
    if (found == 1 && LaterF800Firmware(record[0])) return kImageNewerRevision;
  }
  return 0;
}

}  // namespace

uint32_t BoardFamily(uint32_t board) { return static_cast<uint32_t>(core::GetBoardFamily(static_cast<int32_t>(board))); }

bool BoardFeatureOn(uint32_t board, uint32_t tag) {
  uint8_t wwn[8] = {};
  if (core::KvtGetWwpn(static_cast<int32_t>(board), wwn) != 0) return false;
  uint32_t value = 0;
  return core::_IntGetHBAFeature(wwn, tag, &value) == 0 && value == 1;
}

std::string AdapterVpdProgTypes(uint32_t board) {
  constexpr uint32_t kRecordBytes = 616, kTextAt = 340, kTextBytes = 256;
  std::vector<uint8_t> record(kRecordBytes, 0);
  if (kvtaccess::GetMiniportAdapterInfo(kvtaccess::MiniportHandle(board), record.data(), kRecordBytes) != 0) return {};
  const char* text = reinterpret_cast<const char*>(record.data() + kTextAt);
  return std::string(text, strnlen(text, kTextBytes));
}

uint32_t StartRelativeDownload(uint32_t board, std::FILE* file, uint32_t* wakeup, bool embedded, ProgramList* list,
                               bool write, uint8_t* clearFlag) {
  const long start = std::ftell(file);
  PrgHeader h{};
  if (uint32_t s = ReadPRGImageHeader(file, &h); s != 0) return s;
  if (ComputeImageChecksum(&h.word[1], &h.word[11]) != 0) return kImageBadChecksum;
  // A program shorter than its header would be walked again for ever.
  if (h.word[0] < kPrgHeaderBytes) return kImageFileEnded;
  const uint32_t family = BoardFamily(board);
  if (family == kFamilyNoPrograms) return kImageIncompatible;
  const uint8_t oem = BoardFeatureOn(board, kFeatureTarvikVextra) ? kOemFlag : 0;

  const std::string vpd = AdapterVpdProgTypes(board);
  const bool vpdMatch = !vpd.empty() && FindIdInCompatList(vpd.c_str(), h.type(), h.id()) == 0;
  if (vpdMatch)
    KVT_IMAGE_TRACE("[StartRelativeDownload] fVPDProgTypeMatch = %d. Use eVPD (board:%d, ProgType:0x%x, ID:0x%x)\n", 1,
                    board, h.type(), h.id());
  if (!vpd.empty() && !vpdMatch && oem == 0 && h.type() != kProgTest) {
    KVT_IMAGE_TRACE("[StartRelativeDownload] eVPD_EXIST_NO_MATCH. (board:%d, ProgType:0x%x, ID:0x%x). Tarvik_Vextra: "
                    "FALSE. Returning as Incompatible...\n", board, h.type(), h.id());
    return kImageIncompatible;
  }
  if (!vpdMatch) {
    KVT_IMAGE_TRACE("[StartRelativeDownload] fVPDProgTypeMatch = %d. Tarvik_Vextra = %d. Use old way (board:%d, Dev Id: "
                    "0x%x, Type: 0x%x, Id: 0x%x)\n", 0, oem, board, family, h.type(), h.id());
    if (uint32_t s = CheckProgramByFamily(family, h, oem); s != 0) return s;
  }
  // The whole program must check before its key is set: the adapter keeps
  // a key it was moved to even when the program is then refused.
  if (write) {
    if (std::fseek(file, start, SEEK_SET) != 0) return kImageFileError;
    if (const uint32_t sum = ValidateFileChecksum(file, h.word[0] / 4 - 1); sum != 0) {
      KVT_IMAGE_TRACE("[StartRelativeDownload] Failed in ValidateFileChecksum. cksum: 0x%x\n", sum);
      return kImageBadChecksum;
    }
    if (std::fseek(file, start + static_cast<long>(kPrgHeaderBytes), SEEK_SET) != 0) return kImageFileError;
  }
  if (family == kFamilySigned) {
    if (h.type() == kProgBootBios) {
      KVT_IMAGE_TRACE("[StartRelativeDownload] Quorin or Drubel Boot BIOS prg. Calling validation routine\n");
      if (uint32_t s = ValidateQuorinOrDrubelBootProgId(file, family); s != 0) return s;
    } else if (uint32_t s = AuthenticatePRG(board, file, &h, clearFlag); s != 0) {
      KVT_IMAGE_TRACE("[StartRelativeDownload] PRG: ERROR_IMAGE_NOT_DIGITALLY_SIGNED.(Type: 0x%x, ID: 0x%x). Returning "
                      "Incorrect FW Sig...\n", h.type(), h.id());
      return s;
    }
  }
  if (write) {
    KVT_IMAGE_TRACE("[StartRelativeDownload] DONE verifying Prog Type and Id\n");
    WaitAdapterReady(board);
    KVT_IMAGE_TRACE("\n[StartRelativeDownload] *** CALLING ERASE_FLASH...\n");
    if (uint32_t s = EraseForProgram(board, h); s != 0) {
      std::fseek(file, start, SEEK_SET);
      return s;
    }
    KVT_IMAGE_TRACE("[StartRelativeDownload] *** DONE ERASE_FLASH (board:0x%x)...\n", board);
    if (std::fseek(file, start, SEEK_SET) != 0) return kImageFileError;
    if (uint32_t s = ProgramBlocks(board, file, h.word[0], embedded); s != 0) return s;
  }
  if (!embedded) {
    const uint32_t s = UpdateWakeupParms(board, &h.word[1]);
    return s == kDownloadNoWakeupSlot ? 0 : s;
  }
  if (wakeup != nullptr) UpdateTempWakeupParms(board, &h.word[1], wakeup);
  if (list != nullptr && list->count < kProgramListRoom) {
    list->ids[list->count][0] = h.word[1];
    list->ids[list->count][1] = h.word[2];
    ++list->count;
  }
  return 0;
}

uint32_t DownloadAbsImageByAddress(uint32_t board, std::FILE* file, int imageFormat) {
  const uint32_t family = BoardFamily(board);
  const uint32_t base = family == 0xF980 || family == 0xF098 ? 0x40000 : 0x20000;
  AifHeader h{};
  if (ReadAifHeader(file, &h) != 0) return kImageFileError;
  const uint64_t body = uint64_t(h.rosize) + h.rwsize;
  const uint64_t total = body + kAreaHeaderBytes + (imageFormat == 1 ? 4 : 0);
  if (h.imagebase != 0 && h.imagebase != base) return kDownloadLinkedElsewhere;
  if (total > 0x7FFFFFFF || std::fseek(file, static_cast<long>(total - 1), SEEK_SET) != 0) return kImageFileError;
  if (std::fgetc(file) == EOF) return kImageFileEnded;
  std::rewind(file);
  if (uint32_t s = CheckLegacyImage(board, family, file, h); s != 0) return s;
  std::rewind(file);
  uint32_t header[32], record[kvtaccess::kWakeupWords] = {};
  const uint32_t found = GetWakeupParmsFromImage(board, file, header, record);
  if (found > 1) return found;
  std::rewind(file);
  if (imageFormat == 1 && ValidateFileChecksum(file, static_cast<uint32_t>(total / 4 - 1)) != 0) return kImageBadChecksum;
  std::rewind(file);
  if (std::fseek(file, kAreaHeaderBytes, SEEK_SET) != 0) return kImageFileError;
  WaitAdapterReady(board);
  const uint32_t from = h.imagebase;
  const uint64_t to = from == 0x20000 ? from + 0x50000ull : from == 0x40000 ? from + 0x140000ull : from + body;
  for (uint64_t at = from; at < to; at += kEraseStep) {
    FlashMailbox mb(kMbxLoadByAddress);
    mb.setWord(1, kFlagMethod | kFlagUpdateFlash | kFlagErase);
    mb.setWord(2, static_cast<uint32_t>(at));
    mb.setWord(3, kEraseStep);
    mb.setWord(4, 0);
    if (int s = mb.send(board, 24, 24); s != 0) return static_cast<uint32_t>(s);
  }
  plat::dev::RequestBatch blocks;  // as for a program's blocks
  DataMailboxes run(board, kMbxLoadByAddress);
  BlockReader data(file, body);
  for (uint64_t done = 0; done < body;) {
    const uint32_t n = body - done < kBlockBytes ? static_cast<uint32_t>(body - done) : kBlockBytes;
    const uint8_t* block = data.Next(n);
    if (block == nullptr) return kImageFileError;
    const uint32_t flags = kFlagMethod | kFlagUpdateFlash | (done + n == body ? kFlagLoadComplete : 0);
    if (int s = run.Send(flags, static_cast<uint32_t>(from + done), block, n); s != 0) return static_cast<uint32_t>(s);
    done += n;
  }
  return found == 1 ? UpdateAbsWakeupParms(board, record) : 0;
}

uint32_t DownloadCNAFirmware(uint32_t board, const char* path) {
  uint32_t adapterTag = 0, portTag = 0;
  if (uint32_t s = core::KvtGetCNAPortDiscoConfigTagsByBoardNum(static_cast<int32_t>(board), &adapterTag, &portTag);
      s != 0) {
    KVT_IMAGE_TRACE("\n[DownloadCNAFirmware] KvtGetCNAPortDiscoConfigTagsByBoardNum failed: %d\n", s);
    return s;
  }
  uint16_t device = 0, vendor = 0, subDevice = 0, subVendor = 0;
  uint8_t revision = 0, headerFlag = 0;
  if (int32_t s = kvtaccess::GetPciIds(board, &device, &vendor, &subDevice, &subVendor, &revision, &headerFlag); s != 0) {
    KVT_IMAGE_TRACE("\n[DownloadCNAFirmware] KvtGetPciIds failed: %d\n", s);
    return static_cast<uint32_t>(s);
  }
  CnaImageRequest request;
  request.tag = adapterTag;
  request.path = path;
  request.deviceId = device;
  request.vendorId = vendor;
  request.subDeviceId = subDevice;
  request.subVendorId = subVendor;
  request.hwRevisionId = revision;
  // The file is checked against the adapter before it is flashed.
  const uint32_t s = DownloadCNAImage(&request, true);
  if (s == 247) KVT_IMAGE_TRACE("\n[DownloadCNAFirmware] DownloadCNAImage succeeded: %d\n", s);
  else if (s != 0) KVT_IMAGE_TRACE("\n[DownloadCNAFirmware] DownloadCNAImage failed: %d\n", s);
  return s;
}

uint32_t UpdateGlenvoeFirmware(uint32_t board, const char* path) {
  const int32_t b = static_cast<int32_t>(board);
  const bool cnaFunction = kvtaccess::IsCnaBoard(b) != 0;
  const bool chipConverged = kvtaccess::IsFc16GbChipConvergedBoard(b) != 0;
  const bool chipFcoe = kvtaccess::IsFc16GbChipFcoeBoard(b) != 0;
  const bool flashObjects = kvtaccess::IsFc16Or32GbBoard(b) != 0;
  const size_t length = path != nullptr ? std::strlen(path) : 0;
  if (length < 4 || length > 255) {
    KVT_IMAGE_TRACE("\n[UpdateGlenvoeFirmware] OPEN_FILE_ERROR#1. filename: %s\n", path != nullptr ? path : "");
    return kDownloadOpenFailed;
  }
  const uint32_t kind = FileKindFromName(path);
  if (kind == kFileKindGrp && (flashObjects || (chipFcoe && core::IsBoardClaimedByCna(b) == 0))) {
    // A group file goes to "/prg" only with the image header its adapter takes.
    const uint32_t header =
        BoardFeatureOn(board, kFeatureKorsitG6) ? CheckImageHeaderTypeThree(path) : CheckImageHeaderTypeOne(path);
    if (header != 0) return header;
    return kvtaccess::FFS_DownloadFirmware(board, path);
  }
  if (cnaFunction && ((kind == kFileKindUfi && !chipConverged) || (kind == kFileKindGrp && chipConverged)))
    return DownloadCNAFirmware(board, path);

  ImageFile file = OpenImageFile(path);
  if (!file) {
    KVT_IMAGE_TRACE("\n[UpdateGlenvoeFirmware] OPEN_FILE_ERROR#2. filename: %s\n", path);
    return kDownloadOpenFailed;
  }
  const int imageFormat = ImageFormatFromName(path);
  uint32_t first = 0;
  if (ReadImageWords(file.get(), &first, 1) != 0) return kImageFileError;
  std::rewind(file.get());
  uint8_t clearFlag = 0;
  uint32_t status = 0;
  if (first != kNopImageType)
    status = DownloadProgramFile(board, file.get(), &clearFlag);
  else if (core::CheckExpRomFamily(BoardFamily(board)) != 0)
    status = DownloadAbsImageByAddress(board, file.get(), imageFormat);
  else
    status = DownloadAbsFile(board, static_cast<int>(kind), file.get(), imageFormat, &clearFlag);
  // A key record asked for the adapter's security data to be cleared once
  // the download is done; a zeroize that fails is the download's failure.
  if (status == 0 && clearFlag != 0) return ZeroizeSecurityData(board);
  return MapDownloadStatus(status);
}

}  // namespace maint
