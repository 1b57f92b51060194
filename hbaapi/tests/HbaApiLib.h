// The HBA API library loaded with dlopen from the stage, as the product
// loads it, and its functions looked up by name.
#pragma once
#include <dlfcn.h>

#include <type_traits>

#include "hbaapi/hbaapi.h"
#include "testsupport/TempRoot.h"

namespace hbaapitest {

// The library's functions, looked up by name.
struct HbaApi {
  // Stays null when dlopen fails. The constructor then returns before any lookup, so check this
  // before calling through the pointers below.
  void* lib = nullptr;
  // decltype takes each pointer's type from the declaration in hbaapi.h, so a changed signature
  // reaches the callers at compile time without linking against the library.
  decltype(&HBA_LoadLibrary) load;
  decltype(&HBA_FreeLibrary) freeLib;
  decltype(&HBA_GetNumberOfAdapters) count;
  decltype(&HBA_GetAdapterName) name;
  decltype(&HBA_OpenAdapter) open;
  decltype(&HBA_CloseAdapter) close;
  decltype(&HBA_GetAdapterAttributes) attrs;
  decltype(&HBA_GetAdapterPortAttributes) portAttrs;
  decltype(&HBA_GetDiscoveredPortAttributes) discovered;
  decltype(&HBA_GetPortStatistics) stats;
  decltype(&HBA_RefreshInformation) refresh;
  decltype(&HBA_GetFcpTargetMapping) mapping;
  decltype(&HBA_SendReportLUNs) reportLuns;
  decltype(&HBA_SendScsiInquiry) inquiry;
  decltype(&HBA_SendReadCapacity) readCapacity;

  HbaApi() {
    // RTLD_NOW resolves undefined functions here, so a missing one gives a null lib instead of
    // failing at a later call.
    lib = dlopen((kvttest::stageDir() / "Common" / "libHBAAPI.so").c_str(), RTLD_NOW);
    if (!lib) return;
    // decltype(fn) is a reference type; it is stripped so that dlsym's void* is cast to the
    // member's own pointer type.
    auto sym = [&](auto& fn, const char* n) { fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, n)); };
    sym(load, "HBA_LoadLibrary");
    sym(freeLib, "HBA_FreeLibrary");
    sym(count, "HBA_GetNumberOfAdapters");
    sym(name, "HBA_GetAdapterName");
    sym(open, "HBA_OpenAdapter");
    sym(close, "HBA_CloseAdapter");
    sym(attrs, "HBA_GetAdapterAttributes");
    sym(portAttrs, "HBA_GetAdapterPortAttributes");
    sym(discovered, "HBA_GetDiscoveredPortAttributes");
    sym(stats, "HBA_GetPortStatistics");
    sym(refresh, "HBA_RefreshInformation");
    sym(mapping, "HBA_GetFcpTargetMapping");
    sym(reportLuns, "HBA_SendReportLUNs");
    sym(inquiry, "HBA_SendScsiInquiry");
    sym(readCapacity, "HBA_SendReadCapacity");
  }
  // Needs a successful load first. Returns 0 when either the name lookup or the open fails; the
  // caller closes any other handle.
  HBA_HANDLE openIndex(uint32_t i) {
    // HBA_GetAdapterName is given no size and assumes room for 256 bytes.
    char n[256] = {};
    if (name(i, n) != HBA_STATUS_OK) return 0;
    return open(n);
  }
};

}  // namespace hbaapitest
