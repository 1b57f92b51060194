#include "cli/Output.h"

#include <cstdio>

#include "cli/MgmtLib.h"
#include "cli/RunState.h"

namespace portcmd {

void PrintRmError(int32_t status) {
  char text[256] = {};
  RMCALL(RM_StatusString)(status, text, sizeof text);
  text[sizeof text - 1] = '\0';
  if (text[0] != '\0') {
    Out("\nERROR: <%d>: %s\n", status, text);
  } else {
    Out("\nERROR: <%d>\n", status);
  }
}

int32_t ReportFailedLine(const char* line, int32_t status) {
  Out(line, status);
  PrintRmError(status);
  return status;
}

void PrintHexBytes(const uint8_t* bytes, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) {
    if (i != 0 && i % 8 == 0) {
      Out("\n");
      Out("                            %02x ", bytes[i]);
    } else {
      Out("%02x ", bytes[i]);
    }
  }
  Out("\n");
}

void PrintWwn(const uint8_t* w) {
  Out("%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X", w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
}

void PrintByteSize(uint64_t bytes) {
  if (bytes == 0) return;
  auto mb = static_cast<uint64_t>(static_cast<double>(bytes) / 1048576.0 + 0.5);
  if (mb < 1024) {
    Out("%d MB\n", static_cast<int>(mb));
    return;
  }
  double value = static_cast<double>(mb) / 1024.0;
  const char* unit = "GB";
  if (value > 1023) {
    value /= 1024.0;
    unit = "TB";
    if (value > 1023) {
      value /= 1024.0;
      unit = "PB";
    }
  }
  Out("%.2f %s\n", value, unit);
}

std::string FormatPackedTime(uint32_t packed) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>((packed >> 22) & 0x1F),
                static_cast<int>((packed >> 16) & 0x3F), static_cast<int>((packed >> 10) & 0x3F));
  return text;
}

}  // namespace portcmd
