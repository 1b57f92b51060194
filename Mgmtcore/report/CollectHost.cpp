// Host data and the adapter walk: this host's disk-encryption data, each
// adapter's ports by kind with its NIC functions, personalities, channels
// and profiles.
#include "report/Collectors.h"
#include "report/CollectorSupport.h"
#include "report/Generation.h"
#include "report/ReportLog.h"
#include "report/RmCalls.h"

namespace report {

namespace {

constexpr uint32_t kPersonalityNames = 32;
constexpr uint32_t kPersonalityNameBytes = 64;

// A host name from outside becomes part of a file name: only letters,
// digits, '_' and '-' stay.
std::string FileNamePart(const Text& name) {
  std::string out = name.str();
  for (char& c : out) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!keep) c = '_';
  }
  return out;
}

// A counted list of the disk-encryption library: room for one entry, then
// for the count it asks for.
void ReadSecurityList(RM_STATUS (*call)(RM_HostAddr, HBA_WWN, int32_t*, void*), size_t entryBytes,
                      std::vector<uint8_t>* array, uint32_t* count) {
  const RM_HostAddr local{};
  const HBA_WWN none{};
  int32_t n = 1;
  std::vector<uint8_t> buffer(entryBytes, 0);
  uint32_t status = call(local, none, &n, buffer.data());
  if (status == kStatusMoreData && n > 0 && static_cast<uint64_t>(n) * entryBytes <= (16u << 20)) {
    buffer.assign(static_cast<size_t>(n) * entryBytes, 0);
    status = call(local, none, &n, buffer.data());
  }
  if (status != kStatusOk || n < 0) {
    *count = 0;
    return;
  }
  const size_t entries = std::min<size_t>(static_cast<size_t>(n), buffer.size() / entryBytes);
  *count = static_cast<uint32_t>(entries);
  array->assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(entries * entryBytes));
}

Text NarrowText(const char* bytes, size_t size, size_t width) {
  Text out;
  PutNarrow(out, bytes, size, width);
  return out;
}

// The port identifiers channel management and profiles read, by kind.
std::vector<Text> ChannelPortTexts(const AdapterRecord& adapter, size_t limit) {
  std::vector<Text> texts;
  if (adapter.IsFcoeAdapter) {
    for (const auto& p : adapter.fcoePorts)
      if (texts.size() < limit) texts.push_back(p.fc.PortWWN);
  } else if (adapter.IsIscsiAdapter) {
    for (const auto& p : adapter.iscsiPorts)
      if (texts.size() < limit) texts.push_back(p.MACAddress);
  } else if (adapter.IsNicAdapter) {
    bool portZeroTaken = false;
    for (const auto& p : adapter.nicPorts) {
      if (!p.function || texts.size() >= limit) continue;
      if (p.portNumber == 0) {
        if (portZeroTaken) continue;
        portZeroTaken = true;
      }
      texts.push_back(p.function->MACAddress);
    }
  }
  return texts;
}

const char* McTypeText(int32_t type, bool active) {
  switch (type) {
    case -1: return "Undefined";
    case 0: return "None";
    case 1: return "UMC";
    case 2: return "VNIC1";
    case 3: return "SIMODE";
    case 4: return "UFP";
    case 5: return "NPAR";
    case 6: return "FLEX";
    case 7: return active ? "Error finding MCtype" : "UMC";
    case 8: return "FLEXQbg";
    default: return "Error finding MCtype";
  }
}

void FillConfiguration(const uint8_t* c, bool active, ProfileConfiguration* out) {
  out->ProfileID = Dec(static_cast<int32_t>(plat::LoadU32(c, 0)));
  out->SRIOVState = (plat::LoadU32(c, 4) & 1) ? "Yes" : "No";
  out->portCount = plat::LoadU32(c, 8);
  out->MCtype = McTypeText(static_cast<int32_t>(plat::LoadU32(c, 12)), active);
  for (uint32_t p = 0; p < 4 && p < out->portCount; ++p) {
    const uint8_t* port = c + 16 + static_cast<size_t>(p) * 332;
    const uint32_t functions = std::min<uint32_t>(plat::LoadU32(port, 0), 16);
    std::string text;
    for (uint32_t f = 0; f < functions; ++f) {
      switch (plat::LoadU32(port, 4 + static_cast<size_t>(f) * 20)) {
        case 1: text += "NIC,"; break;
        case 2: text += "iSCSI,"; break;
        case 3: text += "FCoE,"; break;
        case 4: text += "RoCE,"; break;
        default: break;
      }
    }
    out->PortFunctions[p] = text;
  }
}

}  // namespace

