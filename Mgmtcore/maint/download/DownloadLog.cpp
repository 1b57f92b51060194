#include "download/DownloadLog.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "verify/FamilyRules.h"
#include "verify/ImageFormat.h"
#include "verify/ImageSummary.h"
#include "verify/ImageTrace.h"

namespace maint {
namespace {

constexpr uint32_t kOpenError = 0xFFFA0000;


void Trace(const char* text) { KVT_IMAGE_TRACE("%s\n", text); }

uint32_t CheckImageHeader(const char* path, uint32_t typeWord, uint16_t upperHalf) {
  ImageFile f = OpenImageFile(path);
  if (!f) return kStatusReadingResource;
  uint8_t header[140] = {};
  if (std::fread(header, 1, sizeof header, f.get()) != sizeof header) return kStatusShortImage;
  return BigEndianWord(header + 4) == typeWord && (BigEndianWord(header + 8) >> 16) == upperHalf
             ? 0
             : kStatusSignatureIncorrect;
}

// Inspects one area of a combined file for boot code: 6 for an unknown kind.
uint32_t InspectArea(std::FILE* file, long areaOffset, int imageFormat, uint8_t* bootCode) {
  const char* fail = "[ProcessLoadAreaAbs2MbForDWCBootBios] Invalid Image - Error Reading File";
  AifHeader h{};
  if (std::fseek(file, areaOffset, SEEK_SET) != 0 || ReadAifHeader(file, &h) != 0) return Trace(fail), kImageFileError;
  const uint64_t length = uint64_t(h.rosize) + h.rwsize + 128 + (imageFormat == 1 ? 4 : 0);
  const long noted = std::ftell(file);
  if (std::fseek(file, static_cast<long>(areaOffset + length - 1), SEEK_SET) != 0) return Trace(fail), kImageFileError;
  uint8_t last;
  if (std::fread(&last, 1, 1, file) != 1) {
    Trace("[ProcessLoadAreaAbs2MbForDWCBootBios] Invalid Image - Short Image");
    return kImageFileEnded;
  }
  std::fseek(file, noted, SEEK_SET);
  switch (h.zinit_br) {
    case kAreaAwc: Trace("[ProcessLoadAreaAbs2MbForDWCBootBios] File type is AWC. Continue check..."); break;
    case kAreaBwc: Trace("[ProcessLoadAreaAbs2MbForDWCBootBios] File type is BWC. Continue check..."); break;
    case kAreaFwc: Trace("[ProcessLoadAreaAbs2MbForDWCBootBios] File type is FWC. Continue check..."); break;
    case kAreaDwc:
      Trace("[ProcessLoadAreaAbs2MbForDWCBootBios] Found DWC. Begin Boot Code Option ROM check...");
      if (uint32_t s = FindBootBiosInDWC(areaOffset, file, bootCode); s != 0) return s;
      break;
    default: Trace("[ProcessLoadAreaAbs2MbForDWCBootBios] Invalid file type"); return 6;
  }
  if (std::fseek(file, areaOffset, SEEK_SET) != 0) {
    Trace("[ProcessLoadAreaAbs2MbForDWCBootBios] Incompatible Image - Error Reading File");
    return kImageFileError;
  }
  return 0;
}

}  // namespace

namespace {

// The kind the four characters name: lower or upper case only.
uint32_t KindOfFourCharacters(const char* four) {
  struct Row {
    const char* lower;
    const char* upper;
    uint32_t kind;
  };
  static constexpr Row kRows[] = {{".all", ".ALL", 1}, {".dwc", ".DWC", 2}, {".bwc", ".BWC", 3}, {".fwc", ".FWC", 4},
                                  {".prg", ".PRG", 5}, {".ufi", ".UFI", 10}, {".grp", ".GRP", 14}};
  for (const Row& r : kRows)
    if (std::strncmp(four, r.lower, 4) == 0 || std::strncmp(four, r.upper, 4) == 0) return r.kind;
  return 0;
}

}  // namespace

uint32_t FileKindFromName(const char* path) {
  if (path == nullptr) return 0;
  const size_t length = std::strlen(path);
  return length < 4 ? 0 : KindOfFourCharacters(path + length - 4);
}

uint32_t FileKindFromExtension(const char* path) {
  if (path == nullptr) return 0;
  const char* slash = std::max(std::strrchr(path, '\\'), std::strrchr(path, '/'));
  const char* name = slash != nullptr ? slash + 1 : path;
  const char* dot = std::strrchr(name, '.');
  return dot == nullptr ? 0 : KindOfFourCharacters(dot);
}

uint32_t FindBootBiosInDWC(long areaOffset, std::FILE* file, uint8_t* bootCode) {
  if (std::fseek(file, areaOffset, SEEK_SET) != 0) return kImageFileError;
  // The programs follow the area header and a lead word. The walk goes on
  // past the area's end, through whatever follows, until the file ends.
  uint64_t at = uint64_t(areaOffset) + 132;
  for (;;) {
    if (std::fseek(file, static_cast<long>(at), SEEK_SET) != 0) break;
    PrgHeader h{};
    if (ReadPRGImageHeader(file, &h) != 0) break;
    if (h.word[0] == 0xFFFFFFFF) break;
    if (h.type() == kProgBootBios) {
      *bootCode = 1;
      Trace("[FindBootBiosInDWC] Found Image Header ID Type BOOT_BIOS");
      break;
    }
    if (h.word[0] == 0) return kImageFileEnded;  // a size that would not move the walk on
    at += h.word[0];
  }
  return std::fseek(file, areaOffset, SEEK_SET) == 0 ? 0 : kImageFileError;
}

uint32_t ALLImageBootCodeCheck(uint32_t fileKind, std::FILE* file, int imageFormat, uint8_t* bootCode) {
  if (fileKind != 1) return 1;
  const char* incompatible = "[ALLImageBootCodeCheck] Incompatible Image - Error Reading File";
  // One pass over the area headers; the trailing checksum word of a
  // packaged file is too short for a header and ends the pass as the
  // file's end does.
  auto pass = [&](bool inspect, uint64_t* summed) -> uint32_t {
    std::clearerr(file);
    std::rewind(file);
    uint64_t offset = 0;
    for (;;) {
      const long areaOffset = static_cast<long>(offset);
      AifHeader h{};
      const uint32_t read = ReadAifHeader(file, &h);
      if (read == kImageFileEnded) {
        Trace("[ALLImageBootCodeCheck] End Of File");
        break;
      }
      if (read != 0 || h.compress_br != kNopImageType) {
        Trace(incompatible);
        return kImageFileError;
      }
      offset += AreaSpan(h, imageFormat);
      if (inspect) {
        KVT_IMAGE_TRACE("[ALLImageBootCodeCheck] fileSize %08lx accumulated size %08lx\n",
                        (unsigned long)AreaSpan(h, imageFormat), (unsigned long)offset);
        if (uint32_t s = InspectArea(file, areaOffset, imageFormat, bootCode); s != 0) {
          KVT_IMAGE_TRACE("[ALLImageBootCodeCheck] ProcessLoadAreaAbs2MbForDWCBootBios Error %08lx\n", (unsigned long)s);
          return s;
        }
      }
      if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) {
        Trace(incompatible);
        return kImageFileError;
      }
    }
    if (summed != nullptr) *summed = offset;
    return 0;
  };
  uint64_t areasBytes = 0;
  if (uint32_t s = pass(false, &areasBytes); s != 0) return s;
  if (imageFormat == 1) {
    Trace("[ALLImageBootCodeCheck] Validate Checksum");
    std::clearerr(file);
    std::rewind(file);
    if (uint32_t sum = ValidateFileChecksum(file, static_cast<uint32_t>(areasBytes / 4)); sum != 0) {
      KVT_IMAGE_TRACE("[ALLImageBootCodeCheck] .ALL file: BAD checksum %08lX\n", (unsigned long)sum);
      return kImageBadChecksum;
    }
  }
  Trace("[ALLImageBootCodeCheck] Checksum OK");
  return pass(true, nullptr);
}

