// Raw PCI VPD to keyword list, and the walker over that list.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "core/Vpd.h"

namespace core {
namespace {

constexpr uint8_t kTagIdentifier = 0x82;
constexpr uint8_t kTagReadOnly = 0x90;
constexpr uint8_t kTagReadWrite = 0x91;
// One entry carries at most this many data bytes (its length is one byte).
constexpr uint32_t kMaxEntryData = 255;

// Builds the list. Every read stays inside the raw data and every write
// inside 'room' bytes; room is one byte short of the raw length so that the
// list always ends in a zero byte inside the caller's buffer, which is what
// stops GetNextVpdEntry.
class ListWriter {
 public:
  explicit ListWriter(uint32_t room) : room_(room) {}

  // Appends keyword, length and data copied as text (bytes behind the
  // first zero byte stay zero). False when the entry does not fit.
  bool PutText(uint8_t k0, uint8_t k1, const uint8_t* data, uint32_t length) {
    if (!Reserve(length)) return false;
    uint8_t* e = Open(k0, k1, length);
    for (uint32_t i = 0; i < length && data[i] != 0; ++i) e[i] = data[i];
    return true;
  }
  // Appends the keyword with the data bytes as "%02x " triples.
  bool PutHex(uint8_t k0, uint8_t k1, const uint8_t* data, uint32_t count) {
    const uint32_t length = std::min(3 * count, kMaxEntryData);
    if (!Reserve(length)) return false;
    uint8_t* e = Open(k0, k1, length);
    for (uint32_t i = 0; i < count; ++i) {
      char triple[4];
      std::snprintf(triple, sizeof triple, "%02x ", data[i]);
      for (uint32_t j = 0; j < 3 && 3 * i + j < length; ++j) e[3 * i + j] = static_cast<uint8_t>(triple[j]);
    }
    return true;
  }

  const uint8_t* data() const { return list_.data(); }
  uint32_t size() const { return used_; }

 private:
  bool Reserve(uint32_t length) const { return length <= kMaxEntryData && used_ + 3 + length <= room_; }
  uint8_t* Open(uint8_t k0, uint8_t k1, uint32_t length) {
    list_[used_] = k0;
    list_[used_ + 1] = k1;
    list_[used_ + 2] = static_cast<uint8_t>(length);
    uint8_t* data = &list_[used_ + 3];
    used_ += 3 + length;
    return data;
  }

  std::array<uint8_t, kVpdWorkSize> list_{};
  uint32_t room_;
  uint32_t used_ = 0;
};

void ReverseWords(uint8_t* buffer, uint32_t length) {
  for (uint32_t i = 0; i + 4 <= length; i += 4) {
    std::swap(buffer[i], buffer[i + 3]);
    std::swap(buffer[i + 1], buffer[i + 2]);
  }
}

// Walks the large resource items of 'raw'; stops at an unknown tag (the end
// tag among them) or at anything that would cross the data's end.
void WalkItems(const uint8_t* raw, uint32_t n, ListWriter& out) {
  uint32_t pos = 0;
  while (pos + 3 <= n) {
    const uint8_t tag = raw[pos];
    if (tag != kTagIdentifier && tag != kTagReadOnly && tag != kTagReadWrite) return;
    const uint32_t length = raw[pos + 1] | static_cast<uint32_t>(raw[pos + 2]) << 8;
    const uint32_t begin = pos + 3;
    const uint32_t end = begin + length;
    if (end > n) return;

    if (tag == kTagIdentifier) {
      // A longer identifier would not match its one-byte length: keep the
      // first 255 characters.
      if (!out.PutText(0x82, 0x82, raw + begin, std::min(length, kMaxEntryData))) return;
      pos = end;
      continue;
    }

    if (tag == kTagReadOnly) {
      uint32_t k = begin;
      for (;;) {
        if (k + 2 > end || raw[k] == 0 || (raw[k] == 'R' && raw[k + 1] == 'V')) break;
        if (k + 3 > end) return;
        const uint32_t kLength = raw[k + 2];
        if (k + 3 + kLength > end) return;
        static const uint8_t kZero = 0;
        const bool ok = kLength > 0 ? out.PutText(raw[k], raw[k + 1], raw + k + 3, kLength)
                                    : out.PutText(raw[k], raw[k + 1], &kZero, 1);
        if (!ok) return;
        k += 3 + kLength;
      }
      pos = end;
      continue;
    }

    // Read-write section: only its first keyword is shown, as hexadecimal
    // text; the walk goes on right behind that keyword's data.
    const uint32_t k = begin;
    if (k + 3 > end) return;
    const uint32_t kLength = raw[k + 2];
    if (k + 3 + kLength > end) return;
    if (!out.PutHex(raw[k], raw[k + 1], raw + k + 3, kLength)) return;
    pos = k + 3 + kLength;
  }
}

}  // namespace

uint32_t ConvertVpdToKeywordList(uint8_t* buffer, uint32_t length) {
  if (length > kVpdWorkSize) return kVpdTooLong;
  if (buffer == nullptr || length == 0) return kVpdBadFormat;
  if (buffer[0] != kTagIdentifier && length >= 4 && buffer[3] == kTagIdentifier) ReverseWords(buffer, length);
  if (buffer[0] != kTagIdentifier) return kVpdBadFormat;

  ListWriter out(length - 1);
  WalkItems(buffer, length, out);
  std::memset(buffer, 0, length);
  std::memcpy(buffer, out.data(), out.size());
  return kVpdOk;
}

const uint8_t* GetNextVpdEntry(const uint8_t* cursor, char* keyword, uint32_t keywordSize, uint8_t* data,
                               uint32_t dataSize) {
  if (cursor == nullptr || keyword == nullptr || data == nullptr) return nullptr;
  if (keywordSize < 4 || dataSize < 256 || cursor[0] == 0) return nullptr;
  const uint32_t length = cursor[2];
  if (length == 0) return nullptr;
  std::memset(keyword, 0, keywordSize);
  std::memset(data, 0, dataSize);
  keyword[0] = static_cast<char>(cursor[0]);
  keyword[1] = static_cast<char>(cursor[1]);
  std::memcpy(data, cursor + 3, length);
  return cursor + 3 + length;
}

}  // namespace core
