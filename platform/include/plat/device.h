// Device I/O to the adapters' drivers: the CreateFile / DeviceIoControl /
// overlapped-request side of the platform.
//
// Devices are named as the product names them ("\\.\Scsi3:", "\\.\KvtRma3",
// "\\.\kvtsli2_3:", a NIC function's interface path or "\\.\{GUID}"); names
// are matched without regard to case. The devices themselves are served by
// the simulated host (libkvtsimhw.so, loaded from this library's folder on
// first use); a root without a lab has no devices.
//
// Results follow Win32: open returns kInvalidHandle and ioControl false with
// plat::lastError() set (kFileNotFound for a device that does not exist,
// kIoPending for an overlapped request that has not completed yet,
// kOperationAborted for a cancelled one, kInvalidHandle for a closed or
// invalid handle, kInsufficientBuffer / kInvalidParameter / kNotSupported /
// kGenFailure from the driver).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "plat/handles.h"
#include "plat/types.h"

namespace plat::dev {

struct DeviceObject;
// One open device. Distinct from plat::Handle: close it with dev::close.
using Handle = DeviceObject*;
inline Handle const kInvalidHandle = reinterpret_cast<Handle>(~uintptr_t{0});

// Access and sharing bits of open(), as CreateFile takes them.
inline constexpr uint32_t kGenericRead = 0x80000000u;
inline constexpr uint32_t kGenericWrite = 0x40000000u;
inline constexpr uint32_t kShareRead = 0x1u;
inline constexpr uint32_t kShareWrite = 0x2u;
// Flag: the handle carries overlapped requests.
inline constexpr uint32_t kFlagOverlapped = 0x40000000u;

// Device control codes that cross several modules.
inline constexpr uint32_t IOCTL_SCSI_MINIPORT = 0x0004D008u;
inline constexpr uint32_t IOCTL_NDIS_QUERY_GLOBAL_STATS = 0x00170002u;

// The 28-byte header of every miniport request (all fields little-endian).
struct SRB_IO_CONTROL {
  uint32_t HeaderLength;  // 28
  uint8_t Signature[8];   // "ZK7300", "HBAAPI", "VKISCSI", zero-padded
  uint32_t Timeout;       // seconds
  uint32_t ControlCode;
  uint32_t ReturnCode;  // written by the driver; 0 success
  uint32_t Length;      // buffer size minus 28
};
static_assert(sizeof(SRB_IO_CONTROL) == 28, "SRB_IO_CONTROL is 28 bytes");

// Fill the header at the start of a zero-filled request buffer of
// 'totalSize' bytes.
void initSrbHeader(void* buffer, uint32_t totalSize, std::string_view signature, uint32_t controlCode,
                   uint32_t timeoutSeconds = 20);

// An overlapped request record (OVERLAPPED). The caller owns it and keeps it
// alive until the request has completed or been cancelled. 'event' (manual-
// or auto-reset, optional) is reset when the request starts and set when it
// completes.
struct Overlapped {
  plat::Handle event = nullptr;
  // Filled at completion: the request's status and the bytes returned.
  volatile uint32_t internalStatus = 0;
  volatile uint32_t internalBytes = 0;
  void* internal = nullptr;  // the platform's pending request
};

// Open a device. 'access' and 'share' as above; 'flags' may hold
// kFlagOverlapped. Returns kInvalidHandle with lastError on failure.
Handle open(std::string_view path, uint32_t access, uint32_t share, uint32_t flags = 0);
Handle open(std::u16string_view path, uint32_t access, uint32_t share, uint32_t flags = 0);

// Close a device handle: pending requests of the handle are cancelled first.
bool close(Handle h);
bool isValid(Handle h);
// The name the handle was opened with.
std::string name(Handle h);

// DeviceIoControl. Without 'ov' the call completes before it returns (also
// on a handle opened for overlapped use). With 'ov' on an overlapped handle
// a request that the driver keeps pending returns false with kIoPending;
// getOverlappedResult tells when it has completed.
bool ioControl(Handle h, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
               uint32_t* bytesReturned, Overlapped* ov = nullptr);

// GetOverlappedResult: false with kIoIncomplete when the request is still
// pending and 'wait' is false; with 'wait' true it blocks until completion
// (no time limit, like the Win32 call).
bool getOverlappedResult(Handle h, Overlapped* ov, uint32_t* bytesReturned, bool wait);
// Wait at most timeoutMs (platform clock) for completion; false with
// kWaitTimeout when it did not complete in time.
bool waitOverlapped(Overlapped* ov, uint32_t timeoutMs);
// CancelIo: cancel every pending request of the handle.
bool cancelIo(Handle h);
// CancelIoEx: cancel one request (or all of the handle when ov is null);
// false with kNotFound when nothing was pending.
bool cancelIoEx(Handle h, Overlapped* ov);

class Backend;
// The device requests of one operation (an attribute list), made on this
// thread while the batch lives: the simulated host takes what other
// processes changed once, at the batch's first request, rather than at
// each request, so the operation sees one state of the host.
class RequestBatch {
 public:
  RequestBatch();
  ~RequestBatch();
  RequestBatch(const RequestBatch&) = delete;
  RequestBatch& operator=(const RequestBatch&) = delete;

 private:
  Backend* backend_;
};

}  // namespace plat::dev
