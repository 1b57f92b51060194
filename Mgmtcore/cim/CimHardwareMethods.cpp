// The instances that stand for a port's adapter hardware and identity:
// its ASIC (chip, card or physical package), port controller and PCI
// device; its vital product data, FRU data, diagnostic identity and the
// flash image identity with its boot code versions.
#include "cim/CimClientApi.h"
#include "cim/CimMethodFrame.h"
#include "cim/CimProperties.h"
#include "cim/CimText.h"
#include "cim/CimTrace.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::CIMObject;
using kvtcim::CIMValue;
using kvtcim::String;

namespace {

// What a chip takes from its card, in this order: a text or a number.
struct CardProperty {
  const char* name;
  bool text;
};
constexpr CardProperty kFcChipFromCard[] = {{"Version", true}, {"ModelID", false}, {"DeviceID", false},
                                            {"VendorSpecID", false}};
constexpr CardProperty kDovaChipFromCard[] = {
    {"Description", true}, {"Version", true}, {"ModelID", false}, {"DeviceID", false}, {"VendorSpecID", false}};

template <size_t N>
void CompleteFromCard(CIMInstance& chip, const CIMInstance& card, const CardProperty (&properties)[N]) {
  for (const CardProperty& p : properties)
    SetProperty(chip, p.name,
                p.text ? CIMValue(GetStringProperty(&card, p.name)) : CIMValue(GetUint32Property(&card, p.name)));
}

constexpr CimByPortType kVpdClass{"REDIVU_VitalProductData", "VIVOVUZ_VitalProductData", "VIVOVUZ_VitalProductData"};
constexpr CimByPortType kFruClass{"REDIVU_FRUVitalProductData", "VIVOVUZ_FRUVitalProductData",
                                  "VIVOVUZ_FRUVitalProductData"};
constexpr CimByPortType kDiagnosticClass{"REDIVU_DiagnosticIdentity", "VIVOVUZ_DiagnosticIdentity",
                                         "VIVOVUZ_DiagnosticIdentity"};

constexpr size_t kNormalizedBytes = 256;
constexpr size_t kMacBytes = 32;

}  // namespace

uint32_t CimClientApi::GetAsicInstance(CIMInstance port, CIMInstance& out) {
  const String key = SerialKeyOf(port);
  if (key.empty()) {
    CimDebugTrace("CimClientApi::GetAsicInstance", __LINE__, "Could not find serial number");
    return kStatusError;
  }
  if (EqualNoCase(GetStringProperty(&port, "CreationClassName"), "REDIVU_FCPort"))
    return GetHBAChipOrPhyPackageInstance(out, key, GetStringProperty(&port, "Name"));
  return GetDOVAChipOrCardInstance(out, Text(key).c_str());
}

uint32_t CimClientApi::GetHBAChipOrPhyPackageInstance(CIMInstance& out, String serialKey, String portName) {
  const CimMethod method{.place = "CimClientApi::GetHBAChipOrPhyPackageInstance",
                         .entry = nullptr,
                         .exceptionTrace = "Exception while fetching HBA Chip or PhyPackage",
                         .absorbs = true};
  return RunMethod(method, [&] {
    CIMInstance card;
    const uint32_t cardStatus = GetCimInstanceByProperty("REDIVU_Card", "KVTSerialNumber",
                                                         Text(SerialNumberOfKey(serialKey)).c_str(), card,
                                                         kCimCacheReadStore);
    if (cardStatus == kStatusOk) {
      CIMInstance chip;
      const uint32_t status =
          GetCimInstanceByProperty("REDIVU_Chip", "Tag", Text(serialKey).c_str(), chip, kCimCacheReadStore);
      if (status != kStatusOk) return status;
      CompleteFromCard(chip, card, kFcChipFromCard);
      out = chip;
      return kStatusOk;
    }
    // A provider without a card class names the adapter by its package.
    if (cardStatus == kStatusCimInvalidClass)
      return GetCimInstanceByProperty("REDIVU_PhysicalPackage", "Tag", Text(portName).c_str(), out,
                                      kCimCacheReadStore);
    return kStatusCimNoInstance;
  });
}

uint32_t CimClientApi::GetDOVAChipOrCardInstance(CIMInstance& out, const char* serialKey) {
  const CimMethod method{.place = "CimClientApi::GetDOVAChipOrCardInstance",
                         .entry = nullptr,
                         .exceptionTrace = "Exception while fetching DOVA Chip or Card",
                         .absorbs = true};
  return RunMethod(method, [&](CimMethodFrame& m) {
    const String key(serialKey ? serialKey : "");
    CIMInstance chip;
    const bool haveChip =
        GetCimInstanceByProperty("VIVOVUZ_Chip", "Tag", Text(key).c_str(), chip, kCimCacheReadStore) == kStatusOk;
    if (haveChip) out = chip;
    Array<CIMInstance> cards;
    const uint32_t status = EnumerateInstancesDefaultNs("VIVOVUZ_Card", cards, kCimCacheReadStore);
    if (m.Failed(status, __LINE__, "VIVOVUZ_Card Enumeration failed")) return status;
    for (const CIMInstance& card : cards) {
      // A card with a serial number is matched by its identifying text, one
      // without by its tag.
      const bool serialed = !Holds(GetStringProperty(&card, "KvtSerialNumber"), kCimNotAvailable);
      const String compared = GetStringProperty(&card, serialed ? "OtherIdentifyingInfo" : "Tag");
      if (!Holds(compared, key)) continue;
      if (!haveChip) {
        out = card;
        return kStatusOk;
      }
      CIMInstance completed = chip;
      CompleteFromCard(completed, card, kDovaChipFromCard);
      out = completed;
      return kStatusOk;
    }
    return kStatusOk;
  });
}

