// Channel management: the adapter's multichannel mode and the channels of
// one port (protocol, bandwidth share, VLAN, logical link).
#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "cna/config/ConfigCommon.h"
#include "cna/config/ConfigOperations.h"
#include "cna/mal/MalNodes.h"
#include "cna/mal/MalOperations.h"
#include "cna/mal/MalReaders.h"
#include "cna/mal/MalValues.h"
#include "core/FeatureList.h"

namespace cnaconfig {

namespace {

// Media types of ports that run at 1 Gb: no channels.
constexpr uint32_t kOneGigMedia[] = {3, 8, 9, 10};

std::string Upper(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) out += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  return out;
}

bool Prefix(const std::string& text, const char* prefix) { return text.compare(0, std::strlen(prefix), prefix) == 0; }

// The channel-management record of the adapter: the profiles' types with
// feature 436, else the controller's ChannelManagement node.
uint32_t ReadModeTexts(uint32_t controller, bool profileChannels, mal::MalChannelMgmtInfo* rec) {
  std::memset(rec, 0, sizeof *rec);
  return profileChannels ? mal::MAL_GetProfileMultichannelTypes(controller, rec)
                         : mal::MAL_GetChannelMgmtCnaInfo(controller, rec);
}

// The multichannel feature: 248 when it is off, a failed query's status.
uint32_t NeedMultichannel(const uint8_t* wwn) {
  uint32_t value = 0;
  if (const uint32_t s = Feature(wwn, kFeatureUmc, &value)) return s;
  return value == 1 ? 0 : kStatusHardwareNotSupported;
}

uint32_t SettableMaskOf(const std::string& configured) {
  if (Prefix(configured, "UMC") || Prefix(configured, "VNIC2") || Prefix(configured, "JXUMC"))
    return kSettableLpvid | kSettableBandwidth;
  if (Prefix(configured, "VNIC1")) return kSettableSecondLpvid;
  if (Prefix(configured, "NPAR")) return kSettableBandwidth | kSettableProtocol;
  return 0;
}

// The upper-cased Type text compared over its own length with each
// protocol name in turn: a Type that begins a name (an empty one too)
// takes the first such name.
uint32_t ProtocolOfType(const char* type) {
  const std::string t = Upper(type);
  struct Row {
    const char* text;
    uint32_t bit;
  };
  for (const Row& r : {Row{"NIC", kChannelNic}, Row{"NIC+ROCE", kChannelNicRoce}, Row{"FCOE", kChannelFcoe},
                       Row{"ISCSI", kChannelIscsi}})
    if (std::strncmp(t.c_str(), r.text, t.size()) == 0) return r.bit;
  return 0;
}

bool IsNicType(const char* type) {
  const uint32_t p = ProtocolOfType(type);
  return p == kChannelNic || p == kChannelNicRoce;
}

// Channel tags of the port (at most 16).
uint32_t ChannelTags(uint32_t port, std::vector<int32_t>* tags) {
  const uint32_t s = EnumerateTags([&](uint32_t* n, int32_t* t) { return mal::MAL_EnumerateChannels(port, n, t); }, tags);
  if (tags->size() > kMaxChannels) tags->resize(kMaxChannels);
  return s;
}

// The current and configured mode texts (upper-cased) of the port's
// adapter for a set.
uint32_t ModeTextsForSet(uint32_t controller, bool profileChannels, std::string* current, std::string* configured) {
  if (!profileChannels) {
    mal::MalChannelMgmtInfo rec;
    if (const uint32_t s = ReadModeTexts(controller, false, &rec)) return s;
    *current = Upper(rec.CurrentManagementType);
    *configured = Upper(rec.ConfiguredManagementType);
    return 0;
  }
  for (const char* profile : {"ActiveProfile", "ConfiguredProfile"}) {
    Trace(kTraceMal, std::strcmp(profile, "ActiveProfile") == 0 ? "Calling MAL_EnumeratePMPorts (ActiveProfile)"
                                                               : "Calling MAL_EnumeratePMPorts (ConfiguredProfile)");
    std::vector<int32_t> ports;
    uint32_t s = EnumerateTags(
        [&](uint32_t* n, int32_t* t) { return mal::MAL_EnumeratePMPorts(controller, profile, n, t); }, &ports);
    if (s == 0 && ports.empty()) s = kStatusError;
    if (s != 0) return s;
    char text[mal::kNodaValueSize] = {};
    if ((s = mal::readText(static_cast<uint32_t>(ports[0]), "MCType", text)) != 0) return s;
    text[31] = '\0';  // a record's text: at most 31 characters and the terminator
    (std::strcmp(profile, "ActiveProfile") == 0 ? *current : *configured) = Upper(text);
  }
  return 0;
}

}  // namespace

