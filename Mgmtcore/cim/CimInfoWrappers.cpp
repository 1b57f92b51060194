// Adapter and port information from CIM: the adapter record and its
// extension by function type, the attributes of a Fibre Channel port or
// FCoE function and of a NIC function, the port statistics, the versions,
// the server attributes and the CIM server's host name.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "adapterid/FamilyTests.h"
#include "cim/CimProperties.h"
#include "cim/CimText.h"
#include "cim/CimWrapperFrame.h"
#include "cim/CimWrapperHelpers.h"
#include "cim/CimWrappers.h"
#include "plat/text.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::String;
using W = CimWrapperId;

namespace {

// A present property's text, "Not Available" when null; a missing one
// leaves the field as it was.
template <size_t N>
void TextOrNotAvailable(const CIMInstance& instance, const char* name, char (&field)[N]) {
  // Three cases are kept apart: a missing property changes nothing, a null one writes the
  // placeholder and any other writes its text. CimGetHBAAttributes relies on the first when a
  // later property may replace a field filled earlier.
  const CimField f = FieldOf(instance, name);
  if (!f.present) return;
  PutText(field, f.null ? String(kCimNotAvailable) : f.text);
}

// "Not Available", replaced by a present, non-null text.
template <size_t N>
void PresetNotAvailable(const CIMInstance& instance, const char* name, char (&field)[N]) {
  // Unlike TextOrNotAvailable, this treats a missing property like a null one: both end as the
  // placeholder.
  PutText(field, String(kCimNotAvailable));
  const CimField f = FieldOf(instance, name);
  if (f.usable()) PutText(field, f.text);
}

// The text after the first 'x' (a 0x prefix dropped), cut to 31 characters,
// as a hexadecimal number.
uint32_t HexIdText(const String& value) {
  // "0x10DF" becomes "10DF" and is read as 0x10DF. A text without a lower-case 'x' is taken whole
  // from its first character.
  std::string text = Text(value);
  const size_t x = text.find('x');
  if (x != std::string::npos) text = text.substr(x + 1);
  return HexTextToNumber(text.substr(0, 31).c_str());
}

}  // namespace

// ---- HBA attributes ------------------------------------------------------------

