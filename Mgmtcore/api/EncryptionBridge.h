// The bridge routines of the disk-encryption operations: each local
// operation hands its arguments to the bridge routine of its name (the
// storage features' layer over the outside encryption library), which
// installs itself (InstallEncryptionBridge: members left empty keep what is
// installed). Until it does, every operation answers 501, the library being
// absent, and the error text is the one of a library that did not load.
// Tests install their own and call ResetEncryptionBridge afterwards.
#pragma once
#include <cstdint>
#include <functional>

#include "mgmtcore/rm_api.h"

namespace api {

enum class EncryptionOperation : uint32_t {
#define KVT_ENCRYPTION_OPERATION(name, parameters, arguments, fields) name,
#include "api/EncryptionOperations.def"
#undef KVT_ENCRYPTION_OPERATION
  InitializeKeyManagerClient,
  Count
};

// The operation's name without prefix ("ListEAdapters").
const char* EncryptionOperationName(EncryptionOperation op);

// One call's arguments: the LUN, file, key or client text, the one value,
// the in/out count (or the crypto parameters out) and the record or list.
struct EncryptionCall {
  EncryptionOperation op{};
  const char* text = nullptr;
  int32_t value = 0;
  int32_t* count = nullptr;
  void* record = nullptr;
};

struct EncryptionBridge {
  std::function<uint32_t(const EncryptionCall& call)> run;
  // The text of the library's last status.
  std::function<const char*()> errorString;
};

inline constexpr const char* kKvtSecLoadFailedText = "KvtSec library load failed";

void InstallEncryptionBridge(const EncryptionBridge& bridge);
void ResetEncryptionBridge();
const EncryptionBridge& Encryption();

}  // namespace api