uint32_t CRM_GetChannelMgmtCNAInfo(const uint8_t* wwn, ChannelMgmtCnaInfo* info) {
  Trace(kTraceCalls, "CRM_GetChannelMgmtCNAInfo:");
  if (info == nullptr) return kStatusInvalidArgument;
  uint32_t controller = 0, port = 0;
  if (const uint32_t s = Lookup().portTags(wwn, &controller, &port)) return s;
  uint32_t profileChannels = 0;
  if (const uint32_t s = Feature(wwn, kFeatureProfileChannels, &profileChannels)) return s;
  if (profileChannels != 1)
    if (const uint32_t s = NeedMultichannel(wwn)) return s;
  mal::MalChannelMgmtInfo rec;
  if (const uint32_t s = ReadModeTexts(controller, profileChannels == 1, &rec)) return s;
  std::memset(info, 0, sizeof *info);
  const std::string supported = Upper(rec.SupportedMCTypes);
  if (profileChannels != 1 && Prefix(supported, "N/A")) return kStatusHardwareOrFirmwareNotSupported;
  info->supportedMask = SupportedMaskOf(supported.c_str());
  info->currentType = ChannelTypeOfMode(rec.CurrentManagementType);
  info->configuredType = ChannelTypeOfMode(rec.ConfiguredManagementType);
  info->currentValid = info->currentType != kMcNone ? 1 : 0;
  info->configuredValid = info->configuredType != kMcNone ? 1 : 0;
  return 0;
}

uint32_t CRM_SetChannelMgmtCNAInfo(const uint8_t* wwn, const ChannelMgmtCnaInfo* info) {
  Trace(kTraceCalls, "CRM_SetChannelMgmtCNAInfo:");
  if (info == nullptr) return kStatusInvalidArgument;
  if (const uint32_t s = NeedMultichannel(wwn)) return s;
  ChannelMgmtCnaInfo now{};
  if (const uint32_t s = CRM_GetChannelMgmtCNAInfo(wwn, &now)) return s;
  uint32_t controller = 0, port = 0;
  if (const uint32_t s = Lookup().portTags(wwn, &controller, &port)) return s;
  static constexpr const char* kModes[] = {"", "UMC", "vNIC1", "vNIC2", "UFP", "NPAR"};
  const char* mode = nullptr;
  if (info->configuredValid == 0)
    mode = "N/A";
  else if (info->configuredValid == 1)
    mode = info->configuredType >= 1 && info->configuredType <= 5 ? kModes[info->configuredType] : "";
  else
    return kStatusParameterInvalid;
  if (info->configuredValid == 1)
    if (const uint32_t s = CheckPortSpeeds(controller)) return s;
  mal::MalChannelMgmtInfo rec{};
  mal::copyText(rec.ConfiguredManagementType, mode);
  return mal::MAL_SetChannelMgmtCnaInfo(controller, &rec);
}

