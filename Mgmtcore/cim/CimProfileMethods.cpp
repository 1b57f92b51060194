// A converged adapter's profiles and port configurations (current, pending,
// available), a configuration written back, the factory defaults and the
// number of PCI functions.
#include <algorithm>
#include <string>

#include "cim/CimClientApi.h"
#include "cim/CimConvergedRecords.h"
#include "cim/CimFieldLookup.h"
#include "cim/CimMatch.h"
#include "cim/CimMethodFrame.h"
#include "cim/CimProperties.h"
#include "cim/CimText.h"
#include "plat/bytes.h"
#include "plat/text.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::CIMValue;
using kvtcim::String;

namespace {

constexpr const char* kConfigurationService = "VIVOVUZ_AdapterConfigurationService";
constexpr const char* kConfigData = "VIVOVUZ_PortConfigData";
constexpr size_t kSerialBytes = 64;
// The largest function count MaxFunctionCount (uint8) holds.
constexpr int32_t kMaxFunctionCountByte = 255;

// The port's adapter serial key: 1 when there is none.
uint32_t SerialOf(CimClientApi& s, const CimMethodFrame& m, const String& port, std::string& serial) {
  char key[kSerialBytes] = {};
  if (s.GetAdapterSerialNo(port, key, sizeof key) != kStatusOk) {
    m.Trace(__LINE__, "Unable to fetch serial number");
    return kStatusError;
  }
  serial = key;
  return kStatusOk;
}

// The adapter's instance of a class whose InstanceID is 'idFormat' (one
// "%s") with the serial key, the key as a whole field.
uint32_t AdapterData(CimClientApi& s, const char* cls, const char* idFormat, const std::string& serial,
                     CIMInstance& out) {
  return GetCimInstanceByField(s, cls, "InstanceID", String(plat::format(idFormat, serial.c_str())), out);
}

const char* ProtocolName(int32_t code) {
  switch (code) {
    case 1: return "NIC";
    case 2: return "ISCSI";
    case 3: return "FCOE";
    case 4: return "NIC+ROCE";
    default: return "NONE";
  }
}

}  // namespace

Array<String> PortFunctionListToProtocolNames(const void* functionList, const Array<String>* current) {
  using namespace portconfig;
  Array<String> names;
  const uint32_t count = std::min(plat::LoadU32(functionList, kFunctionCount), kMaxFunctions);
  for (uint32_t i = 0; i < count; ++i) {
    const auto code = static_cast<int32_t>(plat::LoadU32(functionList, kFunctions + i * kFunctionBytes));
    if (code == -1)
      names.append(current && i < current->size() ? (*current)[i] : String(ProtocolName(0)));
    else
      names.append(String(ProtocolName(code)));
  }
  return names;
}

uint32_t CimClientApi::GetProfilesInstance(const String& port, CIMInstance& out) {
  const CimMethod method{.place = "CimClientApi::GetProfilesInstance",
                         .entry = nullptr,
                         .exceptionTrace = "Error reading VIVOVUZ_PIDData",
                         .absorbs = true};
  return RunMethod(method, [&](CimMethodFrame& m) {
    std::string serial;
    const uint32_t status = SerialOf(*this, m, port, serial);
    if (status != kStatusOk) return status;
    return AdapterData(*this, "VIVOVUZ_PIDData", "KVT:PID:%s", serial, out);
  });
}

uint32_t CimClientApi::GetAdapterConfig(const String& port, CIMInstance& out, const char* which) {
  const CimMethod method{.place = "CimClientApi::GetAdapterConfig",
                         .entry = nullptr,
                         .exceptionTrace = "Error reading VIVOVUZ_PortConfigData",
                         .absorbs = true};
  return RunMethod(method, [&](CimMethodFrame& m) {
    std::string serial;
    const uint32_t status = SerialOf(*this, m, port, serial);
    if (status != kStatusOk) return status;
    const std::string kind = which ? which : "";
    const char* id = kind == "Pending"     ? "KVT:Pending Configuration:%s"
                     : kind == "Available" ? "KVT:Available Configuration:%s"
                                           : "KVT:Current Configuration:%s";
    return AdapterData(*this, kConfigData, id, serial, out);
  });
}

