// Channel management of a converged adapter: its type and state for the
// adapter and the channels of one port, on a current provider (its channel
// service and setting data) or an older one (UMC only, kept on the logical
// ports of the port's functions).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

#include "cim/CimClientApi.h"
#include "cim/CimConvergedRecords.h"
#include "cim/CimMatch.h"
#include "cim/CimMethodFrame.h"
#include "cim/CimProperties.h"
#include "cim/CimText.h"
#include "cim/CimTrace.h"
#include "plat/bytes.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::CIMValue;
using kvtcim::String;
using kvtcim::Uint16;
using kvtcim::Uint8;

namespace {

constexpr const char* kSettingData = "VIVOVUZ_ChannelSettingData";
constexpr uint32_t kCmTimeoutMs = 40000, kUmcTimeoutMs = 20000;
// What a port accepts in UMC mode: link states, LPVIDs and bandwidths.
constexpr uint32_t kUmcUpdateMask = 13;
constexpr uint32_t kMacChars = 12;
// The update mask bits in the order a set takes them.
constexpr uint32_t kLinkStates = 0x1, kLpvids = 0x4, kInnerLpvids = 0x20, kBandwidths = 0x8, kChannelTypes = 0x10;

struct TypeText {
  const char* provider;  // as the provider writes it (a prefix)
  uint32_t number;
};
// In the order the texts are tried: "JXFLEXQBG" before "JXFLEX".
constexpr TypeText kProviderTypes[] = {{"VNIC1", 2}, {"VNIC2", 3},     {"UMC", 1},    {"UFP", 4},
                                       {"NPAR", 5},  {"JXUMC", 7},     {"JXFLEXQBG", 8}, {"JXFLEX", 6}};
// What SetCMMode takes for the settable types 0-5.
constexpr const char* kSettableTypes[] = {"NONE", "UMC", "vNIC1", "vNIC2", "UFP", "NPAR"};

uint32_t TypeBit(uint32_t type) {
  switch (type) {
    case 1: return 0x1;
    case 2: return 0x2;
    case 3: return 0x4;
    case 4: return 0x8;
    case 5: return 0x10;
    case 7: return 0x20;
    default: return 0;
  }
}

// A type property: its text converted, or (no text) its uint8 value.
uint32_t MgmtTypeOf(const CIMInstance& data, const char* name) {
  const String text = GetStringProperty(&data, name);
  if (Text(text) == kCimNotAvailable) return GetUint8Property(&data, name);
  uint32_t type = 0;
  ConvertStrToMgmtType(type, Text(text).c_str());
  return type;
}

uint32_t AvailableTypes(const CIMInstance& data) {
  uint32_t mask = 0;
  Array<String> texts;
  const uint32_t status = GetStringArrayProperty(&data, "AvailableMgmtTypes", texts);
  if (status == kStatusOk) {
    for (const String& t : texts) {
      uint32_t type = 0;
      ConvertStrToMgmtType(type, Text(t).c_str());
      mask |= TypeBit(type);
    }
  } else if (status == kStatusCimTypeMismatch) {
    Array<Uint8> numbers;
    if (GetUint8ArrayProperty(&data, "AvailableMgmtTypes", numbers) == kStatusOk)
      for (Uint8 n : numbers) mask |= TypeBit(n);
  }
  return mask;
}

// The service a set calls, the instance it names and its wait.
struct ChannelTarget {
  bool cm = false;
  Array<CIMInstance> services;  // the first one is called
  CIMInstance target;
  uint32_t timeoutMs = kUmcTimeoutMs;
};

// The mode and service: 0, or 1 without either service.
uint32_t ChannelServiceOf(CimClientApi& s, const CimMethodFrame& m, ChannelTarget& t) {
  if (s.EnumerateInstancesDefaultNs("VIVOVUZ_ChannelMgmtService", t.services, kCimCacheReadStore) == kStatusOk) {
    t.cm = true;
    t.timeoutMs = kCmTimeoutMs;
    return kStatusOk;
  }
  if (s.EnumerateInstancesDefaultNs("CIM_SoftwareInstallationService", t.services, kCimCacheReadStore) != kStatusOk ||
      t.services.size() == 0) {
    m.Trace(__LINE__, "Error retrieving SoftwareInstallationService");
    return kStatusError;
  }
  return kStatusOk;
}

uint32_t ChannelTargetOf(CimClientApi& s, const String& port, ChannelTarget& t) {
  return t.cm ? s.GetCimInstanceByProperty(kSettingData, "InstanceID", Text(port).c_str(), t.target, kCimCacheReadStore)
              : s.GetCimInstanceByProperty("CIM_LogicalPort", "DeviceID", Text(port).c_str(), t.target,
                                           kCimCacheReadStore);
}

// The call on the first service (none: the method's failure, 1).
CimProviderCall ChannelCall(const ChannelTarget& t, const char* method) {
  if (t.services.size() == 0) throw std::runtime_error("no channel service instance");
  CimProviderCall call(t.services[0].getPath(), method);
  call.Target(t.target.getPath()).Timeout(t.timeoutMs).Flags(kCimCacheInvalidate);
  return call;
}

// A channel entry of the port record.
uint8_t* ChannelAt(void* info, uint32_t i) {
  return static_cast<uint8_t*>(info) + channel::kChannels + i * channel::kChannelBytes;
}
const uint8_t* ChannelAt(const void* info, uint32_t i) {
  return static_cast<const uint8_t*>(info) + channel::kChannels + i * channel::kChannelBytes;
}

// At most 12 digits of an address text into the entry's 6 MAC bytes.
void StoreMac(uint8_t* entry, const std::string& digits) {
  std::memset(entry + channel::kMac, 0, 6);
  const std::string cut = digits.substr(0, kMacChars);
  ConvertStrToMAC(cut.c_str(), static_cast<uint32_t>(cut.size()), entry + channel::kMac);
}

void StoreName(uint8_t* entry, const String& name) {
  CopyCut(Text(name), reinterpret_cast<char*>(entry + channel::kName), channel::kNameBytes);
}

}  // namespace

