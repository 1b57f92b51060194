// Argument forms several commands share: WWN texts, name=value arguments,
// decimal numbers as the commands read them, and the kind of the target
// host's server.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mgmtcore/rm_api.h"

namespace portcmd {

// A port text written as a WWN with separators: ':' or a blank at
// positions 2, 5, 8, 11, 14, 17 and 20.
bool IsWwnText(std::string_view text);

// name=value split at the first '=' (blanks after it skipped); no value
// when there is no '=' or the text has 256 characters or more.
struct NameValue {
  std::string name;
  std::string value;
};
std::optional<NameValue> ParseNameValueArg(std::string_view text);

// A decimal number as the commands read it (leading digits; anything else
// reads as 0): valid when it is not 0 or its text begins with '0'.
struct DecimalArg {
  uint32_t value = 0;
  bool valid = false;
};
DecimalArg ReadDecimalArg(const char* text);

// The first byte of the target host's server attribute 0x109 when it is 1
// or 2, 0 when absent or another value, the read's status when the server
// attributes cannot be read.
int32_t QueryServerKind(RM_HostAddr host, HBA_WWN port);

}  // namespace portcmd
