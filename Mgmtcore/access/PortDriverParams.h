// Driver parameters of the SLI-2 port driver (driver type 0). Its table has
// the 132-byte DriverParamEntry layout already; persistent values are
// REG_DWORD values named like the parameter, in the driver's service key
// (every board) and in the board's key "Bus<bus>Slot<slot>" below it (one
// board; overrides the service key); only "DriverTraceMask" and "Network"
// change in the running driver, each through a device control of its own.
//
// The port driver's boards are not boards of the management scan: a port
// is found by the port-driver device that reports its WWN, and a change for
// every board walks the port-driver devices, each board's key named by what
// its own device reports (PortDriverDevices.h).
//
// Statuses are the management API's, except that a registry call's failure
// is returned as its system error code.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "access/DriverParams.h"
#include "plat/device.h"
#include "plat/registry.h"

namespace kvtaccess {

// "System\CurrentControlSet\Services\kvtsli2".
extern const char kPortDriverServiceKey[];

// The port driver's table buffer: u32 count, then up to 64 entries.
struct Sli2ParamTable {
  uint32_t count;
  DriverParamEntry entries[kMaxDriverParams];
};

// The first of the table's entries (at most 64) with this name, compared
// without regard to letter case or exactly; null for none.
const DriverParamEntry* FindSli2Entry(const Sli2ParamTable& table, std::string_view name, bool ignoreCase);

// True when a port-driver device reports this port WWN.
bool IsPortDriverPort(const uint8_t* wwn);

// The port driver's table (8452 bytes) of the port: 0, 3 when no
// port-driver device reports the WWN, 164 when the request fails.
uint32_t GetSli2DriverParamTable(void* table, const uint8_t* wwn);

// Fills the thread's parameter list (DriverParamList::port) with every
// entry of the driver's table (the first 64), activation classes mapped;
// count 0 on failure. The table's status.
uint32_t BuildSli2DriverParamList(const uint8_t* wwn, uint32_t* count);

// 'text' is "name=value"; flags kSetPersistent | kSetGlobal.
uint32_t SetPortDriverParam(const uint8_t* wwn, const char* text, int32_t flags);
// Every port-driver board / the WWN's board; 'service' is the open service
// key at 'servicePath'.
uint32_t SdpPortGlobal(const uint8_t* wwn, const char* text, int32_t flags, const std::string& servicePath,
                       const plat::reg::Key& service);
uint32_t SdpPortLocal(const uint8_t* wwn, const char* text, int32_t flags, const std::string& servicePath,
                      const plat::reg::Key& service);

// Sends the value of "DriverTraceMask" or "Network" (exact names) to the
// running driver; any other name sends nothing. 0, or 163 when the device
// control fails.
uint32_t SetSli2DynamicParam(plat::dev::Handle device, const char* name, uint32_t value);

// The activation class a port-driver entry takes in the list.
uint16_t PortDriverActivationClass(uint16_t activation);

}  // namespace kvtaccess
