// Enumeration of group instances below a node and the reverse lookup from
// a tag to its instance number.
#include <cstdio>
#include <iterator>
#include <vector>

#include "cna/mal/MalNodes.h"

namespace mal {

namespace {

// The instances of 'group' below 'parent' as node tags (see MalValues.h).
uint32_t enumerateInstances(uint32_t parent, const char* group, uint32_t* count, int32_t* tags) {
  uint32_t found = 0;
  if (uint32_t status = get_valid_inst(parent, group, tags, &found)) return status;
  for (uint32_t i = 0; i < found; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%d", group, tags[i]);
    uint32_t tag = 0;
    if (uint32_t status = findGroup(parent, name, &tag)) return status;
    tags[i] = static_cast<int32_t>(tag);
  }
  *count = found;
  return kMalOk;
}

// The fixed path below 'start', then its instances of 'group'.
uint32_t enumerate(uint32_t start, std::initializer_list<const char*> path, const char* group, uint32_t* count,
                   int32_t* tags, bool refreshLast = false) {
  if (*count < kMalTagArrayMin) return kMalInsufficientBuffer;
  uint32_t node = 0;
  if (uint32_t status = findGroupPath(start, path, &node)) return status;
  if (refreshLast)
    if (uint32_t status = refresh_group(node)) return status;
  return enumerateInstances(node, group, count, tags);
}

}  // namespace

uint32_t MAL_EnumerateVandrels(uint32_t* count, int32_t* tags) { return enumerate(0, {}, "Vandrel", count, tags); }

uint32_t MAL_EnumerateHbas(uint32_t controller, uint32_t selector, uint32_t* count, int32_t* tags) {
  static constexpr const char* kGroups[] = {"PortDiscoveryAndConfiguration", "NICPhysicalHBA", "iSCSIPhysicalHBA",
                                            "LogicalHBA"};
  if (selector >= std::size(kGroups)) return kMalParameterInvalid;
  return enumerate(controller, {}, kGroups[selector], count, tags);
}

uint32_t MAL_EnumerateTargets(uint32_t logicalHba, uint32_t* count, int32_t* tags) {
  return enumerate(logicalHba, {}, "Target", count, tags);
}

uint32_t MAL_EnumerateTargetSubGroup(uint32_t target, uint32_t selector, uint32_t* count, int32_t* tags) {
  static constexpr const char* kGroups[] = {"TargetPortal", "Session", "LUN"};
  if (selector >= std::size(kGroups)) return kMalParameterInvalid;
  return enumerate(target, {}, kGroups[selector], count, tags);
}

uint32_t MAL_EnumerateSendTargetPortals(uint32_t logicalHba, uint32_t* count, int32_t* tags) {
  return enumerate(logicalHba, {"Discovery"}, "SendTargetPortal", count, tags);
}

uint32_t MAL_EnumerateExtFATModules(uint32_t controller, uint32_t* count, int32_t* tags) {
  return enumerate(controller, {"ExtFATData"}, "ExtFATModule", count, tags);
}

uint32_t MAL_EnumerateChannels(uint32_t port, uint32_t* count, int32_t* tags) {
  return enumerate(port, {"ChannelManagement"}, "Channel", count, tags, true);
}

uint32_t MAL_EnumerateProfiles(uint32_t controller, uint32_t* count, int32_t* tags) {
  return enumerate(controller, {"ProfileManagement"}, "Profile", count, tags);
}

uint32_t MAL_EnumerateProtocols(uint32_t node, uint32_t* count, int32_t* tags) {
  return enumerate(node, {}, "Protocol", count, tags);
}

uint32_t MAL_EnumeratePMPorts(uint32_t controller, const char* profile, uint32_t* count, int32_t* tags) {
  return enumerate(controller, {"ProfileManagement", profile}, "Port", count, tags);
}

uint32_t MAL_EnumeratePMPortFunctions(uint32_t profilePort, uint32_t* count, int32_t* tags) {
  return enumerate(profilePort, {}, "Function", count, tags);
}

uint32_t MAL_GetInstanceByTag(uint32_t parent, const char* group, uint32_t tag, uint32_t* instance) {
  std::vector<int32_t> numbers(kMalTagArrayMin);
  uint32_t count = 0;
  if (uint32_t status = get_valid_inst(parent, group, numbers.data(), &count)) return status;
  for (uint32_t i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%d", group, numbers[i]);
    uint32_t found = 0;
    if (uint32_t status = findGroup(parent, name, &found)) return status;
    if (found == tag) {
      *instance = static_cast<uint32_t>(numbers[i]);
      return kMalOk;
    }
  }
  return kMalParameterInvalid;
}

}  // namespace mal
