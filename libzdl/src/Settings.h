// The library's settings file "LIBZDL.ini": one key, "=" and an unsigned
// decimal value per line. Keys are compared case-sensitively and end at the
// "=", so "DBG_PRINT =1" names another key.
#pragma once
#include <cstdint>
#include <string_view>

namespace zdl {

struct TraceSettings {
  uint32_t dbgPrint = 0;  // "DBG_PRINT": trace lines go to "LIBZDL.LOG"
  uint32_t kdPrint = 0;   // "KD_PRINT": trace lines go to the debugger output
};

// Lines are read at most 80 characters at a time; a longer line goes on as
// the next line.
TraceSettings parseSettings(std::string_view text);

}  // namespace zdl
