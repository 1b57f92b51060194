#include "cim/CimRouteLists.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

#include "base/AttributeList.h"
#include "cim/CimRoute.h"
#include "cim/CimWrapperCalls.h"

namespace cim {
namespace {

constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
constexpr char kNotAvailable[] = "Not Available";

void PutBigEndian32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// A list over the caller's buffer: entries from byte 4; the count word and
// the caller's size are written only when every entry fitted.
class CimList {
 public:
  CimList(RM_AttributeList* list, uint32_t size)
      : base_(reinterpret_cast<uint8_t*>(list)),
        sink_(base_ + core::kAttributeListHeaderBytes, &count_, &used_, core::AttributeCapacity(size)) {}

  core::EntrySink& operator*() { return sink_; }
  core::EntrySink* operator->() { return &sink_; }

  uint32_t Finish(uint32_t* size) {
    if (!sink_.ok()) return kStatusInsufficientBuffer;
    std::memcpy(base_, &count_, sizeof count_);
    *size = used_;
    return kStatusOk;
  }

 private:
  uint8_t* base_;
  uint32_t count_ = 0;
  uint16_t used_ = core::kAttributeListHeaderBytes;
  core::EntrySink sink_;
};

template <size_t N>
bool Is(const char (&field)[N], std::string_view text) {
  return std::string_view(field, ::strnlen(field, N)) == text;
}
template <size_t N>
bool IsEmpty(const char (&field)[N]) {
  return field[0] == '\0';
}

bool IsFcFunction(uint32_t type) { return type == kCimFunctionFc || type == kCimFunctionFc16Or32; }

void PutFcRows(core::EntrySink& sink, const CimHbaAttributesRecord& r, uint32_t type) {
  sink.Uint64(0x226, 1024);
  sink.Uint32(0x227, static_cast<uint32_t>(r.Temperature));
  sink.Wwn(0x213, r.IeeeAddress);
  sink.Wwn(0x217, r.FabricName);
  sink.Field(0x222, r.KernelVersion);
  sink.Field(0x207, r.Adapter.NodeSymbolicName);
  sink.Wwn(0x206, r.Adapter.NodeWWN.wwn);
  sink.Field(0x229, r.PortLabel);
  sink.Uint32(0x214, r.BootValue);
  sink.Uint32(0x220, r.DiagVersion);
  sink.Field(0x23C, r.IplFileName);
  if (type == kCimFunctionFc) {
    sink.Field(0x211, r.Sli1Name);
    sink.Field(0x212, r.Sli2Name);
    sink.Field(0x224, r.Sli3Name);
  } else {
    sink.Field(0x24E, r.FcodeVersion);
    sink.Field(0x24D, r.EfiVersion);
    sink.Field(0x24C, r.X86BiosVersion);
    sink.Field(0x24B, r.UniversalBootVersion);
    sink.Field(0x234, r.SpFirmwareName);
    sink.Field(0x236, r.UlpFirmwareName);
  }
}

void PutFcoeRows(core::EntrySink& sink, const CimHbaAttributesRecord& r) {
  sink.Wwn(0x213, r.IeeeAddress);
  sink.Field(0x233, r.SpFirmwareVersion);
  sink.Field(0x234, r.SpFirmwareName);
  sink.Field(0x235, r.UlpFirmwareVersion);
  sink.Field(0x236, r.UlpFirmwareName);
  sink.Wwn(0x213, r.IeeeAddress);
  sink.Wwn(0x206, r.Adapter.NodeWWN.wwn);
  sink.Field(0x207, r.Adapter.NodeSymbolicName);
  sink.Wwn(0x217, r.FabricName);
}

void PutNicRows(core::EntrySink& sink, const CimHbaAttributesRecord& r) {
  const auto& mac = reinterpret_cast<const char(&)[sizeof r.CurrentMac]>(r.CurrentMac);
  if (!Is(mac, kNotAvailable)) sink.Bytes(0x23B, r.CurrentMac, 8);
  sink.Uint32(0x214, r.BootValue);
  if (r.VnTagState != 0xFF) sink.Uint32(0x248, r.VnTagState);
  sink.Field(0x251, r.NetworkBootMethod);
  sink.Field(0x250, r.AvailableNetworkBootMethods);
}

void PutConvergedRows(core::EntrySink& sink, const CimHbaAttributesRecord& r) {
  if (static_cast<uint32_t>(r.Temperature) != kAllOnes) sink.Uint32(0x227, static_cast<uint32_t>(r.Temperature));
  sink.Field(0x23C, r.IplFileName);
  sink.Field(0x23D, r.NcsiVersion);
  sink.Field(0x23E, r.UniversalBootVersion);
  sink.Field(0x23F, r.X86BiosVersion);
  sink.Field(0x240, r.EfiVersion);
  sink.Field(0x241, r.FcodeVersion);
  sink.Field(0x242, r.UefiBiosVersion);
  sink.Field(0x243, r.UefiNicVersion);
  sink.Field(0x244, r.UefiFcodeVersion);
  sink.Field(0x245, r.UefiIscsiVersion);
  sink.Field(0x254, r.PxeBiosVersion);
  sink.Field(0x246, r.PcieLinkSpeed);
  sink.Field(0x247, r.PcieBusWidth);
  sink.Uint32(0x22F, r.PortNumber);
  sink.Uint32(0x232, static_cast<uint32_t>(r.FirmwareStatus));
  sink.Uint32(0x220, r.DiagVersion);
}

// Steps 1 and 2 of the keyword image: written when the entry and three
// more bytes fit.
bool PutVpdEntry(uint8_t* image, uint32_t capacity, uint32_t& at, const char keyword[2], const char* text) {
  const uint32_t length = static_cast<uint32_t>(::strnlen(text, kCimVpdTextBytes - 1));
  const uint32_t end = at + 3 + length;
  if (capacity < end + 3) return false;
  image[at] = static_cast<uint8_t>(keyword[0]);
  image[at + 1] = static_cast<uint8_t>(keyword[1]);
  image[at + 2] = static_cast<uint8_t>(length);
  std::memcpy(image + at + 3, text, length);
  at = end;
  return true;
}

// One fixed FRU entry at 'at': written when it and three more bytes fit.
bool PutFruEntry(uint8_t* image, uint32_t capacity, uint32_t& at, const char keyword[2], const void* data,
                 uint32_t length) {
  const uint32_t end = at + 3 + length;
  if (capacity < end + 3) return false;
  image[at] = static_cast<uint8_t>(keyword[0]);
  image[at + 1] = static_cast<uint8_t>(keyword[1]);
  image[at + 2] = static_cast<uint8_t>(length);
  std::memcpy(image + at + 3, data, length);
  at = end;
  return true;
}

}  // namespace

uint32_t BuildHbaAttributeList(const CimHbaAttributesRecord& r, RM_AttributeList* list, uint32_t* size) {
  CimList out(list, *size);
  core::EntrySink& sink = *out;
  const uint32_t type = r.FunctionType;
  sink.Uint32(0x22C, type);
  if (IsFcFunction(type)) {
    PutFcRows(sink, r, type);
  } else {
    if (type == kCimFunctionFcoe) PutFcoeRows(sink, r);
    if (type == kCimFunctionNic) PutNicRows(sink, r);
    PutConvergedRows(sink, r);
  }
  if (r.SubVendorId != kAllOnes) sink.Uint32(0x231, r.SubVendorId);
  if (r.SliMode != kAllOnes) {
    sink.Uint32(0x225, r.SliMode);
  } else if (type == kCimFunctionFcoe || type == kCimFunctionFc16Or32) {
    sink.Uint32(0x225, 4);
  }
  if (!Is(r.SubAdapterId, "n/a")) sink.Field(0x24A, r.SubAdapterId);
  if (r.SubSystemId != kAllOnes) sink.Uint32(0x22D, r.SubSystemId);
  sink.Uint32(0x230, r.GenerationOrPciFunction);
  if (r.PciBusNumber != 0) sink.Uint32(0x22B, r.PciBusNumber);
  sink.Field(0x208, r.Adapter.HardwareVersion);
  sink.Uint32(0x20B, r.Adapter.VendorSpecificID);
  sink.Field(0x202, r.Adapter.Manufacturer);
  sink.Field(0x203, r.Adapter.SerialNumber);
  sink.Field(0x204, r.Adapter.Model);
  sink.Field(0x219, r.Adapter.Model);
  sink.Field(0x205, r.Adapter.ModelDescription);
  sink.Field(0x215, r.Adapter.DriverVersion);
  sink.Field(0x209, r.Adapter.OptionROMVersion);
  if (type != kCimFunctionFc) sink.Field(0x24F, r.Adapter.FirmwareVersion);
  if (type == kCimFunctionFc) {
    sink.Field(0x20A, r.Adapter.FirmwareVersion);
  } else {
    sink.Field(0x20A, r.FirmwareDetails);
  }
  sink.Field(0x20D, r.Adapter.DriverName);
  sink.Uint32(0x20C, r.Adapter.NumberOfPorts);
  sink.Uint32(0x20F, r.ModelId);
  sink.Uint32(0x20E, r.PciDeviceId);
  sink.Field(0x216, r.BootCodeVersion);
  sink.Field(0x221, r.InitialLoad);
  sink.Field(0x210, r.FirmwareDetails);
  sink.Field(0x201, r.HostName);
  sink.Uint32(0x228, 3);
  return out.Finish(size);
}

uint32_t BuildFcPortAttributeList(const CimPortAttributes& r, RM_AttributeList* list, uint32_t* size) {
  CimList out(list, *size);
  core::EntrySink& sink = *out;
  sink.Wwn(0x301, r.NodeWWN);
  sink.Wwn(0x302, r.PortWWN);
  sink.Wwn(0x30F, r.FabricName);
  sink.Bytes(0x308, r.PortFc4TypesSupported, sizeof r.PortFc4TypesSupported);
  sink.Bytes(0x309, r.PortFc4TypesActive, sizeof r.PortFc4TypesActive);
  sink.Field(0x303, r.PortSymbolicName);
  sink.Field(0x30D, r.OSDeviceName);
  sink.Uint32(0x304, r.PortFcId);
  sink.Uint32(0x305, r.PortType);
  sink.Uint32(0x322, r.PortState);
  sink.Uint32(0x307, r.PortSupportedClassofService);
  sink.Uint32(0x30A, r.PortSupportedSpeed);
  sink.Uint32(0x30B, r.PortSpeed);
  if (!Is(r.ConfiguredPortSpeed, kNotAvailable)) sink.Field(0x351, r.ConfiguredPortSpeed);
  sink.Uint32(0x30C, r.PortMaxFrameSize);
  sink.Uint32(0x30E, r.NumberofDiscoveredPorts);
  if (r.PortKind == kCimFunctionFcoe) {
    sink.Uint32(0x306, static_cast<uint32_t>(r.DetailedStatus));
    sink.Field(0x330, r.FunctionalQosBandwidth);
    sink.Field(0x32F, r.FunctionalPortSpeed);
    if (r.PfcThrottle != 0xFF) sink.Uint32(0x337, r.PfcThrottle);
  } else {
    sink.Uint32(0x306, r.PortState);
  }
  sink.Uint32(0x320, r.PortKind);
  if (r.FecState != 0xFF) sink.Uint32(0x360, r.FecState);
  return out.Finish(size);
}

uint32_t BuildNicPortAttributeList(const CimNicPortAttributes& r, RM_AttributeList* list, uint32_t* size) {
  CimList out(list, *size);
  core::EntrySink& sink = *out;
  sink.Bytes(0x331, r.MacAddressText, sizeof r.MacAddressText);
  sink.Wwn(0x302, r.PortAddress);
  sink.Uint32(0x306, static_cast<uint32_t>(r.DetailedStatus));
  sink.Field(0x32F, r.FunctionalPortSpeed);
  sink.Uint32(0x310, r.MaximumMtu);
  sink.Uint32(0x325, r.CurrentMtu);
  sink.Uint32(0x322, r.PortState);
  sink.Field(0x323, r.PortName);
  sink.Field(0x330, r.FunctionalQosBandwidth);
  sink.Field(0x358, r.FunctionalQosMinBandwidth);
  char permanent[32] = {};
  std::snprintf(permanent, sizeof permanent, "%02X-%02X-%02X-%02X-%02X-%02X", r.PortAddress[0], r.PortAddress[1],
                r.PortAddress[2], r.PortAddress[3], r.PortAddress[4], r.PortAddress[5]);
  sink.Text(0x324, permanent);
  sink.Uint32(0x320, kCimFunctionNic);
  if (!IsEmpty(r.ConfiguredPortSpeed)) {
    sink.Field(0x351, r.ConfiguredPortSpeed);
    if (r.PortSpeedMode != kAllOnes) sink.Uint32(0x352, r.PortSpeedMode);
    if (r.DacCableLength != kAllOnes) sink.Uint32(0x353, r.DacCableLength);
    if (r.InterfaceType != kAllOnes) sink.Uint32(0x354, r.InterfaceType);
    if (!Is(r.AutoNegSupportedSpeeds, kNotAvailable)) sink.Field(0x34F, r.AutoNegSupportedSpeeds);
    if (!Is(r.ForceSupportedSpeeds, kNotAvailable)) sink.Field(0x350, r.ForceSupportedSpeeds);
  }
  if (Is(r.VnicMode, "1")) {
    sink.Field(0x332, r.VnicMode);
    sink.Field(0x333, r.VnicCaption);
    sink.Uint32(0x334, r.AccessVlan);
    sink.Field(0x335, r.MinimumBandwidth);
    sink.Field(0x336, r.MaximumBandwidth);
  }
  if (r.SriovState != kAllOnes) sink.Uint32(0x355, r.SriovState);
  if (r.VepaState != 0xFF) sink.Uint32(0x361, r.VepaState);
  return out.Finish(size);
}

uint32_t BuildPortStatisticsList(const CimPortStatistics& r, RM_AttributeList* list, uint32_t* size) {
  CimList out(list, *size);
  core::EntrySink& sink = *out;
  const struct {
    uint16_t id;
    uint64_t value;
  } rows[] = {
      {0x406, r.TxFrames},          {0x407, r.RxFrames},
      {0x408, r.TxWords},           {0x409, r.RxWords},
      {0x40C, r.LIPCount},          {0x40D, r.NOSCount},
      {0x40E, r.ErrorFrames},       {0x40F, r.DumpedFrames},
      {0x410, r.LinkFailureCount},  {0x411, r.LossOfSyncCount},
      {0x412, r.LossOfSignalCount}, {0x413, r.PrimitiveSeqProtocolErrCount},
      {0x414, r.InvalidTxWordCount}, {0x415, r.InvalidCRCCount},
      {0x419, r.PBSYFrames},        {0x420, r.FBSYFrames},
      {0x40A, r.TxKBytes},          {0x40B, r.RxKBytes},
      {0x404, r.TxSequences},       {0x405, r.RxSequences},
      {0x402, r.ExCountOrig},       {0x403, r.ExCountResp},
      {0x417, r.ActiveRPIs},        {0x418, r.ActiveXRIs},
      {0x423, r.ArbitrationTimeouts}, {0x422, r.ElasticBufOverruns},
      {0x416, r.LinkTransitions},   {0x421, r.PrimitiveSeqTimeouts},
  };
  for (const auto& row : rows) sink.Uint64(row.id, row.value);
  return out.Finish(size);
}

uint32_t BuildServerAttributeList(const CimServerAttributes& r, RM_AttributeList* list, uint32_t* size) {
  CimList out(list, *size);
  core::EntrySink& sink = *out;
  sink.Text(0x102, kNotAvailable);
  sink.Text(0x103, kNotAvailable);
  sink.Field(0x108, r.OSVersion);
  sink.Field(0x104, r.VersionString);
  sink.Field(0x101, r.SystemName);
  char16_t wide[sizeof r.SystemNameW / sizeof(char16_t) + 1] = {};
  std::memcpy(wide, r.SystemNameW, sizeof r.SystemNameW);
  sink.WideText(0x105, wide);
  return out.Finish(size);
}

uint32_t BuildLunAttributeList(const RM_LunAttributes& r, RM_AttributeList* list, uint32_t* size) {
  CimList out(list, *size);
  core::EntrySink& sink = *out;
  // The provider's count is taken as 32 bits, as a READ CAPACITY (10)
  // reply holds it.
  const uint32_t blocks = static_cast<uint32_t>(r.NumberOfBlocks);
  sink.Bytes(0x601, r.InquiryData, sizeof r.InquiryData);
  sink.Field(0x603, r.OSDeviceName);
  sink.Uint32(0x604, r.BlockSize);
  sink.Uint64(0x605, blocks);
  uint8_t capacity[16] = {};
  PutBigEndian32(capacity, blocks);
  PutBigEndian32(capacity + 4, r.BlockSize);
  sink.Bytes(0x602, capacity, sizeof capacity);
  return out.Finish(size);
}

uint32_t BuildVpdImage(const CimVpdRecord& r, uint8_t* image, uint32_t capacity) {
  uint32_t at = 0;
  const std::string_view product(r.ProductName, ::strnlen(r.ProductName, kCimVpdTextBytes));
  if (!product.empty() && !PutVpdEntry(image, capacity, at, "\x82\x82", r.ProductName)) {
    return kStatusInsufficientBuffer;
  }
  // The converged functions' images carry their V1 to V3 one keyword on.
  const bool shifted =
      product.find("CNA, NIC PF") != std::string_view::npos || product.find("CNA, iSCSI PF") != std::string_view::npos;
  const struct {
    const char* keyword;
    const char* text;
  } fixed[] = {
      {"PN", r.PartNumber},
      {"SN", r.SerialNumber},
      {"V0", r.V[0]},
      {shifted ? "VB" : "V1", r.V[1]},
      {shifted ? "V1" : "V2", r.V[2]},
      {shifted ? "V2" : "V3", r.V[3]},
      {"V4", r.V[4]},
      {"V5", r.V[5]},
  };
  for (const auto& entry : fixed) {
    if (entry.text[0] == '\0') continue;
    if (!PutVpdEntry(image, capacity, at, entry.keyword, entry.text)) return kStatusInsufficientBuffer;
  }
  for (size_t i = 0; i < kCimVpdTagPairs; ++i) {
    const uint32_t keyword = static_cast<uint32_t>(::strnlen(r.TagNames[i], kCimVpdTextBytes - 1));
    const uint32_t value = static_cast<uint32_t>(::strnlen(r.TagValues[i], kCimVpdTextBytes - 1));
    if (keyword == 0 || value == 0) break;
    if (at + keyword + 1 + value + 1 > capacity) return kStatusInsufficientBuffer;
    std::memcpy(image + at, r.TagNames[i], keyword);
    image[at + keyword] = static_cast<uint8_t>(value);
    std::memcpy(image + at + keyword + 1, r.TagValues[i], value);
    at += keyword + 1 + value;
  }
  if (at >= capacity) return kStatusInsufficientBuffer;
  image[at] = 0;
  return kStatusOk;
}

uint32_t BuildFruVpdImage(const CimFruVpdRecord& r, uint8_t* image, uint32_t capacity) {
  const struct {
    const char* keyword;
    const void* data;
    uint32_t length;
  } entries[] = {
      {"PA", r.ProductName, sizeof r.ProductName}, {"SN", r.SerialNumber, sizeof r.SerialNumber},
      {"PN", r.PartNumber, sizeof r.PartNumber},   {"MN", r.Manufacturer, sizeof r.Manufacturer},
      {"DM", r.Date, sizeof r.Date},               {"UU", r.Uuid, sizeof r.Uuid},
      {"CF", &r.CardFunction, 1},                  {"RI", &r.RevisionId, 1},
      {"FN", r.FruNumber, sizeof r.FruNumber},     {"FW", r.FruFirmware, sizeof r.FruFirmware},
  };
  uint32_t at = 0;
  for (const auto& entry : entries) {
    if (!PutFruEntry(image, capacity, at, entry.keyword, entry.data, entry.length)) return kStatusInsufficientBuffer;
  }
  return kStatusOk;
}

// ---- the routes ----------------------------------------------------------

uint32_t RouteCimGetHBAAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  return RouteToCim(host, [&](const CIMCredentials& entry) {
    CimHbaAttributesRecord record{};
    if (const uint32_t status = Wrappers().CimGetHBAAttributes(entry, wwn, &record); status != kStatusOk) {
      return status;
    }
    // What the extension does not fill stays as the first query left it.
    (void)Wrappers().CimGetExtendedHBAAttributes(entry, wwn, &record);
    return BuildHbaAttributeList(record, list, size);
  });
}

