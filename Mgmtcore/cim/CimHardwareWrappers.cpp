// Hardware records from CIM: the adapter's VPD and FRU VPD, the PCI
// function's configuration registers, and the transceiver's decoded data.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "access/Transceiver.h"
#include "cim/CimProperties.h"
#include "cim/CimText.h"
#include "cim/CimWrapperFrame.h"
#include "cim/CimWrapperHelpers.h"
#include "cim/CimWrappers.h"
#include "core/PortMaintenance.h"
#include "plat/bytes.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::String;
using W = CimWrapperId;

namespace {

// Older providers (below major 2, unless the converged-adapter provider)
// do not serve the operation.
bool ProviderTooOld(const CimProviderVersion& v) { return v.isDovaProvider == 0 && v.major < 2; }

}  // namespace

// ---- VPD -----------------------------------------------------------------------

uint32_t CimGetVPD(CIMCredentials entry, HBA_WWN wwn, CimVpdRecord* record) {
  CimVpdRecord& r = *record;
  // Fills the fields from the port's identifying information (a provider
  // without a VPD class).
  auto fromIdentity = [&](CimClientApi& s, const String& port) {
    CIMInstance info;
    const uint32_t status = s.GetPortInformation(port, &info);
    Array<String> values, keys;
    if (status != kStatusOk || GetStringArrayProperty(&info, "OtherIdentifyingInfo", values) != kStatusOk ||
        GetStringArrayProperty(&info, "IdentifyingDescriptions", keys) != kStatusOk)
      return status;
    struct Key {
      const char* prefix;
      char* field;
    };
    const Key table[] = {{"VPD:PRODUCT_NAME", r.ProductName}, {"VPD:PART_NUMBER", r.PartNumber},
                         {"VPD:SERIAL_NUMBER", r.SerialNumber}, {"VPD:V0", r.V[0]}, {"VPD:V1", r.V[1]},
                         {"VPD:V2", r.V[2]}, {"VPD:V3", r.V[3]}, {"VPD:V4", r.V[4]}, {"VPD:V5", r.V[5]}};
    for (kvtcim::Uint32 i = 0; i < std::min(values.size(), keys.size()); ++i) {
      const std::string key = Text(keys[i]);
      for (const Key& k : table)
        if (key.rfind(k.prefix, 0) == 0) PutText(k.field, kCimVpdTextBytes, values[i]);
    }
    return status;
  };
  CIMInstance vpd;
  return RunCimWrapper(
      W::CimGetVPD, entry, wwn.wwn,
      {.gate = [](CimClientApi& s, const String&) { return NewerProviderGate(s); },
       .attempt = [&](CimClientApi& s, const String& port) {
         uint32_t type = kCimPortTypeFc;
         const uint32_t typed = CimGetPortType(entry, wwn, &type);
         // The type decides the fallback: without it the wrapper ends.
         if (typed != kStatusOk) throw CimWrapperEnds{typed};
         vpd = CIMInstance();
         const uint32_t status = s.GetVPDData(port, vpd);
         if (status == kStatusCimInvalidClass && type != 1 && type != kCimPortTypeNic) {
           vpd = CIMInstance();
           return fromIdentity(s, port);
         }
         return status;
       },
       .convert = [&] {
         if (vpd.isUninitialized()) return kStatusOk;  // the identity fallback filled the fields
         auto put = [&](const char* name, char* field) {
           const CimField f = FieldOf(vpd, name);
           if (f.present) PutText(field, kCimVpdTextBytes, f.text);
         };
         put("ProductName", r.ProductName);
         put("PartNumber", r.PartNumber);
         put("VPDSerialNumber", r.SerialNumber);
         static constexpr const char* kFields[] = {"FieldV0", "FieldV1", "FieldV2", "FieldV3", "FieldV4", "FieldV5"};
         for (int i = 0; i < 6; ++i) put(kFields[i], r.V[i]);
         Array<String> tags, values;
         if (GetStringArrayProperty(&vpd, "VPDTags", tags) == kStatusOk &&
             GetStringArrayProperty(&vpd, "VPDTagValues", values) == kStatusOk) {
           const kvtcim::Uint32 pairs = std::min<kvtcim::Uint32>({tags.size(), values.size(), kCimVpdTagPairs});
           for (kvtcim::Uint32 i = 0; i < pairs; ++i) {
             PutText(r.TagNames[i], kCimVpdTextBytes, tags[i]);
             PutText(r.TagValues[i], kCimVpdTextBytes, values[i]);
           }
         }
         return kStatusOk;
       }});
}

namespace {

// A text into a fixed-width field: its first characters, zero-padded, no
// terminator when it fills the field.
void PutFixed(char* field, size_t width, const String& text) {
  const std::string t = Text(text);
  std::memset(field, 0, width);
  std::memcpy(field, t.data(), std::min(t.size(), width));
}

}  // namespace

