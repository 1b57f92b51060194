// Converged adapter and function settings from CIM: single adapter
// attributes, the VN-tag file, PHY speeds, SR-IOV virtual functions, the
// provider's debug traces, channel management, network boot, the feature
// list, the host's dead NIC ports and the FCoE echo test.
#include <cstddef>
#include <cstring>
#include <string>

#include "cim/CimFileTransfer.h"
#include "cim/CimProperties.h"
#include "cim/CimText.h"
#include "cim/CimWrapperFrame.h"
#include "cim/CimWrapperHelpers.h"
#include "cim/CimWrappers.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::String;
using W = CimWrapperId;

namespace {

// A provider's MAC text, made plain (lower case, no ':' or '-').
std::string PlainMac(const String& text) {
  char plain[64];
  NormalizeCimString(text, plain, sizeof plain);
  return plain;
}

// Bytes 0-5 of a port or function address as 12 lower-case digits.
std::string MacDigits(const uint8_t* mac) {
  char text[kCimPortTextBytes];
  MacToHexString(mac, text, sizeof text);
  return PlainMac(String(text));
}

// The host's virtual functions of a port: the port-type gate (251 for a
// port whose type is known and not NIC; an unknown type goes on), then
// GetVFs under the wrapper's rule. 'asked' tells whether the gate let it.
uint32_t ReadVirtualFunctions(CimWrapperId id, const CIMCredentials& entry, HBA_WWN wwn, Array<CIMInstance>& vfs,
                              bool& asked) {
  asked = false;
  return RunCimWrapper(id, entry, wwn.wwn,
                       {.gate = [&](CimClientApi&, const String&) -> std::optional<uint32_t> {
                          uint32_t type = kCimPortTypeNic;
                          if (CimGetPortType(entry, wwn, &type) == kStatusOk && type != kCimPortTypeNic)
                            return kStatusHardwareOrFirmwareNotSupported;
                          asked = true;
                          return std::nullopt;
                        },
                        .attempt = [&](CimClientApi& s, const String& port) {
                          vfs.clear();
                          return s.GetVFs(port, vfs);
                        }});
}

// Whether a virtual function belongs to the port of these MAC digits (its
// OtherIdentifyingInfo names the port's MAC).
bool IsVfOfPort(const CIMInstance& vf, const std::string& portMac) {
  return PlainMac(GetStringProperty(&vf, "OtherIdentifyingInfo")).find(portMac) != std::string::npos;
}

}  // namespace

// ---- Virtual functions ----------------------------------------------------------

uint32_t CimGetVirtualFunctionList(CIMCredentials entry, HBA_WWN wwn, cnaconfig::VirtualFunctionList* list) {
  Array<CIMInstance> vfs;
  bool asked = false;
  const uint32_t status = ReadVirtualFunctions(W::CimGetVirtualFunctionList, entry, wwn, vfs, asked);
  if (!asked) return status;
  if (status != kStatusOk) vfs.clear();  // a failed read lists nothing
  // The room is compared with the host's functions, before the port's are
  // picked.
  if (list->count < vfs.size()) {
    list->count = vfs.size();
    return kStatusMoreData;
  }
  list->count = 0;
  cnaconfig::VirtualFunctionEntry* entries = list->entries;  // 'count' entries follow the count
  const std::string portMac = MacDigits(wwn.wwn);
  for (const CIMInstance& vf : vfs) {
    if (!IsVfOfPort(vf, portMac)) continue;
    cnaconfig::VirtualFunctionEntry& e = entries[list->count++];
    std::memset(&e, 0, sizeof e);
    HexTextInto(Text(GetStringProperty(&vf, "MACAddress")), e.mac, sizeof e.mac);
  }
  return status;
}

uint32_t CimGetVirtualFunctionProperties(CIMCredentials entry, HBA_WWN wwn, uint64_t function,
                                         cnaconfig::VirtualFunctionProperties* props) {
  Array<CIMInstance> vfs;
  bool asked = false;  // a refused port and a failed read alike end here
  const uint32_t status = ReadVirtualFunctions(W::CimGetVirtualFunctionProperties, entry, wwn, vfs, asked);
  if (status != kStatusOk) return status;
  uint8_t wanted[8];
  std::memcpy(wanted, &function, sizeof wanted);  // the function's address in bytes 0-5
  const std::string portMac = MacDigits(wwn.wwn);
  bool found = false;
  for (const CIMInstance& vf : vfs) {
    if (!IsVfOfPort(vf, portMac)) continue;
    uint8_t mac[8] = {};
    HexTextInto(Text(GetStringProperty(&vf, "MACAddress")), mac, sizeof mac);
    if (std::memcmp(mac, wanted, 6) != 0) continue;
    props->vlanId = GetUint32Property(&vf, "VLanId");
    PutText(props->txRate, GetStringProperty(&vf, "TransmitRate"));
    props->linkState = static_cast<int32_t>(GetUint32Property(&vf, "LinkStatus"));
    found = true;
  }
  // A function the provider does not report is not found (the record
  // unchanged), not a success.
  return found ? kStatusOk : kStatusCimNotFound;
}

