// Argument forms several commands share: WWN texts, name=value arguments,
// decimal and hexadecimal numbers as the commands read them, byte dumps,
// and the kind of the target host's server.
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

// name=value split at the first '=' (blanks after it skipped); none when
// there is no '=' or the text has 256 characters or more. A value of
// decimal digits only is read into 'integer' (type 4), except for the name
// "initiator_alias", whose value stays text like any other (type 3; an
// empty value is an empty text). The name is not checked: callers decide
// by position.
enum class ValueType : uint32_t { Text = 3, Integer = 4 };
struct NameValue {
  std::string name;
  std::string value;  // empty for an integer
  uint32_t integer = 0;
  ValueType type = ValueType::Text;
};
std::optional<NameValue> ParseNameValue(std::string_view text);

// 0 when the text is 1 to 10 decimal digits whose value lies in
// [lowest, highest]; 1 otherwise (an empty text too).
int32_t ParseDecimalInRange(std::string_view text, uint32_t lowest, uint32_t highest);

// "0x"/"0X" and hex digits: 0 and the value; 21 for any other text, for a
// value wider than the field, and for a zero written with more than 257
// digits.
int32_t ParseHex16(uint16_t* value, std::string_view text);
int32_t ParseHex32(uint32_t* value, std::string_view text);

// "\nByte Dump", then 16 bytes a line: "\n%04x:" with the offset (from
// 'base'), " %02x" a byte, a blank, padding for a short line, the bytes as
// characters (graphic ones as themselves, others as '.'). The length.
int32_t PrintByteDumpAt(const uint8_t* bytes, int32_t length, uint32_t base);
// The same from offset 0, where a blank byte shows as a blank.
void PrintByteDump(const uint8_t* bytes, uint32_t length);

// A decimal number as the commands read it (leading digits; anything else
// reads as 0): valid when it is not 0 or its text begins with '0', and
// nothing follows its digits ("5abc" is no count of 5).
struct DecimalArg {
  uint32_t value = 0;
  bool valid = false;
};
DecimalArg ReadDecimalArg(const char* text);

// The first byte of the target host's server attribute 0x109 when it is 1
// or 2, 0 when absent or another value, the read's status when the server
// attributes cannot be read.
int32_t QueryServerKind(RM_HostAddr host, HBA_WWN port);
// The same kind where a failed read counts as none: 1, 2 or 0.
int32_t GetVmSupportKind(RM_HostAddr host, HBA_WWN port);

}  // namespace portcmd
