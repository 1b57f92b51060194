// Adapter and Fibre Channel port collectors: adapter attributes, server
// attributes, port attributes and statistics, driver parameters, PCI
// registers and the flash load list.
#include <cstdio>

#include "report/Collectors.h"
#include "report/CollectorSupport.h"
#include "report/Generation.h"
#include "report/ReportLog.h"
#include "report/RmCalls.h"

namespace report {

namespace {

constexpr uint32_t kHbaAttributesBytes = 2864;
constexpr uint32_t kServerAttributesBytes = 784;
constexpr uint32_t kPortAttributesBytes = 2048;
constexpr uint32_t kStatisticsBytes = 512;
constexpr uint32_t kDriverParamCount = 52;
constexpr uint32_t kDriverParamBytes = 132;
constexpr uint32_t kComstarDriverType = 9;
constexpr char kExceeded[] = "Exceeded operational range - Adapter stopped. See the product documentation.";

// The HBA attribute ids the report reads, in the order it reads them.
const std::vector<uint16_t>& HbaAttributeIds() {
  // Built once, on the first call. The order matters to HBAINFO_GetHBAAttributes: 0x204 must come
  // before 0x20F and 0x214 before 0x216, because the later case uses what the earlier one stored.
  static const std::vector<uint16_t> ids = [] {
    std::vector<uint16_t> v;
    auto range = [&](uint16_t a, uint16_t b) {
      for (uint16_t i = a; i <= b; ++i) v.push_back(i);
    };
    range(0x201, 0x212);
    v.insert(v.end(), {0x224, 0x213, 0x214, 0x216, 0x215, 0x222, 0x227});
    range(0x22C, 0x231);
    v.push_back(0x248);
    range(0x232, 0x236);
    range(0x23C, 0x245);
    range(0x24B, 0x24E);
    v.insert(v.end(), {0x246, 0x247});
    return v;
  }();
  return ids;
}

// The word packs three temperatures: bits 0-7 the current one, signed, bits 8-15 the alarm limit,
// bits 16-23 the warning limit. 0x505A30 gives warning 80, alarm 90 and current 48, so Normal;
// with 0x55 (85) in the low byte it is Warning, and from 0x5A (90) on it counts as exceeded.
Text TemperatureText(uint32_t word) {
  if (word == 0) return "n/a";
  // Must be tested before the word is split: 0xFFFFFF would decode to a current value of -1 below
  // a warning limit of 255 and read as Normal.
  if (word == 0xFFFFFF) return kExceeded;
  const int current = static_cast<int8_t>(word & 0xFF);
  const int alarm = static_cast<int>((word >> 8) & 0xFF);
  const int warning = static_cast<int>((word >> 16) & 0xFF);
  if (current < warning) return "Normal";
  if (current < alarm) return "Warning. See the product documentation.";
  return kExceeded;
}

const char* FirmwareStatusText(uint32_t v) {
  switch (v) {
    case 1: return "Ready";
    case 3: return "Working";
    case 4: return "Degraded";
    case 5: return "Critical";
    case 6: return "Failed";
    default: return "Unknown";
  }
}

uint32_t ReadHbaAttributes(const uint8_t id[8], HostRecord& host, AttributeBuffer* buffer) {
  uint32_t size = buffer->size();
  return Rm().GetHBAAttributes(MakeReportHostAddress(host), WwnOf(id), buffer->list(), &size);
}

// Fills the adapter record from one attribute read. A failed read returns its status with the
// record unchanged; after a good one, an attribute the adapter did not send leaves its field as it
// was, apart from the three set to n/a below.
uint32_t HBAINFO_GetHBAAttributes(const uint8_t id[8], AdapterRecord& adapter, HostRecord& host) {
  TraceHost("HBAINFO_GetHBAAttributes(): for host %s ", host);
  AttributeBuffer buffer(kHbaAttributesBytes);
  const uint32_t status = ReadHbaAttributes(id, host, &buffer);
  if (status != kStatusOk) return status;
  const AttributeReader a = buffer.reader();
  Text modelName;
  // 0x219 is not in the id list, so it is fetched here once. When present it takes the place of
  // 0x204 for the model and comes first for the adapter name.
  const bool hasModelName = a.TextOf(0x219, 256, &modelName);
  const bool iscsiFcoeNic = adapter.IsIscsiAdapter || adapter.IsFcoeAdapter || adapter.IsNicAdapter;
  bool bootEnabled = false;
  for (const uint16_t attr : HbaAttributeIds()) {
    if (!a.Has(attr)) {
      if (attr == 0x248) adapter.VNTagState = "n/a";
      if (attr == 0x246) adapter.PCIExpressLinkSpeed = "n/a";
      if (attr == 0x247) adapter.PCIExpressBusWidth = "n/a";
      continue;
    }
    uint32_t n = 0;
    a.U32(attr, &n);
    switch (attr) {
      case 0x204:
        if (hasModelName) adapter.Model = modelName; else a.TextOf(attr, 256, &adapter.Model);
        break;
      case 0x205: a.TextOf(attr, 256, &adapter.ModelDescription); break;
      case 0x20B: adapter.VendorSpecificID = n == 0xFFFFFFFF ? Text("Not Available") : Format("%04X", n); break;
      case 0x208: a.TextOf(attr, 256, &adapter.HardwareVersion); break;
      // Works together with 0x216, which comes later in the id list: 1 leaves the field to the
      // version text there, 0 and 2 write a fixed text. On an iSCSI, FCoE or NIC adapter 0x216 is
      // read whatever the state, so a version sent there replaces the fixed text.
      case 0x214:
        if (n == 0) adapter.BootVersion = "Disabled";
        else if (n == 2) adapter.BootVersion = "Not present";
        else if (n == 1) bootEnabled = true;
        break;
      case 0x216:
        if (bootEnabled || iscsiFcoeNic) a.TextOf(attr, 256, &adapter.BootVersion);
        break;
      case 0x20D: a.TextOf(attr, 256, &adapter.DriverName); break;
      case 0x215: a.TextOf(attr, 256, &adapter.DriverVersion); break;
      case 0x222: a.TextOf(attr, 256, &adapter.KernelVersion); break;
      // With NIC functions this value and the operational name go to the NIC fields;
      // HBAINFO_GetFcHBAAttributes later fills the plain ones from the first FC port, if there is
      // one.
      case 0x20A: a.TextOf(attr, 256, adapter.HasNicFunctions ? &adapter.NicFirmwareVersion : &adapter.FirmwareVersion); break;
      case 0x210: a.TextOf(attr, 256, adapter.HasNicFunctions ? &adapter.NicOperationalName : &adapter.OperationalName); break;
      case 0x211: a.TextOf(attr, 256, &adapter.Sli1Name); break;
      case 0x212: a.TextOf(attr, 256, &adapter.Sli2Name); break;
      case 0x224:
        a.TextOf(attr, 256, &adapter.Sli3Name);
        if (adapter.Sli3Name.empty()) adapter.Sli3Name = "n/a";
        break;
      case 0x209: a.TextOf(attr, 256, &adapter.OptionRomVersion); break;
      case 0x207: a.TextOf(attr, 256, &adapter.NodeSymbolicName); break;
      // As the adapter reports them, without a line end inside the value.
      case 0x22D: adapter.SubDeviceId = Format("%04X", n); break;
      case 0x231: adapter.SubVendorId = Format("%04X", n); break;
      case 0x230: adapter.PCIFunction = Format("%04X", n); break;
      case 0x248: adapter.VNTagState = n != 0 ? "Enabled" : "Disabled"; break;
      case 0x234: a.TextOf(attr, 256, &adapter.ServiceProcessorFWName); break;
      case 0x233: a.TextOf(attr, 256, &adapter.ServiceProcessorFWVersion); break;
      case 0x235: a.TextOf(attr, 256, &adapter.ULPFWVersion); break;
      case 0x236: a.TextOf(attr, 256, &adapter.ULPFWName); break;
      case 0x232: adapter.FirmwareStatus = FirmwareStatusText(n); break;
      case 0x23C: a.TextOf(attr, 32, &adapter.IPLFilename); break;
      case 0x23D: a.TextOf(attr, 32, &adapter.NCSIVersion); break;
      // 0x23E stands earlier in the id list than 0x24B, so when the adapter sends both, the value
      // of 0x24B remains. The same holds for 0x23F and 0x24C, 0x240 and 0x24D, 0x241 and 0x24E.
      case 0x23E: case 0x24B: a.TextOf(attr, 32, &adapter.UniversalBootVersion); break;
      case 0x23F: case 0x24C: a.TextOf(attr, 32, &adapter.X86BootVersion); break;
      case 0x240: a.TextOf(attr, 32, &adapter.EFIBootVersion); break;
      case 0x24D:
        a.TextOf(attr, 32, &adapter.EFIBootVersion);
        if (adapter.EFIBootVersion.empty()) adapter.EFIBootVersion = "n/a";
        break;
      case 0x241: case 0x24E: a.TextOf(attr, 32, &adapter.FCODEVersion); break;
      case 0x242: a.TextOf(attr, 32, &adapter.UEFIBIOSVersion); break;
      case 0x243: a.TextOf(attr, 32, &adapter.UEFINICVersion); break;
      case 0x244: a.TextOf(attr, 32, &adapter.UEFIFCODEVersion); break;
      case 0x245: a.TextOf(attr, 32, &adapter.UEFIiSCSIVersion); break;
      case 0x227: adapter.HBATemperature = TemperatureText(n); break;
      case 0x20E: adapter.DeviceId = Format("%04X", n); break;
      case 0x246: a.TextOf(attr, 32, &adapter.PCIExpressLinkSpeed); break;
      case 0x247: a.TextOf(attr, 32, &adapter.PCIExpressBusWidth); break;
      // The 0x204 case ran earlier in this loop, so Model already holds the adapter's answer if it
      // sent one.
      case 0x20F: {
        char name[128] = {};
        // The adapter's own model before the type table's name: the table
        // names an adapter it has no row for by its family ("UF3000" for
        // a KVC-10202), as the FC ports' records of the same adapter do not.
        if (hasModelName) adapter.AdapterName = modelName;
        else if (!adapter.Model.empty()) adapter.AdapterName = adapter.Model;
        else if (Rm().GetAdapterType(n, name) == kStatusOk && name[0] != '\0') PutNarrow(adapter.AdapterName, name, sizeof name, 256);
        else adapter.AdapterName = "Unknown";
        break;
      }
      default: break;
    }
  }
  return kStatusOk;
}

// Second read, made with the id of the first FC port of an adapter that also has NIC functions. It
// replaces the driver, kernel and SLI names of the first read and leaves fields such as the model
// alone.
uint32_t HBAINFO_GetFcHBAAttributes(const uint8_t id[8], AdapterRecord& adapter, HostRecord& host) {
  AttributeBuffer buffer(kHbaAttributesBytes);
  const uint32_t status = ReadHbaAttributes(id, host, &buffer);
  if (status != kStatusOk) return status;
  const AttributeReader a = buffer.reader();
  a.TextOf(0x20A, 256, &adapter.FirmwareVersion);
  a.TextOf(0x20D, 256, &adapter.DriverName);
  a.TextOf(0x210, 256, &adapter.OperationalName);
  a.TextOf(0x211, 256, &adapter.Sli1Name);
  a.TextOf(0x212, 256, &adapter.Sli2Name);
  a.TextOf(0x222, 256, &adapter.KernelVersion);
  if (a.TextOf(0x224, 256, &adapter.Sli3Name) && adapter.Sli3Name.empty()) adapter.Sli3Name = "n/a";
  return kStatusOk;
}

const char* PortTypeText(uint32_t v) {
  switch (v) {
    case 2: return "Other";
    case 3: return "Not Present";
    case 5: return "Fabric";
    case 6: case 7: return "Public Loop";
    case 8: return "Fabric Port";
    case 9: return "Fabric Expansion Port";
    case 10: return "Generic Fabric Port";
    case 20: return "Private Loop";
    case 21: return "Point to Point";
    default: return "Unknown";
  }
}

// A failed call leaves the port record as it was, and the caller gets no sign of it. Each
// attribute is looked up by itself, so one that was not sent affects just its own field.
void HBAINFO_GetPortAttributes(const uint8_t id[8], FcPortRecord& port, HostRecord& host) {
  TraceHost("HBAINFO_GetPortAttributes(): for host %s ", host);
  AttributeBuffer buffer(kPortAttributesBytes);
  uint32_t size = buffer.size();
  if (Rm().GetPortAttributes(MakeReportHostAddress(host), WwnOf(id), buffer.list(), &size) != kStatusOk) return;
  const AttributeReader a = buffer.reader();
  auto bytes = [&](uint16_t attr, char sep, Text* out) {
    const uint8_t* v = nullptr;
    uint16_t n = 0;
    if (a.Bytes(attr, &v, &n)) *out = FormatBytes(v, n, sep);
  };
  uint32_t n = 0;
  bytes(0x301, ':', &port.NodeWWN);
  bytes(0x302, ':', &port.PortWWN);
  a.TextOf(0x303, 64, &port.SymbolicNodeName);
  if (a.U32(0x304, &n)) port.PortFCID = n == 0xFFFFFFFF ? Text("Not Available") : Format("%04X", n);
  if (a.U32(0x305, &n)) port.PortType = PortTypeText(n);
  if (a.U32(0x306, &n)) port.LinkStatus = PortStateText(n);
  if (a.U32(0x307, &n)) port.SupportedClassOfService = Dec(static_cast<int32_t>(n));
  bytes(0x308, ' ', &port.SupportedFC4Types);
  bytes(0x309, ' ', &port.ActiveFC4Types);
  if (a.U32(0x30A, &n)) port.SupportedSpeed = FormatPortSpeed(n);
  if (a.U32(0x30B, &n)) port.LinkSpeed = FormatPortSpeed(n);
  if (a.U32(0x30C, &n)) port.MaxFrameSize = Dec(static_cast<int32_t>(n));
  a.TextOf(0x30D, 64, &port.OSDeviceName);
  if (a.U32(0x30E, &n)) port.DiscoveredPorts = n == 0xFFFFFFFF ? Text("Not Available") : Dec(static_cast<int32_t>(n));
  {
    const uint8_t* v = nullptr;
    uint16_t len = 0;
    // The length is tested first, so v[0] is not read from an empty value. A name that starts with
    // 00 or FF counts as no fabric name.
    if (a.Bytes(0x30F, &v, &len)) port.FabricName = len == 0 || v[0] == 0 || v[0] == 0xFF ? Text("n/a") : FormatBytes(v, len, ':');
  }
  if (a.U32(0x320, &n)) port.CNAType = CnaTypeText(n, "FC");
  {
    const uint8_t* v = nullptr;
    uint16_t len = 0;
    if (!a.Bytes(0x337, &v, &len)) {
      port.PFCThrottle = "n/a";
    } else {
      // A value shorter than four bytes counts as 0 and so reads as Unknown, while an absent one
      // reads as n/a.
      const uint32_t t = len >= 4 ? plat::LoadU32(v, 0) : 0;
      port.PFCThrottle = t == 1 ? "Disabled" : t == 2 ? "Enabled" : "Unknown";
    }
  }
}

Text StatisticText(int64_t v) { return v == -1 ? Text("n/a") : v == -2 ? Text("Not Available") : Format("%lld", static_cast<long long>(v)); }

void HBAINFO_GetPortStatistics(const uint8_t id[8], FcPortRecord& port, HostRecord& host) {
  // Created and filled with n/a before the call, so after a failure the port still has a record,
  // with n/a in each slot.
  port.Statistics = std::make_unique<FcPortStatsRecord>();
  // The target driver's counters are printed only for a port it drives: no
  // record for the others.
  port.ComstarStats.reset();
  for (auto& s : port.Statistics->slot) s = "n/a";
  AttributeBuffer buffer(kStatisticsBytes);
  uint32_t size = buffer.size();
  const RmCalls& rm = Rm();
  const RM_HostAddr handle = MakeReportHostAddress(host);
  if (rm.GetPortStatistics(handle, WwnOf(id), buffer.list(), &size) != kStatusOk) return;
  const AttributeReader a = buffer.reader();
  for (uint16_t attr = 0x402; attr <= 0x423; ++attr) {
    // 0x41A to 0x41F have no slot. 0x402 to 0x419 go to slots 0 to 23 and 0x420 to 0x423 to slots
    // 24 to 27, so 0x421 lands in slot 25.
    if (attr > 0x419 && attr < 0x420) continue;
    const uint8_t* v = nullptr;
    uint16_t n = 0;
    if (!a.Bytes(attr, &v, &n)) continue;
    // A four-byte value is sign-extended, so 0xFFFFFFFF becomes -1 and prints as n/a like its
    // eight-byte form. A value shorter than four bytes counts as 0.
    const int64_t value = n >= 8 ? static_cast<int64_t>(plat::LoadU64(v, 0)) : n >= 4 ? static_cast<int32_t>(plat::LoadU32(v, 0)) : 0;
    const int slot = attr <= 0x419 ? attr - 0x402 : 24 + (attr - 0x420);
    port.Statistics->slot[static_cast<size_t>(slot)] = StatisticText(value);
  }
  uint32_t driverType = 0;
  if (rm.GetDriverType(handle, WwnOf(id), &driverType) != kStatusOk || driverType != kComstarDriverType) return;
  port.ComstarStats = std::make_unique<ComstarStatsRecord>();
  ComstarStatsRecord& c = *port.ComstarStats;
  for (Text* t : {&c.Unnamed, &c.ReadKBCount, &c.WriteKBCount, &c.ReadIOCount, &c.WriteIOCount, &c.TotalIOCount,
                  &c.DroppedIOCount, &c.OutstandingIOCount, &c.QueuOverFlowCount, &c.BufferFullCount, &c.AbortedIOCount,
                  &c.ScsiStatusErrors, &c.ScsiQueueFullErrors, &c.ScsiSenseErrors, &c.ScsiResidualOver,
                  &c.ScsiResidualUnder})
    *t = "n/a";
  // Set before the counters are asked for: a port that this driver runs keeps its record, filled
  // with n/a, even if the call below fails.
  c.Present = 1;
  // The reply is read by byte offset up to byte 379, so the structure must be at least 380 bytes
  // long. It starts zeroed.
  std::vector<uint8_t> reply(sizeof(ComstarPortStatistics), 0);
  if (rm.GetComstarPortStatistics(handle, WwnOf(id), reinterpret_cast<ComstarPortStatistics*>(reply.data())) != kStatusOk) return;
  const uint8_t* r = reply.data();
  int64_t reads = 0, writes = 0;
  // Two tables of 16 eight-byte counters are summed: writes at bytes 8 to 135, reads at 136 to
  // 263. The counter at 264 enters the total alone, so with 10 reads, 5 writes and 2 there the
  // total is 17.
  for (int i = 0; i < 16; ++i) {
    writes += static_cast<int64_t>(plat::LoadU64(r, 8 + 8 * i));
    reads += static_cast<int64_t>(plat::LoadU64(r, 136 + 8 * i));
  }
  auto lld = [](int64_t v) { return Format("%lld", static_cast<long long>(v)); };
  c.ReadIOCount = lld(reads);
  c.WriteIOCount = lld(writes);
  c.TotalIOCount = lld(reads + writes + static_cast<int64_t>(plat::LoadU64(r, 264)));
  // The shift divides by 1024 and rounds down, so 5000 gives 4.
  c.ReadKBCount = lld(static_cast<int64_t>(plat::LoadU64(r, 280) >> 10));
  c.WriteKBCount = lld(static_cast<int64_t>(plat::LoadU64(r, 288) >> 10));
  auto d = [&](size_t offset) { return Dec(static_cast<int32_t>(plat::LoadU32(r, offset))); };
  c.DroppedIOCount = d(328);
  c.QueuOverFlowCount = d(332);
  c.OutstandingIOCount = d(336);
  c.AbortedIOCount = d(352);
  c.BufferFullCount = d(356);
  c.ScsiStatusErrors = d(360);
  c.ScsiQueueFullErrors = d(364);
  c.ScsiResidualOver = d(368);
  c.ScsiResidualUnder = d(372);
  c.ScsiSenseErrors = d(376);
}

// Appends to DriverParams without clearing it, so a second run on the same port would list the
// entries twice. A failed read adds nothing.
void HBAINFO_GetDriverParams(const uint8_t id[8], FcPortRecord& port, HostRecord& host) {
  TraceHost("HBAINFO_GetDriverParams(): for host %s", host);
  const RM_HostAddr handle = MakeReportHostAddress(host);
  std::vector<uint8_t> buffer;
  uint32_t count = 0;
  const uint32_t status = ReadList(
      0, kDriverParamBytes, kDriverParamCount, {kStatusMoreData, kStatusInsufficientBuffer}, &buffer,
      [&](std::vector<uint8_t>&, uint32_t n) { count = n; },
      [&](uint8_t* data) {
        // The count the call answers with is the one a second read needs.
        const uint32_t s = Rm().GetDriverParams(handle, WwnOf(id), reinterpret_cast<RM_DriverParamEntry*>(data), &count);
        // The count overwrites the first four bytes of the data, where the first entry's name
        // lies, so it is stored for these two statuses and not after a good read.
        if (s == kStatusMoreData || s == kStatusInsufficientBuffer) plat::StoreU32(data, 0, count);
        return s;
      });
  if (status != kStatusOk) return;
  // Keeps the loop inside the buffer when the count is larger: 6864 bytes hold 52 entries, so a
  // count of 60 would be cut to 52.
  const uint32_t entries = std::min<uint32_t>(count, static_cast<uint32_t>(buffer.size() / kDriverParamBytes));
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* e = buffer.data() + static_cast<size_t>(i) * kDriverParamBytes;
    DriverParamEntry p;
    PutNarrow(p.Name, reinterpret_cast<const char*>(e), 31, 32);
    const uint32_t value = plat::LoadU32(e, 44);
    p.Value = value == 0xFFFFFFFF ? Text("ffffffff") : Dec(static_cast<int32_t>(value));
    port.DriverParams.push_back(std::move(p));
  }
}

// Blanks the control characters of a text of the load list.
Text LoadListText(const uint8_t* bytes, size_t size) {
  std::string s(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), size));
  // The cast matters: where char is signed, bytes from 0x80 up would be negative, fall below 0x20
  // and be blanked too.
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return Text(CutToWidth(FromNarrow(s.c_str(), s.size()), 32));
}