uint32_t CimGetHBAAttributes(CIMCredentials entry, HBA_WWN wwn, CimHbaAttributesRecord* record) {
  // Cleared before the CIM call, so a failed call leaves a zeroed record. Several fields below
  // rely on this, since a missing property simply leaves them at zero.
  std::memset(record, 0, sizeof *record);
  CIMInstance hba;
  return RunCimWrapper(
      W::CimGetHBAAttributes, entry, wwn.wwn,
      {.attempt = [&](CimClientApi& s, const String& port) { return s.GetHbaInformation(port, &hba); },
       .convert = [&] {
         CimHbaAttributesRecord& r = *record;
         const CimField node = FieldOf(hba, "NodeWWN");
         if (node.usable()) HexTextInto(Text(node.text), r.Adapter.NodeWWN.wwn, 8);
         ReadTyped(hba, "ModelId", r.ModelId);
         TextOrNotAvailable(hba, "Model", r.Adapter.Model);
         TextOrNotAvailable(hba, "Description", r.Adapter.ModelDescription);
         TextOrNotAvailable(hba, "SerialNumber", r.Adapter.SerialNumber);
         TextOrNotAvailable(hba, "Manufacturer", r.Adapter.Manufacturer);
         TextOrNotAvailable(hba, "Version", r.Adapter.HardwareVersion);
         const CimField driver = FieldOf(hba, "DriverDetails");
         if (driver.present && driver.null) PutText(r.Adapter.DriverName, String(kCimNotAvailable));
         // DriverDetails carries the driver's name and version in one text, which is split over
         // two fields. When the property is null, the name gets the placeholder and the version
         // stays empty.
         if (driver.usable())
           SplitNameVersion(kvtcim::CIMValue(driver.text), r.Adapter.DriverName, sizeof r.Adapter.DriverName,
                            r.Adapter.DriverVersion, sizeof r.Adapter.DriverVersion);
         TextOrNotAvailable(hba, "FirmwareDetails", r.Adapter.FirmwareVersion);
         TextOrNotAvailable(hba, "ElementName", r.Adapter.NodeSymbolicName);
         // PciDeviceId must be filled before the CNAType step below, which tests it to choose the
         // function type.
         ReadTyped(hba, "DeviceID", r.PciDeviceId);
         ReadTyped(hba, "BoardTemperature", r.Temperature);
         // Packs three readings into one number: the board temperature at the bottom, the critical
         // threshold from bit 8 and the warning threshold from bit 16. With 55, 100 and 90 degrees
         // the result is 0x005A6437. This needs readings from 0 to 255, since a larger one runs
         // into its neighbour. A threshold of -1 counts as absent and leaves its bits alone.
         uint32_t temperature = static_cast<uint32_t>(r.Temperature);
         const int32_t warning = GetSint32Property(&hba, "ThresholdWarningTemp");
         const int32_t critical = GetSint32Property(&hba, "ThresholdCriticalTemp");
         if (warning != -1) temperature |= static_cast<uint32_t>(warning) << 16;
         if (critical != -1) temperature |= static_cast<uint32_t>(critical) << 8;
         r.Temperature = static_cast<int32_t>(temperature);
         PresetNotAvailable(hba, "KernelVersion", r.KernelVersion);
         PresetNotAvailable(hba, "BootCodeVersion", r.BootCodeVersion);
         PutText(r.FcodeVersion, GetStringProperty(&hba, "FCFCodeVersion"));
         PutText(r.EfiVersion, GetStringProperty(&hba, "FCEFIVersion"));
         PutText(r.UniversalBootVersion, GetStringProperty(&hba, "FCUniversalVersion"));
         PutText(r.X86BiosVersion, GetStringProperty(&hba, "FCx86BIOSVersion"));
         PresetNotAvailable(hba, "InitialLoad", r.InitialLoad);
         PresetNotAvailable(hba, "SLI1Name", r.Sli1Name);
         PresetNotAvailable(hba, "SLI2Name", r.Sli2Name);
         PresetNotAvailable(hba, "SLI3Name", r.Sli3Name);
         r.SliMode = GetUint32Property(&hba, "SliMode");
         TextOrNotAvailable(hba, "HostName", r.HostName);
         // Preset to all ones so that a vendor ID the provider does not give can be told from a
         // real zero.
         r.Adapter.VendorSpecificID = 0xFFFFFFFFu;
         ReadTyped(hba, "VendorSpecID", r.Adapter.VendorSpecificID);
         if (FieldOf(hba, "CNAType").present) {
           r.FunctionType = 0;
           ReadTyped(hba, "CNAType", r.FunctionType);
           // The device ID overrules the CNAType the provider reported, but just when that
           // property is present. Without it FunctionType keeps the zero from the memset. The
           // branches below and CimGetExtendedHBAAttributes choose their path by the result.
           if (adapterid::IsFc16Or32GbDeviceId(r.PciDeviceId)) r.FunctionType = kCimFunctionFc16Or32;
         }
         if (FieldOf(hba, "DiagVersion").present) {
           r.DiagVersion = 0;
           ReadTyped(hba, "DiagVersion", r.DiagVersion);
         }
         const CimField sub = FieldOf(hba, "SubAdapterID");
         // A null or empty sub-adapter gets "n/a", while a missing property leaves the field
         // empty. CimGetCnaFunctionAttributes later passes this text on to select the boot code
         // versions.
         if (sub.present) PutText(r.SubAdapterId, sub.null || sub.text.empty() ? String("n/a") : sub.text);
         const CimField ipl = FieldOf(hba, "IPLFilename");
         if (ipl.usable()) PutText(r.IplFileName, ipl.text);
         if (r.FunctionType == kCimFunctionFc16Or32 || r.FunctionType == kCimFunctionSplitFirmware) {
           PutText(r.SpFirmwareName, GetStringProperty(&hba, "SPFirmwareName"));
           PutText(r.UlpFirmwareName, GetStringProperty(&hba, "ULPFirmwareName"));
           // Replaces the FirmwareVersion taken from FirmwareDetails above, so the order matters.
           // If the provider has no UpdatedFirmware property, the earlier text stays.
           TextOrNotAvailable(hba, "UpdatedFirmware", r.Adapter.FirmwareVersion);
         } else if (r.FunctionType != kCimFunctionFc) {
           TextOrNotAvailable(hba, "FirmwareDetails", r.FirmwareDetails);
           TextOrNotAvailable(hba, "UpdatedFirmware", r.Adapter.FirmwareVersion);
           PutText(r.Adapter.OptionROMVersion, GetStringProperty(&hba, "OptRomVersion"));
           // 0xFFFF from the property reader means no value and becomes -1 here, because widening
           // it directly would give 65535 and look like a real status.
           r.FirmwareStatus = -1;
           const uint16_t status = GetUint16Property(&hba, "FirmwareStatus");
           if (status != 0xFFFF) r.FirmwareStatus = status;
           if (r.FunctionType == kCimFunctionFcoe) {
             PutText(r.SpFirmwareName, GetStringProperty(&hba, "SPFirmwareName"));
             PutText(r.SpFirmwareVersion, GetStringProperty(&hba, "SPFirmwareVersion"));
             PutText(r.UlpFirmwareName, GetStringProperty(&hba, "ULPFirmwareName"));
             PutText(r.UlpFirmwareVersion, GetStringProperty(&hba, "ULPFirmwareVersion"));
           }
         } else {
           PutText(r.FirmwareDetails, String(kCimNotAvailable));
           PutText(r.Adapter.OptionROMVersion, GetStringProperty(&hba, "OptRomVersion"));
         }
         return kStatusOk;
       }});
}

// ---- Extended HBA attributes ---------------------------------------------------

uint32_t CimGetExtendedHBAAttributes(CIMCredentials entry, HBA_WWN wwn, CimHbaAttributesRecord* record) {
  // The record is input as well as output: its FunctionType picks the path, and the CNA path also
  // reads its serial number and sub-adapter. It must therefore have been filled by
  // CimGetHBAAttributes first. There is no convert step, since the two helpers make further calls
  // on the session and write the record themselves.
  return RunCimWrapper(W::CimGetExtendedHBAAttributes, entry, wwn.wwn,
                       {.attempt = [&](CimClientApi& s, const String&) {
                         const uint32_t type = record->FunctionType;
                         if (type != kCimFunctionFc && type != kCimFunctionFc16Or32)
                           return CimGetCnaFunctionAttributes(s, wwn, record);
                         return CimGetFcPortAttributes(s, wwn, record);
                       }});
}

