#include "remote/ops/VportRecords.h"

#include <initializer_list>

#include "plat/bytes.h"

namespace remote::ops {
namespace {

void SwapWords(uint8_t* bytes, std::initializer_list<uint32_t> offsets) {
  for (uint32_t at : offsets) plat::StoreU32(bytes, at, __builtin_bswap32(plat::LoadU32(bytes, at)));
}

}  // namespace

void SwapVPortAttributesData(void* record) {
  auto* r = static_cast<uint8_t*>(record);
  SwapWords(r, {276, 280, 296, 308});
  uint64_t value;
  __builtin_memcpy(&value, r + 288, 8);
  value = __builtin_bswap64(value);
  __builtin_memcpy(r + 288, &value, 8);
}

void SwapVPortTargetData(void* entry) { SwapWords(static_cast<uint8_t*>(entry), {256, 260, 264, 268, 272, 292}); }

void SwapVPortListEntry(void* entry) { SwapWords(static_cast<uint8_t*>(entry), {16, 20}); }

}  // namespace remote::ops
