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

// The one table of tag names.
constexpr TagName kTagNames[] = {
    {1, "reset"},
    {2, "fwdownload"},
    {3, "bootfromsan"},
    {4, "changewwn"},
    {5, "targetmap"},
    {6, "drvparams"},
    {7, "quicktest"},
    {8, "posttest"},
    {9, "pciregs"},
    {10, "flashloadlist"},
    {11, "wakeups"},
    {12, "beacon"},
    {13, "advdiag"},
    {14, "pciloop"},
    {15, "intloop"},
    {16, "extloop"},
    {17, "echotest"},
    {18, "dhchap"},
    {19, "lunmasking"},
    {20, "vport"},
    {21, "ceedownload"},
    {22, "ceeconfig"},
    {23, "diagdump"},
    {24, "infinitetest"},
    {25, "patterntest"},
    {26, "statistics"},
    {27, "transceiver"},
    {28, "vpd"},
    {29, "loopmap"},
    {30, "wwnmgmtdialog"},
    {31, "enablebfs"},
    {32, "portdisable"},
    {35, "os_support_sriov"},
    {36, "secure mgmt"},
    {101, "blade"},
    {102, "nvlog"},
    {103, "temperature"},
    {104, "comstar"},
    {105, "fcoe"},
    {106, "tarvik_vextra"},
    {107, "tamsel"},
    {108, "quorinenterprise"},
    {109, "quorinblade"},
    {110, "brannoc"},
    {111, "sollik"},
    {112, "drubel"},
    {200, "korsit_FC"},
    {201, "korsit_CNA"},
    {202, "korsit_G6"},
    {380, "Refresh_Attrs"},
    {400, "oskerlin"},
    {401, "zt_iSCSI"},
    {402, "zt_NIC"},
    {403, "zt_FCoE"},
    {404, "zt_NIC_or_iSCSI"},
    {405, "zt_vk_count"},
    {406, "zt_iSCSI_phy_count"},
    {407, "zt_FCoE_count"},
    {408, "zt_NIC_count"},
    {410, "zt_fwdownload"},
    {411, "zt_reboot"},
    {412, "zt_NIC_FCoE_combo"},
    {413, "zt_NIC_iSCSI_combo"},
    {414, "zt_DDRDMA_test"},
    {415, "zt_macloop_test"},
    {416, "zt_phyloop_test"},
    {422, "zt_Personality"},
    {424, "zt_ExtFATDump"},
    {430, "zt_core_dump"},
    {431, "zt_umc"},
    {432, "zt_umc_enabled"},
    {438, "zt_channel_management"},
    {450, "fec_enable"},
    {451, "oas_supported"},
    {452, "tidemark_supported"},
    {453, "NVMe_supported"},
    {454, "secure_fw_supported"},
    {455, "fa_pwwn_supported"},
    {456, "get_fw_params_supported"},
    {457, "is_sli4_fc_adapter"},
    {458, "dynamic_dport_supported"},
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
  if (name == kNotFound) return kFeatureValueNoRule;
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