// Gathers up to four instances for one function (port, PCI, boot code, diagnostics) and then
// converts them in order. The port must be found, and missing PCI or diagnostics data ends the
// conversion with an error, leaving the fields written up to that point in the record. Missing
// boot code versions are tolerated.
uint32_t CimGetCnaFunctionAttributes(CimClientApi& s, HBA_WWN wwn, CimHbaAttributesRecord* record) {
  CimHbaAttributesRecord& r = *record;
  char text[kCimPortTextBytes] = {};
  WwnToHexString(wwn.wwn, text, sizeof text);
  const bool nic = r.FunctionType == kCimFunctionNic;
  // A NIC function is addressed by its MAC, so the WWN text just built is overwritten. All calls
  // below use the resulting port text.
  if (nic) MacToHexString(wwn.wwn, text, sizeof text);
  const String port(text);
  CIMInstance function, pci, boot, diagnostics;
  const uint32_t status = nic ? s.GetNicPortInformation(port, function) : s.GetPortInformation(port, &function);
  bool haveBoot = false;
  if (status == kStatusOk) {
    // The result is not checked here. The conversion tests below whether the instance was filled.
    s.GetDOVAPciInformation(port, pci);
    haveBoot = s.GetBootCodeVersions(port, boot, String(r.Adapter.SerialNumber), String(r.SubAdapterId)) == kStatusOk;
  }
  s.GetDiagnosticInfo(port, diagnostics);
  if (status != kStatusOk) return status;

  PutText(r.NetworkBootMethod, GetStringProperty(&function, "NB_BootMethod"));
  PutText(r.AvailableNetworkBootMethods, GetStringProperty(&function, "NB_AvailableMethods"));
  r.BootValue = GetUint32Property(&function, "NB_Value");
  r.FabricName[0] = 0;
  r.PortNumber = 0xFFFFFFFFu;
  const uint16_t number = GetUint16Property(&function, "PortNumber");
  // 0xFFFF means no number was given and leaves the 0xFFFFFFFF preset. Port 2 is stored as 2.
  if (number != 0xFFFF) r.PortNumber = number;
  // A PCI function the provider did not give ends the conversion here.
  if (pci.isUninitialized()) return kStatusError;
  r.Adapter.VendorSpecificID = GetUint16Property(&pci, "VendorID");
  r.SubVendorId = GetUint16Property(&pci, "SubVendorID");
  r.SubSystemId = GetUint16Property(&pci, "SubSystemID");
  // The 64-bit Generation value is cut to its low 32 bits. On the Fibre Channel path the same
  // field holds the PCI function number instead, so readers must look at the function type first.
  r.GenerationOrPciFunction = static_cast<uint32_t>(GetUint64Property(&function, "Generation"));
  r.PciDeviceId = HexIdText(GetStringProperty(&pci, "DeviceID"));
  const uint32_t ports = GetUint32Property(&function, "NumOfPortInstances");
  if (ports != 0xFFFFFFFFu) r.Adapter.NumberOfPorts = ports;
  // When the boot code call failed, the reads below get a null instance, so GetStringProperty has
  // to keep accepting one.
  const CIMInstance* versions = haveBoot ? &boot : nullptr;
  // Keeps a file name that CimGetHBAAttributes already found. The boot code instance just fills
  // the gap.
  if (r.IplFileName[0] == '\0') PutText(r.IplFileName, GetStringProperty(versions, "IPLFilename"));
  PutText(r.NcsiVersion, GetStringProperty(versions, "NCSIVersion"));
  PutText(r.UniversalBootVersion, GetStringProperty(versions, "FCOEUniversalVersion"));
  PutText(r.X86BiosVersion, GetStringProperty(versions, "FCOE_X86_BIOSVersion"));
  PutText(r.EfiVersion, GetStringProperty(versions, "FCOE_EFIVersion"));
  PutText(r.FcodeVersion, GetStringProperty(versions, "FCOE_FCODEVersion"));
  PutText(r.UefiBiosVersion, GetStringProperty(versions, "UEFI_BIOSVersion"));
  PutText(r.UefiNicVersion, GetStringProperty(versions, "UEFI_NICVersion"));
  PutText(r.UefiFcodeVersion, GetStringProperty(versions, "UEFI_FCODEVersion"));
  PutText(r.UefiIscsiVersion, GetStringProperty(versions, "UEFI_ISCSIVersion"));
  PutText(r.PxeBiosVersion, GetStringProperty(versions, "PXE_BIOSVersion"));
  PutText(r.PcieLinkSpeed, GetStringProperty(versions, "PCI_Express_LinkSpeed"));
  PutText(r.PcieBusWidth, GetStringProperty(versions, "PCI_Express_BusWidth"));
  r.PciBusNumber = GetUint32Property(&function, "PCIBusNumber");
  // Everything above is already in the record when this fails. The VNTag, MAC and FCoE fields
  // below are then not filled.
  if (diagnostics.isUninitialized()) return kStatusError;
  r.DiagVersion = GetUint16Property(&diagnostics, "MinorVersion");
  if (nic) {
    // 255 marks a VNTag state that could not be read.
    if (s.SetVNTag(port, 2, &r.VnTagState) != kStatusOk) r.VnTagState = 255;
    const std::string mac = Text(GetStringProperty(&function, "CurrentMACAddress"));
    // The placeholder is not hexadecimal, so its characters are copied as they are and cut to the
    // field. A reader of CurrentMac must allow for text bytes in place of a binary address.
    if (mac == kCimNotAvailable)
      CopyCut(mac, reinterpret_cast<char*>(r.CurrentMac), sizeof r.CurrentMac);
    else
      HexTextInto(mac, r.CurrentMac, sizeof r.CurrentMac);
  }
  if (r.FunctionType == kCimFunctionFcoe) {
    String ieee, node;
    GetOtherIdentifyingInfo(&function, "KORVAT:IEEE_ADDRESS", ieee);
    // An empty identity leaves the address as it was. Otherwise at most 31 characters go to the
    // converter.
    if (!ieee.empty()) HexTextInto(Text(ieee).substr(0, 31), r.IeeeAddress, sizeof r.IeeeAddress);
    GetOtherIdentifyingInfo(&function, "NodeWWN", node);
    if (!node.empty()) HexTextInto(Text(node).substr(0, 31), r.Adapter.NodeWWN.wwn, sizeof r.Adapter.NodeWWN.wwn);
    // Replaces the ModelId that CimGetHBAAttributes stored from the property of that name with the
    // hexadecimal value of Flags.
    r.ModelId = HexTextToNumber(Text(GetStringProperty(&function, "Flags")).c_str());
    r.FabricName[0] = 0;
    char fabric[24] = {};
    NormalizeCimString(GetStringProperty(&function, "FabricName"), fabric, sizeof fabric);
    HexTextInto(fabric, r.FabricName, sizeof r.FabricName);
  }
  return kStatusOk;
}

