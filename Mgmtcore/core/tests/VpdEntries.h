// The VPD tests' view of a keyword list: its entries in order, walked with
// the core's own walker.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/Vpd.h"

namespace vpdtest {

struct Entry {
  std::string keyword;
  std::string data;
  bool operator==(const Entry&) const = default;
};

inline std::vector<Entry> Walk(const std::vector<uint8_t>& list) {
  std::vector<Entry> out;
  char keyword[4];
  uint8_t data[256];
  const uint8_t* cursor = list.data();
  const uint8_t* next;
  while ((next = core::GetNextVpdEntry(cursor, keyword, sizeof keyword, data, sizeof data)) != nullptr) {
    out.push_back({keyword, std::string(reinterpret_cast<char*>(data), cursor[2])});
    cursor = next;
  }
  return out;
}

}  // namespace vpdtest
