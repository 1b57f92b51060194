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
// A program of a type and id byte, the rest as the defaults above.
Program ProgramOf(uint8_t type, uint8_t id);
// A whole program: sealed header (words 1-11 sum to 0), payload, key
// record, and a last word that makes the whole program sum to 0.
Bytes BuildProgram(const Program& p);
// A program whose body holds its version text, as a flashed program's
// does: the body's version pointer (its word 1, word 2 for types other than
// 0) names the text at body offset 64, "1.20N0" from the version bits.
Program VersionedProgram(uint8_t type, uint8_t id);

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
// A DWC area: a lead word, then the programs (AVersion from the first one).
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

// One flash-directory entry of a UFI file and the section it names. The
// section lies 'offset' bytes after the image headers; its bytes follow
// 'seed' and its last 4 are the CRC word the controller compares before it
// writes the section again.
struct UfiSection {
  uint32_t imageType = 0;
  uint32_t offset = 0;
  uint32_t size = 0;                // the padded size: the bytes written
  uint16_t operationType = 0xFFFF;  // 0xFFFF: the controller takes it from the image type
  uint8_t seed = 1;
};
// The bytes of a section.
Bytes UfiSectionBytes(const UfiSection& s);
// The CRC word a section ends with, as the controller reads it (little-endian).
uint32_t UfiSectionCrc(const UfiSection& s);

// A UFI file of the converged adapters: the first layout (build version
// "2 ...") or the later one ("3 ..."/"4 ..." with its ASIC support byte),
// header words little-endian, fileLength the file's real length plus
// 'lengthDelta' (so 0 is exact), and a flash directory at 'directoryAt'
// (0: none, or just after the image headers when there are sections)
// naming 'directoryDevices', counting and listing 'sections'. The later
// layout carries one 48-byte image header per 'imageIds' entry (id 1 is
// the image the controller flashes); the sections' offsets count from
// their end, where the 2,240-byte directory itself lies unless
// 'directoryAt' puts it elsewhere. The file is 'bytes' long, or longer
// where its parts need it.
struct Ufi {
  char generation = '2';
  uint32_t vendorId = 0x1F2B;
  uint32_t deviceId = 0;
  uint8_t asicSupport = 0;
  int lengthDelta = 0;
  size_t bytes = 4096;
  size_t directoryAt = 0;
  std::vector<uint32_t> directoryDevices;
  std::vector<uint32_t> imageIds;
  std::vector<UfiSection> sections;
};
// Where the image headers end and the sections' offsets start.
size_t UfiImageArea(const Ufi& u);
Bytes UfiFile(const Ufi& u);
// A Kestrune file that flashes 'sections' (image header id 1, build "4 ...").
Ufi KestruneUfi(std::vector<UfiSection> sections, uint8_t asicSupport = 16);
// The 140-byte image header of the flash-object adapters' files: word 1
// the type word, the upper half of word 2 'kind'; 'size' bytes in all.
Bytes ImageHeaderFile(uint32_t typeWord, uint16_t kind, size_t size = 140);

// The older FCoE bridge chip's firmware file as host-order words: a valid
// image of 'words' words (header, body, trailer of 'type' and the padding
// flag); SealChipImage writes its XOR checksum into the last word after a
// change, ChipImageBytes gives the file's bytes.
std::vector<uint32_t> ChipImageWords(uint32_t words, uint32_t type = 1, uint32_t padded = 0);
void SealChipImage(std::vector<uint32_t>& words);
Bytes ChipImageBytes(const std::vector<uint32_t>& words);

// A signed program whose key record lies outside it: word 8 names a copy of
// its record placed right after the program's end (where a next part
// would begin); the header and the whole program are sealed again, so only
// the record's place is wrong (p.forFwc: word 8 as an FWC area reads it).
Bytes ProgramWithRecordPastItsEnd(const Program& p);

// An FWC area (format 1) whose program's length word claims the bytes after
// the area, where a copy of its key record follows (word 8 names it); the
// header and the area are sealed again.
Bytes FwcAreaClaimingPastItsEnd(const Program& p);

// Mutators.
void SetWord(Bytes& b, size_t offset, uint32_t value);  // big-endian
uint32_t Word(const Bytes& b, size_t offset);
void FlipBit(Bytes& b, size_t offset, unsigned bit);

// The image checksum of big-endian words (0 for an intact sealed block).
uint32_t Checksum(const Bytes& b, size_t offset, size_t words);

bool WriteFile(const std::string& path, const Bytes& b);
// Writes the bytes as 'name' in a temporary folder of this process: the
// path (empty when it cannot be written).
std::string WriteTempFile(const std::string& name, const Bytes& b);

}  // namespace imagegen
