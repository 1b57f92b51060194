#include "Device.h"

#include <atomic>

#include "Frame.h"
#include "plat/types.h"

namespace zdl {

namespace {
std::atomic<uint64_t> g_closed{0};
std::atomic<uint64_t> g_refused{0};
}  // namespace

DeviceHandle openBoardDevice(const std::string& name) {
  namespace dev = plat::dev;
  DeviceHandle h =
      dev::open(name, dev::kGenericRead | dev::kGenericWrite, dev::kShareRead | dev::kShareWrite, dev::kFlagOverlapped);
  return h == dev::kInvalidHandle ? kNoDevice : h;
}

void closeDevice(DeviceHandle handle) {
  if (handle == kNoDevice) return;
  ++(plat::dev::close(handle) ? g_closed : g_refused);
}

DeviceCloseStats deviceCloseStats() { return {g_closed.load(), g_refused.load()}; }

bool sendMiniport(DeviceHandle handle, uint8_t* buffer, uint32_t size) {
  uint32_t returned = 0;
  return plat::dev::ioControl(handle, kIoctlScsiMiniport, buffer, size, buffer, size, &returned, nullptr);
}

bool sendControl(DeviceHandle handle, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                 uint32_t* bytesReturned) {
  uint32_t returned = 0;
  bool ok = plat::dev::ioControl(handle, code, in, inSize, out, outSize, &returned, nullptr);
  if (bytesReturned) *bytesReturned = returned;
  return ok;
}

bool sendControlOverlapped(DeviceHandle handle, uint32_t code, const void* in, uint32_t inSize, void* out,
                           uint32_t outSize, plat::dev::Overlapped* ov) {
  uint32_t returned = 0;
  return plat::dev::ioControl(handle, code, in, inSize, out, outSize, &returned, ov) ||
         plat::lastError() == plat::err::kIoPending;
}

}  // namespace zdl
