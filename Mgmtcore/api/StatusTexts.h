// Status codes to texts: one table (mgmtcore/rm_status.def) and one lookup shared
// by RM_StatusString and every part of the library that builds a message
// from a status.
#pragma once
#include <cstdint>
#include <span>

namespace api {

struct StatusTextRow {
  int32_t code;
  const char* text;
};

// Code of the end row; the walk stops there (the end row has no text for
// callers).
inline constexpr int32_t kTextTableEndCode = 9999;

// The rows in table order, the end row excluded.
std::span<const StatusTextRow> StatusTextRows();

// Writes the text of 'code' into 'text' (at most 'size' bytes, always
// terminated when 'size' > 0) and returns 0; an unknown code (or 9999)
// leaves an empty text and returns 4. A null buffer gets nothing written.
uint32_t LookupStatusText(int32_t code, char* text, uint32_t size);

}  // namespace api