void GetHostSecurityData(HostRecord& host) {
  const RmCalls& rm = Rm();
  const RM_HostAddr local{};
  const HBA_WWN none{};
  host.KeyManagerClientCount = host.CryptoParamCount = host.ELunCount = host.EAdapterCount = 1;
  char text[256] = {};
  if (rm.GetKeyManagerVersion(local, none, text) == kStatusOk) host.KeyManagerVersion = NarrowText(text, sizeof text, 256);
  memset(text, 0, sizeof text);
  if (rm.GetSelectedKeyManagerClient(local, none, text) == kStatusOk)
    host.SelectedKeyManagerClient = NarrowText(text, sizeof text, 256);
  Put(host.KeyManagerParamsFile, Format("%s_keymgr.txt", FileNamePart(host.HostName).c_str()), 257);
  std::string file = host.KeyManagerParamsFile.str();
  rm.GetKeyManagerClientParamsFile(local, none, file.data());
  ReadSecurityList(rm.ListKeyManagerClients, 80, &host.KeyManagerClients, &host.KeyManagerClientCount);
  char id[256] = {};
  if (rm.GetKvtSecInfo(local, none, id, host.SecurityInfo.data()) == kStatusOk) host.HostId = NarrowText(id, sizeof id, 256);
  ReadSecurityList(rm.ListCryptoParams, 4, &host.CryptoParams, &host.CryptoParamCount);
  ReadSecurityList(rm.ListELuns, 128, &host.ELuns, &host.ELunCount);
  Put(host.PolicyFile, Format("%s_policy.txt", FileNamePart(host.HostName).c_str()), 257);
  rm.GetPolicyFile(local, none, host.PolicyFile.c_str());
  ReadSecurityList(rm.ListEAdapters, 1284, &host.EAdapters, &host.EAdapterCount);
}

void GetAdapterDetails(AdapterRecord& adapter, HostRecord& host) {
  TraceHost("GetAdapterDetails(): for host %s", host);
  adapter.HasProfileManagement = adapter.DeviceId == "0720" || adapter.DeviceId == "0722" || adapter.DeviceId == "0724";
  if (adapter.IsConverged()) {
    GetAdapterChannelInfo(adapter, host);
    if (adapter.HasProfileManagement) GetAdapterProfiles(adapter, host);
  }
  if (adapter.IsIscsiAdapter) {
    for (auto& port : adapter.iscsiPorts) {
      OneVoidStep([&] { GetiScsiPortDetails(port, adapter, host); });
      for (auto& f : port.NicFunctions) OneVoidStep([&] { GetNicFunctionDetails(f, adapter, host); });
      ProgressSubtract(port.NicFunctions.empty() ? 1 : 2);
    }
  } else if (adapter.IsNicAdapter) {
    for (auto& port : adapter.nicPorts) {
      OneVoidStep([&] { GetNICPortDetails(port, adapter, host); });
      if (port.function) OneVoidStep([&] { GetNicFunctionDetails(*port.function, adapter, host); });
      ProgressSubtract(1);
    }
  } else if (adapter.IsFcoeAdapter) {
    for (auto& port : adapter.fcoePorts) {
      OneVoidStep([&] { GetPortDetails(port.fc, adapter, host); });
      for (auto& f : port.NicFunctions) OneVoidStep([&] { GetNicFunctionDetails(f, adapter, host); });
      if (!port.NicFunctions.empty()) {
        ProgressSubtract(2);
        continue;
      }
      if (!adapter.HasPersonalities) {
        uint8_t id[8];
        ParseWwnText(port.fc.PortWWN, id);
        GetAdapterPersonalities(adapter, host, id);
      }
      ProgressSubtract(1);
    }
  } else {
    for (auto& port : adapter.fcPorts) {
      OneVoidStep([&] { GetPortDetails(port, adapter, host); });
      ProgressSubtract(1);
    }
    if (adapter.HasNicFunctions) {
      for (auto& port : adapter.nicPorts) {
        OneVoidStep([&] { GetNICPortDetails(port, adapter, host); });
        if (port.function) OneVoidStep([&] { GetNicFunctionDetails(*port.function, adapter, host); });
        ProgressSubtract(1);
      }
    }
  }
}

