// Reads of Fibre Channel ports: a port's statistics, the addresses of every
// port of the host, a port's instance with the number of ports on its
// adapter, and a port's node WWN from its realization.
#include <algorithm>
#include <cstring>

#include "cim/CimClientApi.h"
#include "cim/CimMethodFrame.h"
#include "cim/CimProperties.h"
#include "cim/CimText.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::CIMValue;
using kvtcim::String;

namespace {

// Entry i of the caller's node address list (its count says how many it
// holds).
uint8_t* AddressEntry(RM_NodeAddrList* list, uint32_t i) {
  return reinterpret_cast<uint8_t*>(list) + offsetof(RM_NodeAddrList, Wwn) + size_t{i} * sizeof(HBA_WWN);
}

String SerialOf(const CIMInstance& port) {
  String serial;
  GetOtherIdentifyingInfo(&port, kVpdSerialNumber, serial);
  return serial;
}

// The node WWN a realization's tag holds: the text between its first '['
// and the next ']', or the whole tag.
String NodeWwnOfTag(const String& tag) {
  const kvtcim::Uint32 open = tag.find(kvtcim::Char16('['));
  if (open == kvtcim::CIM_NOT_FOUND) return tag;
  const kvtcim::Uint32 close = tag.find(kvtcim::Char16(']'), open + 1);
  if (close == kvtcim::CIM_NOT_FOUND) return tag;
  return tag.subString(open + 1, close - open - 1);
}

}  // namespace

uint32_t CimClientApi::GetPortStatistics(String port, CIMInstance* out) {
  return RunMethod({.place = "CimClientApi::GetPortStatistics"}, [&](CimMethodFrame& m) {
    if (out == nullptr) return kStatusInvalidArgument;
    Array<CIMInstance> statistics;
    const uint32_t status = EnumerateInstancesDefaultNs("CIM_FCPortStatistics", statistics, kCimCacheReadStore);
    if (status != kStatusOk) {
      m.Trace(__LINE__, "Enumerate CIM_FCPortStatistics failed. Disconnecting");
      return status;
    }
    m.Tracef(__LINE__, "Enumeration returned %u instances", statistics.size());
    for (const CIMInstance& instance : statistics) {
      m.Trace(__LINE__, "Finding the property InstanceID");
      if (!HasProperty(instance, "InstanceID")) continue;
      const String id = PropertyText(instance, "InstanceID");
      m.Tracef(__LINE__, "Comparing Port WWNs cimValue='%s' and strPortWWN='%s'", Text(id).c_str(), Text(port).c_str());
      if (!Holds(id, port)) continue;
      m.Trace(__LINE__, "Got the port required!!");
      *out = instance.clone();
      m.Trace(__LINE__, "Exit");
      return kStatusOk;
    }
    m.Trace(__LINE__, "Did not get the requested Port. Exiting...");
    return kStatusInvalidWwn;
  });
}

uint32_t CimClientApi::GetAllNodeAddr(RM_NodeAddrList* list) {
  return RunMethod({.place = "CimClientApi::GetAllNodeAddr"}, [&](CimMethodFrame& m) {
    if (list == nullptr) return kStatusInvalidArgument;
    const uint32_t capacity = list->Count;
    uint32_t stored = 0;
    m.Trace(__LINE__, "Enumerating REDIVU_FCPort...");
    Array<CIMInstance> ports;
    uint32_t status = EnumerateInstancesDefaultNs("CIM_FCPort", ports, kCimCacheReadStore);
    if (status != kStatusOk) return status;
    m.Tracef(__LINE__, "Enumeration returned %u instances", ports.size());
    for (const CIMInstance& port : ports) {
      if (!HasProperty(port, "DeviceID")) continue;
      if (stored == capacity) {
        m.Trace(__LINE__, "Insufficient buffer size for FCport instances");
        return kStatusInsufficientBuffer;
      }
      WwnTextToBytes(PropertyText(port, "DeviceID"), AddressEntry(list, stored++));
    }
    Array<CIMInstance> ethernet;
    status = EnumerateInstancesDefaultNs("VIVOVUZ_EthernetPort", ethernet, kCimCacheReadStore);
    if (status == kStatusOk) {
      m.Tracef(__LINE__, "CIM_EthernetPort Enumeration returned %u instances", ethernet.size());
      for (const CIMInstance& port : ethernet) {
        if (!HasProperty(port, "DeviceID")) continue;
        if (stored == capacity) {
          // Keep as many as fit: the FC ports are all there.
          m.Trace(__LINE__, "Insufficient buffer size for Ethernetport instances");
          status = kStatusInsufficientBuffer;
          break;
        }
        WwnTextToBytes(PropertyText(port, "DeviceID"), AddressEntry(list, stored++));
      }
    }
    m.Tracef(__LINE__, "Status = %u; Number of Hbas found = %u", status, stored);
    list->Count = stored;
    m.Trace(__LINE__, "Exit");
    return kStatusOk;
  });
}