uint32_t LegacyDownloadLog(const char* path, uint32_t* fileKind, uint8_t* firmware, uint8_t* bootCode) {
  *firmware = 0;
  *bootCode = 0;
  *fileKind = FileKindFromExtension(path);
  if (*fileKind != 1 && *fileKind != 5) {
    Trace("[LegacyDownloadLog] Not a .ALL or .PRG file.");
    return 1;
  }
  ImageFile f = OpenImageFile(path);
  if (!f) {
    Trace("[LegacyDownloadLog] Open File Error");
    return kOpenError;
  }
  uint8_t first[4];
  if (std::fread(first, 1, 4, f.get()) != 4) {
    Trace("[LegacyDownloadLog] Invalid Image - Error Reading File");
    return kImageFileError;
  }
  std::rewind(f.get());
  if (BigEndianWord(first) == kNopImageType) {
    *firmware = 1;
    Trace("[LegacyDownloadLog] Examining .ALL image for Boot Code Option ROM");
    const uint32_t s = ALLImageBootCodeCheck(*fileKind, f.get(), ImageFormatFromName(path), bootCode);
    if (s != 0) {
      Trace("[LegacyDownloadLog] An error occurred attempting to locate Boot Code Option ROM in the .ALL image");
      return 1;
    }
    Trace(*bootCode ? "[LegacyDownloadLog] .ALL image contains Boot Code Option ROM"
                    : "[LegacyDownloadLog] .ALL image does not contain Boot Code Option ROM");
    return 0;
  }
  PrgHeader h{};
  if (ReadPRGImageHeader(f.get(), &h) != 0) {
    *bootCode = 1;
    Trace("[LegacyDownloadLog] Failed to get Program ID Type. Default as Boot Code option ROM");
    return 0;
  }
  KVT_IMAGE_TRACE("[LegacyDownloadLog] Program ID Type = %d\n", h.type());
  if (h.type() == kProgBootBios) {
    *bootCode = 1;
    Trace("[LegacyDownloadLog] Program ID Type confirms Boot Code option ROM");
    return 0;
  }
  Trace("[LegacyDownloadLog] Program ID Type does not confirm Boot Code option ROM");
  return 1;
}

uint32_t CheckImageHeaderTypeOne(const char* path) { return CheckImageHeader(path, 0xFEAA0001, 0xF7A2); }
uint32_t CheckImageHeaderTypeThree(const char* path) { return CheckImageHeader(path, 0xFEAA0003, 0xF70C); }

int isBigEndian() {
  const uint16_t probe = 0x4321;
  uint8_t first;
  std::memcpy(&first, &probe, 1);
  return first != 0x21 ? 1 : 0;
}

void ReverseBytes(uint8_t* bytes, uint32_t length) {
  if (bytes != nullptr) std::reverse(bytes, bytes + length);
}

}  // namespace maint
