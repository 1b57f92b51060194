// The HBA information of a port: its adapter's instance with the host's
// name, the port's converged type and node WWN, the sub-adapter and the
// versions the provider publishes as software identities of the port or its
// adapter.
#include <cctype>

#include "cim/CimClientApi.h"
#include "cim/CimMethodFrame.h"
#include "cim/CimProperties.h"
#include "cim/CimText.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::CIMProperty;
using kvtcim::CIMValue;
using kvtcim::String;

namespace {

// What GetRemoteCimServerHostName is given (the name is cut to fit).
constexpr size_t kHostNameBytes = 128;

// The converged type of a port (CNAType): 2 FCoE, 3 NIC, 0 a port of an FC
// adapter (any other class).
uint32_t ConvergedTypeOf(const CIMInstance& port) {
  const String cls = GetStringProperty(&port, "CreationClassName");
  if (EqualNoCase(cls, "VIVOVUZ_FCPort")) return kCimPortTypeFcoe;
  if (EqualNoCase(cls, "VIVOVUZ_EthernetPort")) return kCimPortTypeNic;
  return kCimPortTypeFc;
}

// A text as a decimal number: leading white space and a sign, then the
// digits up to the first other character; 0 without a digit.
uint32_t LeadingDecimal(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint32_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    value = value * 10 + static_cast<uint32_t>(text[i] - '0');
  return negative ? 0u - value : value;
}

// The walk over the software identities: which kind an identity is, and
// what it copies into the output instance.
class IdentityWalk {
 public:
  IdentityWalk(CimMethodFrame& m, CIMInstance& out, const String& port, const String& serial, uint32_t type)
      : m_(m), out_(out), port_(port), serial_(serial), type_(type) {}

  void Take(const CIMInstance& identity) {
    if (!HasProperty(identity, "InstanceID")) return;
    id_ = PropertyText(identity, "InstanceID");
    m_.Tracef(__LINE__, "portwwn = %s, instance id = %s", Text(port_).c_str(), Text(id_).c_str());
    const bool fc = type_ == kCimPortTypeFc, fcoe = type_ == kCimPortTypeFcoe, nic = type_ == kCimPortTypeNic;
    // Of the port or its adapter (the serial counts for converged ports
    // only; an empty text names nothing).
    const bool ours = Has(port_) || (!fc && Has(serial_));
    if ((Has("HBA: Driver") && fc) || (Has("CNA: Driver vk2net") && nic) || (Has("CNA: Driver kvtnet") && nic) ||
        (Has("FCoE: Driver") && fcoe)) {
      m_.Trace(__LINE__, "Adding DriverDetails..");
      if (Copy(identity, "ElementName", "DriverDetails"))
        m_.Tracef(__LINE__, "Driver details....%s", ValueText("DriverDetails").c_str());
    } else if ((Has("HBA:Firmware") || Has("CNA:OperationalFirmware") ||
                (Has("KVT FCoE OperationalFirmware") && fcoe)) &&
               ours) {
      Firmware(identity);
    } else if (Has("Firmware Kernel") && Has(port_)) {
      m_.Trace(__LINE__, "Adding KernelVersion..");
      if (Copy(identity, "VersionString", "KernelVersion"))
        m_.Tracef(__LINE__, "KernelVersion....%s", ValueText("KernelVersion").c_str());
    } else if (Has("Boot Code") && ours) {
      BootCode(identity);
    } else if (Has("Functional Firmware stub") && Has(port_)) {
      m_.Trace(__LINE__, "Adding InitialLoad..");
      Copy(identity, "VersionString", "InitialLoad");
    } else if (Has("FC HBA Flash Image SLI-1") && Has(port_)) {
      m_.Trace(__LINE__, "Adding SLI1 Name..");
      Copy(identity, "VersionString", "SLI1Name");
    } else if (Has("FC HBA Flash Image SLI-2") && Has(port_)) {
      m_.Trace(__LINE__, "Adding SLI2 Name..");
      Copy(identity, "VersionString", "SLI2Name");
    } else if (Has("FC HBA Flash Image SLI-3") && Has(port_)) {
      m_.Trace(__LINE__, "Adding SLI3 Name..");
      Copy(identity, "VersionString", "SLI3Name");
    } else if ((Has("KVTHBA: Diagnostics v4") && fc) || (Has("KVT DOVA: Diagnostics v4") && !fc)) {
      if (HasProperty(identity, "VersionString")) {
        m_.Trace(__LINE__, "Adding DiagVersion");
        const uint32_t version = LeadingDecimal(Text(GetStringProperty(&identity, "VersionString")));
        SetProperty(out_, "DiagVersion", CIMValue(kvtcim::Uint32(version)));
      }
    }
  }

