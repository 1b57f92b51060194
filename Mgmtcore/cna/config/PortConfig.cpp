// Adapter port configuration: both profiles read into one record, the
// configured profile written back from it, factory defaults, and the ARI
// function count.
#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cna/config/ConfigCommon.h"
#include "cna/config/ConfigOperations.h"
#include "cna/mal/MalNodes.h"
#include "cna/mal/MalOperations.h"
#include "cna/mal/MalReaders.h"
#include "cna/mal/MalValues.h"

namespace cnaconfig {

namespace {

constexpr uint32_t kNodaRefusedMode = 294;
constexpr uint32_t kTextLimit = 35;
constexpr int32_t kDefaultAriCount = 8;

enum class Family { None, Vnic, Npar, Umc };

struct TextCode {
  const char* text;
  int32_t code;
};
constexpr TextCode kProtocolsRead[] = {{"NIC", 1}, {"iSCSI", 2}, {"FCoE", 3}, {"NIC+RoCE", 4}};
constexpr TextCode kMcTypesRead[] = {{"none", 0}, {"UMC", 1},   {"vNIC1", 2},  {"vNIC2", 3},    {"UFP", 4},
                                     {"NPAR", 5}, {"JXFLEX", 6}, {"JXUMC", 7}, {"JXFlexQBG", 8}};
constexpr const char* kProtocolsWritten[] = {"NONE", "NIC", "ISCSI", "FCOE", "ROCE"};
constexpr const char* kMcTypesWritten[] = {"none", "UMC", "vNIC1", "vNIC2", "UFP", "NPAR", "", "JXUMC"};

int32_t CodeOf(const TextCode* rows, size_t n, const std::string& text) {
  for (size_t i = 0; i < n; ++i)
    if (strcasecmp(rows[i].text, text.c_str()) == 0) return rows[i].code;
  return 0;
}
template <size_t N>
int32_t CodeOf(const TextCode (&rows)[N], const std::string& text) {
  return CodeOf(rows, N, text);
}

const char* ProtocolText(int32_t code) { return code >= 0 && code <= 4 ? kProtocolsWritten[code] : ""; }
const char* McTypeText(int32_t code) { return code >= 0 && code <= 7 ? kMcTypesWritten[code] : ""; }

// One text of a node, at most 35 characters.
uint32_t Text(uint32_t node, const char* name, std::string* out) {
  char value[mal::kNodaValueSize] = {};
  if (const uint32_t s = mal::readText(node, name, value)) return s;
  value[kTextLimit] = '\0';
  *out = value;
  return 0;
}

uint32_t Int(uint32_t node, const char* name, int32_t* out) {
  std::string text;
  if (const uint32_t s = Text(node, name, &text)) return s;
  *out = static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
  return 0;
}

uint32_t Profile(uint32_t controller, const char* name, uint32_t* group) {
  return mal::findGroupPath(controller, {"ProfileManagement", name}, group);
}

uint32_t Ports(uint32_t controller, const char* profile, std::vector<int32_t>* tags) {
  return EnumerateTags(
      [&](uint32_t* n, int32_t* t) { return mal::MAL_EnumeratePMPorts(controller, profile, n, t); }, tags);
}

uint32_t Functions(uint32_t port, std::vector<int32_t>* tags) {
  return EnumerateTags([&](uint32_t* n, int32_t* t) { return mal::MAL_EnumeratePMPortFunctions(port, n, t); }, tags);
}

uint32_t DiscoveryPorts(uint32_t controller, std::vector<int32_t>* tags) {
  Trace(kTraceMal, "Calling MAL_EnumerateHBas(PortDiscoveryAndConfiguration)");
  return EnumerateTags(
      [&](uint32_t* n, int32_t* t) { return mal::MAL_EnumerateHbas(controller, mal::kMalPorts, n, t); }, tags);
}

// The first token of the supported types that names a family.
Family FamilyOf(const char* supported) {
  for (const std::string& t : UpperTokens(supported)) {
    if (t.rfind("VNIC1", 0) == 0 || t.rfind("VNIC2", 0) == 0 || t.rfind("UFP", 0) == 0) return Family::Vnic;
    if (t.rfind("NPAR", 0) == 0) return Family::Npar;
    if (t.rfind("UMC", 0) == 0 || t.rfind("JXUMC", 0) == 0) return Family::Umc;
  }
  return Family::None;
}

// SR-IOV of the first NIC function of every port: set, clear or mixed.
uint32_t SriovFlags(const ProfileSection& section) {
  bool on = false, off = false;
  for (uint32_t i = 0; i < section.portCount; ++i) {
    const PortConfigEntry& p = section.ports[i];
    if (p.functionCount == 0 || p.functions[0].protocol != 1) continue;
    ((p.functions[0].flags & kFunctionSriov) ? on : off) = true;
  }
  if (on && off) return kProfileSriovMixed;
  return on ? kProfileSriov : 0;
}

// The last port's multichannel type that is not none stands for every port.
void UnifyMcType(ProfileSection* section) {
  int32_t type = 0;
  for (uint32_t i = 0; i < section->portCount; ++i)
    if (section->ports[i].mcType != 0) type = section->ports[i].mcType;
  for (uint32_t i = 0; i < section->portCount; ++i) section->ports[i].mcType = type;
}

struct SectionRead {
  uint32_t controller;
  const char* profile;
  bool configured;
  Family family;
  const std::vector<int32_t>* discovery;
};

uint32_t ReadSection(const SectionRead& r, AdapterConfigInfo* info) {
  ProfileSection& section = r.configured ? info->configured : info->active;
  uint32_t group = 0;
  if (const uint32_t s = Profile(r.controller, r.profile, &group)) return s;
  if (const uint32_t s = Int(group, "ProfileId", &section.profileId)) return s;
  Trace(kTraceMal, "Calling MAL_EnumeratePMPorts");
  std::vector<int32_t> ports;
  if (const uint32_t s = Ports(r.controller, r.profile, &ports)) return s;
  section.portCount = std::min<uint32_t>(static_cast<uint32_t>(ports.size()), kMaxConfigPorts);
  for (uint32_t i = 0; i < section.portCount; ++i) {
    const uint32_t port = static_cast<uint32_t>(ports[i]);
    PortConfigEntry& entry = section.ports[i];
    std::string text;
    if (const uint32_t s = Text(port, "MCType", &text)) return s;
    entry.mcType = CodeOf(kMcTypesRead, text);
    if (!r.configured && i == 0) {
      int32_t storage = 0, fcoe = 0, iscsi = 0, nic = 0, roce = 0;
      for (auto [name, out] : {std::pair{"MaxStoragePFCount", &storage}, std::pair{"MaxFCoEPFCount", &fcoe},
                               std::pair{"MaxiSCSIPFCount", &iscsi}, std::pair{"MaxNICPFCount", &nic},
                               std::pair{"MaxRoCEPFCount", &roce}})
        if (const uint32_t s = Int(port, name, out)) return s;
      info->maxFcoeFunctions = static_cast<uint32_t>(fcoe);
      info->maxIscsiFunctions = static_cast<uint32_t>(iscsi);
      auto flag = [&](uint32_t bit, bool on) { info->capabilities = on ? info->capabilities | bit : info->capabilities & ~bit; };
      flag(kCapMixedMode, storage >= 1);
      flag(kCapConcurrentMode, storage >= 1 && storage >= iscsi + fcoe);
      flag(kCapStorageMaxima, fcoe >= 2 && iscsi >= 2 && storage >= 2);
      flag(kCapRoce, roce != 0);
    }
    if (r.configured && i < r.discovery->size()) {
      mal::MalPortProperties props{};
      if (const uint32_t s =
              mal::MAL_GetGroup_PortDiscoveryAndConfiguration(static_cast<uint32_t>((*r.discovery)[i]), &props))
        return s;
      if (std::isdigit(static_cast<unsigned char>(props.PortName[0]))) {
        const uint8_t number = static_cast<uint8_t>(std::atoi(props.PortName));
        info->configured.ports[i].portNumber = number;
        info->active.ports[i].portNumber = number;
      }
    }
    Trace(kTraceMal, "Calling MAL_EnumeratePMPortFunctions");
    std::vector<int32_t> functions;
    if (const uint32_t s = Functions(port, &functions)) return s;
    entry.functionCount = std::min<uint32_t>(static_cast<uint32_t>(functions.size()), kMaxConfigFunctions);
    for (uint32_t j = 0; j < entry.functionCount; ++j) {
      const uint32_t fn = static_cast<uint32_t>(functions[j]);
      FunctionConfig& f = entry.functions[j];
      if (const uint32_t s = Text(fn, "FunctionNumber", &text)) return s;
      f.functionNumber = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
      if (const uint32_t s = Text(fn, "Protocol", &text)) return s;
      f.protocol = CodeOf(kProtocolsRead, text);
      if (r.configured) {
        if (const uint32_t s = Text(fn, "State", &text)) return s;
        if (strcasecmp(text.c_str(), "Disabled") == 0) f.protocol = 0;
      }
      if (const uint32_t s = Text(fn, "SRIOVState", &text)) return s;
      f.flags = strcasecmp(text.c_str(), "Enabled") == 0 ? f.flags | kFunctionSriov : f.flags & ~kFunctionSriov;
      if (const uint32_t s = mal::readMacValue(fn, "MACAddress", f.mac)) return s;
      if (r.configured) {
        if (const uint32_t s = Text(fn, "AvailableProtocols", &text)) return s;
        uint32_t bits = 0;
        for (auto [word, bit] : {std::pair{"NIC", kFunctionNicAvailable}, std::pair{"RoCE", kFunctionRoceAvailable},
                                 std::pair{"iSCSI", kFunctionIscsiAvailable}, std::pair{"FCoE", kFunctionFcoeAvailable}})
          if (text.find(word) != std::string::npos) bits |= bit;
        if (text.find("None") != std::string::npos && r.family != Family::None) {
          const bool mayBeNone = r.family == Family::Npar ? j != 0 : !(i == 0 && j == 0);
          if (mayBeNone) bits |= kFunctionMayBeNone;
        }
        f.flags = (f.flags & ~0x1Fu) | bits;
      }
    }
  }
  section.flags = (section.flags & ~(kProfileSriov | kProfileSriovMixed)) | SriovFlags(section);
  UnifyMcType(&section);
  if (!r.configured) return 0;
  int32_t ipl = 0, max = 0;
  std::string settable;
  if (const uint32_t s = Int(group, "IPLMaxFunctionNumber", &ipl)) return s;
  const uint32_t iplCount = (static_cast<uint32_t>(ipl) + 1) & kProfileCountMask;
  Trace(kTraceDetail, "IPLMaxFunctionNumber=%d, IPLMaxFunctionCount set to %u.", ipl, iplCount);
  if (const uint32_t s = Text(group, "SettableMaxFunctionNumber", &settable)) return s;
  Trace(kTraceDetail, "SettableMaxFunctionNumber=%s, MCType=%d.", settable.c_str(), section.ports[0].mcType);
  uint32_t maxCount = 0;
  if (strcasecmp(settable.c_str(), "Yes") == 0) {
    if (const uint32_t s = Int(group, "MaxFunctionNumber", &max)) return s;
    maxCount = (static_cast<uint32_t>(max) + 1) & kProfileCountMask;
  }
  Trace(kTraceDetail, "bSettableMaxFunctionNumber=%s, MaxFuncCount=%u.", maxCount ? "TRUE" : "FALSE", maxCount);
  section.flags = (section.flags & ~((kProfileCountMask << kProfileMaxFunctionShift) |
                                     (kProfileCountMask << kProfileIplMaxFunctionShift))) |
                  maxCount << kProfileMaxFunctionShift | iplCount << kProfileIplMaxFunctionShift;
  return 0;
}

uint32_t ControllerOf(const uint8_t* wwn, uint32_t* controller) {
  uint32_t port = 0;
  return Lookup().portTags(wwn, controller, &port);
}

uint32_t ReadChannelTexts(uint32_t controller, mal::MalChannelMgmtInfo* rec) {
  std::memset(rec, 0, sizeof *rec);
  return mal::MAL_GetChannelMgmtCnaInfo(controller, rec);
}

}  // namespace

uint32_t CRM_GetAdapterPortConfig(const uint8_t* wwn, AdapterConfigInfo* info) {
  Trace(kTraceCalls, "CRM_GetAdapterPortConfig:");
  if (info == nullptr) return kStatusInvalidArgument;
  uint32_t controller = 0;
  if (const uint32_t s = ControllerOf(wwn, &controller)) return s;
  mal::MalChannelMgmtInfo rec;
  if (const uint32_t s = ReadChannelTexts(controller, &rec)) return s;
  const Family family = FamilyOf(rec.SupportedMCTypes);
  uint32_t pm = 0;
  if (const uint32_t s = mal::findGroup(controller, "ProfileManagement", &pm)) return s;
  std::string reboot;
  if (const uint32_t s = Text(pm, "RebootRequired", &reboot)) return s;
  const bool required = strcasecmp(reboot.c_str(), "Yes") == 0;
  info->capabilities = required ? info->capabilities | kCapRebootRequired : info->capabilities & ~kCapRebootRequired;
  info->rebootRequired = required ? 1 : 0;
  std::vector<int32_t> discovery;
  if (const uint32_t s = DiscoveryPorts(controller, &discovery)) return s;
  info->minPorts = info->maxPorts = static_cast<uint32_t>(discovery.size());
  if (const uint32_t s = ReadSection({controller, "ActiveProfile", false, family, &discovery}, info)) return s;
  if (const uint32_t s = ReadSection({controller, "ConfiguredProfile", true, family, &discovery}, info)) return s;
  info->profileVersion = 5;
  return 0;
}

uint32_t CRM_SetAdapterPortConfig(const uint8_t* wwn, AdapterConfigInfo* info) {
  Trace(kTraceCalls, "CRM_SetAdapterPortConfig:");
  if (info == nullptr) return kStatusInvalidArgument;
  uint32_t controller = 0;
  if (const uint32_t s = ControllerOf(wwn, &controller)) return s;
  std::vector<int32_t> discovery;
  if (const uint32_t s = DiscoveryPorts(controller, &discovery)) return s;
  mal::MalChannelMgmtInfo rec;
  if (const uint32_t s = ReadChannelTexts(controller, &rec)) return s;
  ProfileSection& wanted = info->configured;
  for (const std::string& token : UpperTokens(rec.SupportedMCTypes))
    if (token.rfind("JXUMC", 0) == 0 && wanted.ports[0].mcType == kMcUmc) wanted.ports[0].mcType = kMcJxUmc;
  if (wanted.ports[0].mcType > 0)
    if (const uint32_t s = CheckPortSpeeds(controller)) return s;

  uint32_t configured = 0;
  if (const uint32_t s = Profile(controller, "ConfiguredProfile", &configured)) return s;
  // Any refused write stops the set before the profile is saved.
  if (wanted.profileId != -1)
    if (const uint32_t s = mal::writeTextf(configured, "ProfileId", "%d", wanted.profileId)) return s;

  std::vector<int32_t> ports;
  if (const uint32_t s = Ports(controller, "ConfiguredProfile", &ports)) return s;
  std::string firstMcType;
  bool roce = false;
  if (!ports.empty() && Text(static_cast<uint32_t>(ports[0]), "MCType", &firstMcType) == 0)
    for (uint32_t i = 0; i < ports.size() && i < kMaxConfigPorts; ++i)
      for (uint32_t j = 0; j < kMaxConfigFunctions; ++j)
        if (wanted.ports[i].functions[j].protocol == 4) roce = true;

  for (uint32_t i = 0; i < ports.size() && i < kMaxConfigPorts; ++i) {
    const uint32_t port = static_cast<uint32_t>(ports[i]);
    PortConfigEntry& entry = wanted.ports[i];
    if (entry.mcType != -1 && mal::writeText(port, "MCType", McTypeText(entry.mcType)) != 0) {
      uint32_t code = 0;
      return mal::lastStatusCode(&code) && code == kNodaRefusedMode ? kStatusHardwareOrFirmwareNotSupported : kStatusMalOrNodaError;
    }
    std::vector<int32_t> functions;
    if (const uint32_t s = Functions(port, &functions)) return s;
    for (uint32_t j = 0; j < functions.size() && j < kMaxConfigFunctions; ++j) {
      FunctionConfig& f = entry.functions[j];
      if (f.protocol == -1) continue;
      const uint32_t fn = static_cast<uint32_t>(functions[j]);
      if (const uint32_t s = mal::writeText(fn, "Protocol", ProtocolText(f.protocol))) return s;
      Trace(kTraceMal, "pAdapterConfigInfo->Configured.PortList.Port[i].funcConfig.Function[j].SRIOV_Enabled = %d",
            (f.flags & kFunctionSriov) ? 1 : 0);
      if (roce) {
        Trace(kTraceMal, "This is a RoCE profile and we are disabling SRIOV");
        f.flags &= ~kFunctionSriov;
      }
      if (const uint32_t s = mal::writeText(fn, "SRIOVState", (f.flags & kFunctionSriov) ? "Enabled" : "Disabled"))
        return s;
    }
  }
  if (const uint32_t s = mal::MAL_SaveProfile(controller)) return s;
  const uint32_t maxCount = (wanted.flags >> kProfileMaxFunctionShift) & kProfileCountMask;
  if (!ports.empty() && wanted.ports[0].mcType == 0 && BeginsWith(firstMcType.c_str(), "NPAR") && maxCount != 0)
    return CRM_SetAriFuncs(wwn, -1);
  return 0;
}

uint32_t CRM_SetAdapterPortConfigDefaults(const uint8_t* wwn) {
  Trace(kTraceCalls, "CRM_SetAdapterPortConfigDefaults:");
  uint32_t controller = 0;
  if (const uint32_t s = ControllerOf(wwn, &controller)) return s;
  if (const uint32_t s = mal::MAL_SetFactoryDefaults(controller)) return s;
  uint32_t configured = 0;
  std::string settable;
  if (Profile(controller, "ConfiguredProfile", &configured) != 0 ||
      Text(configured, "SettableMaxFunctionNumber", &settable) != 0 || strcasecmp(settable.c_str(), "Yes") != 0)
    return 0;
  const uint32_t s = mal::MAL_SetMaxFunctionNumber(controller, static_cast<uint32_t>(-1));
  Trace(kTraceCalls, "CRM_SetAdapterPortConfigDefaults: MAL_SetMaxFunctionNumber returned %u", s);
  return s;
}

uint32_t CRM_SetAriFuncs(const uint8_t* wwn, int32_t count) {
  Trace(kTraceDetail, "CRM_SetAriFuncs: ariFunctionCount = %d", count);
  uint32_t controller = 0;
  if (const uint32_t s = ControllerOf(wwn, &controller)) return s;
  uint32_t configured = 0;
  if (const uint32_t s = Profile(controller, "ConfiguredProfile", &configured)) return s;
  std::string settable;
  if (const uint32_t s = Text(configured, "SettableMaxFunctionNumber", &settable)) return s;
  if (strcasecmp(settable.c_str(), "Yes") != 0) {
    Trace(kTraceDetail, "CRM_SetAriFuncs: ERROR: ARI not settable. SettableMaxFunctionNumber=%s", settable.c_str());
    return kStatusNotSupported;
  }
  int32_t ipl = 0, max = 0;
  if (const uint32_t s = Int(configured, "IPLMaxFunctionNumber", &ipl)) return s;
  // The count comes from callers and remote requests, the maxima from the
  // adapter: no arithmetic on them may wrap.
  if (count != -1 && static_cast<uint32_t>(count) - 1 > static_cast<uint32_t>(ipl)) {
    Trace(kTraceDetail,
          "CRM_SetAriFuncs: ERROR: ariFunctionCount is out of range: ariFunctionCount=%d, IPLMaxFunctionNumber=%d", count,
          ipl);
    return kStatusInvalidArgument;
  }
  if (const uint32_t s = Int(configured, "MaxFunctionNumber", &max)) return s;
  if (count == -1 && max == kDefaultAriCount - 1) {
    Trace(kTraceDetail, "CRM_SetAriFuncs: The function count is already set to the default value. No changes made.");
    return 0;
  }
  if (count != -1 && int64_t{count} - 1 == max) {
    Trace(kTraceDetail, "CRM_SetAriFuncs: New function count equals current. No changes made.");
    return 0;
  }
  if (count != -1 && count != kDefaultAriCount && int64_t{count} != int64_t{ipl} + 1) return kStatusInvalidArgument;
  Trace(kTraceDetail, "CRM_SetAriFuncs: All checks successful. Performing write");
  if (count == -1 || count == kDefaultAriCount) {
    // Functions above the default count go back to none first.
    auto record = std::make_unique<AdapterConfigInfo>();
    std::memset(record.get(), 0, sizeof *record);
    uint32_t s = CRM_GetAdapterPortConfig(wwn, record.get());
    Trace(kTraceDetail, "CRM_SetAriFuncs: CRM_GetAdapterPortConfig returned %u", s);
    if (s != 0) return s;
    bool changed = false;
    for (uint32_t i = 0; i < record->configured.portCount; ++i)
      for (uint32_t j = 0; j < record->configured.ports[i].functionCount; ++j) {
        FunctionConfig& f = record->configured.ports[i].functions[j];
        if (f.functionNumber > 7 && f.protocol != 0) {
          f.protocol = 0;
          changed = true;
        }
      }
    if (changed) {
      s = CRM_SetAdapterPortConfig(wwn, record.get());
      Trace(kTraceDetail, "CRM_SetAriFuncs: CRM_SetAdapterPortConfig returned %u", s);
      if (s != 0) return s;
    }
  }
  const uint32_t s = mal::MAL_SetMaxFunctionNumber(controller, static_cast<uint32_t>(count == -1 ? -1 : count - 1));
  Trace(kTraceDetail, "CRM_SetAriFuncs: MAL_SetMaxFunctionNumber(ariFunctionCount=%d) returned %u", count, s);
  return s;
}

}  // namespace cnaconfig