void GetNicFunctionDetails(NicFunctionRecord& function, AdapterRecord& adapter, HostRecord& host) {
  uint8_t id[8];
  ParseWwnText(function.MACAddress, id);
  if (!adapter.HasPersonalities) GetAdapterPersonalities(adapter, host, id);
  HBAINFO_GetNicPortAttributes(id, function, host);
  function.PciRegisters = std::make_unique<PciRegisterRecord>();
  HBAINFO_GetPciData(id, *function.PciRegisters, host);
}

uint32_t GetAdapterPersonalities(AdapterRecord& adapter, HostRecord& host, const uint8_t id[8]) {
  const RM_HostAddr handle = MakeReportHostAddress(host);
  std::vector<uint8_t> reply;
  const uint32_t status = ReadList(
      16, kPersonalityNameBytes, kPersonalityNames, {kStatusMoreData}, &reply,
      [](std::vector<uint8_t>& b, uint32_t n) {
        plat::StoreU32(b.data(), 0, n);
        plat::StoreU32(b.data(), 12, 0);
      },
      [&](uint8_t* data) { return Rm().GetAdapterPersonalityInfo(handle, WwnOf(id), data); });
  if (status == kStatusOk) {
    const uint32_t count = plat::LoadU32(reply.data(), 0);
    const uint32_t current = plat::LoadU32(reply.data(), 4), configured = plat::LoadU32(reply.data(), 8);
    adapter.PersonalityCount = count;
    const uint32_t stored = std::min<uint32_t>({count, kPersonalityNames, static_cast<uint32_t>((reply.size() - 16) / kPersonalityNameBytes)});
    adapter.Personalities.assign(stored, Text());
    for (uint32_t i = 0; i < stored; ++i) {
      const char* name = reinterpret_cast<const char*>(reply.data() + 16 + static_cast<size_t>(i) * kPersonalityNameBytes);
      adapter.Personalities[i] = NarrowText(name, kPersonalityNameBytes, 256);
      if (i == current) adapter.CurrentPersonality = adapter.Personalities[i];
      if (i == configured) adapter.ConfiguredPersonality = adapter.Personalities[i];
    }
  }
  adapter.HasPersonalities = 1;
  return status;
}

void GetAdapterChannelInfo(AdapterRecord& adapter, HostRecord& host) {
  const RmCalls& rm = Rm();
  const RM_HostAddr handle = MakeReportHostAddress(host);
  for (const Text& text : ChannelPortTexts(adapter, 4)) {
    uint8_t id[8];
    ParseWwnText(text, id);
    uint8_t cna[32] = {};
    std::vector<uint8_t> port(2124, 0);
    if (rm.GetChannelMgmtCNAInfo(handle, WwnOf(id), cna) != kStatusOk ||
        rm.GetChannelMgmtPortInfo(handle, WwnOf(id), port.data()) != kStatusOk)
      continue;
    const char* enabled = plat::LoadU32(cna, 4) == 1 ? "Enable" : "Disable";
    adapter.UMCEnabled = enabled;
    UmcRecord first;
    first.UMCStatus = enabled;
    first.UMCConfigured = plat::LoadU32(cna, 8) == 1 ? "YES" : "NO";
    const uint32_t channels = std::min<uint32_t>(plat::LoadU32(port.data(), 4), 16);
    if (channels == 0) {
      adapter.UmcRecords.push_back(std::move(first));
      continue;
    }
    for (uint32_t c = 0; c < channels; ++c) {
      const uint8_t* e = port.data() + 12 + static_cast<size_t>(c) * 132;
      UmcRecord r = c == 0 ? first : UmcRecord{};
      const uint32_t type = plat::LoadU32(e, 0);
      r.LPVID = type == 1 ? Dec(static_cast<int32_t>(plat::LoadU32(e, 20))) : Text("n/a");
      r.MinBandwidth = Dec(static_cast<int32_t>(plat::LoadU32(e, 24)));
      r.MaxBandwidth = Dec(static_cast<int32_t>(plat::LoadU32(e, 28)));
      r.MACAddress = type == 2 ? FormatBytes(e + 12, 8, ':') : FormatBytes(e + 12, 6, '-');
      r.FunctionNum = Dec(static_cast<int32_t>(plat::LoadU32(e, 4)));
      r.LinkState = plat::LoadU32(e, 8) == 1 ? "Enabled" : "Disabled";
      r.FunctionType = type == 2 ? "FCoE" : type == 4 ? "iSCSI" : "NIC";
      adapter.UmcRecords.push_back(std::move(r));
    }
  }
}

