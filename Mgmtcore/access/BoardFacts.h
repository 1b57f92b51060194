// What the boot-parameter and WWN code asks of the management core's board
// table (local adapter table and feature list), gathered in one place so
// that the lookups change together when the table moves.
#pragma once
#include <cstdint>
#include <optional>

namespace kvtaccess::boardfacts {

// The feature list records the board in the 64-word (SLI-4) mailbox form.
bool IsSli4(uint32_t board);
// The adapter family code; 0 when unknown.
uint32_t Family(uint32_t board);
// The board's port WWN: 0, or the table's non-zero status (name untouched).
int PortName(uint32_t board, uint8_t name[8]);
// A feature of the board's port; no value when the port name or the
// feature is unknown.
std::optional<uint32_t> Feature(uint32_t board, uint32_t tag);
// A feature of a port by WWN (8 bytes, wire order); no value when unknown.
std::optional<uint32_t> FeatureOfWwn(const uint8_t* wwn, uint32_t tag);

}  // namespace kvtaccess::boardfacts
