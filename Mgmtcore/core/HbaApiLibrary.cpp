#include "core/HbaApiLibrary.h"

#include <dlfcn.h>

#include <mutex>

#include "plat/clock.h"
#include "plat/paths.h"

namespace core {
namespace {

HbaApiEntryPoints Load() {
  HbaApiEntryPoints e;
  // The library sits in the install folder's Common folder, beside the
  // platform library; else whatever the loader finds by name.
  const std::filesystem::path beside =
      plat::modulePath(reinterpret_cast<const void*>(&plat::tickCountMs)).parent_path() / kHbaApiLibraryName;
  void* lib = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) lib = dlopen(kHbaApiLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) return e;
  auto bind = [lib](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
  };
  bind(e.GetVersion, "HBA_GetVersion");
  bind(e.LoadLibrary, "HBA_LoadLibrary");
  bind(e.FreeLibrary, "HBA_FreeLibrary");
  bind(e.GetNumberOfAdapters, "HBA_GetNumberOfAdapters");
  bind(e.GetAdapterName, "HBA_GetAdapterName");
  bind(e.OpenAdapter, "HBA_OpenAdapter");
  bind(e.CloseAdapter, "HBA_CloseAdapter");
  bind(e.GetAdapterAttributes, "HBA_GetAdapterAttributes");
  bind(e.GetAdapterPortAttributes, "HBA_GetAdapterPortAttributes");
  bind(e.GetDiscoveredPortAttributes, "HBA_GetDiscoveredPortAttributes");
  bind(e.GetPortStatistics, "HBA_GetPortStatistics");
  bind(e.RefreshInformation, "HBA_RefreshInformation");
  bind(e.GetFcpTargetMapping, "HBA_GetFcpTargetMapping");
  bind(e.SendReportLUNs, "HBA_SendReportLUNs");
  bind(e.SendScsiInquiry, "HBA_SendScsiInquiry");
  bind(e.SendReadCapacity, "HBA_SendReadCapacity");
  bind(e.SendCTPassThru, "HBA_SendCTPassThru");
  // The library stays loaded for the life of the process.
  return e;
}

}  // namespace

const HbaApiEntryPoints& HbaApi() {
  static const HbaApiEntryPoints entries = Load();
  return entries;
}

bool HbaApiPresent() { return HbaApi().GetNumberOfAdapters != nullptr; }

HBA_STATUS HbaApiLoadLibrary() {
  const auto& api = HbaApi();
  return api.LoadLibrary ? api.LoadLibrary() : HBA_STATUS{HBA_STATUS_ERROR};
}

HBA_STATUS HbaApiFreeLibrary() {
  const auto& api = HbaApi();
  return api.FreeLibrary ? api.FreeLibrary() : HBA_STATUS{HBA_STATUS_ERROR};
}

HBA_UINT32 HbaApiGetNumberOfAdapters() {
  const auto& api = HbaApi();
  return api.GetNumberOfAdapters ? api.GetNumberOfAdapters() : 0;
}

HBA_STATUS HbaApiGetAdapterName(HBA_UINT32 index, char* name) {
  const auto& api = HbaApi();
  return api.GetAdapterName ? api.GetAdapterName(index, name) : HBA_STATUS{HBA_STATUS_ERROR};
}

HBA_HANDLE HbaApiOpenAdapter(char* name) {
  const auto& api = HbaApi();
  return api.OpenAdapter ? api.OpenAdapter(name) : 0;
}

void HbaApiCloseAdapter(HBA_HANDLE handle) {
  const auto& api = HbaApi();
  if (api.CloseAdapter) api.CloseAdapter(handle);
}

HBA_STATUS HbaApiGetAdapterAttributes(HBA_HANDLE handle, HBA_ADAPTERATTRIBUTES* attributes) {
  const auto& api = HbaApi();
  return api.GetAdapterAttributes ? api.GetAdapterAttributes(handle, attributes) : HBA_STATUS{HBA_STATUS_ERROR};
}

HBA_STATUS HbaApiGetAdapterPortAttributes(HBA_HANDLE handle, HBA_UINT32 port, HBA_PORTATTRIBUTES* attributes) {
  const auto& api = HbaApi();
  return api.GetAdapterPortAttributes ? api.GetAdapterPortAttributes(handle, port, attributes) : HBA_STATUS{HBA_STATUS_ERROR};
}

HBA_STATUS HbaApiGetPortStatistics(HBA_HANDLE handle, HBA_UINT32 port, HBA_PORTSTATISTICS* statistics) {
  const auto& api = HbaApi();
  return api.GetPortStatistics ? api.GetPortStatistics(handle, port, statistics) : HBA_STATUS{HBA_STATUS_ERROR};
}

HBA_STATUS HbaApiSendCTPassThru(HBA_HANDLE handle, void* request, HBA_UINT32 requestSize, void* response,
                                HBA_UINT32 responseSize) {
  const auto& api = HbaApi();
  return api.SendCTPassThru ? api.SendCTPassThru(handle, request, requestSize, response, responseSize)
                            : HBA_STATUS{HBA_STATUS_ERROR};
}

void HbaApiRefreshInformation(HBA_HANDLE handle) {
  const auto& api = HbaApi();
  if (api.RefreshInformation) api.RefreshInformation(handle);
}

HBA_STATUS ReadAdapterAttributesFresh(HBA_HANDLE handle, HBA_ADAPTERATTRIBUTES* attributes) {
  HBA_STATUS status = HbaApiGetAdapterAttributes(handle, attributes);
  if (status == HBA_STATUS_ERROR_STALE_DATA) {
    HbaApiRefreshInformation(handle);
    status = HbaApiGetAdapterAttributes(handle, attributes);
  }
  return status;
}

HBA_STATUS ReadPortAttributesFresh(HBA_HANDLE handle, HBA_UINT32 port, HBA_PORTATTRIBUTES* attributes) {
  HBA_STATUS status = HbaApiGetAdapterPortAttributes(handle, port, attributes);
  if (status == HBA_STATUS_ERROR_STALE_DATA) {
    HbaApiRefreshInformation(handle);
    status = HbaApiGetAdapterPortAttributes(handle, port, attributes);
  }
  return status;
}

HBA_STATUS ReadDiscoveredPortFresh(HBA_HANDLE handle, HBA_UINT32 port, HBA_UINT32 index,
                                   HBA_PORTATTRIBUTES* attributes) {
  const auto& api = HbaApi();
  if (api.GetDiscoveredPortAttributes == nullptr) return HBA_STATUS_ERROR;
  HBA_STATUS status = api.GetDiscoveredPortAttributes(handle, port, index, attributes);
  if (status == HBA_STATUS_ERROR_STALE_DATA) {
    HbaApiRefreshInformation(handle);
    status = api.GetDiscoveredPortAttributes(handle, port, index, attributes);
  }
  return status;
}

}  // namespace core
