// The gates the local operations apply before their core call, in the
// order each operation lists them: the call trace, the feature gate and
// the HBA API handle of the port, closed on every path.
#pragma once
#include <cstdint>

#include "core/AdapterFacade.h"
#include "core/LocalAdapterTable.h"
#include "hbaapi/hbaapi.h"
#include "mgmtcore/rm_api.h"

namespace api {

// LOG_MODE bit 0x1: one line naming the operation.
void TraceCall(const char* operation);

// A feature the port reports off: the query succeeded with value 0. A
// query that fails lets the operation go on as if the feature were there.
inline bool FeatureOff(const uint8_t* wwn, uint32_t tag) {
  uint32_t value = 1;
  return core::_IntGetHBAFeature(wwn, tag, &value) == 0 && value == 0;
}

// The port's HBA API handle for the scope of one operation.
class AdapterHandle {
 public:
  explicit AdapterHandle(const uint8_t* wwn) : handle_(core::OpenLocalAdapterByWwn(wwn)) {}
  ~AdapterHandle() { Close(); }
  AdapterHandle(const AdapterHandle&) = delete;
  AdapterHandle& operator=(const AdapterHandle&) = delete;
  bool Opened() const { return handle_ != 0; }
  HBA_HANDLE Get() const { return handle_; }
  void Close() {
    if (handle_ != 0) core::CloseLocalAdapter(handle_);
    handle_ = 0;
  }

 private:
  HBA_HANDLE handle_;
};

}  // namespace api