uint32_t CimClientApi::GetPortControllerInst(String port, CIMInstance& out) {
  return RunMethod({.place = "CimClientApi::GetPortControllerInst", .entry = nullptr, .absorbs = true},
                   [&](CimMethodFrame& m) {
    Array<CIMInstance> ports;
    if (EnumerateInstancesDefaultNs("Cim_LogicalPort", ports, kCimCacheReadStore) != kStatusOk) {
      m.Trace(__LINE__, "failed to enumerate logical port");
      return kStatusError;
    }
    uint32_t status = kStatusOk;
    for (const CIMInstance& instance : ports) {
      if (!PropertyHolds(instance, "DeviceID", port)) continue;
      Array<CIMObject> controllers;
      status = CIMGetAssociators(instance.getPath(), controllers, "CIM_ControlledBy");
      if (status != kStatusOk) continue;
      for (const CIMObject& object : controllers)
        if (EqualNoCase(GetStringProperty(&object, "CreationClassName"), "VIVOVUZ_PortController")) {
          out = CIMInstance(object.clone());
          return kStatusOk;
        }
    }
    return status;
  });
}

uint32_t CimClientApi::GetDOVAPciInformation(String port, CIMInstance& out) {
  return RunMethod({.place = "CimClientApi::GetDOVAPciInformation", .disconnectFirst = true}, [&](CimMethodFrame& m) {
    uint32_t type = kCimPortTypeFc;
    uint32_t status = GetPortType(port, type);
    if (status != kStatusOk) return status;
    if (type != kCimPortTypeNic) {
      Array<CIMInstance> devices;
      const char* cls = type == kCimPortTypeFcoe ? "VIVOVUZ_PciDevice" : "REDIVU_PCIDEVICE";
      if (EnumerateInstancesDefaultNs(cls, devices, kCimCacheReadStore) != kStatusOk) return kStatusError;
      const CIMInstance* device = FirstHolding(devices, "DeviceID", port);
      if (device == nullptr) return kStatusError;
      out = *device;
      return kStatusOk;
    }
    CIMInstance nic;
    status = GetNicPortInformation(port, nic);
    if (m.Failed(status, __LINE__, "Could not find the ethernet Instance")) return status;
    Array<CIMObject> identities;
    status = CIMGetAssociators(nic.getPath(), identities, "VIVOVUZ_ConcreteIdentity");
    if (m.Failed(status, __LINE__, "Associators for VIVOVUZ_PciPort call failed")) return status;
    for (const CIMObject& object : identities) {
      if (!EqualNoCase(GetStringProperty(&object, "CreationClassName"), "VIVOVUZ_PciDevice")) continue;
      // The device's full instance, read directly (not through the cache).
      status = Connect();
      if (status != kStatusOk) return status;
      DuringCall("CimClientApi::GetDOVAPciInformation");
      CIMInstance device =
          Client()->getInstance(NameSpace(), object.getPath(), true, false, false, kvtcim::CIMPropertyList());
      Disconnect();
      out = device;
      return kStatusOk;
    }
    return kStatusError;
  });
}

uint32_t CimClientApi::GetVPDData(String port, CIMInstance& out) {
  return RunMethod({.place = "CimClientApi::GetVPDData", .absorbs = true}, [&](CimMethodFrame& m) {
    try {
      uint32_t type = kCimPortTypeFc;
      uint32_t status = GetPortType(port, type);
      if (status != kStatusOk) return status;
      Array<CIMInstance> data;
      status = EnumerateInstancesDefaultNs(kVpdClass.For(type), data, kCimCacheReadStore);
      if (m.Failed(status, __LINE__, "KVTxxx_VitalProductData enumeration failed")) return status;
      for (const CIMInstance& instance : data)
        if (Holds(GetStringProperty(&instance, "InstanceID"), port)) {
          out = instance;
          return kStatusOk;
        }
      m.Trace(__LINE__, "Could not find the instance");
      return kStatusCimNotSupported;
    } catch (const kvtcim::CIMException& e) {
      if (e.getCode() == kvtcim::CIM_ERR_INVALID_CLASS) {
        m.Trace(__LINE__, "Class not present. Old Provider???");
        return kStatusCimInvalidClass;
      }
      m.Trace(__LINE__, "CIM Exception");
      return kStatusError;
    }
  });
}