void ConvertStrToMgmtType(uint32_t& type, const char* text) {
  type = 0;
  if (text == nullptr) return;
  for (const TypeText& t : kProviderTypes)
    if (std::strncmp(text, t.provider, std::strlen(t.provider)) == 0) {
      type = t.number;
      return;
    }
}

uint32_t CimClientApi::GetChannelMgmtCNAInfo(const String& port, void* info) {
  using namespace channel;
  CIMInstance data;
  uint32_t status = GetCimInstanceByProperty(kSettingData, "InstanceID", Text(port).c_str(), data, kCimCacheReadStore);
  if (status == kStatusOk) {
    plat::StoreU32(info, kConfiguredType, MgmtTypeOf(data, "ConfiguredMgmtType"));
    plat::StoreU32(info, kConfiguredState, GetUint8Property(&data, "ConfiguredState"));
    plat::StoreU32(info, kCurrentState, GetUint8Property(&data, "CurrentState"));
    plat::StoreU32(info, kAvailable, plat::LoadU32(info, kAvailable) | AvailableTypes(data));
    plat::StoreU32(info, kCurrentType, MgmtTypeOf(data, "ManagementType"));
    return kStatusOk;
  }
  if (status == kStatusCimInvalidClass) {
    // An older provider: UMC only, its state on the port's logical port.
    CIMInstance logical;
    status = GetCimInstanceByProperty("CIM_LogicalPort", "DeviceID", Text(port).c_str(), logical, kCimCacheReadStore);
    if (status == kStatusOk) {
      plat::StoreU32(info, kCurrentType, 1);
      plat::StoreU32(info, kCurrentState, GetUint8Property(&logical, "UMCState"));
      plat::StoreU32(info, kConfiguredState, GetUint8Property(&logical, "UMCConfiguredState"));
    }
    return status;
  }
  if (status == kStatusCimNotFound) return kStatusHardwareOrFirmwareNotSupported;
  return status;
}

