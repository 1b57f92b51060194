// Helpers of the simulated-host tests: miniport requests through the
// platform's device layer, as the product sends them.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "plat/device.h"
#include "plat/types.h"

namespace simtest {

struct Answer {
  bool ok = false;
  plat::Status error = 0;
  std::vector<uint8_t> buf;
  uint32_t returned = 0;

  uint32_t returnCode() const {
    uint32_t v = 0;
    std::memcpy(&v, buf.data() + 20, 4);
    return v;
  }
  template <typename T>
  T at(size_t offset) const {
    T v{};
    std::memcpy(&v, buf.data() + offset, sizeof v);
    return v;
  }
  std::string text(size_t offset, size_t size) const {
    return std::string(reinterpret_cast<const char*>(buf.data() + offset),
                       strnlen(reinterpret_cast<const char*>(buf.data() + offset), size));
  }
};

inline std::string scsiPath(uint32_t n) { return "\\\\.\\Scsi" + std::to_string(n) + ":"; }

inline plat::dev::Handle openDevice(const std::string& path) {
  return plat::dev::open(path, plat::dev::kGenericRead | plat::dev::kGenericWrite,
                         plat::dev::kShareRead | plat::dev::kShareWrite);
}

// One miniport request of 'size' bytes; 'payload' is copied to offset 28.
inline Answer miniport(const std::string& path, const char* signature, uint32_t code, uint32_t size,
                       std::vector<uint8_t> payload = {}) {
  Answer a;
  a.buf.assign(size, 0);
  plat::dev::initSrbHeader(a.buf.data(), size, signature, code);
  if (!payload.empty()) std::memcpy(a.buf.data() + 28, payload.data(), std::min<size_t>(payload.size(), size - 28));
  plat::dev::Handle h = openDevice(path);
  if (h == plat::dev::kInvalidHandle) {
    a.error = plat::lastError();
    return a;
  }
  a.ok = plat::dev::ioControl(h, plat::dev::IOCTL_SCSI_MINIPORT, a.buf.data(), size, a.buf.data(), size, &a.returned);
  if (!a.ok) a.error = plat::lastError();
  plat::dev::close(h);
  return a;
}

// The port's symbolic name, read back through the miniport.
inline std::string symbolicName(uint32_t port) {
  Answer a = miniport(scsiPath(port), "HBAAPI", 0x80000204, 664);
  return a.ok ? a.text(32 + 96, 256) : "<failed>";
}

}  // namespace simtest
