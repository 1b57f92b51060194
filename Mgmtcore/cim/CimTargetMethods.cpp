// The FCP targets a port sees, one entry per target in the HBA API's
// target mapping layout, from the provider's SCSI protocol endpoints.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>

#include "cim/CimClientApi.h"
#include "cim/CimEndpoints.h"
#include "cim/CimMethodFrame.h"
#include "cim/CimProperties.h"
#include "cim/CimText.h"
#include "cim/CimTrace.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::String;

namespace {

RM_TargetMappingEntry* MappingEntry(RM_TargetMappingList* list, uint32_t i) {
  return reinterpret_cast<RM_TargetMappingEntry*>(reinterpret_cast<uint8_t*>(list) +
                                                  offsetof(RM_TargetMappingList, Entry) +
                                                  size_t{i} * sizeof(RM_TargetMappingEntry));
}

// The entry of a target from its first endpoint.
RM_TargetMappingEntry EntryOf(const CIMInstance& endpoint, const String& target) {
  RM_TargetMappingEntry entry{};
  String device(kCimNotAvailable);
  GetOtherIdentifyingInfo(&endpoint, "OS Device Name", device);
  CopyCut(Text(device), entry.ScsiId.cOSDeviceName, sizeof entry.ScsiId.cOSDeviceName);
  kvtcim::Uint32 number = 0;
  entry.ScsiId.nSCSIBusNumber = ReadTypedOrThrow(endpoint, "SCSIBusNumber", number) ? number : 0xFFFFFFFFu;
  entry.ScsiId.nSCSITargetNumber = ReadTypedOrThrow(endpoint, "SCSITargetNumber", number) ? number : 0xFFFFFFFFu;
  kvtcim::Uint64 fcid = 0;
  entry.FcpId.nFcpId = ReadTypedOrThrow(endpoint, "FCID", fcid) ? static_cast<uint32_t>(fcid) : 0xFFFFFFFEu;
  String nodeWwn("FFFFFFFFFFFFFFFF");
  ReadTypedOrThrow(endpoint, "TargetWWNN", nodeWwn);
  WwnTextToBytes(nodeWwn, entry.FcpId.NodeWWN.wwn);
  WwnTextToBytes(target, entry.FcpId.PortWWN.wwn);
  return entry;
}

}  // namespace

void ForEachTarget(const Array<CIMInstance>& endpoints, const String& port, const CimMethodFrame& m,
                   const std::function<void(const CIMInstance&, const String&)>& each) {
  // The targets met so far, lower-cased: a target is one whatever its case.
  std::unordered_set<std::u16string> seen;
  for (const CIMInstance& endpoint : endpoints) {
    if (!HasProperty(endpoint, "Name")) continue;
    const String name = PropertyText(endpoint, "Name");
    const kvtcim::Uint32 colon = name.find(kvtcim::Char16(':'));
    if (colon == kvtcim::CIM_NOT_FOUND) continue;
    const String initiator = name.subString(0, colon);
    if (CimDebugOn())
      m.Tracef(__LINE__, "About to parse cimValue='%s'. Comparing strParsedPortWWN='%s' and strPortWWN='%s'",
               Text(name).c_str(), Text(initiator).c_str(), Text(port).c_str());
    if (!String::equalNoCase(initiator, port)) continue;
    const kvtcim::Uint32 next = name.find(kvtcim::Char16(':'), colon + 1);
    const String target =
        name.subString(colon + 1, next == kvtcim::CIM_NOT_FOUND ? kvtcim::CIM_NOT_FOUND : next - colon - 1);
    // The first endpoint of each target decides.
    String folded = target;
    folded.toLower();
    if (!seen.insert(folded.u16()).second) continue;
    m.Trace(__LINE__, "New Target. Adding information");
    each(endpoint, target);
  }
}

uint32_t CimClientApi::GetFcpTargetMapping(const String& port, RM_TargetMappingList* list) {
  return RunMethod({.place = "CimClientApi::GetFcpTargetMapping"}, [&](CimMethodFrame& m) {
    if (list == nullptr) return kStatusInvalidArgument;
    uint32_t type = kCimPortTypeFc;
    uint32_t status = GetPortType(port, type);
    if (status != kStatusOk) return status;
    static constexpr CimByPortType kEndpoints{"REDIVU_SCSIProtocolEndpoint", "VIVOVUZ_SCSIProtocolEndpoint",
                                              "VIVOVUZ_SCSIProtocolEndpoint"};
    Array<CIMInstance> endpoints;
    status = EnumerateInstancesDefaultNs(kEndpoints.For(type), endpoints, kCimCacheReadStore);
    if (status != kStatusOk) {
      m.Trace(__LINE__, "EnumerateInstances returned error.");
      return status;
    }
    const uint32_t capacity = list->NumberOfEntries;
    uint32_t found = 0;
    ForEachTarget(endpoints, port, m, [&](const CIMInstance& endpoint, const String& target) {
      const RM_TargetMappingEntry entry = EntryOf(endpoint, target);
      // Only as many entries as the caller's count: a count of 0 takes none.
      if (found < capacity)
        std::memcpy(MappingEntry(list, found), &entry, sizeof entry);
      else
        status = kStatusMoreData;
      ++found;
    });
    list->NumberOfEntries = found;
    m.Trace(__LINE__, "Exit");
    return status;
  });
}

}  // namespace cim
