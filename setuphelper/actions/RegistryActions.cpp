// The registry actions: texts and numbers under the maker's key or any key
// below HKEY_LOCAL_MACHINE, and the removal of values and keys. Each
// answers the error of the step that failed: opening the key, or the
// write or delete itself (0 on success).
#include <cstring>
#include <string>

#include "plat/export.h"
#include "plat/registry.h"
#include "plat/text.h"
#include "plat/types.h"

namespace {

namespace reg = plat::reg;
constexpr reg::Hive kHklm = reg::Hive::LocalMachine;
// The maker's key with the subkey the caller names.
constexpr const char* kMakerKey = "SOFTWARE\\Korvat\\%s";
constexpr const char* kPingKey = "SVManager\\Ping";

uint32_t WriteValue(const std::string& keyPath, const char* name, uint32_t type, const void* data, uint32_t size) {
  reg::Key key;
  if (plat::Status st = reg::createKey(kHklm, keyPath, reg::kAllAccess, key)) return st;
  return reg::setValue(key, name, type, data, size);
}

uint32_t WriteText(const std::string& keyPath, const char* name, const char* text) {
  if (!name || !text) return plat::err::kInvalidParameter;
  // Stored without its terminator: the readers take a text without one.
  return WriteValue(keyPath, name, reg::kSz, text, static_cast<uint32_t>(std::strlen(text)));
}

uint32_t WriteNumber(const std::string& keyPath, const char* name, uint32_t number) {
  if (!name) return plat::err::kInvalidParameter;
  return WriteValue(keyPath, name, reg::kDword, &number, sizeof number);
}

std::string MakerKey(const char* subkey) { return plat::format(kMakerKey, subkey); }

}  // namespace

KVT_EXPORT uint32_t SetRegistryString(const char* subkey, const char* valueName, const char* text) {
  return subkey ? WriteText(MakerKey(subkey), valueName, text) : plat::err::kInvalidParameter;
}

KVT_EXPORT uint32_t SetRegistryValue(const char* subkey, const char* valueName, uint32_t number) {
  return subkey ? WriteNumber(MakerKey(subkey), valueName, number) : plat::err::kInvalidParameter;
}

KVT_EXPORT uint32_t SetLocMacRegistryString(const char* keyPath, const char* valueName, const char* text) {
  return keyPath ? WriteText(keyPath, valueName, text) : plat::err::kInvalidParameter;
}

KVT_EXPORT uint32_t SetLocMacRegistryValue(const char* keyPath, const char* valueName, uint32_t number) {
  return keyPath ? WriteNumber(keyPath, valueName, number) : plat::err::kInvalidParameter;
}

KVT_EXPORT uint32_t InitPing(void) { return WriteNumber(MakerKey(kPingKey), "MaxPingCount", 100); }

KVT_EXPORT uint32_t SetPing(uint32_t number) { return WriteNumber(MakerKey(kPingKey), "PingCount", number); }

KVT_EXPORT uint32_t RemoveRegistryValue(const char* subkey, const char* valueName) {
  if (!subkey || !valueName) return plat::err::kInvalidParameter;
  reg::Key key;
  if (plat::Status st = reg::openKey(kHklm, MakerKey(subkey), reg::kAllAccess, key)) return st;
  return reg::deleteValue(key, valueName);
}

KVT_EXPORT uint32_t RemoveLocMacKey(const char* keyPath, const char* subkey) {
  if (!keyPath || !subkey) return plat::err::kInvalidParameter;
  reg::Key key;
  if (plat::Status st = reg::openKey(kHklm, keyPath, reg::kAllAccess, key)) return st;
  return reg::deleteKey(key, subkey);
}

KVT_EXPORT uint32_t RemoveRegistryKey(const char* subkey) {
  if (!subkey) return plat::err::kInvalidParameter;
  reg::Key key;
  if (plat::Status st = reg::openKey(kHklm, "SOFTWARE\\Korvat", reg::kAllAccess, key)) return st;
  return reg::deleteKey(key, subkey);
}
