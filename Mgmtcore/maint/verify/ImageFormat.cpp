#include "verify/ImageFormat.h"

#include <bit>
#include <cstring>
#include <vector>

#include "verify/ImageTrace.h"

namespace maint {

uint32_t ReadImageWords(std::FILE* file, uint32_t* words, size_t count) {
  std::memset(words, 0, count * 4);
  std::vector<uint8_t> bytes(count * 4);
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  for (size_t i = 0; i < got / 4; ++i) words[i] = BigEndianWord(&bytes[4 * i]);
  if (got == bytes.size()) return kImageOk;
  return std::feof(file) ? kImageFileEnded : kImageFileError;
}

namespace {
inline uint32_t RotateLeft(uint32_t v) { return v << 1 | v >> 31; }
constexpr uint32_t kChecksumStart = 0xAAAAAAAA;

// 'sum' carried on over 'words' big-endian words. The rotation is linear
// and 32 turns bring a word back, so every 32nd word turns alike: over a
// run of whole 32-word rows, word j of each row turns 31-j places and the
// carried sum none. The rows are joined by plain XOR first (no word waits
// for the one before it), and each of the 32 columns is turned once.
uint32_t ChainWords(uint32_t sum, const uint8_t* bytes, size_t words) {
  constexpr size_t kRowWords = 32;
  const size_t whole = words / kRowWords * kRowWords;
  if (whole > 0) {
    uint64_t columns[kRowWords / 2] = {};
    for (size_t i = 0; i < whole; i += kRowWords)
#pragma GCC unroll 16
      for (size_t pair = 0; pair < kRowWords / 2; ++pair) {
        uint64_t v;
        std::memcpy(&v, bytes + 4 * i + 8 * pair, 8);
        columns[pair] ^= v;
      }
    uint8_t joined[4 * kRowWords];
    std::memcpy(joined, columns, sizeof joined);
    for (size_t j = 0; j < kRowWords; ++j)
      sum ^= std::rotl(BigEndianWord(joined + 4 * j), static_cast<int>(kRowWords - 1 - j));
  }
  for (size_t i = whole; i < words; ++i) sum = RotateLeft(sum) ^ BigEndianWord(bytes + 4 * i);
  return sum;
}
}  // namespace

uint32_t ComputeImageChecksum(const uint32_t* first, const uint32_t* last) {
  uint32_t sum = kChecksumStart;
  for (const uint32_t* w = first; w <= last; ++w) sum = RotateLeft(sum) ^ *w;
  return RotateLeft(sum);
}

uint32_t ChecksumSealWord(const uint32_t* words, size_t count) {
  uint32_t sum = kChecksumStart;
  for (size_t i = 0; i < count; ++i) sum = RotateLeft(sum) ^ words[i];
  return RotateLeft(sum);  // rotl(sum) ^ seal == 0, and the final rotation keeps 0
}

uint32_t ValidateFileChecksum(std::FILE* file, uint32_t n) {
  const long start = std::ftell(file);
  // Read in blocks: a whole-file check of a large image stays one pass.
  constexpr size_t kBlockWords = 16384;
  std::vector<uint8_t> block(kBlockWords * 4);
  uint32_t sum = kChecksumStart;
  uint64_t left = uint64_t(n) + 1;
  uint32_t result = 0;
  while (left > 0) {
    const size_t words = left < kBlockWords ? static_cast<size_t>(left) : kBlockWords;
    if (std::fread(block.data(), 1, words * 4, file) != words * 4) {
      result = kImageWordUnreadable;
      break;
    }
    sum = ChainWords(sum, block.data(), words);
    left -= words;
  }
  if (result == 0) result = RotateLeft(sum);
  std::clearerr(file);
  if (start < 0 || std::fseek(file, start, SEEK_SET) != 0) return kImageFileError;
  return result;
}

uint32_t ReadPRGImageHeader(std::FILE* file, PrgHeader* header) {
  if (file == nullptr || header == nullptr) return 1;
  const uint32_t status = ReadImageWords(file, header->word, 12);
  if (status == 0 && core::LogOn(core::kLogEntry)) {
    core::LogPrintf(core::RmLogFile.load(), "[ReadPRGImageHeader]Dump PRG Header:\n");
    static constexpr const char* kWordLines[12] = {"Word 0: 0x%x\n", "Word 1: 0x%x\n",  "Word 2: 0x%x\n",  "Word 3: 0x%x\n",
                                                   "Word 4: 0x%x\n", "Word 5: 0x%x\n",  "Word 6: 0x%x\n",  "Word 7: 0x%x\n",
                                                   "Word 8: 0x%x\n", "Word 9: 0x%x\n",  "Word 10: 0x%x\n", "Word 11: 0x%x\n"};
    for (int i = 0; i < 12; ++i) core::LogPrintf(core::RmLogFile.load(), kWordLines[i], header->word[i]);
  }
  return status;
}

uint32_t ReadAifHeader(std::FILE* file, AifHeader* header) {
  return ReadImageWords(file, reinterpret_cast<uint32_t*>(header), kAreaHeaderBytes / 4);
}

}  // namespace maint
