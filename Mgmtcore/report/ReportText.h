// The report's text and address helpers: the port identifier of a WWN or
// MAC text, a host's management address, texts from the management
// operations, byte strings and port speeds. Report texts are UTF-8.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mgmtcore/rm_api.h"
#include "report/Records.h"

namespace report {

// The field widths of the report cap texts at width - 1 characters.
std::string_view CutToWidth(std::string_view utf8, size_t width);
inline void Put(Text& field, std::string_view utf8, size_t width) { field = CutToWidth(utf8, width); }
// A narrow text of the management operations (up to its NUL or maxBytes):
// UTF-8 as it stands, any other byte as the character of its value.
std::string FromNarrow(const char* text, size_t maxBytes);
// Both: the narrow text cut to the field's width.
void PutNarrow(Text& field, const char* text, size_t maxBytes, size_t width);

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* format, va_list args);
inline std::string Dec(int64_t value) { return std::to_string(value); }

// 0 with the 8-byte identifier, 1 for a malformed text (identifier zero).
uint32_t ParseWwnText(std::string_view text, uint8_t id[8]);
HBA_WWN WwnOf(const uint8_t id[8]);
// Each byte "%02X", 'separator' between them.
std::string FormatBytes(const uint8_t* bytes, size_t count, char separator);
std::string FormatPortSpeed(uint32_t speed);

// The host's management address: all zero for the local host (no address,
// and every host in the local-only library); none when the host's address
// and port make no management address (such a host is another one, never
// this host). Rewrites PortNumber with the port the address holds.
std::optional<RM_HostAddr> ReportHostAddress(HostRecord& host);
// The address the collectors read a host of the chain by: the one it was
// reached by, all zero for this host and the hosts seen in band. Made once,
// so that no read of the host can fall to this host's all-zero address.
RM_HostAddr MakeReportHostAddress(const HostRecord& host);

// The host name as trace lines show it (at most 25 characters, control
// characters escaped).
std::string TraceName(const HostRecord& host);

}  // namespace report