// Fills the record for a plain Fibre Channel port from two instances. A failure of the PCI query
// is noted in the fields and does not fail the call, while a failure of the adapter query does.
uint32_t CimGetFcPortAttributes(CimClientApi& s, HBA_WWN wwn, CimHbaAttributesRecord* record) {
  CimHbaAttributesRecord& r = *record;
  char text[kCimPortTextBytes] = {};
  WwnToHexString(wwn.wwn, text, sizeof text);
  const String port(text);
  CIMInstance adapter, pci;
  // The status is held back until the PCI fields are filled, so those are set even when the
  // adapter query fails.
  const uint32_t status = s.GetAdditionalAdapterInformation(port, adapter);
  if (s.GetDOVAPciInformation(port, pci) != kStatusOk) {
    // All ones mark unknown IDs. The PCI function and bus numbers are left as they were.
    r.SubVendorId = 0xFFFFFFFFu;
    r.SubSystemId = 0xFFFFFFFFu;
  } else {
    r.SubVendorId = GetUint16Property(&pci, "SubVendorID");
    r.SubSystemId = GetUint16Property(&pci, "SubSystemID");
    r.GenerationOrPciFunction = GetUint8Property(&pci, "FunctionNumber");
    r.PciBusNumber = GetUint8Property(&pci, "BusNumber");
  }
  if (status != kStatusOk) return status;

  r.FabricName[0] = 0;
  const CimField fabric = FieldOf(adapter, "FabricName");
  // 23 characters are room for eight bytes written with separators: 16 hex digits and 7
  // separators.
  if (fabric.usable()) HexTextInto(Text(fabric.text).substr(0, 23), r.FabricName, sizeof r.FabricName);
  const CimField number = FieldOf(adapter, "PortNumber");
  if (number.present && number.null) PutText(r.PortLabel, std::string("N/A"));
  if (number.usable()) {
    std::memset(r.PortLabel, 0, sizeof r.PortLabel);
    // The label holds the port number as a byte value, not as a digit: port 3 is stored as the
    // byte 3, not '3'. Port 0 gives an empty label, which the "NA" step below then replaces.
    r.PortLabel[0] = static_cast<char>(LeadingNumber(Text(number.text)));
  }
  ReadTyped(adapter, "nBootBIOSStatus", r.BootValue);
  const CimField firmware = FieldOf(adapter, "OperationalFirmware");
  if (firmware.usable()) {
    const std::string all = Text(firmware.text);
    // Cuts the version off the firmware name: "abc:v1.2" gives "abc". When ":v" does not occur,
    // find returns npos and the whole text is kept.
    PutText(r.FirmwareDetails, all.substr(0, all.find(":v")));
  }
  ReadTyped(adapter, "NumOfPortInstances", r.Adapter.NumberOfPorts);
  // A first byte of 0xFF marks that no IEEE address has been found. The loop below overwrites it
  // when the key turns up.
  r.IeeeAddress[0] = 0xFF;
  Array<String> values, keys;
  if (GetStringArrayProperty(&adapter, "OtherIdentifyingInfo", values) == kStatusOk &&
      GetStringArrayProperty(&adapter, "IdentifyingDescriptions", keys) == kStatusOk) {
    if (r.PortLabel[0] == '\0') PutText(r.PortLabel, std::string("NA"));
    // Just the first 16 characters, "KORVAT:IEEE_ADDR", take part in the match, so a key that is
    // cut or continues differently after them is still accepted.
    const std::string ieeeKey = std::string("KORVAT:IEEE_ADDRESS").substr(0, 16);
    // Keys and values are parallel arrays. Stopping at the shorter one keeps both indexes in range
    // when their lengths differ.
    for (kvtcim::Uint32 i = 0; i < std::min(values.size(), keys.size()); ++i) {
      const std::string key = Text(keys[i]);
      if (key.compare(0, 16, ieeeKey) == 0) {
        char plain[64] = {};
        RemoveColons(Text(values[i]).c_str(), plain, sizeof plain);
        HexTextInto(plain, r.IeeeAddress, sizeof r.IeeeAddress);
        break;
      }
      // A non-empty value replaces the label taken from the port number or the "NA" above. The
      // scan ends at the IEEE key, so this applies to keys that stand before it.
      if (key.rfind("VPD:V4", 0) == 0 && !values[i].empty()) PutText(r.PortLabel, values[i]);
    }
  }
  return status;
}

// ---- Fibre Channel port attributes ---------------------------------------------

uint32_t OperationalStatusToPortState(int32_t operationalStatus) {
  // Values without a row give 1. CimGetPortAttributes handles status 1 itself by means of the
  // detailed status, so the row that turns 1 into 4 serves other callers such as
  // CimGetNicPortAttributes.
  switch (operationalStatus) {
    case 1: return 4;
    case 2: return 2;
    case 3: return 6;
    case 6: return 7;
    case 10: return 3;
    case 11: return 5;
    case 0x8008: return 8;
    case 0x8014: return 20;
    case 0x8015: return 21;
    case 0x8016: return 22;
    default: return 1;
  }
}

// The bitmap must have room for 32 bytes. It is cleared before the value is examined, so a null
// value or one of another type gives an empty map and success.
uint32_t Fc4TypesToBitmap(const kvtcim::CIMValue& value, uint8_t* bitmap) {
  if (bitmap == nullptr) return kStatusInvalidArgument;
  std::memset(bitmap, 0, 32);
  const Array<kvtcim::Uint16>* types = std::get_if<Array<kvtcim::Uint16>>(&value.data());
  if (types == nullptr || value.isNull()) return kStatusOk;
  static constexpr uint16_t kKnown[] = {4,  5,  8,  9,  17, 18, 19, 21, 22, 23, 25, 26,
                                        27, 28, 32, 34, 36, 64, 80, 81, 82, 88, 96};
  for (const kvtcim::Uint16 t : *types) {
    // Besides dropping unknown types, this check bounds the index: the highest known type is 96,
    // which lands in byte 15. Without it a large value would write past the 32 bytes. As an
    // example, type 8 sets bit 0 of byte 2, and type 34 sets bit 2 of byte 7.
    if (std::find(std::begin(kKnown), std::end(kKnown), t) == std::end(kKnown)) continue;
    // FC-GS: big-endian word t / 32, bit t % 32.
    bitmap[4 * (t / 32) + 3 - (t % 32) / 8] |= static_cast<uint8_t>(1u << (t % 8));
  }
  return kStatusOk;
}

