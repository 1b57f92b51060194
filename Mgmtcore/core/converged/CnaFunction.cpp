#include "core/converged/CnaFunction.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "cna/mal/MalNodes.h"
#include "cna/mal/MalOperations.h"
#include "cna/dcb/FcoeOperations.h"
#include "cna/mal/MalReaders.h"
#include "core/FeatureList.h"
#include "core/converged/CnaPort.h"
#include "core/converged/CnaText.h"

namespace coremodel {

namespace {

std::string Ipv4Text(const uint8_t* a) {
  char text[20];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
  return text;
}

std::string BoundedText(const char* text, size_t max) { return std::string(text, strnlen(text, max)); }

void CopyPciIds(CnaFunction& f, const mal::MalPciIds& pci) {
  f.deviceId = static_cast<uint16_t>(pci.DeviceID);
  f.vendorId = static_cast<uint16_t>(pci.VendorID);
  f.subsystemVendorId = static_cast<uint16_t>(pci.SubsysVendorID);
  f.subsystemDeviceId = static_cast<uint16_t>(pci.SubsysDeviceID);
  f.busNumber = pci.BusNumber;
  f.deviceNumber = static_cast<uint16_t>(pci.DeviceNumber);
  f.deviceAndFunction = static_cast<uint16_t>(pci.DeviceNumber * 8 + pci.FunctionNumber);
}

void CopyVnic(CnaFunction& f, const mal::MalVNicInfo& v) {
  f.vnicEnabled = static_cast<uint32_t>(v.vNICEnabled);
  f.vnicName = BoundedText(v.vNICName, sizeof v.vNICName);
  f.outerVlanId = static_cast<uint32_t>(v.OuterVLANID);
  f.minBandwidth = static_cast<uint32_t>(v.MinBandwidth);
  f.maxBandwidth = static_cast<uint32_t>(v.MaxBandwidth);
}

// The link speed rule: reworded, or "Not Available" without a unit.
std::string LinkSpeedText(const char* speed) {
  std::string out;
  return RewordSpeed(speed, &out) ? out : "Not Available";
}

uint32_t MaxSpeedCode(const std::string& text) {
  static const std::pair<const char*, uint32_t> kCodes[] = {{"1Gb", 1},  {"2Gb", 2},   {"10Gb", 4},  {"4Gb", 8},
                                                            {"8Gb", 16}, {"16Gb", 32}, {"20Gb", 128}};
  for (const auto& [name, code] : kCodes)
    if (text == name) return code;
  return 0;
}

}  // namespace

void CnaFunction::Trace(const std::string& text) const {
  if (log_) log_->WriteLine(text);
}

void CnaFunction::SelectMacs(const uint8_t* p, const uint8_t* c, bool usePermanent) {
  const uint8_t* primary = usePermanent && MacPresent(p) ? p : c;
  primaryMacText = MacText(primary);
  wwn.fill(0);
  std::memcpy(wwn.data(), primary, 6);
  currentMacText = MacText(MacPresent(c) ? c : p);
}

uint32_t CnaFunction::DumpPci(const char* action, const char* traceHead, uint8_t* buffer, uint32_t length) {
  if (buffer == nullptr) return 1;
  if (length > 316 || length % 4 != 0) return 4;
  // The region is 256 bytes; a shorter buffer gets its own length only.
  uint8_t region[256] = {};
  const uint32_t status = mal::MAL_DumpPCIConfigRegion(GetTag(), action, region);
  if (status != 0) {
    Trace(std::string(traceHead) + std::to_string(status));
    return status;
  }
  std::memcpy(buffer, region, std::min<uint32_t>(length, sizeof region));
  return 0;
}

// ---- NIC ------------------------------------------------------------------------

uint32_t NIC::GetProps(bool quick) {
  mal::MalNicProperties p{};
  const uint32_t status = quick ? mal::MAL_GetNicPropertiesAndPciIds(tag, &p) : mal::MAL_GetNicPhysicalProperties(tag, &p);
  if (status != 0) {
    Trace("[GetNICProps]MAL_GetNicPhysicalProperties returned status= " + std::to_string(status) +
          " .phys tag= " + std::to_string(tag));
    return status;
  }
  driverName = BoundedText(p.driver.DriverName, sizeof p.driver.DriverName);
  driverVersion = BoundedText(p.driver.DriverVersion, sizeof p.driver.DriverVersion);
  ifName = BoundedText(p.IfName, sizeof p.IfName);
  minBitsPerSecond = static_cast<uint32_t>(p.MinBitsPerSecond);
  maxBitsPerSecond = static_cast<uint32_t>(p.MaxBitsPerSecond);
  maxMtu = static_cast<uint32_t>(p.MaxMTUSize);
  CopyPciIds(*this, p.pci);
  availableBootMethods = BoundedText(p.networkBoot.AvailableNetworkBootMethods, sizeof p.networkBoot.AvailableNetworkBootMethods);
  bootMethod = BoundedText(p.networkBoot.NetworkBootMethod, sizeof p.networkBoot.NetworkBootMethod);
  bootState = static_cast<uint32_t>(p.networkBoot.NetworkBootState);
  sriovState = static_cast<uint32_t>(p.SRIOVState);
  roceEnabled = static_cast<uint32_t>(p.IsRoCEEnabled);
  vepaState = static_cast<uint32_t>(p.VEPAState);
  portNumber = p.PortNumber;
  mtu = static_cast<uint32_t>(p.MTUSize);
  if (p.IsVF == 1) core::FeatureList().SetVirtualNicFunctionSeen();
  linkState = LinkStateOf(p.LogicalLinkStatus);
  SelectMacs(p.PermanentMACAddress, p.MACAddress, p.IsVF != 1);
  currentMacKey.fill(0);
  std::memcpy(currentMacKey.data(), MacPresent(p.MACAddress) ? p.MACAddress : p.PermanentMACAddress, 6);
  if (!quick) {
    revisionId = p.pciConfig[8];
    const auto& cim = p.cim;
    capabilities = BoundedText(cim.Capabilities, sizeof cim.Capabilities);
    enabledCapabilities = BoundedText(cim.EnabledCapabilities, sizeof cim.EnabledCapabilities);
    linkTechnology = BoundedText(cim.LinkTechnology, sizeof cim.LinkTechnology);
    protocolIfType = BoundedText(cim.ProtocolIfType, sizeof cim.ProtocolIfType);
    ipEndPointName = BoundedText(cim.IPProtocolEndPointName, sizeof cim.IPProtocolEndPointName);
    ipIfType = BoundedText(cim.IPProtocolIfType, sizeof cim.IPProtocolIfType);
    ipv4Address = Ipv4Text(cim.IPv4Address);
    subnetMask = Ipv4Text(cim.SubnetMask);
    addressOrigin = BoundedText(cim.AddressOrigin, sizeof cim.AddressOrigin);
    gateway = Ipv4Text(cim.GateWay);
    ipv6Address = BoundedText(cim.IPv6Address.text, 64);
    ipv6Gateway = BoundedText(cim.IPv6Gateway.text, 64);
    CopyVnic(*this, p.vnic);
    linkSpeed = LinkSpeedText(p.PortSpeed);
  }
  return 0;
}

uint32_t NIC::ReadPCIRegisters(uint8_t* buffer, uint32_t length) {
  return DumpPci("DumpNICPCIConfigRegion", "[NIC::ReadPCIRegisters] DumpNICPCIConfigRegion failed. rmStatus=", buffer,
                 length);
}

uint32_t NIC::EraseConfiguration() {
  const uint32_t status = mal::MAL_EraseConfiguration(tag, "EraseNICConfiguration", 0);
  return status != 0 ? status : 247;  // a NIC's erase takes effect after a reboot
}

uint32_t NIC::UpdateLinkState() {
  char text[256] = "";
  const uint32_t status = mal::MAL_GetNicLinkStatus(tag, text);
  if (status == 0) linkState = LinkStateOf(text);
  return status;
}

// ---- iSCSI ----------------------------------------------------------------------

uint32_t iSCSI::GetProps(bool) {
  mal::MaliSCSIPhysicalProperties p{};
  uint32_t status = mal::MAL_GetiSCSIPhysicalProperties(tag, &p);
  const std::string failed = "[GetiSCSIProps]MAL_GetiSCSIPhysicalProperties returned status= ";
  if (status == 0) {
    driverName = BoundedText(p.driver.DriverName, sizeof p.driver.DriverName);
    driverVersion = BoundedText(p.driver.DriverVersion, sizeof p.driver.DriverVersion);
    CopyPciIds(*this, p.pci);
    revisionId = p.pciConfig[8];
    ldto = p.LDTO;
    defaultEto = p.DefaultETO;
    portNumber = p.PortNumber;
    maxCdbLength = static_cast<uint32_t>(p.MaxCDBLength);
    biosEnable = static_cast<uint32_t>(p.iSCSIBIOSEnable);
    CopyVnic(*this, p.vnic);
  } else {
    Trace(failed + std::to_string(status) + " .phys tag= " + std::to_string(tag));
  }
  mal::MalNicConfig c{};
  status = mal::MAL_GetNicConfigProperties(tag, &c);
  if (status != 0) {
    Trace(failed + std::to_string(status) + " .phys tag= " + std::to_string(tag));
    return status;
  }
  SelectMacs(c.PermanentMACAddress, c.MACAddress, true);
  linkSpeed = LinkSpeedText(c.PortSpeed);
  const std::string max = BoundedText(c.PortMaxSpeed, sizeof c.PortMaxSpeed);
  maxSpeedCode = MaxSpeedCode(max);
  RewordSpeed(max, &maxSpeed);  // keeps the previous text without a unit
  maxMtu = static_cast<uint32_t>(c.MaxMTUSize);
  activePort = static_cast<uint32_t>(c.ActivePort);
  linkState = LinkStateOf(c.LogicalLinkStatus);
  return 0;
}

uint32_t iSCSI::ReadPCIRegisters(uint8_t* buffer, uint32_t length) {
  return DumpPci("DumpiSCSIPCIConfigRegion",
                 "[iSCSI::ReadPCIRegisters] DumpiSCSIPCIConfigRegion failed. rmStatus=", buffer, length);
}

uint32_t iSCSI::EraseConfiguration() {
  const uint32_t status = mal::MAL_EraseConfiguration(tag, "EraseConfiguration", 0xFF);
  if (status == 0) return 0;
  uint32_t code = 0;
  if (mal::lastStatusCode(&code) && code == 41) return 115;  // the target still has sessions
  return status;
}

uint32_t iSCSI::UpdateLinkState() {
  char text[256] = "";
  const uint32_t status = mal::MAL_GetiSCSILinkStatus(tag, text);
  if (status == 0) linkState = LinkStateOf(text);
  return status;
}

// ---- FCoE -----------------------------------------------------------------------

FCoE::FCoE(const uint8_t* wwpn, TraceLogFile* log) : CnaFunction(log) { std::memcpy(wwn.data(), wwpn, 8); }

uint32_t FCoE::GetProps(bool) {
  HBA_PORTATTRIBUTES attributes{};
  const uint32_t status = dcb::KVT_CNA_FCOE_GetPortAttributes(wwn.data(), &attributes);
  const uint32_t state = attributes.PortState;
  if (status != 0) {
    char hex[20];
    std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x%02x%02x%02x%02x", wwn[0], wwn[1], wwn[2], wwn[3], wwn[4], wwn[5],
                  wwn[6], wwn[7]);
    Trace("GetFCoEProps failed. Error= " + std::to_string(status) + " .WWPN= 0x" + hex);
    return status;
  }
  if (port == nullptr) return 1;
  port->fcoePortState = state;
  return 0;
}

}  // namespace coremodel
