// Dumps of a CIM host's adapters: the provider takes every dump and keeps
// its files in its dump directory under its retention count; these methods
// start the dumps (an FC port's, a converged adapter's EFD, core and FAT
// dumps), read and change the directory and the count, list the file names
// and delete the files. Long dumps wait as long as CimDumpTimeout allows.
#include <cstring>

#include "cim/CimClientApi.h"
#include "cim/CimMatch.h"
#include "cim/CimMethodFrame.h"
#include "cim/CimProperties.h"
#include "cim/CimText.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::CIMObjectPath;
using kvtcim::CIMValue;
using kvtcim::String;

namespace {

constexpr CimByPortType kDumpPorts{"REDIVU_FCPort", "CIM_LogicalPort", "CIM_LogicalPort"};
constexpr CimByPortType kListedPorts{"REDIVU_FCPort", "VIVOVUZ_EthernetPort", "VIVOVUZ_EthernetPort"};
constexpr CimByPortType kDumpServices{"REDIVU_DumpService", "VIVOVUZ_DumpService", "VIVOVUZ_DumpService"};
constexpr CimByPortType kDumpSettings{"REDIVU_DumpData", "VIVOVUZ_ExtFATDumpData", "VIVOVUZ_ExtFATDumpData"};
constexpr CimByPortType kDeleteMethods{"DeleteDump", "DeleteDumpFiles", "DeleteDumpFiles"};

// The FC dump's own wait; the converged dumps wait 1000 times the client's.
constexpr uint64_t kFcDumpMs = 2000000;
constexpr uint32_t kConvergedDumpFactor = 1000;
// A retention count of 0 would have the provider purge every dump it
// keeps: it is refused, as this host refuses it; any count above is the
// provider's to take.
constexpr uint32_t kMinRetention = 1;
constexpr size_t kMacBytes = 32;
constexpr const char* kLiveOptions = "live";

const char* SsMode(uint32_t mode) {
  static const char* const kModes[] = {"FLASH", "RAM", "DDR"};
  return mode < 3 ? kModes[mode] : "Invalid";
}

// The status of a dump's answer: the mapped number of a uint32, else the
// invoke's.
uint32_t DumpStatus(const CimProviderReply& reply, uint32_t invoked) {
  return reply.ReturnIsUint32() ? reply.Status(kStatusOk) : invoked;
}

// The first port whose normalized address the port text holds (12 digits
// at least; an instance without the property is passed over).
const CIMInstance* AddressedPort(const Array<CIMInstance>& ports, const char* property, const String& port) {
  for (const CIMInstance& p : ports) {
    const String id = GetStringProperty(&p, property);
    if (Holds(id, String("Not Available"))) continue;
    if (PortTextHoldsAddress(port, id)) return &p;
  }
  return nullptr;
}

// A port's type and the instances of its class in 'classes': the
// classification's status, then the enumeration's (traced).
uint32_t ListByPortType(CimClientApi& s, CimMethodFrame& m, const String& port, const CimByPortType& classes,
                        Array<CIMInstance>& out, uint32_t& type, const char* failure = "EnumerateInstances returned error.") {
  type = kCimPortTypeFc;
  uint32_t status = s.GetPortType(port, type);
  if (status != kStatusOk) return status;
  status = s.EnumerateInstancesDefaultNs(classes.For(type), out, kCimCacheReadStore);
  if (status != kStatusOk) m.Trace(__LINE__, failure);
  return status;
}

// The dump settings instance of a port's type that has the property (1:
// none has it: a setting the provider lacks is neither read nor changed).
uint32_t DumpSettings(CimClientApi& s, CimMethodFrame& m, const String& port, CIMInstance& settings,
                      const char* property) {
  Array<CIMInstance> all;
  uint32_t type = 0;
  const uint32_t status = ListByPortType(s, m, port, kDumpSettings, all, type);
  if (status != kStatusOk) return status;
  for (const CIMInstance& i : all)
    if (HasProperty(i, property)) {
      settings = i.clone();
      return kStatusOk;
    }
  return kStatusError;
}

// The first dump settings instance, which must have RetentionCount (1);
// none at all fails through the frame.
uint32_t RetentionSettings(CimClientApi& s, CimMethodFrame& m, const String& port, CIMInstance& settings) {
  Array<CIMInstance> all;
  uint32_t type = 0;
  const uint32_t status =
      ListByPortType(s, m, port, kDumpSettings, all, type, "Enumerate KVT*_DumpData failed. Disconnecting");
  if (status != kStatusOk) return status;
  settings = all[0].clone();
  return HasProperty(settings, "RetentionCount") ? kStatusOk : kStatusError;
}

}  // namespace