void HBAINFO_GetWakeupParameters(const uint8_t id[8], FcPortRecord& port, HostRecord& host) {
  TraceHost("HBAINFO_GetWakeupParameters(): for host %s ", host);
  std::vector<uint8_t> reply(4 + 64 * 100, 0);
  if (Rm().DiagGetLoadListParams(MakeReportHostAddress(host), WwnOf(id), reply.data()) != kStatusOk) return;
  const uint32_t count = plat::LoadU32(reply.data(), 0);
  // The reply has room for 64 entries of 100 bytes after the four-byte count; a larger count drops
  // the whole list instead of a part.
  if (count > 64) return;
  // The last counted entry is not listed: a count of 5 gives entries 0 to 3, and 0 or 1 gives
  // none. Adding on the left avoids count - 1, which would wrap to a huge number for 0.
  for (uint32_t i = 0; i + 1 < count; ++i) {
    const uint8_t* e = reply.data() + 4 + static_cast<size_t>(i) * 100;
    FlashLoadEntry f;
    f.Id = Dec(i);
    f.ProgramType = LoadListText(e + 52, 24);
    f.Description = LoadListText(e + 24, 24);
    f.Revision = LoadListText(e + 76, 24);
    const uint32_t id0 = plat::LoadU32(e, 16), id1 = plat::LoadU32(e, 20);
    // Both words must be all ones to count as absent; FFFFFFFF beside another value is printed as
    // it is.
    f.ProgramID = id0 == 0xFFFFFFFF && id1 == 0xFFFFFFFF ? Text("Not Available") : Format("%08X %08X", id0, id1);
    f.StartAddress = Format("0x%08X", plat::LoadU32(e, 8));
    f.Length = Dec(static_cast<int32_t>(plat::LoadU32(e, 12)));
    f.Next = Format("0x%08X", plat::LoadU32(e, 0));
    f.Previous = Format("0x%08X", plat::LoadU32(e, 4));
    f.WakeupParameter = plat::LoadU32(e, 48) != 0 ? "YES" : "NO";
    port.FlashLoadList.push_back(std::move(f));
  }
}