namespace {

uint32_t HbaPortType(const CIMInstance& port) {
  // A type that is not read stays 0 and so gives 1, whereas an unlisted type gives 3.
  uint16_t type = 0;
  ReadTyped(port, "PortType", type);
  switch (type) {
    case 0: return 1;
    // Type 1 means that the kind is spelled out in OtherPortType. The two known texts, in any
    // letter case, have codes of their own, and anything else gives 2.
    case 1: {
      const CimField other = FieldOf(port, "OtherPortType");
      if (other.usable() && EqualNoCase(other.text, "Private Loop")) return 20;
      if (other.usable() && EqualNoCase(other.text, "Point to Point")) return 21;
      return 2;
    }
    case 10: return 5;
    case 11: return 6;
    case 14: return 9;
    case 15: return 8;
    case 16: return 7;
    case 18: return 10;
    default: return 3;
  }
}

uint32_t ClassesOfService(const CIMInstance& port) {
  Array<kvtcim::Uint16> cos;
  if (!ReadTyped(port, "SupportedCOS", cos)) return 0;
  uint32_t bits = 0;
  for (const kvtcim::Uint16 c : cos) {
    switch (c) {
      case 7: bits |= 0x01; break;
      case 1: bits |= 0x02; break;
      case 2: bits |= 0x04; break;
      case 3: bits |= 0x08; break;
      case 4: bits |= 0x10; break;
      case 5: bits |= 0x40; break;
      // 0x5F is the union of the six bits above, so an entry of 0 sets them all. The entries 2 and
      // 3 together give 0x0C.
      case 0: bits |= 0x5F; break;
      default: break;
    }
  }
  return bits;
}

// A uint64 speed in bit/s by its decimal text, through a table.
struct SpeedRow {
  const char* bits;
  uint32_t code;
};
// The match is exact: a speed of 4000000000 finds its row, while a value slightly off or without a
// row gives 0, the same as a missing property.
uint32_t SpeedCode(const CIMInstance& port, const char* name, std::initializer_list<SpeedRow> rows) {
  uint64_t speed = 0;
  if (!ReadTyped(port, name, speed)) return 0;
  const std::string text = std::to_string(speed);
  for (const SpeedRow& row : rows)
    if (text == row.bits) return row.code;
  return 0;
}

void NodeWwnFromIdentity(const CIMInstance& port, uint8_t* nodeWwn) {
  String node;
  GetOtherIdentifyingInfo(&port, "NodeWWN", node);
  // An identity without a node name leaves the caller's bytes alone, so the target should be
  // initialised beforehand.
  if (!node.empty()) WwnTextToBytes(node, nodeWwn);
}

}  // namespace

