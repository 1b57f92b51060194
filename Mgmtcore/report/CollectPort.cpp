// Port-data collectors of a Fibre Channel port: target mapping with LUNs
// and DH-CHAP configuration, VPD, transceiver data, DCB/FIP parameters,
// loop map, WWN sets, virtual machines and virtual ports.
#include <cmath>
#include <unordered_set>

#include "core/Vpd.h"
#include "report/Collectors.h"
#include "report/CollectorSupport.h"
#include "report/RmCalls.h"

namespace report {

namespace {

// Size of a target mapping entry. The fields used are the bus at 256, the target number at 260,
// the FC ID at 272, the node WWN at 276 and the port WWN at 284. The target lists of virtual ports
// have entries of the same size.
constexpr uint32_t kMappingEntryBytes = 304;
// The 8-byte header of a REPORT LUNS reply and 512 LUNs of 8 bytes: 8 + 512 * 8 = 4104. Targets
// with more LUNs need the second pass in ReportLuns.
constexpr uint32_t kReportLunsFirstBytes = 4104;
constexpr uint32_t kReportLunsMaxBytes = 16u << 20;  // a larger list is refused
constexpr uint32_t kLunAttributesBytes = 4096;
// Layout shared by the two authentication calls: local WWN at 0, remote WWN at 8. In the
// configuration, the timeout follows at 16, the mode at 18, the direction flag at 19, the hashes
// at 24, the DH groups at 28 and the re-authentication interval in the last four bytes, at 36.
constexpr uint32_t kAuthConfigBytes = 40;

Text Wwn(const uint8_t* bytes) { return FormatBytes(bytes, 8, ':'); }

// A SCSI read through one operation, tried twice on zeroed buffers.
template <typename Call>
bool Twice(std::vector<uint8_t>* data, Call&& call) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Cleared before each attempt so that bytes left by a failed first one can't pass as part of
    // the second reply. The buffer's size, set by the caller, is the length requested.
    std::fill(data->begin(), data->end(), 0);
    std::vector<uint8_t> sense(64, 0);
    if (call(data->data(), static_cast<uint32_t>(data->size()), sense.data()) == kStatusOk) return true;
  }
  return false;
}