// ---- Dead NIC ports, network boot ------------------------------------------------

uint32_t CimListAllDeadNicPorts(CIMCredentials entry, DeadNicPortEntry* list, uint32_t* count) {
  return RunCimWrapper(W::CimListAllDeadNicPorts, entry, nullptr, {.attempt = [&](CimClientApi& s, const String&) {
                         Array<CIMInstance> ports;
                         const uint32_t status = s.ListDeadNicPorts(ports);
                         const uint32_t room = *count;
                         // Entries by the instance's position: one without a
                         // device id leaves its entry.
                         for (kvtcim::Uint32 i = 0; i < ports.size() && i < room; ++i) {
                           const String device = GetStringProperty(&ports[i], "DeviceID");
                           if (device == String(kCimNotAvailable)) continue;
                           DeadNicPortEntry& e = list[i];
                           HexTextInto(PlainMac(device), e.MacAddress, sizeof e.MacAddress);
                           PutText(e.SerialNumber, std::string(kCimNotAvailable));
                           PutText(e.ModelNumber, std::string(kCimNotAvailable));
                         }
                         *count = ports.size();
                         // More than fit: as the local list, 29 with the number found.
                         if (status == kStatusOk && ports.size() > room) return kStatusInsufficientBuff;
                         return status;
                       }});
}

uint32_t CimSetNetbootParams(CIMCredentials entry, HBA_WWN wwn, uint32_t value, const char* text) {
  return RunCimWrapper(W::CimSetNetbootParams, entry, wwn.wwn, {.attempt = [&](CimClientApi& s, const String& port) {
                         return s.SetNetbootMethod(port, value, text);
                       }});
}

// ---- Adapter attributes, VN tag, PHY speed, traces, channels, features, echo ---

namespace {

// The adapter attributes a CIM host sets, by id (the value as the caller
// gave it).
using AttributeSetter = uint32_t (*)(CimClientApi&, const String& port, void* value);
struct CimAttributeRow {
  uint16_t id;
  AttributeSetter set;
};
uint8_t FirstByte(const void* value) { return *static_cast<const uint8_t*>(value); }
constexpr CimAttributeRow kCimAttributes[] = {
    {0x248, [](CimClientApi& s, const String& port, void* value) { return s.SetVNTag(port, 0, value); }},  // VN-tag state
    {0x337, [](CimClientApi& s, const String& port, void* value) {  // PFC throttle
       uint8_t state = FirstByte(value);
       return s.TxThrottle(port, 1, state);
     }},
    {0x351, [](CimClientApi& s, const String& port, void* value) {  // configured port speed
       return s.SetConfigSpeed(port, String(static_cast<const char*>(value)));
     }},
    {0x355, [](CimClientApi& s, const String& port, void* value) { return s.SetSRIOVState(port, FirstByte(value)); }},
    {0x360, [](CimClientApi& s, const String& port, void* value) { return s.SetFECState(port, FirstByte(value)); }},
    {0x361, [](CimClientApi& s, const String& port, void* value) { return s.SetVEPAState(port, FirstByte(value)); }},
};

}  // namespace

uint32_t CimSetAdapterAttribute(CIMCredentials entry, HBA_WWN wwn, uint32_t id, void* value) {
  const CimAttributeRow* row = nullptr;
  for (const CimAttributeRow& r : kCimAttributes)
    if (r.id == static_cast<uint16_t>(id)) row = &r;
  return RunCimWrapper(W::CimSetAdapterAttribute, entry, wwn.wwn, {.attempt = [&](CimClientApi& s, const String& port) {
                         // An id without a CIM method changes nothing.
                         return row ? row->set(s, port, value) : kStatusError;
                       }});
}

