#include "verify/AifWalk.h"

#include <bit>
#include <cstdio>

#include "verify/CompatList.h"
#include "verify/FamilyRules.h"
#include "verify/ImageKeys.h"
#include "verify/ImageTrace.h"

namespace maint {
namespace {

constexpr uint32_t kF180 = 0xF180;

bool Listed(const char* vpd, uint8_t type, uint8_t id) {
  return vpd != nullptr && vpd[0] != '\0' && FindIdInCompatList(vpd, type, id) == 0;
}
// 0 without a VPD list, 2 with one that does not name the image, 1 named.
uint8_t VpdAnswer(const char* vpd, uint8_t type, uint8_t id) {
  if (vpd == nullptr || vpd[0] == '\0') return 0;
  return Listed(vpd, type, id) ? 1 : 2;
}

// The signed family's AWC areas carry their key record: its id must be a
// known key's, and the record must ask for the adapter's security data to
// be cleared.
uint32_t CheckAwcKey(std::FILE* file, const AifHeader& area) {
  uint8_t flag = 0;
  if (CheckAwcKekId(file, &area, &flag) == 0) return kImageOk;
  KVT_IMAGE_TRACE("[CheckAbsImageFile] AWC: ERROR_IMAGE_NOT_DIGITALLY_SIGNED.(AVersion: 0x%x). Returning "
                  "Incorrect FW Sig...\n",
                  area.AVersion);
  return kImageNotSigned;
}

uint32_t CheckAwcArea(uint32_t family, std::FILE* file, const AifHeader& area, const char* vpd, uint8_t* fVerified) {
  const long saved = std::ftell(file);
  // The id word is the area's own: at its offset 624, inside its content
  // (an area further on must not borrow the first one's).
  const long areaStart = saved - static_cast<long>(kAreaHeaderBytes);
  if (uint64_t(area.rosize) + kAreaHeaderBytes < kAwcIdWordOffset + 4) {
    KVT_IMAGE_TRACE("[CheckAbsImageFile] AWC: rosize 0x%x holds no image id\n", area.rosize);
    *fVerified = 0;
    return kImageIncompatible;
  }
  uint8_t id = 0;
  if (std::fseek(file, areaStart + static_cast<long>(kAwcIdWordOffset), SEEK_SET) == 0) {
    uint8_t bytes[4] = {};
    if (std::fread(bytes, 1, 4, file) == 4) id = static_cast<uint8_t>(BigEndianWord(bytes) >> 16);
  }
  const uint8_t oem = *fVerified;
  *fVerified = 0;
  if (Listed(vpd, 0xFF, id)) {
    *fVerified = 1;
    KVT_IMAGE_TRACE("[CheckAbsImageFile] AWC. eVPD. TFF match\n");
    // The list names the image, it does not sign it.
    if (family != kF180) return kImageOk;
    std::clearerr(file);
    if (std::fseek(file, saved, SEEK_SET) != 0) return kImageFileError;
    return CheckAwcKey(file, area);
  }
  std::clearerr(file);
  if (std::fseek(file, saved, SEEK_SET) != 0) {
    KVT_IMAGE_TRACE("[CheckAbsImageFile] fseek(fptr, saved_file_pos, SEEK_SET) failed\n");
    return kImageFileError;
  }
  uint8_t idByte = 0;
  const uint32_t imageFamily = ReadImageFamily(file, &idByte, areaStart);
  std::clearerr(file);
  if (std::fseek(file, saved, SEEK_SET) != 0) {
    KVT_IMAGE_TRACE("[CheckAbsImageFile] fseek(fptr, saved_file_pos, SEEK_SET) failed (2)\n");
    return kImageFileError;
  }
  KVT_IMAGE_TRACE("[CheckAbsImageFile] AWC. No eVPD. Use old way. (familyId=0x%x, ImageType=0x%x, ImageId=0x%x)\n",
                  family, imageFamily, idByte);
  if (uint32_t r = CheckAWC(family, imageFamily, idByte, oem); r != 0) return r;
  return family == kF180 ? CheckAwcKey(file, area) : kImageOk;
}

// The program rule of a program type, or null for types without one.
using ProgramRuleFn = uint32_t (*)(uint32_t, const uint32_t*, uint8_t);
// The family rule of a program type and the trace that says it is used.
struct ProgramRule {
  ProgramRuleFn check;
  const char* trace;  // the type and id bytes follow
};
ProgramRule RuleOfType(uint8_t type) {
  switch (type) {
    case kProgFuncFw:
      return {CheckFuncFwPrg, "[CheckAbsImageFile] DWC: Verifying PRG...Func FW. No eVPD (Type: 0x%x, ID: 0x%x) . Use old way\n"};
    case kProgBootBios:
      return {CheckBootBiosPrg,
              "[CheckAbsImageFile] DWC: Verifying PRG...Boot Bios. No eVPD. (Type: 0x%x, ID: 0x%x) . Use old way\n"};
    case kProgSli1:
      return {CheckSli1Prg, "[CheckAbsImageFile] DWC: Verifying PRG...SLI-1. No eVPD (Type: 0x%x, ID: 0x%x) . Use old way\n"};
    case kProgSli2:
      return {CheckSli2Prg, "[CheckAbsImageFile] DWC: Verifying PRG...SLI-2. No eVPD (Type: 0x%x, ID: 0x%x) . Use old way\n"};
    case kProgSli3:
      return {CheckSli3Prg,
              "[CheckAbsImageFile] DWC: Verifying PRG...SLI-3. No eVPD. (Type: 0x%x, ID: 0x%x) . Use old way\n"};
    default: return {nullptr, nullptr};
  }
}

// The programs of a DWC area, from the file position to the area's end.
uint32_t WalkDwcPrograms(uint32_t family, std::FILE* file, uint64_t areaEnd, const char* vpd, uint8_t oem,
                         uint8_t* fVerified) {
  const long start = std::ftell(file);
  uint64_t at = static_cast<uint64_t>(start);
  while (at < areaEnd) {
    if (areaEnd - at < kPrgHeaderBytes) return kImageFileEnded;  // a header cut by the area's end
    uint8_t raw[kPrgHeaderBytes];
    const size_t got = std::fread(raw, 1, sizeof raw, file);
    if (got < sizeof raw) break;  // the file ends
    if (BigEndianWord(raw + 12) == kAreaBwc) break;  // the next area's header
    PrgHeader header{};
    bool shifted = false;
    if (BigEndianWord(raw) >= 0xFF000000u) {
      // The program starts one word later; its last header word is not read.
      shifted = true;
      at += 4;
      for (int i = 0; i < 11; ++i) header.word[i] = BigEndianWord(raw + 4 + 4 * i);
    } else {
      for (int i = 0; i < 12; ++i) header.word[i] = BigEndianWord(raw + 4 * i);
    }
    const uint32_t size = header.word[0];
    if (size < kPrgHeaderBytes || at + size > areaEnd) return kImageFileEnded;
    const uint8_t t = header.type(), i = header.id();
    *fVerified = VpdAnswer(vpd, t, i);
    if (*fVerified != 0)
      KVT_IMAGE_TRACE("[CheckAbsImageFile] DWC: Verifying PRG...Type: 0x%x, ID: 0x%x. Use eVPD\n", t, i);
    if (oem == 0 && *fVerified == 2 && t != 0) {
      KVT_IMAGE_TRACE("[CheckAbsImageFile] DWC: eVPD_EXIST_NO_MATCH.(Type: 0x%x, ID: 0x%x). Returning as "
                      "Incompatible...\n",
                      t, i);
      return kImageIncompatible;
    }
    const bool oldWay = *fVerified == 0 || (*fVerified == 2 && oem != 0);
    // SLI-1 overlays are tested only without a VPD list.
    const bool runRule = t == kProgSli1 ? *fVerified == 0 : oldWay;
    if (const ProgramRule rule = RuleOfType(t); rule.check != nullptr && runRule) {
      KVT_IMAGE_TRACE(rule.trace, t, i);
      if (uint32_t r = rule.check(family, &header.word[1], oem); r != 0) return r;
    }
    if (family == kF180) {
      uint8_t flag = 0;
      if (CheckPrgKekId(file, &header, &flag, shifted ? 1 : 0) != 0) {
        KVT_IMAGE_TRACE("[CheckAbsImageFile] DWC: ERROR_IMAGE_NOT_DIGITALLY_SIGNED.(Type: 0x%x, ID: 0x%x). Returning "
                        "Incorrect FW Sig...\n",
                        t, i);
        return kImageNotSigned;
      }
      if (HasZeroRevisionNibble(&header.word[1])) return kImageIncompatible;
    }
    at += size;
    if (std::fseek(file, static_cast<long>(at), SEEK_SET) != 0) break;
  }
  std::clearerr(file);
  return std::fseek(file, start, SEEK_SET) == 0 ? kImageOk : 1;
}

uint32_t CheckDwcArea(uint32_t family, std::FILE* file, const AifHeader& area, const char* vpd, uint8_t* fVerified) {
  const uint8_t t = static_cast<uint8_t>(area.AVersion >> 24), i = static_cast<uint8_t>(area.AVersion >> 16);
  const uint8_t oem = *fVerified;
  *fVerified = VpdAnswer(vpd, t, i);
  if (*fVerified != 0)
    KVT_IMAGE_TRACE("[CheckAbsImageFile] DWC: *fVerified = %d. Use eVPD way (Type: 0x%x, ID: 0x%x)\n", *fVerified, t, i);
  if (oem == 0 && *fVerified == 2 && t != 0) {
    KVT_IMAGE_TRACE("[CheckAbsImageFile] DWC: eVPD_EXIST_NO_MATCH.(Type: 0x%x, ID: 0x%x). Returning as "
                    "Incompatible...\n",
                    t, i);
    return kImageIncompatible;
  }
  if ((*fVerified == 0 || (*fVerified == 2 && oem != 0)) && t == kProgSli2) {
    KVT_IMAGE_TRACE("[CheckAbsImageFile] DWC: *fVerified = %d. Use old way (Type: 0x%x, ID: 0x%x)\n", *fVerified, t, i);
    if (uint32_t r = CheckDWCImageType(family, i, oem); r != 0) return r;
  }
  const uint64_t areaEnd = static_cast<uint64_t>(std::ftell(file)) + area.rosize;
  return WalkDwcPrograms(family, file, areaEnd, vpd, oem, fVerified);
}

uint32_t CheckBootOrFwcArea(uint32_t family, std::FILE* file, const AifHeader& area, const char* vpd,
                            uint8_t* fVerified, bool fwc) {
  const uint8_t t = static_cast<uint8_t>(area.AVersion >> 24), i = static_cast<uint8_t>(area.AVersion >> 16);
  *fVerified = VpdAnswer(vpd, t, i);
  if (*fVerified != 0) {
    if (fwc)
      KVT_IMAGE_TRACE("[CheckAbsImageFile] FWC: *fVerified = %d. Use eVPD way\n", *fVerified);
    else
      KVT_IMAGE_TRACE("[CheckAbsImageFile] BWC: *fVerified = %d. Use eVPD way\n", *fVerified);
  }
  if (*fVerified == 2) {
    // An OEM variant gets no exception for these areas.
    if (fwc)
      KVT_IMAGE_TRACE("[CheckAbsImageFile] FWC: eVPD_EXIST_NO_MATCH.(Type: 0x%x, ID: 0x%x). Returning as Incompatible...\n",
                      t, i);
    else
      KVT_IMAGE_TRACE("[CheckAbsImageFile] BWC: eVPD_EXIST_NO_MATCH.(Type: 0x%x, ID: 0x%x). Returning as Incompatible...\n",
                      t, i);
    return kImageIncompatible;
  }
  if (!fwc) {
    if (*fVerified == 1) return kImageOk;
    KVT_IMAGE_TRACE("[CheckAbsImageFile] BWC: *fVerified = %d. Use old way\n", *fVerified);
    return CheckBWCImageType(family, i);
  }
  if (*fVerified == 0) {
    KVT_IMAGE_TRACE("[CheckAbsImageFile] FWC: *fVerified = %d. Use old way\n", *fVerified);
    if (uint32_t r = CheckFWCImageType(family, i); r != 0) return r;
  }
  if (family == kF180) {
    uint8_t flag = 0;
    if (CheckFwcKekId(file, &flag, area.rosize) != 0) {
      KVT_IMAGE_TRACE("[CheckAbsImageFile] FWC: ERROR_IMAGE_NOT_DIGITALLY_SIGNED.(AVersion: 0x%x). Returning "
                      "Incorrect FW Sig...\n",
                      area.AVersion);
      return kImageNotSigned;
    }
  }
  return kImageOk;
}

void PrintAreaHeader(const AifHeader& h) {
  if (!core::LogOn(core::kLogFirmware)) return;
  std::printf(std::endian::native == std::endian::little ? "gHostEndian: LITTLE_ENDIAN_HOST\n"
                                                           : "gHostEndian: BIG_ENDIAN_HOST\n");
  std::printf("Aif_header: \n");
  std::printf("compress_br: 0x%x\nreloc_br: 0x%x\nzinit_br: 0x%x\nentry_br: 0x%x\nArea_ID (exit_swi): 0x%x\n",
              h.compress_br, h.reloc_br, h.zinit_br, h.entry_br, h.Area_ID);
  std::printf("rosize: 0x%x\nrwsize: 0x%x\ndbgsize: 0x%x\nzinitsize: 0x%x\ndbgtype: 0x%x\nimagebase: 0x%x\n", h.rosize,
              h.rwsize, h.dbgsize, h.zinitsize, h.dbgtype, h.imagebase);
  std::printf("Area_Size: 0x%x (%dKB)\naddress_mode: 0x%x\ndata_base: 0x%x\nAVersion: 0x%x\n\n", h.Area_Size,
              h.Area_Size / 1024, h.address_mode, h.data_base, h.AVersion);
}

}  // namespace

uint32_t CheckAbsImageFile(uint32_t family, std::FILE* file, const AifHeader& area, const char* vpd,
                           uint8_t* fVerified) {
  switch (area.zinit_br) {
    case kAreaAwc: return CheckAwcArea(family, file, area, vpd, fVerified);
    case kAreaDwc: return CheckDwcArea(family, file, area, vpd, fVerified);
    case kAreaBwc: return CheckBootOrFwcArea(family, file, area, vpd, fVerified, false);
    case kAreaFwc: return CheckBootOrFwcArea(family, file, area, vpd, fVerified, true);
    default:
      KVT_IMAGE_TRACE("[CheckAbsImageFile] fileType=0x%x\n", area.zinit_br);
      return kImageIncompatible;
  }
}

uint32_t CheckMirrendalImageFile(uint32_t family, int extKind, std::FILE* file, int imageFormat, uint32_t* combined,
                                 const char* vpd, uint8_t* fVerified) {
  const uint8_t oem = *fVerified;
  const bool all = extKind == kExtAll;
  if (all) {
    KVT_IMAGE_TRACE("\n[CheckMirrendalImageFile] extType=ALLext, familyid=0x%x\n", family);
    *combined = 1;
    std::rewind(file);
  }
  const long start = std::ftell(file);
  if (start < 0 || std::fseek(file, 0, SEEK_END) != 0) return kImageFileError;
  const long length = std::ftell(file);
  if (length < 0 || std::fseek(file, start, SEEK_SET) != 0) return kImageFileError;
  uint64_t offset = static_cast<uint64_t>(start);
  AifHeader header{};
  // Every area the file holds is checked, whatever its name says: the
  // download writes them all. A one-area name only spares its first
  // header the area-marker test.
  for (bool first = true;; first = false) {
    const uint32_t read = ReadAifHeader(file, &header);
    if (read == kImageFileError) {
      KVT_IMAGE_TRACE("[CheckMirrendalImageFile] fread return 0 AND feof return 0 (NOT End-of-file)\n");
      return kImageFileError;
    }
    if (all) PrintAreaHeader(header);
    if (header.compress_br != kNopImageType && !(first && !all)) {
      // The trailing checksum word (or the file's end) follows the last area.
      KVT_IMAGE_TRACE("[CheckMirrendalImageFile] Aif_header.compress_br != NOP_IMAGE_TYPE (compress_br=0x%08x)\n",
                      header.compress_br);
      // Nothing after the walk reads this header: the areas judged stand.
      KVT_IMAGE_TRACE("[CheckMirrendalImageFile] Restoring Aif_header to the Last-Known-Good one\n");
      break;
    }
    // A header cut by the file's end, or an area running past it, is no
    // area to judge: its rest was never seen.
    const uint64_t span = AreaSpan(header, imageFormat);
    if (read == kImageFileEnded || offset + span > static_cast<uint64_t>(length)) {
      if (!all) std::fputs("End Of File\n", stdout);
      return kImageFileEnded;
    }
    offset += span;
    KVT_IMAGE_TRACE("[CheckMirrendalImageFile] accuFileSize: 0x%llx\n\n", static_cast<unsigned long long>(offset));
    if (all && header.zinit_br == kAreaBwc) *combined = 2;
    *fVerified = oem;
    if (uint32_t r = CheckAbsImageFile(family, file, header, vpd, fVerified); r != 0) {
      KVT_IMAGE_TRACE("[CheckMirrendalImageFile] CheckAbsImageFile returns %d\n", r);
      return r;
    }
    KVT_IMAGE_TRACE("[CheckMirrendalImageFile] CheckAbsImageFile returns OK!!!\n");
    std::clearerr(file);
    if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) {
      KVT_IMAGE_TRACE("[CheckMirrendalImageFile] fseek(fptr, accuFileSize, SEEK_SET) failed\n");
      return kImageFileError;
    }
    if (offset >= static_cast<uint64_t>(length)) {
      KVT_IMAGE_TRACE("[CheckMirrendalImageFile] feof(fptr) detected at the end of while loop!!!\n");
      break;
    }
  }
  if (all && imageFormat == 1) {
    std::clearerr(file);
    std::rewind(file);
    if (ValidateFileChecksum(file, static_cast<uint32_t>(offset / 4)) != 0) return kImageBadChecksum;
  }
  return kImageOk;
}

}  // namespace maint