uint32_t CimGetFRUVPD(CIMCredentials entry, HBA_WWN wwn, CimFruVpdRecord* record) {
  CIMInstance fru;
  return RunCimWrapper(W::CimGetFRUVPD, entry, wwn.wwn,
                       {.attempt = [&](CimClientApi& s, const String& port) { return s.GetFRUVPDData(port, fru); },
                        .convert = [&] {
                          CimFruVpdRecord& r = *record;
                          auto put = [&](char* field, size_t width, const char* name) {
                            PutFixed(field, width, GetStringProperty(&fru, name));
                          };
                          put(r.ProductName, sizeof r.ProductName, "ProductName");
                          put(r.SerialNumber, sizeof r.SerialNumber, "SerialNumber");
                          put(r.PartNumber, sizeof r.PartNumber, "PartNumber");
                          put(r.Manufacturer, sizeof r.Manufacturer, "Manufacturer");
                          put(r.Date, sizeof r.Date, "Date");
                          put(r.FruNumber, sizeof r.FruNumber, "FRUNumber");
                          put(r.FruFirmware, sizeof r.FruFirmware, "FRUFirmwareDetail");
                          // A UUID that is not 32 hexadecimal digits leaves the field zero.
                          HexStrToBytes16(Text(GetStringProperty(&fru, "UUID")).c_str(), r.Uuid);
                          r.CardFunction = static_cast<uint8_t>(GetUint32Property(&fru, "CardFunction"));
                          r.RevisionId = static_cast<uint8_t>(GetUint32Property(&fru, "RevisionID"));
                          return kStatusOk;
                        }});
}

// ---- PCI registers -------------------------------------------------------------

