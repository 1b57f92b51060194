// The host-list exports, as the engine answers them without an
// out-of-band engine: hosts cannot be added (1), nothing is removed (0),
// and the readers answer as for absent host list files. The host list
// files and the out-of-band engine replace this file (see
// Discovery/README.md).
#include "plat/export.h"
#include "scan/OobEngine.h"
#include "scanlib/scanlib.h"

namespace scan {

std::shared_ptr<OobEngine> MakeOobEngine(CHbaDiscover&) { return nullptr; }

}  // namespace scan

namespace {

constexpr int32_t kNoOobEngine = 1;
constexpr uint32_t kWideEntryBytes = sizeof(OOBHostEntryW);
constexpr uint32_t kNarrowEntryBytes = sizeof(OOBHostEntryA);
constexpr uint32_t kListHeadBytes = 8;

}  // namespace

KVT_EXPORT uint32_t HBADisc_GetOOBHostList(OOBHostListBuffer* list) {
  if (list == nullptr) return 2;
  const uint64_t capacity = list->Count;
  if (list->Size != capacity * kWideEntryBytes + kListHeadBytes && list->Size != capacity * kNarrowEntryBytes + kListHeadBytes)
    return 2;
  list->Count = 0;
  return 0;
}

KVT_EXPORT uint32_t HBADisc_GetCimCount(uint32_t* count) {
  if (count == nullptr) return 1;
  *count = 0;
  return 0;
}

KVT_EXPORT uint32_t HBADisc_GetCimEntries(uint32_t count, CIMCredentials** entries) {
  return entries == nullptr || count == 0 ? 1 : 0;
}

KVT_EXPORT uint32_t HBADisc_UpdateCimEntries(void) { return 0; }

KVT_EXPORT int32_t HBADisc_AddOOBHostA(const char*) { return kNoOobEngine; }
KVT_EXPORT int32_t HBADisc_AddOOBHostW(const char16_t*) { return kNoOobEngine; }
KVT_EXPORT int32_t HBADisc_AddCimHost(CIMCredentials*) { return kNoOobEngine; }

KVT_EXPORT uint32_t HBADisc_RemoveOOBHostA(const char*) { return 0; }
KVT_EXPORT uint32_t HBADisc_RemoveOOBHostW(const char16_t*) { return 0; }
KVT_EXPORT uint32_t HBADisc_RemoveCimHost(const char*) { return 0; }
