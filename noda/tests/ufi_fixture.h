// Firmware files as the maker builds them, written for tests and the
// benchmark: UFI images of the VK3 and Kestrune generations (128-byte
// header, 48-byte image headers, a flash directory found by its cookie on
// a 32-byte step), VK2 images (96-byte header, components at fixed flash
// offsets) and Korsit object files in either byte order. Files are sparse
// where sections lie far out. Section bytes follow a seed; a section's
// last 4 bytes are its CRC.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace nodatest::ufi {

namespace fs = std::filesystem;

inline constexpr uint32_t kHeader = 128;
inline constexpr uint32_t kImageHeader = 48;
inline constexpr uint32_t kVk2Header = 96;
inline constexpr uint32_t kDirectory = 2240;
inline constexpr uint32_t kVk2Directory = 2256;

// Byte i of a section of a seed.
inline uint8_t sectionByte(uint32_t seed, uint64_t i) { return static_cast<uint8_t>(seed * 31 + i * 7 + (i >> 9)); }
inline std::vector<uint8_t> sectionBytes(uint32_t seed, uint32_t size) {
  std::vector<uint8_t> out(size);
  for (uint32_t i = 0; i < size; ++i) out[i] = sectionByte(seed, i);
  return out;
}
// The word a section of a seed ends with.
inline uint32_t sectionCrc(uint32_t seed, uint32_t size) {
  uint32_t v = 0;
  for (int k = 0; k < 4; ++k) v |= uint32_t{sectionByte(seed, size - 4 + k)} << (8 * k);
  return v;
}

inline void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

inline std::vector<uint8_t> cookie() {
  std::vector<uint8_t> c(32, 0);
  std::memcpy(c.data(), "*** FK FLAS", 11);
  std::memcpy(c.data() + 16, "H DIRECTORY *** ", 16);
  return c;
}

// Writes pieces at their offsets; the gaps stay holes.
class SparseFile {
 public:
  explicit SparseFile(const fs::path& path) : out_(path, std::ios::binary | std::ios::trunc), path_(path) {}
  void put(uint64_t at, const std::vector<uint8_t>& bytes) {
    out_.seekp(static_cast<std::streamoff>(at));
    out_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    end_ = std::max(end_, at + bytes.size());
  }
  // Closes with the file 'size' long (0: just past the last piece).
  void finish(uint64_t size = 0) {
    out_.close();
    fs::resize_file(path_, size ? size : end_);
  }

 private:
  std::ofstream out_;
  fs::path path_;
  uint64_t end_ = 0;
};

struct Entry {
  uint32_t imageType = 0;
  uint32_t offset = 0;  // from the end of the image headers
  uint32_t size = 0;    // padded size: the bytes written
  uint16_t operationType = 0xFFFF;
  uint32_t seed = 1;
};

struct Image {
  char generation = '4';  // '3' VK3, '4' Kestrune
  uint8_t asicSupport = 0;
  std::vector<uint32_t> imageIds{1};
  uint32_t directoryAt = 0;  // from the end of the image headers, a multiple of 32
  std::optional<uint32_t> claimedEntries;  // the directory's count (default: the entries)
  std::vector<Entry> entries;
  bool signature = true;
  uint64_t fileSize = 0;  // 0: just past the last byte
  bool writeSections = true;
};

inline uint32_t headerSize(const Image& i) { return kHeader + kImageHeader * static_cast<uint32_t>(i.imageIds.size()); }

inline void write(const fs::path& path, const Image& image) {
  SparseFile f(path);
  std::vector<uint8_t> header(kHeader, 0);
  if (image.signature) std::memcpy(header.data(), "Fernwalker Company", 18);
  put32(header, 68, static_cast<uint32_t>(image.imageIds.size()));
  header[72] = static_cast<uint8_t>(image.generation);
  header[96] = image.asicSupport;
  f.put(0, header);
  for (size_t i = 0; i < image.imageIds.size(); ++i) {
    std::vector<uint8_t> h(kImageHeader, 0);
    put32(h, 0, image.imageIds[i]);
    f.put(kHeader + kImageHeader * i, h);
  }
  const uint32_t base = headerSize(image);
  std::vector<uint8_t> dir(kDirectory, 0);
  const auto c = cookie();
  std::copy(c.begin(), c.end(), dir.begin());
  put32(dir, 44, image.claimedEntries.value_or(static_cast<uint32_t>(image.entries.size())));
  for (size_t i = 0; i < image.entries.size() && i < 32; ++i) {
    const Entry& e = image.entries[i];
    const size_t at = 192 + 64 * i;
    put32(dir, at, e.imageType);
    put32(dir, at + 4, e.offset);
    put32(dir, at + 8, e.size);
    put32(dir, at + 12, e.size);
    dir[at + 24] = static_cast<uint8_t>(e.operationType);
    dir[at + 25] = static_cast<uint8_t>(e.operationType >> 8);
  }
  f.put(base + image.directoryAt, dir);
  if (image.writeSections)
    for (const Entry& e : image.entries) f.put(uint64_t{base} + e.offset, sectionBytes(e.seed, e.size));
  f.finish(image.fileSize);
}