// The identifying text of the adapter's first port by its kind.
const Text* FirstPortText(const AdapterRecord& adapter) {
  // The order decides for mixed adapters: one with NIC functions that is neither iSCSI nor FCoE
  // gives the MAC address of its first NIC port even when it has FC ports. The result points into
  // the adapter's port lists and holds until those change; null means there is no port to ask.
  if (adapter.IsIscsiAdapter) return adapter.iscsiPorts.empty() ? nullptr : &adapter.iscsiPorts.front().MACAddress;
  if (adapter.IsFcoeAdapter) return adapter.fcoePorts.empty() ? nullptr : &adapter.fcoePorts.front().fc.PortWWN;
  if (adapter.IsNicAdapter || adapter.HasNicFunctions) {
    if (adapter.nicPorts.empty() || !adapter.nicPorts.front().function) return nullptr;
    return &adapter.nicPorts.front().function->MACAddress;
  }
  return adapter.fcPorts.empty() ? nullptr : &adapter.fcPorts.front().PortWWN;
}

}  // namespace

const char* PortStateText(uint32_t v) {
  switch (v) {
    case 2: return "Operational";
    case 3: return "User Offline";
    case 4: return "Bypassed";
    case 5: return "In Diagnostic Mode";
    case 6: return "Link Down";
    case 7: return "Port Error";
    case 8: return "Loopback";
    default: return "Unknown";
  }
}

