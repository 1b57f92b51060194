// Port classification, the provider's version, and the lookups from a
// port to its adapter: the serial key and the NIC port of the same
// adapter and physical port.
#include <mutex>

#include "cim/CimClientApi.h"
#include "cim/CimInstanceCache.h"
#include "cim/CimMethodFrame.h"
#include "cim/CimProperties.h"
#include "cim/CimText.h"
#include "cim/CimTrace.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::String;

namespace {

// The adapter port key of GetEthernetMac: the serial text from the first
// description that gives one, then ":" and the port number when the
// instance has one. Empty without a serial text.
String AdapterPortKey(const CIMInstance& port, std::initializer_list<const char*> descriptions) {
  String key = FirstIdentifyingInfo(port, descriptions);
  if (key.empty()) return key;
  if (HasProperty(port, "portnumber")) key.append(String(":") + PropertyText(port, "portnumber"));
  return key;
}

}  // namespace

uint32_t CimClientApi::GetPortType(const String& port, uint32_t& type) {
  return RunMethod({.place = "CimClientApi::GetPortType"}, [&](CimMethodFrame& m) {
    Array<CIMInstance> ports;
    if (EnumerateInstancesDefaultNs("CIM_LogicalPort", ports, kCimCacheReadStore) != kStatusOk) {
      m.Trace(__LINE__, "EnumerateInstances returned error");
      return kStatusCimPortEnumerationFailed;
    }
    for (const CIMInstance& instance : ports) {
      if (!PropertyHolds(instance, "DeviceID", port) || !HasProperty(instance, "CreationClassName")) continue;
      const String cls = PropertyText(instance, "CreationClassName");
      m.Tracef(__LINE__, "Got Creation ClassName as %s", Text(cls).c_str());
      if (Holds(cls, "VIVOVUZ_FCPort")) {
        type = kCimPortTypeFcoe;
        return kStatusOk;
      }
      if (Holds(cls, "VIVOVUZ_EthernetPort")) {
        // iSCSI functions and SR-IOV virtual functions have no type.
        if (EqualNoCase(GetStringProperty(&instance, "Name"), "iscsi") ||
            EqualNoCase(GetStringProperty(&instance, "Description"), "SRIOV"))
          continue;
        type = kCimPortTypeNic;
        return kStatusOk;
      }
      if (Holds(cls, "REDIVU_FCPort")) {
        type = kCimPortTypeFc;
        return kStatusOk;
      }
    }
    return kStatusError;
  });
}

namespace {

// The last identities the version was read from, and what they gave: a
// cached result never changes, so the same one gives the same answer.
struct ProviderVersionMemo {
  std::mutex lock;
  CimSharedInstances identities;
  uint32_t status = kStatusOk;
  CimProviderVersion version{};
};
ProviderVersionMemo& VersionMemo() {
  static ProviderVersionMemo memo;
  return memo;
}

}  // namespace

uint32_t CimClientApi::GetProviderVersion(CimProviderVersion& version) {
  return RunMethod({.place = "CimClientApi::GetProviderVersion", .entry = nullptr, .exceptionTrace = nullptr}, [&] {
    // Read on nearly every wrapper call: the cached identities are shared,
    // and the answer of the same identities is remembered.
    CimSharedInstances identities;
    const uint32_t status = EnumerateInstancesShared("CIM_SoftwareIdentity", identities, kCimCacheReadStore);
    if (status != kStatusOk) return status;
    ProviderVersionMemo& memo = VersionMemo();
    {
      std::lock_guard<std::mutex> guard(memo.lock);
      if (memo.identities == identities) {
        if (memo.status == kStatusOk) version = memo.version;
        return memo.status;
      }
    }
    auto remember = [&](uint32_t answer, const CimProviderVersion& read) {
      std::lock_guard<std::mutex> guard(memo.lock);
      memo.identities = identities;
      memo.status = answer;
      memo.version = read;
      return answer;
    };
    bool found = false;
    CimProviderVersion read{};
    for (const CIMInstance& identity : *identities) {
      const String id = GetStringProperty(&identity, "InstanceID");
      if (!Holds(id, "Provider")) continue;
      found = true;
      read.major = GetUint16Property(&identity, "MajorVersion");
      read.minor = GetUint16Property(&identity, "MinorVersion");
      read.revision = GetUint16Property(&identity, "RevisionNumber");
      read.build = GetUint16Property(&identity, "BuildNumber");
      // The converged-adapter provider's identity ends the search; of the
      // others the last one counts.
      read.isDovaProvider = Holds(id, "DOVA") ? 1 : 0;
      if (read.isDovaProvider) break;
    }
    if (!found) return remember(kStatusHostNotFound, read);
    version = read;
    return remember(kStatusOk, read);
  });
}

