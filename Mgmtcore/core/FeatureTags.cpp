#include "core/FeatureTags.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "adapterid/FamilyTests.h"

namespace core {
namespace {

struct TagName {
  uint32_t tag;
  const char* name;
};

// The tag names, from the one table of tags.
constexpr TagName kTagNames[] = {
#define KVT_FEATURE_TAG(tag, name, text) {tag, text},
#define KVT_FEATURE_TAG_NO_TEXT(tag, name)
#include "mgmtcore/rm_features.def"
#undef KVT_FEATURE_TAG
#undef KVT_FEATURE_TAG_NO_TEXT
};

constexpr const char* kNotFound = "notfound";

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

uint8_t DigitOf(const std::string& entry) {
  return entry.empty() ? 0 : static_cast<uint8_t>(entry.back() - '0');
}

// Refusals that hold before the table is asked (value 0 when they apply).
bool RefusedBeforeTable(std::string_view name, const CBoardFeatureRecord& r) {
  const uint32_t f = r.family;
  if (name == "ceedownload" || name == "ceeconfig") return f != 0xFE05 && f != 0xFED5;
  if (name == "intloop") return (f == 0xFE0D || f == 0xFE00) && (r.m_SubDeviceId == 0xFE22 || r.m_SubDeviceId == 0xFE24);
  if (name == "portdisable") return f == 0xE10A || f == 0xE10C;
  if (name == "enablebfs") return f == 0xE131;
  if (name == "posttest" || name == "flashloadlist" || name == "wakeups")
    return adapterid::IsFc16Or32GbDeviceId(r.m_DevId) != 0;
  return false;
}

}  // namespace

const char* GetFeatureTagName(uint32_t tag) {
  for (const TagName& t : kTagNames)
    if (t.tag == tag) return t.name;
  return kNotFound;
}

const std::vector<const char*>& FeatureStringTable() {
  static const std::vector<const char*> table = {
      "all", "EOL",
      "e180", "e100", "e10a", "e10c", "fc50", "e131",
      "fwdownload=0", "flashloadlist=0", "wakeups=0", "pciregs=2", "beacon=0", "quicktest=2", "intloop=0",
      "extloop=0", "echotest=0", "dhchap=0", "EOL",
      "0704", "714", "0214",
      "fwdownload=0", "flashloadlist=0", "wakeups=0", "pciregs=2", "quicktest=0", "posttest=0", "pciloop=0",
      "intloop=0", "echotest=0", "bootfromsan=2", "advdiag=0", "diagdump=0", "loopmap=0", "enablebfs=0", "EOL",
      "comstar",
      "changewwn=0", "bootfromsan=0", "advdiag=0", "wakeups=0", "flashloadlist=0", "beacon=0", "quicktest=0",
      "posttest=0", "echotest=0", "diagdump=0", "pciloop=0", "intloop=0", "extloop=0", "pciregs=0", "loopmap=0",
      "wwnmgmtdialog=0", "enablebfs=0", "EOL",
      "EOF",
  };
  return table;
}

std::vector<CSubFeatureList> BuildSubFeatureLists(const std::vector<const char*>& table) {
  std::vector<CSubFeatureList> lists;
  CSubFeatureList current;
  for (const char* entry : table) {
    const std::string_view e(entry);
    if (e == "EOL" || e == "EOF") {
      lists.push_back(current);
      current.entries.clear();
      if (e == "EOF") break;
      continue;
    }
    current.Add(entry);
  }
  return lists;
}

uint8_t ListedFeatureValue(const std::vector<CSubFeatureList>& lists, const CBoardFeatureRecord& record,
                           uint32_t tag) {
  const std::string_view name = GetFeatureTagName(tag);
  if (name == kNotFound) return kTagValueNoRule;
  if (RefusedBeforeTable(name, record)) return 0;

  // Lists that apply to every board: from the "all" entry on.
  for (const CSubFeatureList& list : lists) {
    if (list.entries.size() <= 1) continue;
    size_t i = 0;
    while (i < list.entries.size() && !Contains(list.entries[i], "all")) ++i;
    for (size_t j = i + 1; j < list.entries.size(); ++j)
      if (Contains(list.entries[j], name)) return DigitOf(list.entries[j]);
  }

  // Lists keyed by device id (a substring test, so "0704" also matches the
  // id text "704") or by the COMSTAR driver; the first list with a matching
  // entry decides.
  char deviceText[8];
  std::snprintf(deviceText, sizeof deviceText, "%x", record.m_DevId);
  const bool comstar = record.m_drvType == kDriverTypeComstar;
  for (const CSubFeatureList& list : lists) {
    if (list.entries.empty() || Contains(list.entries.front(), "all")) continue;
    for (size_t i = 0; i < list.entries.size(); ++i) {
      const std::string& e = list.entries[i];
      if (!((comstar && Contains(e, "comstar")) || Contains(e, deviceText))) continue;
      for (size_t j = i; j < list.entries.size(); ++j)
        if (Contains(list.entries[j], name)) return DigitOf(list.entries[j]);
      return 1;
    }
  }
  return 1;
}

}  // namespace core
