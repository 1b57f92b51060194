/*
 * Builds firmware images in memory, from single programs up to whole files, with size fields and
 * checksums that agree with the contents; a few builders deliberately claim more than they hold.
 * Programs and areas use big-endian words, the UFI files little-endian fields, and chip images
 * words in host order. Filler bytes follow from the inputs, so a caller can work them out again.
 * Inner checksums must be set before outer ones, which cover them.
 */
#include "imagegen/ImageGen.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <algorithm>
#include <cstring>

namespace imagegen {
namespace {

constexpr uint32_t kNop = 0xE1A00000;
constexpr size_t kHeader = 128;
constexpr size_t kPrgHeader = 48;
constexpr size_t kKekRecord = 264;

uint32_t Rotl(uint32_t v) { return v << 1 | v >> 31; }

// The word that makes words [offset, offset + 4 * words) plus itself sum to 0.
uint32_t Seal(const Bytes& b, size_t offset, size_t words) {
  // Returning the rotated sum is what cancels it: a check that goes one word further rotates the
  // same sum and XORs this word into it, which gives 0. Over no words the seal is 0x55555555, over
  // one zero word 0xAAAAAAAA.
  uint32_t sum = 0xAAAAAAAA;
  for (size_t i = 0; i < words; ++i) sum = Rotl(sum) ^ Word(b, offset + 4 * i);
  return Rotl(sum);
}

void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
void AppendWord(Bytes& b, uint32_t v) {
  b.resize(b.size() + 4);
  SetWord(b, b.size() - 4, v);
}

Bytes KekRecord(const std::string& id, uint32_t flag) {
  Bytes r(kKekRecord, 0);
  SetWord(r, 0, flag);
  // The id is cut at 152 bytes, the room from offset 112 to the record's end at 264.
  std::memcpy(r.data() + 112, id.data(), std::min<size_t>(id.size(), 152));
  return r;
}

}  // namespace

void SetWord(Bytes& b, size_t o, uint32_t v) {
  b[o] = uint8_t(v >> 24);
  b[o + 1] = uint8_t(v >> 16);
  b[o + 2] = uint8_t(v >> 8);
  b[o + 3] = uint8_t(v);
}
uint32_t Word(const Bytes& b, size_t o) {
  return uint32_t(b[o]) << 24 | uint32_t(b[o + 1]) << 16 | uint32_t(b[o + 2]) << 8 | b[o + 3];
}
void FlipBit(Bytes& b, size_t offset, unsigned bit) { b[offset] ^= uint8_t(1u << bit); }

// Comes out as 0 when the last word summed is the Seal of those before it.
uint32_t Checksum(const Bytes& b, size_t offset, size_t words) {
  uint32_t sum = 0xAAAAAAAA;
  for (size_t i = 0; i < words; ++i) sum = Rotl(sum) ^ Word(b, offset + 4 * i);
  return Rotl(sum);
}

Program ProgramOf(uint8_t type, uint8_t id) {
  Program p;
  p.type = type;
  p.id = id;
  return p;
}

Program VersionedProgram(uint8_t type, uint8_t id) {
  Program p = ProgramOf(type, id);
  constexpr size_t kTextAt = 64;
  p.body.assign(256, 0);
  // Type 0 keeps the pointer to the text in body word 1, other types in word 2. With a link base
  // of 0 the pointer is simply the text's offset in the body.
  SetWord(p.body, type == 0 ? 4 : 8, kTextAt);  // the link base (header word 7) is 0
  const char* letters = "NABX";
  char text[16];
  // A version of 0x1234 becomes 1.20X4: fields of four, four and two bits, two bits that pick the
  // letter, and four bits.
  std::snprintf(text, sizeof text, "%u.%u%u%c%u", (p.version >> 12) & 0xF, (p.version >> 8) & 0xF,
                (p.version >> 6) & 3, letters[(p.version >> 4) & 3], p.version & 0xF);
  // No terminator is copied, as the body is already zero behind the text.
  std::memcpy(p.body.data() + kTextAt, text, std::strlen(text));
  return p;
}

Bytes BuildProgram(const Program& p) {
  Bytes payload = p.body;
  // Without a body of its own the program gets bodyBytes of filler, shifted by its id so that
  // programs with different ids differ.
  if (payload.empty()) {
    payload.resize(p.bodyBytes);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = uint8_t(i * 7 + p.id);
  }
  // Padded to whole words, since the seals count in words: 5 bytes become 8.
  payload.resize((payload.size() + 3) & ~size_t(3));
  Bytes out(kPrgHeader, 0);
  Append(out, payload);
  if (p.keyed) Append(out, KekRecord(p.kekId, p.kekFlag));
  AppendWord(out, 0);  // the whole-program seal
  const uint32_t total = static_cast<uint32_t>(out.size());
  SetWord(out, 0, total);
  // Type 3, id 5 and version 0x1234 give 0x03051234.
  SetWord(out, 4, uint32_t(p.type) << 24 | uint32_t(p.id) << 16 | p.version);
  SetWord(out, 8, p.idWord2);
  SetWord(out, 12, (p.keyed && !p.unsignedFlag) ? 0x10 : 0);
  // Word 8: where the key record ends, counted from the header's end.
  SetWord(out, 32, total - kPrgHeader - (p.forFwc ? 4 : 0));
  // Covers words 1 to 10 and goes into word 11. It must be in place before the next line, whose
  // seal covers the header too.
  SetWord(out, 44, Seal(out, 4, 10));
  SetWord(out, total - 4, Seal(out, 0, total / 4 - 1));
  return out;
}

// The program must be keyed, as the record is cut out from just before the last word. Both seals
// are renewed, so only the place of the record is out of bounds; the size in word 0 stays that of
// the program without the copy.
Bytes ProgramWithRecordPastItsEnd(const Program& p) {
  Bytes out = BuildProgram(p);
  const size_t total = out.size();
  const Bytes record(out.end() - 4 - kKekRecord, out.end() - 4);
  SetWord(out, 32, Word(out, 32) + static_cast<uint32_t>(kKekRecord + 4));  // past the record and the seal word
  SetWord(out, 44, Seal(out, 4, 10));
  SetWord(out, total - 4, Seal(out, 0, total / 4 - 1));
  Append(out, record);
  return out;
}

// Needs a keyed program as well. Here the size in word 0 grows too, so the program claims 268
// bytes more than the area's content holds.
Bytes FwcAreaClaimingPastItsEnd(const Program& p) {
  Area a = FwcArea(p);
  Bytes& program = a.content;
  const size_t total = program.size();
  const Bytes record(program.end() - 4 - kKekRecord, program.end() - 4);
  // The copy lies after the area's own word: 4 bytes past the program's end.
  SetWord(program, 0, static_cast<uint32_t>(total + 4 + kKekRecord));
  // The copy starts 272 bytes after the original record: 264 for the record, 4 for the program's
  // seal and 4 for the area's.
  SetWord(program, 32, Word(program, 32) + static_cast<uint32_t>(kKekRecord + 8));
  SetWord(program, 44, Seal(program, 4, 10));
  // Built before the copy is added, so the area's size word and seal leave the copy out.
  Bytes out = BuildArea(a, 1);
  Append(out, record);
  return out;
}

Bytes OptionRom(uint16_t deviceId, uint32_t pciPointerWord) {
  Bytes rom(128, 0);
  rom[0] = 0x55;
  rom[1] = 0xAA;
  std::memcpy(rom.data() + 0x18, &pciPointerWord, 4);  // little-endian, as a ROM keeps it
  // The low byte alone places the PCIR block, while the whole word is stored. It may be at most
  // 120, as the block's 8 bytes must fit into the 128 of the ROM.
  const size_t pci = pciPointerWord & 0xFF;
  std::memcpy(rom.data() + pci, "PCIR", 4);
  rom[pci + 4] = 0x2B;  // vendor 0x1F2B
  rom[pci + 5] = 0x1F;
  rom[pci + 6] = uint8_t(deviceId);
  rom[pci + 7] = uint8_t(deviceId >> 8);
  // The file keeps the ROM in big-endian words: each group of four reversed.
  Bytes file(rom.size());
  // The leading bytes 0x55 0xAA 0 0 are stored as 0 0 0xAA 0x55.
  for (size_t i = 0; i < rom.size(); i += 4)
    for (size_t j = 0; j < 4; ++j) file[i + j] = rom[i + 3 - j];
  return file;
}

Area AwcArea(uint8_t idByte, const std::string& kekId, uint32_t kekFlag) {
  Area a;
  a.kind = kAreaAwc;
  a.content.assign(1024, 0x5A);
  // 624 counts from the start of the built area, so the header's 128 bytes are taken off: the word
  // lies at 496 of the content.
  SetWord(a.content, 624 - kHeader, uint32_t(idByte) << 16);
  if (!kekId.empty()) {
    const Bytes record = KekRecord(kekId, kekFlag);
    // The record fills bytes 756 to 1019, leaving one word free behind it.
    std::memcpy(a.content.data() + a.content.size() - 268, record.data(), record.size());
  }
  return a;
}

Area DwcArea(const std::vector<Program>& programs) {
  Area a;
  a.kind = kAreaDwc;
  if (!programs.empty()) {
    a.type = programs.front().type;
    a.id = programs.front().id;
  }
  // The programs follow a lead word (0xFF000000 and above): readers that
  // start at the area's content take the first program one word later.
  AppendWord(a.content, 0xFF000000);
  for (const Program& p : programs) Append(a.content, BuildProgram(p));
  return a;
}

Area BwcArea(uint8_t id, uint16_t deviceId) {
  Area a;
  a.kind = kAreaBwc;
  a.type = 3;
  a.id = id;
  a.content = OptionRom(deviceId);
  return a;
}

Area FwcArea(const Program& p) {
  Area a;
  a.kind = kAreaFwc;
  a.type = p.type;
  a.id = p.id;
  Program fwc = p;
  // Makes BuildProgram count word 8 up to the key record's end, without the seal word after it.
  fwc.forFwc = true;
  a.content = BuildProgram(fwc);
  return a;
}

Bytes BuildArea(const Area& a, int imageFormat) {
  Bytes out(kHeader, 0);
  SetWord(out, 0, kNop);
  SetWord(out, 8, a.kind);
  SetWord(out, 20, static_cast<uint32_t>(a.content.size()));
  SetWord(out, 24, a.rwsize);
  SetWord(out, 40, a.imagebase);
  // The size rounded up to a multiple of 64 KiB: 1024 bytes give 0x10000, 0x10001 bytes give
  // 0x20000.
  SetWord(out, 44, static_cast<uint32_t>((a.content.size() + 0xFFFF) & ~size_t(0xFFFF)));
  SetWord(out, 56, uint32_t(a.type) << 24 | uint32_t(a.id) << 16);
  Append(out, a.content);
  // The content must be a whole number of words, or its last bytes would stay out of the seal.
  // Other formats carry no seal.
  if (imageFormat == 1) AppendWord(out, Seal(out, 0, out.size() / 4));
  return out;
}

Bytes BuildCombined(const std::vector<Area>& areas, int imageFormat) {
  Bytes out;
  for (const Area& a : areas) Append(out, BuildArea(a, imageFormat));
  // Covers the areas together with their own seals.
  if (imageFormat == 1) AppendWord(out, Seal(out, 0, out.size() / 4));
  return out;
}

Bytes LegacyImage(uint32_t imagebase, const std::vector<Program>& loadList, uint8_t awcIdByte) {
  Area a;
  a.kind = kAreaAwc;
  a.imagebase = imagebase;
  // Base 0 gives filler with the id byte; another base gives the programs in order, closed by a
  // word of all ones.
  if (imagebase == 0) {
    a.content.assign(1024, 0x33);
    SetWord(a.content, 624 - kHeader, uint32_t(awcIdByte) << 16);
  } else {
    for (const Program& p : loadList) Append(a.content, BuildProgram(p));
    AppendWord(a.content, 0xFFFFFFFF);
  }
  return BuildArea(a, 1);
}

namespace {
constexpr size_t kUfiHeader = 128, kUfiVk2Header = 96, kUfiImageHeader = 48;
// A directory is 192 bytes followed by 32 entries of 64 bytes, 2240 in all.
constexpr size_t kFlashDir = 2240, kVk2FlashDir = 2256, kFlashDirCount = 44, kFlashDirEntries = 192, kFlashDirEntry = 64;
constexpr size_t kFlashDirMaxEntries = 32;

bool LaterLayout(const Ufi& u) { return u.generation != '1' && u.generation != '2'; }
void PutLittle(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
size_t DirectoryAt(const Ufi& u) {
  // An offset of 0 means none was given: with sections the directory then goes to the start of the
  // image area, without them there is none.
  if (u.directoryAt != 0 || u.sections.empty()) return u.directoryAt;
  return UfiImageArea(u);
}
}  // namespace

Bytes UfiSectionBytes(const UfiSection& s) {
  Bytes out(s.size);
  // Only the low byte is kept, so i * 7 alone would repeat every 256 bytes; i >> 9 shifts the
  // pattern every 512.
  for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t(s.seed * 31u + i * 7u + (i >> 9));
  return out;
}

// Nothing is calculated over the data: the answer is the section's last four bytes read as a
// little-endian word, or 0 for a section too short to have them.
uint32_t UfiSectionCrc(const UfiSection& s) {
  if (s.size < 4) return 0;
  const Bytes b = UfiSectionBytes(s);
  return uint32_t(b[s.size - 4]) | uint32_t(b[s.size - 3]) << 8 | uint32_t(b[s.size - 2]) << 16 |
         uint32_t(b[s.size - 1]) << 24;
}

size_t UfiImageArea(const Ufi& u) {
  // Two image ids in the later layout give 128 + 2 * 48 = 224.
  return LaterLayout(u) ? kUfiHeader + kUfiImageHeader * u.imageIds.size() : kUfiVk2Header;
}

Bytes UfiFile(const Ufi& u) {
  const bool later = LaterLayout(u);
  const size_t area = UfiImageArea(u), directoryAt = DirectoryAt(u);
  // The length becomes the furthest end of headers, directory and sections, or u.bytes if that is
  // more.
  size_t length = std::max({u.bytes, area, kUfiHeader});
  if (directoryAt != 0) length = std::max(length, directoryAt + (later ? kFlashDir : kVk2FlashDir));
  for (const UfiSection& s : u.sections) length = std::max(length, area + s.offset + s.size);
  Bytes b(length, 0);
  const char* signature = "Fernwalker Company UFI";
  std::memcpy(b.data(), signature, std::strlen(signature));
  if (!later) {
    PutLittle(b, 40, u.vendorId);
    PutLittle(b, 44, u.deviceId);
  } else {
    std::memcpy(b.data() + 52, "0301", 4);
    b[96] = u.asicSupport;
    PutLittle(b, 68, static_cast<uint32_t>(u.imageIds.size()));
    for (size_t i = 0; i < u.imageIds.size(); ++i) PutLittle(b, kUfiHeader + kUfiImageHeader * i, u.imageIds[i]);
  }
  // A lengthDelta of -4 states four bytes fewer than the file has.
  PutLittle(b, 56, static_cast<uint32_t>(int64_t(length) + u.lengthDelta));
  const std::string build = std::string(1, u.generation) + " 10.2.1.0";
  std::memcpy(b.data() + 72, build.data(), build.size());
  if (directoryAt != 0) {
    static const char cookie[32] = {'*', '*', '*', ' ', 'F', 'K', ' ', 'F', 'L', 'A', 'S', 0, 0, 0, 0, 0,
                                    'H', ' ', 'D', 'I', 'R', 'E', 'C', 'T', 'O', 'R', 'Y', ' ', '*', '*', '*', ' '};
    std::memcpy(b.data() + directoryAt, cookie, 32);
    for (size_t k = 0; k < u.directoryDevices.size() && k < 8; ++k) {
      PutLittle(b, directoryAt + 48 + 16 * k, u.vendorId);
      PutLittle(b, directoryAt + 52 + 16 * k, u.directoryDevices[k]);
    }
    // The full number is stated even above 32, though the loop below writes no more than 32
    // entries.
    if (!u.sections.empty()) PutLittle(b, directoryAt + kFlashDirCount, static_cast<uint32_t>(u.sections.size()));
    for (size_t k = 0; k < u.sections.size() && k < kFlashDirMaxEntries; ++k) {
      const UfiSection& s = u.sections[k];
      const size_t e = directoryAt + kFlashDirEntries + kFlashDirEntry * k;
      PutLittle(b, e, s.imageType);
      PutLittle(b, e + 4, s.offset);
      PutLittle(b, e + 8, s.size);
      PutLittle(b, e + 12, s.size);
      b[e + 24] = uint8_t(s.operationType);
      b[e + 25] = uint8_t(s.operationType >> 8);
    }
  }
  // Copied in last: with the directory at the start of the image area, a section offset below 2240
  // overwrites part of it.
  for (const UfiSection& s : u.sections) {
    const Bytes data = UfiSectionBytes(s);
    std::copy(data.begin(), data.end(), b.begin() + static_cast<std::ptrdiff_t>(area + s.offset));
  }
  return b;
}

Ufi KestruneUfi(std::vector<UfiSection> sections, uint8_t asicSupport) {
  Ufi u;
  u.generation = '4';
  u.asicSupport = asicSupport;
  u.imageIds = {1};
  // Leaves the length to what the file contains.
  u.bytes = 0;
  u.sections = std::move(sections);
  return u;
}

Bytes ImageHeaderFile(uint32_t typeWord, uint16_t kind, size_t size) {
  // Built with room for both words and cut afterwards: a size of 6 leaves the upper half of the
  // type word.
  Bytes b(std::max<size_t>(size, 12), 0);
  SetWord(b, 4, typeWord);
  SetWord(b, 8, uint32_t(kind) << 16 | 0x0102);
  b.resize(size);
  return b;
}

// The first 8 words and the last 4 have fixed uses, so words should be at least 12 to keep them
// apart. With 16 words the size is 64, the checksum offset 60 and the image length 48, or 32 when
// padded is not 0.
std::vector<uint32_t> ChipImageWords(uint32_t words, uint32_t type, uint32_t padded) {
  std::vector<uint32_t> w(words, 0);
  for (uint32_t i = 8; i + 4 < words; ++i) w[i] = 0x1F2B0000u + i;
  const uint32_t size = words * 4;
  w[2] = 0x00010203;                      // version
  w[3] = size;                            // file length
  w[4] = padded ? size - 32 : size - 16;  // image length
  w[7] = size - 4;                        // checksum offset
  w[words - 4] = padded;
  w[words - 3] = type;
  w[words - 2] = w[2];
  SealChipImage(w);
  return w;
}

// The XOR leaves out the last four words, so a change to the padding, type or trailing version
// needs no new seal, while a change to an earlier word does. The list must not be empty.
void SealChipImage(std::vector<uint32_t>& w) {
  uint32_t x = 0;
  for (size_t i = 0; i + 4 < w.size(); ++i) x ^= w[i];
  w.back() = x;
}

Bytes ChipImageBytes(const std::vector<uint32_t>& w) {
  Bytes b(w.size() * 4);
  std::memcpy(b.data(), w.data(), b.size());
  return b;
}

bool WriteFile(const std::string& path, const Bytes& b) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  // An empty image is an empty file (fwrite must not get an empty vector's null pointer).
  const bool ok = b.empty() || std::fwrite(b.data(), 1, b.size(), f) == b.size();
  // Closed even after a short write, and a failing close counts as well, since buffered bytes may
  // be written only then.
  return std::fclose(f) == 0 && ok;
}

}  // namespace imagegen

namespace imagegen {
// Answers the full path, or an empty string when the file could not be written. A second call with
// the same name replaces the file.
std::string WriteTempFile(const std::string& name, const Bytes& b) {
  // One folder a process: tests of one program run side by side.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("kvt_imagegen_" + std::to_string(::getpid())) / name).string();
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  return WriteFile(path, b) ? path : std::string();
}
}  // namespace imagegen