namespace {

struct Register {
  uint16_t offset;
  const char* property;
};

// The PCI and PCI-X set (layout kinds 0 to 3) after the header.
constexpr Register kPciXSet[] = {
    {0x40, "FeatureEnable"},    {0x44, "PCIXCommand"},      {0x48, "PCIXStatus"}, {0x4C, "ECCControlStatus"},
    {0x50, "ECCFirstAddress"},  {0x54, "ECCSecondAddress"}, {0x58, "ECCAttribute"}, {0x5C, "PwrMgtCaps"},
    {0x60, "PwrMgtCtrl"},       {0x64, "MSICtrl"},          {0x68, "MSILowAddr"}, {0x6C, "MSIHighAddr"},
    {0x70, "MSIData"},          {0x74, "VPDAddr"},          {0x7C, "HotSwap"}};
// The PCI Express set.
constexpr Register kPcieSet[] = {
    {0x40, "FeatureEnable"},         {0x58, "PwrMgtCaps"},
    {0x5C, "PwrMgtCtrl"},            {0x60, "MSICtrl"},
    {0x64, "MSILowAddr"},            {0x68, "MSIHighAddr"},
    {0x6C, "MSIData"},               {0x70, "MSIMaskBits"},
    {0x74, "MSIPendingBits"},        {0x78, "MSIXCtrl"},
    {0x7C, "MSIXTableOffset"},       {0x80, "MSIXPBAOffset"},
    {0x84, "VPDAddr"},               {0x94, "PCIECap"},
    {0x98, "PCIEDeviceCapReg"},      {0x9C, "PCIEDeviceStatusCtrl"},
    {0xA0, "PCIEDeviceLinkCap"},     {0xA4, "PCIEDeviceLinkStatusCtrl"},
    {0xA8, "SlotCap"},               {0xAC, "SlotStatusCtrlReg"},
    {0xB0, "RootCapCtrlReg"},        {0xB4, "RootStatusReg"},
    {0xB8, "DeviceCap2Reg"},         {0xBC, "DeviceStatusCtl2Reg"},
    {0xC0, "LinkCap2Reg"},           {0xC4, "LinkStatus2Ctl2Reg"},
    {0xC8, "SlotCap2Reg"},           {0xCC, "SlotStatusCtl2Reg"},
    {0x100, "EnhancedCapHdrAER"},    {0x104, "UncorrectableErrStat"},
    {0x108, "UncorrectableErrMask"}, {0x10C, "UncorrectableErrSeverity"},
    {0x110, "CorrectableErrStat"},   {0x114, "CorrectableErrMask"},
    {0x118, "AdvErrCapCtl"},         {0x11C, "HeaderLog0x0"},
    {0x120, "HeaderLog0x4"},         {0x124, "HeaderLog0x8"},
    {0x128, "HeaderLog0xC"},         {0x12C, "EnhancedCapHdrPBUDG"},
    {0x130, "DataSelectReg"},        {0x134, "DataReg"},
    {0x138, "PowerBudget"}};
// Header bytes written unless not reported.
constexpr Register kHeaderBytes[] = {{0x08, "RevisionID"},    {0x09, "ProgIf"},       {0x0A, "SubClass"},
                                     {0x0B, "BaseClass"},     {0x0C, "CacheLineSize"}, {0x0D, "LatencyTimer"},
                                     {0x0E, "HeaderType"},    {0x0F, "BuiltInSelfTest"}, {0x34, "CapabilitiesPtr"},
                                     {0x3C, "InterruptLine"}, {0x3E, "MinimumGrant"}, {0x3F, "MaximumLatency"}};
constexpr Register kHeaderWords[] = {
    {0x04, "Command"}, {0x06, "PCIStatus"}, {0x2C, "SubVendorID"}, {0x2E, "SubSystemID"}};

void FillPciRegisters(const CIMInstance& pci, RM_PciRegistersV2* out) {
  std::memset(out, 0, sizeof *out);
  uint8_t* d = out->Data;
  plat::StoreU16(d, 0x00, GetUint16Property(&pci, "VendorID"));
  const CimField device = FieldOf(pci, "DeviceID");
  if (device.usable()) {
    std::string text = Text(device.text);
    const size_t x = text.find('x');
    if (x != std::string::npos) text = text.substr(x + 1);
    plat::StoreU16(d, 0x02, static_cast<uint16_t>(HexTextToNumber(text.c_str())));
  }
  for (const Register& r : kHeaderWords) {
    const uint16_t v = GetUint16Property(&pci, r.property);
    if (v != 0xFFFF) plat::StoreU16(d, r.offset, v);
  }
  for (const Register& r : kHeaderBytes) {
    const uint8_t v = GetUint8Property(&pci, r.property);
    if (v != 0xFF) d[r.offset] = v;
  }
  static constexpr const char* kBars[] = {"BaseAddresses0", "BaseAddresses1", "BaseAddresses2",
                                          "BaseAddresses3", "BaseAddresses4", "BaseAddresses5"};
  for (int bar = 0; bar < 6; ++bar) plat::StoreU32(d, 0x10 + 4 * bar, GetUint32Property(&pci, kBars[bar]));
  plat::StoreU32(d, 0x28, GetUint32Property(&pci, "CIS"));
  uint32_t rom = GetUint32Property(&pci, "ExpansionROMBaseAddress");
  if (rom == 0xFFFFFFFFu) rom = GetUint32Property(&pci, "ROMBaseAddress");
  plat::StoreU32(d, 0x30, rom);
  const uint16_t pin = GetUint16Property(&pci, "InterruptPin");
  d[0x3D] = pin != 0xFFFF ? static_cast<uint8_t>(pin) : GetUint8Property(&pci, "InterruptPin");
  const uint32_t kind = GetUint32Property(&pci, "PCIType");
  out->Kind = kind == 0xFFFFFFFFu ? 0 : kind;
  const bool express = out->Kind > 3;
  for (const Register& r : express ? std::span<const Register>(kPcieSet) : std::span<const Register>(kPciXSet)) {
    const uint32_t v = GetUint32Property(&pci, r.property);
    if (v != 0xFFFFFFFFu) plat::StoreU32(d, r.offset, v);
  }
  Array<kvtcim::Uint32> vpd;
  if (GetUint32ArrayProperty(&pci, "VPDData", vpd) == kStatusOk) {
    const kvtcim::Uint32 words = express ? 3 : 1;
    for (kvtcim::Uint32 i = 0; i < std::min(words, vpd.size()); ++i)
      plat::StoreU32(d, (express ? 0x88 : 0x78) + 4 * i, vpd[i]);
  }
}

}  // namespace

uint32_t CimDiagReadPCIRegistersV2(CIMCredentials entry, HBA_WWN port, RM_PciRegistersV2* registers) {
  uint32_t type = kCimPortTypeFc;
  const uint32_t typed = CimGetPortType(entry, port, &type);
  // The port text by the function's type (the query's failure selects the WWN).
  char text[kCimPortTextBytes] = {};
  if (typed == kStatusOk && type == kCimPortTypeNic)
    MacToHexString(port.wwn, text, sizeof text);
  else if (typed != kStatusOk || type == kCimPortTypeFc || type == kCimPortTypeFcoe)
    WwnToHexString(port.wwn, text, sizeof text);
  const String portText(text);
  CIMInstance pci;
  return RunCimWrapper(W::CimDiagReadPCIRegistersV2, entry, nullptr,
                       {.attempt = [&](CimClientApi& s, const String&) { return s.GetDOVAPciInformation(portText, pci); },
                        .convert = [&] {
                          FillPciRegisters(pci, registers);
                          return kStatusOk;
                        }});
}

// ---- Transceiver ---------------------------------------------------------------

