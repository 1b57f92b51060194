// One miniport request: a zero-filled buffer of its own with the header
// written, sent on a board's SCSI port device and freed when it goes.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "Device.h"
#include "Frame.h"

namespace zdl {

class Request {
 public:
  // ok() is false when the buffer cannot be allocated.
  Request(size_t size, uint32_t controlCode, const char* signature = srb::kAdapterSignature)
      : size_(static_cast<uint32_t>(size)) {
    if (size < srb::kHeaderLength || size > UINT32_MAX) return;
    buf_.reset(new (std::nothrow) uint8_t[size]());
    data_ = buf_.get();
    if (!data_) return;
    InitSrbHeader(size_, controlCode, data_);
    setSignature(data_, signature);
  }

  bool ok() const { return data_ != nullptr; }
  // The same buffer as a fresh request: zero-filled again, a new header.
  void reuse(uint32_t controlCode, const char* signature = srb::kAdapterSignature) {
    std::memset(data_, 0, size_);
    InitSrbHeader(size_, controlCode, data_);
    setSignature(data_, signature);
  }
  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  uint32_t size() const { return size_; }

  void setControlCode(uint32_t code) { plat::StoreU32(data_, srb::kOffControlCode, code); }
  void setTimeout(uint32_t seconds) { plat::StoreU32(data_, srb::kOffTimeout, seconds); }
  uint32_t returnCode() const { return srbReturnCode(data_); }
  // The driver writes ReturnCode; a try that is sent again starts from 0.
  void clearReturnCode() { plat::StoreU32(data_, srb::kOffReturnCode, 0); }

  uint32_t u32(size_t off) const { return plat::LoadU32(data_, off); }
  uint16_t u16(size_t off) const { return plat::LoadU16(data_, off); }
  void setU32(size_t off, uint32_t v) { plat::StoreU32(data_, off, v); }

  // False when the device request failed (plat::lastError() tells why).
  bool send(DeviceHandle device) { return sendMiniport(device, data_, size_); }

 private:
  std::unique_ptr<uint8_t[]> buf_;
  uint8_t* data_ = nullptr;
  uint32_t size_;
};

}  // namespace zdl
