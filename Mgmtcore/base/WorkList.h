// A zeroed work buffer the local operations size from the caller's counts:
// sized in 64 bits and refused beyond what any list of the drivers can
// hold, so that a count near 2^32 neither wraps nor asks for terabytes.
#pragma once
#include <cstdint>
#include <new>
#include <vector>

namespace core {

class WorkList {
 public:
  // The largest work list: far above any driver's list (64 Ki entries of
  // the largest record), far below what the host could not give.
  static constexpr uint64_t kMaxBytes = uint64_t{1} << 27;

  // False (nothing held) when 'bytes' is beyond the limit or memory runs out.
  bool Allocate(uint64_t bytes) {
    if (bytes > kMaxBytes) return false;
    try {
      data_.assign(static_cast<size_t>(bytes), 0);
    } catch (const std::bad_alloc&) {
      data_.clear();
      return false;
    }
    return true;
  }
  uint8_t* Data() { return data_.data(); }
  const uint8_t* Data() const { return data_.data(); }
  size_t Size() const { return data_.size(); }

 private:
  std::vector<uint8_t> data_;
};

}  // namespace core