uint32_t CRM_GetChannelMgmtPortInfo(const uint8_t* wwn, ChannelMgmtPortInfo* info) {
  Trace(kTraceCalls, "CRM_GetChannelMgmtPortInfo:");
  if (info == nullptr) return kStatusInvalidArgument;
  if (const uint32_t s = NeedMultichannel(wwn)) return s;
  ChannelMgmtCnaInfo adapter{};
  if (const uint32_t s = CRM_GetChannelMgmtCNAInfo(wwn, &adapter)) return s;
  uint32_t controller = 0, port = 0;
  if (const uint32_t s = Lookup().portTags(wwn, &controller, &port)) return s;
  mal::MalChannelMgmtInfo rec;
  if (const uint32_t s = ReadModeTexts(controller, FeatureOn(wwn, kFeatureProfileChannels), &rec)) return s;
  std::vector<mal::MalChannelProperties> channels(kMaxChannels);
  uint32_t count = 0;
  if (const uint32_t s = mal::MAL_GetChannels(port, &count, channels.data())) return s;
  mal::MalPortProperties props{};
  if (const uint32_t s = mal::MAL_GetGroup_PortDiscoveryAndConfiguration(port, &props)) return s;
  const uint32_t media = core::GetMediaTypeCode(props.InterfaceType);
  for (uint32_t code : kOneGigMedia)
    if (media == code) return kStatusHardwareOrFirmwareNotSupported;

  const std::string configured = Upper(rec.ConfiguredManagementType);
  const bool ownLpvid = Prefix(configured, "UMC") || Prefix(configured, "NPAR") || Prefix(configured, "VNIC2") ||
                        Prefix(configured, "JXUMC");
  const bool vnic1 = Prefix(configured, "VNIC1");
  info->channels[0].channelCount = count;
  info->channels[0].settableMask = SettableMaskOf(configured);
  for (uint32_t k = 0; k < count; ++k) {
    const mal::MalChannelProperties& c = channels[k];
    ChannelEntry& e = info->channels[k];
    e.functionNumber = c.FunctionNumber;
    e.logicalLinkState = static_cast<uint32_t>(c.LogicalLinkState);
    e.minBandwidth = static_cast<uint32_t>(c.MinBandwidth);
    e.maxBandwidth = static_cast<uint32_t>(c.MaxBandwidth);
    std::memcpy(e.mac, c.MACAddress, 6);
    e.lpvid = static_cast<uint32_t>(ownLpvid ? c.LPVID : c.OuterVLANID);
    e.secondLpvid = vnic1 ? static_cast<uint32_t>(c.LPVID) : 0;
    e.protocol = ProtocolOfType(c.Type);
    mal::copyText(e.name, c.vNICName[0] == '\0' || c.vNICName[0] == ' ' ? "N/A" : c.vNICName);
  }
  return 0;
}