const char* CnaTypeText(uint32_t v, const char* other) {
  return v == 1 ? "iSCSI" : v == 2 ? "FCoE" : v == 3 ? "NIC" : other;
}

// The format must take exactly one %s. With the log off, the host's name is not built.
void TraceHost(const char* format, const HostRecord& host) {
  if (!ReportLogActive()) return;
  const std::string name = TraceName(host);
  ReportLogLine(format, name.c_str());
}

// Reads the adapter-level attributes through a port: the first port's text, a MAC address or a
// WWN, is parsed into the id the call needs. Without a port or a text that parses, it ends with an
// error status before the adapter is asked.
uint32_t GetAdditionalHBAAttributes(AdapterRecord& adapter, HostRecord& host) {
  ReportLogLine("GetAdditionalHBAAttributes():");
  if (adapter.PortCount == 0) return kStatusInvalidArgument;
  const Text* text = FirstPortText(adapter);
  if (text == nullptr) return kStatusInvalidArgument;
  uint8_t id[8];
  if (ParseWwnText(*text, id) != 0) return kStatusError;
  uint32_t status = HBAINFO_GetHBAAttributes(id, adapter, host);
  // This read must come second, as its answers replace some of the first one's. The status
  // returned is then that of the second read.
  if (adapter.HasNicFunctions && !adapter.fcPorts.empty()) {
    if (ParseWwnText(adapter.fcPorts.front().PortWWN, id) != 0) return kStatusError;
    status = HBAINFO_GetFcHBAAttributes(id, adapter, host);
  }
  return status;
}