uint32_t CimClientApi::GetProviderVersionNumbers(uint16_t& major, uint16_t& minor, uint16_t& revision,
                                                 uint16_t& build) {
  CimProviderVersion version{};
  const uint32_t status = GetProviderVersion(version);
  if (status != kStatusOk) return status;
  major = version.major;
  minor = version.minor;
  revision = version.revision;
  build = version.build;
  if (version.isDovaProvider == 1) {
    // The converged-adapter provider speaks the 3.0.0 interface whatever it
    // calls itself.
    major = 3;
    minor = 0;
    revision = 0;
  }
  return kStatusOk;
}

uint32_t CimClientApi::GetAdapterSerialNo(const String& port, char* serial, size_t size) {
  const CimMethod method{.place = "CimClientApi::GetAdapterSerialNo",
                         .exceptionTrace = "Unexpected error in GetAdapterSerialNo_v2()",
                         .absorbs = true};
  return RunMethod(method, [&](CimMethodFrame& m) {
    Array<CIMInstance> ports;
    if (EnumerateInstancesDefaultNs("CIM_LogicalPort", ports, kCimCacheReadStore) != kStatusOk) {
      m.Trace(__LINE__, "EnumerateInstances returned error");
      return kStatusError;
    }
    const CIMInstance* match = FirstHolding(ports, "DeviceID", port);
    if (match == nullptr) return kStatusError;
    m.Trace(__LINE__, "Port: Match found");
    const String key = SerialKeyOf(*match);
    if (key.empty()) {
      m.Trace(__LINE__, "Could not find serial number");
      return kStatusError;
    }
    if (!CopyWhole(Text(key), serial, size)) {
      m.Tracef(__LINE__, "Serial number %s does not fit %zu bytes", Text(key).c_str(), size);
      return kStatusError;
    }
    return kStatusOk;
  });
}

uint32_t CimClientApi::GetEthernetMac(const String& port, char* mac, size_t size) {
  return RunMethod({.place = "CimClientApi::GetEthernetMac", .entry = nullptr, .exceptionTrace = nullptr},
                   [&](CimMethodFrame& m) {
    if (mac == nullptr) return kStatusError;
    Array<CIMInstance> ports;
    const uint32_t status = EnumerateInstancesDefaultNs("CIM_LogicalPort", ports, kCimCacheReadStore);
    if (status != kStatusOk) return status;
    m.Tracef(__LINE__, "Provider returned %u instances", ports.size());
    const CIMInstance* given = nullptr;
    for (const CIMInstance& instance : ports) {
      if (!HasProperty(instance, "DeviceID")) continue;
      const String id = PropertyText(instance, "DeviceID");
      m.Tracef(__LINE__, "DeviceID = %s", Text(id).c_str());
      if (Holds(id, port)) {
        given = &instance;
        break;
      }
    }
    if (given == nullptr) {
      m.Trace(__LINE__, "Invalid fc port WWN");
      return kStatusInvalidWwnShort;
    }
    const String givenKey = AdapterPortKey(*given, {kSerialAndSubAdapter, kVpdSerialNumber});
    if (givenKey.empty()) {
      m.Trace(__LINE__, "Could not find VPD:SERIAL_NUMBER property");
      return kStatusError;
    }
    for (const CIMInstance& instance : ports) {
      if (!EqualNoCase(GetStringProperty(&instance, "CreationClassName"), "VIVOVUZ_EthernetPort")) continue;
      const String key = AdapterPortKey(instance, {kSerialAndSubAdapter, kSerialNumber});
      if (key.empty()) {
        m.Trace(__LINE__, "Could not find serial number property");
        return kStatusError;
      }
      m.Tracef(__LINE__, "strFCSerialNumber = %s, strEthSerialNumber = %s", Text(givenKey).c_str(), Text(key).c_str());
      if (!String::equalNoCase(key, givenKey) || EqualNoCase(GetStringProperty(&instance, "Name"), "iscsi")) continue;
      m.Trace(__LINE__, "Found ethernet instance");
      if (!HasProperty(instance, "DeviceID")) continue;
      const std::string address = Text(PropertyText(instance, "DeviceID"));
      if (!CopyWhole(address, mac, size)) {
        m.Tracef(__LINE__, "NIC address %s does not fit %zu bytes", address.c_str(), size);
        return kStatusError;
      }
      m.Trace(__LINE__, "Exit");
      return kStatusOk;
    }
    m.Trace(__LINE__, "Exit");
    return kStatusError;
  });
}

}  // namespace cim
