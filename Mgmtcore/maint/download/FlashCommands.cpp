#include "download/FlashCommands.h"

#include <cstring>

namespace maint {

int FlashMailbox::send(uint32_t board, uint32_t insize, uint32_t outsize) {
  const int s = kvtaccess::IssueMboxWithRetry(board, bytes, insize, outsize);
  if (s != 0) kvtaccess::RecordLastMboxFailure(bytes);
  return s;
}

void ImageBytesToHostWords(const uint8_t* in, uint32_t count, uint8_t* out) {
  for (uint32_t i = 0; i < count; i += 4) {
    uint8_t w[4] = {};
    std::memcpy(w, in + i, count - i < 4 ? count - i : 4);
    const uint32_t v = uint32_t(w[0]) << 24 | uint32_t(w[1]) << 16 | uint32_t(w[2]) << 8 | w[3];
    std::memcpy(out + i, &v, 4);
  }
}

}  // namespace maint
