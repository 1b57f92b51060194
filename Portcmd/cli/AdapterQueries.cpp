#include "cli/AdapterQueries.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"

namespace portcmd {

int32_t getCFLSSupport(HBA_WWN port, uint32_t* supported) {
  *supported = 0;
  RM_HostAddr host = GetHostHandle();
  uint32_t value = 0;
  int32_t status = RMCALL(RM_GetHBAFeature)(host, port, kFeatureKorsitFc, &value);
  if (status != 0 || value != 1) return status;
  constexpr uint32_t kBytes = 2048;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kBytes]());
  if (!buffer) {
    Out("\nERROR: getCFLSSupport: Unable to allocate buffer.\n");
    return 193;
  }
  uint32_t size = kBytes;
  auto* list = reinterpret_cast<RM_AttributeList*>(buffer.get());
  status = RMCALL(RM_GetPortAttributes)(host, port, list, &size);
  if (status != 0) {
    Out("\nERROR: getCFLSSupport: RM_GetPortAttributes call failed (%d)\n", status);
    return status;
  }
  uint16_t length = 0;
  uint32_t found = 0;
  void* speed = RMCALL(RM_GetAttributeValue)(list, kAttrConfiguredPortSpeed, &length, &found);
  if (speed && found == 0) *supported = 1;
  return status;
}

namespace {

template <class Entry, class Call>
TableRead ReadGrowingTable(uint32_t first, std::vector<Entry>& table, Call call) {
  TableRead read;
  read.asked = first;
  try {
    table.assign(first, Entry{});
    uint32_t count = first;
    read.status = call(table.data(), &count);
    if (read.status == 7 || read.status == 191) {
      read.grown = true;
      read.asked = count;
      table.assign(count, Entry{});
      read.status = call(table.data(), &count);
    }
    // The count the library answers never takes a reader past the room given.
    if (read.status == 0) table.resize(std::min<size_t>(count, table.size()));
  } catch (const std::bad_alloc&) {
    read.status = 193;
  }
  return read;
}

}  // namespace

TableRead ReadFwParamTable(RM_HostAddr host, HBA_WWN port, uint32_t first, std::vector<RM_FwParamEntry>& table) {
  return ReadGrowingTable(first, table, [&](RM_FwParamEntry* entries, uint32_t* count) {
    return static_cast<int32_t>(RMCALL(RM_GetFwParams)(host, port, entries, count));
  });
}

TableRead ReadDriverParamTable(RM_HostAddr host, HBA_WWN port, bool global, uint32_t first,
                               std::vector<RM_DriverParamEntry>& table) {
  return ReadGrowingTable(first, table, [&](RM_DriverParamEntry* entries, uint32_t* count) {
    return static_cast<int32_t>(global ? RMCALL(RM_GetDriverParamsGlobal)(host, port, entries, count)
                                       : RMCALL(RM_GetDriverParams)(host, port, entries, count));
  });
}

int32_t IsFwParamEnabled(HBA_WWN port, RM_HostAddr host, const char* name, uint32_t* value) {
  std::vector<RM_FwParamEntry> entries;
  const int32_t status = ReadFwParamTable(host, port, 3, entries).status;
  if (status == 193) {
    PrintRmError(193);
    return 193;
  }
  if (status == 2) return 2;
  if (status != 0) return ReportFailedCall("\nERROR: IsFwParamEnabled: RM_GetFwParams call failed (%d)\n", status);
  size_t nameLength = std::strlen(name);
  for (const RM_FwParamEntry& entry : entries) {
    if (strnlen(entry.Name, sizeof entry.Name) >= nameLength && std::memcmp(entry.Name, name, nameLength) == 0) {
      if (entry.ReadStatus == 0) *value = entry.CurrentValue;
      return static_cast<int32_t>(entry.ReadStatus);
    }
  }
  return 21;
}

bool isDuplicateEntryInWWPNList(const uint8_t wwn[8], PrintedPortList& list) {
  std::array<uint8_t, 8> key;
  std::memcpy(key.data(), wwn, 8);
  if (std::find(list.begin(), list.end(), key) != list.end()) return true;
  try {
    list.push_back(key);
  } catch (const std::bad_alloc&) {
    Out("\nERROR: isDuplicateEntryInWWPNList: realloc failed\n");
    list.clear();
    RMCALL(RM_ExitLib)();
    throw ProgramExit{-1};
  }
  return false;
}

bool WwnChangePending(RM_HostAddr host, HBA_WWN port) {
  constexpr uint32_t kConfiguredNames = 4;
  HBA_WWN wwpn{}, wwnn{};
  uint32_t state = 0;
  return RMCALL(RM_ReadWWN)(host, port, kConfiguredNames, &wwpn, &wwnn, &state) == 0 && (state == 5 || state == 6);
}

uint32_t DiagnosticsVersion(RM_HostAddr host, HBA_WWN port) {
  constexpr uint32_t kBytes = 4096;
  constexpr uint16_t kAttrDiagnosticsVersion = 0x220;
  constexpr uint32_t kVersionUnknown = 2;
  std::vector<uint8_t> buffer(kBytes, 0);
  auto* list = reinterpret_cast<RM_AttributeList*>(buffer.data());
  uint32_t size = kBytes;
  // An adapter past its temperature range still gives the whole list.
  const uint32_t status = RMCALL(RM_GetHBAAttributes)(host, port, list, &size);
  if (status != 0 && status != kStatusOverheat) return kVersionUnknown;
  uint16_t length = 0;
  uint32_t found = 0;
  const void* value = RMCALL(RM_GetAttributeValue)(list, kAttrDiagnosticsVersion, &length, &found);
  if (!value || found != 0 || length != sizeof(uint32_t)) return kVersionUnknown;
  uint32_t version = 0;
  std::memcpy(&version, value, sizeof version);
  return version;
}

int32_t CheckLocalWwnChangePort(HBA_WWN port) {
  uint32_t isLocal = 0;
  int32_t status = RMCALL(RM_IsLocalHBA)(port, &isLocal);
  if (status == 0 && isLocal) return 0;
  Out("\nAdapter WWN supplied is not a local HBA.\n\n");
  if (Run().localOnly) {
    Out("\nClient configured for 'local only' HBA management.\n");
  } else {
    Out("\nInband (i.e. FC) remote HBA volatile WWN change requests not supported.\n"
        "Use TCP/IP { h=IP Address{:port} | Hostname{:port} } for volatile WWN change requests to remote HBA's.\n");
  }
  return -1;
}

}  // namespace portcmd