 private:
  bool Has(const String& text) const { return Holds(id_, text); }
  bool Has(const char* text) const { return Holds(id_, String(text)); }

  // The identity's property under another name, replacing the output's;
  // false when the identity has none.
  bool Copy(const CIMInstance& identity, const char* source, const char* target) {
    const kvtcim::Uint32 at = identity.findProperty(source);
    if (at == kvtcim::CIM_NOT_FOUND) return false;
    SetProperty(out_, target, identity.getProperty(at).getValue());
    return true;
  }
  std::string ValueText(const char* name) const { return Text(PropertyText(out_, name)); }

  void Firmware(const CIMInstance& identity) {
    m_.Trace(__LINE__, "Adding Operational FirmwareDetails..");
    if (Copy(identity, "VersionString", "FirmwareDetails"))
      m_.Tracef(__LINE__, "Firmware Details version string .. %s", ValueText("FirmwareDetails").c_str());
    Copy(identity, "SLI1FirmwareVersion", "SLI1Name");
    Copy(identity, "SLI2FirmwareVersion", "SLI2Name");
    Copy(identity, "SLI3FirmwareVersion", "SLI3Name");
    m_.Trace(__LINE__, "Adding Updated FirmwareDetails..");
    if (Copy(identity, "FirmwareOnFlash", "UpdatedFirmware")) {
      m_.Tracef(__LINE__, "UpdatedFirmware %s", ValueText("UpdatedFirmware").c_str());
    } else {
      m_.Tracef(__LINE__, "UpdatedFirmware %s", Text(id_).c_str());
      // Without the property the version rides in the InstanceID; an
      // InstanceID without the marker tells nothing.
      static const String kMarker("UpdatedFirmware:v");
      const kvtcim::Uint32 at = id_.find(kMarker);
      if (at != kvtcim::CIM_NOT_FOUND) {
        const String version = id_.subString(at + kMarker.size());
        m_.Tracef(__LINE__, "UpdatedFirmware ... %s", Text(version).c_str());
        SetProperty(out_, "UpdatedFirmware", CIMValue(version));
      }
    }
    if (Copy(identity, "DetailedStatus", "FirmwareStatus"))
      m_.Tracef(__LINE__, "Firwarestatus %s", ValueText("FirmwareStatus").c_str());
    if (Copy(identity, "SPFirmwareName", "SPFirmwareName")) m_.Trace(__LINE__, "Add SPFirmwareName");
    if (Copy(identity, "SPFirmwareVersion", "SPFirmwareVersion")) m_.Trace(__LINE__, "Adding SPFirmwareVersion");
    if (Copy(identity, "ULPFirmwareName", "ULPFirmwareName")) m_.Trace(__LINE__, "Adding ULPFirmwareName");
    if (Copy(identity, "ULPFirmwareVersion", "ULPFirmwareVersion")) m_.Trace(__LINE__, "Adding ULPFirmwareVersion");
    Copy(identity, "OptROMVersion", "OptROMVersion");
    String bootCode;
    const bool found =
        GetIdentityInfoValue(&identity, "BootCodeVersion", "IdentityInfoType", "IdentityInfoValue", bootCode);
    if (found && bootCode != String(kCimNotAvailable)) {
      m_.Tracef(__LINE__, "BootCodeVersion....%s", Text(bootCode).c_str());
      SetProperty(out_, "BootCodeVersion", CIMValue(bootCode));
    }
    FcBootVersions(identity);
  }

