/*
 * Writes the adapter report as quoted, comma-separated rows, one numbered section after another,
 * to a file or the console. WriteFlatTables first walks the host chain to count it, because the
 * counts fill sections 1 and 2 and decide how many sections follow. Tables then walks the chain
 * again for each later section, by host, adapter or port, and hands its rows to Out, the one place
 * where cells are quoted, escaped and guarded. Value lists hold views, not copies, so the text
 * behind them must live until Out::Row returns.
 */
#include "report/FlatTables.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "base/FileNames.h"
#include "report/FlatSections.h"
#include "report/Generation.h"
#include "report/PciRegisters.h"
#include "report/ReportCounts.h"
#include "report/ReportText.h"

namespace report {

namespace {

using Values = std::vector<std::string_view>;

// A plain decimal number ("-1", "+2.5"): a spreadsheet reads it as the
// number it is.
bool PlainNumber(std::string_view v) {
  // A sign is skipped only in first place: "-1" is scanned from index 1, while "1-2" is scanned
  // from 0 and fails at the '-'.
  size_t i = v.empty() || (v[0] != '-' && v[0] != '+') ? 0 : 1;
  bool digits = false, point = false;
  for (; i < v.size(); ++i) {
    if (v[i] >= '0' && v[i] <= '9') {
      digits = true;
    } else if (v[i] == '.' && !point) {
      // A second point falls through to the failure branch, so "1.2.3" is not a number.
      point = true;
    } else {
      return false;
    }
  }
  // At least one digit is needed: "", "-" and "." fail, while "5." and ".5" pass.
  return digits;
}

}  // namespace

// Only the first character can make a value suspect, and a plain signed number is then let off. So
// "=A1", "-1+2" and "@x" give true; "-1", "n/a" and "" give false. The empty test comes first
// because value[0] needs a character.
bool FormulaGuarded(std::string_view value) {
  if (value.empty() || std::string_view("=+-@\t\r").find(value[0]) == std::string_view::npos) return false;
  return !PlainNumber(value);
}

namespace {

// The output: rows written as they are made, section by section.
class Out {
 public:
  // After this runs file_ is never null: an empty path or a failed open both end at stdout.
  // Opening with "w" discards what the file held before.
  explicit Out(const std::string& path) {
    if (!path.empty()) {
      file_ = fopen(path.c_str(), "w");
      // The notice goes to stdout too, so in this case it stands ahead of the report itself.
      if (file_ == nullptr) fputs("Cannot open file for writing. Redirecting to console....\n\n\n", stdout);
    }
    if (file_ == nullptr) file_ = stdout;
  }
  // The last rows may still be in the buffer, so they are flushed before the close. stdout belongs
  // to the process and stays open.
  ~Out() {
    Flush();
    if (file_ != stdout) fclose(file_);
  }
  // A copy would close the same FILE a second time and write the buffered rows twice.
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;

  // A titled parent row: an empty line first unless it is the root.
  void Title(int depth, std::string_view title) {
    if (depth > 0) line_ += '\n';
    Row(depth, {title});
  }
  // Every value is quoted: a quote inside it is doubled, so a value from
  // another host is read back whole; its control characters (C0 and C1:
  // line ends, ESC, 0x9B) are written escaped as every printer shows them
  // (core::LoggableName), so the row stays one row and a terminal showing
  // the file obeys none; a value a spreadsheet would run as a formula is
  // written as text (FormulaGuarded).
  void Row(int depth, const Values& values) {
    // The depth becomes empty leading cells: depth 2 with the values a and b gives ,,"a","b".
    line_.append(static_cast<size_t>(depth), ',');
    std::string escaped;
    for (size_t i = 0; i < values.size(); ++i) {
      if (i != 0) line_ += ',';
      line_ += '"';
      std::string_view v = values[i];
      if (!core::LoggableAsItIs(v)) {
        // The escaped text is kept outside this block because v goes on viewing it; the next value
        // that needs escaping overwrites it, by which time this cell is in the buffer.
        escaped = core::LoggableName(v);
        v = escaped;
      }
      // Tested after escaping, so the decision is made on the text that is written. The apostrophe
      // goes inside the quotes: =A1 becomes "'=A1".
      if (FormulaGuarded(v)) line_ += '\'';
      for (char c : v) {
        // The quote is written once here and once below, so a"b becomes "a""b".
        if (c == '"') line_ += '"';
        line_ += c;
      }
      line_ += '"';
    }
    line_ += '\n';
    // Checked only after a full row, so output leaves in whole rows. The buffer may pass 65536
    // bytes by the length of the last row.
    if (line_.size() >= (64u << 10)) Flush();
  }