uint32_t CimGetPortAttributes(CIMCredentials entry, HBA_WWN wwn, CimPortAttributes* record) {
  CIMInstance port;
  // The attempt step keeps the session and the port text here, because the convert step makes more
  // calls on them. This needs the session to stay alive until the convert step has ended.
  CimClientApi* session = nullptr;
  String portText;
  return RunCimWrapper(
      W::CimGetPortAttributes, entry, wwn.wwn,
      {.attempt = [&](CimClientApi& s, const String& text) {
         session = &s;
         portText = text;
         return s.GetPortInformation(text, &port);
       },
       .convert = [&] {
         CimPortAttributes& r = *record;
         // Cleared here and not up front, so a failed fetch leaves the caller's record as it was,
         // unlike CimGetHBAAttributes.
         std::memset(&r, 0, sizeof r);
         const CimField device = FieldOf(port, "DeviceID");
         if (device.usable()) {
           WwnTextToBytes(device.text, r.PortWWN);
           NodeWwnFromIdentity(port, r.NodeWWN);
         }
         r.PortType = HbaPortType(port);
         const CimField name = FieldOf(port, "ElementName");
         if (name.usable()) PutText(r.PortSymbolicName, name.text);
         r.PortSupportedClassofService = ClassesOfService(port);
         // The pairs carry pointers to the two bitmap fields, so Fc4TypesToBitmap writes straight
         // into the record.
         for (const auto& [property, bitmap] : {std::pair{"SupportedFC4Types", r.PortFc4TypesSupported},
                                                std::pair{"ActiveFC4Types", r.PortFc4TypesActive}}) {
           if (!FieldOf(port, property).usable()) continue;
           Fc4TypesToBitmap(port.getProperty(port.findProperty(property)).getValue(), bitmap);
         }
         const uint16_t detailed = GetUint16Property(&port, "DetailedStatus");
         // Must be set before the port state below, because operational status 1 is judged by it:
         // detailed status 4 gives state 4, and any other value gives 6.
         r.DetailedStatus = detailed == 0xFFFF ? -1 : detailed;
         const CimField operational = FieldOf(port, "OperationalStatus");
         if (operational.usable()) {
           const uint64_t value = LeadingNumber(Text(operational.text));
           switch (value) {
             case 0: r.PortState = 1; break;
             case 1: r.PortState = r.DetailedStatus == 4 ? 4 : 6; break;
             case 2: r.PortState = 2; break;
             case 6: r.PortState = 7; break;
             case 10: r.PortState = 3; break;
             case 11: r.PortState = 5; break;
             default: r.PortState = OperationalStatusToPortState(static_cast<int32_t>(value)); break;
           }
         }
         r.PortSpeed = SpeedCode(port, "Speed",
                                 {{"1000000000", 0x01}, {"2000000000", 0x02}, {"10000000000", 0x04},
                                  {"4000000000", 0x08}, {"8000000000", 0x10}, {"16000000000", 0x20},
                                  {"32000000000", 0x40}});
         // Feature 200 of the port's feature list: it keeps a configured speed.
         uint8_t features[kCimFeatureListBytes] = {};
         // The feature list comes from a separate CIM query. If that query fails, the features are
         // ignored and the configured speed reads as not available.
         const bool keepsSpeed = CimGetHBAFeatureList(entry, wwn, features) == kStatusOk &&
                                 features[kFeatureKorsitFc] == 1;
         PutText(r.ConfiguredPortSpeed,
                 keepsSpeed ? GetStringProperty(&port, "ConfigSpeed") : String(kCimNotAvailable));
         // The 10 Gbit/s row sets five bits.
         r.PortSupportedSpeed = SpeedCode(port, "MaxSpeed",
                                          {{"1000000000", 0x01}, {"2000000000", 0x03}, {"10000000000", 0x1F},
                                           {"4000000000", 0x0B}, {"8000000000", 0x1A}, {"16000000000", 0x38}});
         const uint32_t bitmap = GetUint32Property(&port, "SpeedBitmap");
         // A bitmap reported by the provider replaces the guess from the maximum speed, so it must
         // come second. It also covers maximums without a row, such as 32 Gbit/s.
         if (bitmap != 0xFFFFFFFFu) r.PortSupportedSpeed = bitmap;
         uint64_t mtu = 0;
         if (ReadTyped(port, "SupportedMaximumTransmissionUnit", mtu)) r.PortMaxFrameSize = static_cast<uint32_t>(mtu);
         r.PortFcId = GetUint32Property(&port, "FCID");
         const CimField fabric = FieldOf(port, "FabricName");
         // Three outcomes: a missing property fills the name with 0xFF, a null one leaves the
         // zeros from the memset, and a text is converted to bytes.
         if (!fabric.present) {
           std::memset(r.FabricName, 0xFF, sizeof r.FabricName);
         } else if (!fabric.null) {
           char plain[64] = {};
           NormalizeCimString(fabric.text, plain, sizeof plain);
           HexTextInto(plain, r.FabricName, sizeof r.FabricName);
         }
         PutText(r.OSDeviceName, String(kCimNotAvailable));
         Array<String> descriptions, infos;
         if (GetStringArrayProperty(&port, "IdentifyingDescriptions", descriptions) == kStatusOk) {
           // The first matching description decides, and its name is taken from the same index of
           // the other array. If that array is shorter or absent, the placeholder set above
           // remains.
           for (kvtcim::Uint32 i = 0; i < descriptions.size(); ++i) {
             if (!EqualNoCase(descriptions[i], "OS Device Name")) continue;
             if (GetStringArrayProperty(&port, "OtherIdentifyingInfo", infos) == kStatusOk && i < infos.size())
               PutText(r.OSDeviceName, infos[i]);
             break;
           }
         }
         PutText(r.FunctionalQosBandwidth, GetStringProperty(&port, "FunctionalQosBandwidth"));
         PutText(r.FunctionalPortSpeed, GetStringProperty(&port, "FunctionalPortSpeed"));
         r.NumberofDiscoveredPorts = GetUint32Property(&port, "NumberOfDiscoveredPorts");
         uint32_t kind = kCimPortTypeFc;
         // A port whose type cannot be found out is treated as Fibre Channel, which skips the FCoE
         // step below.
         r.PortKind = CimGetPortType(entry, wwn, &kind) == kStatusOk ? kind : kCimPortTypeFc;
         if (r.PortKind == kCimPortTypeFcoe) {
           // Repeated for FCoE because the earlier call depends on a usable DeviceID, and this one
           // does not.
           NodeWwnFromIdentity(port, r.NodeWWN);
           if (session->TxThrottle(portText, 0, r.PfcThrottle) != kStatusOk) r.PfcThrottle = 255;
         }
         (void)session->GetFECState(portText, r.FecState);  // 255 unless the port reports it
         return kStatusOk;
       }});
}

// ---- NIC port attributes -------------------------------------------------------

