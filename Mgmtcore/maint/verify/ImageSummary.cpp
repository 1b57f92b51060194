#include "verify/ImageSummary.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "core/MaintServices.h"
#include "verify/AifWalk.h"
#include "verify/CompatList.h"
#include "verify/FamilyRules.h"
#include "verify/ImageFormat.h"
#include "verify/ImageKeys.h"
#include "verify/ImageTrace.h"

namespace maint {
namespace {

bool HasVpdList(const char* vpd) { return vpd != nullptr && vpd[0] != '\0'; }

// The file's length; the position is kept (0 when it cannot be told).
uint64_t FileLength(std::FILE* file) {
  const long at = std::ftell(file);
  if (at < 0 || std::fseek(file, 0, SEEK_END) != 0) return 0;
  const long end = std::ftell(file);
  std::fseek(file, at, SEEK_SET);
  return end < 0 ? 0 : static_cast<uint64_t>(end);
}

void SetSubtype(Sra* sra, uint32_t subtype) { sra->word[0] = subtype << 16 | (sra->word[0] & 0xFF00) | 1; }
void SetProgtype(Sra* sra, uint32_t progtype) { sra->word[0] = (sra->word[0] & 0xFFFF00FF) | progtype << 8; }
void SetHbaType(Sra* sra, uint32_t code) { sra->word[1] = code << 8; }

struct ProgramKindRow {
  uint8_t type;
  ListKind kind;
  uint8_t progtype;
  const char* trace;
};
constexpr ProgramKindRow kProgramKinds[] = {
    {kProgFuncFw, ListKind::kFuncFw, 1, "[VerifyPrg] FUNC_FW. AdapterFamily=0x%x\n"},
    {kProgBootBios, ListKind::kBootBios, 2, "[VerifyPrg] BOOT BIOS. AdapterFamily=0x%x\n"},
    {kProgSli1, ListKind::kSli1, 4, "[VerifyPrg] SLI1_OVERLAY. AdapterFamily=0x%x\n"},
    {kProgSli2, ListKind::kSli2, 8, "[VerifyPrg] SLI2_OVERLAY. AdapterFamily=0x%x\n"},
    {kProgSli3, ListKind::kSli3, 16, "[VerifyPrg] SLI3_OVERLAY. AdapterFamily=0x%x\n"},
};

// The single SLI-2 overlay id of 0xF185 (which has no list of its own).
constexpr uint8_t kF185Sli2List[] = {1, 0x39};

// The list a program file is tested against: the family rule's, with the
// program verification's own differences.
IdList ProgramFileList(uint32_t family, ListKind kind, bool oem) {
  switch (family) {
    case 0xF185:
      if (kind == ListKind::kSli2) return kF185Sli2List;
      if (kind == ListKind::kSli3) return nullptr;
      return FamilyIdList(0xF085, kind, oem);
    case 0xF912: return kind == ListKind::kSli3 ? nullptr : FamilyIdList(0xF095, kind, oem);
    case 0xF802:
      if (kind == ListKind::kSli2) return FamilyIdList(0xF800, kind, oem);
      break;
  }
  return FamilyIdList(family, kind, oem);
}

// The type code a program file writes: the family's, except where a
// family's programs carry another family's code.
uint32_t ProgramFileTypeCode(uint32_t family, uint8_t type) {
  if (family == 0xFC00) return type == kProgBootBios ? 28 : 15;
  if (family == 0xF98D && type == kProgBootBios) return 13;
  if (family == 0xF185 && type == kProgSli2) return 5;
  return FamilyTypeCode(family);
}


// Acceptance rows: a family takes an image whose records name its type
// code, as a plain area of one of the subtypes or as a program of one of
// the program types; a few take some program types under another code.
struct AcceptRow {
  std::initializer_list<uint16_t> families;
  uint8_t code;
  std::initializer_list<uint8_t> subtypes;
  std::initializer_list<uint8_t> progtypes;
  uint8_t otherCode;
  std::initializer_list<uint8_t> otherProgtypes;
};
const AcceptRow kAcceptance[] = {
    {{0x1AE5}, 1, {1, 2}, {1, 2, 4, 8}, 0, {}},
    {{0xF700}, 3, {1, 2}, {1, 2, 4, 8}, 0, {}},
    {{0xF800, 0xF802}, 4, {1, 2}, {1, 2, 4, 8}, 0, {}},
    {{0xF085}, 6, {1, 2}, {1, 2, 4, 8}, 0, {}},
    {{0xF185}, 6, {1, 2}, {1, 2, 4}, 5, {8}},
    {{0xF900, 0xF902}, 7, {1, 2}, {1, 2, 4, 8}, 0, {}},
    {{0xF095, 0xF295, 0xF912}, 10, {1, 2}, {1, 2, 4, 8}, 0, {}},
    {{0xF098}, 12, {1, 2, 16}, {1, 2, 4, 8}, 0, {}},
    {{0xF980}, 13, {1, 2, 16}, {1, 2, 4, 8}, 0, {}},
    {{0xF98D}, 14, {1, 2, 16}, {1, 4, 8}, 13, {2}},
    {{0xFA00, 0xFA0D}, 15, {1, 2, 16}, {1, 2, 4, 8, 16}, 0, {}},
    {{0xFC00}, 28, {1, 2, 16}, {2}, 15, {1, 4, 8, 16}},
    {{0xF0A5, 0xFDA5}, 17, {1, 2, 16}, {1, 2, 4, 8, 16}, 0, {}},
    {{0xF0A1}, 19, {1, 2, 16}, {1, 2, 4, 8, 16}, 0, {}},
    {{0xFD00}, 20, {1, 2, 16}, {1, 2, 4, 8, 16}, 0, {}},
    {{0xFD0D}, 21, {1, 2, 16}, {1, 2, 4, 8, 16}, 0, {}},
    {{0xF0D5}, 22, {1, 2, 16}, {1, 2, 4, 8, 16}, 0, {}},
    {{0xF0D1}, 23, {1, 2, 16}, {1, 2, 4, 8, 16}, 0, {}},
    {{0xFE0D}, 24, {1, 2, 16}, {1, 2, 4, 8, 16}, 0, {}},
    {{0xFE00}, 25, {1, 2, 16}, {1, 2, 4, 8, 16}, 0, {}},
    {{0xF0E5}, 26, {1, 2, 16}, {1, 2, 4, 8, 16}, 0, {}},
    {{0xF0E1}, 27, {1, 2, 16}, {1, 2, 4, 8, 16}, 0, {}},
    {{0xFC10}, 29, {1, 2, 16}, {1, 2, 4, 8, 16}, 0, {}},
    {{0xFC1D}, 30, {1, 2, 16}, {1, 2, 4, 8, 16}, 0, {}},
    {{0xFC20}, 31, {1, 2, 16}, {1, 2, 4, 8, 16}, 0, {}},
    {{0xFC2D}, 32, {1, 2, 16}, {1, 2, 4, 8, 16}, 0, {}},
    {{0xF0F5, 0xF0F6, 0xF0F7}, 33, {1, 2, 16}, {1, 2, 4, 8, 16}, 0, {}},
    {{0xFD11}, 34, {1, 2, 16}, {1, 2, 4, 8, 16}, 0, {}},
    {{0xFD12}, 35, {1, 2, 16}, {1, 2, 4, 8, 16}, 0, {}},
    {{0xFE11}, 36, {1, 2, 16}, {1, 2, 4, 8, 16}, 0, {}},
    {{0xFE12}, 37, {1, 2, 16}, {1, 2, 4, 8, 16}, 0, {}},
    {{0xFE04}, 38, {1, 2, 16}, {1, 2, 4, 8, 16}, 0, {}},
    {{0xF100, 0xF104, 0xF10A, 0xF111, 0xF112}, 39, {1, 2, 16}, {1, 2, 4, 8, 16}, 0, {}},
    {{0xF015}, 40, {1, 2, 16}, {1, 2, 4, 8, 16}, 0, {}},
    {{0xF011}, 41, {1, 2, 16}, {1, 2, 4, 8, 16}, 0, {}},
    {{0xFC40}, 42, {1, 2, 16}, {1, 2, 4, 8, 16}, 0, {}},
    {{0xF180}, 43, {1, 2, 16, 32}, {1, 2, 4, 8, 16}, 0, {}},
    {{0xFE05}, 44, {1, 2, 16}, {1, 2, 4, 8, 16}, 0, {}},
    {{0xFED5}, 45, {1, 2, 16}, {1, 2, 4, 8, 16}, 0, {}},
    {{0x338F, 0xF10B}, 46, {1, 2, 16}, {1, 2, 4, 8, 16}, 0, {}},
    {{0xE100, 0xE10A, 0xE10C, 0xE131}, 47, {1, 2, 16}, {1, 2, 16}, 0, {}},
    {{0xFC50}, 48, {1, 2, 16}, {1, 2, 16}, 0, {}},
};

template <class T, class V>
bool Has(std::initializer_list<T> set, V v) {
  return std::find(set.begin(), set.end(), static_cast<T>(v)) != set.end() && v <= 0xFFFF;
}

uint32_t LegacyFamilyCode(uint32_t imageFamily) {
  switch (imageFamily) {
    case 0x1AE5: return 1;
    case 0xF700: return 3;
    case 0xF800: return 4;
    case 0xF900: return 7;
    case 0xF085: return 6;
    case 0xF095: return 10;
    case 0xF980: return 13;
    case 0xF098: return 12;
    default: return 0;
  }
}

uint32_t LegacyFuncFwCode(uint8_t id) {
  struct Row {
    uint8_t code;
    std::initializer_list<uint8_t> ids;
  };
  static const Row kRows[] = {{1, {0x01, 0x02, 0x09, 0x80}}, {3, {0x11, 0x12, 0x90}}, {4, {0x21, 0x22, 0x23, 0xA0}},
                              {7, {0x41, 0x42, 0x43, 0xC0}}, {6, {0xB0}},            {10, {0xD0}},
                              {13, {0x61, 0x63, 0xE0}},      {12, {0x71, 0x72, 0x73, 0xF0}}};
  for (const Row& r : kRows)
    if (Has(r.ids, id)) return r.code;
  return 0;
}

}  // namespace

uint32_t VerifyPrg(std::FILE* file, Sra* sra, uint32_t family, const char* vpd, uint8_t* fVerified) {
  PrgHeader h{};
  if (const uint32_t read = ReadImageWords(file, h.word, 12); read != 0)
    return read == kImageFileEnded ? kStatusShortImage : kStatusReadingResource;
  if (ComputeImageChecksum(&h.word[1], &h.word[11]) != 0) return kStatusBadChecksum;
  // A program the file does not hold whole (or one shorter than its own
  // header) is short, whatever its header says of it.
  if (const uint64_t length = FileLength(file); h.word[0] < kPrgHeaderBytes || h.word[0] > length)
    return kStatusShortImage;
  SetSubtype(sra, kSubtypePrg);
  const uint8_t oem = *fVerified;
  *fVerified = 0;
  const uint8_t type = h.type(), id = h.id();
  // The signed family's programs carry their key (a boot BIOS its option
  // ROM for the adapter's device), whoever names them.
  auto signedFamilyCheck = [&]() -> uint32_t {
    if (family != 0xF180) return kImageOk;
    if (type == kProgBootBios) return ValidateQuorinOrDrubelBootProgId(file, family);
    uint8_t flag = 0;
    if (CheckPrgKekId(file, &h, &flag, 0) == 0) return kImageOk;
    KVT_IMAGE_TRACE("[VerifyPrg] PRG: ERROR_IMAGE_NOT_DIGITALLY_SIGNED.(Type: 0x%x, ID: 0x%x). Returning Incorrect "
                    "FW Sig...\n",
                    type, id);
    return kImageNotSigned;
  };
  if (HasVpdList(vpd)) {
    *fVerified = 2;
    if (FindIdInCompatList(vpd, type, id) == 0) {
      *fVerified = 1;
      KVT_IMAGE_TRACE("[VerifyPrg] *fVerified = %d. Use eVPD way (Type=0x%x, Image_header.id.ID=0x%x)\n", *fVerified,
                      type, id);
      return signedFamilyCheck();
    }
  }
  if (oem == 0 && *fVerified == 2 && type != kProgTest) {
    core::LogPrintf(core::RmLogFile.load(),
                    "[VerifyPrg] eVPD_EXIST_NO_MATCH. (Type=0x%x, Image_header.id.ID=0x%x). Tarvik_Vextra: FALSE. "
                    "Returning as Incompatible... \n",
                    type, id);
    return kImageIncompatible;
  }
  KVT_IMAGE_TRACE("[VerifyPrg] *fVerified = %d. Tarvik_Vextra = %d. Use old way (Type=0x%x, Image_header.id.ID=0x%x)\n",
                  *fVerified, oem, type, id);
  for (const ProgramKindRow& k : kProgramKinds) {
    if (k.type != type) continue;
    SetProgtype(sra, k.progtype);
    KVT_IMAGE_TRACE(k.trace, family);
    const IdList list = ProgramFileList(family, k.kind, oem != 0);
    if (list != nullptr && CheckIdInList(id, list) == 0) SetHbaType(sra, ProgramFileTypeCode(family, type));
  }
  return signedFamilyCheck();
}

uint32_t VerifyMirrendalFile(std::FILE* file, int extKind, int imageFormat, uint32_t family, Sra* sra,
                             const char* vpd, uint8_t* fVerified) {
  uint32_t combined = 0;
  const uint32_t walk = CheckMirrendalImageFile(family, extKind, file, imageFormat, &combined, vpd, fVerified);
  if (walk == kStatusSignatureIncorrect || walk == kImageNotSigned || walk == kStatusKekError) {
    KVT_IMAGE_TRACE("[VerifyMirrendalFile] CheckMirrendalImageFile Signature INCORRECT (status=0x%x, extType=%d)\n",
                    walk, extKind);
    return kStatusSignatureIncorrect;
  }
  if (walk != 0) {
    KVT_IMAGE_TRACE("[VerifyMirrendalFile] CheckMirrendalImageFile INCOMPATIBLE (status=0x%x, extType=%d)\n", walk,
                    extKind);
    return kStatusIncompatibleImage;
  }
  KVT_IMAGE_TRACE("[VerifyMirrendalFile] CheckMirrendalImageFile ok\n");
  // The summary names the kind of the last area.
  std::clearerr(file);
  std::rewind(file);
  AifHeader last{}, header{};
  uint64_t offset = 0;
  for (;;) {
    const uint32_t read = ReadAifHeader(file, &header);
    if (read == kImageFileError) return kStatusIncompatibleImage;
    if (header.compress_br != kNopImageType) {
      if (read != kImageFileEnded || header.compress_br != 0) {
        KVT_IMAGE_TRACE("[VerifyMirrendalFile] Aif_header.compress_br != NOP_IMAGE_TYPE (compress_br=0x%08x)\n",
                        header.compress_br);
        KVT_IMAGE_TRACE("[VerifyMirrendalFile] Restoring Aif_header to the Last-Known-Good one\n");
      }
      break;
    }
    last = header;
    if (read == kImageFileEnded) break;
    offset += AreaSpan(header, imageFormat);
    std::clearerr(file);
    if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) return kStatusIncompatibleImage;
  }
  std::clearerr(file);
  std::rewind(file);
  switch (last.zinit_br) {
    case kAreaAwc:
      KVT_IMAGE_TRACE("[VerifyMirrendalFile] Aif_header.zinit_br == FILE_TYPE_AWC\n");
      SetSubtype(sra, kSubtypeAwc);
      break;
    case kAreaBwc:
      KVT_IMAGE_TRACE("[VerifyMirrendalFile] Aif_header.zinit_br == FILE_TYPE_BWC\n");
      SetSubtype(sra, kSubtypeBwc);
      break;
    case kAreaDwc:
      KVT_IMAGE_TRACE("[VerifyMirrendalFile] Aif_header.zinit_br == FILE_TYPE_DWC\n");
      SetSubtype(sra, kSubtypeDwc);
      break;
    case kAreaFwc:
      KVT_IMAGE_TRACE("[VerifyMirrendalFile] Aif_header.zinit_br == FILE_TYPE_FWC\n");
      SetSubtype(sra, kSubtypeFwc);
      break;
    default:
      KVT_IMAGE_TRACE("[VerifyMirrendalFile] ERROR: Aif_header.zinit_br=0x%08x. Returning "
                      "RM_STATUS_ERROR_READING_RESOURCE\n",
                      last.zinit_br);
      return kStatusReadingResource;
  }
  const uint32_t code = FamilyTypeCode(family);
  if (code == 0) return kStatusIncompatibleImage;
  SetHbaType(sra, code);
  return kImageOk;
}

