// A work buffer the local operations size from the caller's counts (zeroed
// unless asked for overwrite): sized in 64 bits and refused beyond what any
// list of the drivers can hold, so that a count near 2^32 neither wraps
// nor asks for terabytes.
#pragma once
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace core {

class WorkList {
 public:
  // The largest work list: far above any driver's list (64 Ki entries of
  // the largest record), far below what the host could not give.
  static constexpr uint64_t kMaxBytes = uint64_t{1} << 27;

  // False (nothing held) when 'bytes' is beyond the limit or memory runs out.
  bool Allocate(uint64_t bytes) { return Hold(bytes, true); }
  // The same, not zeroed: for a list whose reader writes every byte that is
  // read back (a megabyte list zeroed for each request of a paged reply
  // costs more than the request).
  bool AllocateForOverwrite(uint64_t bytes) { return Hold(bytes, false); }
  uint8_t* Data() { return data_.get(); }
  const uint8_t* Data() const { return data_.get(); }
  size_t Size() const { return size_; }

 private:
  bool Hold(uint64_t bytes, bool zeroed) {
    data_.reset();
    size_ = 0;
    if (bytes > kMaxBytes) return false;
    try {
      const size_t n = static_cast<size_t>(bytes);
      data_ = zeroed ? std::make_unique<uint8_t[]>(n) : std::make_unique_for_overwrite<uint8_t[]>(n);
    } catch (const std::bad_alloc&) {
      return false;
    }
    size_ = static_cast<size_t>(bytes);
    return true;
  }

  std::unique_ptr<uint8_t[]> data_;
  size_t size_ = 0;
};

// 'buffer' as 'bytes' zeroed bytes; false when the memory cannot be had
// (for code that answers a status where the memory runs out, never throws).
inline bool AssignZeroed(std::vector<uint8_t>& buffer, size_t bytes) {
  try {
    buffer.assign(bytes, 0);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace core