uint32_t CimClientApi::SetChannelMgmtCNAInfo(const String& port, const void* info) {
  const CimMethod method{.place = "CimClientApi::SetChannelMgmtCNAInfo",
                         .entry = nullptr,
                         .exceptionTrace = "Unexpected error while setting UMC State",
                         .absorbs = true};
  return RunMethod(method, [&](CimMethodFrame& m) {
    ChannelTarget t;
    uint32_t status = ChannelServiceOf(*this, m, t);
    if (status != kStatusOk) return status;
    const uint32_t configuredType = plat::LoadU32(info, channel::kConfiguredType);
    if (t.cm && configuredType >= std::size(kSettableTypes)) {
      m.Tracef(__LINE__, "Type %u cannot be configured", configuredType);
      return kStatusInvalidArgument;
    }
    status = ChannelTargetOf(*this, port, t);
    if (status != kStatusOk) {
      if (t.cm) m.Trace(__LINE__, "Unable to get VIVOVUZ_ChannelSettingData instance");
      return status;
    }
    if (!t.cm) {
      CimProviderCall call = ChannelCall(t, "SetUMCState");
      call.With("EnableState", CIMValue(kvtcim::Boolean(plat::LoadU32(info, channel::kConfiguredState) != 0)));
      return CallProviderMethod(call);
    }
    // The provider takes the type as it publishes it: a number or a text.
    bool numeric = false;
    if (HasProperty(t.target, "ManagementType")) {
      const CIMValue v = t.target.getProperty(t.target.findProperty("ManagementType")).getValue();
      numeric = !v.isArray() && v.getType() == kvtcim::CIMTYPE_UINT8;
    }
    CimProviderCall call = ChannelCall(t, "SetCMMode");
    call.With("CMMode", numeric ? CIMValue(Uint8(configuredType)) : CIMValue(kSettableTypes[configuredType]));
    return CallProviderMethod(call);
  });
}

uint32_t GetCMPortInfo(const CIMInstance& port, const Array<CIMInstance>& settings, void* info) {
  static constexpr const char* kPlace = "GetCMPortInfo";
  using namespace channel;
  try {
    const uint16_t portNumber = GetUint16Property(&port, "PortNumber");
    String serial;
    GetOtherIdentifyingInfo(&port, kSerialAndSubAdapter, serial);
    // Without a serial every adapter's channels would be the port's.
    if (serial.empty()) {
      CimDebugTrace(kPlace, __LINE__, "No serial number");
      return kStatusError;
    }
    uint32_t count = 0;
    for (const CIMInstance& data : settings) {
      const String id = GetStringProperty(&data, "InstanceID");
      const uint16_t number = GetUint16Property(&data, "PortNumber");
      CimDebugTracef(kPlace, __LINE__, "Comparing %s and %s, %d and %d", Text(id).c_str(), Text(serial).c_str(), number,
                     portNumber);
      if (!HasWholeField(id, serial) || number != portNumber) continue;
      if (count == kMaxChannels) break;
      uint8_t* entry = ChannelAt(info, count++);
      plat::StoreU32(entry, kFunction, GetUint8Property(&data, "FunctionNumber"));
      StoreMac(entry, Text(GetStringProperty(&data, "ElementName")));
      plat::StoreU32(entry, kMaxBandwidth, GetUint16Property(&data, "MaxBandwidth"));
      plat::StoreU32(entry, kMinBandwidth, GetUint16Property(&data, "MinBandwidth"));
      const uint8_t type = GetUint8Property(&data, "ChannelType");
      plat::StoreU32(entry, kType, type);
      plat::StoreU32(entry, kState, GetUint8Property(&data, "ChannelState"));
      if (type == 1) plat::StoreU32(entry, kLpvid, GetUint16Property(&data, "LPVId"));
      StoreName(entry, GetStringProperty(&data, "VNICName"));
      plat::StoreU32(info, kUpdateMask, GetUint8Property(&data, "UpdateMask"));
    }
    plat::StoreU32(info, kChannelCount, count);
    return kStatusOk;
  } catch (...) {
    CimDebugTrace(kPlace, __LINE__, "Unhandled exception while extracting CM Info");
    return kStatusError;
  }
}