uint32_t CimClientApi::GetDumpServiceAndEthernetInstances(const String& portText, CIMObjectPath& service,
                                                          CIMInstance& ethernet) {
  Array<CIMInstance> services;
  uint32_t status = EnumerateInstancesDefaultNs("VIVOVUZ_DumpService", services, kCimCacheReadStore);
  if (status != kStatusOk) return status;
  if (services.size() == 0) return kStatusCimNoInstance;
  service = services[0].getPath();
  uint32_t type = kCimPortTypeFc;
  status = GetPortType(portText, type);
  if (status != kStatusOk) return status;
  if (type == kCimPortTypeFc) return kStatusNotSupported;
  String port = portText;
  if (type == kCimPortTypeFcoe) {
    char mac[kMacBytes] = {};
    if (GetEthernetMac(port, mac, sizeof mac) != kStatusOk) return kStatusError;
    port = String(mac);
  }
  Array<CIMInstance> ports;
  status = EnumerateInstancesDefaultNs("VIVOVUZ_EthernetPort", ports, kCimCacheReadStore);
  if (status != kStatusOk) return status;
  const CIMInstance* found = AddressedPort(ports, "DeviceID", port);
  if (!found) return kStatusCimNoInstance;
  ethernet = found->clone();
  return kStatusOk;
}

uint32_t CimClientApi::GenerateEfdDump(const String& port, uint32_t mode, uint32_t) {
  return RunMethod({.place = "CimClientApi::GenerateEfdDump", .absorbs = true}, [&](CimMethodFrame& m) {
    CIMObjectPath service;
    CIMInstance ethernet;
    const uint32_t status = GetDumpServiceAndEthernetInstances(port, service, ethernet);
    if (status != kStatusOk) {
      m.Tracef(__LINE__, "ERROR: GetDumpServiceAndEthernetInstances returned %u. Exiting.", status);
      return status;
    }
    CimProviderCall call(service, "GenerateExtFATDump");
    call.Target(ethernet.getPath()).With("SSMode", CIMValue(String(SsMode(mode)))).Flags(kCimCacheInvalidate);
    CimProviderReply reply;
    return DumpStatus(reply, InvokeLongProviderMethod(call, CimLongCall::Dump, kConvergedDumpFactor, reply));
  });
}

uint32_t CimClientApi::GenerateCoreDump(const String& port, char* options, size_t size) {
  return RunMethod({.place = "CimClientApi::GenerateCoreDump", .absorbs = true}, [&](CimMethodFrame& m) {
    CIMObjectPath service;
    CIMInstance ethernet;
    uint32_t status = GetDumpServiceAndEthernetInstances(port, service, ethernet);
    // The lookup wrote the service first; without one nothing can be asked.
    const bool haveService = service.getClassName().getString().size() != 0;
    if (status != kStatusOk) {
      // A NIC port that is down is listed apart.
      Array<CIMInstance> down;
      status = EnumerateInstancesDefaultNs("VIVOVUZ_DownEthernetPort", down, kCimCacheReadStore);
      if (status == kStatusOk) {
        const CIMInstance* found = AddressedPort(down, "DeviceId", port);
        if (found) {
          ethernet = found->clone();
        } else {
          m.Trace(__LINE__, "Down Ethernet Instance not found");
          status = kStatusError;
        }
      }
      if (status == kStatusOk && !haveService) status = kStatusCimNoInstance;
    }
    if (status != kStatusOk) {
      m.Tracef(__LINE__, "ERROR: GetDumpServiceAndEthernetInstances returned %u. Exiting.", status);
      return status;
    }
    std::string text = options ? options : "";
    if (text.empty()) {
      text = kLiveOptions;
      if (options) CopyWhole(text, options, size);  // written back when it fits
    }
    CimProviderCall call(service, "GenerateCoreDump");
    call.Target(ethernet.getPath()).With("Options", CIMValue(String(text))).Flags(kCimCacheInvalidate);
    CimProviderReply reply;
    return DumpStatus(reply, InvokeLongProviderMethod(call, CimLongCall::Dump, kConvergedDumpFactor, reply));
  });
}