void GetAdapterProfiles(AdapterRecord& adapter, HostRecord& host) {
  const RM_HostAddr handle = MakeReportHostAddress(host);
  for (const Text& text : ChannelPortTexts(adapter, 2)) {
    uint8_t id[8];
    ParseWwnText(text, id);
    std::vector<uint8_t> config(10932, 0);
    if (Rm().GetAdapterPortConfig(handle, WwnOf(id), config.data()) != kStatusOk) continue;
    const uint8_t* c = config.data();
    ProfileRecord p;
    p.NoOfPorts = Dec(static_cast<int32_t>(plat::LoadU32(c, 8)));
    p.MaxFCoEFunctions = Dec(static_cast<int32_t>(plat::LoadU32(c, 12)));
    p.MaxiSCSIFunctions = Dec(static_cast<int32_t>(plat::LoadU32(c, 16)));
    const uint32_t flags = plat::LoadU32(c, 20);
    p.MixedModeIOAllowed = (flags & 0x2) ? "Yes" : "No";
    p.ConcurrentModeIOAllowed = (flags & 0x4) ? "Yes" : "No";
    p.RoCEFunctionAllowed = (flags & 0x40) ? "Yes" : "No";
    p.RebootRequired = plat::LoadU32(c, 280) == 1 ? "Yes" : "No";
    FillConfiguration(c + 284, true, &p.active);
    FillConfiguration(c + 5608, false, &p.afterReboot);
    adapter.Profiles.push_back(std::move(p));
  }
}

