// Port settings the drivers read from the registry at start, keyed by the
// port's WWPN: the persistent link-down item of the driver's parameter text
// and the latency driver's thresholds.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zdl {

// A WWN as registry key names hold it: 16 lower-case hexadecimal digits.
std::string wwnKeyName(const uint8_t* wwn);
// The WWN's 32-bit word from byte 'at' on, first byte most significant:
// the word as its digits read in the key name.
inline uint32_t wwnWord(const uint8_t* wwn, int at) {
  return uint32_t{wwn[at]} << 24 | uint32_t{wwn[at + 1]} << 16 | uint32_t{wwn[at + 2]} << 8 | wwn[at + 3];
}

// The physical port's WWPN (8 bytes) from its port attributes; the
// attributes' status, 0 when read.
int portWwpn(uint32_t board, uint8_t* wwpn);

// The driver's parameter text is a list of items "name=value;". The flag
// of the item named exactly "PersistLnkDn": 0 when its value starts with
// "0", else 1; nullopt when the text has no such item.
std::optional<uint16_t> linkDownFlagOf(std::string_view text);
// The text with that item's value set to the flag (appended when there is
// none); every other item stays byte for byte, and the text ends with ";".
std::string withLinkDownFlag(std::string_view text, uint16_t flag);

// Read (mode 0) or write (mode 1) the port's persistent link-down flag in
// the driver's parameters: 0; 1 port attributes unreadable or the registry
// not written; 2 bad mode; 3 bad board. A key or item that is not there
// reads as flag 0.
int rwRegistryKey(uint32_t board, uint32_t mode, uint16_t* flag);

}  // namespace zdl
