#include "remote/ops/LogWire.h"

#include <arpa/inet.h>
#include <endian.h>

#include <cstring>

#include "plat/bytes.h"

namespace remote::wire {
namespace {

constexpr uint32_t kModes = 4;
constexpr uint32_t kModeBytes = 20;
constexpr uint32_t kModeWords = 3;
constexpr uint32_t kModeTextAt = 12;
constexpr uint32_t kModeTextBytes = 8;
constexpr uint32_t kModuleNameAt = 80;
constexpr uint32_t kModuleNameBytes = 32;
constexpr uint32_t kConfigWords = 5;
constexpr uint32_t kConfigTextAt = 20;
constexpr uint32_t kConfigTextBytes = 32;
constexpr uint32_t kConfigModulesAt = 52;
constexpr uint32_t kConfigModules = 64;

constexpr uint32_t kStatisticsHeadBytes = 8;
constexpr uint32_t kStatisticsLongCounters = 39;
constexpr uint32_t kStatisticsWordCounters = 16;

void SwapWords(uint8_t* to, const uint8_t* from, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) plat::StoreU32(to, 4 * i, ntohl(plat::LoadU32(from, 4 * i)));
}

// A text field: up to its first zero byte, or the whole field.
void CopyText(uint8_t* to, const uint8_t* from, uint32_t size, bool whole) {
  const uint32_t n = whole ? size : static_cast<uint32_t>(strnlen(reinterpret_cast<const char*>(from), size));
  std::memcpy(to, from, n);
}

void SwapModule(uint8_t* to, const uint8_t* from, bool wholeTexts) {
  for (uint32_t m = 0; m < kModes; ++m) {
    const uint32_t at = m * kModeBytes;
    SwapWords(to + at, from + at, kModeWords);
    CopyText(to + at + kModeTextAt, from + at + kModeTextAt, kModeTextBytes, wholeTexts);
  }
  CopyText(to + kModuleNameAt, from + kModuleNameAt, kModuleNameBytes, wholeTexts);
}

}  // namespace

void SwapLogModuleConfigData(void* to, const void* from) {
  SwapModule(static_cast<uint8_t*>(to), static_cast<const uint8_t*>(from), false);
}

void SwapEventLogConfigAllData(void* to, const void* from) {
  auto* out = static_cast<uint8_t*>(to);
  const auto* in = static_cast<const uint8_t*>(from);
  std::memset(out, 0, kLogConfigBytes);
  SwapWords(out, in, kConfigWords);
  std::memcpy(out + kConfigTextAt, in + kConfigTextAt, kConfigTextBytes);
  for (uint32_t i = 0; i < kConfigModules; ++i) {
    const uint32_t at = kConfigModulesAt + i * kLogModuleBytes;
    SwapModule(out + at, in + at, true);
  }
}

void SwapComstarPortStatisticsData(void* to, const void* from) {
  auto* out = static_cast<uint8_t*>(to);
  const auto* in = static_cast<const uint8_t*>(from);
  std::memcpy(out, in, kStatisticsHeadBytes);
  for (uint32_t i = 0; i < kStatisticsLongCounters; ++i) {
    const size_t at = kStatisticsHeadBytes + 8 * size_t{i};
    plat::StoreU64(out, at, be64toh(plat::LoadU64(in, at)));
  }
  const size_t words = kStatisticsHeadBytes + 8 * size_t{kStatisticsLongCounters};
  SwapWords(out + words, in + words, kStatisticsWordCounters);
}

}  // namespace remote::wire