uint32_t CimClientApi::GetChannelMgmtPortInfo(const String& port, void* info) {
  const CimMethod method{.place = "CimClientApi::GetChannelMgmtPortInfo",
                         .entry = nullptr,
                         .exceptionTrace = "Unhandled exception while executing GetChannelMgmtPortInfo()",
                         .absorbs = true};
  return RunMethod(method, [&](CimMethodFrame& m) {
    using namespace channel;
    m.Tracef(__LINE__, "Enumerating %s", "CIM_LogicalPort");
    Array<CIMInstance> ports;
    if (EnumerateInstancesDefaultNs("CIM_LogicalPort", ports, kCimCacheReadStore) != kStatusOk) {
      m.Trace(__LINE__, "EnumerateInstances returned error");
      return kStatusError;
    }
    const CIMInstance* self = FirstHolding(ports, "DeviceID", port);
    uint16_t portNumber = 0xFFFF;
    String serial;
    if (self) {
      m.Tracef(__LINE__, "Found instance with 'DeviceID' as '%s'", Text(PropertyText(*self, "DeviceID")).c_str());
      portNumber = GetUint16Property(self, "PortNumber");
      GetOtherIdentifyingInfo(self, kSerialAndSubAdapter, serial);
    }
    Array<CIMInstance> settings;
    const uint32_t status = EnumerateInstancesDefaultNs(kSettingData, settings, kCimCacheReadStore);
    if (status == kStatusOk) {
      m.Tracef(__LINE__, "Enumeration returned %u instances", settings.size());
      if (!self) throw std::runtime_error("no such port");
      return GetCMPortInfo(*self, settings, info);
    }
    if (status != kStatusCimInvalidClass) {
      m.Trace(__LINE__, "EnumerateInstances returned error");
      return status;
    }
    // UMC mode: the port's functions are the logical ports of its serial
    // and port number.
    if (serial.empty()) {
      m.Trace(__LINE__, "No serial number");
      return kStatusError;
    }
    uint32_t count = 0;
    for (const CIMInstance& function : ports) {
      if (GetUint16Property(&function, "PortNumber") != portNumber) continue;
      String functionSerial;
      GetOtherIdentifyingInfo(&function, kSerialAndSubAdapter, functionSerial);
      m.Tracef(__LINE__, "Compairing serial: %s to %s", Text(functionSerial).c_str(), Text(serial).c_str());
      if (!HasWholeField(functionSerial, serial)) continue;
      m.Tracef(__LINE__, "Found instance with 'PortNo' as '%d' and 'Serial' as '%s'", portNumber,
               Text(functionSerial).c_str());
      const uint8_t number = GetUint8Property(&function, "UMCFunctionNumber");
      if (number == 255 || count == kMaxChannels) continue;
      uint8_t* entry = ChannelAt(info, count++);
      plat::StoreU32(entry, kFunction, number);
      plat::StoreU32(entry, kMaxBandwidth, GetUint16Property(&function, "UMCMaxBandwidth"));
      plat::StoreU32(entry, kMinBandwidth, GetUint16Property(&function, "UMCMinBandwidth"));
      plat::StoreU32(entry, kState, GetUint8Property(&function, "UMCChannelState"));
      plat::StoreU32(entry, kLpvid, GetUint16Property(&function, "LPVId"));
      plat::StoreU32(entry, kInnerLpvid, GetUint16Property(&function, "InnerLPVId"));
      const String address = GetStringProperty(&function, "PermanentAddress");
      std::string digits(address.size() + 1, '\0');
      NormalizeCimString(address, digits.data(), digits.size());
      StoreMac(entry, digits.c_str());
      const String cls = GetStringProperty(&function, "CreationClassName");
      if (Holds(cls, "VIVOVUZ_FCPort"))
        plat::StoreU32(entry, kType, 2);
      else if (Holds(cls, "VIVOVUZ_EthernetPort"))
        plat::StoreU32(entry, kType, Holds(GetStringProperty(&function, "Name"), "iscsi") ? 4 : 1);
    }
    plat::StoreU32(info, kChannelCount, count);
    plat::StoreU32(info, kUpdateMask, kUmcUpdateMask);
    return kStatusOk;
  });
}