uint32_t CimGetNicPortAttributes(CIMCredentials entry, HBA_WWN mac, CimNicPortAttributes* record) {
  CimNicPortAttributes& r = *record;
  // Cleared before the wrapper runs, since the attempt step already writes VnicMode. Clearing in
  // the convert step would lose that text.
  std::memset(&r, 0, sizeof r);
  CIMInstance port, vnic, controller;
  CimClientApi* session = nullptr;
  String portText;
  return RunCimWrapper(
      W::CimGetNicPortAttributes, entry, mac.wwn,
      {.attempt = [&](CimClientApi& s, const String& text) {
         session = &s;
         portText = text;
         const uint32_t status = s.GetNicPortInformation(text, port);
         Array<String> infos;
         // The vNIC mode is the fourth entry of the port's identity list, and a shorter list
         // counts as "0". If the list cannot be read, the field stays empty, which also differs
         // from "0", so the vNIC query below is still tried.
         if (GetStringArrayProperty(&port, "OtherIdentifyingInfo", infos) == kStatusOk)
           PutText(r.VnicMode, infos.size() < 4 ? String("0") : infos[3]);
         if (std::strcmp(r.VnicMode, "0") != 0) {
           const String serial = FirstIdentifyingInfo(port, {kSerialNumber, kSerialAndSubAdapter, kVpdSerialNumber});
           uint64_t address = 0;
           // Packs the MAC with its first byte lowest: 00:11:22:33:44:55 becomes 0x554433221100.
           for (int i = 5; i >= 0; --i) address = (address << 8) | mac.wwn[i];
           // The result is not checked, so a missing vNIC does not fail the call. The convert step
           // looks at whether the instance was filled.
           if (!serial.empty()) s.GetVNicPortInformation(address, serial, vnic);
         }
         return status;
       },
       .convert = [&] {
         const CimField device = FieldOf(port, "DeviceID");
         if (device.usable()) {
           char plain[64] = {};
           StripMacDashes(Text(device.text).c_str(), plain, sizeof plain);
           // PortAddress must be set before the MAC text and the port type query below, which both
           // read it.
           HexTextInto(plain, r.PortAddress, 6);
         }
         const CimField current = FieldOf(port, "CurrentMacAddress");
         if (current.usable()) {
           char plain[64] = {};
           uint8_t bytes[6] = {};
           StripMacDashes(Text(current.text).c_str(), plain, sizeof plain);
           HexTextInto(plain, bytes, sizeof bytes);
           MacToDashedHexString(bytes, r.MacAddressText, sizeof r.MacAddressText);
         } else if (!current.present) {
           MacToDashedHexString(r.PortAddress, r.MacAddressText, sizeof r.MacAddressText);
         }
         const uint16_t detailed = GetUint16Property(&port, "DetailedStatus");
         // 0xFFFF means no value and becomes -1, and 3 is reported as 6. Other values pass
         // unchanged.
         r.DetailedStatus = detailed == 0xFFFF ? -1 : detailed == 3 ? 6 : detailed;
         r.MaximumMtu = static_cast<uint32_t>(GetUint64Property(&port, "SupportedMaximumTransmissionUnit"));
         r.CurrentMtu = static_cast<uint32_t>(GetUint64Property(&port, "ActiveMaximumTransmissionUnit"));
         PutText(r.FunctionalPortSpeed, GetStringProperty(&port, "FunctionalPortSpeed"));
         r.PortState = 1;
         Array<kvtcim::Uint16> operational;
         // The status list may hold several values, and the first one decides. A missing or empty
         // list leaves the state at 1.
         if (ReadTyped(port, "OperationalStatus", operational) && operational.size() > 0)
           r.PortState = OperationalStatusToPortState(operational[0]);
         const CimField name = FieldOf(port, "Name");
         if (name.usable()) PutText(r.PortName, name.text);
         PutText(r.FunctionalQosBandwidth, GetStringProperty(&port, "FunctionalQosBandwidth"));
         PutText(r.FunctionalQosMinBandwidth, GetStringProperty(&port, "FunctionalQosMinBandwidth"));
         if (!vnic.isUninitialized()) {
           PutText(r.VnicCaption, GetStringProperty(&vnic, "Caption"));
           r.AccessVlan = GetUint16Property(&vnic, "AccessVLAN");
           PutText(r.MinimumBandwidth, GetStringProperty(&vnic, "MinimumBandwidth"));
           PutText(r.MaximumBandwidth, GetStringProperty(&vnic, "MaximumBandwidth"));
         }
         uint32_t kind = kCimPortTypeFc;
         HBA_WWN address{};
         std::memcpy(address.wwn, r.PortAddress, sizeof address.wwn);
         // The type is asked for with the address the provider reported, not the one the caller
         // passed. If the query fails, the port counts as Fibre Channel.
         r.PortKind = CimGetPortType(entry, address, &kind) == kStatusOk ? kind : kCimPortTypeFc;
         if (r.PortKind == kCimPortTypeNic) {
           const uint16_t sriov = GetUint16Property(&port, "SRIOVState");
           // The state 3 is reported as 2, and a missing value as all ones. The other values pass
           // unchanged.
           r.SriovState = sriov == 0xFFFF ? 0xFFFFFFFFu : sriov == 3 ? 2 : sriov;
         }
         r.VepaState = GetUint8Property(&port, "VEPAState");
         // Fibre Channel ports, and those whose type query failed, end here with success. Their
         // controller fields stay zeroed.
         if (r.PortKind == kCimPortTypeFc) return kStatusOk;
         const uint32_t status = session->GetPortControllerInst(portText, controller);
         // A failed controller query fails the whole call, although the fields above are already
         // in the record.
         if (status != kStatusOk) return status;
         PutText(r.AutoNegSupportedSpeeds, GetStringProperty(&controller, "AutoNegSupportedSpeeds"));
         PutText(r.ConfiguredPortSpeed, GetStringProperty(&controller, "ConfiguredPortSpeed"));
         PutText(r.ForceSupportedSpeeds, GetStringProperty(&controller, "ForceSupportedSpeeds"));
         r.DacCableLength = GetUint32Property(&controller, "DACCableLength");
         const uint16_t mode = GetUint16Property(&controller, "PortSpeedMode");
         r.PortSpeedMode = mode == 0xFFFF ? 0xFFFFFFFFu : mode;
         r.InterfaceType = GetUint32Property(&controller, "InterfaceType");
         return kStatusOk;
       }});
}

// ---- Port statistics -----------------------------------------------------------