uint32_t CimClientApi::RetrieveFATDump(const String& port) {
  return RunMethod({.place = "CimClientApi::RetrieveFATDump",
                    .entry = nullptr,
                    .exceptionTrace = "failed to collect FAT dump!!!!",
                    .absorbs = true},
                   [&]() {
                     CIMInstance logical;
                     const bool found = GetCimInstanceByProperty("CIM_LogicalPort", "DeviceID", Text(port).c_str(),
                                                                 logical, kCimCacheReadStore) == kStatusOk;
                     Array<CIMInstance> services;
                     (void)EnumerateInstancesDefaultNs("VIVOVUZ_DumpService", services, kCimCacheReadStore);
                     // No service: the frame's 1.
                     CimProviderCall call(services[0].getPath(), "RetrieveFATDump");
                     if (found) call.Target(logical.getPath());
                     call.Flags(kCimCacheInvalidate);
                     return CallProviderMethod(call, kStatusOk);
                   });
}

uint32_t CimClientApi::GenerateDump(const String& port) {
  return RunMethod({.place = "CimClientApi::GenerateDump"}, [&](CimMethodFrame& m) {
    uint32_t type = kCimPortTypeFc;
    (void)GetPortType(port, type);
    if (type != kCimPortTypeFc) return GenerateEfdDump(port, 0, 0);
    Array<CIMInstance> ports;
    uint32_t status = EnumerateInstancesDefaultNs("REDIVU_FCPort", ports, kCimCacheReadStore);
    if (status != kStatusOk) {
      m.Trace(__LINE__, "EnumerateInstances returned error.");
      return status;
    }
    const CIMInstance* target = FirstHolding(ports, "DeviceID", port);
    if (!target) return kStatusHostNotFound;
    Array<CIMInstance> services;
    status = EnumerateInstancesDefaultNs("REDIVU_DumpService", services, kCimCacheReadStore);
    if (status != kStatusOk) return status;
    // No service: the frame's failure.
    CimProviderCall call(services[0].getPath(), "GenerateDump");
    call.Target(target->getPath()).Timeout(CapMethodTimeout(CimLongCall::Dump, kFcDumpMs)).Flags(kCimCacheInvalidate);
    CimProviderReply reply;
    status = InvokeLongProviderMethod(call, CimLongCall::Dump, 0, reply);
    if (status != kStatusOk) {
      m.Trace(__LINE__, "Invoke GenerateDump failed.");
      return status;
    }
    return reply.Status(kStatusOk);
  });
}

uint32_t CimClientApi::DeleteDumpFiles(const String& port) {
  return RunMethod({.place = "CimClientApi::DeleteDumpFiles"}, [&](CimMethodFrame& m) {
    Array<CIMInstance> ports;
    uint32_t type = 0;
    uint32_t status = ListByPortType(*this, m, port, kDumpPorts, ports, type);
    if (status != kStatusOk) return status;
    const CIMInstance* target = FirstHolding(ports, "DeviceID", port);
    if (!target) return kStatusCimNoInstance;
    CIMInstance service;
    status = FirstInstanceOf(kDumpServices.For(type), service);
    if (status != kStatusOk) return status;
    CimProviderCall call(service.getPath(), kDeleteMethods.For(type));
    call.Target(target->getPath()).Flags(kCimCacheInvalidate);
    return CallProviderMethod(call, kStatusOk);
  });
}

