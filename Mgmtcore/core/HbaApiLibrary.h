// The standard HBA API library (libHBAAPI.so), loaded at run time the first
// time it is used: from the Common folder (beside the platform library),
// else by name. Every entry point is looked up once; when the library or a function is missing, the calls
// below answer as an HBA API without adapters would (no adapters, no
// handle, HBA_STATUS_ERROR), so the local adapter table is still built and
// WWN lookups still work.
#pragma once
#include <cstdint>

#include "hbaapi/hbaapi.h"

namespace core {

inline constexpr const char* kHbaApiLibraryName = "libHBAAPI.so";

struct HbaApiEntryPoints {
  decltype(&HBA_GetVersion) GetVersion = nullptr;
  decltype(&HBA_LoadLibrary) LoadLibrary = nullptr;
  decltype(&HBA_FreeLibrary) FreeLibrary = nullptr;
  decltype(&HBA_GetNumberOfAdapters) GetNumberOfAdapters = nullptr;
  decltype(&HBA_GetAdapterName) GetAdapterName = nullptr;
  decltype(&HBA_OpenAdapter) OpenAdapter = nullptr;
  decltype(&HBA_CloseAdapter) CloseAdapter = nullptr;
  decltype(&HBA_GetAdapterAttributes) GetAdapterAttributes = nullptr;
  decltype(&HBA_GetAdapterPortAttributes) GetAdapterPortAttributes = nullptr;
  decltype(&HBA_GetDiscoveredPortAttributes) GetDiscoveredPortAttributes = nullptr;
  decltype(&HBA_GetPortStatistics) GetPortStatistics = nullptr;
  decltype(&HBA_RefreshInformation) RefreshInformation = nullptr;
  decltype(&HBA_GetFcpTargetMapping) GetFcpTargetMapping = nullptr;
  decltype(&HBA_SendReportLUNs) SendReportLUNs = nullptr;
  decltype(&HBA_SendScsiInquiry) SendScsiInquiry = nullptr;
  decltype(&HBA_SendReadCapacity) SendReadCapacity = nullptr;
  decltype(&HBA_SendCTPassThru) SendCTPassThru = nullptr;
};

// The entry points (members null when the library or the function is
// missing). Loads the library on the first call.
const HbaApiEntryPoints& HbaApi();
bool HbaApiPresent();

// The library's own start and stop: 1 (HBA_STATUS_ERROR) without library.
HBA_STATUS HbaApiLoadLibrary();
HBA_STATUS HbaApiFreeLibrary();

// Calls that answer "nothing there" without library.
HBA_UINT32 HbaApiGetNumberOfAdapters();
HBA_STATUS HbaApiGetAdapterName(HBA_UINT32 index, char* name);
HBA_HANDLE HbaApiOpenAdapter(char* name);
void HbaApiCloseAdapter(HBA_HANDLE handle);
HBA_STATUS HbaApiGetAdapterAttributes(HBA_HANDLE handle, HBA_ADAPTERATTRIBUTES* attributes);
HBA_STATUS HbaApiGetAdapterPortAttributes(HBA_HANDLE handle, HBA_UINT32 port, HBA_PORTATTRIBUTES* attributes);
HBA_STATUS HbaApiGetPortStatistics(HBA_HANDLE handle, HBA_UINT32 port, HBA_PORTSTATISTICS* statistics);
void HbaApiRefreshInformation(HBA_HANDLE handle);
HBA_STATUS HbaApiSendCTPassThru(HBA_HANDLE handle, void* request, HBA_UINT32 requestSize, void* response,
                                HBA_UINT32 responseSize);

// The reads every caller makes the same way: on stale data (status 8)
// refresh and read once more; the second read's status is returned (a
// second 8 keeps the data read).
HBA_STATUS ReadAdapterAttributesFresh(HBA_HANDLE handle, HBA_ADAPTERATTRIBUTES* attributes);
HBA_STATUS ReadPortAttributesFresh(HBA_HANDLE handle, HBA_UINT32 port, HBA_PORTATTRIBUTES* attributes);
HBA_STATUS ReadDiscoveredPortFresh(HBA_HANDLE handle, HBA_UINT32 port, HBA_UINT32 index,
                                   HBA_PORTATTRIBUTES* attributes);

}  // namespace core
