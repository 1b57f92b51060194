// Firmware image files for tests and labs, written from their formats by
// code of their own: program files (plain, signed with a key record, boot
// BIOS with an option ROM), absolute image areas of the four kinds in both
// formats, combined files, older absolute images with a load list, and
// mutators that break one rule each. Every word is written big-endian.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace imagegen {

using Bytes = std::vector<uint8_t>;

inline constexpr uint32_t kAreaAwc = 0xE1A01001;
inline constexpr uint32_t kAreaDwc = 0xE1A02002;
inline constexpr uint32_t kAreaBwc = 0xE1A03003;
inline constexpr uint32_t kAreaFwc = 0xE1A04004;

struct Program {
  uint8_t type = 2;
  uint8_t id = 0;
  uint16_t version = 0x1200;  // bits 15-0 of id word 1 (bits 15-12, 11-8 the version digits)
  uint32_t idWord2 = 0;
  uint32_t bodyBytes = 64;    // payload after the header (before a key record)
  bool keyed = false;         // carries a key record (and the signed flag unless 'unsignedFlag')
  bool unsignedFlag = false;  // keep header bit 4 clear even with a record
  std::string kekId = "KORVAT DOWNLOAD KEK 2";
  uint32_t kekFlag = 1;
  Bytes body;  // when given, the payload itself (an option ROM, say)
  bool forFwc = false;  // the key record's distance as an FWC area reads it
};
// A whole program: sealed header (words 1-11 sum to 0), payload, key
// record, and a last word that makes the whole program sum to 0.
Bytes BuildProgram(const Program& p);

// An option ROM for a PCI device, in the file's word order.
Bytes OptionRom(uint16_t deviceId, uint32_t pciPointerWord = 0x40);

struct Area {
  uint32_t kind = kAreaAwc;
  uint8_t type = 0;  // AVersion bits 31-24
  uint8_t id = 0;    // AVersion bits 23-16
  Bytes content;
  uint32_t imagebase = 0;
  uint32_t rwsize = 0;
};
// An AWC area whose id word lands at file offset 624 when it is the first
// area; with a key record at its content's end when 'kekId' is not empty.
Area AwcArea(uint8_t idByte, const std::string& kekId = "", uint32_t kekFlag = 1);
// A DWC area of programs (AVersion from the first one).
Area DwcArea(const std::vector<Program>& programs);
Area BwcArea(uint8_t id, uint16_t deviceId);
Area FwcArea(const Program& p);

// One area: header, content and, in format 1, a word sealing the area.
Bytes BuildArea(const Area& a, int imageFormat);
// Areas one after the other and, in format 1, the whole-file seal word.
Bytes BuildCombined(const std::vector<Area>& areas, int imageFormat);

// An older absolute image: imagebase 0x20000 or 0x40000 with the programs
// as its load list (ended by 0xFFFFFFFF), or imagebase 0 an AWC-style
// image with its id byte at offset 624.
Bytes LegacyImage(uint32_t imagebase, const std::vector<Program>& loadList, uint8_t awcIdByte = 0);

// Mutators.
void SetWord(Bytes& b, size_t offset, uint32_t value);  // big-endian
uint32_t Word(const Bytes& b, size_t offset);
void FlipBit(Bytes& b, size_t offset, unsigned bit);

// The image checksum of big-endian words (0 for an intact sealed block).
uint32_t Checksum(const Bytes& b, size_t offset, size_t words);

bool WriteFile(const std::string& path, const Bytes& b);

}  // namespace imagegen