uint32_t CimClientApi::GetDumpDirectory(const String& port, char* folder, size_t size) {
  return RunMethod({.place = "CimClientApi::GetDumpDirectory"}, [&](CimMethodFrame& m) {
    CIMInstance settings;
    const uint32_t status = DumpSettings(*this, m, port, settings, "DumpDirectory");
    if (status != kStatusOk) return status;
    const std::string text = Text(PropertyText(settings, "DumpDirectory"));
    if (!CopyWhole(text, folder, size)) return kStatusInsufficientBuffer;
    return text.empty() ? kStatusNoConfiguration : kStatusOk;
  });
}

uint32_t CimClientApi::SetDumpDirectory(const String& port, const char* folder) {
  return RunMethod({.place = "CimClientApi::SetDumpDirectory"}, [&](CimMethodFrame& m) {
    CIMInstance settings;
    const uint32_t status = DumpSettings(*this, m, port, settings, "DumpDirectory");
    if (status != kStatusOk) return status;
    SetProperty(settings, "DumpDirectory", CIMValue(String(folder ? folder : "")));
    return CIMModifyInstance(settings, kCimCacheInvalidate);
  });
}

uint32_t CimClientApi::GetDumpFileNames(const String& port, RM_DumpFileList* list) {
  return RunMethod({.place = "CimClientApi::GetDumpFileNames", .absorbs = true}, [&](CimMethodFrame& m) {
    Array<CIMInstance> ports;
    uint32_t type = 0;
    uint32_t status = ListByPortType(*this, m, port, kListedPorts, ports, type);
    if (status != kStatusOk) return status;
    if (ports.size() == 0) return kStatusCimNoInstance;
    Array<CIMObjectPath> services;
    status = EnumerateInstanceNames(NameSpace(), kDumpServices.For(type), services);
    if (status != kStatusOk) {
      m.Trace(__LINE__, "EnumerateInstances returned error.");
      return status;
    }
    if (services.size() == 0) return kStatusCimNoInstance;
    // The host's files: any port of it names them.
    CimProviderCall call(services[0], "GetDumpFileNames");
    call.Target(ports[0].getPath());
    CimProviderReply reply;
    status = InvokeProviderMethod(call, reply);
    if (status != kStatusOk) return status;
    if (Text(reply.returnValue.toString()) != "0") return reply.Status(kStatusOk);
    if (reply.out.size() == 0) {
      list->Count = 0;
      return kStatusOk;
    }
    Array<String> names;
    reply.out[0].getValue().get(names);
    const uint32_t room = list->Count;
    list->Count = names.size();
    if (room < names.size()) return kStatusInsufficientBuffer;
    for (kvtcim::Uint32 i = 0; i < names.size(); ++i) {
      char* slot = list->Names[0] + size_t{RM_DUMP_NAME_BYTES} * i;
      std::memset(slot, 0, RM_DUMP_NAME_BYTES);
      CopyCut(Text(names[i]), slot, RM_DUMP_NAME_BYTES);
    }
    return kStatusOk;
  });
}

uint32_t CimClientApi::SetDumpRetentionCount(const String& port, uint32_t count) {
  return RunMethod({.place = "CimClientApi::SetDumpRetentionCount"}, [&](CimMethodFrame& m) {
    if (count < kMinRetention) return kStatusInvalidArgument;
    CIMInstance settings;
    uint32_t status = RetentionSettings(*this, m, port, settings);
    if (status != kStatusOk) return status;
    SetProperty(settings, "RetentionCount", CIMValue(static_cast<kvtcim::Uint32>(count)));
    status = CIMModifyInstance(settings, kCimCacheInvalidate);
    if (status != kStatusOk) m.Trace(__LINE__, " Modify instance failed");
    return status;
  });
}

uint32_t CimClientApi::GetDumpRetentionCount(const String& port, uint32_t& count) {
  return RunMethod({.place = "CimClientApi::GetDumpRetentionCount"}, [&](CimMethodFrame& m) {
    CIMInstance settings;
    const uint32_t status = RetentionSettings(*this, m, port, settings);
    if (status != kStatusOk) return status;
    kvtcim::Uint32 value = 0;
    settings.getProperty(settings.findProperty("RetentionCount")).getValue().get(value);
    count = value;
    return kStatusOk;
  });
}

}  // namespace cim