// GetPortDetails calls this for its port, so the host's fields show the answer of the last port
// asked. A failed call leaves them as they were, while an attribute absent from a good answer
// becomes n/a.
void HBAINFO_GetServerAttributes(const uint8_t id[8], HostRecord& host) {
  TraceHost("HBAINFO_GetServerAttributes(): for host %s", host);
  AttributeBuffer buffer(kServerAttributesBytes);
  uint32_t size = buffer.size();
  // Asked at the port: a CIM host answers a NIC function with its NIC
  // system attributes.
  if (Rm().GetServerAttributes(MakeReportHostAddress(host), WwnOf(id), buffer.list(), &size) != kStatusOk) return;
  const AttributeReader a = buffer.reader();
  if (!a.TextOf(0x104, 256, &host.RemoteManagerVersion)) host.RemoteManagerVersion = "n/a";
  if (!a.TextOf(0x108, 256, &host.OperatingSystem)) host.OperatingSystem = "n/a";
}

void HBAINFO_GetPciData(const uint8_t id[8], PciRegisterRecord& record, HostRecord& host) {
  // Cleared first, so a failed read leaves an empty record and not the values of an earlier one.
  record = PciRegisterRecord{};
  RM_PciRegistersV2 reply{};
  if (Rm().DiagReadPCIRegistersV2(MakeReportHostAddress(host), WwnOf(id), &reply) != kStatusOk) return;
  record.LayoutKind = reply.Kind;
  record.value.assign(PciRegisterRecord::kCount, 0);
  // A width of 0 marks a field that was not read, which tells it from a register whose value is 0.
  record.bits.assign(PciRegisterRecord::kCount, 0);
  auto put = [&](const pci::Read& r) {
    const uint32_t v = r.bits == 8 ? reply.Data[r.offset] : r.bits == 16 ? plat::LoadU16(reply.Data, r.offset)
                                                                        : plat::LoadU32(reply.Data, r.offset);
    record.value[r.field] = v;
    record.bits[r.field] = r.bits;
  };
  for (const auto& r : pci::HeaderReads()) put(r);
  for (const auto& r : pci::KindReads(reply.Kind)) put(r);
}

