// What a port sees: its targets (from the SCSI protocol endpoints), the
// LUNs between it and one target (from the storage devices), and the LUNs
// of a target seen through a virtual port.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <set>

#include "cim/CimClientApi.h"
#include "cim/CimEndpoints.h"
#include "cim/CimMethodFrame.h"
#include "cim/CimProperties.h"
#include "cim/CimText.h"
#include "cim/CimTrace.h"
#include "plat/bytes.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::String;

namespace {

RM_NodeInfoEntry* NodeEntry(RM_NodeInfoList* list, uint32_t i) {
  return reinterpret_cast<RM_NodeInfoEntry*>(reinterpret_cast<uint8_t*>(list) + offsetof(RM_NodeInfoList, Entry) +
                                             size_t{i} * sizeof(RM_NodeInfoEntry));
}

uint8_t* LunEntry(RM_LunList* list, uint32_t i) {
  return reinterpret_cast<uint8_t*>(list) + offsetof(RM_LunList, entry) + size_t{i} * sizeof(RM_LunEntry);
}

// The leading hexadecimal digits of a text (0 when there are none).
uint32_t LeadingHex(const std::string& text) {
  unsigned value = 0;
  if (std::sscanf(text.c_str(), "%x", &value) != 1) return 0;
  return value;
}

}  // namespace

uint16_t CimClientApi::Swap2(uint16_t value) {
  CimDebugTracef("Swap2", __LINE__, "Swapping %u", unsigned{value});
  const uint16_t swapped = static_cast<uint16_t>((value << 8) | (value >> 8));
  CimDebugTracef("Swap2", __LINE__, "Swapping %u", unsigned{swapped});
  return swapped;
}

uint32_t CimClientApi::Swap4(uint32_t value) {
  CimDebugTracef("Swap4", __LINE__, "Swapping %u", value);
  const uint32_t swapped =
      ((value & 0xFFu) << 24) | ((value & 0xFF00u) << 8) | ((value >> 8) & 0xFF00u) | (value >> 24);
  CimDebugTracef("Swap4", __LINE__, "Swapped Value %u", swapped);
  return swapped;
}

uint32_t CimClientApi::GetTargetInfo(String port, RM_NodeInfoList* list) {
  return RunMethod({.place = "CimClientApi::GetTargetInfo"}, [&](CimMethodFrame& m) {
    if (list == nullptr) return kStatusInvalidArgument;
    uint32_t type = kCimPortTypeFc;
    uint32_t status = GetPortType(port, type);
    if (status != kStatusOk) return status;
    const bool fc = type == kCimPortTypeFc;
    const char* cls = fc ? "REDIVU_SCSIProtocolEndpoint" : "VIVOVUZ_SCSIProtocolEndpoint";
    m.Trace(__LINE__, fc ? "Enumerating REDIVU_SCSIProtocolEndpoint" : "Enumerating VIVOVUZ_SCSIProtocolEndpoint");
    Array<CIMInstance> endpoints;
    status = EnumerateInstancesDefaultNs(cls, endpoints, kCimCacheReadStore);
    if (status != kStatusOk) {
      m.Trace(__LINE__, "EnumerateInstances returned error.");
      return status;
    }
    const uint32_t capacity = list->NumberOfEntries;
    uint32_t found = 0;
    ForEachTarget(endpoints, port, m, [&](const CIMInstance& endpoint, const String& target) {
      RM_NodeInfoEntry entry{};
      kvtcim::Uint64 fcid = 0;
      if (ReadTypedOrThrow(endpoint, "FCID", fcid)) entry.FcpId.nFcpId = static_cast<uint32_t>(fcid);
      kvtcim::Uint32 number = 0;
      if (ReadTypedOrThrow(endpoint, "SCSIBusNumber", number)) entry.ScsiId.nSCSIBusNumber = number;
      if (ReadTypedOrThrow(endpoint, "SCSITargetNumber", number)) entry.ScsiId.nSCSITargetNumber = number;
      String device(kCimNotAvailable);
      GetOtherIdentifyingInfo(&endpoint, "OS Device Name", device);
      CopyCut(Text(device), entry.ScsiId.cOSDeviceName, sizeof entry.ScsiId.cOSDeviceName);
      String nodeWwn;
      if (ReadTypedOrThrow(endpoint, "TargetWWNN", nodeWwn)) WwnTextToBytes(nodeWwn, entry.FcpId.NodeWWN.wwn);
      WwnTextToBytes(target, entry.FcpId.PortWWN.wwn);
      entry.NodeState = 2;
      if (found >= 1 && capacity == 1) {
        // A one-entry list learns that there is more.
        m.Tracef(__LINE__, "status is %u at Target count %u\n", status, found);
        status = kStatusMoreData;
      } else if (found < capacity) {
        m.Tracef(__LINE__, "Target Count is %u\n", found);
        m.Tracef(__LINE__, "pHeadPtr pointer is %p, copying size %zu", static_cast<void*>(NodeEntry(list, found)),
                 sizeof entry);
        std::memcpy(NodeEntry(list, found), &entry, sizeof entry);
      }
      ++found;
    });
    list->NumberOfEntries = found;
    m.Trace(__LINE__, "Exit");
    return status;
  });
}

