#include "maint/dump/DumpSupport.h"

#include <cstring>

#include "core/AdapterFacade.h"
#include "maint/dump/DumpFolder.h"

namespace dump {

// Each line stands on a line of its own: the log's lines start with a line
// feed (the header line ends without one), and this one ends with one.
void TraceAlways(const std::string& text) { core::LogPrintf(core::RmLogFile.load(), "\n%s\n", text.c_str()); }

void TraceDump(const std::string& text) {
  if (core::LogOn(core::kLogDumpCollection)) TraceAlways(text);
}

int PortFeature(const uint8_t* wwn, uint32_t tag, uint32_t* status) {
  uint32_t value = 0;
  const uint32_t s = core::_IntGetHBAFeature(wwn, tag, &value);
  if (status != nullptr) *status = s;
  if (s != 0) return -1;
  return value == 1 ? 1 : 0;
}

std::string WwnText(const uint8_t* wwn) {
  char text[17];
  for (int i = 0; i < 8; ++i) std::snprintf(text + 2 * i, 3, "%02x", wwn[i]);
  return text;
}

std::string AdapterSerialBase(const uint8_t* wwn) {
  char serial[64] = {};
  if (core::GetAdapterSerialNumber(wwn, serial, sizeof serial) != 0) return kNoSerialNumber;
  return SanitizedSerialNumber(std::string(serial, strnlen(serial, sizeof serial)));
}

}  // namespace dump
