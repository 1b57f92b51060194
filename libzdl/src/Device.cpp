#include "Device.h"

#include "Frame.h"

namespace zdl {

DeviceHandle openBoardDevice(const std::string& name) {
  namespace dev = plat::dev;
  DeviceHandle h = dev::open(name, dev::kGenericRead | dev::kGenericWrite, dev::kShareRead | dev::kShareWrite,
                             dev::kFlagOverlapped);
  return h == dev::kInvalidHandle ? kNoDevice : h;
}

void closeDevice(DeviceHandle handle) {
  if (handle != kNoDevice) plat::dev::close(handle);
}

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

}  // namespace zdl
