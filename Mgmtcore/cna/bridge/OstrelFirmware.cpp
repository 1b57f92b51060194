#include "cna/bridge/OstrelFirmware.h"

namespace bridge {

namespace {
constexpr uint32_t kNotSupported = 251;
constexpr uint32_t kErrorOpeningResource = 200;
constexpr uint32_t kBadChecksum = 195;
}  // namespace

uint32_t MapOstrelVerifyStatus(uint32_t result) {
  if (result == 0 || result == kNotSupported) return result;
  if (result == kFileOpenError) return kErrorOpeningResource;
  if (result >= kFirstValidationError && result <= kLastValidationError) return kBadChecksum;
  return 1;
}

}  // namespace bridge
