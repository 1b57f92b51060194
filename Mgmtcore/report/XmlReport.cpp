/*
 * Writes a gathered chain of hosts as one XML document. The chain is counted in a first pass,
 * because the report-wide totals stand in an element ahead of the hosts. A second pass walks
 * hosts, adapters and ports and writes nested elements through one shared writer. The order of
 * calls is the structure of the document: a start must be matched by an end, and an element's
 * attributes must be written before its children. Records that were not gathered mostly leave an
 * empty element, so the outline stays alike from port to port.
 */
#include "report/XmlReport.h"

#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "report/Generation.h"
#include "report/PciRegisters.h"
#include "report/ReportCounts.h"
#include "report/ReportLog.h"
#include "report/ReportText.h"
#include "report/XmlWriter.h"

namespace report {

namespace {

using Pairs = std::initializer_list<std::pair<const char*, std::string_view>>;

constexpr const char* kComment = "XML File created by XMLWriter, the xml writer module for Portcmd";

// --- counts ---------------------------------------------------------------

struct HostCounts {
  int32_t adapterPorts = 0, fabrics = 0, targetPorts = 0;
};

// The totals of the report and, in chain order, one entry for each host. WriteXmlReport pairs
// chain[i] with hosts[i], so Count must add an entry even for a host without adapters.
struct ReportCounts {
  int32_t adapterPorts = 0, fabrics = 0, adapters = 0, targetPorts = 0;
  std::vector<HostCounts> hosts;
};

ReportCounts Count(const HostChain& chain) {
  ReportCounts r;
  DistinctFabricsAndTargets distinct;
  for (const auto& host : chain) {
    HostCounts h;
    // Must come before the host's ports are added: the host's own fabric and target figures are
    // read from this tally once its adapters are done.
    distinct.StartHost();
    // Every adapter record the report lists, as the hosts' counts and the
    // flat tables count them (converged ones alone left the FC adapters
    // of every host out of the report-wide count).
    r.adapters += host->AdapterCount();
    for (const auto& a : host->adapters) {
      h.adapterPorts += ListedAdapterPorts(*a);
      // Called for every adapter whatever its kind; the helper picks out the FC ports, so the
      // caller needs no test of its own.
      ForEachFcPort(*a, [&](const FcPortRecord& p) { distinct.Add(p); });
      if (a->IsIscsiAdapter)
        for (const auto& p : a->iscsiPorts)
          for (const auto& l : p.LogicalHbas) r.targetPorts += static_cast<int32_t>(l.Targets.size());
    }
    h.fabrics = distinct.host().fabrics;
    h.targetPorts = distinct.host().targets;
    r.adapterPorts += h.adapterPorts;
    r.hosts.push_back(h);
  }
  // Taken from the report-wide tally rather than summed over the hosts, unlike the adapter ports,
  // which are added up host by host.
  r.fabrics = distinct.report().fabrics;
  // Added, not assigned, because the iSCSI targets are already in the total. Those are counted per
  // logical HBA as listed: two HBAs with 3 and 2 targets give 5, and 4 from the tally make 9.
  r.targetPorts += distinct.report().targets;
  return r;
}

// --- the document ---------------------------------------------------------

class Document {
 public:
  explicit Document(XmlWriter& x) : x_(x) {}

  void Host(const HostRecord& host, const HostCounts& counts);

 private:
  // The values are views, often into temporaries such as the result of Dec(). These live until the
  // end of the calling statement, so passing the list straight in works, while storing a Pairs in
  // a variable first would leave dangling views.
  void Attrs(Pairs pairs) {
    for (const auto& [name, value] : pairs) x_.Attribute(name, value);
  }
  // For elements without children, as the element is closed before returning. An empty list of
  // pairs still writes the element, which marks a section as present but without data.
  void Leaf(const char* name, Pairs pairs) {
    x_.Start(name);
    Attrs(pairs);
    x_.End();
  }
  void Adapter(const AdapterRecord& a);
  void AdapterFirmware(const AdapterRecord& a);
  void Profile(const ProfileRecord& p);
  void Configuration(const char* name, const ProfileConfiguration& c);
  void Umc(const AdapterRecord& a);
  void IscsiPort(const AdapterRecord& a, const IscsiPortRecord& p);
  void LogicalHba(const LogicalHbaRecord& l);
  void NicPort(const AdapterRecord& a, const NicPortRecord& p);
  void NicAttributes(const NicFunctionRecord* f);
  void PhyData(const NicFunctionRecord& f);
  void Transceiver(const TransceiverRecord* t);
  void Pci(const char* name, const PciRegisterRecord* r);
  void DcbFeatures(const AdapterRecord& a, const CeeRecord* cee, std::string_view id);
  void Dcb(const AdapterRecord& a, const CeeRecord* cee, std::string_view id);
  void FcPort(const AdapterRecord& a, const FcPortRecord& p, const FcoePortRecord* group);

