#include "Frame.h"

#include "plat/export.h"
#include "zdl/zdl.h"

namespace zdl {

void InitSrbHeader(uint32_t totalSize, uint32_t controlCode, uint8_t* buffer) {
  plat::StoreU32(buffer, srb::kOffHeaderLength, srb::kHeaderLength);
  plat::StoreU32(buffer, srb::kOffTimeout, srb::kDefaultTimeout);
  plat::StoreU32(buffer, srb::kOffControlCode, controlCode);
  plat::StoreU32(buffer, srb::kOffLength, totalSize - srb::kHeaderLength);
}

void setSignature(uint8_t* buffer, const char* signature) {
  std::memset(buffer + srb::kOffSignature, 0, 8);
  std::memcpy(buffer + srb::kOffSignature, signature, 6);
}

uint32_t srbReturnCode(const uint8_t* buffer) { return plat::LoadU32(buffer, srb::kOffReturnCode); }

void zdlLockInit(ZDL_Lock& lock) {
  lock.waiting = 0;
  lock.entered = 0;
  lock.left = 0;
}

void zdlLockDelete(ZDL_Lock& lock) { zdlLockInit(lock); }

void zdlLockEnter(ZDL_Lock& lock) {
  ++lock.waiting;
  lock.cs.enter();
  --lock.waiting;
  ++lock.entered;
}

void zdlLockLeave(ZDL_Lock& lock) {
  ++lock.left;
  lock.cs.leave();
}

}  // namespace zdl

KVT_EXPORT char* ZDL_GetLibVer(char* text) {
  if (!text) return nullptr;
  std::memcpy(text, zdl::kLibVersion, sizeof(zdl::kLibVersion) - 1);
  std::memcpy(text + sizeof(zdl::kLibVersion) - 1, zdl::kPlatformTag, sizeof(zdl::kPlatformTag));
  return text;
}
