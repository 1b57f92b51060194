// Who the CIM host is and which software serves its adapters: the host
// name, the hypervisor's version text, the system attributes, the driver
// type and the provider's software identity.
#include <cstdlib>

#include "cim/CimClientApi.h"
#include "cim/CimMethodFrame.h"
#include "cim/CimProperties.h"
#include "cim/CimText.h"
#include "cim/CimTrace.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::CIMProperty;
using kvtcim::CIMValue;
using kvtcim::String;

namespace {

// Namespace of the hypervisor identity and computer system queries here. The CIM_SoftwareIdentity
// queries go through EnumerateInstancesDefaultNs instead.
constexpr const char* kHypervisorNs = "root/cimv2";
constexpr const char* kHypervisorIdentityClass = "VMWARE_HypervisorSoftwareIdentity";
constexpr const char* kComputerSystemClass = "OMC_UnitaryComputersystem";
// On this hypervisor every driver type but these three reads as 7.
constexpr const char* kHypervisorMarker = "VMware";
constexpr uint32_t kDriverTypeDefault = 7;
constexpr const char* kDriverTypeKey = "KORVAT:GNFC_DRIVER_TYPE";
constexpr size_t kHostNameBytes = 256;

// The string array a property holds (a client exception for another type).
Array<String> StringsOf(const CIMInstance& instance, const char* name) {
  Array<String> out;
  instance.getProperty(instance.findProperty(name)).getValue().get(out);
  return out;
}

// A decimal text as a C program reads it: leading blanks and a sign, then
// digits up to the first other character; 0 when no digit comes first.
// Out-of-range values stop at the 32-bit bounds.
int32_t SignedDecimal(const String& text) {
  // strtoll itself stops at the 64-bit bounds, so even a text too long for 64 bits reaches the two
  // checks below. "3000000000" becomes 2147483647, and "-1" stays -1.
  const std::string s = Text(text);
  const long long v = std::strtoll(s.c_str(), nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The two system-attribute methods share one body, so whatever differs in their trace output is
// passed in here.
struct SystemAttributeTraces {
  const char* providerVersion;
  const char* osVersion;  // null: none
  bool exit;
};

}  // namespace

// Takes the version text from the first hypervisor identity. An identity without InstanceID still
// gives success and leaves the caller's text as it was, so a caller that needs a default must set
// it beforehand.
uint32_t CimClientApi::GetOSVersion(String& version) {
  static constexpr const char* kPlace = "CimClientApi::GetOSVersion";
  CimDebugTrace(kPlace, __LINE__, "Init");
  // The catch blocks return this value: an exception during the enumeration gives an error, while
  // one thrown later, as when InstanceID is read, gives success with the text possibly unset.
  uint32_t status = kStatusError;  // 0 once the enumeration completed
  try {
    Array<CIMInstance> identities;
    const uint32_t listed = EnumerateInstances(kHypervisorIdentityClass, identities, kHypervisorNs, kCimCacheReadStore);
    if (listed != kStatusOk) {
      CimDebugTrace(kPlace, __LINE__, "EnumerateInstances returned error.");
      return listed;
    }
    status = kStatusOk;
    // An empty list is an error of its own, although status already says success by now.
    if (identities.size() == 0) return kStatusError;
    if (HasProperty(identities[0], "InstanceID")) version = PropertyText(identities[0], "InstanceID");
    CimDebugTrace(kPlace, __LINE__, "Exit");
    return kStatusOk;
  } catch (const kvtcim::Exception& e) {
    CimDebugTracef(kPlace, __LINE__, "Exception for '%s': %s '%u' as '%s'", Text(Host()).c_str(),
                   Text(e.getMessage()).c_str(), Port(), Text(User()).c_str());
    TraceException(e, TraceContext(), kPlace);
    return status;
  } catch (...) {
    CimDebugTrace(kPlace, __LINE__, "Exception");
    TraceCimException(kvtcim::CIMException(kvtcim::CIM_ERR_FAILED), TraceContext(), kPlace);
    return status;
  }
}

uint32_t CimClientApi::GetRemoteCimServerHostName(char* name, size_t size) {
  return RunMethod({.place = "CimClientApi::GetRemoteCimServerHostName", .entry = nullptr}, [&](CimMethodFrame& m) {
    if (name == nullptr || size == 0) return kStatusError;
    // The placeholder goes in before the first CIM call, so a failed enumeration, an empty list or
    // a system without ElementName leaves readable text in the buffer.
    CopyCut("Unknown", name, size);
    Array<CIMInstance> systems;
    const uint32_t status = EnumerateInstances(kComputerSystemClass, systems, kHypervisorNs, kCimCacheReadStore);
    if (status != kStatusOk) return status;
    if (systems.size() == 0) return kStatusHostNotFound;
    if (HasProperty(systems[0], "ElementName")) {
      m.Trace(__LINE__, "AAdding system Name");
      CopyCut(Text(PropertyText(systems[0], "ElementName")), name, size);
    }
    m.Trace(__LINE__, "Exit");
    return kStatusOk;
  });
}

namespace {

// The body both system-attribute methods share; they differ in traces.
uint32_t AppendSystemAttributes(CimClientApi& s, CimMethodFrame& m, Array<CIMProperty>& attributes,
                                const SystemAttributeTraces& traces) {
  char host[kHostNameBytes] = {};
  // The precise failure code is dropped here: the caller sees host not found, with nothing
  // appended yet.
  if (s.GetRemoteCimServerHostName(host, sizeof host) != kStatusOk) return kStatusHostNotFound;
  attributes.append(CIMProperty("SystemName", CIMValue(String(host))));
  Array<CIMInstance> identities;
  const uint32_t status = s.EnumerateInstancesDefaultNs("CIM_SoftwareIdentity", identities, kCimCacheReadStore);
  if (status != kStatusOk) return status;
  // Points into the identities array, so that array must stay alive and unchanged until the
  // version has been read.
  const CIMInstance* provider = nullptr;
  for (const CIMInstance& identity : identities)
    if (Holds(PropertyText(identity, "InstanceID"), "Provider")) {
      provider = &identity;
      break;
    }
  // SystemName has already been appended here, and stays in the caller's array although the method
  // fails.
  if (provider == nullptr) return kStatusHostNotFound;
  if (HasProperty(*provider, "VersionString")) {
    m.Trace(__LINE__, traces.providerVersion);
    // The property is appended under its own name, VersionString, which CimGetServerAttributes
    // looks for when it fills its record.
    attributes.append(provider->getProperty(provider->findProperty("VersionString")));
  }
  String os;
  // An unknown OS version does not fail the method: the attribute is still appended, with the "not
  // available" text.
  if (s.GetOSVersion(os) != kStatusOk) os = String(kCimNotAvailable);
  if (traces.osVersion) m.Trace(__LINE__, traces.osVersion);
  attributes.append(CIMProperty("OSVersion", CIMValue(os)));
  if (traces.exit) m.Trace(__LINE__, "Exit");
  return kStatusOk;
}

}  // namespace

uint32_t CimClientApi::GetSystemAttributes(Array<CIMProperty>& attributes) {
  return RunMethod({.place = "CimClientApi::GetSystemAttributes"}, [&](CimMethodFrame& m) {
    return AppendSystemAttributes(*this, m, attributes, {"Adding provider version", "Adding DOVA OS information", false});
  });
}

uint32_t CimClientApi::GetNicSystemAttributes(Array<CIMProperty>& attributes) {
  return RunMethod({.place = "CimClientApi::GetNicSystemAttributes", .entry = nullptr}, [&](CimMethodFrame& m) {
    return AppendSystemAttributes(*this, m, attributes, {"Adding Provider Version", nullptr, true});
  });
}

uint32_t CimClientApi::GetDriverType(uint32_t& type) {
  // Set before the method frame runs, so early failures leave 0xFFFFFFFF. It also remains, with a
  // success status, when no driver identity is found and the host is not the hypervisor.
  type = 0xFFFFFFFFu;
  const CimMethod method{
      .place = "CimClientApi::GetDriverType", .timeoutGives303 = true, .timeoutTrace = "TimeoutException"};
  return RunMethod(method, [&](CimMethodFrame& m) {
    Array<CIMInstance> identities;
    const uint32_t status = EnumerateInstancesDefaultNs("CIM_SoftwareIdentity", identities, kCimCacheReadStore);
    if (status != kStatusOk) return status;
    String os;
    GetOSVersion(os);  // a failure leaves the text empty
    m.Tracef(__LINE__, "OS : %s", Text(os).c_str());
    // Every driver identity sets the type: the last one decides.
    for (const CIMInstance& identity : identities) {
      const String id = PropertyText(identity, "InstanceID");
      if (!Holds(id, "HBA: Driver") && !Holds(id, "FCoE: Driver")) continue;
      m.Trace(__LINE__, "Got Driver");
      bool selected = false;
      // The two arrays are parallel: the value for the key at index i stands at index i of the
      // other array. Without both of them the identity counts as having no driver type.
      if (HasProperty(identity, "IdentityInfoType") && HasProperty(identity, "IdentityInfoValue")) {
        const Array<String> keys = StringsOf(identity, "IdentityInfoType");
        for (kvtcim::Uint32 i = 0; i < keys.size() && !selected; ++i) {
          if (!EqualNoCase(keys[i], kDriverTypeKey)) continue;
          const Array<String> values = StringsOf(identity, "IdentityInfoValue");
          // A key without a matching value reads as -1, stored as 0xFFFFFFFF. It still counts as
          // selected, so the default below is not applied.
          type = static_cast<uint32_t>(SignedDecimal(i < values.size() ? values[i] : String("-1")));
          m.Tracef(__LINE__, "Got DriverType as %d", static_cast<int>(type));
          selected = true;
        }
      }
      if (!selected) type = kDriverTypeDefault;
    }
    // Runs after the loop, so it also turns an unset 0xFFFFFFFF into 7. On the hypervisor a type
    // of 8 stays 8, while 5 becomes 7. If GetOSVersion gave no text, the marker is not found and
    // the type stands.
    if (Holds(os, kHypervisorMarker) && type != 7 && type != 8 && type != 13) type = kDriverTypeDefault;
    m.Trace(__LINE__, "Exit");
    return kStatusOk;
  });
}

// Without a DOVA identity the last HBA provider identity is kept, because that match does not end
// the loop. When neither is found, the caller's instance is unchanged and the status is still
// success, so callers must cope with an instance that was not filled.
uint32_t CimClientApi::GetAllVersions(CIMInstance& identity) {
  return RunMethod({.place = "CimClientApi::GetAllVersions"}, [&](CimMethodFrame& m) {
    Array<CIMInstance> identities;
    const uint32_t status = EnumerateInstancesDefaultNs("CIM_SoftwareIdentity", identities, kCimCacheReadStore);
    if (status != kStatusOk) {
      m.Trace(__LINE__, "CIM_SOFTWARE_INDENTITY Enumeration failed. Exiting with error.");
      return status;
    }
    // The converged-adapter provider's identity wins wherever it stands.
    for (const CIMInstance& candidate : identities) {
      const String id = PropertyText(candidate, "InstanceID");
      if (Holds(id, "Korvat CMPI DOVA Provider")) {
        identity = candidate;
        break;
      }
      if (Holds(id, "Korvat CMPI HBA Provider")) identity = candidate;
    }
    return kStatusOk;
  });
}

}  // namespace cim
