// Channel management of a controller and the channels of its ports, the
// FRU VPD, profile management and the firmware command line.
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "base/Trace.h"
#include "cna/mal/MalNodes.h"
#include "cna/mal/MalOperations.h"

namespace mal {

namespace {

constexpr uint32_t kMaxProtocolPorts = 6;  // parameters of "SetPortProtocols"
constexpr uint32_t kUnreadableCode = 0xFFFFFFFF;

struct ProtocolName {
  const char* name;
  MalProtocolCode code;
};
constexpr ProtocolName kProtocols[] = {
    {"NIC", kMalProtocolNic}, {"iSCSI", kMalProtocolIscsi}, {"FCoE", kMalProtocolFcoe},
    {"NIC+RoCE", kMalProtocolNicRoce}};

uint32_t protocolCode(const char* name) {
  for (const ProtocolName& p : kProtocols)
    if (std::strcmp(p.name, name) == 0) return p.code;
  return kMalProtocolOther;
}

// Names "SetPortProtocols" accepts (RoCE has none).
const char* protocolParameterName(uint32_t code) {
  return code >= kMalProtocolNic && code <= kMalProtocolFcoe ? kProtocols[code - 1].name : "";
}

// "Protocol" and "ProtocolName" fit 10 bytes ("NIC+RoCE").
uint32_t readProtocol(uint32_t group, const char* name, uint32_t* code) {
  char text[10] = "";
  const uint32_t s = readAll(MAL_ReadStringProperties, group, {textField(name, text)});
  *code = protocolCode(text);
  return s;
}

// A failed channel action always reaches the trace, with NODA's reason.
uint32_t traceChannelFailure(uint32_t status) {
  if (status == 0) return status;
  uint32_t code = 0;
  char text[kNodaStatusTextSize] = "";
  get_last_status(&code, text);
  if (core::LogStream* log = core::RmLogFile.load()) {
    core::LogLine(log, "MAL_SetChannelMgmtCnaInfo: \n");
    core::LogPrintf(log, "%s", text);
  }
  return status;
}

uint32_t profileGroupAction(uint32_t controller, const char* action, ActionBlock& block) {
  uint32_t pm = 0;
  if (uint32_t s = findGroup(controller, "ProfileManagement", &pm)) return s;
  return runAction(pm, action, block);
}

// The ports of the active or configured profile: protocol codes and
// function counts (and the RoCE count when asked).
uint32_t readProfilePorts(uint32_t controller, const char* profile, bool withRoce, MalPortConfig* config) {
  uint32_t group = 0;
  if (uint32_t s = findGroupPath(controller, {"ProfileManagement", profile}, &group)) return s;
  if (uint32_t s = readAll(MAL_ReadInt32Properties, group, {field("ProfileId", &config->ProfileId)})) return s;
  std::vector<int32_t> ports(kMalTagArrayMin);
  uint32_t portCount = kMalTagArrayMin;
  if (uint32_t s = MAL_EnumeratePMPorts(controller, profile, &portCount, ports.data())) return s;
  config->portCount = std::min(portCount, kMalMaxProfilePorts);
  std::vector<int32_t> functions(kMalTagArrayMin);
  for (uint32_t i = 0; i < config->portCount; ++i) {
    MalProfilePort& port = config->ports[i];
    const uint32_t portTag = static_cast<uint32_t>(ports[i]);
    if (withRoce)
      if (uint32_t s = readAll(MAL_ReadInt32Properties, portTag, {field("MaxRoCEPFCount", &port.MaxRoCEPFCount)}))
        return s;
    uint32_t functionCount = kMalTagArrayMin;
    if (uint32_t s = MAL_EnumeratePMPortFunctions(portTag, &functionCount, functions.data())) return s;
    port.functionCount = std::min(functionCount, kMalMaxPortFunctions);
    for (uint32_t j = 0; j < port.functionCount; ++j)
      if (uint32_t s = readProtocol(static_cast<uint32_t>(functions[j]), "Protocol", &port.functions[j].Protocol))
        return s;
  }
  return kMalOk;
}

}  // namespace

uint32_t MAL_GetChannelMgmtCnaInfo(uint32_t controller, MalChannelMgmtInfo* info) {
  uint32_t cm = 0;
  if (uint32_t s = findGroup(controller, "ChannelManagement", &cm)) return s;
  return readAll(MAL_ReadStringProperties, cm,
                 {textField("SupportedMCTypes", info->SupportedMCTypes),
                  textField("CurrentManagementType", info->CurrentManagementType),
                  textField("ConfiguredManagementType", info->ConfiguredManagementType)});
}

uint32_t MAL_GetProfileMultichannelTypes(uint32_t controller, MalChannelMgmtInfo* info) {
  uint32_t group = 0;
  if (uint32_t s = findGroupPath(controller, {"ProfileManagement", "ActiveProfile", "Port0"}, &group)) return s;
  if (uint32_t s = readAll(MAL_ReadStringProperties, group, {textField("MCType", info->CurrentManagementType)}))
    return s;
  if (uint32_t s = findGroupPath(controller, {"ProfileManagement", "ConfiguredProfile", "Port0"}, &group)) return s;
  if (uint32_t s = readAll(MAL_ReadStringProperties, group, {textField("MCType", info->ConfiguredManagementType)}))
    return s;
  if (uint32_t s = findGroup(controller, "ChannelManagement", &group)) return s;
  return readAll(MAL_ReadStringProperties, group, {textField("SupportedMCTypes", info->SupportedMCTypes)});
}

uint32_t MAL_GetChannelProperties(uint32_t channel, MalChannelProperties* c) {
  if (uint32_t s = readAll(MAL_ReadInt32Properties, channel,
                           {field("LPVID", &c->LPVID), field("OuterVLANID", &c->OuterVLANID),
                            field("MinBandwidth", &c->MinBandwidth), field("MaxBandwidth", &c->MaxBandwidth)}))
    return s;
  if (uint32_t s = readAll(MAL_ReadHex32Properties, channel, {field("FunctionNumber", &c->FunctionNumber)})) return s;
  if (uint32_t s = readAll(MAL_ReadStringProperties, channel,
                           {textField("Type", c->Type), textField("vNICName", c->vNICName)}))
    return s;
  if (uint32_t s = readAll(MAL_ReadBoolProperties, channel, {field("LogicalLinkState", &c->LogicalLinkState)}))
    return s;
  return readAll(MAL_ReadMacProperties, channel, {field("MACAddress", c->MACAddress)});
}

uint32_t MAL_GetChannels(uint32_t port, uint32_t* count, MalChannelProperties* channels) {
  std::vector<int32_t> tags(kMalTagArrayMin);
  uint32_t found = kMalTagArrayMin;
  *count = 0;
  if (uint32_t s = MAL_EnumerateChannels(port, &found, tags.data())) return s;
  if (found == 0) return kMalError;
  found = std::min(found, kMalMaxChannels);
  for (uint32_t i = 0; i < found; ++i) {
    if (uint32_t s = MAL_GetChannelProperties(static_cast<uint32_t>(tags[i]), &channels[i])) return s;
    *count = i + 1;
  }
  return kMalOk;
}

uint32_t MAL_SetChannelMgmtCnaInfo(uint32_t controller, const MalChannelMgmtInfo* info) {
  static constexpr const char* kTypes[] = {"N/A", "UMC", "vNIC1", "vNIC2", "UFP", "NPAR"};
  const char* type = info->ConfiguredManagementType;
  bool known = false;
  for (const char* t : kTypes) known = known || strncmp(type, t, sizeof info->ConfiguredManagementType) == 0;
  if (!known) return kMalParameterInvalid;
  ActionBlock block;
  if (std::strcmp(type, "N/A") == 0) {
    block.copy(0, "Disabled");
    block.absent(1);
  } else {
    block.copy(0, "Enabled");
    block.copy(1, type);
  }
  uint32_t cm = 0;
  if (uint32_t s = findGroup(controller, "ChannelManagement", &cm)) return s;
  return traceChannelFailure(runAction(cm, "ConfigureChannelManagement", block));
}

uint32_t MAL_SetChannelLogicalLinkState(uint32_t channel, uint8_t state) {
  if (state > 1) return kMalParameterInvalid;
  return writeText(channel, "LogicalLinkState", state ? "Enabled" : "Disabled");
}

uint32_t MAL_SetChannelLPVID(uint32_t channel, uint32_t lpvid) {
  return writeTextf(channel, "LPVID", "%d", static_cast<int32_t>(lpvid));
}

uint32_t MAL_SetChannelType(uint32_t channel, const char* type) { return writeText(channel, "Type", type); }

uint32_t MAL_ConfigureChannelQoS(uint32_t channel, uint32_t minimum, uint32_t maximum) {
  ActionBlock block;
  block.set(0, "%d", static_cast<int32_t>(minimum));
  block.set(1, "%d", static_cast<int32_t>(maximum));
  return traceChannelFailure(runAction(channel, "ConfigureQoS", block));
}

uint32_t MAL_GetFRUVPD(uint32_t controller, uint8_t* buffer, uint32_t* size) {
  if (!buffer || !size) return kMalInvalidArgument;
  if (*size < kMalFruVpdSize) return kMalMoreData;
  uint32_t fru = 0;
  if (findGroup(controller, "FRUVPD", &fru) != 0) return kMalNotSupported;
  return readHexPieces(fru, "FRUVPDData", 11, buffer, size);
}

uint32_t MAL_SetPortProtocols(uint32_t controller, const MalPortConfig* config) {
  // The action takes one parameter per port.
  if (config->portCount > kMaxProtocolPorts) return kMalInvalidArgument;
  ActionBlock block;
  for (uint32_t i = 0; i < config->portCount; ++i) {
    const MalProfilePort& port = config->ports[i];
    if (port.functionCount > kMalMaxPortFunctions) return kMalInvalidArgument;
    std::string names;
    for (uint32_t j = 0; j < port.functionCount; ++j)
      names += std::string(j ? "," : "") + protocolParameterName(port.functions[j].Protocol);
    block.copy(i, names.c_str());
  }
  if (uint32_t s = MAL_SetProfileId(controller, config->ProfileId)) return s;
  return profileGroupAction(controller, "SetPortProtocols", block);
}

uint32_t MAL_ListProfiles(uint32_t controller, MalProfileList* list) {
  uint32_t pm = 0;
  if (uint32_t s = findGroup(controller, "ProfileManagement", &pm)) return s;
  list->reserved[0] = list->reserved[1] = 4;
  std::vector<int32_t> profiles(kMalTagArrayMin);
  uint32_t profileCount = kMalTagArrayMin;
  if (uint32_t s = MAL_EnumerateProfiles(controller, &profileCount, profiles.data())) return s;
  if (profileCount > kMalMaxProfiles) return kMalBufferTooSmall;
  list->profileCount = profileCount;
  std::vector<int32_t> protocols(kMalTagArrayMin);
  for (uint32_t i = 0; i < profileCount; ++i) {
    MalProfileEntry& entry = list->profiles[i];
    const uint32_t profile = static_cast<uint32_t>(profiles[i]);
    if (uint32_t s = readAll(MAL_ReadStringProperties, profile,
                             {textField("ProfileDescription", entry.ProfileDescription)}))
      return s;
    if (uint32_t s = readAll(MAL_ReadInt32Properties, profile, {field("ProfileId", &entry.ProfileId)})) return s;
    uint32_t protocolCount = kMalTagArrayMin;
    if (uint32_t s = MAL_EnumerateProtocols(profile, &protocolCount, protocols.data())) return s;
    entry.protocolCount = std::min(protocolCount, kMalMaxProfileProtocols);
    for (uint32_t j = 0; j < entry.protocolCount; ++j) {
      const uint32_t protocol = static_cast<uint32_t>(protocols[j]);
      if (uint32_t s = readProtocol(protocol, "ProtocolName", &entry.protocols[j].Protocol)) return s;
      if (uint32_t s = readAll(MAL_ReadInt32Properties, protocol,
                               {field("FunctionCount", &entry.protocols[j].FunctionCount)}))
        return s;
    }
  }
  if (uint32_t s = readProfilePorts(controller, "ActiveProfile", true, &list->active)) return s;
  if (uint32_t s = readProfilePorts(controller, "ConfiguredProfile", false, &list->configured)) return s;
  char reboot[5] = "";
  if (uint32_t s = readAll(MAL_ReadStringProperties, pm, {textField("RebootRequired", reboot)})) return s;
  list->rebootRequired = std::strcmp(reboot, "Yes") == 0 ? 1 : 0;
  list->valid = 1;
  return kMalOk;
}

uint32_t MAL_SetProfileId(uint32_t controller, uint32_t profileId) {
  ActionBlock block;
  block.set(0, "%d", static_cast<int32_t>(profileId));
  return profileGroupAction(controller, "SetProfileId", block);
}

uint32_t MAL_SetFFVName(uint32_t node, const char* name) { return writeText(node, "FFVName", name); }

uint32_t MAL_SetFactoryDefaults(uint32_t controller) {
  ActionBlock block;
  return profileGroupAction(controller, "SetFactoryDefaults", block);
}

uint32_t MAL_SaveProfile(uint32_t controller) {
  ActionBlock block;
  return profileGroupAction(controller, "SaveProfile", block);
}

uint32_t MAL_RetrieveFwCliData(uint32_t controller, const char* command, const char* fileName) {
  if (!command || !command[0] || !fileName || !fileName[0]) return kMalInvalidArgument;
  ActionBlock block;
  block.copy(0, fileName);
  block.copy(1, command);
  return runAction(controller, "RetrieveFwCliData", block, 1);
}

uint32_t MAL_ResetFactoryDefaults(uint32_t node) {
  uint32_t action = 0;
  if (uint32_t s = findAction(node, "ResetFactoryDefaults", &action)) return s;
  ActionBlock block;
  block.absent(0);
  uint32_t code = kUnreadableCode;
  char text[kNodaStatusTextSize] = "";
  const uint32_t s = do_action_with_status(node, action, block.params(), block.output(), &code, text);
  if (s == 0) return kMalOk;
  return code != kUnreadableCode ? code : s;
}

uint32_t MAL_SetMaxFunctionNumber(uint32_t controller, uint32_t number) {
  ActionBlock block;
  if (number == 0xFFFFFFFF)
    block.absent(0);
  else
    block.set(0, "%d", static_cast<int32_t>(number));
  uint32_t configured = 0;
  if (uint32_t s = findGroupPath(controller, {"ProfileManagement", "ConfiguredProfile"}, &configured)) return s;
  return runAction(configured, "SetMaxFunctionNumber", block);
}

uint32_t MAL_GetPMPortFunctionProperties(uint32_t function, MalPortFunction* f) {
  if (uint32_t s = readProtocol(function, "Protocol", &f->Protocol)) return s;
  if (uint32_t s = readAll(MAL_ReadMacProperties, function, {field("MACAddress", f->MACAddress)})) return s;
  return readAll(MAL_ReadHex32Properties, function, {field("FunctionNumber", &f->FunctionNumber)});
}

}  // namespace mal