uint32_t CRM_SetChannelMgmtPortInfo(const uint8_t* wwn, const ChannelMgmtPortInfo* info) {
  Trace(kTraceCalls, "CRM_SetChannelMgmtPortInfo:");
  if (info == nullptr) return kStatusInvalidArgument;
  if (const uint32_t s = NeedMultichannel(wwn)) return s;
  uint32_t profileChannels = 0;
  if (const uint32_t s = Feature(wwn, kFeatureProfileChannels, &profileChannels)) return s;
  ChannelMgmtCnaInfo adapter{};
  if (const uint32_t s = CRM_GetChannelMgmtCNAInfo(wwn, &adapter)) return s;
  uint32_t controller = 0, port = 0;
  if (const uint32_t s = Lookup().portTags(wwn, &controller, &port)) return s;
  std::string current, configured;
  if (const uint32_t s = ModeTextsForSet(controller, profileChannels == 1, &current, &configured)) return s;
  std::vector<mal::MalChannelProperties> channels(kMaxChannels);
  uint32_t count = 0;
  if (const uint32_t s = mal::MAL_GetChannels(port, &count, channels.data())) return s;
  std::vector<int32_t> tags;
  if (const uint32_t s = ChannelTags(port, &tags)) return s;
  count = std::min<uint32_t>(count, static_cast<uint32_t>(tags.size()));

  const uint32_t mask = info->channels[0].settableMask;
  const bool npar = configured == "NPAR";
  const bool anyNpar = npar || current == "NPAR";
  auto tagOf = [&](uint32_t k) { return static_cast<uint32_t>(tags[k]); };
  auto reread = [&](uint32_t k, mal::MalChannelProperties* c) {
    std::memset(c, 0, sizeof *c);
    return mal::MAL_GetChannelProperties(tagOf(k), c);
  };

  if (mask & kSettableProtocol) {
    for (uint32_t k = 0; k < count; ++k) {
      if (npar && (k == 0 || k == 3)) continue;  // those channels keep their protocol
      const char* type = nullptr;
      switch (info->channels[k].protocol) {
        case kChannelNic: type = "NIC"; break;
        case kChannelFcoe: type = "FCoE"; break;
        case kChannelIscsi: type = "iSCSI"; break;
        default: break;
      }
      if (type != nullptr)
        if (const uint32_t s = mal::MAL_SetChannelType(tagOf(k), type)) return s;
    }
  }

  if (mask & kSettableBandwidth) {
    // Every minimum comes down before any goes up, so that the sum of the
    // minimums never passes 100 on the way.
    for (uint32_t k = 0; k < count; ++k) {
      mal::MalChannelProperties c;
      if (const uint32_t s = reread(k, &c)) return s;
      const uint32_t wanted = info->channels[k].minBandwidth;
      uint32_t s = 0;
      if (wanted == 0)
        s = mal::MAL_ConfigureChannelQoS(tagOf(k), 0, static_cast<uint32_t>(c.MaxBandwidth));
      else if (c.MinBandwidth > 1)
        s = mal::MAL_ConfigureChannelQoS(tagOf(k), 1, static_cast<uint32_t>(c.MaxBandwidth));
      if (s != 0) return s;
    }
    for (uint32_t k = 0; k < count; ++k) {
      mal::MalChannelProperties c;
      if (const uint32_t s = reread(k, &c)) return s;
      const ChannelEntry& e = info->channels[k];
      uint32_t s = 0;
      if (e.minBandwidth != 0 || e.maxBandwidth != 0) {
        if (c.LogicalLinkState == 0) s = mal::MAL_SetChannelLogicalLinkState(tagOf(k), 1);
        if (s == 0) s = mal::MAL_ConfigureChannelQoS(tagOf(k), e.minBandwidth, e.maxBandwidth);
      } else if (c.LogicalLinkState != 0) {
        s = mal::MAL_ConfigureChannelQoS(tagOf(k), 0, 0);
        if (s == 0 && !anyNpar) s = mal::MAL_SetChannelLogicalLinkState(tagOf(k), 0);
      } else if (c.MaxBandwidth != 0) {
        if (anyNpar) {
          s = mal::MAL_ConfigureChannelQoS(tagOf(k), 0, 0);
        } else {
          s = mal::MAL_SetChannelLogicalLinkState(tagOf(k), 1);
          if (s == 0) s = mal::MAL_ConfigureChannelQoS(tagOf(k), 0, 0);
          if (s == 0) s = mal::MAL_SetChannelLogicalLinkState(tagOf(k), 0);
        }
      }
      if (s != 0) return s;
    }
  }

  if (mask & (kSettableLpvid | kSettableSecondLpvid)) {
    const bool second = (mask & kSettableSecondLpvid) != 0;
    for (uint32_t k = 0; k < count; ++k) {
      mal::MalChannelProperties c;
      if (const uint32_t s = reread(k, &c)) return s;
      const ChannelEntry& e = info->channels[k];
      uint32_t s = 0;
      if (IsNicType(c.Type)) {
        if (second)
          s = mal::MAL_SetChannelLPVID(tagOf(k), e.secondLpvid);
        else if (configured != "VNIC1" && configured != "UFP")
          s = mal::MAL_SetChannelLPVID(tagOf(k), e.lpvid);
        if (s != 0) return s;
        const bool unchanged = (!(mask & kSettableLpvid) || static_cast<uint32_t>(c.LPVID) == e.lpvid) &&
                               (!second || static_cast<uint32_t>(c.LPVID) == e.secondLpvid);
        if (c.MinBandwidth == 0 || unchanged) continue;
        const bool bounce = ((mask & kSettableLpvid) && (current == "UMC" || current == "VNIC2")) ||
                            (second && current == "VNIC1");
        if (bounce) {
          // Both steps run; the first one's failure is the one reported.
          const uint32_t down = mal::MAL_SetChannelLogicalLinkState(tagOf(k), 0);
          const uint32_t up = mal::MAL_SetChannelLogicalLinkState(tagOf(k), 1);
          s = down != 0 ? down : up;
        } else {
          s = mal::MAL_SetChannelLogicalLinkState(tagOf(k), 1);
        }
      } else if (c.MinBandwidth != 0) {
        s = mal::MAL_SetChannelLogicalLinkState(tagOf(k), 1);
      }
      if (s != 0) return s;
    }
  }
  return 0;
}

}  // namespace cnaconfig