// SCSI replies are big-endian whatever the host is: 00 00 10 08 gives 4104. The casts come before
// the shifts because a byte of 0x80 or more, promoted to int, would be shifted into the sign bit.
uint32_t BigEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Fills one LUN record in two stages: fetch the raw inquiry and capacity data, then format them.
// The driver's LUN attributes are asked first, and SCSI commands are sent only if that call as a
// whole fails. An attribute missing from a successful reply is not fetched by a command; its
// fields show "n/a".
void FillLun(const RM_HostAddr handle, const uint8_t id[8], const uint8_t target[8], const uint8_t lunBytes[8],
             FcLunRecord& lun) {
  const RmCalls& rm = Rm();
  lun.FcpLun = FormatBytes(lunBytes, 8, ' ');
  // The top two bits of the first byte give the addressing method and are no part of the number.
  // Bytes 41 02 give 1 * 256 + 2 = 258.
  lun.ScsiOsLun = Dec((lunBytes[0] & 0x3F) * 256 + lunBytes[1]);
  uint64_t lunNumber = 0;
  // The eight bytes are passed on in their original order, not converted to a number. On a
  // little-endian host LUN 5, bytes 00 05, becomes 0x0500 here, so use ScsiOsLun, not this value,
  // for display.
  memcpy(&lunNumber, lunBytes, 8);
  std::vector<uint8_t> inquiry, capacity;
  bool haveInquiry = false, haveCapacity = false, haveBlocks = false;
  uint64_t blocks = 0;
  uint32_t blockSize = 0;
  AttributeBuffer attributes(kLunAttributesBytes);
  uint32_t size = attributes.size();
  if (rm.GetLunAttributes(handle, WwnOf(id), WwnOf(target), lunNumber, attributes.list(), &size) == kStatusOk) {
    const AttributeReader a = attributes.reader();
    const uint8_t* v = nullptr;
    uint16_t n = 0;
    if (a.Bytes(0x601, &v, &n)) {
      inquiry.assign(v, v + n);
      // The texts below are taken from bytes 8 to 35, so a shorter attribute is padded with zeros
      // to 36 bytes to keep those reads inside the vector.
      inquiry.resize(std::max<size_t>(inquiry.size(), 36), 0);
      haveInquiry = true;
    }
    a.TextOf(0x603, 256, &lun.OSDeviceName);
    uint32_t s = 0;
    // Both values are needed for a size. The block size goes through s, so blockSize stays 0 when
    // the block count is missing.
    if (a.U32(0x604, &s) && a.U64(0x605, &blocks)) {
      blockSize = s;
      haveBlocks = true;
    }
    // The capacity is parsed as two 32-bit words, the last block address and the block length, so
    // fewer than 8 bytes are of no use.
    if (a.Bytes(0x602, &v, &n) && n >= 8) {
      capacity.assign(v, v + n);
      haveCapacity = true;
    }
  } else {
    inquiry.assign(255, 0);
    haveInquiry = Twice(&inquiry, [&](uint8_t* d, uint32_t n, uint8_t* sense) {
      return rm.ScsiInquiry(handle, WwnOf(id), WwnOf(target), lunNumber, d, n, sense, 64);
    });
    capacity.assign(32, 0);
    haveCapacity = Twice(&capacity, [&](uint8_t* d, uint32_t n, uint8_t* sense) {
      return rm.ScsiReadCapacity(handle, WwnOf(id), WwnOf(target), lunNumber, d, n, sense, 64);
    });
  }
  if (haveInquiry) {
    // Both ends are included: 8 to 15 is the eight-byte vendor field. The upper end may not go
    // past 35, the last byte that is sure to exist after the padding above.
    auto chars = [&](size_t from, size_t to) {
      std::string t;
      for (size_t i = from; i <= to; ++i) t += FromNarrow(reinterpret_cast<const char*>(&inquiry[i]), 1);
      return t;
    };
    lun.VendorName = chars(8, 15);
    lun.ProductName = chars(16, 31);
    lun.Revision = chars(32, 35);
    // The low five bits are the device type, 0 for a disk; the upper three are the peripheral
    // qualifier and are masked off.
    lun.DeviceType = Dec(inquiry[0] & 0x1F);
  } else {
    lun.VendorName = lun.ProductName = lun.Revision = "n/a";
  }
  if (haveCapacity) {
    // This is the address of the last block, so the block count is one more. Held as a double, the
    // sum can't wrap at 0xFFFFFFFF. A last block of 2097151 with 512 bytes each gives 2097152 *
    // 512 / 1048576 = 1024 MB, which is shown as "1.00 GB".
    const double last = BigEndian32(capacity.data());
    const uint32_t length = BigEndian32(capacity.data() + 4);
    double mb = (last + 1) * length / 1048576.0;
    if (mb < 1023) {
      // The condition after this one divides mb in place. In the last branch mb therefore already
      // holds gigabytes, and one more division gives terabytes.
      lun.Capacity = Format("%.2f MB", mb);
    } else if ((mb /= 1024) < 1023) {
      lun.Capacity = Format("%.2f GB", mb);
    } else {
      lun.Capacity = Format("%.2f TB", mb / 1024);
    }
    lun.BlockSize = Format("%ld Bytes", static_cast<long>(length));
  } else if (haveBlocks && blockSize != 0) {
    // Used only without capacity data. Here the value is already a count of blocks, so nothing is
    // added, and the size is rounded to whole megabytes before it is scaled: 4194304 blocks of 512
    // bytes are 2048 MB, shown as "2.00 GB".
    const double mb = std::round(static_cast<double>(blocks) * blockSize / 1048576.0);
    const double gb = mb / 1024, tb = gb / 1024;
    if (mb <= 1023) lun.Capacity = Format("%d MB", static_cast<int>(mb));
    else if (gb <= 1023) lun.Capacity = Format("%.2f GB", gb);
    else if (tb <= 1023) lun.Capacity = Format("%.2f TB", tb);
    else lun.Capacity = Format("%.2f PB", tb / 1024);
    lun.BlockSize = Format("%ld Bytes", static_cast<long>(blockSize));
  } else {
    lun.Capacity = lun.BlockSize = "n/a";
  }
}

// The LUN list of a target: empty when the read fails or the list does not
// fit after a second pass.
std::vector<uint8_t> ReportLuns(const RM_HostAddr handle, const uint8_t id[8], const uint8_t target[8]) {
  // The first pass uses a usual size, the second the size the target asked for. Each pass tries
  // the command up to twice.
  uint32_t size = kReportLunsFirstBytes;
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<uint8_t> data(size, 0);
    bool read = false;
    for (int attempt = 0; attempt < 2 && !read; ++attempt) {
      std::vector<uint8_t> sense(64, 0);
      read = Rm().ScsiReportLUNs(handle, WwnOf(id), WwnOf(target), data.data(), size, sense.data(), 64) == kStatusOk;
    }
    if (!read) return {};
    // The length in the reply does not count its own 8-byte header. For 600 LUNs it is 4800, so
    // 4808 bytes are needed, more than 4104, and a second pass follows. The sum is made in 64 bits
    // so that a length near 0xFFFFFFFF does not wrap to a small one.
    const uint64_t needed = static_cast<uint64_t>(BigEndian32(data.data())) + 8;
    if (needed <= size) {
      // Cut to the real length, header included, because the caller works out the number of LUNs
      // from the size of the vector.
      data.resize(static_cast<size_t>(needed));
      return data;
    }
    if (needed > kReportLunsMaxBytes) return {};
    size = static_cast<uint32_t>(needed);
  }
  // Reached when the list has outgrown even the size asked for in the second pass, for instance
  // because LUNs were added in between.
  return {};
}