// Runs the detail reads of one port one after another, with the id taken from the port's WWN. A
// read that fails does not stop those after it, and DetailsGathered is set before them, so it says
// that they were started, not that they brought data.
void GetPortDetails(FcPortRecord& port, AdapterRecord& adapter, HostRecord& host) {
  TraceHost("GetPortDetails(): for host %s", host);
  uint8_t id[8];
  ParseWwnText(port.PortWWN, id);
  port.DetailsGathered = 1;
  HBAINFO_GetServerAttributes(id, host);
  HBAINFO_GetPortAttributes(id, port, host);
  TraceHost("HBAINFO_GetPortStatistics(): for host %s ", host);
  HBAINFO_GetPortStatistics(id, port, host);
  HBAINFO_GetDriverParams(id, port, host);
  // The record is created before its read, here and for the transceiver, CEE and FCoE parts, so a
  // non-null pointer does not prove an answer.
  port.PciRegisters = std::make_unique<PciRegisterRecord>();
  TraceHost("HBAINFO_GetPciData(): for host %s ", host);
  HBAINFO_GetPciData(id, *port.PciRegisters, host);
  HBAINFO_GetWakeupParameters(id, port, host);
  HBAINFO_GetTargetMapping(id, port, host);
  port.Transceiver = std::make_unique<TransceiverRecord>();
  HBAINFO_GetTranceiverData(id, *port.Transceiver, host);
  HBAINFO_GetVPD(id, port, host);
  if (adapter.IsFcoeAdapter) {
    port.Cee = std::make_unique<CeeRecord>();
    HBA_INFOGetCEEDetails(id, *port.Cee, adapter, host);
    port.FcoeParams = std::make_unique<FcoeParamsRecord>();
    GetFcoePortFipData(id, *port.FcoeParams, host);
  } else {
    HBAINFO_GetOstrelParams(id, port, host);
  }
  HBAINFO_GetLoopMap(id, port, host);
  HBAINFO_ReadWWN(id, port, host);
  HBAINFO_ListVMS(id, port, host);
  HBAINFO_ListVports(id, port, host);
}

}  // namespace report
