// Caller buffers for boundary tests: a heap block of exactly the size a
// call is told, so that the sanitizer build sees a single byte written or
// read past it, and the sizes worth telling a call about.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace kvttest {

class ExactBlock {
 public:
  // 'fill' marks the bytes so that a caller can see what was written.
  explicit ExactBlock(size_t size, uint8_t fill = 0xA5) : size_(size), bytes_(new uint8_t[size]) {
    if (size_ > 0) std::memset(bytes_.get(), fill, size_);
  }
  uint8_t* data() { return bytes_.get(); }
  template <typename T>
  T* as() {
    return reinterpret_cast<T*>(bytes_.get());
  }
  size_t size() const { return size_; }
  uint32_t size32() const { return static_cast<uint32_t>(size_); }

 private:
  size_t size_;
  std::unique_ptr<uint8_t[]> bytes_;
};

// Zero, tiny, word edges and the sizes around the usual record and list
// limits (256, 4096, 65535).
inline const std::vector<uint32_t>& edgeSizes() {
  static const std::vector<uint32_t> sizes = {0,   1,   2,   3,    4,    5,    7,     8,     9,     15,   16,
                                              17,  31,  63,  64,   127,  255,  256,   257,   1023,  1024, 2047,
                                              4095, 4096, 8191, 16384, 65534, 65535, 65536, 65540, 70000};
  return sizes;
}

}  // namespace kvttest