uint32_t CimClientApi::GetPortInformation(String port, CIMInstance* out) {
  return RunMethod({.place = "CimClientApi::GetPortInformation"}, [&](CimMethodFrame& m) {
    if (out == nullptr) return kStatusInvalidArgument;
    m.Trace(__LINE__, "Trying to enumerate REDIVU_FCPort..");
    Array<CIMInstance> ports;
    // Always from the host: the attributes built on it must be current.
    const uint32_t status = EnumerateInstancesDefaultNs("CIM_FCPort", ports, kCimCacheStore);
    if (status != kStatusOk) {
      m.Trace(__LINE__, "Enumeration failed. Exiting with error!..");
      return status;
    }
    m.Tracef(__LINE__, "Enumeration returned %u instances.", ports.size());
    const CIMInstance* found = nullptr;
    for (const CIMInstance& instance : ports) {
      if (!HasProperty(instance, "DeviceID")) continue;
      const String id = PropertyText(instance, "DeviceID");
      m.Tracef(__LINE__, "Comparing cimValue='%s' and strPortWWN='%s'.", Text(id).c_str(), Text(port).c_str());
      if (Holds(id, port)) {
        found = &instance;
        break;
      }
    }
    if (found == nullptr) {
      m.Trace(__LINE__, "None of the instances matched. Exiting with error.");
      return kStatusInvalidWwnShort;
    }
    m.Trace(__LINE__, "Found the instance.");
    const String serial = SerialOf(*found);
    // The ports of the same adapter: those with a Name and the same serial.
    kvtcim::Uint32 count = 0;
    for (const CIMInstance& instance : ports) {
      if (!HasProperty(instance, "Name")) continue;
      m.Tracef(__LINE__, "Comparing cimValue='%s' and strPortWWN='%s'.", Text(PropertyText(instance, "Name")).c_str(),
               Text(port).c_str());
      if (SerialOf(instance) == serial) ++count;
    }
    CIMInstance copy = found->clone();
    SetProperty(copy, "NumOfPortInstances", CIMValue(count));
    *out = copy;
    m.Trace(__LINE__, "Exit");
    return kStatusOk;
  });
}

uint32_t CimClientApi::GetNodeWWNFromPortWWN(String port, char* nodeWwn, size_t size) {
  const CimMethod method{.place = "CimClientApi::GetNodeWWNFromPortWWN", .entry = nullptr, .exceptionTrace = nullptr};
  return RunMethod(method, [&](CimMethodFrame& m) {
    if (nodeWwn == nullptr || size == 0) return kStatusInvalidArgument;
    uint32_t type = kCimPortTypeFc;
    // A NIC port has no node WWN.
    if (GetPortType(port, type) == kStatusOk && type == kCimPortTypeNic) return kStatusOk;
    m.Trace(__LINE__, "Init");
    m.Trace(__LINE__, "Enumerating REDIVU_Realizes.");
    Array<CIMInstance> realizations;
    const uint32_t status = EnumerateInstancesDefaultNs("REDIVU_Realizes", realizations, kCimCacheReadStore);
    if (status != kStatusOk) {
      m.Trace(__LINE__, "Exception during Enumeration.");
      return status;
    }
    m.Tracef(__LINE__, "Enumeration resulted in %u instances", realizations.size());
    bool found = false;
    for (const CIMInstance& realization : realizations) {
      if (!HasProperty(realization, "Dependent")) continue;
      const String dependent = PropertyText(realization, "Dependent");
      m.Tracef(__LINE__, "Comparing cimValue='%s' and strPortWWN='%s'", Text(dependent).c_str(), Text(port).c_str());
      if (!Holds(dependent, port) || !HasProperty(realization, "Antecedent")) continue;
      kvtcim::CIMObjectPath antecedent;
      realization.getProperty(realization.findProperty("Antecedent")).getValue().get(antecedent);
      for (const kvtcim::CIMKeyBinding& key : antecedent.getKeyBindings()) {
        if (!Holds(key.getName().getString(), String("Tag"))) continue;
        const std::string wwn = Text(NodeWwnOfTag(key.getValue()));
        CopyCut(wwn, nodeWwn, size);
        m.Tracef(__LINE__, "Got the NodeWWN as '%s'", wwn.c_str());
        found = true;
      }
    }
    if (!found) {
      m.Trace(__LINE__, "Didnt see the requested Port");
      return kStatusInvalidWwnShort;
    }
    m.Trace(__LINE__, "Exit");
    return kStatusOk;
  });
}

}  // namespace cim
