// The host-list exports: readers of the two host list files, the CIM host
// table update, and the adds and removals of hosts. Adds need a running
// out-of-band engine; removals work without one.
#include <cstring>

#include "plat/export.h"
#include "plat/text.h"
#include "scan/Engine.h"
#include "scan/HostLists.h"
#include "scan/OobEngine.h"
#include "scanlib/scanlib.h"

namespace {

// Answer of the two adds when no out-of-band engine runs.
constexpr int32_t kNoOobEngine = 1;
constexpr size_t kMostHostChars = 63;

// Null when the engine has no out-of-band part or one of another type. The shared pointer keeps
// the object alive for the whole export call, even if the engine lets go of it meanwhile.
std::shared_ptr<scan::COOBHbaDiscover> OobEngine() {
  return std::dynamic_pointer_cast<scan::COOBHbaDiscover>(scan::Engine().Oob());
}

// The limit applies after the conversion to UTF-8, so it counts bytes: 70 ASCII characters are cut
// to 63.
std::string Narrow(const char16_t* text) {
  std::string narrow = plat::toUtf8(plat::u16view(text));
  if (narrow.size() > kMostHostChars) narrow.resize(kMostHostChars);
  return narrow;
}

}  // namespace

KVT_EXPORT uint32_t HBADisc_GetOOBHostList(OOBHostListBuffer* list) { return scan::ReadOOBHostList(list); }
KVT_EXPORT uint32_t HBADisc_GetCimCount(uint32_t* count) { return scan::CountCimEntries(count); }
KVT_EXPORT uint32_t HBADisc_GetCimEntries(uint32_t count, CIMCredentials** entries) {
  return scan::ReadCimEntries(count, entries);
}
KVT_EXPORT uint32_t HBADisc_UpdateCimEntries(void) { return scan::UpdateCimTable(); }

KVT_EXPORT int32_t HBADisc_AddOOBHostA(const char* host) {
  const std::shared_ptr<scan::COOBHbaDiscover> oob = OobEngine();
  return oob ? oob->AddOOBHost(host) : kNoOobEngine;
}

KVT_EXPORT int32_t HBADisc_AddOOBHostW(const char16_t* host) {
  // A null text is passed on as null instead of being converted, so both forms of the export
  // answer it alike.
  if (host == nullptr) return HBADisc_AddOOBHostA(nullptr);
  return HBADisc_AddOOBHostA(Narrow(host).c_str());
}

KVT_EXPORT int32_t HBADisc_AddCimHost(CIMCredentials* entry) {
  const std::shared_ptr<scan::COOBHbaDiscover> oob = OobEngine();
  return oob ? oob->AddCimHost(entry) : kNoOobEngine;
}

KVT_EXPORT uint32_t HBADisc_RemoveOOBHostA(const char* host) {
  const std::shared_ptr<scan::COOBHbaDiscover> oob = OobEngine();
  // The agent port is the default for resolving the host. Without an out-of-band engine there is
  // no list of unreachable hosts to clean, and null tells the removal to skip that step; the file
  // is still rewritten.
  return scan::RemoveOOBHost(host, scan::Engine().AgentPort(), oob ? &oob->Unreachable() : nullptr);
}

KVT_EXPORT uint32_t HBADisc_RemoveOOBHostW(const char16_t* host) {
  if (host == nullptr) return 0;
  return HBADisc_RemoveOOBHostA(Narrow(host).c_str());
}

KVT_EXPORT uint32_t HBADisc_RemoveCimHost(const char* address) {
  const std::shared_ptr<scan::COOBHbaDiscover> oob = OobEngine();
  return scan::RemoveCimHost(address, oob ? &oob->Unreachable() : nullptr);
}