uint32_t FindLoadListPrograms(std::FILE* file, uint8_t* areaHeader, uint8_t* programs) {
  AifHeader h{};
  std::clearerr(file);
  std::rewind(file);
  if (ReadAifHeader(file, &h) != 0) return 0;
  std::memcpy(areaHeader, &h, sizeof h);
  const uint64_t imageEnd = uint64_t(kAreaHeaderBytes) + h.rosize + h.rwsize;
  if (h.imagebase == 0 && uint64_t(h.rosize) + h.rwsize <= 0x20000) return 0;
  uint64_t offset = (h.imagebase == 0x20000 || h.imagebase == 0x40000) ? kAreaHeaderBytes : 0x20080;
  uint32_t slots[5][2] = {};
  bool found = false;
  // Each entry's size moves the walk on: one below a header's size, or one
  // past the image, ends it.
  while (offset + kPrgHeaderBytes <= imageEnd) {
    if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) break;
    PrgHeader entry{};
    if (ReadImageWords(file, entry.word, 12) != 0) break;
    if (entry.word[0] == 0xFFFFFFFF || entry.word[0] < kPrgHeaderBytes) break;
    for (size_t k = 0; k < std::size(kProgramKinds); ++k) {
      if (kProgramKinds[k].type != entry.type()) continue;
      slots[k][0] = entry.word[1];
      slots[k][1] = entry.word[2];
      found = true;
    }
    offset += entry.word[0];
  }
  if (!found) return 0;
  std::memset(programs, 0, 60);
  std::memcpy(programs, slots, sizeof slots);
  return 1;
}

