#include "commands/DcbPorts.h"

#include <bitset>
#include <cstring>
#include <string>

#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "commands/NumberArgs.h"

namespace portcmd::commands {

namespace {

constexpr uint32_t kUndetermined = 255;

// 0 and the value, or the query's status.
int32_t Feature(RM_HostAddr host, const HBA_WWN& port, uint32_t feature, uint32_t* value) {
  *value = 0;
  return RMCALL(RM_GetHBAFeature)(host, port, feature, value);
}

}  // namespace

int32_t GetPortProtocols(RM_HostAddr host, const HBA_WWN& port, PortProtocols* p) {
  *p = PortProtocols{};
  struct Row {
    uint32_t feature;
    bool PortProtocols::*flag;
  };
  const Row rows[] = {{412, &PortProtocols::fcoe},
                      {413, &PortProtocols::iscsi},
                      {403, &PortProtocols::fcoe},
                      {401, &PortProtocols::iscsi},
                      {439, &PortProtocols::roce}};
  for (const Row& row : rows) {
    uint32_t value = 0;
    if (const int32_t status = Feature(host, port, row.feature, &value); status != 0) return status;
    if (value == 1) {
      p->*row.flag = true;
      p->nicOnly = false;
    }
  }
  return 0;
}

int32_t PortTypeOrReport(RM_HostAddr host, const HBA_WWN& port, PortProtocols* protocols) {
  const int32_t s = GetPortProtocols(host, port, protocols);
  if (s != 0) {
    Out("\nERROR: Unable to determine port type.\n");
    PrintRmError(s);
  }
  return s;
}

bool IsDcbSupported(RM_HostAddr host, const HBA_WWN& port) {
  uint32_t value = 0;
  if (Feature(host, port, 440, &value) != 0) return false;
  if (value != kUndetermined) return value == 1;
  if (Feature(host, port, 201, &value) != 0) return false;
  if (value == 1) return true;
  if (Feature(host, port, 425, &value) != 0) return false;
  if (value == 1) return true;
  if (Feature(host, port, 400, &value) != 0 || value != 1) return false;
  PortProtocols protocols;
  return GetPortProtocols(host, port, &protocols) == 0 && !protocols.nicOnly;
}

bool IsPfcSupported(RM_HostAddr host, const HBA_WWN& port) {
  uint32_t value = 0;
  if (Feature(host, port, 443, &value) != 0) return false;
  if (value != kUndetermined) return value == 1;
  if (Feature(host, port, 425, &value) != 0) return false;
  PortProtocols protocols;
  return GetPortProtocols(host, port, &protocols) == 0 && protocols.fcoe;
}

bool IsQcnSupported(RM_HostAddr host, const HBA_WWN& port) {
  uint32_t value = 0;
  return Feature(host, port, 445, &value) == 0 && value == 1;
}

bool IsPgSupported(RM_HostAddr host, const HBA_WWN& port) {
  uint32_t value = 0;
  if (Feature(host, port, 441, &value) != 0) return false;
  if (value != kUndetermined) return value == 1;
  if (Feature(host, port, 425, &value) != 0) return false;
  PortProtocols protocols;
  return GetPortProtocols(host, port, &protocols) == 0 && !protocols.nicOnly;
}

bool IsPg15Supported(RM_HostAddr host, const HBA_WWN& port) {
  uint32_t value = 0;
  return Feature(host, port, 442, &value) == 0 && value == 1;
}

std::string PriorityListText(int32_t bitmap) {
  if (bitmap < 0 || bitmap >= 256) return "Invalid";
  std::string text;
  for (int n = 0; n < 8; ++n) {
    if (!(bitmap & (1 << n))) continue;
    text += (text.empty() ? "" : ",") + std::to_string(n);
  }
  return text;
}

int32_t ParsePriorityList(const char* text) {
  if (text == nullptr || *text == '\0') return -1;
  if (std::strcmp(text, "-") == 0) return 0;
  int32_t bitmap = 0;
  bool any = false;
  std::string all(text);
  size_t start = 0;
  while (start <= all.size()) {
    const size_t comma = all.find(',', start);
    const std::string piece = all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    start = comma == std::string::npos ? all.size() + 1 : comma + 1;
    if (piece.empty()) continue;
    uint64_t n = 0;
    if (!ParseWholeNumber(piece.c_str(), &n) || n > 7) return -1;
    bitmap |= 1 << n;
    any = true;
  }
  return any ? bitmap : -1;
}

int CountPriorities(uint32_t bitmap) { return static_cast<int>(std::bitset<32>(bitmap).count()); }

}  // namespace portcmd::commands