uint32_t RouteCimGetPortAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  return RouteToCim(host, [&](const CIMCredentials& entry) {
    uint32_t type = kCimFunctionFc;
    const uint32_t typeStatus = Wrappers().CimGetPortType(entry, wwn, &type);
    if ((typeStatus == kStatusOk && type == kCimFunctionFc) || type == kCimFunctionFc16Or32 ||
        type == kCimFunctionFcoe) {
      CimPortAttributes record{};
      if (const uint32_t status = Wrappers().CimGetPortAttributes(entry, wwn, &record); status != kStatusOk) {
        return status;
      }
      return BuildFcPortAttributeList(record, list, size);
    }
    if (type == kCimFunctionNic) {
      CimNicPortAttributes record{};
      if (const uint32_t status = Wrappers().CimGetNicPortAttributes(entry, wwn, &record); status != kStatusOk) {
        return status;
      }
      return BuildNicPortAttributeList(record, list, size);
    }
    return typeStatus;
  });
}

uint32_t RouteCimGetPortStatistics(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  return RouteToCim(host, [&](const CIMCredentials& entry) {
    CimPortStatistics record{};
    if (const uint32_t status = Wrappers().CimGetPortStatistics(entry, wwn, &record); status != kStatusOk) {
      return status;
    }
    return BuildPortStatisticsList(record, list, size);
  });
}