  // Borrowed, not owned: the writer must outlive the document and is finished by WriteXmlReport.
  XmlWriter& x_;
  // The host being written, set first thing in Host(). FcPort reads it without a null check for
  // the rules that depend on the host's kind or version, so ports can only be written from within
  // Host().
  const HostRecord* host_ = nullptr;
};

void Document::Host(const HostRecord& host, const HostCounts& c) {
  host_ = &host;
  x_.Start("Host");
  x_.Attribute("Name", host.HostName);
  x_.Start("HostInformation");
  Attrs({{"NumberOfAdapters", Dec(host.AdapterCount())}, {"HostId", host.HostId}});
  Attrs({{"NumberOfAdapterPorts", Dec(c.adapterPorts)},
         {"NumberOfFabrics", Dec(c.fabrics)},
         {"NumberOfTargetPorts", Dec(c.targetPorts)},
         {"NumberOfVPorts", "0"},
         {"NumberOfVirtualMachines", "0"}});
  // One field serves both kinds of host; only the attribute's name tells whether the version
  // belongs to a CIM provider or to a remote manager.
  x_.Attribute(host.IsCimHost ? "CIMProviderVersion" : "RemoteManagerVersion", host.RemoteManagerVersion);
  // An empty address means this host. Both arms are made views so that the conditional has one
  // type and copies no text.
  Attrs({{"OperatingSystem", host.OperatingSystem},
         {"IPAddress", host.IPAddress.empty() ? std::string_view("localhost") : std::string_view(host.IPAddress)}});
  // Ends "HostInformation", so that the adapters become its siblings inside "Host" and not its
  // children.
  x_.End();
  for (const auto& a : host.adapters) Adapter(*a);
  x_.End();
}

// Writes the parts common to all adapters first and then the ports by adapter kind. The common
// parts differ too: most boot versions, the personalities and the profiles are written only for
// converged adapters and FC adapters with NIC functions.
void Document::Adapter(const AdapterRecord& a) {
  x_.Start("Adapter");
  x_.Attribute("Name", a.AdapterName);
  const bool mixedOrConverged = a.IsConverged() || a.HasNicFunctions;
  if (mixedOrConverged) {
    std::string personalities;
    // Bounded by the reported count and by the array, since the count comes from the record and
    // may be larger. The attribute below still shows the count as reported.
    for (uint32_t i = 0; i < a.PersonalityCount && i < a.Personalities.size(); ++i) {
      if (i != 0) personalities += ',';
      personalities += a.Personalities[i];
    }
    // CutToWidth returns a prefix of the string, so its size in bytes is the length to shrink to.
    // This keeps at most 512 characters and does not split a UTF-8 sequence, which a plain resize
    // to 512 bytes could.
    personalities.resize(CutToWidth(personalities, 513).size());
    Attrs({{"NumberofPersonalities", Dec(a.PersonalityCount)},
           {"CurrentPersonality", a.CurrentPersonality},
           {"ConfiguredPersonality", a.ConfiguredPersonality},
           {"SupportedPersonalities", personalities},
           {"IPLFilename", a.IPLFilename},
           {"NCSIVersion", a.NCSIVersion}});
  }
  // Started for every adapter, so one that is neither converged nor has NIC functions gets the
  // element without attributes.
  x_.Start("BootCodeVersion");
  if (mixedOrConverged) {
    Attrs({{"FCoEUniversalVersion", a.UniversalBootVersion},
           {"FCoEx86BIOSVersion", a.X86BootVersion},
           {"FCoEEFIVersion", a.EFIBootVersion},
           {"FCoEFCODEVersion", a.FCODEVersion},
           {"UEFIBIOSVersion", a.UEFIBIOSVersion},
           {"UEFINICVersion", a.UEFINICVersion},
           {"UEFIFCODEVersion", a.UEFIFCODEVersion},
           {"UEFIiSCSIVersion", a.UEFIiSCSIVersion},
           {"PCIExpressLinkSpeed", a.PCIExpressLinkSpeed},
           {"PCIExpressBusWidth", a.PCIExpressBusWidth}});
    if (a.HasFeature425) x_.Attribute("VNTagState", a.VNTagState);
  }
  x_.End();
  Leaf("AdapterInformation", {{"Manufacturer", a.Manufacturer},
                              {"Model", a.Model},
                              {"ModelDescription", a.ModelDescription},
                              {"SerialNumber", a.SerialNumber},
                              {"HardwareVersion", a.HardwareVersion},
                              {"DeviceId", a.DeviceId},
                              {"HBATemperature", a.HBATemperature},
                              {"FirmwareStatus", a.FirmwareStatus},
                              {"UMCEnabled", a.UMCEnabled}});
  // Only the first profile is written. An adapter that supports profiles but lists none gets an
  // empty "ProfileManagement" from the next statement, and one without the support gets no such
  // element, so a reader can tell the two apart.
  if (mixedOrConverged && a.HasProfileManagement && !a.Profiles.empty()) Profile(a.Profiles.front());
  if (mixedOrConverged && a.HasProfileManagement && a.Profiles.empty()) Leaf("ProfileManagement", {});
  if (a.IsConverged()) Umc(a);

  // The kinds are tested in this order and the first match wins; whatever is left is treated as an
  // FC adapter. Each kind keeps its ports in a list of its own, so a new kind needs a branch here
  // or its ports would be looked for among the FC ports.
  if (a.IsIscsiAdapter) {
    Leaf("Firmware", {{"ActiveFirmwareVersion", a.OperationalName},
                      {"FlashFirmwareVersion", a.FirmwareVersion},
                      {"BootCodeVersion", a.OptionRomVersion},
                      {"BootBiosVersion", a.BootVersion}});
    for (const auto& p : a.iscsiPorts) IscsiPort(a, p);
  } else if (a.IsNicAdapter) {
    // Only NIC adapters get their "Firmware" element at this level. For FCoE and FC adapters
    // FcPort writes it inside each port, and the iSCSI branch builds its own with other
    // attributes.
    AdapterFirmware(a);
    for (const auto& p : a.nicPorts) NicPort(a, p);
  } else if (a.IsFcoeAdapter) {
    // The group goes along with its FC port: FcPort needs it for the NIC functions that share the
    // port, and takes a non-null group as the sign of an FCoE port. Ports that were not gathered
    // are left out altogether.
    for (const auto& g : a.fcoePorts)
      if (Gathered(g.fc)) FcPort(a, g.fc, &g);
  } else {
    for (const auto& p : a.fcPorts)
      if (Gathered(p)) FcPort(a, p, nullptr);
    // An FC adapter may carry NIC functions as well. Their firmware gets a separate element name
    // because the FC firmware is already written as "Firmware" in each FC port, and the NIC ports
    // follow the FC ports.
    if (a.HasNicFunctions) {
      Leaf("NICFirmware", {{"FlashFirmwareVersion", a.NicFirmwareVersion},
                           {"ActiveFirmwareVersion", a.NicOperationalName},
                           {"BootBiosVersion", a.BootVersion},
                           {"PowerUpBootCodeVersion", a.OptionRomVersion}});
      for (const auto& p : a.nicPorts) NicPort(a, p);
    }
  }
  x_.End();
}

// The "Firmware" element of a NIC, FCoE or FC adapter.
void Document::AdapterFirmware(const AdapterRecord& a) {
  // The attribute set depends on the adapter's kind, tested as FCoE, NIC, one particular device
  // id, then any other. The same record field can appear under different names: FirmwareVersion is
  // "ActiveFirmwareVersionOnFlash" for FCoE, "FlashFirmwareVersion" for NIC and "CurrentVersion"
  // for the rest.
  x_.Start("Firmware");
  if (a.IsFcoeAdapter) {
    Attrs({{"ActiveFirmwareVersionOnFlash", a.FirmwareVersion},
           {"ActiveFirmwareVersion", a.OperationalName},
           {"ServerProcessorFwName", a.ServiceProcessorFWName},
           {"ServerProcessorFwVersion", a.ServiceProcessorFWVersion},
           {"ULPFwName", a.ULPFWName},
           {"ULPFwVersion", a.ULPFWVersion}});
  } else if (a.IsNicAdapter) {
    Attrs({{"FlashFirmwareVersion", a.FirmwareVersion},
           {"ActiveFirmwareVersion", a.OperationalName},
           {"BootBiosVersion", a.BootVersion},
           {"PowerUpBootCodeVersion", a.OptionRomVersion}});
  } else if (a.DeviceId == "E200") {
    // This device id reports its boot versions and the service processor and ULP names in place of
    // the three SLI names. It is reached only when the adapter is neither FCoE nor NIC.
    Attrs({{"CurrentVersion", a.FirmwareVersion},
           {"OperationalName", a.OperationalName},
           {"FCUniversalBIOSVersion", a.UniversalBootVersion},
           {"FCx86BIOSVersion", a.X86BootVersion},
           {"FCEFIBIOSVersion", a.EFIBootVersion},
           {"FCFCODEVersion", a.FCODEVersion},
           {"ServiceProcessorFWName", a.ServiceProcessorFWName},
           {"ULPFWName", a.ULPFWName},
           {"KernelVersion", a.KernelVersion}});
  } else {
    Attrs({{"CurrentVersion", a.FirmwareVersion},
           {"OperationalName", a.OperationalName},
           {"SLI-1Name", a.Sli1Name},
           {"SLI-2Name", a.Sli2Name},
           {"SLI-3Name", a.Sli3Name},
           {"KernelVersion", a.KernelVersion}});
  }
  x_.End();
}

void Document::Profile(const ProfileRecord& p) {
  x_.Start("ProfileManagement");
  Attrs({{"NoOfPorts", p.NoOfPorts},
         {"MaxFCoEFunctions", p.MaxFCoEFunctions},
         {"MaxiSCSIFunctions", p.MaxiSCSIFunctions},
         {"MixedModeIOAllowed", p.MixedModeIOAllowed},
         {"ConcurrentModeIOAllowed", p.ConcurrentModeIOAllowed},
         {"RoCEFunctionAllowed", p.RoCEFunctionAllowed},
         {"RebootRequired", p.RebootRequired}});
  // The same layout twice: the configuration in force and the one that applies after a reboot.
  // Both are children, so they follow the profile's attributes.
  Configuration("ActiveConfiguration", p.active);
  Configuration("RebootCOnfiguration", p.afterReboot);
  x_.End();
}

void Document::Configuration(const char* name, const ProfileConfiguration& c) {
  static constexpr const char* kPorts[] = {"Port1", "Port2", "Port3", "Port4"};
  x_.Start(name);
  Attrs({{"ProfileID", c.ProfileID}, {"MCtype", c.MCtype}, {"SRIOVState", c.SRIOVState}});
  // Four port names exist, so the count is capped to match: a portCount of 2 writes Port1 and
  // Port2, while 6 would stop after Port4 instead of reading past the names.
  for (uint32_t i = 0; i < c.portCount && i < 4; ++i) x_.Attribute(kPorts[i], c.PortFunctions[i]);
  x_.End();
}

void Document::Umc(const AdapterRecord& a) {
  x_.Start("UMC");
  // Status and configured state are taken from the first record and stand for the whole adapter;
  // the records then follow as one child each. Without records the check also keeps front() from
  // being called on an empty list, and "UMC" is written empty.
  if (!a.UmcRecords.empty()) {
    Attrs({{"UMCStatus", a.UmcRecords.front().UMCStatus}, {"UMCConfigured", a.UmcRecords.front().UMCConfigured}});
    for (const auto& u : a.UmcRecords)
      Leaf("UMCParamsList", {{"FunctionNum", u.FunctionNum},
                             {"FunctionType", u.FunctionType},
                             {"MACAddress", u.MACAddress},
                             {"LinkState", u.LinkState},
                             {"LPVID", u.LPVID},
                             {"MinBandwidth", u.MinBandwidth},
                             {"MaxBandwidth", u.MaxBandwidth}});
  }
  x_.End();
}

// Writes the registers of one function under the name the caller gives. A null record gives an
// empty element, so callers pass the pointer on untested.
void Document::Pci(const char* name, const PciRegisterRecord* r) {
  x_.Start(name);
  if (r != nullptr) {
    // The registers common to all layouts come first, then those of the record's own layout kind.
    // Both tables pair an attribute name with a register field, so a register is added to the
    // report in the table and not here.
    for (const auto& p : pci::XmlHeader()) x_.Attribute(p.name, r->Register(p.field));
    for (const auto& p : pci::XmlKind(r->LayoutKind)) x_.Attribute(p.name, r->Register(p.field));
  }
  x_.End();
}

void Document::Transceiver(const TransceiverRecord* t) {
  x_.Start("TranceiverData");
  x_.Start("ModelAttributes");
  // A missing record still writes the outer element and an empty "ModelAttributes", whereas
  // "DiagnosticData" appears only when there is a record.
  if (t != nullptr) {
    Attrs({{"Vendor", t->Vendor},
           {"IdentifierType", t->IdentifierType},
           {"ExtIdentifier", t->ExtIdentifier},
           {"Connector", t->Connector},
           {"WaveLength", t->WaveLength},
           {"Date", t->Date},
           {"SerialNumber", t->SerialNumber},
           {"PartNumber", t->PartNumber},
           {"Revision", t->Revision}});
  }
  x_.End();
  if (t != nullptr)
    Leaf("DiagnosticData", {{"Temperature", t->Temperature},
                            {"SupplyVoltage", t->SupplyVoltage},
                            {"TXBiasCurrent", t->TXBiasCurrent},
                            {"TXOutputPower", t->TXOutputPower},
                            {"RXInputPower", t->RXInputPower}});
  x_.End();
}

// Writes into the element the caller has just started and starts none itself, because callers use
// different names for it: "Attributes", "NICAttrib" or "NIC". It must be called before that
// element gets a child. A null function leaves the element without attributes.
void Document::NicAttributes(const NicFunctionRecord* f) {
  if (f == nullptr) return;
  Attrs({{"MACAddress", f->MACAddress},
         {"DriverName", f->DriverName},
         {"DriverVersion", f->DriverVersion},
         {"DeviceId", f->DeviceId},
         {"VendorId", f->VendorId},
         {"SubsystemId", f->SubsystemId},
         {"SubsystemVendorId", f->SubsystemVendorId},
         {"PCIFunction", f->PCIFunction},
         {"MaximumMTU", f->MaximumMTU},
         {"CurrentMTU", f->CurrentMTU},
         {"CNAType", f->CNAType},
         {"PXEBoot", f->PXEBoot},
         {"LinkStatus", f->LinkStatus},
         {"QOS", f->QOS},
         {"InterfaceName", f->InterfaceName},
         {"PermMac", f->PermMac},
         {"VNICEnabled", Dec(f->VNICEnabled)},
         {"VNICName", f->VNICName},
         {"VNICMinBandwidth", f->VNICMinBandwidth},
         {"VNICMaxBandwidth", f->VNICMaxBandwidth},
         {"VNICOuterVlanId", Dec(f->VNICOuterVlanId)},
         {"SR-IOVState", f->SRIOVState}});
}

// Stands in for the transceiver data on ports whose NIC function supports PHY data; callers write
// one or the other.
void Document::PhyData(const NicFunctionRecord& f) {
  Leaf("PHYData", {{"LinkSpeedAutoNegotiationState", f.LinkSpeedAutoNegotiationState},
                   {"LinkPartnerAutoNegotiationState", f.LinkPartnerAutoNegotiationState},
                   {"LineRateAdvertised", f.LineRateAdvertised},
                   {"TimeLink", f.TimeLink},
                   {"LengthEstimate", f.LengthEstimate},
                   {"PhysicalTemperature", f.PhysicalTemperature},
                   {"PairASnr", f.PairASnr},
                   {"PairBSnr", f.PairBSnr},
                   {"PairCSnr", f.PairCSnr},
                   {"PairDSnr", f.PairDSnr},
                   {"PairAMSE", f.PairAMSE},
                   {"PairBMSE", f.PairBMSE},
                   {"PairCMSE", f.PairCMSE},
                   {"PairDMSE", f.PairDMSE},
                   {"FrameErrors", f.FrameErrors},
                   {"CRCErrors", f.CRCErrors},
                   {"CableNVP", f.CableNVP},
                   {"LinkDownReason", f.LinkDownReason},
                   {"MDIPLLEvents", f.MDIPLLEvents},
                   {"MDILinkUptime", f.MDILinkUptime},
                   {"EMIEvents", f.EMIEvents},
                   {"PHYFrames", f.PHYFrames},
                   {"MDICRC8Err", f.MDICRC8Err}});
}

// The DCB features: the attributes of the port's "DCB" element.
void Document::DcbFeatures(const AdapterRecord& a, const CeeRecord* cee, std::string_view id) {
  // Writes attributes only, into the started "DCB". A NIC adapter without HasFeature425 gets none
  // at all, not even the adapter name and port identifier.
  if (cee == nullptr || (a.IsNicAdapter && !a.HasFeature425)) return;
  Attrs({{"Adapter", a.AdapterName}, {"WWPN_MAC", id}});
  // The PFC values are left out for iSCSI without HasFeature425, and the TLV values below for NIC
  // functions with it. So an iSCSI adapter without the feature shows PG and TLV, a NIC adapter
  // with it shows PFC and PG, and an FCoE adapter without it shows all three.
  if (!(a.IsIscsiAdapter && !a.HasFeature425))
    Attrs({{"PFCEnabled", cee->PFCEnabled}, {"PFCSync", cee->PFCSync}, {"PFCError", cee->PFCError}});
  Attrs({{"PGEnabled", cee->PGEnabled}, {"PGSync", cee->PGSync}, {"PGError", cee->PGError}});
  if (!((a.IsNicAdapter || a.HasNicFunctions) && a.HasFeature425))
    Attrs({{"TLVEnabled", cee->TLVEnabled}, {"TLVSync", cee->TLVSync}, {"TLVError", cee->TLVError}});
}

// The details (ports of an FC adapter with NIC functions only) then the
// features; the caller has started "DCB" and ends it.
void Document::Dcb(const AdapterRecord& a, const CeeRecord* cee, std::string_view id) {
  // The null test is part of the flag, so both blocks that use it can read the record without
  // another check.
  const bool details = cee != nullptr && a.HasNicFunctions && !a.IsConverged();
  if (details)
    Attrs({{"DCBXState", cee->DCBXState},
           {"DCBXMode", cee->DCBXMode},
           {"LLDPTxState", cee->LLDPTxState},
           {"LLDPRxState", cee->LLDPRxState},
           {"PriorityGroupState", cee->PriorityGroupState}});
  // Has to stay between the two blocks: the features are attributes of "DCB", and the "PG"
  // elements written next are its children.
  DcbFeatures(a, cee, id);
  if (details)
    for (const auto& g : cee->groups) Leaf("PG", {{"PGID", g.PGID}, {"Priorities", g.Priorities}, {"Bandwidth", g.Bandwidth}});
}

// Writes one physical iSCSI port: its own settings, then the logical HBAs and NIC functions it
// carries. Driver names and device ids come from the adapter record, since the port record does
// not supply them.
void Document::IscsiPort(const AdapterRecord& a, const IscsiPortRecord& p) {
  x_.Start("Port");
  x_.Start("Attributes");
  Attrs({{"MACAddress", p.MACAddress},
         {"PermMAC", p.PermMAC},
         {"DriverName", a.DriverName},
         {"DriverVersion", a.DriverVersion},
         {"DeviceId", a.DeviceId},
         {"VendorId", a.VendorSpecificID},
         {"SubsystemId", a.SubDeviceId},
         {"SubsystemVendorId", a.SubVendorId},
         {"PCIFunction", p.PCIFunction},
         {"LDTO", p.LDTO},
         {"DefaultETO", p.DefaultETO},
         {"MaximumMTU", p.MaximumMTU},
         {"MAXCDBLength", p.MAXCDBLength},
         {"CNAType", p.CNAType}});
  x_.Start("TCPIPConfiguration");
  Attrs({{"DHCPEnabled", p.DHCPEnabled},
         {"IPAddress", p.IPAddress},
         {"SubnetMask", p.SubnetMask},
         {"Gateway", p.Gateway},
         {"VLANEnabled", p.VLANEnabled},
         {"VLANID", p.VLANID},
         {"VLANPriority", p.VLANPriority}});
  // Routes and ARP entries are written only when there are some; unlike most sections here they
  // leave no empty element.
  if (!p.Routes.empty()) {
    x_.Start("RouteTable");
    for (const auto& r : p.Routes) Leaf("Entry", {{"IPAddress", r.IPAddress}, {"SubNetMask", r.SubNetMask}, {"Gateway", r.Gateway}});
    x_.End();
  }
  if (!p.Arps.empty()) {
    x_.Start("ARPTable");
    for (const auto& r : p.Arps) Leaf("Entry", {{"MACAddress", r.MACAddress}, {"IPAddress", r.IPAddress}});
    x_.End();
  }
  // Ends "TCPIPConfiguration" only. "PortStatus" and "iScsiQos" are still written inside
  // "Attributes", which ends after them.
  x_.End();
  Leaf("PortStatus", {{"MAXPortSpeed", p.MAXPortSpeed}, {"LinkSpeed", p.LinkSpeed}, {"LinkStatus", p.LinkStatus}});
  Leaf("iScsiQos", {{"MaxBytesPerSecond", p.MaxBytesPerSecond}, {"MaxIOsPerSecond", p.MaxIOsPerSecond}});
  x_.End();
  Pci("iScsiPCIRegisters", p.PciRegisters.get());
  Leaf("iSNSServers", {});
  x_.Start("DCB");
  Dcb(a, p.Cee.get(), p.MACAddress);
  x_.End();
  for (const auto& l : p.LogicalHbas) LogicalHba(l);
  x_.Start("NIC");
  // One "NIC" element holds all functions as alternating "Attributes" and "PCIRegisters". Nothing
  // but this order links a register block to its function, so both must be written in the same
  // pass, even when the registers are missing.
  for (const auto& f : p.NicFunctions) {
    x_.Start("Attributes");
    NicAttributes(&f);
    x_.End();
    Pci("PCIRegisters", f.PciRegisters.get());
  }
  x_.End();
  // The first function decides for the whole port whether PHY data replaces the transceiver data;
  // a port without functions falls back to the transceiver. The empty test must come first, since
  // front() needs an element.
  if (!p.NicFunctions.empty() && p.NicFunctions.front().PhyDataSupported)
    PhyData(p.NicFunctions.front());
  else
    Transceiver(p.Transceiver.get());
  x_.End();
}

void Document::LogicalHba(const LogicalHbaRecord& l) {
  x_.Start("LogicalHBA");
  // The name belongs to the initiator record, which may be absent. The attribute is then written
  // empty, so the logical HBA still has its element.
  x_.Attribute("iScsiName", l.Initiator ? std::string_view(l.Initiator->InitiatoriScsiName) : std::string_view());
  x_.Start("Statistics");
  // Without a record the element stays empty, which sets "not read" apart from counters that are
  // zero. The initiator's options below follow the same rule.
  if (const IscsiStatsRecord* s = l.Statistics.get()) {
    Attrs({{"FormatErrors", s->FormatErrors},
           {"LastFailureTargetAddress", s->LastFailureTargetAddress},
           {"LastFailureTargetName", s->LastFailureTargetName},
           {"LastFailureTime", s->LastFailureTime},
           {"LastFailureType", s->LastFailureType},
           {"LoginAcceptResponses", s->LoginAcceptResponses},
           {"LoginAuthFailureResponses", s->LoginAuthFailureResponses},
           {"LoginAuthFailures", s->LoginAuthFailures},
           {"LoginFailures", s->LoginFailures},
           {"LoginNegFailures", s->LoginNegFailures},
           {"LoginOtherFailureResponses", s->LoginOtherFailureResponses},
           {"LoginOtherRedirectResponses", s->LoginOtherRedirectResponses},
           {"LoginRedirectResponses", s->LoginOtherRedirectResponses},
           {"LogoutNormals", s->LogoutNormals},
           {"LogoutOthers", s->LogoutOthers},
           {"LastSessionFailureType", s->LastSessionFailureType},
           {"LastSessionRemoteNodeName", s->LastSessionRemoteNodeName},
           {"NodeCount", s->NodeCount},
           {"NodeRoles", s->NodeRoles},
           {"PortalCount", s->PortalCount},
           {"PortalProtocol", s->PortalProtocol},
           {"PortalRole", s->PortalRole},
           {"PortalTag", s->PortalTag},
           {"PortRowStatus", s->PortRowStatus},
           {"SessionCount", s->SessionCount},
           {"SessionFailureCount", s->SessionFailureCount},
           {"SessionConnectionTimeout", s->SessionConnectionTimeout},
           {"SessionDigestErrors", s->SessionDigestErrors}});
  }
  x_.End();
  x_.Start("InitiatorLoginOptions");
  if (const IscsiInitiatorRecord* i = l.Initiator.get()) {
    Attrs({{"AuthMethod", i->AuthMethod},
           {"DataDigest", i->DataDigest},
           {"DefaultiScsiName", i->DefaultiScsiName},
           {"HeaderDigest", i->HeaderDigest},
           {"ImmediateData", i->ImmediateData},
           {"InitiatorAlias", i->InitiatorAlias},
           {"InitiatorCHAPName", i->InitiatorCHAPName},
           {"InitiatoriScsiName", i->InitiatoriScsiName},
           {"IntialR2T", i->IntialR2T},
           {"TargetCHAPName", i->TargetCHAPName}});
    // A child of "InitiatorLoginOptions", so it comes after all of that element's attributes
    // although both are filled from the same record.
    Leaf("DefaultLoginOptions", {{"DataPDUInOrder", i->DataPDUInOrder},
                                 {"DataSeqInOrder", i->DataSeqInOrder},
                                 {"DefaultTime2Retain", i->DefaultTime2Retain},
                                 {"DefaultTime2Wait", i->DefaultTime2Wait},
                                 {"ErrorRecoveryCycle", i->ErrorRecoveryCycle},
                                 {"FirstBurstLength", i->FirstBurstLength},
                                 {"MaxBurstLength", i->MaxBurstLength},
                                 {"MaxConnections", i->MaxConnections},
                                 {"MaxOutstandingR2T", i->MaxOutstandingR2T},
                                 {"MaxRecvDataSegLength", i->MaxRecvDataSegLength},
                                 {"TCPWindowSize", i->TCPWindowSize}});
  }
  x_.End();
  x_.Start("Targets");
  // Each target holds three lists, portals, sessions and LUNs, each in an element of its own that
  // is written even when the list is empty.
  for (const auto& t : l.Targets) {
    x_.Start("Target");
    Attrs({{"TargetiScsiName", t.TargetiScsiName}, {"AliasName", t.AliasName}, {"Status", t.Status}, {"Sessions", t.Sessions}});
    x_.Start("TargetPortals");
    for (const auto& p : t.portals)
      Leaf("TargetPortal", {{"PortalGroupTag", p.PortalGroupTag},
                            {"TargetPortalIPAddress", p.TargetPortalIPAddress},
                            {"TargetPortalIPPort", p.TargetPortalIPPort}});
    x_.End();
    x_.Start("Targetsessions");
    for (const auto& s : t.sessions)
      Leaf("TargetSession", {{"SessionISID", s.SessionISID},
                             {"SessionInitiatorName", s.SessionInitiatorName},
                             {"Status", s.Status},
                             {"TSIH", s.TSIH},
                             {"iScsiBoot", s.iScsiBoot},
                             {"SessionDirection", s.SessionDirection},
                             {"CmdPDUs", s.CmdPDUs},
                             {"ResponsePDUs", s.ResponsePDUs},
                             {"TransmitDataOctets", s.TransmitDataOctets},
                             {"RecievDataOctets", s.RecievDataOctets},
                             {"DigestErrors", s.DigestErrors},
                             {"ConnectionTimeoutErrors", s.ConnectionTimeoutErrors},
                             {"SessionTargetAlias", s.SessionTargetAlias},
                             {"iScsiConnectionID", s.iScsiConnectionID},
                             {"ConnectionStatus", s.ConnectionStatus},
                             {"SourceIPAddress", s.SourceIPAddress},
                             {"SourceIPPort", s.SourceIPPort},
                             {"DestinationIPAddress", s.DestinationIPAddress},
                             {"DestinationIPPort", s.DestinationIPPort},
                             {"RedirectedDestinationIPAddress", s.RedirectedDestinationIPAddress},
                             {"RedirectedDestinationIPPort", s.RedirectedDestinationIPPort},
                             {"InitialR2T", s.InitialR2T},
                             {"ImmediateData", s.ImmediateData},
                             {"MAXConnections", s.MAXConnections},
                             {"MAXOutstandingR2T", s.MAXOutstandingR2T},
                             {"FirstBurstLength", s.FirstBurstLength},
                             {"MAXBurstLength", s.MAXBurstLength},
                             {"DefaultTimeToWait", s.DefaultTimeToWait},
                             {"DefaulttimeToRetain", s.DefaulttimeToRetain},
                             {"ErrorRecoveryLevel", s.ErrorRecoveryLevel},
                             {"DataPDUInOrder", s.DataPDUInOrder},
                             {"DataSequnceInOrder", s.DataSequnceInOrder},
                             {"AuthenticationMethod", s.AuthenticationMethod},
                             {"HeaderDigest", s.HeaderDigest},
                             {"DataDigest", s.DataDigest},
                             {"MaxSendDataSegmentLength", s.MaxSendDataSegmentLength},
                             {"TCPMSS", s.TCPMSS}});
    x_.End();
    x_.Start("Luns");
    for (const auto& u : t.luns)
      Leaf("LUN", {{"LunNumber", u.LunNumber},
                   {"VendorName", u.VendorName},
                   {"ModelNumber", u.ModelNumber},
                   {"LunName", u.LunName},
                   {"SerialNumber", u.SerialNumber},
                   {"Capacity", u.Capacity},
                   {"BlockSize", u.BlockSize}});
    x_.End();
    x_.End();
  }
  x_.End();
  x_.End();
}

void Document::NicPort(const AdapterRecord& a, const NicPortRecord& p) {
  // May be null when no function was gathered for the port. The uses below allow for that: the
  // identifier becomes empty, "NICAttrib" and "PCI" are written without attributes, and the
  // transceiver data is chosen.
  const NicFunctionRecord* f = p.function.get();
  x_.Start("Port");
  x_.Start("DCB");
  Dcb(a, p.Cee.get(), f != nullptr ? std::string_view(f->MACAddress) : std::string_view());
  x_.End();
  x_.Start("NICAttrib");
  NicAttributes(f);
  x_.End();
  x_.Start("VirtualFunctionList");
  for (const auto& v : p.VirtualFunctions)
    Leaf("VirtualFunction", {{"MAC", v.MAC}, {"VLANID", v.VLANID}, {"LinkStatus", v.LinkStatus}, {"TransmitRate", v.TransmitRate}});
  x_.End();
  Pci("PCI", f != nullptr ? f->PciRegisters.get() : nullptr);
  if (f != nullptr && f->PhyDataSupported)
    PhyData(*f);
  else
    Transceiver(p.Transceiver.get());
  x_.End();
}

// Writes one FC port, or the FC side of an FCoE port when 'group' is set. The two share everything
// up to "DCB"; from there the group decides both the content and the nesting. Firmware, driver and
// boot versions come from the adapter and are repeated in each of its ports.
void Document::FcPort(const AdapterRecord& a, const FcPortRecord& p, const FcoePortRecord* group) {
  x_.Start("Port");
  x_.Attribute("PortWWN", p.PortWWN);
  x_.Start("Attributes");
  Attrs({{"PortWWN", p.PortWWN},
         {"NodeWWN", p.NodeWWN},
         {"FabricName", p.FabricName},
         {"BootVersion", a.BootVersion},
         {"PortFCID", p.PortFCID},
         {"DriverVersion", a.DriverVersion},
         {"FirmwareVersion", a.FirmwareVersion},
         {"DiscoveredPorts", p.DiscoveredPorts},
         {"DriverName", a.DriverName},
         {"PortType", p.PortType},
         {"CNAType", p.CNAType}});
  // Written between the two attribute lists to hold its place in the order; "Attributes" has no
  // children, so it stays open until both lists are done.
  if (a.IsFcoeAdapter && !a.HasFeature425) x_.Attribute("PFCThrottle", p.PFCThrottle);
  Attrs({{"OSDeviceName", p.OSDeviceName}, {"SymbolicNodeName", p.SymbolicNodeName}, {"SupportedFC4Types", p.SupportedFC4Types}});
  x_.End();
  Leaf("Status", {{"LinkStatus", p.LinkStatus}, {"LinkSpeed", p.LinkSpeed}});
  x_.Start("LoopMap");
  for (const auto& e : p.LoopMap) Leaf("Entry", {{"AL_PA", e.AL_PA}, {"Description", e.Description}});
  x_.End();
  x_.Start("Statistics");
  if (const FcPortStatsRecord* s = p.Statistics.get()) {
    using S = FcPortStatsRecord;
    // Fixes the order of the counters in the document apart from the order of the slots in the
    // record, so slots can be rearranged without changing the report. A new counter needs an entry
    // here to show up.
    static constexpr std::pair<const char*, S::Slot> kOrder[] = {
        {"TxFrames", S::TxFrames}, {"TxWords", S::TxWords}, {"TxKBCount", S::TxKBCount},
        {"TxSequences", S::TxSequences}, {"LIPCount", S::LIPCount}, {"ErrorFrames", S::ErrorFrames},
        {"LinkFailures", S::LinkFailures}, {"LossOfSignal", S::LossOfSignal}, {"InvalidTxWords", S::InvalidTxWords},
        {"ExCountOrig", S::ExCountOrig}, {"ActiveXRIs", S::ActiveXRIs}, {"ReceiveP_BSY", S::ReceiveP_BSY},
        {"LinkTransitions", S::LinkTransitions}, {"ElasticBufOverruns", S::ElasticBufOverruns},
        {"RxFrames", S::RxFrames}, {"RxWords", S::RxWords}, {"RxKBCount", S::RxKBCount},
        {"RxSequences", S::RxSequences}, {"NOSCount", S::NOSCount}, {"DumpedFrames", S::DumpedFrames},
        {"LossOfSync", S::LossOfSync}, {"PrimSeqProtErrs", S::PrimSeqProtErrs}, {"InvalidCRCs", S::InvalidCRCs},
        {"ExCountResp", S::ExCountResp}, {"ActiveRPIs", S::ActiveRPIs}, {"ReceiveF_BSY", S::ReceiveF_BSY},
        {"PrimitiveSeqTimeouts", S::PrimitiveSeqTimeouts}, {"ArbitrationTimeouts", S::ArbitrationTimeouts}};
    for (const auto& [name, slot] : kOrder) x_.Attribute(name, (*s)[slot]);
    const ComstarStatsRecord* c = p.ComstarStats.get();
    // These counters join the same "Statistics" element. They are left out for CIM hosts and for
    // records not marked present, and also when the port has no ordinary statistics, as this block
    // lies inside that check.
    if (!host_->IsCimHost && c != nullptr && c->Present == 1)
      Attrs({{"ReadKBCount", c->ReadKBCount},
             {"WriteKBCount", c->WriteKBCount},
             {"ReadIOCount", c->ReadIOCount},
             {"WriteIOCount", c->WriteIOCount},
             {"TotalIOCount", c->TotalIOCount},
             {"DroppedIOCount", c->DroppedIOCount},
             {"OutstandingIOCount", c->OutstandingIOCount},
             {"QueuOverFlowCount", c->QueuOverFlowCount},
             {"BufferFullCount", c->BufferFullCount},
             {"AbortedIOCount", c->AbortedIOCount},
             {"ScsiStatusErrors", c->ScsiStatusErrors},
             {"ScsiQueueFullErrors", c->ScsiQueueFullErrors},
             {"ScsiSenseErrors", c->ScsiSenseErrors},
             {"ScsiResidualOver", c->ScsiResidualOver},
             {"ScsiResidualUnder", c->ScsiResidualUnder}});
  }
  x_.End();
  x_.Start("Maintenance");
  AdapterFirmware(a);
  x_.Start("WWNManagement");
  // The names are left out when the host's remote manager version starts with '1': "1.2" leaves
  // the element empty, "2.0" fills it. A host without a version counts as able to supply them, and
  // the empty test comes before the first character is read.
  if (const WwnRecord* w = p.Wwns.get(); w != nullptr && (host_->RemoteManagerVersion.empty() || host_->RemoteManagerVersion[0] != '1'))
    Attrs({{"CurrentWWNN", w->CurrentWWNN},
           {"CurrentWWPN", w->CurrentWWPN},
           {"PendingWWNN", w->PendingWWNN},
           {"PendingWWPN", w->PendingWWPN},
           {"FactoryDefaultsWWNN", w->FactoryDefaultsWWNN},
           {"FactoryDefaultsWWPN", w->FactoryDefaultsWWPN},
           {"NonVolatileWWNN", w->NonVolatileWWNN},
           {"NonVolatileWWPN", w->NonVolatileWWPN},
           {"VolatileWWNN", w->VolatileWWNN},
           {"VolatileWWPN", w->VolatileWWPN}});
  // Two elements end here: "WWNManagement", then "Maintenance", which also holds the firmware.
  x_.End();
  x_.End();
  x_.Start("DriverParameters");
  x_.Attribute("InstalledDriverType", a.DriverName);
  x_.Start("AdapterParameter");
  // The attribute names are the driver's own parameter names, taken from the records instead of
  // this code, and so go through DataAttribute. An entry without a name is skipped because an XML
  // attribute cannot be written without one.
  for (const auto& d : p.DriverParams)
    if (!d.Name.empty()) x_.DataAttribute(d.Name, d.Value);
  x_.End();
  x_.End();
  x_.Start("Diagnostics");
  Pci("PCIRegisters", p.PciRegisters.get());
  x_.Start("FlashContents");
  for (const auto& e : p.FlashLoadList)
    Leaf("Entry", {{"Id", e.Id},
                   {"ProgramType", e.ProgramType},
                   {"Revision", e.Revision},
                   {"Description", e.Description},
                   {"ProgramID", e.ProgramID},
                   {"StartAddress", e.StartAddress},
                   {"Length", e.Length},
                   {"Next", e.Next},
                   {"Previous", e.Previous},
                   {"WakeupParameter", e.WakeupParameter}});
  x_.End();
  x_.End();
  x_.Start("Targets");
  // The target's port name is written twice, on "TargetId" itself and in its mapping child, just
  // as "Port" repeats its own name in "Attributes". Readers may use either place, so keep the two
  // the same.
  for (const auto& t : p.Targets) {
    x_.Start("TargetId");
    x_.Attribute("PortWWN", t.PortWWN);
    Leaf("MappingInfomation", {{"PortWWN", t.PortWWN},
                               {"NodeWWN", t.NodeWWN},
                               {"FCId", t.FCId},
                               {"SCSIBusNumber", t.SCSIBusNumber},
                               {"SCSITargetNumber", t.SCSITargetNumber}});
    for (const auto& u : t.luns)
      Leaf("LUN", {{"VendorName", u.VendorName},
                   {"ProductName", u.ProductName},
                   {"Revision", u.Revision},
                   {"FcpLun", u.FcpLun},
                   {"ScsiOsLun", u.ScsiOsLun},
                   {"OSDeviceName", u.OSDeviceName},
                   {"Capacity", u.Capacity},
                   {"BlockSize", u.BlockSize}});
    x_.End();
  }
  x_.End();
  Transceiver(p.Transceiver.get());
  x_.Start("VPort");
  // The list element and its entries share the name "VPort", so a reader has to go by depth.
  // Entries not marked valid are skipped.
  for (const auto& v : p.VirtualPorts)
    if (v.Valid)
      Leaf("VPort", {{"VportNodeWWN", v.VportNodeWWN},
                     {"VportPortWWN", v.VportPortWWN},
                     {"NumberOfTargets", v.NumberOfTargets},
                     {"VPortFcId", v.VPortFcId},
                     {"VportName", v.VportName}});
  x_.End();
  // Virtual machines have no list element: each valid one is a direct child of "Port", and a port
  // without any leaves no trace of them.
  for (const auto& v : p.VirtualMachines)
    if (v.Valid)
      Leaf("VM", {{"VMGuestOS", v.VMGuestOS}, {"VMMemory", v.VMMemory}, {"VMName", v.VMName}, {"VMState", v.VMState}});
  x_.Start("VPD");
  // The keywords are data read from the adapter, so they are written as the driver parameters are.
  for (const auto& v : p.Vpd) x_.DataAttribute(v.Keyword, v.Value);
  x_.End();
  x_.Start("DHCHAP");
  // Only valid entries are written; when none is, "DHCHAP" remains as an empty element.
  for (const auto& c : p.AuthConfigs)
    if (c.Valid)
      Leaf("ConfigurationData", {{"TargetWWN", c.TargetWWN},
                                 {"Mode", c.Mode},
                                 {"TimeOut", c.TimeOut},
                                 {"BiDirectional", c.BiDirectional},
                                 {"Re-authenticate", c.ReAuthenticate},
                                 {"Re-authinterval", c.ReAuthInterval},
                                 {"DHPriority", c.DHPriority},
                                 {"HashPriority", c.HashPriority},
                                 {"AuthenticationState", c.AuthenticationState}});
  x_.End();
  x_.Start("DCB");
  const FcoeParamsRecord* f = p.FcoeParams.get();
  if (group != nullptr) {
    Dcb(a, p.Cee.get(), p.PortWWN);
    // Ends "DCB" early: for an FCoE port "FIP" and the NIC functions are siblings of "DCB" in the
    // port. In the other branch "FIP" lies inside "DCB", which ends only after it. Each branch
    // must end "DCB" exactly once, as the last end below is the port's.
    x_.End();
    x_.Start("FIP");
    if (f != nullptr)
      Attrs({{"PrimaryFabricName", f->PrimaryFabricName},
             {"PrimarySwitchName", f->PrimarySwitchName},
             {"VLANID", f->VlanID},
             {"FCMap", f->FIPMap},
             {"CINVlanId", f->CINVlanId}});
    x_.End();
    // Here each function gets a "NIC" element of its own, followed by its registers as a sibling.
    // This differs from iSCSI ports, where one "NIC" element wraps them all.
    for (const auto& n : group->NicFunctions) {
      x_.Start("NIC");
      NicAttributes(&n);
      x_.End();
      Pci("NICPCIRegisters", n.PciRegisters.get());
    }
  } else {
    // The features are attributes of "DCB": written before its children.
    DcbFeatures(a, p.Cee.get(), p.PortWWN);
    // On this path the parameters must also be marked valid. Otherwise "DCB" has the feature
    // attributes and no children.
    if (f != nullptr && f->Valid) {
      Leaf("Firmware", {{"AutoSwitchConfig", f->AutoSwitchConfig}});
      Leaf("Configuration", {{"CurrentPauseType", f->CurrentPauseType},
                             {"ConfigPauseType", f->ConfigPauseType},
                             {"CurrentFCoEPriority", f->CurrentFCoEPriority},
                             {"ConfigFCoEPriority", f->ConfigFCoEPriority},
                             {"CurrentPPPPriority", f->CurrentPPPPriority},
                             {"ConfigPPPPriority", f->ConfigPPPPriority},
                             {"CurrentUifPortType", f->CurrentUifPortType},
                             {"ConfigUifPortType", f->ConfigUifPortType},
                             {"FirmwareRev", f->FirmwareRev},
                             {"DCBXMode", f->DCBXMode},
                             {"DCBXSync", f->DCBXSync}});
      // Four lists with the same shape, one text per priority group, written by one loop. The
      // table holds pointers into this port's record, so it is built anew for each port and cannot
      // be static like the counter table.
      const std::pair<const char*, const std::vector<Text>*> kGroups[] = {
          {"Priority-Membership-current", &f->GroupMembershipCurrent},
          {"Priority-Membership-config", &f->GroupMembershipConfig},
          {"Bandwidth-Percent-current", &f->GroupBandwidthCurrent},
          {"Bandwidth-Percent-config", &f->GroupBandwidthConfig}};
      for (const auto& [name, texts] : kGroups) {
        x_.Start(name);
        // Bounded by the group count and by each list's own length, since the lists may differ: a
        // count of 8 with 3 texts writes group-0 to group-2.
        for (uint32_t g = 0; g < f->GroupCount && g < texts->size(); ++g)
          x_.Attribute(Format("group-%u", g).c_str(), (*texts)[g]);
        x_.End();
      }
      x_.Start("FIP");
      // A CIM host gets "FIP" without attributes, though the other parameters above are written
      // for it.
      if (!host_->IsCimHost)
        Attrs({{"FIPMode", f->FIPMode},
               {"FIPMap", f->FIPMap},
               {"PrimaryFabricName", f->PrimaryFabricName},
               {"PrimarySwitchName", f->PrimarySwitchName},
               {"SuppAddMode", f->SuppAddMode},
               {"PrefAddMode", f->PrefAddMode},
               {"VlanID", f->VlanID}});
      x_.End();
    }
    x_.End();
  }
  x_.End();
}

}  // namespace

// Writes the whole document to 'path'. 'hostCount' is the caller's figure and is used only for
// "NumberOfHosts"; the hosts written are those in the chain, so an empty chain still gives a
// document with its totals.
void WriteXmlReport(const HostChain& chain, int32_t hostCount, const std::string& path) {
  // Done before the first element is started, as the totals come ahead of the hosts they are
  // counted from.
  const ReportCounts counts = Count(chain);
  XmlWriter x(path);
  x.Header(kComment);
  x.Start("Hosts");
  x.Start("DiscoveryInformation");
  x.Attribute("NumberOfHosts", Dec(hostCount));
  x.Attribute("NumberOfFabrics", Dec(counts.fabrics));
  x.Attribute("NumberOfAdapters", Dec(counts.adapters));
  x.Attribute("NumberOfAdapterPorts", Dec(counts.adapterPorts));
  x.Attribute("NumberOfTargetPorts", Dec(counts.targetPorts));
  x.End();
  Document d(x);
  // Count added one entry per host in chain order, which makes the shared index valid.
  for (size_t i = 0; i < chain.size(); ++i) d.Host(*chain[i], counts.hosts[i]);
  // Ends "Hosts", the outermost element; the writer is finished only after it.
  x.End();
  x.Finish();
}

// Gathers the hosts and writes them in one go. The chain is local, so the records are released
// when the report has been written.
void CreateAllNodes(const std::string& path) {
  ReportLogLine("CreateAllNodes:");
  HostChain chain;
  const int32_t hosts = GetHostList(&chain);
  ReportLogLine("GetHostList returned %d no of hosts ", hosts);
  WriteXmlReport(chain, hosts, path);
}

}  // namespace report