uint32_t CimGetPortStatistics(CIMCredentials entry, HBA_WWN wwn, CimPortStatistics* statistics) {
  CIMInstance counters;
  return RunCimWrapper(
      W::CimGetPortStatistics, entry, wwn.wwn,
      {.attempt = [&](CimClientApi& s, const String& port) { return s.GetPortStatistics(port, &counters); },
       .convert = [&] {
         CimPortStatistics& r = *statistics;
         std::memset(&r, 0, sizeof r);
         auto read = [&](const char* name) {
           // A counter the provider does not give reads as 0.
           uint64_t value = 0;
           ReadTyped(counters, name, value);
           return value;
         };
         r.TxFrames = read("PacketsTransmitted");
         // The provider counts bytes while the record counts words of four bytes: 4096 bytes are
         // 1024 words, and a remainder is dropped.
         r.TxWords = read("BytesTransmitted") / 4;
         r.RxFrames = read("PacketsReceived");
         r.RxWords = read("BytesReceived") / 4;
         r.LIPCount = read("LIPCount");
         // The counter may arrive as all ones in either 32 or 64 bits. Both forms are turned into
         // the one marker, so that they are not taken for a huge count.
         if (r.LIPCount == ~uint64_t{0} || r.LIPCount == 0xFFFFFFFFull) r.LIPCount = kCimCounterNotSupported;
         r.NOSCount = read("NOSCount");
         r.ErrorFrames = read("ErrorFrames");
         r.DumpedFrames = read("DumpedFrames");
         if (r.DumpedFrames == ~uint64_t{0}) r.DumpedFrames = kCimCounterNotSupported;
         r.LinkFailureCount = read("LinkFailures");
         r.LossOfSyncCount = read("LossOfSyncCounter");
         r.LossOfSignalCount = read("LossOfSignalCounter");
         r.PrimitiveSeqProtocolErrCount = read("PrimitiveSeqProtocolErrCount");
         r.InvalidTxWordCount = read("InvalidTransmissionWords");
         r.InvalidCRCCount = read("CRCErrors");
         r.PBSYFrames = static_cast<uint32_t>(read("PBSYFrames"));
         r.FBSYFrames = static_cast<uint32_t>(read("FBSYFrames"));
         // The numbers start at 0, so if the query does not set them, the provider is treated as
         // an old one.
         uint16_t major = 0, minor = 0, revision = 0, build = 0;
         CimGetProviderVersionNumbers(entry, &major, &minor, &revision, &build);
         // Older providers do not count these.
         const bool extended = major > 1;
         auto low32 = [&](const char* name) {
           // Keeps the low 32 bits, so a counter beyond 4294967295 wraps: 4294967296 is stored as
           // 0.
           return extended ? static_cast<uint32_t>(read(name)) : kCimCounterNotSupported;
         };
         r.TxSequences = low32("TxSequences");
         r.ActiveXRIs = low32("ActiveXRIs");
         r.ActiveRPIs = low32("ActiveRPIs");
         r.PrimitiveSeqTimeouts = low32("PrimitiveSeqTimesouts");
         r.ArbitrationTimeouts = low32("ArbitrationTimeouts");
         r.LinkTransitions = low32("LinkTransitions");
         r.ElasticBufOverruns = low32("ElasticBufOverruns");
         r.ExCountOrig = low32("ExCountOrig");
         r.ExCountResp = low32("ExCountResp");
         r.RxSequences = low32("RxSequences");
         // Derived from the same byte counts as the words above, so these two do not depend on the
         // provider's version.
         r.RxKBytes = read("BytesReceived") / 1024;
         r.TxKBytes = read("BytesTransmitted") / 1024;
         return kStatusOk;
       }});
}

// ---- Versions, server attributes, host name ------------------------------------

uint32_t CimGetAllVersions(CIMCredentials entry, char* versions) {
  CIMInstance identity;
  return RunCimWrapper(W::CimGetAllVersions, entry, nullptr,
                       {.attempt = [&](CimClientApi& s, const String&) { return s.GetAllVersions(identity); },
                        .convert = [&] {
                          // The caller's buffer is a row of text slots of equal size, addressed by
                          // version index. It must reach to the end of the highest slot written
                          // here.
                          auto slot = [&](int index) { return versions + index * RM_VERSION_TEXT_BYTES; };
                          for (const auto& [property, index] :
                               {std::pair{"LibZDLVersion", RM_VERSION_ZDL},
                                std::pair{"LibNODAVersion", RM_VERSION_NODA_LIBRARY},
                                std::pair{"LibMGMTCOREVersion", RM_VERSION_MGMTCORE}}) {
                            const CimField f = FieldOf(identity, property);
                            PutText(slot(index), RM_VERSION_TEXT_BYTES, f.present ? f.text : String(kCimNotAvailable));
                          }
                          // The identity is not asked for these four versions. The placeholder is
                          // written so that their slots hold defined text.
                          for (const int index : {RM_VERSION_DISCOVERY, RM_VERSION_CLI, RM_VERSION_NODA, RM_VERSION_AGENT})
                            PutText(slot(index), RM_VERSION_TEXT_BYTES, std::string(kCimNotAvailable));
                          return kStatusOk;
                        }});
}

uint32_t CimGetServerAttributes(CIMCredentials entry, HBA_WWN wwn, CimServerAttributes* record) {
  Array<kvtcim::CIMProperty> attributes;
  return RunCimWrapper(
      W::CimGetServerAttributes, entry, wwn.wwn,
      {.attempt = [&](CimClientApi& s, const String&) {
         uint32_t type = kCimPortTypeFc;
         // The port type picks the query. If it cannot be found out, the general attributes are
         // fetched, and the address is not used further.
         const bool nic = CimGetPortType(entry, wwn, &type) == kStatusOk && type == kCimPortTypeNic;
         return nic ? s.GetNicSystemAttributes(attributes) : s.GetSystemAttributes(attributes);
       },
       .convert = [&] {
         CimServerAttributes& r = *record;
         std::memset(&r, 0, sizeof r);
         // The attributes are matched by name, not position, so their order and any extra ones do
         // not matter. One that was not delivered leaves its field empty.
         for (const kvtcim::CIMProperty& p : attributes) {
           const String name = p.getName().getString();
           const std::string value = Text(p.getValue().toString());
           if (EqualNoCase(name, "SystemName")) {
             std::memset(r.SystemName, 0, sizeof r.SystemName);
             std::memset(r.SystemNameW, 0, sizeof r.SystemNameW);
             PutText(r.SystemName, value);
             const std::u16string wide = plat::toUtf16(r.SystemName);
             // Copies at most one character less than the field holds, so the last one keeps the
             // zero from the memset and the wide text is terminated.
             std::copy_n(wide.begin(), std::min(wide.size(), std::size(r.SystemNameW) - 1), r.SystemNameW);
           } else if (EqualNoCase(name, "VersionString")) {
             PutText(r.VersionString, value);
           } else if (EqualNoCase(name, "OSVersion")) {
             PutText(r.OSVersion, value);
           }
         }
         return kStatusOk;
       }});
}

// The caller's buffer must hold kCimHostNameBytes. It is written during the attempt itself, so
// after a failed query it may contain the text "Unknown", and the status has to be checked before
// the name is used.
uint32_t CimGetRemoteCimServerHostName(CIMCredentials entry, char* name) {
  return RunCimWrapper(W::CimGetRemoteCimServerHostName, entry, nullptr,
                       {.attempt = [&](CimClientApi& s, const String&) {
                         return s.GetRemoteCimServerHostName(name, kCimHostNameBytes);
                       }});
}

}  // namespace cim
