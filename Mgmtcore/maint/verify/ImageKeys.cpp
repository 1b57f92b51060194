#include "verify/ImageKeys.h"

#include <cstring>

#include "verify/ImageTrace.h"

namespace maint {
namespace {

// Restores a noted position; false when it cannot.
bool Restore(std::FILE* file, long position) {
  std::clearerr(file);
  return position >= 0 && std::fseek(file, position, SEEK_SET) == 0;
}

// The verification's answer from a record read: signed only with a known
// id and a set flag word.
uint32_t SignedAnswer(uint32_t validation, const uint8_t* clearFlag) {
  if (validation == kImageFileError) return kImageFileError;
  return validation == 0 && *clearFlag != 0 ? kImageOk : kImageNotSigned;
}

}  // namespace

int FindKekRow(std::string_view id) {
  for (size_t i = 0; i < std::size(kKekRows); ++i)
    if (kKekRows[i].id == id) return static_cast<int>(i);
  return -1;
}

uint32_t ReadKekIdFromPRG(std::FILE* file, char* id, uint32_t* size, long distance, uint8_t* clearFlag) {
  if (file == nullptr || id == nullptr || size == nullptr || clearFlag == nullptr || *size < kKekIdBytes)
    return kStatusKekError;
  if (std::fseek(file, distance, SEEK_CUR) != 0) {
    KVT_IMAGE_TRACE("[ReadKekIdFromPRG] Failed seeking file pointer\n");
    return kImageFileError;
  }
  uint8_t record[kKekRecordBytes];
  const size_t got = std::fread(record, 1, sizeof record, file);
  if (got != sizeof record) return std::feof(file) ? kImageFileEnded : kImageFileError;
  if (BigEndianWord(record) != 0) *clearFlag = 1;
  std::memcpy(id, record + kKekIdOffset, kKekIdBytes);
  *size = static_cast<uint32_t>(strnlen(id, kKekIdBytes));
  return 0;
}

uint32_t ValidateKekIdFromImage(std::FILE* file, long distance, uint8_t* clearFlag) {
  const long position = std::ftell(file);
  char id[kKekIdBytes];
  uint32_t size = sizeof id;
  const uint32_t read = ReadKekIdFromPRG(file, id, &size, distance, clearFlag);
  if (!Restore(file, position)) return kImageFileError;
  if (read != 0) return kStatusKekError;
  if (FindKekRow(std::string_view(id, size)) < 0) {
    KVT_IMAGE_TRACE("[ValidateKekIdFromImage] Error: Target KEK ID for download was not known.\n");
    return kStatusKekError;
  }
  return 0;
}

uint32_t CheckAwcKekId(std::FILE* file, const AifHeader* area, uint8_t* clearFlag) {
  if (file == nullptr || area == nullptr || clearFlag == nullptr) return 4;
  *clearFlag = 0;
  if (area->rosize == 0) {
    KVT_IMAGE_TRACE("[AuthenticateAWC] Failed reading KEK from AWC image\n");
    return kImageFileError;
  }
  if (!AwcKekInside(*area)) return kImageNotSigned;
  return SignedAnswer(ValidateKekIdFromImage(file, AwcKekDistance(*area), clearFlag), clearFlag);
}

uint32_t CheckPrgKekId(std::FILE* file, const PrgHeader* header, uint8_t* clearFlag, uint8_t shifted) {
  if (file == nullptr || header == nullptr || clearFlag == nullptr) return 4;
  *clearFlag = 0;
  if (!header->isSigned() || !PrgKekInside(*header)) return kImageNotSigned;
  return SignedAnswer(ValidateKekIdFromImage(file, PrgKekDistance(*header, shifted != 0), clearFlag), clearFlag);
}

uint32_t CheckFwcKekId(std::FILE* file, uint8_t* clearFlag, uint64_t areaBytes) {
  if (file == nullptr || clearFlag == nullptr) return 4;
  *clearFlag = 0;
  const long position = std::ftell(file);
  PrgHeader header{};
  uint32_t result = ReadPRGImageHeader(file, &header);
  if (result == 0)
    result = header.isSigned() && FwcKekInside(header, areaBytes) ? SignedAnswer(ValidateKekIdFromImage(file, FwcKekDistance(header), clearFlag), clearFlag)
                               : kImageNotSigned;
  if (!Restore(file, position)) return kImageFileError;
  return result;
}

uint32_t ReadBootImagePciHeader(std::FILE* file, uint8_t* pciHeader) {
  KVT_IMAGE_TRACE("[ReadBootImagePciHeader] Enter\n");
  if (file == nullptr || pciHeader == nullptr) return 1;
  const long start = std::ftell(file);
  // The ROM is stored in big-endian words: converting each word gives the
  // ROM's own bytes back.
  auto readRomWord = [&](uint8_t out[4]) -> uint32_t {
    uint8_t raw[4];
    if (std::fread(raw, 1, 4, file) != 4) return std::feof(file) ? kImageFileEnded : kImageFileError;
    const uint32_t w = BigEndianWord(raw);
    std::memcpy(out, &w, 4);
    return 0;
  };
  uint8_t word[4];
  if (uint32_t s = readRomWord(word); s != 0) return s;
  const uint16_t signature = static_cast<uint16_t>(word[0] | word[1] << 8);
  if (signature != 0xAA55) {
    KVT_IMAGE_TRACE("[ReadBootImagePciHeader] Error: ImageSignature is invalid.  Signature is 0x%x\n",
                    uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 | uint32_t(word[3]) << 24);
    return 1;
  }
  if (std::fseek(file, start + 0x18, SEEK_SET) != 0) return kImageFileError;
  if (uint32_t s = readRomWord(word); s != 0) return s;
  if ((word[0] | word[1] | word[2] | word[3]) == 0) return 1;
  // Only the pointer's low byte counts.
  if (std::fseek(file, start + word[0], SEEK_SET) != 0) return kImageFileError;
  for (int i = 0; i < 7; ++i)
    if (uint32_t s = readRomWord(pciHeader + 4 * i); s != 0) return s;
  if (std::memcmp(pciHeader, "PCIR", 4) == 0) return 0;
  KVT_IMAGE_TRACE("[ReadBootImagePciHeader] Error: pPciHeader->Signature is invalid.  Signature is %c%c%c%c\n",
                  pciHeader[0], pciHeader[1], pciHeader[2], pciHeader[3]);
  return 1;
}

uint32_t ValidateQuorinOrDrubelBootProgId(std::FILE* file, uint32_t family) {
  switch (family) {
    case 0x338F: case 0xF100: case 0xF104: case 0xF10B: case 0xF111: case 0xF112: case 0xF180: break;
    default: return 0;
  }
  KVT_IMAGE_TRACE("[ValidateQuorinOrDrubelBootProgId] Enter\n");
  const long position = std::ftell(file);
  uint8_t pci[28] = {};
  const uint32_t read = ReadBootImagePciHeader(file, pci);
  Restore(file, position);
  if (read != 0) {
    KVT_IMAGE_TRACE("[ValidateQuorinOrDrubelBootProgId] Error: ReadBootImagePciHeader returned = %d\n", read);
    return read;
  }
  const uint16_t device = static_cast<uint16_t>(pci[6] | pci[7] << 8);
  if ((family == 0xF180) != (device == 0xF180)) {
    KVT_IMAGE_TRACE("[ValidateQuorinOrDrubelBootProgId] adapterFamily: 0x%x != PciHeader.DevId: 0x%x. Returning "
                    "INCOMPAT_IMAGE_ERROR | INCORRECT_ADPT\n",
                    family, device);
    return kImageIncompatible;
  }
  return 0;
}

}  // namespace maint