// The VK3 sections by image type: where they lie (the flash offset, also
// their place after the image headers) and how long they are.
struct Vk3Row {
  uint32_t imageType, operationType, offset, size;
};
inline constexpr Vk3Row kVk3Rows[] = {
    {160, 0, 0x200000, 0x200000}, {224, 1, 0x40000, 0x100000},  {34, 2, 0xC00000, 0x80000},
    {32, 3, 0xC80000, 0x80000},   {33, 8, 0xD00000, 0x80000},   {176, 9, 0x400000, 0x200000},
    {162, 10, 0x600000, 0x200000}, {178, 11, 0x800000, 0x200000}, {16, 13, 0xF40000, 0x40000},
    {192, 99, 0x140000, 0x40000},
};
inline Entry vk3Entry(uint32_t imageType) {
  for (const Vk3Row& r : kVk3Rows)
    if (r.imageType == imageType) return Entry{imageType, r.offset, r.size, 0xFFFF, imageType};
  return Entry{imageType, 0, 0, 0xFFFF, imageType};
}
// A VK3 image of these sections, the directory behind the last one.
inline Image vk3Image(std::vector<uint32_t> imageTypes, uint8_t asicSupport = 0) {
  Image i;
  i.generation = '3';
  i.asicSupport = asicSupport;
  for (uint32_t t : imageTypes) i.entries.push_back(vk3Entry(t));
  i.directoryAt = 0x20000;  // in the gap below the sections
  return i;
}

// The VK2 components: operation type, flash offset, size.
struct Vk2Component {
  uint32_t operationType, offset, size;
};
inline constexpr Vk2Component kVk2Components[] = {
    {0, 0x100000, 0x140000}, {9, 0x240000, 0x140000}, {10, 0x380000, 0x140000}, {11, 0x4C0000, 0x140000},
    {1, 0, 0x40000},         {2, 0x700000, 0x40000},  {8, 0x80000, 0x40000},    {3, 0x780000, 0x40000},
};
struct Vk2Image {
  bool signature = true;
  bool directory = true;
  uint32_t seed = 7;  // component seeds: seed + operation type
};
inline void writeVk2(const fs::path& path, const Vk2Image& image) {
  SparseFile f(path);
  std::vector<uint8_t> header(kVk2Header, 0);
  if (image.signature) std::memcpy(header.data(), "Fernwalker Company", 18);
  header[72] = '2';
  f.put(0, header);
  if (image.directory) {
    std::vector<uint8_t> dir(kVk2Directory, 0);
    const auto c = cookie();
    std::copy(c.begin(), c.end(), dir.begin());
    f.put(kVk2Header + 0x40000, dir);  // in the gap after the boot code
  }
  for (const Vk2Component& c : kVk2Components)
    f.put(kVk2Header + c.offset, sectionBytes(image.seed + c.operationType, c.size));
  f.finish();
}

// A Korsit object file of 'size' bytes: the 184-byte header (size field,
// magics, type 0xF7 in the top byte), then bytes of a seed. Big-endian
// stores the first three header words byte-swapped.
inline std::vector<uint8_t> korsitObject(uint32_t size, bool bigEndian = false, uint32_t sizeField = 0) {
  std::vector<uint8_t> b = sectionBytes(3, size);
  if (size < 12) return b;
  put32(b, 0, sizeField ? sizeField : size);
  b[4] = 0x01;
  b[5] = 0x00;
  b[6] = 0xAA;
  b[7] = 0xFE;
  put32(b, 8, 0xF7000000u | 0x10);
  if (size >= 184) {
    std::memset(b.data() + 12, 0, 172);
    std::memcpy(b.data() + 12, "KF16002-C firmware", 18);
    std::memcpy(b.data() + 140, "2024-05-01", 10);
    std::memcpy(b.data() + 152, "12.8.340.8", 10);
  }
  if (bigEndian)
    for (size_t w = 0; w < 3; ++w) std::reverse(b.begin() + 4 * w, b.begin() + 4 * w + 4);
  return b;
}

inline void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace nodatest::ufi
