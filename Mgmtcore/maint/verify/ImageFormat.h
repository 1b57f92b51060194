// Firmware image files of the Fibre Channel adapters: program files (a
// 48-byte program header, then the program) and absolute images (areas of
// a 128-byte area header and its content). Every 32-bit word of such a file
// is big-endian; the readers here give words in host order.
//
// Image-layer codes travel between the image readers, the rules and the
// download; the verification and download entries turn them into
// management statuses.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

#include "plat/paths.h"

namespace maint {

inline constexpr uint32_t kImageOk = 0;
inline constexpr uint32_t kImageIncompatible = 0xFFF70001;      // a rule, the VPD list or the area kind refuses
inline constexpr uint32_t kImageNewerRevision = 0xFFF70002;     // 0xF800 function firmware of a later revision
inline constexpr uint32_t kImageBadChecksum = 0xFFF80000;       // the whole-file checksum fails
inline constexpr uint32_t kImageWordUnreadable = 0xFFF90000;    // a checksum word cannot be read
inline constexpr uint32_t kImageFileError = 0xFFF90001;         // a seek or read fails
inline constexpr uint32_t kImageFileEnded = 0xFFF90002;         // the file (or the area) ends early
inline constexpr uint32_t kImageNotSigned = 0xFFEB0000;         // key-encryption-key identity missing or refused

inline constexpr uint32_t kNopImageType = 0xE1A00000;  // word 0 of every area header
inline constexpr uint32_t kAreaAwc = 0xE1A01001;
inline constexpr uint32_t kAreaDwc = 0xE1A02002;
inline constexpr uint32_t kAreaBwc = 0xE1A03003;
inline constexpr uint32_t kAreaFwc = 0xE1A04004;

// Program types (bits 31-24 of program header word 1).
inline constexpr uint8_t kProgTest = 0;
inline constexpr uint8_t kProgFuncFw = 2;
inline constexpr uint8_t kProgBootBios = 3;
inline constexpr uint8_t kProgSli1 = 6;
inline constexpr uint8_t kProgSli2 = 7;
inline constexpr uint8_t kProgSli3 = 11;

inline constexpr uint32_t kAreaHeaderBytes = 128;
inline constexpr uint32_t kPrgHeaderBytes = 48;
inline constexpr uint32_t kAwcIdWordOffset = 624;  // from an AWC area's start: the word whose bits 23-16 are its id

// The area header, words in host order.
struct AifHeader {
  uint32_t compress_br;  // kNopImageType
  uint32_t reloc_br;
  uint32_t zinit_br;  // area kind
  uint32_t entry_br;
  uint32_t Area_ID;
  uint32_t rosize;  // bytes of content after the header
  uint32_t rwsize;
  uint32_t dbgsize;
  uint32_t zinitsize;
  uint32_t dbgtype;
  uint32_t imagebase;  // flash load address
  uint32_t Area_Size;
  uint32_t address_mode;
  uint32_t data_base;
  uint32_t AVersion;  // bits 31-24 program type, 23-16 image id
  uint32_t more[17];
};
static_assert(sizeof(AifHeader) == kAreaHeaderBytes, "area header");

// The program header: word 0 the program's length (header included), words
// 1-2 the program id (bits 31-24 type, 23-16 id byte, then the version),
// word 3 flags (bit 3: long header, bit 4: signed), word 8 the body length
// before a key record, word 11 seals words 1-11 under the checksum.
struct PrgHeader {
  uint32_t word[12];
  uint8_t type() const { return static_cast<uint8_t>(word[1] >> 24); }
  uint8_t id() const { return static_cast<uint8_t>(word[1] >> 16); }
  bool isSigned() const { return (word[3] & 0x10) != 0; }
};
static_assert(sizeof(PrgHeader) == kPrgHeaderBytes, "program header");

// An image file open for reading, closed with its handle.
struct ImageFileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using ImageFile = std::unique_ptr<std::FILE, ImageFileCloser>;
// 'path' is a Windows path (the repository's, say) or a host path.
inline ImageFile OpenImageFile(const char* path) {
  return ImageFile(path != nullptr ? std::fopen(plat::hostPath(std::string_view(path)).c_str(), "rb") : nullptr);
}

inline uint32_t BigEndianWord(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Reads 'count' big-endian words at the file position into host order.
// 0; kImageFileEnded when the file ends inside them (the words read stay,
// the rest are 0); kImageFileError on another read error.
uint32_t ReadImageWords(std::FILE* file, uint32_t* words, size_t count);

// The image checksum of the words first..last (inclusive, host order): a
// block whose stored checksum word is summed with it gives 0 when intact.
uint32_t ComputeImageChecksum(const uint32_t* first, const uint32_t* last);
// The word that, placed after words[0..count-1], makes the block sum to 0.
uint32_t ChecksumSealWord(const uint32_t* words, size_t count);
// The checksum of the n + 1 words after the file position, which it
// restores: 0 for an intact block, kImageWordUnreadable when a word cannot
// be read, kImageFileError when the position cannot be restored.
uint32_t ValidateFileChecksum(std::FILE* file, uint32_t n);

// The program header at the file position: 0, 1 null argument,
// kImageFileEnded, kImageFileError.
uint32_t ReadPRGImageHeader(std::FILE* file, PrgHeader* header);
// The area header at the file position, as ReadImageWords.
uint32_t ReadAifHeader(std::FILE* file, AifHeader* header);

// Bytes an area takes in a file of image format 1 (one trailing word after
// its content) or 2 (plain).
inline uint64_t AreaSpan(const AifHeader& h, int imageFormat) {
  return uint64_t(h.rosize) + kAreaHeaderBytes + (imageFormat == 1 ? 4 : 0);
}

}  // namespace maint
