#include "download/FlashCommands.h"

#include <cstring>

namespace maint {

int FlashMailbox::send(uint32_t board, uint32_t insize, uint32_t outsize) {
  const int s = kvtaccess::IssueMboxWithRetry(board, bytes, insize, outsize);
  if (s != 0) kvtaccess::RecordLastMboxFailure(bytes);
  return s;
}

namespace {
uint32_t BigEndianWord(const uint8_t* w) {
  return uint32_t(w[0]) << 24 | uint32_t(w[1]) << 16 | uint32_t(w[2]) << 8 | w[3];
}
}  // namespace

void ImageBytesToHostWords(const uint8_t* in, uint32_t count, uint8_t* out) {
  // Whole words straight from the input (every block but an image's last).
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4) plat::StoreU32(out, i, BigEndianWord(in + i));
  if (i < count) {
    uint8_t w[4] = {};
    std::memcpy(w, in + i, count - i);
    plat::StoreU32(out, i, BigEndianWord(w));
  }
}

}  // namespace maint
