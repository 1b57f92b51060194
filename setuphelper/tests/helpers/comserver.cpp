// An in-process COM server of the tests: registration answers 0 and leaves
// a mark in the environment, unregistration answers 0x80004005.
#include <cstdint>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int32_t DllRegisterServer() {
  setenv("KVT_COMSERVER_REGISTERED", "1", 1);
  return 0;
}
extern "C" __attribute__((visibility("default"))) int32_t DllUnregisterServer() { return static_cast<int32_t>(0x80004005u); }
