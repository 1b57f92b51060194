// Driver parameters of local ports: the drivers' parameter tables, the
// lists the management API hands out (per adapter or global), and changes -
// temporary in the running driver, persistent in the registry strings
// (DriverParamStrings.h), for one adapter or every adapter of the same
// driver. The miniport drivers (types 1, 2, 11, 12, 14) are handled here,
// the port driver (type 0, not a board of the management scan: found by its
// own devices) in PortDriverParams.h.
//
// The parameter list a count operation fills is the calling thread's own:
// a caller counts and copies on the same thread, and a caller that keeps a
// value copies it out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mgmtcore/rm_api.h"

namespace kvtaccess {

// The record of the API, the remote protocol and the port driver's table.
struct DriverParamEntry {
  char name[32];
  uint32_t low;
  uint32_t high;
  uint32_t defaultValue;
  uint32_t currentValue;
  uint16_t flags;
  uint16_t activation;
  char help[80];
};
static_assert(sizeof(DriverParamEntry) == 132, "driver parameter entry");

// The entry of the miniport drivers' table.
struct MiniportParamEntry {
  char name[16];
  uint32_t low;
  uint32_t high;
  uint32_t defaultValue;
  uint32_t currentValue;
  uint16_t flags;
  uint16_t activation;
  char help[80];
};
static_assert(sizeof(MiniportParamEntry) == 116, "miniport parameter entry");

inline constexpr uint32_t kMaxDriverParams = 64;
// Set flags.
inline constexpr int32_t kSetPersistent = 1;
inline constexpr int32_t kSetGlobal = 2;

// The calling thread's parameter list: miniport entries for the miniport
// drivers, driver entries for the port driver.
struct DriverParamList {
  std::vector<MiniportParamEntry> miniport;
  std::vector<DriverParamEntry> port;
};
DriverParamList& ThreadDriverParamList();
// The thread's list emptied for a count to fill: both halves, as readers
// that do not ask the driver type walk both.
DriverParamList& ClearedDriverParamList();

// Count operations: fill the thread's list and store the count.
uint32_t GetDriverParamCount(const uint8_t* wwn, uint32_t* count);
uint32_t GetGlobalDriverParams(const uint8_t* wwn, uint32_t* count);
// 'text' is "name=value" (its first 10 characters may be rewritten to
// "EnableNPIV"); flags kSetPersistent | kSetGlobal.
uint32_t SetLocalDriverParam(const uint8_t* wwn, char* text, int32_t flags);

uint32_t ConvertDriverParamTable(DriverParamEntry* out, const MiniportParamEntry* list, uint32_t count);
uint32_t CopyDriverParamTable(DriverParamEntry* out, const DriverParamEntry* list, uint32_t count);
// The numbers' byte order reversed (the remote protocol's records).
uint32_t SwapDriverParamTable(DriverParamEntry* out, const DriverParamEntry* in, uint32_t count);

// The driver's table (7428 bytes) of a board, or of the WWN's board when
// 'board' is -1.
uint32_t GetDriverParamTable(void* table, int32_t board, const uint8_t* wwn);
uint32_t SetDriverParamDynamic(const char* text, int32_t board, const uint8_t* wwn);

uint32_t BuildLocalDriverParamList(const uint8_t* wwn, uint32_t* count);
uint32_t BuildGlobalDriverParamList(const uint8_t* wwn, uint32_t* count);
uint32_t SetMiniportDriverParam(const uint8_t* wwn, char* text, int32_t flags);
uint32_t SdpMiniportDyn(const uint8_t* wwn, const char* text, int32_t flags);
uint32_t SdpMiniportGlobal(const uint8_t* wwn, const char* name, uint32_t value);
uint32_t SdpMiniportLocal(const uint8_t* wwn, const char* name, uint32_t value);

// The current value of a parameter (exact name): 0, 1 unsupported driver,
// 3 not a local board, 5 adapter cannot be opened, 158 unknown name, or the
// table request's status.
uint32_t GetDriverParamByName(const uint8_t* wwn, const char* name, uint32_t* value);

// "name=value": the name before the first "=", the value hexadecimal after
// "0x", else signed decimal. 21 for a text without "=" or without a number,
// or with anything after its number but a final line end ("12abc").
// 'fits' is false for a number no 32-bit value is (above 0xFFFFFFFF or below
// -2147483648), which lies outside every parameter's range.
uint32_t ParseParamSetting(const char* text, std::string& name, uint32_t& value, bool& fits);

// The flags word's questions.
bool ListedPerAdapter(uint16_t flags);
bool ListedGlobal(uint16_t flags);
bool SettablePerAdapter(uint16_t flags);
// The activation class a miniport entry takes in the list.
uint16_t MiniportActivationClass(uint16_t activation);

}  // namespace kvtaccess