namespace {

// The decoded part of the record, where the local reader writes it.
constexpr size_t kSffDecodedOffset = 584;

// 'text' left-justified, blank-padded and cut to 'width' characters.
void PutPadded(char* field, size_t width, const std::string& text) {
  std::memset(field, ' ', width);
  std::memcpy(field, text.data(), std::min(text.size(), width));
}

uint8_t SpeedBit(unsigned long gbits) {
  switch (gbits) {
    case 1: return 0x01;
    case 2: return 0x04;
    case 4: return 0x10;
    case 8: return 0x40;
    case 10: return 0x80;
    case 16: return 0x20;
    case 32: return 0x08;
    default: return 0;
  }
}

void FillSff(const CIMInstance& t, uint8_t* record) {
  std::memset(record, 0, core::kSffDataRecordBytes);
  kvtaccess::TransceiverInfo info{};
  const CimField manufacturer = FieldOf(t, "Manufacturer");
  if (manufacturer.usable()) {
    info.VendorTextValid = 1;
    PutPadded(info.VendorName, 16, Text(manufacturer.text));
  }
  const CimField oui = FieldOf(t, "OUI");
  if (oui.usable()) {
    const std::string text = Text(oui.text);
    size_t from = 0;
    for (int part = 0; part < 3 && from <= text.size(); ++part) {
      size_t dash = text.find('-', from);
      if (dash == std::string::npos) dash = text.size();
      info.VendorOui[part] = static_cast<uint8_t>(HexTextToNumber(text.substr(from, dash - from).c_str()));
      from = dash + 1;
    }
  }
  const CimField part = FieldOf(t, "PartNumber");
  if (part.usable()) PutPadded(info.VendorPN, 16, Text(part.text));
  const CimField version = FieldOf(t, "Version");
  if (version.usable()) PutPadded(info.VendorRev, 4, Text(version.text));
  const CimField serial = FieldOf(t, "SerialNumber");
  if (serial.usable()) PutPadded(info.VendorSN, 16, Text(serial.text));
  const CimField date = FieldOf(t, "ManufactureDate");
  if (date.usable()) {
    char padded[9];
    PutPadded(padded, 8, Text(date.text));
    const char code[6] = {padded[2], padded[3], padded[4], padded[5], padded[6], padded[7]};
    std::memcpy(info.DateCode, code, sizeof code);
  }
  kvtcim::Uint8 byte = 0;
  if (ReadTyped(t, "Identifier", byte)) {
    info.IdValid = 1;
    info.Identifier = byte;
  }
  if (ReadTyped(t, "ExtIdentifier", byte)) info.ExtIdentifier = byte;
  if (ReadTyped(t, "Connector", byte)) info.Connector = byte;
  const CimField wave = FieldOf(t, "WaveLength");
  if (wave.usable()) info.Wavelength = static_cast<uint16_t>(std::strtoul(Text(wave.text).c_str(), nullptr, 10));
  auto real = [&](const char* name, float& field) {
    const CimField f = FieldOf(t, name);
    if (!f.usable()) return false;
    field = std::strtof(Text(f.text).c_str(), nullptr);
    return true;
  };
  if (real("Temperature", info.Temperature)) info.DiagValid = 1;
  real("Vcc", info.Vcc);
  real("TxBiasCurrent", info.TxBiasCurrent);
  real("TxPower", info.TxPower);
  real("RxPower", info.RxPower);
  const CimField speeds = FieldOf(t, "SupportedSpeeds");
  if (speeds.usable() && !speeds.text.empty()) {
    plat::StoreU32(record, 0, 2);
    const std::string text = Text(speeds.text);
    size_t from = 0;
    while (from < text.size()) {
      size_t blank = text.find(' ', from);
      if (blank == std::string::npos) blank = text.size();
      info.FcSpeedCode |= SpeedBit(std::strtoul(text.substr(from, blank - from).c_str(), nullptr, 10));
      from = blank + 1;
    }
  }
  std::memcpy(record + kSffDecodedOffset, &info, sizeof info);
}

}  // namespace

uint32_t CimGetSffData(CIMCredentials entry, HBA_WWN wwn, uint8_t* record, uint32_t* size) {
  // A record smaller than the transceiver record would be overrun.
  if (size == nullptr) return kStatusInvalidArgument;
  if (*size < core::kSffDataRecordBytes) return kStatusInsufficientBuff;
  CimProviderVersion version{};
  const uint32_t status = CimGetProviderVersion(entry, &version);
  if (status != kStatusOk) return status;
  if (ProviderTooOld(version)) return kStatusNotSupported;
  CIMInstance transceiver;
  return RunCimWrapper(W::CimGetSffData, entry, wwn.wwn,
                       {.attempt = [&](CimClientApi& s, const String& port) { return s.GetSffData(port, transceiver); },
                        .convert = [&] {
                          FillSff(transceiver, record);
                          *size = core::kSffDataRecordBytes;
                          return kStatusOk;
                        }});
}

}  // namespace cim
