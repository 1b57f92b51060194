// Settings of a physical port, a NIC function and the controller: port
// state and beacon, SR-IOV, VEPA, bandwidth and MAC, loopback mode,
// personality and link configuration.
#include <cstdio>
#include <cstring>
#include <vector>

#include "cna/mal/MalNodes.h"
#include "cna/mal/MalSetters.h"

namespace mal {

namespace {

constexpr uint32_t kNodaBeaconActive = 236;
constexpr uint32_t kNodaPersonalitiesUnreadable = 176;
constexpr uint32_t kNodaConfiguredPersonalityUnreadable = 177;
constexpr uint32_t kNodaInvalidValue = 6;
constexpr uint32_t kNodaPersonalityNotSupported = 151;

// "Enabled" / "Disabled" for 1 / 0, -1 skips, anything else 21.
uint32_t writeEnabledState(uint32_t group, const char* name, int32_t value) {
  if (value == -1) return kMalOk;
  if (value != 0 && value != 1) return kMalParameterInvalid;
  return writeText(group, name, value == 1 ? "Enabled" : "Disabled");
}

// A name into a 20-byte field, unterminated when it fills it.
void copyPersonality(char (&field)[kMalPersonalityNameSize], const char* name) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, name, strnlen(name, sizeof field));
}

}  // namespace

uint32_t MAL_SetPortPhysicalProperties(uint32_t port, const MalPortSettings* settings) {
  if (settings->portState == 1 || settings->portState == 0)
    if (uint32_t s = writeText(port, "PortState", settings->portState == 1 ? "Enabled" : "Disabled")) return s;
  ActionBlock block;
  if (settings->beacon == 1) {
    block.copy(0, "60");
    block.copy(1, "0");
    block.copy(2, "Enabled");
    if (runAction(port, "Beacon", block) == 0) return kMalOk;
    return lastStatusIs(kNodaBeaconActive) ? kMalBeaconOtherPort : kMalNodaError;
  }
  if (settings->beacon == 0) {
    block.copy(0, "0");
    block.copy(1, "0");
    block.copy(2, "Disabled");
    return runAction(port, "Beacon", block);
  }
  return kMalOk;
}

uint32_t MAL_SetNicPhysicalProperties(uint32_t nic, const MalNicSettings* settings) {
  if (settings->MaxBitsPerSecond != -1)
    if (uint32_t s = writeTextf(nic, "MaxBitsPerSecond", "%d", settings->MaxBitsPerSecond)) return s;
  if (uint32_t s = writeEnabledState(nic, "SRIOVState", settings->SRIOVState)) return s;
  if (uint32_t s = writeEnabledState(nic, "VEPAState", settings->VEPAState)) return s;
  if (!MAL_IsValidMac(settings->MACAddress)) return kMalOk;
  char mac[32];
  formatMac(settings->MACAddress, mac, sizeof mac);
  return writeText(nic, "MacAddress", mac);
}

uint32_t MAL_EnterLoopBackMode(uint32_t controller, uint32_t sourcePort, uint32_t destinationPort, int32_t type) {
  static constexpr const char* kTypes[] = {"MacLoopBack", "PhyLoopBack", "OnePortLoopBack"};
  uint32_t diagnostics = 0;
  uint32_t action = 0;
  if (uint32_t s = findGroup(controller, "Diagnostics", &diagnostics)) return s;
  if (uint32_t s = findAction(diagnostics, "EnterLoopBackMode", &action)) return s;
  if (type < 1 || type > 3) return kMalParameterInvalid;
  ActionBlock block;
  block.set(0, "%u", sourcePort);
  block.set(1, "%u", destinationPort);
  block.copy(2, kTypes[type - 1]);
  return do_action(diagnostics, action, block.params(), block.output(), 0);
}

uint32_t MAL_ExitLoopBackMode(uint32_t controller, uint32_t sourcePort, uint32_t destinationPort) {
  uint32_t diagnostics = 0;
  if (uint32_t s = findGroup(controller, "Diagnostics", &diagnostics)) return s;
  ActionBlock block;
  block.set(0, "%u", sourcePort);
  block.set(1, "%u", destinationPort);
  return runAction(diagnostics, "ExitLoopBackMode", block);
}

