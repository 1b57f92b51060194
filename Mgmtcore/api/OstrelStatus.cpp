#include "api/OstrelStatus.h"

#include "api/Status.h"

namespace api {

uint32_t MapOstrelVerifyStatus(uint32_t status) {
  constexpr uint32_t kFileOpenFailed = 400, kImageFirst = 401, kImageLast = 409, kStatusBadImage = 195;
  if (status == kStatusOk || status == kStatusNotSupportedByHardware) return status;
  if (status == kFileOpenFailed) return kStatusErrorOpeningResource;
  if (status >= kImageFirst && status <= kImageLast) return kStatusBadImage;
  return kStatusError;
}

}  // namespace api