// Reads from the adapter attributes whether DH-CHAP is supported. The flag is written only when
// the result is kStatusOk, so callers have to initialise it. An adapter without the attribute is
// reported as having no DH-CHAP.
uint32_t GetAuthCapability(const uint8_t id[8], const RM_HostAddr handle, bool* supported) {
  AttributeBuffer buffer(4096);
  uint32_t size = buffer.size();
  const uint32_t status = Rm().GetHBAAttributes(handle, WwnOf(id), buffer.list(), &size);
  if (status != kStatusOk) return status;
  uint32_t value = 0;
  if (!buffer.reader().U32(0x226, &value)) return kStatusNoDhchap;
  *supported = (value & 0xFFFF & 0x4) != 0;
  return kStatusOk;
}

// Writes the defaults at the offsets that HBAINFO_GetAuthConfig reads, and leaves the two WWNs in
// the first 16 bytes alone. They come out as mode "disabled", timeout 45, hashes "md5 : sha1",
// groups 2048, 1536, 1280, 1024 and Null in that order, and no re-authentication.
void SetDefaultAuthConfig(uint8_t* request) {
  plat::StoreU16(request, 16, 45);
  request[18] = 1;
  request[19] = 0;
  request[20] = 1;
  request[21] = 0;
  const uint8_t hashes[3] = {1, 2, 0};
  memcpy(request + 24, hashes, 3);
  const uint8_t groups[8] = {5, 4, 3, 2, 1, 0, 0, 0};
  memcpy(request + 28, groups, 8);
  plat::StoreU32(request, 36, 0);
}

uint32_t HBAINFO_GetAuthConfig(const uint8_t id[8], const uint8_t remote[8], AuthConfigRecord& record, HostRecord& host) {
  TraceHost("HBAINFO_GetAuthConfig(): for host %s", host);
  const RM_HostAddr handle = MakeReportHostAddress(host);
  bool supported = false;
  uint32_t status = GetAuthCapability(id, handle, &supported);
  if (status != kStatusOk) return status;
  if (!supported) return kStatusNoDhchap;
  static constexpr uint8_t kDefault[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // Only the all-ones remote, the default entry, is read. Another WWN returns here before the
  // record is touched, and the caller then drops the entry it had added for it.
  if (memcmp(remote, kDefault, 8) != 0) return kStatusNoDhchap;
  record = AuthConfigRecord{};
  uint8_t request[kAuthConfigBytes] = {};
  memcpy(request, id, 8);
  memcpy(request + 8, remote, 8);
  status = Rm().GetAuthenticationConfig(handle, WwnOf(id), request);
  // These two statuses mean that nothing is configured for the pair, which is reported with the
  // default values. Other failures return before Valid is set.
  if (status == kStatusNoConfiguration || status == kStatusAuthConfigNoEntry) {
    SetDefaultAuthConfig(request);
  } else if (status != kStatusOk) {
    return status;
  }
  // Set before the state is read: when that second call fails, the configuration is still shown,
  // with the state "INACTIVE", although the function returns the failure. The caller therefore
  // goes by Valid and not by the status.
  record.Valid = 1;
  record.TargetWWN = Wwn(remote);
  const uint8_t mode = request[18];
  record.Mode = mode == 2 ? "enabled" : mode == 3 ? "passive" : "disabled";
  record.TimeOut = Dec(plat::LoadU16(request, 16));
  record.BiDirectional = (request[19] & 1) ? "enabled" : "disabled";
  record.HashPriority = request[24] == 2 ? "sha1 : md5" : "md5 : sha1";
  // Indexed by the group code, 1 to 5. Slot 0 is null because a zero code ends the list and is not
  // looked up. The names begin with a blank, so codes 5, 4 give " 2048 : 1536".
  static constexpr const char* kGroups[] = {nullptr, " Null", " 1024", " 1280", " 1536", " 2048"};
  std::string dh;
  for (int i = 0; i < 8 && request[28 + i] != 0; ++i) {
    if (i != 0) dh += " :";
    const uint8_t g = request[28 + i];
    if (g >= 1 && g <= 5) dh += kGroups[g];
  }
  record.DHPriority = dh;
  const uint32_t interval = plat::LoadU32(request, 36);
  if (interval != 0) {
    record.ReAuthenticate = "enabled";
    record.ReAuthInterval = Format("%d Minutes", static_cast<int>(interval));
  } else {
    record.ReAuthenticate = "disabled";
  }
  uint8_t state[kAuthConfigBytes] = {};
  memcpy(state, id, 8);
  memcpy(state + 8, remote, 8);
  status = Rm().GetAuthenticationState(handle, WwnOf(id), state);
  record.AuthenticationState = status != kStatusOk ? Text("INACTIVE") : FromNarrow(reinterpret_cast<const char*>(state + 16), 1);
  return status;
}

}  // namespace