 private:
  // With an empty buffer the write is skipped, but the stream is still flushed.
  void Flush() {
    if (!line_.empty()) fwrite(line_.data(), 1, line_.size(), file_);
    line_.clear();
    fflush(file_);
  }
  // Owned by this object unless it is stdout.
  FILE* file_ = nullptr;
  // Whole rows, and the empty lines before titles, that are not yet written.
  std::string line_;
};

// --- counts ---------------------------------------------------------------

struct HostCounts {
  int32_t ports = 0, fabrics = 0, targets = 0, vports = 0, vms = 0;
};

// hosts runs parallel to the host chain: hosts[i] belongs to chain[i], and Tables::Section relies
// on it. The report-wide fabrics and targets are taken from the distinct counter, not summed over
// the hosts.
struct Counts {
  int32_t ports = 0, adapters = 0, fabrics = 0, targets = 0;
  std::vector<HostCounts> hosts;
  bool converged = false;
};

// One pass over the chain. The order of calls on the distinct counter matters: StartHost before a
// host's first port, host() after its last port, report() after the last host.
Counts Count(const HostChain& chain) {
  Counts c;
  DistinctFabricsAndTargets distinct;
  for (const auto& host : chain) {
    HostCounts h;
    distinct.StartHost();
    c.adapters += host->AdapterCount();
    for (const auto& a : host->adapters) {
      // One converged adapter on one host is enough to turn on the extra sections for the whole
      // report.
      if (a->IsConverged()) c.converged = true;
      // The ports the XML form counts too: FC, iSCSI and NIC ports alike.
      h.ports += ListedAdapterPorts(*a);
      ForEachFcPort(*a, [&](const FcPortRecord& p) {
        distinct.Add(p);
        // The same Valid test guards the rows of sections 15 and 16, so the figures in section 2
        // agree with the rows listed there.
        for (const auto& v : p.VirtualPorts) h.vports += v.Valid ? 1 : 0;
        for (const auto& v : p.VirtualMachines) h.vms += v.Valid ? 1 : 0;
      });
    }
    h.fabrics = distinct.host().fabrics;
    h.targets = distinct.host().targets;
    c.ports += h.ports;
    // Done for a host without adapters as well; skipping it would shift the counts of every later
    // host by one.
    c.hosts.push_back(h);
  }
  c.fabrics = distinct.report().fabrics;
  c.targets = distinct.report().targets;
  return c;
}

// --- rows -------------------------------------------------------------------

constexpr int kRowDepth = 2;

// True only when all fourteen texts are exactly "n/a". One real reading, or even one empty text,
// keeps the row.
bool AllNotAvailable(const TransceiverRecord& t) {
  for (const Text* v : {&t.Vendor, &t.IdentifierType, &t.ExtIdentifier, &t.Connector, &t.WaveLength, &t.Date,
                        &t.SerialNumber, &t.PartNumber, &t.Revision, &t.Temperature, &t.SupplyVoltage,
                        &t.TXBiasCurrent, &t.TXOutputPower, &t.RXInputPower})
    if (*v != "n/a") return false;
  return true;
}

// Builds the 17 cells shared by sections 14 and 33: three that identify the port, then the
// fourteen AllNotAvailable looks at. The result views the arguments, so they must outlive the call
// to Row.
Values TransceiverValues(const Text& host, const Text& adapter, const Text& port, const TransceiverRecord& t) {
  return {host, adapter, port, t.Vendor, t.IdentifierType, t.ExtIdentifier, t.Connector, t.WaveLength, t.Date,
          t.SerialNumber, t.PartNumber, t.Revision, t.Temperature, t.SupplyVoltage, t.TXBiasCurrent,
          t.TXOutputPower, t.RXInputPower};
}

// The header and value rows of one PCI register record.
void PciRows(Out& out, const Text& host, const Text& adapter, const Text& port, const PciRegisterRecord& r) {
  Values names{"HostName", "AdapterName", "PortWWN"};
  std::vector<std::string> texts;
  // Each step adds a name and its text together, which keeps the header and the value row aligned.
  for (const auto& p : pci::FlatHeader()) names.push_back(p.name), texts.push_back(r.Register(p.field));
  // The layout kind picks the further columns, so two records can differ in their columns. That is
  // why a header is written with each record.
  for (const auto& p : pci::FlatKind(r.LayoutKind)) names.push_back(p.name), texts.push_back(r.Register(p.field));
  Values values{host, adapter, port};
  // The views are taken only now that texts is complete. Taken inside the loops they could dangle,
  // since a growing vector moves its strings and a short string keeps its characters within
  // itself.
  values.insert(values.end(), texts.begin(), texts.end());
  out.Row(kRowDepth, names);
  out.Row(kRowDepth, values);
}

// Section 35's row builder: rows only for an adapter with NIC functions
// (and a NIC adapter with the later-generation flag).
bool DcbRowsFor(const AdapterRecord& a) { return a.HasNicFunctions || (a.IsNicAdapter && a.HasFeature425); }

// Serves sections 20 and 35, and the DcbRowsFor test applies to both. The row has 11 fixed cells
// and three more for each priority group, so two groups give 17.
void DcbRow(Out& out, const Text& host, const AdapterRecord& a, std::string_view id, const CeeRecord& c) {
  if (!DcbRowsFor(a)) return;
  const std::string_view empty;
  // Only the exact state "Enabled" reads as DCB; anything else, an empty state included, reads as
  // CIN. Off an FCoE adapter the two PFC cells are left blank rather than dropped, so the later
  // cells keep their columns.
  Values v{host, a.AdapterName, id, c.DCBXState, c.DCBXState == "Enabled" ? "DCB" : "CIN", c.LLDPTxState,
           c.LLDPRxState, c.ActivePriorities, a.IsFcoeAdapter ? std::string_view(c.PFCPrioritiesState) : empty,
           a.IsFcoeAdapter ? std::string_view(c.ActivePFCPriorities) : empty, c.PriorityGroupState};
  for (const auto& g : c.groups) v.insert(v.end(), {g.PGID, g.Priorities, g.Bandwidth});
  out.Row(kRowDepth, v);
}

// Serves sections 21 and 36. A NIC adapter without the feature flag gets no row. An iSCSI adapter
// without the flag has its three PFC cells blank; with the flag, a NIC adapter or one with NIC
// functions has its three TLV cells blank. Blanking keeps the row at 12 cells in every case.
void DcbFeatureRow(Out& out, const Text& host, const AdapterRecord& a, std::string_view id, const CeeRecord& c) {
  if (a.IsNicAdapter && !a.HasFeature425) return;
  const bool noPfc = a.IsIscsiAdapter && !a.HasFeature425;
  const bool noTlv = (a.IsNicAdapter || a.HasNicFunctions) && a.HasFeature425;
  const std::string_view e;
  out.Row(kRowDepth, {host, a.AdapterName, id, noPfc ? e : c.PFCEnabled, noPfc ? e : c.PFCSync,
                      noPfc ? e : c.PFCError, c.PGEnabled, c.PGSync, c.PGError, noTlv ? e : c.TLVEnabled,
                      noTlv ? e : c.TLVSync, noTlv ? e : c.TLVError});
}

// Shared by section 23 for FCoE adapters and section 41 for iSCSI and NIC adapters. The adapter is
// identified by its serial number, and one without UMC records adds nothing.
void UmcRows(Out& out, const Text& host, const AdapterRecord& a) {
  for (const auto& u : a.UmcRecords)
    out.Row(kRowDepth, {host, a.SerialNumber, u.MACAddress, u.FunctionNum, u.FunctionType, u.LinkState, u.LPVID,
                        u.MaxBandwidth, u.MinBandwidth});
}

// Section 38's row, used for functions found under iSCSI, NIC and FCoE ports alike. The last three
// of its 26 cells are always blank.
void NicRow(Out& out, const Text& host, const AdapterRecord& a, const NicFunctionRecord& f) {
  const Text enabled = Dec(f.VNICEnabled), vlan = Dec(f.VNICOuterVlanId);
  const std::string_view none;
  out.Row(kRowDepth, {host, a.AdapterName, f.MACAddress, f.DriverName, f.DriverVersion, f.DeviceId, f.VendorId,
                      f.SubsystemVendorId, f.PCIFunction, f.MaximumMTU, f.CurrentMTU, f.CNAType, f.PXEBoot,
                      f.LinkStatus, f.QOS, f.InterfaceName, f.PermMac, enabled, f.VNICName, f.VNICMinBandwidth,
                      f.VNICMaxBandwidth, vlan, f.SRIOVState, none, none, none});
}

void PhyRow(Out& out, const Text& host, const AdapterRecord& a, const NicFunctionRecord& f) {
  // A function without PHY data is left out altogether instead of getting a row of blanks.
  if (!f.PhyDataSupported) return;
  out.Row(kRowDepth, {host, a.AdapterName, f.MACAddress, f.LinkSpeedAutoNegotiationState,
                      f.LinkPartnerAutoNegotiationState, f.LineRateAdvertised, f.TimeLink, f.LengthEstimate,
                      f.PhysicalTemperature, f.PairASnr, f.PairBSnr, f.PairCSnr, f.PairDSnr, f.PairAMSE, f.PairBMSE,
                      f.PairCMSE, f.PairDMSE, f.FrameErrors, f.CRCErrors, f.CableNVP, f.LinkDownReason,
                      f.MDIPLLEvents, f.MDILinkUptime, f.EMIEvents, f.PHYFrames, f.MDICRC8Err});
}

// Keeps references only, so the output, the chain and the counts must outlive it. The counts must
// come from Count on the same chain, because hosts are matched to them by index.
class Tables {
 public:
  Tables(Out& out, const HostChain& chain, const Counts& counts, int32_t hostCount)
      : out_(out), chain_(chain), counts_(counts), hostCount_(hostCount) {}