uint32_t CimClientApi::EnumerateAllStorageDevices(Array<CIMInstance>& out) {
  return RunMethod({.place = "CimClientApi::EnumerateAllStorageDevices", .entry = nullptr}, [&](CimMethodFrame& m) {
    uint32_t status = kStatusOk;
    for (const char* cls : {"CIM_StorageExtent", "CIM_LogicalDisk", "CIM_scsiarbitrarylogicalunit", "CIM_TapeDrive"}) {
      Array<CIMInstance> devices;
      status = EnumerateInstancesDefaultNs(cls, devices, kCimCacheReadStore);
      if (status != kStatusOk) continue;
      out.appendArray(devices);
      m.Tracef(__LINE__, "Enumeration returned %u instances", devices.size());
    }
    return status;
  });
}

uint32_t CimClientApi::GetLunList(const char* port, const char* target, RM_LunList* list) {
  return RunMethod({.place = "CimClientApi::GetLunList"}, [&](CimMethodFrame& m) {
    if (port == nullptr || target == nullptr || list == nullptr) return kStatusInvalidArgument;
    CimProviderVersion provider{};
    if (GetProviderVersion(provider) != kStatusOk) provider = CimProviderVersion{};
    m.Trace(__LINE__, "Enumerating REDIVU_StorageVolume");
    Array<CIMInstance> devices;
    uint32_t status = EnumerateAllStorageDevices(devices);
    if (status != kStatusOk) {
      m.Trace(__LINE__, "EnumerateInstances returned error.");
      return status;
    }
    m.Tracef(__LINE__, "Enumeration returned %u instances", devices.size());
    const uint32_t capacity = list->count;
    list->flags = 0;
    std::memset(LunEntry(list, 0), 0, size_t{capacity} * sizeof(RM_LunEntry));
    // The newer providers write the LUN's first two bytes as four digits.
    const bool fourDigits = provider.isDovaProvider == 1 || (provider.major >= 2 && provider.revision > 9);
    const String portText(port), targetText(target);
    uint32_t stored = 0;
    bool sawTarget = false, sawInitiator = false;
    // A logical disk is also a storage extent: each DeviceID counts once.
    std::set<std::u16string> counted;
    for (const CIMInstance& device : devices) {
      if (!HasProperty(device, "DeviceID")) continue;
      const String id = PropertyText(device, "DeviceID");
      if (!counted.insert(id.u16()).second) continue;
      const size_t underscore = id.u16().rfind(u'_');
      const std::string lun =
          Text(underscore == std::u16string::npos ? id : id.subString(static_cast<kvtcim::Uint32>(underscore + 1)));
      m.Tracef(__LINE__, "Provider Version got is %u-%u-%u-%u", unsigned{provider.major}, unsigned{provider.minor},
               unsigned{provider.revision}, unsigned{provider.build});
      const size_t digits = fourDigits ? 4 : (lun.size() <= 8 ? 2 : 3);
      const std::string field = lun.substr(0, digits);
      const uint32_t number = LeadingHex(field);
      m.Tracef(__LINE__, "LUN ATTR iFCP %s %u", field.c_str(), number);
      const bool hasPort = Holds(id, portText), hasTarget = Holds(id, targetText);
      if ((!hasPort && !hasTarget) || Holds(GetStringProperty(&device, "CreationClassName"), String("Virtual")))
        continue;
      if (!hasTarget) {
        sawInitiator = true;
        continue;
      }
      if (!hasPort) {
        sawTarget = true;
        continue;
      }
      sawInitiator = sawTarget = true;
      if (++stored > capacity) {
        status = kStatusInsufficientBuffer;
        continue;
      }
      uint8_t* entry = LunEntry(list, stored - 1);
      // Bytes 0-1 big-endian, whatever the host's order.
      const uint16_t lun16 = static_cast<uint16_t>(number);
      plat::StoreU16(entry, 0, std::endian::native == std::endian::little ? Swap2(lun16) : lun16);
      if (HasProperty(device, "MaskingState")) {
        const uint8_t unmasked = PropertyText(device, "MaskingState") == String("0") ? 1 : 0;
        entry[offsetof(RM_LunEntry, state)] = unmasked;
        entry[offsetof(RM_LunEntry, unmask)] = unmasked;
      }
    }
    list->count = stored;
    // The old providers list no more than 128 LUNs.
    if (status == kStatusOk && stored > 128 && provider.major <= 2 && provider.revision <= 22) list->count = 128;
    if (status != kStatusInsufficientBuffer) {
      if (!sawTarget)
        status = kStatusTargetNotFound;
      else if (!sawInitiator)
        status = kStatusInitiatorNotFound;
      else if (stored == 0)
        status = kStatusNoLuns;
    }
    m.Trace(__LINE__, "Exit");
    return status;
  });
}

uint32_t CimClientApi::VpScsiReportLUNs(String port, String target, String vport, Array<CIMInstance>& out) {
  return RunMethod({.place = "CimClientApi::VpScsiReportLUNs"}, [&](CimMethodFrame& m) {
    m.Trace(__LINE__, "Enumerating REDIVU_VirtualStorageVolume");
    Array<CIMInstance> volumes;
    const uint32_t status = EnumerateInstancesDefaultNs("REDIVU_VirtualStorageVolume", volumes, kCimCacheReadStore);
    if (status != kStatusOk) {
      m.Trace(__LINE__, "EnumerateInstances returned error.");
      return status;
    }
    m.Tracef(__LINE__, "Enumeration returned %u instances", volumes.size());
    for (const CIMInstance& volume : volumes) {
      const String id = GetStringProperty(&volume, "DeviceID");
      m.Trace(__LINE__, Text(id).c_str());
      if (Holds(id, target) && Holds(id, port) && Holds(id, vport)) out.append(volume);
    }
    m.Trace(__LINE__, "Exit");
    return kStatusOk;
  });
}

}  // namespace cim
