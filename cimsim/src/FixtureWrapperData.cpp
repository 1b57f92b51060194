// What the CIM operation wrappers convert, added to a lab host's instances
// after they are built: the HBA information's temperatures, the ports'
// state, classes of service, FC-4 types, fabric and frame size, the NIC
// functions' MTUs and QoS text, the provider's library versions, PCI
// registers of both layouts and the transceivers' decoded
// values. Values come from the lab where it has them.
#include <string>

#include "FixtureJson.h"
#include "FixtureParts.h"

namespace cimsim::fixtureparts {

using nlohmann::json;
using namespace fixturejson;

namespace {

const simhw::Function* fcFunction(const simhw::Lab& lab, const std::string& wwpn) {
  for (const simhw::Adapter& a : lab.adapters)
    for (const simhw::Port& p : a.ports)
      for (const simhw::Function& f : p.functions)
        if ((f.kind == simhw::FunctionKind::Fc || f.kind == simhw::FunctionKind::Fcoe) && wwnHex(f.fc.wwpn) == wwpn)
          return &f;
  return nullptr;
}

// The adapter whose serial a chip's Tag is, and its first FC or FCoE
// function (the one whose node the adapter's symbolic name describes).
const simhw::Adapter* adapterOf(const simhw::Lab& lab, const std::string& serial) {
  for (const simhw::Adapter& a : lab.adapters)
    if (a.serial == serial) return &a;
  return nullptr;
}
const simhw::Function* firstFcFunction(const simhw::Adapter& a) {
  for (const simhw::Port& p : a.ports)
    for (const simhw::Function& f : p.functions)
      if (f.kind == simhw::FunctionKind::Fc || f.kind == simhw::FunctionKind::Fcoe) return &f;
  return nullptr;
}

std::string speedsText(const std::vector<uint32_t>& speeds) {
  std::string out;
  for (uint32_t s : speeds) out += (out.empty() ? "" : " ") + std::to_string(s);
  return out;
}

}  // namespace

void appendWrapperData(json& instances, const simhw::Lab& lab) {
  for (json& i : instances) {
    const std::string cls = i.value("class", "");
    json& p = i["properties"];
    if (cls == "REDIVU_Chip" || cls == "VIVOVUZ_Chip") {
      // The adapter's names as the HBA information reads them from its
      // chip (a converged chip's description is its card's).
      if (const simhw::Adapter* a = adapterOf(lab, p.value("Tag", ""))) {
        p["Model"] = a->model;
        p["Manufacturer"] = a->manufacturer;
        if (cls == "REDIVU_Chip") p["Description"] = a->modelDescription;
        if (const simhw::Function* f = firstFcFunction(*a)) p["ElementName"] = f->fc.nodeSymbolicName;
      }
      p["BoardTemperature"] = {{"sint32", 45}};
      p["ThresholdWarningTemp"] = {{"sint32", 90}};
      p["ThresholdCriticalTemp"] = {{"sint32", 100}};
      p["SliMode"] = u32(3);
    } else if (cls == "REDIVU_SoftwareIdentity" || cls == "VIVOVUZ_SoftwareIdentity") {
      if (p.value("InstanceID", "").find("Provider") == std::string::npos) continue;
      p["LibZDLVersion"] = "4.1.12";
      p["LibMGMTCOREVersion"] = "14.2.0";
      if (cls == "VIVOVUZ_SoftwareIdentity") p["LibNODAVersion"] = "3.6.8";
    } else if (cls == "REDIVU_FCPort" || cls == "VIVOVUZ_FCPort") {
      const simhw::Function* f = fcFunction(lab, p.value("DeviceID", ""));
      if (f == nullptr) continue;
      p["OperationalStatus"] = {{"uint16[]", {f->fc.linkUp ? 2 : 6}}};
      p["SupportedCOS"] = {{"uint16[]", {3}}};
      p["SupportedFC4Types"] = {{"uint16[]", {8}}};
      p["ActiveFC4Types"] = {{"uint16[]", {8}}};
      p["SupportedMaximumTransmissionUnit"] = u64(f->fc.maxFrameSize);
      p["FCID"] = u32(f->fc.portId);
      // The targets and NVMe subsystems the link reaches.
      p["NumberOfDiscoveredPorts"] =
          u32(f->fc.linkUp ? static_cast<uint32_t>(f->fc.targets.size() + f->fc.nvme.size()) : 0);
      if (f->fc.fabric.present) p["FabricName"] = wwnHex(f->fc.fabric.name);
      // A configured speed only where the firmware keeps one (the driver's
      // link-speed parameter is no configured port speed).
      p["ConfigSpeed"] = "Not Available";
      for (const simhw::Adapter& a : lab.adapters)
        for (const simhw::Port& port : a.ports)
          for (const simhw::Function& g : port.functions)
            if (&g == f && a.firmwareLinkSpeed) p["ConfigSpeed"] = "Auto Detect";
      // The function's link as the host's library writes it.
      const std::string speed = std::to_string(f->fc.speedGb) + " Gbit/sec";
      p["FunctionalPortSpeed"] = speed;
      if (cls == "VIVOVUZ_FCPort") {
        p["DetailedStatus"] = u16(f->fc.linkUp ? 2 : 6);
        p["FunctionalQosBandwidth"] = speed;
      }
    } else if (cls == "VIVOVUZ_EthernetPort" && p.value("Description", "") == "NIC function") {
      p["OperationalStatus"] = {{"uint16[]", {2}}};
      p["SupportedMaximumTransmissionUnit"] = u64(9000);
      p["ActiveMaximumTransmissionUnit"] = u64(1500);
      p["FunctionalQosBandwidth"] = "No Limit";
      p["FunctionalPortSpeed"] = "10 Gb";
    } else if (cls == "REDIVU_PCIDEVICE" || cls == "VIVOVUZ_PciDevice") {
      // FC adapters the PCI-X layout, converged ones PCI Express.
      const bool express = cls == "VIVOVUZ_PciDevice";
      p["Command"] = u16(0x0146);
      p["PCIStatus"] = u16(0x0010);
      p["BaseAddresses0"] = u32(0xFE000004u);
      p["PwrMgtCaps"] = u32(0xC8035001u);
      p["VPDData"] = {{"uint32[]", {0x82, 0x10}}};
      if (express) {
        p["PCIType"] = u32(4);
        p["PCIECap"] = u32(0x00020010u);
      }
    } else if (cls == "REDIVU_Transceiver" || cls == "VIVOVUZ_Transceiver") {
      const simhw::Function* f = fcFunction(lab, p.value("Name", ""));
      p["ExtIdentifier"] = u8(4);
      p["OUI"] = "00-1F-2B";
      p["Version"] = "A";
      p["ManufactureDate"] = "20130415";
      p["Temperature"] = "31.5";
      p["Vcc"] = "3.3";
      p["TxBiasCurrent"] = "6.5";
      p["TxPower"] = "0.55";
      p["RxPower"] = "0.48";
      p["SupportedSpeeds"] = f ? speedsText(f->fc.supportedSpeedsGb) : "10";
    }
  }
}

}  // namespace cimsim::fixtureparts