void HBAINFO_GetNicPortAttributes(const uint8_t id[8], NicFunctionRecord& f, HostRecord& host) {
  TraceHost("HBAINFO_GetPortAttributes(): for host %s ", host);
  const RmCalls& rm = Rm();
  const RM_HostAddr handle = MakeReportHostAddress(host);
  uint32_t feature = 0;
  f.PhyDataSupported = rm.GetHBAFeature(handle, WwnOf(id), kFeatureBaseT10GAttrs, &feature) == kStatusOk && feature == 1;
  AttributeBuffer hba(2864);
  uint32_t size = hba.size();
  if (rm.GetHBAAttributes(handle, WwnOf(id), hba.list(), &size) != kStatusOk) {
    f.DeviceId = f.DriverName = f.DriverVersion = f.SubsystemId = f.VendorId = f.SubsystemVendorId = "n/a";
  } else {
    const AttributeReader a = hba.reader();
    uint32_t n = 0;
    if (a.U32(0x20B, &n)) f.VendorId = n == 0xFFFFFFFF ? Text("Not Available") : Format("%04X", n);
    a.TextOf(0x20D, 256, &f.DriverName);
    if (a.U32(0x20E, &n)) f.DeviceId = Format("%04X", n);
    // The values as the adapter reports them: a line feed after them would
    // land inside the XML attribute and the CSV field.
    if (a.U32(0x214, &n)) f.PXEBoot = Format("%01X", n);
    a.TextOf(0x215, 32, &f.DriverVersion);
    if (a.U32(0x22D, &n)) f.SubsystemId = Format("%04X", n);
    if (a.U32(0x231, &n)) f.SubsystemVendorId = Format("%04X", n);
  }
  f.QOS = Format("%01X Bits/sec", 0);
  if (!f.PhyDataSupported) {
    for (Text* t : {&f.LinkSpeedAutoNegotiationState, &f.LinkPartnerAutoNegotiationState, &f.LineRateAdvertised,
                    &f.TimeLink, &f.LengthEstimate, &f.PhysicalTemperature, &f.PairASnr, &f.PairBSnr, &f.PairCSnr,
                    &f.PairDSnr, &f.PairAMSE, &f.PairBMSE, &f.PairCMSE, &f.PairDMSE, &f.FrameErrors, &f.CRCErrors,
                    &f.CableNVP, &f.LinkDownReason})
      *t = "n/a";
  }
  AttributeBuffer port(1024);
  size = port.size();
  if (rm.GetPortAttributes(handle, WwnOf(id), port.list(), &size) != kStatusOk) {
    f.MaximumMTU = f.CurrentMTU = f.EMIEvents = f.PHYFrames = f.VNICMinBandwidth = f.VNICMaxBandwidth = "n/a";
  } else {
    const AttributeReader a = port.reader();
    uint32_t n = 0;
    uint64_t w = 0;
    const uint8_t* v = nullptr;
    uint16_t len = 0;
    if (a.Bytes(0x302, &v, &len) && len >= 6) f.MACAddress = FormatBytes(v, 6, '-');
    if (a.Word(0x310, &n)) f.MaximumMTU = n == 0xFFFFFFFF ? Text("Not Available") : Dec(static_cast<int32_t>(n));
    // The function's own type (0x320); 0x322 is the port's state, whose
    // "operational" (2) would read as FCoE.
    if (a.Word(0x320, &n)) f.CNAType = CnaTypeText(n, "HBA");
    a.TextOf(0x323, 64, &f.InterfaceName);
    a.TextOf(0x324, 64, &f.PermMac);
    if (a.Word(0x325, &n)) f.CurrentMTU = n == 0xFFFFFFFF ? Text("Not Available") : Dec(static_cast<int32_t>(n));
    if (a.Word(0x332, &n)) f.VNICEnabled = n;
    if (f.VNICEnabled != 0) {
      a.TextOf(0x333, 256, &f.VNICName);
      if (a.Word(0x334, &n)) f.VNICOuterVlanId = n;
      a.TextOf(0x335, 256, &f.VNICMinBandwidth);
      a.TextOf(0x336, 256, &f.VNICMaxBandwidth);
    }
    if (a.Bytes(0x339, &v, &len) && len >= 1) {
      // By the bits 10 Gbit (4), 1 Gbit (2) and 100 Mbit (1).
      static constexpr const char* kRates[] = {"",
                                               "100 Mbit/sec",
                                               "1Gbit/sec",
                                               "1Gbit/sec, 100 Mbit/sec",
                                               "10 Gbit/sec",
                                               "10 Gbit/sec, 100 Mbit/sec",
                                               "10 Gbit/sec, 1Gbit/sec",
                                               "10 Gbit/sec, 1Gbit/sec, 100 Mbit/sec"};
      const uint8_t b = v[0];
      f.LineRateAdvertised = b == 0 ? "None" : kRates[b & 7];
    }
    if (a.Word(0x33A, &n)) f.LengthEstimate = Format("%d m", static_cast<int32_t>(n));
    if (a.Word(0x33B, &n)) f.PhysicalTemperature = Format("%d C", static_cast<int32_t>(n));
    Text* snr[] = {&f.PairASnr, &f.PairBSnr, &f.PairCSnr, &f.PairDSnr};
    for (int i = 0; i < 4; ++i)
      if (a.Word(static_cast<uint16_t>(0x33C + i), &n)) *snr[i] = Format("%d dB", static_cast<int32_t>(n));
    auto lld = [&](uint16_t attr, uint64_t* out) {
      if (!a.Bytes(attr, &v, &len)) return false;
      *out = len == 8 ? plat::LoadU64(v, 0) : len == 4 ? plat::LoadU32(v, 0) : 0;
      return true;
    };
    if (lld(0x340, &w)) f.TimeLink = Format("%lld s", static_cast<long long>(w));
    Text* mse[] = {&f.PairAMSE, &f.PairBMSE, &f.PairCMSE, &f.PairDMSE};
    for (int i = 0; i < 4; ++i)
      if (a.Word(static_cast<uint16_t>(0x341 + i), &n)) *mse[i] = Dec(static_cast<int32_t>(n));
    if (lld(0x345, &w)) f.FrameErrors = Format("%lld", static_cast<long long>(w));
    if (lld(0x346, &w)) f.CRCErrors = Format("%lld", static_cast<long long>(w));
    if (lld(0x347, &w)) f.CableNVP = Format("%lld %%", static_cast<long long>(w));
    auto autoNeg = [](uint8_t b) { return b == 1 ? "Enabled" : b == 0 ? "Disabled" : "Unknown"; };
    if (a.Bytes(0x348, &v, &len) && len >= 1) f.LinkSpeedAutoNegotiationState = autoNeg(v[0]);
    if (a.Bytes(0x349, &v, &len) && len >= 1) f.LinkPartnerAutoNegotiationState = autoNeg(v[0]);
    a.TextOf(0x34D, 32, &f.PHYConfigID);
    a.TextOf(0x34E, 34, &f.PHYFirmwareVersion);
    if (a.Word(0x355, &n)) f.SRIOVState = n == 1 ? "Enabled" : n == 0 ? "Disabled" : "N/A";
    if (lld(0x357, &w)) f.LinkDownReason = Format("%lld %%", static_cast<long long>(w));
  }
  if (!f.PhyDataSupported) f.MDIPLLEvents = f.MDILinkUptime = f.EMIEvents = f.PHYFrames = f.MDICRC8Err = "n/a";
  AttributeBuffer stats(1024);
  size = stats.size();
  if (rm.GetPortStatistics(handle, WwnOf(id), stats.list(), &size) == kStatusOk) {
    const AttributeReader a = stats.reader();
    Text* fields[] = {&f.MDIPLLEvents, &f.MDILinkUptime, &f.EMIEvents, &f.PHYFrames, &f.MDICRC8Err};
    for (int i = 0; i < 5; ++i) {
      uint32_t n = 0;
      if (!a.Word(static_cast<uint16_t>(0x424 + i), &n)) continue;
      const auto s = static_cast<int32_t>(n);
      *fields[i] = s == -1 ? Text("n/a") : s == -2 ? Text("Not Available") : Dec(s);
    }
  }
}