void HBAINFO_GetTargetMapping(const uint8_t id[8], FcPortRecord& port, HostRecord& host) {
  TraceHost("HBAINFO_GetTargetMapping(): for host %s ", host);
  const RM_HostAddr handle = MakeReportHostAddress(host);
  std::vector<uint8_t> reply;
  // The reply has an 8-byte header whose first word is the entry count. Three different statuses
  // are passed as reasons to ask again with more room.
  const uint32_t status = ReadList(
      8, kMappingEntryBytes, 1, {kStatusMoreData, kStatusInsufficientBuffer, kStatusBufferAllocation}, &reply,
      [](std::vector<uint8_t>& b, uint32_t n) { plat::StoreU32(b.data(), 0, n); },
      [&](uint8_t* data) { return Rm().GetFcpTargetMapping(handle, WwnOf(id), reinterpret_cast<RM_TargetMappingList*>(data)); });
  if (status != kStatusOk) return;
  static constexpr uint8_t kDefaultRemote[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // Only configurations that were read are printed: the others go at once.
  auto authConfig = [&](const uint8_t remote[8]) {
    // The record is added first and filled in place, then removed if it did not become valid, so
    // the list holds no empty configurations.
    port.AuthConfigs.emplace_back();
    HBAINFO_GetAuthConfig(id, remote, port.AuthConfigs.back(), host);
    if (!port.AuthConfigs.back().Valid) port.AuthConfigs.pop_back();
  };
  // The default configuration comes before the targets, so it is the first in the list when it can
  // be read.
  authConfig(kDefaultRemote);
  // The count comes from the reply, so it is limited to the entries that fit in the buffer. A
  // larger one would take the loop past its end.
  const uint32_t count = std::min<uint32_t>(plat::LoadU32(reply.data(), 0), static_cast<uint32_t>((reply.size() - 8) / kMappingEntryBytes));
  std::unordered_set<uint64_t> seen;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = reply.data() + 8 + static_cast<size_t>(i) * kMappingEntryBytes;
    const uint32_t fcId = plat::LoadU32(e, 272);
    // An entry with this FC ID is skipped altogether, while one with 0xFFFFFFFE is kept and its ID
    // shown as "Not Available".
    if (fcId == 0xFFFFFFFF) continue;
    uint64_t key = 0;
    memcpy(&key, e + 284, 8);
    // Several entries can carry the same port WWN. The first one makes the target and later ones
    // are dropped, otherwise its LUNs would be read and listed again. The key serves only to
    // compare, so its byte order does not matter.
    if (!seen.insert(key).second) continue;
    FcTargetRecord t;
    static constexpr uint8_t kAllOnes[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    t.NodeWWN = memcmp(e + 276, kAllOnes, 8) == 0 ? Text("Not Available") : Wwn(e + 276);
    t.PortWWN = Wwn(e + 284);
    t.FCId = fcId == 0xFFFFFFFE ? Text("Not Available") : Format("%0X", fcId);
    const uint32_t bus = plat::LoadU32(e, 256), target = plat::LoadU32(e, 260);
    t.SCSIBusNumber = bus == 0xFFFFFFFF ? Text("Not Available") : Dec(static_cast<int32_t>(bus));
    t.SCSITargetNumber = target == 0xFFFFFFFF ? Text("Not Available") : Dec(static_cast<int32_t>(target));
    authConfig(e + 284);
    const std::vector<uint8_t> luns = ReportLuns(handle, id, e + 284);
    // The vector still starts with the 8-byte header: 4808 bytes give (4808 - 8) / 8 = 600 LUNs. A
    // failed read returns an empty vector, and the target is then reported without LUNs.
    const size_t lunCount = luns.size() >= 8 ? (luns.size() - 8) / 8 : 0;
    t.luns.resize(lunCount);
    for (size_t l = 0; l < lunCount; ++l) FillLun(handle, id, e + 284, luns.data() + 8 + l * 8, t.luns[l]);
    port.Targets.push_back(std::move(t));
  }
  port.AuthConfigs.shrink_to_fit();
}

void HBAINFO_GetVPD(const uint8_t id[8], FcPortRecord& port, HostRecord& host) {
  TraceHost("HBAINFO_GetVPD(): for host %s ", host);
  std::vector<uint8_t> buffer(2560, 0);
  uint32_t size = static_cast<uint32_t>(buffer.size());
  if (Rm().GetVPD(MakeReportHostAddress(host), WwnOf(id), buffer.data(), &size) != kStatusOk) return;
  const uint8_t* cursor = buffer.data();
  // The walk ends when the parser returns null. The guard bounds it as well: with 2560 bytes of
  // data there can't be more entries than that, even if the cursor should stop moving forward.
  for (int guard = 0; cursor != nullptr && guard < 2560; ++guard) {
    char keyword[4] = {};
    uint8_t value[256] = {};
    // Returns the position after the entry it has parsed into keyword and value. On null the loop
    // leaves before an entry is stored.
    cursor = core::GetNextVpdEntry(cursor, keyword, sizeof keyword, value, sizeof value);
    if (cursor == nullptr) break;
    VpdEntry entry;
    PutNarrow(entry.Value, reinterpret_cast<const char*>(value), sizeof value, 256);
    // A keyword has at most two characters; strnlen also copes with one that ends earlier.
    const std::string k(keyword, strnlen(keyword, 2));
    static constexpr struct {
      const char* keyword;
      const char* name;
    } kNames[] = {{"CP", "Ext.Capability"}, {"EC", "ECLevel"}, {"FG", "FabricGeography"}, {"LC", "Location"},
                  {"MN", "ManufactureID"},  {"PG", "PCIGeography"}, {"PN", "PN"}, {"SN", "SN"}};
    bool named = false;
    for (const auto& n : kNames) {
      if (k == n.keyword) {
        entry.Keyword = n.name;
        named = true;
      }
    }
    if (!named) {
      // 0x82 is the PCI tag of the identifier string, which holds the product name. The casts are
      // needed because a signed char holding 0x82 is negative and would not equal it.
      if (k.size() == 2 && static_cast<uint8_t>(k[0]) == 0x82 && static_cast<uint8_t>(k[1]) == 0x82) {
        entry.Keyword = "ProductName";
      } else {
        // A keyword that is not in the table keeps its own letters, with blanks made into
        // underscores, so "V " becomes "V_".
        std::string s = k;
        for (char& c : s)
          if (c == ' ') c = '_';
        entry.Keyword = FromNarrow(s.c_str(), s.size());
      }
    }
    port.Vpd.push_back(std::move(entry));
  }
}

// The reply starts its usable data with three flags, at 584, 585 and 586, for identification,
// measurements and vendor texts. Each part is taken or set to "n/a" on its own, so a transceiver
// without diagnostics still shows its vendor. If the call fails, all the fields become "n/a".
void HBAINFO_GetTranceiverData(const uint8_t id[8], TransceiverRecord& r, HostRecord& host) {
  TraceHost("HBAINFO_GetTranceiverData(): for host %s ", host);
  // 948 is also the end of the last field read below, the date, so a smaller buffer would be
  // overrun.
  std::vector<uint8_t> reply(948, 0);
  uint32_t size = 948;
  if (Rm().GetSffData(MakeReportHostAddress(host), WwnOf(id), reply.data(), &size) != kStatusOk) {
    for (Text* t : {&r.Temperature, &r.SupplyVoltage, &r.TXBiasCurrent, &r.TXOutputPower, &r.RXInputPower, &r.Vendor,
                    &r.PartNumber, &r.SerialNumber, &r.WaveLength, &r.Date, &r.Revision, &r.IdentifierType,
                    &r.ExtIdentifier, &r.Connector})
      *t = "n/a";
    return;
  }
  const uint8_t* p = reply.data();
  if (p[584]) {
    r.IdentifierType = Format("%xh", p[588]);
    r.ExtIdentifier = Format("%xh", p[589]);
    r.Connector = Format("%xh", p[590]);
    r.WaveLength = Format("%d nm", plat::LoadU16(p, 592));
  } else {
    r.IdentifierType = r.ExtIdentifier = r.Connector = r.WaveLength = "n/a";
  }
  if (p[585]) {
    // The measurements are stored as floats. The format pads the number to six places, so 35.5 at
    // offset 596 gives " 35.50 C".
    auto f = [&](size_t offset) { return static_cast<double>(plat::LoadAt<float>(p, offset)); };
    r.Temperature = Format("%6.2f C", f(596));
    r.SupplyVoltage = Format("%6.2f V", f(600));
    r.TXBiasCurrent = Format("%6.2f mA", f(604));
    r.TXOutputPower = Format("%6.2f mW", f(608));
    r.RXInputPower = Format("%6.2f mW", f(612));
  } else {
    r.Temperature = r.SupplyVoltage = r.TXBiasCurrent = r.TXOutputPower = r.RXInputPower = "n/a";
  }
  if (p[586]) {
    // Here the upper end is not included: 620 to 638 is an 18-byte field, and the next one starts
    // at 638.
    auto text = [&](size_t from, size_t to, size_t width, Text* out) {
      PutNarrow(*out, reinterpret_cast<const char*>(p + from), to - from, width);
    };
    text(620, 638, 32, &r.Vendor);
    text(638, 656, 32, &r.PartNumber);
    text(656, 662, 8, &r.Revision);
    text(662, 680, 32, &r.SerialNumber);
    text(680, 948, 16, &r.Date);
  } else {
    r.Vendor = r.PartNumber = r.Revision = r.SerialNumber = r.Date = "n/a";
  }
}

// Only the first call decides whether the port gets a record. The additional, ETS and FIP
// parameters are extras: each fills its own fields, and a failure there keeps what was read
// before.
void HBAINFO_GetOstrelParams(const uint8_t id[8], FcPortRecord& port, HostRecord& host) {
  TraceHost("HBAINFO_GetOstrelParams(): for host %s ", host);
  // A port whose parameters cannot be read keeps no record (the writers
  // print none for it).
  port.FcoeParams.reset();
  const RmCalls& rm = Rm();
  const RM_HostAddr handle = MakeReportHostAddress(host);
  uint8_t block[72] = {};
  if (rm.GetOstrelParams(handle, WwnOf(id), block) != kStatusOk) return;
  port.FcoeParams = std::make_unique<FcoeParamsRecord>();
  FcoeParamsRecord& r = *port.FcoeParams;
  uint8_t addl[64] = {};
  const uint32_t addlStatus = rm.CEE_GetAddlParams(handle, WwnOf(id), addl);
  r.Valid = 1;
  // The version is stored with its last part first. Bytes 4, 'a', 1, 2 give "2.1a4".
  r.FirmwareRev = Format("%d.%d%c%d", block[3], block[2], block[1], block[0]);
  auto word = [&](size_t offset) { return plat::LoadU32(block, offset); };
  const uint32_t autoSwitch = word(16);
  if (autoSwitch <= 1) r.AutoSwitchConfig = autoSwitch == 0 ? "False" : "True";
  auto pause = [](uint32_t v) { return v == 1 ? Text("SP") : v == 2 ? Text("PFC") : Text(); };
  // The current settings lie 20 bytes behind the configured ones: pause type at 52 and 32,
  // priority at 60 and 40, the priority mask at 56 and 36, the port type at 64 and 44.
  r.CurrentPauseType = pause(word(52));
  r.ConfigPauseType = pause(word(32));
  r.CurrentFCoEPriority = Dec(static_cast<int32_t>(word(60)));
  r.ConfigFCoEPriority = Dec(static_cast<int32_t>(word(40)));
  auto ppp = [](uint32_t v) {
    // The value is a mask with one bit per priority, and only a mask with a single bit has a name:
    // 0x08 gives "Pfc_COS3", while 0 or 0x18 gives an empty text.
    for (int b = 0; b < 8; ++b)
      if (v == (1u << b)) return Format("Pfc_COS%d", b);
    return std::string();
  };
  r.CurrentPPPPriority = ppp(word(56));
  r.ConfigPPPPriority = ppp(word(36));
  auto uif = [](uint32_t v) { return v == 1 ? Text("Access") : v == 2 ? Text("Trunk") : Text(); };
  r.CurrentUifPortType = uif(word(64));
  r.ConfigUifPortType = uif(word(44));
  if (addlStatus != kStatusOk) {
    r.DCBXMode = "n/a";
  } else {
    const uint32_t mode = plat::LoadU32(addl, 8);
    r.DCBXMode = mode >= 1 && mode <= 4 ? Dec(mode) : mode == 0x80000000u ? Text("Pre-CEE") : Text("unknown");
  }
  uint8_t ets[64] = {};
  if (rm.GetEtsPgInfo(handle, WwnOf(id), ets) == kStatusOk) {
    r.DCBXSync = plat::LoadU32(ets, 4) != 0 ? "yes" : "no";
    r.GroupCount = std::min<uint32_t>(plat::LoadU32(ets, 0), FcoeParamsRecord::kGroups);
    for (auto* texts : {&r.GroupMembershipCurrent, &r.GroupMembershipConfig, &r.GroupBandwidthCurrent,
                        &r.GroupBandwidthConfig})
      texts->resize(r.GroupCount);
    // The four tables in the reply hold eight bytes each, at 12, 20, 32 and 40. A ninth group read
    // at 12 would already be the first byte of the bandwidth table, so more are not read. Groups
    // beyond this count keep empty texts.
    const uint32_t entries = std::min<uint32_t>(plat::LoadU32(ets, 8), 8);
    for (uint32_t g = 0; g < r.GroupCount && g < entries; ++g) {
      r.GroupMembershipCurrent[g] = Format("0x%02X", ets[12 + g]);
      r.GroupMembershipConfig[g] = Format("0x%02X", ets[32 + g]);
      r.GroupBandwidthCurrent[g] = Format("0x%02X", ets[20 + g]);
      r.GroupBandwidthConfig[g] = Format("0x%02X", ets[40 + g]);
    }
  }
  uint8_t fip[64] = {};
  if (rm.GetFcoeFipParams(handle, WwnOf(id), fip) != kStatusOk) return;
  // Decides which fields are filled: with FIP enabled the fabric, switch, addressing modes and
  // VLAN, with FIP disabled only the address map.
  const bool enabled = fip[4] != 0;
  r.FIPMode = enabled ? "Enabled" : "Disabled";
  if (enabled) {
    r.PrimaryFabricName = FormatBytes(fip + 16, 8, ':');
    r.PrimarySwitchName = FormatBytes(fip + 8, 8, ':');
    // The lowest bit is tested first, so a value of 3, with both bits set, is shown as "SPMA".
    auto mode = [](uint8_t v) { return (v & 1) ? "SPMA" : (v & 2) ? "FPMA" : "Unknown"; };
    r.SuppAddMode = mode(fip[24]);
    r.PrefAddMode = mode(fip[25]);
    r.VlanID = Format("0x%X", plat::LoadU16(fip, 28));
  } else {
    // The map is 24 bits wide. The upper byte is masked off, so the word 0x000EFC00 is shown as
    // 0x0EFC00.
    r.FIPMap = Format("0x%06X", plat::LoadU32(fip, 8) & 0xFFFFFF);
  }
}

// Joins two replies: the address map and the VLAN at the end come from the FIP parameters, the
// fabric, switch and VLAN ID from the FCF list. If the list can't be read, the fields of both
// become "n/a".
void GetFcoePortFipData(const uint8_t id[8], FcoeParamsRecord& r, HostRecord& host) {
  const RmCalls& rm = Rm();
  const RM_HostAddr handle = MakeReportHostAddress(host);
  uint8_t fip[12] = {};
  rm.CNA_FCOE_GetFIPParams(handle, WwnOf(id), fip);
  uint8_t fcf[32] = {};
  if (rm.CNA_FCOE_GetFCFConnectList(handle, WwnOf(id), fcf) != kStatusOk) {
    r.FIPMap = r.CINVlanId = r.PrefAddMode = r.PrimaryFabricName = r.PrimarySwitchName = r.VlanID = r.SuppAddMode = "n/a";
    return;
  }
  r.FIPMap = Format("0x%02X%02X%02X", fip[4], fip[5], fip[6]);
  r.PrimaryFabricName = FormatBytes(fcf + 12, 8, ':');
  r.PrimarySwitchName = FormatBytes(fcf + 20, 8, ':');
  // The VLAN ID counts only if this flag bit is set in the entry; without it the text says that
  // any ID will do.
  r.VlanID = (plat::LoadU32(fcf, 4) & 0x20) ? Dec(plat::LoadU16(fcf, 8)) : Text("'Any VLAN ID is valid'");
  r.CINVlanId = Dec(plat::LoadU16(fip, 8));
}

void HBAINFO_GetLoopMap(const uint8_t id[8], FcPortRecord& port, HostRecord& host) {
  TraceHost("HBAINFO_GetLoopMap(): for host %s ", host);
  std::vector<uint8_t> reply(4 + 128 * 4 + 64, 0);
  if (Rm().DiagGetLoopMap(MakeReportHostAddress(host), WwnOf(id), reply.data()) != kStatusOk) return;
  const uint32_t count = plat::LoadU32(reply.data(), 0);
  // The reply has a table of 128 entries behind its count. A larger count is taken as a bad reply
  // and nothing is reported, not even the first 128.
  if (count > 128) return;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = reply.data() + 4 + i * 4;
    LoopMapEntry entry;
    entry.AL_PA = Format("%02X", e[1]);
    entry.Description = e[0] == 2 ? "Local Adapter" : e[0] == 1 ? "Not Local Adapter" : "Unknown";
    port.LoopMap.push_back(std::move(entry));
  }
}