uint32_t CimClientApi::SetChannelMgmtPortInfo(const String& port, const void* info) {
  const CimMethod method{.place = "CimClientApi::SetChannelMgmtPortInfo",
                         .entry = nullptr,
                         .exceptionTrace = "Unexpected error while setting UMC Port Info",
                         .absorbs = true};
  return RunMethod(method, [&](CimMethodFrame& m) {
    using namespace channel;
    ChannelTarget t;
    uint32_t status = ChannelServiceOf(*this, m, t);
    if (status == kStatusOk) status = ChannelTargetOf(*this, port, t);
    if (status != kStatusOk) return status;
    const uint32_t mask = plat::LoadU32(info, kUpdateMask);
    const uint32_t count = std::min(plat::LoadU32(info, kChannelCount), kMaxChannels);
    auto field = [&](uint32_t i, size_t at) { return plat::LoadU32(ChannelAt(info, i), at); };
    // A field of every channel (of those with a type, when 'typed').
    auto list16 = [&](size_t at, bool typed) {
      Array<Uint16> values;
      for (uint32_t i = 0; i < count; ++i)
        if (!typed || field(i, kType) != 0) values.append(static_cast<Uint16>(field(i, at)));
      return CIMValue(values);
    };
    std::optional<CimProviderCall> call;
    if (mask & kLinkStates) {
      // The link states are UMC's alone.
      if (t.cm) return kStatusOk;
      Array<Uint8> states;
      for (uint32_t i = 0; i < count; ++i) states.append(static_cast<Uint8>(field(i, kState)));
      call = ChannelCall(t, "SetUMCLinkStates");
      call->With("EnableStates", CIMValue(states));
    } else if (mask & kLpvids) {
      call = ChannelCall(t, t.cm ? "SetCMLPVIDs" : "SetUMCLPVIDs");
      call->With("LPVIDValues", list16(kLpvid, true));
    } else if (mask & kInnerLpvids) {
      call = ChannelCall(t, "SetCMLPVIDs");
      call->With("LPVIDValues", list16(kInnerLpvid, false));
    } else if (mask & kBandwidths) {
      call = ChannelCall(t, t.cm ? "SetCMBandwidths" : "SetUMCBandwidths");
      call->With("MinBWValues", list16(kMinBandwidth, true)).With("MaxBWValues", list16(kMaxBandwidth, true));
    } else if (mask & kChannelTypes) {
      call = ChannelCall(t, "SetCMChannelType");
      call->With("ChannelType1", CIMValue(kvtcim::Uint32(field(1, kType))))
          .With("ChannelType2", CIMValue(kvtcim::Uint32(field(2, kType))));
    } else {
      m.Tracef(__LINE__, "Nothing to set in mask 0x%x", mask);
      return kStatusError;
    }
    CimProviderReply reply;
    status = InvokeProviderMethod(*call, reply);
    if (status != kStatusOk) return status;
    const std::string returned = Text(reply.returnValue.toString()).substr(0, 15);
    m.Tracef(__LINE__, "Provider returns %s", returned.c_str());
    return MapProviderReturn(static_cast<uint32_t>(std::strtoul(returned.c_str(), nullptr, 10)));
  });
}

}  // namespace cim
