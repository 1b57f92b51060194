// Small text rules shared by the converged objects: MAC and WWN texts,
// link-state codes, speed rewording and the port name number.
#pragma once
#include <cstdint>
#include <string>

namespace coremodel {

// "%02x-%02x-%02x-%02x-%02x-%02x".
std::string MacText(const uint8_t* mac);
bool MacPresent(const uint8_t* mac);
// "%02x:..." of 8 bytes; empty for null.
std::string WwnToText(const uint8_t* wwn);
// "Down" 6, "Up" 2, "n/a" 23 (when allowed), anything else 1.
uint32_t LinkStateOf(const char* text, bool notApplicable = true);
// The first "Gb" becomes " Gbit/sec", else the first "Mb" " Mbit/sec";
// false when the text holds neither.
bool RewordSpeed(const std::string& in, std::string* out);
// "0x..." read as hexadecimal after its first two characters, else decimal.
uint32_t TextToNumber(const char* text);
// A letter A-Z gives its code, else the number in the text.
int32_t PortNameNumber(const char* text);
// Eight hexadecimal numbers separated by single characters.
bool ParseWwnText(const char* text, uint8_t* wwn);
// The texts that stand for a missing value ("Not Available", "n/a", ...).
bool IsNotAvailableText(const std::string& text);

// A controller's PCIe texts are final once neither begins with 'N' or 'n'
// ("N/A", "Not Available" are read again with the next properties).
bool PcieTextsSettled(const std::string& linkSpeed, const std::string& busWidth);

// A QoS link speed in units of 10 Mbit/s: "No Limit" for 0xFFFF, else
// "%.2g Gbit/sec" from 1000 Mbit/s on, "%g Mbit/sec" below.
std::string QosLinkSpeedText(uint16_t speed);

}  // namespace coremodel