uint32_t GetLegacyAbsImageSra(std::FILE* file, Sra* sra, uint32_t /*family*/) {
  AifHeader h{};
  std::clearerr(file);
  std::rewind(file);
  if (ReadAifHeader(file, &h) != 0) return kStatusReadingResource;
  if (h.imagebase != 0 && h.imagebase != 0x20000 && h.imagebase != 0x40000) return kStatusInvalidImageBase;
  const uint64_t length = uint64_t(h.rosize) + h.rwsize + 132;
  if (std::fseek(file, static_cast<long>(length - 1), SEEK_SET) != 0) return kStatusReadingResource;
  uint8_t last = 0;
  if (std::fread(&last, 1, 1, file) != 1) return kStatusShortImage;
  std::rewind(file);
  if (h.imagebase == 0) {
    SetSubtype(sra, kSubtypeAwc);
    SetHbaType(sra, LegacyFamilyCode(ReadImageFamily(file, nullptr)));
  } else if (h.imagebase == 0x20000) {
    SetSubtype(sra, kSubtypeDwc);
    uint8_t header[kAreaHeaderBytes], programs[60];
    if (FindLoadListPrograms(file, header, programs) == 0) return kStatusReadingResource;
    uint32_t funcFwWord1 = 0;  // slot 0: words 1-2 of the function firmware
    std::memcpy(&funcFwWord1, programs, 4);
    SetHbaType(sra, LegacyFuncFwCode(static_cast<uint8_t>(funcFwWord1 >> 16)));
  }
  std::clearerr(file);
  std::rewind(file);
  return kImageOk;
}

