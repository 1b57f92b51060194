// The FCP target mapping of a remote host's port: the entries' wire form.
#include <cstdio>
#include <cstring>

#include "remote/ops/LunRecords.h"

namespace remote::ops {

namespace {

// Entry layout (the HBA API's FCP SCSI entry).
constexpr uint32_t kNameBytes = 256;
constexpr uint32_t kSwappedWords[] = {256, 260, 264, 272};  // bus, target, OS LUN, FC id
constexpr uint32_t kNodeWwnAt = 276;
constexpr uint32_t kPortWwnAt = 284;
constexpr uint32_t kFcpLunAt = 296;

}  // namespace

int SwapGftmData(void* destination, const void* source, uint32_t length) {
  if (length % kMappingEntryBytes != 0) {
    std::fputs("\nSwapGftmData: Bad Buffer Length. Aborting", stdout);
    std::fflush(stdout);
    return 0;
  }
  auto* to = static_cast<uint8_t*>(destination);
  const auto* from = static_cast<const uint8_t*>(source);
  for (uint32_t at = 0; at < length; at += kMappingEntryBytes) {
    uint8_t* d = to + at;
    const uint8_t* s = from + at;
    const size_t name = strnlen(reinterpret_cast<const char*>(s), kNameBytes);
    std::memcpy(d, s, name);
    if (name < kNameBytes) d[name] = 0;
    for (uint32_t w : kSwappedWords)
      for (int i = 0; i < 4; ++i) d[w + i] = s[w + 3 - i];
    std::memcpy(d + kNodeWwnAt, s + kNodeWwnAt, 8);
    std::memcpy(d + kPortWwnAt, s + kPortWwnAt, 8);
    for (int i = 0; i < 8; ++i) d[kFcpLunAt + i] = s[kFcpLunAt + 7 - i];
  }
  return 1;
}

}  // namespace remote::ops