uint32_t CimClientApi::GetFRUVPDData(String port, CIMInstance& out) {
  return RunMethod({.place = "CimClientApi::GetFRUVPDData", .absorbs = true}, [&](CimMethodFrame& m) {
    uint32_t type = kCimPortTypeFc;
    uint32_t status = GetPortType(port, type);
    if (status != kStatusOk) return status;
    CIMInstance instance;
    status = GetCimInstanceByProperty("CIM_LogicalPort", "DeviceID", Text(port).c_str(), instance, kCimCacheReadStore);
    if (m.Failed(status, __LINE__, "Unable to fetch the port instance")) return status;
    const String key = SerialKeyOf(instance);
    if (key.empty()) {
      m.Trace(__LINE__, "Could not find serial number");
      return kStatusError;
    }
    CIMInstance card;
    status = GetCimInstanceByProperty("CIM_Card", "KVTSerialNumber", Text(SerialNumberOfKey(key)).c_str(), card,
                                      kCimCacheReadStore);
    if (m.Failed(status, __LINE__, "Unable to fetch Card instance")) return status;
    const String serial = GetStringProperty(&card, "SerialNumber");
    if (serial == String(kCimNotAvailable)) {
      m.Trace(__LINE__, "Unable to fetch Serial number from card instance");
      return kStatusError;
    }
    status = GetCimInstanceByProperty(kFruClass.For(type), "InstanceID", Text(serial).c_str(), out, kCimCacheReadStore);
    if (status == kStatusCimNotFound)
      m.Trace(__LINE__, "Could not find the FRU instance");
    else if (status != kStatusOk)
      m.Trace(__LINE__, "KVTxxx_FRUVitalProductData enumeration failed");
    return status;
  });
}

uint32_t CimClientApi::GetDiagnosticInfo(String port, CIMInstance& out) {
  const CimMethod method{.place = "CimClientApi::GetDiagnosticInfo",
                         .entry = "Init getDiagnosticsInfo",
                         .exceptionTrace = "Exception in getDiagnosticsInfo",
                         .exceptionExit = "Exiting getDiagnosticsInfo",
                         .absorbs = true};
  return RunMethod(method, [&](CimMethodFrame& m) {
    // A port that cannot be classified counts as a Fibre Channel port.
    uint32_t type = kCimPortTypeFc;
    GetPortType(port, type);
    Array<CIMInstance> identities;
    const uint32_t status = EnumerateInstancesDefaultNs(kDiagnosticClass.For(type), identities, kCimCacheReadStore);
    if (status != kStatusOk) return status;
    if (identities.size() == 0) return kStatusError;
    out = identities[0];
    m.Trace(__LINE__, "Exiting getDiagnosticsInfo");
    return kStatusOk;
  });
}

uint32_t CimClientApi::GetBootCodeVersions(String port, CIMInstance& out, String serial, String subAdapter) {
  return RunMethod({.place = "CimClientApi::GetBootCodeVersions", .absorbs = true}, [&](CimMethodFrame& m) {
    uint32_t type = kCimPortTypeFc;
    uint32_t status = GetPortType(port, type);
    m.Tracef(__LINE__, "Port Type : %d status : %d", static_cast<int>(type), static_cast<int>(status));
    if (status != kStatusOk) return status;
    if (type == kCimPortTypeFc) return kStatusNotSupported;
    String id = port;
    if (type == kCimPortTypeFcoe) {
      m.Trace(__LINE__, "Port type is FCoE, getting NIC MAC address");
      char mac[kMacBytes] = {};
      if (GetEthernetMac(port, mac, sizeof mac) != kStatusOk) return kStatusError;
      id = String(mac);
    }
    Array<CIMInstance> images;
    status = EnumerateInstancesDefaultNs("VIVOVUZ_FlashImageSoftwareIdentity", images, kCimCacheReadStore);
    if (status != kStatusOk) return status;
    id.toLower();
    for (const CIMInstance& image : images) {
      const String instanceId = GetStringProperty(&image, "InstanceID");
      const kvtcim::Uint32 colon = instanceId.find(kvtcim::Char16(':'));
      const String rest = colon == kvtcim::CIM_NOT_FOUND ? instanceId : instanceId.subString(colon + 1);
      char normalized[kNormalizedBytes];
      NormalizeCimString(rest, normalized, sizeof normalized);
      // An empty rest or serial number is held by nothing (Holds): it
      // would pick another adapter's image.
      const bool byAddress = Holds(id, String(normalized));
      if (!byAddress && !Holds(rest, serial)) continue;
      // A serial rest may name a sub-adapter after its ':'; an address rest
      // written with ':' separators is an address all the same.
      const kvtcim::Uint32 sub = rest.find(kvtcim::Char16(':'));
      if (!byAddress && sub != kvtcim::CIM_NOT_FOUND && rest.subString(sub + 1) != subAdapter) continue;
      out = image;
      m.Trace(__LINE__, "Exit");
      return kStatusOk;
    }
    m.Trace(__LINE__, "Exit");
    return kStatusError;
  });
}

}  // namespace cim