  void Section(int number);

 private:
  void HostSection(int number, const HostRecord& host, const HostCounts& counts);
  void PortRows(int number, const HostRecord& host, const AdapterRecord& a, const FcPortRecord& p);
  void ConvergedRows(int number, const HostRecord& host, const AdapterRecord& a);

  Out& out_;
  const HostChain& chain_;
  const Counts& counts_;
  int32_t hostCount_;
};

// Numbers start at 1, so section 1 is entry 0 of kFlatSections; the caller must stay within 1 to
// kFlatSectionCount. The title is written even if no host has a row for the section.
void Tables::Section(int number) {
  const FlatSection& s = kFlatSections[number - 1];
  out_.Title(1, s.title);
  // A PerPort section gets no header here, as its columns can change from one record to the next;
  // PciRows, for one, writes the names beside the values.
  if (s.lead != FlatLead::PerPort) {
    Values header;
    if (s.lead == FlatLead::HostName) header.push_back("HostName");
    if (s.lead == FlatLead::Host) header.push_back("Host");
    for (const char* c : s.columns) header.push_back(c);
    out_.Row(kRowDepth, header);
  }
  // The totals are one row for the whole report, so no host is visited. The host figure is the
  // number given by the caller, not the length of the chain.
  if (number == 1) {
    const Text h = Dec(hostCount_), f = Dec(counts_.fabrics), a = Dec(counts_.adapters), p = Dec(counts_.ports),
               t = Dec(counts_.targets);
    out_.Row(kRowDepth, {h, f, a, p, t});
    return;
  }
  for (size_t i = 0; i < chain_.size(); ++i) HostSection(number, *chain_[i], counts_.hosts[i]);
}

void Tables::HostSection(int number, const HostRecord& host, const HostCounts& c) {
  const Text& name = host.HostName;
  // Section 2 has one row per host, written even when the host has no adapters.
  if (number == 2) {
    // Only the first adapter is looked at, and the empty test must come first because front()
    // needs an element. When this is true, the remote manager version and the operating system are
    // shown as "n/a".
    const bool noPort = host.adapters.empty() || host.adapters.front()->PortCount == 0;
    const Text adapters = Dec(host.AdapterCount()), ports = Dec(c.ports), fabrics = Dec(c.fabrics),
               targets = Dec(c.targets), vports = Dec(c.vports), vms = Dec(c.vms);
    out_.Row(kRowDepth, {name, host.HostId, adapters, ports, fabrics, targets, vports, vms,
                         noPort ? "n/a" : std::string_view(host.RemoteManagerVersion),
                         noPort ? "n/a" : std::string_view(host.OperatingSystem), host.IPAddress});
    return;
  }
  for (const auto& ap : host.adapters) {
    const AdapterRecord& a = *ap;
    if (number == 3) {
      std::string personalities;
      // Bounded by the reported count and by the list itself: a count of 5 with 4 entries joins 4
      // names, while the count cell still shows 5. The commas stay within one cell because Row
      // quotes it.
      for (uint32_t i = 0; i < a.PersonalityCount && i < a.Personalities.size(); ++i) {
        if (i != 0) personalities += ',';
        personalities += a.Personalities[i];
      }
      // Needs a name of its own: v only views it, and a temporary would be gone before the row is
      // written.
      const Text count = Dec(a.PersonalityCount);
      Values v{name, a.AdapterName, a.Manufacturer, a.Model, a.ModelDescription, a.SerialNumber, a.HardwareVersion,
               a.DeviceId, a.HBATemperature, a.FirmwareStatus, a.UMCEnabled, count, a.CurrentPersonality,
               a.ConfiguredPersonality, personalities};
      // A converged adapter's row has 13 further cells, 28 instead of 15, so row lengths in this
      // section can differ between adapters.
      if (a.IsConverged())
        v.insert(v.end(), {a.IPLFilename, a.NCSIVersion, a.UniversalBootVersion, a.X86BootVersion, a.EFIBootVersion,
                           a.FCODEVersion, a.UEFIBIOSVersion, a.UEFINICVersion, a.UEFIFCODEVersion,
                           a.UEFIiSCSIVersion, a.PCIExpressLinkSpeed, a.PCIExpressBusWidth,
                           a.HasFeature425 ? std::string_view(a.VNTagState) : "n/a"});
      out_.Row(kRowDepth, v);
      continue;
    }
    // The section number picks the walk: 4 to 22 by Fibre Channel port, 23 by adapter, 24 and up
    // in ConvergedRows, which sorts out the adapter kinds itself.
    if (number >= 4 && number <= 22) ForEachFcPort(a, [&](const FcPortRecord& p) { PortRows(number, host, a, p); });
    if (number == 23 && a.IsFcoeAdapter) UmcRows(out_, name, a);
    if (number >= 24) ConvergedRows(number, host, a);
  }
}

// Called for one port and one section at a time. Where an optional record is absent the port
// usually adds no row; section 22 writes blanks instead.
void Tables::PortRows(int n, const HostRecord& host, const AdapterRecord& a, const FcPortRecord& p) {
  const Text& h = host.HostName;
  const Text& an = a.AdapterName;
  switch (n) {
    case 4:
      // The PFC throttle is shown only for an FCoE adapter without the feature flag; others get
      // "n/a" in that cell.
      out_.Row(kRowDepth, {h, an, p.PortWWN, p.NodeWWN, p.FabricName, a.BootVersion, p.PortFCID, a.DriverVersion,
                           a.DriverName, a.FirmwareVersion, p.DiscoveredPorts, p.PortType, p.CNAType,
                           a.IsFcoeAdapter && !a.HasFeature425 ? std::string_view(p.PFCThrottle) : "n/a",
                           p.OSDeviceName, p.SymbolicNodeName, p.SupportedFC4Types, p.LinkStatus, p.LinkSpeed});
      break;
    case 5: {
      if (!p.Statistics) break;
      using S = FcPortStatsRecord;
      const S& s = *p.Statistics;
      Values v{h, an, p.PortWWN};
      // The list order is the cell order, so it must be kept in step with the section's columns.
      // With the three identifying cells it makes 31.
      for (S::Slot slot : {S::TxFrames, S::TxWords, S::TxKBCount, S::TxSequences, S::LIPCount, S::ErrorFrames,
                           S::LinkFailures, S::LossOfSignal, S::InvalidTxWords, S::ExCountOrig, S::ActiveXRIs,
                           S::ReceiveP_BSY, S::LinkTransitions, S::ElasticBufOverruns, S::RxFrames, S::RxWords,
                           S::RxKBCount, S::RxSequences, S::NOSCount, S::DumpedFrames, S::LossOfSync,
                           S::PrimSeqProtErrs, S::InvalidCRCs, S::ExCountResp, S::ActiveRPIs, S::ReceiveF_BSY,
                           S::PrimitiveSeqTimeouts, S::ArbitrationTimeouts})
        v.push_back(s[slot]);
      const ComstarStatsRecord* c = p.ComstarStats.get();
      // The pointer is tested before Present is read. When all three conditions hold, 15
      // target-mode counters follow, for 46 cells in all.
      if (!host.IsCimHost && c != nullptr && c->Present == 1)
        v.insert(v.end(), {c->ReadKBCount, c->WriteKBCount, c->ReadIOCount, c->WriteIOCount, c->TotalIOCount,
                           c->DroppedIOCount, c->OutstandingIOCount, c->QueuOverFlowCount, c->BufferFullCount,
                           c->AbortedIOCount, c->ScsiStatusErrors, c->ScsiQueueFullErrors, c->ScsiSenseErrors,
                           c->ScsiResidualOver, c->ScsiResidualUnder});
      out_.Row(kRowDepth, v);
      break;
    }
    case 6: {
      Values v{h, an, p.PortWWN, a.FirmwareVersion, a.OperationalName};
      // FCoE is tested before NIC, so an adapter with both flags gets the FCoE cells. The meaning
      // of the cells after the fifth thus depends on the adapter kind.
      if (a.IsFcoeAdapter) {
        v.insert(v.end(), {a.ServiceProcessorFWName, a.ServiceProcessorFWVersion, a.ULPFWName, a.ULPFWVersion});
      } else if (a.IsNicAdapter) {
        v.insert(v.end(), {a.BootVersion, a.OptionRomVersion});
      } else {
        v.insert(v.end(), {a.Sli1Name, a.Sli2Name, a.Sli3Name, a.KernelVersion});
        // This device adds six cells to the four above, giving 15 with the five common ones.
        if (a.DeviceId == "E200")
          v.insert(v.end(), {a.ServiceProcessorFWName, a.ULPFWName, a.UniversalBootVersion, a.X86BootVersion,
                             a.EFIBootVersion, a.FCODEVersion});
      }
      out_.Row(kRowDepth, v);
      break;
    }
    case 7:
      if (a.HasNicFunctions)
        out_.Row(kRowDepth, {h, an, p.PortWWN, a.NicFirmwareVersion, a.NicOperationalName, a.BootVersion,
                             a.OptionRomVersion});
      break;
    case 8:
      // A remote manager version beginning with '1' leaves the row out; an empty version does not.
      if (const WwnRecord* w = p.Wwns.get(); w != nullptr && !host.RemoteManagerVersion.view().starts_with('1'))
        out_.Row(kRowDepth, {h, an, p.PortWWN, w->CurrentWWNN, w->CurrentWWPN, w->PendingWWNN, w->PendingWWPN,
                             w->FactoryDefaultsWWNN, w->FactoryDefaultsWWPN, w->NonVolatileWWNN, w->NonVolatileWWPN,
                             w->VolatileWWNN, w->VolatileWWPN});
      break;
    case 9: {
      // The parameters are the port's own, so the names are written as a header row for each port,
      // and name and value are added in pairs.
      Values names{"HostName", "AdapterName", "PortWWN", "DriverType"};
      Values values{h, an, p.PortWWN, a.DriverName};
      for (const auto& d : p.DriverParams) names.push_back(d.Name), values.push_back(d.Value);
      out_.Row(kRowDepth, names);
      out_.Row(kRowDepth, values);
      break;
    }
    case 10:
      if (p.PciRegisters) PciRows(out_, h, an, p.PortWWN, *p.PciRegisters);
      break;
    case 11:
      for (const auto& e : p.FlashLoadList)
        out_.Row(kRowDepth, {h, an, p.PortWWN, e.ProgramType, e.Revision, e.Description, e.ProgramID,
                             e.StartAddress, e.Length, e.Next, e.Previous, e.WakeupParameter});
      break;
    case 12:
      for (const auto& t : p.Targets)
        out_.Row(kRowDepth, {h, an, p.PortWWN, t.PortWWN, t.NodeWWN, t.FCId, t.SCSIBusNumber, t.SCSITargetNumber});
      break;
    case 13:
      // A target without LUNs gives no row here, though section 12 still lists it.
      for (const auto& t : p.Targets)
        for (const auto& u : t.luns)
          out_.Row(kRowDepth, {h, an, p.PortWWN, t.PortWWN, u.VendorName, u.ProductName, u.Revision, u.FcpLun,
                               u.ScsiOsLun, u.OSDeviceName, u.Capacity, u.BlockSize});
      break;
    case 14:
      if (p.Transceiver && !AllNotAvailable(*p.Transceiver))
        out_.Row(kRowDepth, TransceiverValues(h, an, p.PortWWN, *p.Transceiver));
      break;
    case 15:
      for (const auto& v : p.VirtualPorts)
        if (v.Valid)
          out_.Row(kRowDepth, {h, an, p.PortWWN, v.VportNodeWWN, v.VportPortWWN, v.NumberOfTargets, v.VPortFcId,
                               v.VportName});
      break;
    case 16:
      for (const auto& v : p.VirtualMachines)
        if (v.Valid) out_.Row(kRowDepth, {h, an, p.PortWWN, v.VMGuestOS, v.VMMemory, v.VMName, v.VMState});
      break;
    case 17:
      for (const auto& c : p.AuthConfigs)
        if (c.Valid)
          out_.Row(kRowDepth, {h, an, p.PortWWN, c.TargetWWN, c.Mode, c.TimeOut, c.BiDirectional, c.ReAuthenticate,
                               c.ReAuthInterval, c.DHPriority, c.HashPriority, c.AuthenticationState});
      break;
    case 18: {
      if (p.Vpd.empty()) break;
      Values v{h, an, p.PortWWN};
      // Only the values are written, so a cell's meaning rests on the order of the entries.
      for (const auto& e : p.Vpd) v.push_back(e.Value);
      out_.Row(kRowDepth, v);
      break;
    }
    case 19: {
      const FcoeParamsRecord* f = p.FcoeParams.get();
      // FCoE adapters are left out here; their fabric and VLAN fields come in section 22.
      if (a.IsFcoeAdapter || f == nullptr || !f->Valid) break;
      out_.Row(kRowDepth, {h, an, p.PortWWN, f->AutoSwitchConfig, f->CurrentPauseType, f->ConfigPauseType,
                           f->CurrentFCoEPriority, f->ConfigFCoEPriority, f->CurrentPPPPriority, f->ConfigPPPPriority,
                           f->CurrentUifPortType, f->ConfigUifPortType, f->FirmwareRev, f->DCBXMode, f->DCBXSync});
      // Caps the reported count at the number of groups the record provides for.
      const uint32_t groups = std::min<uint32_t>(f->GroupCount, FcoeParamsRecord::kGroups);
      std::vector<Text> names;
      // At least one name is written: a count of 3 gives group-0 to group-2, and a count of 0
      // still gives group-0, above value rows that have no cells.
      for (uint32_t g = 0; g < std::max<uint32_t>(groups, 1); ++g) names.push_back(Format("group-%u", g));
      out_.Row(kRowDepth, Values(names.begin(), names.end()));
      const std::pair<const char*, const std::vector<Text>*> kRows[] = {
          {"permanent-membership-current", &f->GroupMembershipCurrent},
          {"permanent-membership-config", &f->GroupMembershipConfig},
          {"Bandwidth-percent-current", &f->GroupBandwidthCurrent},
          {"Bandwidth-percent-config", &f->GroupBandwidthConfig}};
      for (const auto& [title, texts] : kRows) {
        out_.Row(kRowDepth, {title});
        // Also bounded by the list's own length, or the end iterator could pass the last text: 3
        // groups with 2 texts give two cells.
        out_.Row(kRowDepth, Values(texts->begin(), texts->begin() + std::min<ptrdiff_t>(groups, std::ssize(*texts))));
      }
      // Titled at row depth, so the FIP table sits inside section 19, set off by an empty line.
      out_.Title(kRowDepth, "FIP");
      out_.Row(kRowDepth, {"FIPMode", "FIPMap", "PrimaryFabricName", "PrimarySwitchName", "SuppAddMode",
                           "PrefAddMode", "VlanID"});
      out_.Row(kRowDepth, {f->FIPMode, f->FIPMap, f->PrimaryFabricName, f->PrimarySwitchName, f->SuppAddMode,
                           f->PrefAddMode, f->VlanID});
      break;
    }
    case 20:
      // Limited to FCoE adapters; iSCSI and NIC adapters get their DCB rows in sections 35 and 36.
      if (a.IsFcoeAdapter && p.Cee) DcbRow(out_, h, a, p.PortWWN, *p.Cee);
      break;
    case 21:
      if (a.IsFcoeAdapter && p.Cee) DcbFeatureRow(out_, h, a, p.PortWWN, *p.Cee);
      break;
    case 22:
      if (a.IsFcoeAdapter) {
        const FcoeParamsRecord* f = p.FcoeParams.get();
        const std::string_view e;
        // Without FCoE parameters the row is still written, with its last five cells blank.
        out_.Row(kRowDepth, {h, an, p.PortWWN, f ? std::string_view(f->PrimaryFabricName) : e,
                             f ? std::string_view(f->PrimarySwitchName) : e, f ? std::string_view(f->VlanID) : e,
                             f ? std::string_view(f->FIPMap) : e, f ? std::string_view(f->CINVlanId) : e});
      }
      break;
    default:
      break;
  }
}

// Sections 24 and up draw on three port lists, each with its own test: iSCSI ports, NIC ports and
// FCoE ports. The tests do not exclude one another, so an adapter that meets two of them is walked
// twice. A section handled in several walks, such as 37, 38 or 40, must be changed in each.
void Tables::ConvergedRows(int n, const HostRecord& host, const AdapterRecord& a) {
  const Text& h = host.HostName;
  const Text& an = a.AdapterName;
  if (n == 41 && (a.IsIscsiAdapter || a.IsNicAdapter)) UmcRows(out_, h, a);
  // Only the first profile is reported, with its active configuration; the empty test guards
  // front().
  if (n == 42 && a.HasProfileManagement && !a.Profiles.empty()) {
    const ProfileRecord& p = a.Profiles.front();
    const ProfileConfiguration& c = p.active;
    Values v{h, p.NoOfPorts, p.MaxFCoEFunctions, p.MaxiSCSIFunctions, p.MixedModeIOAllowed, p.ConcurrentModeIOAllowed,
             p.RoCEFunctionAllowed, p.RebootRequired, c.ProfileID, c.MCtype, c.SRIOVState};
    // Always four cells: with a port count of 2 the first two hold functions and the others are
    // blank. The bound is tested before PortFunctions is indexed.
    for (uint32_t i = 0; i < 4; ++i) v.push_back(i < c.portCount ? std::string_view(c.PortFunctions[i]) : "");
    out_.Row(kRowDepth, v);
  }
  if (a.IsIscsiAdapter) {
    for (const auto& p : a.iscsiPorts) {
      const Text& mac = p.MACAddress;
      switch (n) {
        case 24:
          out_.Row(kRowDepth, {h, an, mac, p.PermMAC, a.DriverName, a.DriverVersion, a.DeviceId, a.VendorSpecificID,
                               a.SubDeviceId, a.SubVendorId, p.PCIFunction, p.LDTO, p.DefaultETO, p.MaximumMTU,
                               p.MAXCDBLength, p.CNAType, p.DHCPEnabled, p.VLANEnabled, p.VLANID, p.IPAddress,
                               p.VLANPriority, p.SubnetMask, p.Gateway, p.MAXPortSpeed, p.LinkSpeed, p.LinkStatus,
                               p.MaxBytesPerSecond, p.MaxIOsPerSecond});
          break;
        case 25:
          for (const auto& r : p.Routes) out_.Row(kRowDepth, {h, an, mac, r.IPAddress, r.SubNetMask, r.Gateway});
          break;
        case 26:
          for (const auto& r : p.Arps) out_.Row(kRowDepth, {h, an, mac, r.IPAddress, r.MACAddress});
          break;
        case 27:
          // A logical HBA without statistics is passed over, so a port can have fewer rows than
          // HBAs.
          for (const auto& l : p.LogicalHbas)
            if (const IscsiStatsRecord* s = l.Statistics.get())
              out_.Row(kRowDepth,
                       {h, an, mac, s->FormatErrors, s->LastFailureTargetAddress, s->LastFailureTargetName,
                        s->LastFailureTime, s->LastFailureType, s->LoginAcceptResponses, s->LoginAuthFailureResponses,
                        s->LoginAuthFailures, s->LoginFailures, s->LoginNegFailures, s->LoginOtherFailureResponses,
                        s->LoginOtherRedirectResponses, s->LoginOtherRedirectResponses, s->LogoutNormals,
                        s->LogoutOthers, s->LastSessionFailureType, s->LastSessionRemoteNodeName, s->NodeCount,
                        s->NodeRoles, s->PortalCount, s->PortalProtocol, s->PortalRole, s->PortalTag,
                        s->PortRowStatus, s->SessionCount, s->SessionFailureCount, s->SessionConnectionTimeout,
                        s->SessionDigestErrors});
          break;
        case 29:
          for (const auto& l : p.LogicalHbas)
            if (const IscsiInitiatorRecord* i = l.Initiator.get())
              out_.Row(kRowDepth, {h, an, mac, i->AuthMethod, i->DataDigest, i->DefaultiScsiName, i->HeaderDigest,
                                   i->ImmediateData, i->InitiatorAlias, i->InitiatorCHAPName, i->InitiatoriScsiName,
                                   i->IntialR2T, i->TargetCHAPName, i->DataPDUInOrder, i->DataSeqInOrder,
                                   i->DefaultTime2Retain, i->DefaultTime2Wait, i->ErrorRecoveryCycle,
                                   i->FirstBurstLength, i->MaxBurstLength, i->MaxConnections, i->MaxOutstandingR2T,
                                   i->MaxRecvDataSegLength, i->TCPWindowSize});
          break;
        case 30:
        case 31:
        case 32:
        case 34:
          // Four sections share this walk and differ only in the innermost step. Section 30 gives
          // one row per target; 31, 32 and 34 give one per portal, session or LUN, hence none for
          // a target whose list is empty.
          for (const auto& l : p.LogicalHbas)
            for (const auto& t : l.Targets) {
              if (n == 30) out_.Row(kRowDepth, {h, an, mac, t.TargetiScsiName, t.AliasName, t.Status, t.Sessions});
              if (n == 31)
                for (const auto& o : t.portals)
                  out_.Row(kRowDepth, {h, an, mac, t.TargetiScsiName, o.PortalGroupTag, o.TargetPortalIPAddress,
                                       o.TargetPortalIPPort});
              if (n == 32)
                for (const auto& s : t.sessions)
                  out_.Row(kRowDepth,
                           {h, an, mac, t.TargetiScsiName, s.SessionISID, s.SessionInitiatorName, s.Status, s.TSIH,
                            s.iScsiBoot, s.SessionDirection, s.CmdPDUs, s.ResponsePDUs, s.TransmitDataOctets,
                            s.RecievDataOctets, s.DigestErrors, s.ConnectionTimeoutErrors, s.SessionTargetAlias,
                            s.iScsiConnectionID, s.ConnectionStatus, s.SourceIPAddress, s.SourceIPPort,
                            s.DestinationIPAddress, s.DestinationIPPort, s.RedirectedDestinationIPAddress,
                            s.RedirectedDestinationIPPort, s.InitialR2T, s.ImmediateData, s.MAXConnections,
                            s.MAXOutstandingR2T, s.FirstBurstLength, s.MAXBurstLength, s.DefaultTimeToWait,
                            s.DefaulttimeToRetain, s.ErrorRecoveryLevel, s.DataPDUInOrder, s.DataSequnceInOrder,
                            s.AuthenticationMethod, s.HeaderDigest, s.DataDigest, s.MaxSendDataSegmentLength,
                            s.TCPMSS});
              if (n == 34)
                for (const auto& u : t.luns)
                  out_.Row(kRowDepth, {h, an, mac, u.LunNumber, u.VendorName, u.ModelNumber, u.LunName,
                                       u.SerialNumber, u.Capacity, u.BlockSize});
            }
          break;
        case 33:
          if (p.Transceiver && !AllNotAvailable(*p.Transceiver))
            out_.Row(kRowDepth, TransceiverValues(h, an, mac, *p.Transceiver));
          break;
        case 35:
          if (p.Cee) DcbRow(out_, h, a, mac, *p.Cee);
          break;
        case 36:
          if (p.Cee) DcbFeatureRow(out_, h, a, mac, *p.Cee);
          break;
        case 37:
          if (p.PciRegisters) PciRows(out_, h, an, mac, *p.PciRegisters);
          break;
        case 38:
          // Section 38 lists every function of the port, whereas section 40 below takes only the
          // first.
          for (const auto& f : p.NicFunctions) NicRow(out_, h, a, f);
          break;
        case 40:
          if (!p.NicFunctions.empty()) PhyRow(out_, h, a, p.NicFunctions.front());
          break;
        default:
          break;
      }
    }
  }
  // Without the NIC flag, an adapter with NIC functions comes through here only if it is not
  // converged. The iSCSI and FCoE walks read the functions kept under their own ports.
  if (a.IsNicAdapter || (a.HasNicFunctions && !a.IsConverged())) {
    for (const auto& p : a.nicPorts) {
      const NicFunctionRecord* f = p.function.get();
      // A port may lack a function record. The MAC is then blank, and sections 33, 35 and 36 can
      // still write a row, while 37, 38 and 40 need the record.
      const std::string_view mac = f != nullptr ? std::string_view(f->MACAddress) : std::string_view();
      if (n == 38 && f != nullptr) NicRow(out_, h, a, *f);
      if (n == 39)
        for (const auto& v : p.VirtualFunctions) out_.Row(kRowDepth, {h, v.MAC, v.VLANID, v.LinkStatus, v.TransmitRate});
      // The temporary Text made from the MAC lives until the whole statement ends, by which time
      // Row has copied the cells into its buffer.
      if (n == 33 && p.Transceiver && !AllNotAvailable(*p.Transceiver))
        out_.Row(kRowDepth, TransceiverValues(h, an, Text(mac), *p.Transceiver));
      if (n == 35 && p.Cee) DcbRow(out_, h, a, mac, *p.Cee);
      if (n == 36 && p.Cee) DcbFeatureRow(out_, h, a, mac, *p.Cee);
      if (n == 40 && f != nullptr) PhyRow(out_, h, a, *f);
      if (n == 37 && f != nullptr && f->PciRegisters) PciRows(out_, h, an, Text(mac), *f->PciRegisters);
    }
  }
  // Only the NIC functions under the FCoE ports are left to do here; the transceiver and DCB rows
  // of these adapters come from PortRows, in sections 14, 20 and 21.
  if (a.IsFcoeAdapter) {
    for (const auto& g : a.fcoePorts)
      for (const auto& f : g.NicFunctions) {
        if (n == 38) NicRow(out_, h, a, f);
        if (n == 37 && f.PciRegisters) PciRows(out_, h, an, f.MACAddress, *f.PciRegisters);
        if (n == 40) PhyRow(out_, h, a, f);
      }
  }
}

}  // namespace

// Counting is finished before the output is opened. The last buffered rows are written when out is
// destroyed on return, after tables, which refers to it.
void WriteFlatTables(const HostChain& chain, int32_t hostCount, const std::string& path) {
  const Counts counts = Count(chain);
  Out out(path);
  out.Title(0, "Hosts");
  Tables tables(out, chain, counts, hostCount);
  // Without a converged adapter the report ends at the base sections, so the later titles and
  // headers do not appear either.
  const int last = counts.converged ? kFlatSectionCount : kFlatBaseSections;
  for (int s = 1; s <= last; ++s) tables.Section(s);
}

// The chain is held here until writing is done, since the rows view its records. The number
// returned by GetHostList is used only for the host figure in section 1.
void WriteFlatTableReport(const std::string& path) {
  HostChain chain;
  const int32_t hosts = GetHostList(&chain);
  WriteFlatTables(chain, hosts, path);
}

}  // namespace report