void HBAINFO_ReadWWN(const uint8_t id[8], FcPortRecord& port, HostRecord& host) {
  port.Wwns = std::make_unique<WwnRecord>();
  WwnRecord& w = *port.Wwns;
  // The position in this table is the set number passed to ReadWWN and tested below, so the rows
  // can't be reordered.
  struct Set {
    Text* wwpn;
    Text* wwnn;
  } sets[5] = {{&w.VolatileWWPN, &w.VolatileWWNN},
               {&w.NonVolatileWWPN, &w.NonVolatileWWNN},
               {&w.FactoryDefaultsWWPN, &w.FactoryDefaultsWWNN},
               {&w.CurrentWWPN, &w.CurrentWWNN},
               {&w.PendingWWPN, &w.PendingWWNN}};
  const RM_HostAddr handle = MakeReportHostAddress(host);
  for (uint32_t set = 0; set < 5; ++set) {
    TraceHost("HBAINFO_ReadWWN(): for host %s ", host);
    HBA_WWN wwpn{}, wwnn{};
    uint32_t source = 0;
    auto none = [&] { *sets[set].wwpn = *sets[set].wwnn = "None"; };
    // A set that can't be read shows "None", and the loop goes on with the next one.
    if (Rm().ReadWWN(handle, WwnOf(id), set, &wwpn, &wwnn, &source) != kStatusOk) {
      none();
      continue;
    }
    // Only the volatile and the pending set are checked for this source and then shown as "None".
    // The non-volatile and factory sets are shown whatever their source.
    if ((set == 0 || set == 4) && source == 9) {
      none();
    } else if (set == 3 && source != 3 && source != 4) {
      // the current set is shown only when it comes from the adapter
    } else {
      *sets[set].wwpn = Wwn(wwpn.wwn);
      *sets[set].wwnn = Wwn(wwnn.wwn);
    }
  }
}