uint32_t CimClientApi::SetAdapterConfig(const String& port, const void* config) {
  const CimMethod method{.place = "CimClientApi::SetAdapterConfig",
                         .entry = nullptr,
                         .exceptionTrace = "Error setting AdapterConfiguration",
                         .absorbs = true};
  return RunMethod(method, [&] {
    using namespace portconfig;
    CIMInstance current;
    if (GetAdapterConfig(port, current, "Active") != kStatusOk) return kStatusError;
    const auto* record = static_cast<const uint8_t*>(config);
    // -1 leaves a setting as it is: the profile, the multichannel type, a
    // function's protocol (its element keeps the current name).
    const auto profileId = static_cast<int32_t>(plat::LoadU32(record, kProfileId));
    if (profileId != -1) SetProperty(current, "PID", CIMValue(kvtcim::Uint8(profileId & 0xFF)));
    const uint8_t* port0 = record + kPorts;
    const auto mcType = static_cast<int32_t>(plat::LoadU32(port0, kMcType));
    if (mcType != -1) SetProperty(current, "MCType", CIMValue(kvtcim::Uint8(mcType & 0xFF)));
    const uint32_t flags = plat::LoadU32(port0, kFunctionList + kFunctions + kFunctionFlags);
    SetProperty(current, "SRIOV", CIMValue(kvtcim::Boolean((flags & kSriovFlag) != 0)));
    const uint32_t ports = GetUint8Property(&current, "MaxPorts") > 2 ? 4 : 2;
    for (uint32_t i = 0; i < ports; ++i) {
      const char* name = kConfigPort[i];
      Array<String> names;
      const bool known = GetStringArrayProperty(&current, name, names) == kStatusOk;
      SetProperty(current, name,
                  CIMValue(PortFunctionListToProtocolNames(record + kPorts + i * kPortBytes + kFunctionList,
                                                           known ? &names : nullptr)));
    }
    return CIMModifyInstance(current, kCimCacheInvalidate);
  });
}

uint32_t CimClientApi::SetAdapterConfigDefaults(const String& port) {
  const CimMethod method{.place = "CimClientApi::SetAdapterConfigDefaults",
                         .entry = nullptr,
                         .exceptionTrace = "Error reading CIM_Chip",
                         .absorbs = true};
  return RunMethod(method, [&](CimMethodFrame& m) {
    std::string serial;
    uint32_t status = SerialOf(*this, m, port, serial);
    if (status != kStatusOk) return status;
    m.Trace(__LINE__, "Enumerating CIM_Service");
    CIMInstance service;
    status = FirstInstanceOf(kConfigurationService, service);
    if (status == kStatusCimNoInstance) return kStatusError;
    if (status != kStatusOk) return status;
    Array<CIMInstance> chips;
    status = EnumerateInstancesDefaultNs("CIM_Chip", chips, kCimCacheReadStore);
    if (m.Failed(status, __LINE__, "CIM_Chip Enumeration failed")) return status;
    // The adapter's own chip: its serial as a whole field of the tag.
    for (const CIMInstance& chip : chips) {
      if (!HasWholeField(GetStringProperty(&chip, "Tag"), String(serial))) continue;
      CimProviderCall call(service.getPath(), "FactoryDefaults");
      call.Target(chip.getPath()).Timeout(CurrentTimeout()).Flags(kCimCacheInvalidate);
      CimProviderReply reply;
      status = InvokeProviderMethod(call, reply);
      if (m.Failed(status, __LINE__, "Invokemethod failed")) return status;
      return reply.Status(kStatusOk);
    }
    m.Trace(__LINE__, "Could not find the adapter's chip");
    return kStatusCimNoInstance;
  });
}

uint32_t CimClientApi::SetAriFuncs(const String& port, int32_t count) {
  const CimMethod method{.place = "CimClientApi::SetAriFuncs",
                         .entry = nullptr,
                         .exceptionTrace = "Error setting ARI Funcs",
                         .absorbs = true};
  return RunMethod(method, [&](CimMethodFrame& m) {
    CIMInstance current;
    const uint32_t status = GetAdapterConfig(port, current, "Active");
    if (status != kStatusOk) return status;
    // The provider judges the count. Only a count its byte cannot hold is
    // refused (300 would silently become 44); -1, the default request, goes
    // as the byte's all ones.
    if (count < -1 || count > kMaxFunctionCountByte) {
      m.Tracef(__LINE__, "Function count %d does not fit the provider's byte", count);
      return kStatusInvalidArgument;
    }
    SetProperty(current, "ChangeableType", CIMValue(kvtcim::Uint16(1)));
    SetProperty(current, "MaxFunctionCount", CIMValue(kvtcim::Uint8(static_cast<uint8_t>(count))));
    return CIMModifyInstance(current, kCimCacheInvalidate);
  });
}

}  // namespace cim
