// The library's two ways to a driver: a miniport request on a board's SCSI
// port device, and a plain control on its management device.
#pragma once
#include <cstdint>
#include <string>

#include "plat/device.h"

namespace zdl {

using DeviceHandle = plat::dev::Handle;
inline constexpr DeviceHandle kNoDevice = nullptr;

// Open "\\.\Scsi%d:" or "\\.\KvtRma%d": read and write access, shared for
// reading and writing, existing device only, overlapped. kNoDevice when it
// does not open.
DeviceHandle openBoardDevice(const std::string& name);
void closeDevice(DeviceHandle handle);

// Closes the library made, and closes the device layer refused (a handle
// that was closed already): the release tests count them.
struct DeviceCloseStats {
  uint64_t closed = 0;
  uint64_t refused = 0;
};
DeviceCloseStats deviceCloseStats();

// IOCTL_SCSI_MINIPORT with the one buffer as input and output of the same
// size, completed before it returns. False when the device request failed
// (plat::lastError() tells why); the driver's verdict is then in the
// header's ReturnCode.
bool sendMiniport(DeviceHandle handle, uint8_t* buffer, uint32_t size);

// A plain device control, completed before it returns.
bool sendControl(DeviceHandle handle, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                 uint32_t* bytesReturned = nullptr);

// A device control with an overlapped record that may stay pending: true
// when the driver took it (done, or pending with plat::lastError()
// kIoPending; the record's event tells when it completes).
bool sendControlOverlapped(DeviceHandle handle, uint32_t code, const void* in, uint32_t inSize, void* out,
                           uint32_t outSize, plat::dev::Overlapped* ov);

}  // namespace zdl