// A failed query is answered as such: a list of empty texts would pass for
// the host's.
uint32_t RouteCimGetServerAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  return RouteToCim(host, [&](const CIMCredentials& entry) {
    CimServerAttributes record{};
    if (const uint32_t status = Wrappers().CimGetServerAttributes(entry, wwn, &record); status != kStatusOk) {
      return status;
    }
    return BuildServerAttributeList(record, list, size);
  });
}

uint32_t RouteCimGetLunAttributes(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, uint64_t lun, RM_AttributeList* list,
                                  uint32_t* size) {
  return RouteToCim(host, [&](const CIMCredentials& entry) {
    RM_LunAttributes record{};
    if (const uint32_t status = Wrappers().CimGetLunAttributes(entry, wwn, target, lun, &record); status != kStatusOk) {
      return status;
    }
    return BuildLunAttributeList(record, list, size);
  });
}

uint32_t RouteCimGetVPD(RM_HostAddr host, HBA_WWN wwn, void* vpd, uint32_t* size) {
  return RouteCimGetVPDV2(host, wwn, 0, vpd, size);
}

uint32_t RouteCimGetVPDV2(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, void* vpd, uint32_t* size) {
  return RouteToCim(host, [&](const CIMCredentials& entry) {
    if (kind == 0) {
      CimVpdRecord record{};
      if (const uint32_t status = Wrappers().CimGetVPD(entry, wwn, &record); status != kStatusOk) return status;
      return BuildVpdImage(record, static_cast<uint8_t*>(vpd), *size);
    }
    CimFruVpdRecord record{};
    if (const uint32_t status = Wrappers().CimGetFRUVPD(entry, wwn, &record); status != kStatusOk) return status;
    return BuildFruVpdImage(record, static_cast<uint8_t*>(vpd), *size);
  });
}

}  // namespace cim