  void BootCode(const CIMInstance& identity) {
    m_.Trace(__LINE__, "Adding BootCodeVersion..");
    if (Copy(identity, "VersionString", "BootCodeVersion"))
      m_.Tracef(__LINE__, "BootCodeVersion....%s", ValueText("BootCodeVersion").c_str());
    if (Copy(identity, "OptROMVersion", "OptROMVersion")) m_.Trace(__LINE__, "Adding Opt ROM Version");
    FcBootVersions(identity);
  }

  void FcBootVersions(const CIMInstance& identity) {
    Copy(identity, "FC_FcodeVersion", "FCFCodeVersion");
    Copy(identity, "FC_EfiVersion", "FCEFIVersion");
    Copy(identity, "FCUniversalVersion", "FCUniversalVersion");
    Copy(identity, "FC_x86_BIOSVersion", "FCx86BIOSVersion");
  }

  CimMethodFrame& m_;
  CIMInstance& out_;
  const String& port_;
  const String& serial_;
  const uint32_t type_;
  String id_;
};

}  // namespace

uint32_t CimClientApi::GetHbaInformation(String port, CIMInstance* out) {
  return RunMethod({.place = "CimClientApi::GetHbaInformation"}, [&](CimMethodFrame& m) {
    if (out == nullptr) return kStatusInvalidArgument;
    CIMInstance portInstance;
    uint32_t status =
        GetCimInstanceByProperty("CIM_LogicalPort", "DeviceID", Text(port).c_str(), portInstance, kCimCacheReadStore);
    if (m.Failed(status, __LINE__, "Unable to get port instance")) return status;
    // iSCSI functions and SR-IOV virtual functions have no HBA information.
    if (EqualNoCase(GetStringProperty(&portInstance, "Name"), "iscsi") ||
        EqualNoCase(GetStringProperty(&portInstance, "Description"), "SRIOV"))
      return kStatusError;
    const uint32_t type = ConvergedTypeOf(portInstance);
    const bool converged = type != kCimPortTypeFc;
    status = GetAsicInstance(portInstance, *out);
    if (m.Failed(status, __LINE__, "Unable to get physical port/component instance")) return status;
    char host[kHostNameBytes] = {};
    const std::string hostName =
        GetRemoteCimServerHostName(host, sizeof host) == kStatusOk ? std::string(host) : std::string("TempName");
    out->addProperty(CIMProperty("HostName", CIMValue(String(hostName))));
    out->addProperty(CIMProperty("CNAType", CIMValue(kvtcim::Uint32(type))));
    m.Tracef(__LINE__, "computerName = %s", hostName.c_str());
    if (type != kCimPortTypeNic) {
      String nodeWwn;
      GetOtherIdentifyingInfo(&portInstance, "NodeWWN", nodeWwn);
      out->addProperty(CIMProperty("NodeWWN", CIMValue(nodeWwn)));
    }
    m.Trace(__LINE__, "Enumerating REDIVU_SoftwareIdentity.");
    const char* identityClass = converged ? "VIVOVUZ_SoftwareIdentity" : "REDIVU_SoftwareIdentity";
    String serial;
    if (converged) {
      serial = GetStringProperty(out, "SerialNumber");
      const kvtcim::Uint32 colon = serial.find(kvtcim::Char16(':'));
      if (colon != kvtcim::CIM_NOT_FOUND)
        out->addProperty(CIMProperty("SubAdapterID", CIMValue(serial.subString(colon + 1))));
    }
    Array<CIMInstance> identities;
    status = EnumerateInstancesDefaultNs(identityClass, identities, kCimCacheReadStore);
    if (m.Failed(status, __LINE__, "Enumeration failed. Exiting with error.")) return status;
    m.Tracef(__LINE__, "Enumeration returned %u instances", identities.size());
    m.Trace(__LINE__, Text(port).c_str());
    IdentityWalk walk(m, *out, port, serial, type);
    for (const CIMInstance& identity : identities) walk.Take(identity);
    m.Trace(__LINE__, "Exit");
    return kStatusOk;
  });
}

}  // namespace cim