void GetNicVirtualFunctions(const uint8_t id[8], NicPortRecord& port, HostRecord& host) {
  const RmCalls& rm = Rm();
  const RM_HostAddr handle = MakeReportHostAddress(host);
  std::vector<uint8_t> list(4 + 64 * 8, 0);
  plat::StoreU32(list.data(), 0, 64);
  if (rm.GetVirtualFunctionList(handle, WwnOf(id), list.data()) != kStatusOk) return;
  const uint32_t count = std::min<uint32_t>(plat::LoadU32(list.data(), 0), 64);
  for (uint32_t i = 0; i < count; ++i) {
    VirtualFunctionRecord vf;
    uint64_t function = 0;
    memcpy(&function, list.data() + 4 + static_cast<size_t>(i) * 8, 8);
    uint8_t props[64] = {};
    plat::StoreU32(props, 0, 1);
    if (rm.GetVirtualFunctionProperties(handle, WwnOf(id), function, props) == kStatusOk) {
      vf.MAC = FormatBytes(list.data() + 4 + static_cast<size_t>(i) * 8, 6, '-');
      vf.VLANID = Dec(static_cast<int32_t>(plat::LoadU32(props, 8)));
      const uint32_t link = plat::LoadU32(props, 12);
      vf.LinkStatus = link == 1 ? "Up" : link == 0 ? "Down" : "Unknown";
      vf.TransmitRate = NarrowText(reinterpret_cast<const char*>(props + 16), sizeof props - 16, 32);
    }
    port.VirtualFunctions.push_back(std::move(vf));
  }
}

}  // namespace report