void HBAINFO_ListVMS(const uint8_t id[8], FcPortRecord& port, HostRecord& host) {
  TraceHost("HBAINFO_ListVMS(): for host %s ", host);
  const RM_HostAddr handle = MakeReportHostAddress(host);
  std::vector<uint8_t> list;
  // Starts with room for 256 names. The header size of 516 counts one name slot more than the
  // 4-byte count word, while the names are read from offset 4. The last name counted below
  // therefore ends one slot before the end of the buffer.
  const uint32_t status = ReadList(
      516, 512, 256, {kStatusMoreData}, &list, [](std::vector<uint8_t>& b, uint32_t n) { plat::StoreU32(b.data(), 0, n); },
      [&](uint8_t* data) { return Rm().ListVM(handle, WwnOf(id), data); });
  if (status != kStatusOk) return;
  const uint32_t count = std::min<uint32_t>(plat::LoadU32(list.data(), 0), static_cast<uint32_t>((list.size() - 516) / 512));
  static constexpr const char* kStates[] = {"invalid",   "turnedoff",  "saved",  "turningon",
                                            "restoring", "running",    "paused", "saving",
                                            "turningoff", "mergingdrives", "deletemachine", "unknown"};
  for (uint32_t i = 0; i < count; ++i) {
    // One byte more than a name slot, so a name that fills all 512 bytes still ends with a zero.
    char name[513] = {};
    memcpy(name, list.data() + 4 + static_cast<size_t>(i) * 512, 512);
    std::vector<uint8_t> info(1296, 0);
    // The first machine whose details can't be read ends the walk; those added before it stay in
    // the report.
    if (Rm().GetVMInfo(handle, WwnOf(id), name, info.data()) != kStatusOk) break;
    VirtualMachineRecord vm;
    vm.Valid = 1;
    // The fields used end exactly at the buffer's 1296 bytes: the name at 776, the state at 1032,
    // the memory at 1036 and the guest system at 1040, the two texts with 256 bytes each.
    PutNarrow(vm.VMName, reinterpret_cast<const char*>(info.data() + 776), 256, 64);
    PutNarrow(vm.VMGuestOS, reinterpret_cast<const char*>(info.data() + 1040), 256, 64);
    vm.VMMemory = Dec(static_cast<int32_t>(plat::LoadU32(info.data(), 1036)));
    const uint32_t state = plat::LoadU32(info.data(), 1032);
    // The state is the index into the table. Values from 12 on lie beyond it and are shown as
    // "n/a", apart from the "unknown" that state 11 stands for.
    vm.VMState = state < std::size(kStates) ? kStates[state] : "n/a";
    port.VirtualMachines.push_back(std::move(vm));
  }
}

