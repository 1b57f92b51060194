#include "api/EncryptionBridge.h"

#include <iterator>

#include "base/ServiceSeam.h"

namespace api {
namespace {

constexpr const char* kNames[] = {
#define KVT_ENCRYPTION_OPERATION(name, parameters, arguments, fields) #name,
#include "api/EncryptionOperations.def"
#undef KVT_ENCRYPTION_OPERATION
    "InitializeKeyManagerClient",
};
static_assert(std::size(kNames) == static_cast<size_t>(EncryptionOperation::Count));

EncryptionBridge Defaults() {
  EncryptionBridge b;
  b.run = [](const EncryptionCall&) { return kStatusKvtSecNotLoaded; };
  b.errorString = [] { return kKvtSecLoadFailedText; };
  return b;
}

using SeamType = core::ServiceSeam<EncryptionBridge, &EncryptionBridge::run, &EncryptionBridge::errorString>;

SeamType& Seam() {
  static SeamType seam(Defaults);
  return seam;
}

}  // namespace

const char* EncryptionOperationName(EncryptionOperation op) {
  const auto i = static_cast<size_t>(op);
  return i < std::size(kNames) ? kNames[i] : "";
}

void InstallEncryptionBridge(const EncryptionBridge& bridge) { Seam().Install(bridge); }
void ResetEncryptionBridge() { Seam().Reset(); }
const EncryptionBridge& Encryption() { return Seam().Get(); }

}  // namespace api
