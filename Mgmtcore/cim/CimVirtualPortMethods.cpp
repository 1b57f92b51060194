// The NPIV virtual ports of a Fibre Channel port: the list a port hosts,
// the targets one sees, and one's name and address. These reads catch what
// is thrown inside them and answer a status.
#include <algorithm>
#include <cstring>

#include "cim/CimClientApi.h"
#include "cim/CimMethodFrame.h"
#include "cim/CimProperties.h"
#include "cim/CimText.h"
#include "plat/bytes.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::CIMObject;
using kvtcim::String;

uint32_t CimClientApi::VPList(String port, RM_VirtualPortList* list) {
  uint32_t status = kStatusError;
  return RunMethod({.place = "CimClientApi::VPList", .entry = nullptr}, [&](CimMethodFrame& m) -> uint32_t {
    try {
      if (list == nullptr) return kStatusInvalidArgument;
      CIMInstance physical;
      status = GetCimInstanceByProperty("REDIVU_FCPort", "DeviceID", Text(port).c_str(), physical, kCimCacheReadStore);
      if (status == kStatusCimNotFound) status = kStatusInvalidWwnShort;
      if (status != kStatusOk) return status;
      Array<CIMObject> vports;
      status = CIMGetAssociators(physical.getPath(), vports, "CIM_HostedDependency");
      if (status != kStatusOk) {
        m.Trace(__LINE__, "CIM Association failed");
        return status;
      }
      if (vports.size() > list->count) {
        list->count = vports.size();
        status = kStatusMoreData;
        return status;
      }
      uint8_t* entries = reinterpret_cast<uint8_t*>(list) + offsetof(RM_VirtualPortList, entry);
      for (kvtcim::Uint32 i = 0; i < vports.size(); ++i) {
        uint8_t* entry = entries + size_t{i} * sizeof(RM_VirtualPortEntry);
        const CIMObject& vport = vports[i];
        plat::StoreU32(entry, offsetof(RM_VirtualPortEntry, fcId), GetUint32Property(&vport, "PortFCId"));
        WwnTextToBytes(GetStringProperty(&vport, "DeviceID"), entry + offsetof(RM_VirtualPortEntry, wwpn));
        WwnTextToBytes(GetStringProperty(&vport, "NodeWWN"), entry + offsetof(RM_VirtualPortEntry, wwnn));
      }
      list->count = vports.size();
      return kStatusOk;
    } catch (...) {
      // What was reached stands (1 before the port was found).
      m.Trace(__LINE__, "Error reading vports");
      return status;
    }
  });
}

uint32_t CimClientApi::VPListTargets(String port, String vport, RM_TargetMappingList* list) {
  (void)port;  // a virtual port's WWN names its targets alone
  // A failure before the enumeration answered is no success.
  uint32_t status = kStatusError;
  return RunMethod({.place = "CimClientApi::VPListTargets", .entry = nullptr}, [&](CimMethodFrame& m) -> uint32_t {
    try {
      if (list == nullptr) return kStatusInvalidArgument;
      Array<CIMInstance> endpoints;
      status = EnumerateInstancesDefaultNs("REDIVU_VirtualSCSIProtocolTargetEndpoint", endpoints, kCimCacheReadStore);
      if (status != kStatusOk) {
        m.Trace(__LINE__, "EnumerateInstances returned error: REDIVU_VirtualSCSIProtocolTargetEndpoint.");
        return status;
      }
      const uint32_t capacity = list->NumberOfEntries;
      uint8_t* entries = reinterpret_cast<uint8_t*>(list) + offsetof(RM_TargetMappingList, Entry);
      uint32_t found = 0;
      for (const CIMInstance& endpoint : endpoints) {
        if (!PropertyHolds(endpoint, "Name", vport)) continue;
        if (found < capacity) {
          // The OS device name and the alignment bytes are left as they are.
          uint8_t* entry = entries + size_t{found} * sizeof(RM_TargetMappingEntry);
          constexpr size_t kScsi = offsetof(RM_TargetMappingEntry, ScsiId),
                           kFcp = offsetof(RM_TargetMappingEntry, FcpId);
          plat::StoreU32(entry, kScsi + offsetof(RM_ScsiId, nSCSIBusNumber),
                         GetUint32Property(&endpoint, "SCSIBusNumber"));
          plat::StoreU32(entry, kScsi + offsetof(RM_ScsiId, nSCSITargetNumber),
                         GetUint32Property(&endpoint, "SCSITargetNumber"));
          plat::StoreU32(entry, kScsi + offsetof(RM_ScsiId, nSCSIOSLun), GetUint32Property(&endpoint, "SCSIOSLun"));
          plat::StoreU32(entry, kFcp + offsetof(RM_FcpId, nFcpId),
                         static_cast<uint32_t>(GetUint64Property(&endpoint, "FCID")));
          WwnTextToBytes(GetStringProperty(&endpoint, "TargetWWNN"), entry + kFcp + offsetof(RM_FcpId, NodeWWN));
          WwnTextToBytes(GetStringProperty(&endpoint, "TargetWWPN"), entry + kFcp + offsetof(RM_FcpId, PortWWN));
          plat::StoreU64(entry, kFcp + offsetof(RM_FcpId, FcpLun), GetUint64Property(&endpoint, "FCPLun"));
        }
        ++found;
      }
      list->NumberOfEntries = found;
      return found > capacity ? kStatusMoreData : kStatusOk;
    } catch (...) {
      m.Trace(__LINE__, "Error reading vPort Targets");
      return status;
    }
  });
}

uint32_t CimClientApi::VPGetAttributes(String port, String vport, RM_VPortAttributes* attributes) {
  (void)port;  // the virtual port's WWN is enough
  if (attributes == nullptr) return kStatusInvalidArgument;
  CIMInstance found;
  const uint32_t status =
      GetCimInstanceByProperty("REDIVU_VirtualFCPort", "DeviceID", Text(vport).c_str(), found, kCimCacheReadStore);
  // No such virtual port is a failure, not an empty success.
  if (status == kStatusCimNotFound) return kStatusInvalidWwnShort;
  if (status != kStatusOk) return status;
  CopyCut(Text(GetStringProperty(&found, "VPortName")), attributes->name, sizeof attributes->name);
  attributes->fcId = GetUint32Property(&found, "PortFCId");
  return kStatusOk;
}

}  // namespace cim