uint32_t CimSetVNTagConfigInfo(CIMCredentials entry, HBA_WWN wwn, void* record) {
  const char* path = static_cast<const char*>(record) + offsetof(RM_VNTagConfigInfo, Path);
  // The path must end within its 255 characters; nothing is read past them.
  if (strnlen(path, kCimTargetPathBytes) >= kCimTargetPathBytes) return kStatusInvalidArgument;
  return RunCimWrapper(W::CimSetVNTagConfigInfo, entry, wwn.wwn, {.attempt = [&](CimClientApi& s, const String& port) {
                         char stored[kCimTargetPathBytes] = {};
                         const uint32_t status = UploadFileToCimHost(entry, path, stored);
                         if (status != kStatusOk) return status;
                         return s.SetVNTag(port, 1, stored);
                       }});
}

uint32_t CimSetPhyPortSpeedSettings(CIMCredentials entry, HBA_WWN wwn, const char* speed, uint32_t mode,
                                    uint32_t cableLength) {
  return RunCimWrapper(W::CimSetPhyPortSpeedSettings, entry, wwn.wwn, {.attempt = [&](CimClientApi& s, const String& port) {
                         return s.SetPhyPortSpeedSettings(port, speed, mode, cableLength);
                       }});
}

uint32_t CimSetDebugTraces(CIMCredentials entry, uint32_t component, uint32_t level) {
  return RunCimWrapper(W::CimSetDebugTraces, entry, nullptr,
                       {.attempt = [&](CimClientApi& s, const String&) { return s.SetDebugTraces(component, level); }});
}

uint32_t CimGetChannelMgmtCNAInfo(CIMCredentials entry, HBA_WWN wwn, cnaconfig::ChannelMgmtCnaInfo* info) {
  return RunCimWrapper(W::CimGetChannelMgmtCNAInfo, entry, wwn.wwn, {.attempt = [&](CimClientApi& s, const String& port) {
                         return s.GetChannelMgmtCNAInfo(port, info);
                       }});
}
uint32_t CimSetChannelMgmtCNAInfo(CIMCredentials entry, HBA_WWN wwn, cnaconfig::ChannelMgmtCnaInfo* info) {
  return RunCimWrapper(W::CimSetChannelMgmtCNAInfo, entry, wwn.wwn, {.attempt = [&](CimClientApi& s, const String& port) {
                         return s.SetChannelMgmtCNAInfo(port, info);
                       }});
}
uint32_t CimGetChannelMgmtPortInfo(CIMCredentials entry, HBA_WWN wwn, cnaconfig::ChannelMgmtPortInfo* info) {
  return RunCimWrapper(W::CimGetChannelMgmtPortInfo, entry, wwn.wwn, {.attempt = [&](CimClientApi& s, const String& port) {
                         return s.GetChannelMgmtPortInfo(port, info);
                       }});
}
uint32_t CimSetChannelMgmtPortInfo(CIMCredentials entry, HBA_WWN wwn, cnaconfig::ChannelMgmtPortInfo* info) {
  return RunCimWrapper(W::CimSetChannelMgmtPortInfo, entry, wwn.wwn, {.attempt = [&](CimClientApi& s, const String& port) {
                         return s.SetChannelMgmtPortInfo(port, info);
                       }});
}

uint32_t CimGetHBAFeatureList(CIMCredentials entry, HBA_WWN wwn, uint8_t* features) {
  if (features == nullptr) return kStatusInvalidArgument;
  Array<kvtcim::Uint8> bytes;
  return RunCimWrapper(W::CimGetHBAFeatureList, entry, wwn.wwn,
                       {.attempt = [&](CimClientApi& s, const String& port) { return s.GetHBAFeatureList(port, bytes); },
                        .convert = [&] {
                          for (kvtcim::Uint32 i = 0; i < bytes.size() && i < kCimFeatureListBytes; ++i)
                            features[i] = bytes[i];
                          return kStatusOk;
                        }});
}

uint32_t CimDiagEchoTestV2(CIMCredentials entry, HBA_WWN wwn, HBA_WWN destination, uint32_t count, uint8_t stopOnError,
                           char* result, uint8_t flag, const char* pattern) {
  char target[kCimPortTextBytes];
  WwnToHexString(destination.wwn, target, sizeof target);
  return RunCimWrapper(W::CimDiagEchoTestV2, entry, wwn.wwn, {.attempt = [&](CimClientApi& s, const String& port) {
                         return s.DiagEchoTest(port, String(target), count, stopOnError, result, flag, pattern);
                       }});
}

}  // namespace cim
