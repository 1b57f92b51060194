// Feature tags: the numbered questions every operation asks about a port
// before it runs ("may I download firmware to this port?"; their names and
// texts: mgmtcore/rm_features.def), and the per-board feature texts that
// decide the listed tags (0-99) of Fibre Channel boards.
//
// A value is 1 available, 0 not available, a count or level for a few
// tags, 255 no rule. Callers refuse an operation only when the query
// succeeds with 0, and treat a property tag as true only when it succeeds
// with 1.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/BoardFeatureRecord.h"
#include "mgmtcore/rm_api.h"  // the tags' names

namespace core {

inline constexpr uint8_t kTagValueNoRule = 255;

// The tag's name; "notfound" for tags without one (also above 511).
const char* GetFeatureTagName(uint32_t tag);

// The feature string table, in order: sub-lists of key entries ("all",
// "comstar" or a PCI device id in lower-case hexadecimal) and feature
// entries "name=digit", each ending with "EOL"; "EOF" ends the table.
const std::vector<const char*>& FeatureStringTable();

// One piece of the feature string table between two markers.
class CSubFeatureList {
 public:
  virtual ~CSubFeatureList() = default;
  void Add(const char* text) { entries.emplace_back(text); }
  std::vector<std::string> entries;
};

// Cuts the table at each "EOL" and at the final "EOF"; the piece before
// "EOF" is appended too (it is empty with the built-in table).
std::vector<CSubFeatureList> BuildSubFeatureLists(const std::vector<const char*>& table);

// The listed rule (tags below 100) of a Fibre Channel board: value 255 for
// an unnamed tag, 0 for the refusals named before the table, else the
// table's digit for the board, else 1.
uint8_t ListedFeatureValue(const std::vector<CSubFeatureList>& lists, const CBoardFeatureRecord& record,
                           uint32_t tag);

}  // namespace core