uint32_t MAL_GetAdapterPersonalityInfo(uint32_t controller, MalPersonalityInfo* info) {
  if (!info) return kMalInvalidArgument;
  uint32_t group = 0;
  if (uint32_t s = findGroup(controller, "Personality", &group)) return s;
  char current[kMalPersonalityNameSize] = "";
  char configured[kMalPersonalityNameSize] = "";
  char available[kNodaValueSize] = "";
  const uint32_t s = readAll(MAL_ReadStringProperties, group,
                             {textField("CurrentPersonality", current), textField("ConfiguredPersonality", configured),
                              textField("AvailablePersonalities", available)});
  if (s != 0) {
    uint32_t code = 0;
    if (!lastStatusCode(&code)) return kMalNodaError;
    if (code == kNodaPersonalitiesUnreadable) return kMalPersonalitiesUnreadable;
    if (code == kNodaConfiguredPersonalityUnreadable) return kMalConfiguredPersonalityUnreadable;
    return kMalNodaError;
  }
  copyPersonality(info->current, current);
  copyPersonality(info->configured, configured);
  info->count = 0;
  char* save = nullptr;
  for (char* name = strtok_r(available, "/", &save); name && info->count < kMalMaxPersonalities;
       name = strtok_r(nullptr, "/", &save))
    copyPersonality(info->available[info->count++], name);
  return kMalOk;
}

uint32_t MAL_ChangeAdapterPersonality(uint32_t controller, const char* personality) {
  if (!personality) return kMalInvalidArgument;
  uint32_t group = 0;
  uint32_t action = 0;
  if (uint32_t s = findGroup(controller, "Personality", &group)) return s;
  if (uint32_t s = findAction(group, "SetPersonality", &action)) return s;
  ActionBlock block;
  block.copy(0, personality);
  if (do_action(group, action, block.params(), block.output(), 0) == 0) return kMalOk;
  uint32_t code = 0;
  if (!lastStatusCode(&code)) return kMalNodaError;
  if (code == 0) return kMalOk;  // the change counts as made
  if (code == kNodaInvalidValue || code == kNodaPersonalityNotSupported) return kMalPersonalityInvalid;
  return kMalNodaError;
}

uint32_t MAL_GetLinkConfigInfo(uint32_t controller, PortLinkReConfigInfo* info) {
  uint32_t group = 0;
  if (uint32_t s = findGroup(controller, "LinkReconfiguration", &group)) return s;
  std::vector<int32_t> numbers(kMalTagArrayMin);
  uint32_t count = 0;
  if (uint32_t s = get_valid_inst(group, "LinkConfig", numbers.data(), &count)) return s;
  count = std::min(count, kMalMaxLinkConfigs);
  if (uint32_t s = readAll(MAL_ReadInt32Properties, group,
                           {field("ActiveLinkConfigID", &info->ActiveLinkConfigID),
                            field("ConfiguredLinkConfigID", &info->ConfiguredLinkConfigID)}))
    return s;
  std::vector<uint32_t> tags(count);
  for (uint32_t i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%d", "LinkConfig", numbers[i]);
    if (uint32_t s = findGroup(group, name, &tags[i])) return s;
  }
  info->count = 0;
  for (uint32_t i = 0; i < count; ++i) {
    auto& entry = info->configs[i];
    if (uint32_t s = readAll(MAL_ReadInt32Properties, tags[i], {field("linkConfigID", &entry.linkConfigID)})) return s;
    if (entry.linkConfigID != 0) ++info->count;
    if (uint32_t s = readAll(MAL_ReadStringProperties, tags[i], {textField("LinkConfigDescription", entry.description)}))
      return s;
  }
  return kMalOk;
}

uint32_t MAL_SetLinkConfig(uint32_t controller, uint32_t configId, bool factoryDefaults) {
  uint32_t group = 0;
  if (uint32_t s = findGroup(controller, "LinkReconfiguration", &group)) return s;
  ActionBlock block;
  block.set(0, "%u", configId);
  return runAction(group, factoryDefaults ? "SetLinkConfigFactoryDefaults" : "SetLinkConfigID", block);
}

}  // namespace mal