// Lists the virtual ports and asks for the targets of each. The list has a 4-byte count and
// entries of 24 bytes, with the port WWN at 0, the node WWN at 8 and the FC ID at 16.
void HBAINFO_ListVports(const uint8_t id[8], FcPortRecord& port, HostRecord& host) {
  TraceHost("HBAINFO_ListVports(): for host %s ", host);
  const RM_HostAddr handle = MakeReportHostAddress(host);
  std::vector<uint8_t> list;
  const uint32_t status = ReadList(
      4, 24, 1, {kStatusMoreData}, &list, [](std::vector<uint8_t>& b, uint32_t n) { plat::StoreU32(b.data(), 0, n); },
      [&](uint8_t* data) { return Rm().VPList(handle, WwnOf(id), data); });
  if (status != kStatusOk) return;
  const uint32_t count = std::min<uint32_t>(plat::LoadU32(list.data(), 0), static_cast<uint32_t>((list.size() - 4) / 24));
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = list.data() + 4 + static_cast<size_t>(i) * 24;
    VirtualPortRecord vp;
    vp.Valid = 1;
    vp.VPortFcId = Format("0x%X", plat::LoadU32(e, 16));
    vp.VportPortWWN = Wwn(e);
    vp.VportNodeWWN = Wwn(e + 8);
    // Added before its targets are asked for, so the port is reported even if that call fails. The
    // local record has been moved from, which is why the target count is stored through back()
    // below.
    port.VirtualPorts.push_back(std::move(vp));
    std::vector<uint8_t> targets;
    HBA_WWN vportWwn{};
    memcpy(vportWwn.wwn, e, 8);
    const uint32_t t = ReadList(
        8, kMappingEntryBytes, 1, {kStatusMoreData}, &targets,
        [](std::vector<uint8_t>& b, uint32_t n) { plat::StoreU32(b.data(), 0, n); },
        [&](uint8_t* data) { return Rm().VPListTargets(handle, WwnOf(id), vportWwn, data); });
    // A failure here ends the whole walk: the port just added stays without a target count, and
    // the ports after it are not listed.
    if (t != kStatusOk) return;
    // Only the count word of the target list is used; the entries themselves are not read.
    port.VirtualPorts.back().NumberOfTargets = Dec(static_cast<int32_t>(plat::LoadU32(targets.data(), 0)));
  }
}

}  // namespace report
