// The HTTPS upload of a local file into a CIM host's /tmp, which the
// converged wrappers (the older FCoE chip's firmware, the VN-tag file) call
// before the provider takes the file from its own file system. Not built
// yet: the default answers 2 ("Not Supported"), and tests install their
// own. The work that builds UploadFileToCimHost replaces this seam.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "base/ServiceSeam.h"
#include "mgmtcore/rm_api.h"

namespace cim {

// The stored path on the host: at most 255 characters and the NUL.
inline constexpr size_t kCimTransferPathBytes = 256;

struct CimFileTransfer {
  // 0 with the host's path of the stored file in 'stored'
  // (kCimTransferPathBytes); otherwise the transfer's status.
  std::function<uint32_t(const CIMCredentials& entry, const char* localPath, char* stored)> upload;
};

inline CimFileTransfer DefaultCimFileTransfer() {
  return {.upload = [](const CIMCredentials&, const char*, char*) { return kStatusNotSupported; }};
}
using CimFileTransferSeam = core::ServiceSeam<CimFileTransfer, &CimFileTransfer::upload>;
inline CimFileTransferSeam& CimFileTransferHooks() {
  static CimFileTransferSeam seam(&DefaultCimFileTransfer);
  return seam;
}

namespace pending {
inline uint32_t UploadFileToCimHost(const CIMCredentials& entry, const char* localPath, char* stored) {
  return CimFileTransferHooks().Snapshot().upload(entry, localPath, stored);
}
}  // namespace pending

}  // namespace cim
