// The forced link speeds of an SLI-4 Fibre Channel port: the adapter's
// speed codes and the texts the port attribute list shows for them
// ("Configured Port Speed", 0x351), both ways.
#pragma once
#include <cstdint>
#include <span>

namespace core {

struct LinkSpeedRow {
  uint32_t code;      // the adapter's forced-link-speed code
  const char* text;   // what the port attributes show
  const char* upper;  // the text in upper case, matched against callers' texts
};

// The code the adapter reports for automatic speed selection.
inline constexpr uint16_t kLinkSpeedAuto = 0xFFFF;
inline constexpr const char* kLinkSpeedAutoText = "Auto Detect";

// Every row, in table order (the first matching row wins).
std::span<const LinkSpeedRow> LinkSpeedTable();

// 0 with the row's text in 'text' (at most 'size' bytes, terminated); 4 when
// the code has no row (or there is no room at all).
uint32_t LinkSpeedCodeToText(uint32_t code, char* text, uint32_t size);

// A caller's speed text to a code: any text containing "auto" (any case)
// is kLinkSpeedAuto; "8" reads as "8 Gbit/sec". 0 and the code; 4 when no
// row matches.
uint32_t LinkSpeedTextToCode(uint16_t* code, const char* text, uint32_t size);

}  // namespace core