uint32_t RM_GetSra(const char* fileName, const char* repositoryName, uint32_t hbaType, Sra* sra, const char* vpd,
                uint8_t* fVerified) {
  const size_t length = fileName == nullptr ? 0 : strnlen(fileName, 256);
  if (length < 4 || length >= 256) return kStatusErrorOpeningResource;
  const char* ext = fileName + length - 4;
  if (std::strcmp(ext, ".ufi") == 0 || std::strcmp(ext, ".UFI") == 0) return kStatusIncompatibleImage;
  *sra = Sra{};
  ImageFile file = OpenImageFile(repositoryName);
  if (!file) file = OpenImageFile(fileName);
  if (!file) return kStatusErrorOpeningResource;
  uint8_t first[4];
  if (std::fread(first, 1, 4, file.get()) != 4) return kStatusReadingResource;
  std::rewind(file.get());
  if (BigEndianWord(first) != kNopImageType) return VerifyPrg(file.get(), sra, hbaType, vpd, fVerified);
  if (core::CheckExpRomFamily(hbaType) != 0) return GetLegacyAbsImageSra(file.get(), sra, hbaType);
  int extKind = kExtOther;
  if (std::strcmp(ext, ".all") == 0 || std::strcmp(ext, ".ALL") == 0) extKind = kExtAll;
  else if (std::strcmp(ext, ".dwc") == 0 || std::strcmp(ext, ".DWC") == 0) extKind = kExtDwc;
  else if (std::strcmp(ext, ".bwc") == 0 || std::strcmp(ext, ".BWC") == 0) extKind = kExtBwc;
  else if (std::strcmp(ext, ".fwc") == 0 || std::strcmp(ext, ".FWC") == 0) extKind = kExtFwc;
  return VerifyMirrendalFile(file.get(), extKind, ImageFormatFromName(fileName), hbaType, sra, vpd, fVerified);
}

bool ImageSuitsFamily(uint32_t hbaType, const Sra& sra) {
  const uint32_t s = sra.subtype(), p = sra.progtype(), h = sra.hbaType();
  for (const AcceptRow& row : kAcceptance) {
    if (!Has(row.families, hbaType)) continue;
    if (s == kSubtypePrg) {
      if (Has(row.otherProgtypes, p)) return h == row.otherCode;
      return Has(row.progtypes, p) && h == row.code;
    }
    return h == row.code && Has(row.subtypes, s);
  }
  return false;
}

}  // namespace maint
