// The SCSI data of a CIM host's LUNs, built from the provider's storage
// device instances (no command is sent): REPORT LUNS and INQUIRY through a
// physical port, INQUIRY and READ CAPACITY through a virtual port, and a
// LUN's attributes instance.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cim/CimClientApi.h"
#include "cim/CimInstanceCache.h"
#include "cim/CimMethodFrame.h"
#include "cim/CimProperties.h"
#include "cim/CimText.h"
#include "cim/CimTrace.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::String;

namespace {

// ---- The LUN texts each method looks for ------------------------------------

// 'lun' holds the FCP LUN's 8 bytes, byte 0 least significant.
uint8_t LunByte(uint64_t lun, int i) { return static_cast<uint8_t>(lun >> (8 * i)); }

std::string LunShort(uint64_t lun) {
  char t[16];
  std::snprintf(t, sizeof t, "%02X", static_cast<unsigned>((lun >> 8) & 0xFFFFFFFFu));
  return t;
}
std::string LunPair(uint64_t lun) {
  char t[8];
  // Byte 0 first: Swap2 of the two low bytes, written high byte first.
  std::snprintf(t, sizeof t, "%04X", unsigned{CimClientApi::Swap2(static_cast<uint16_t>(lun & 0xFFFF))});
  return t;
}
std::string LunFull(uint64_t lun) {
  std::string out;
  char t[3];
  for (int i = 0; i < 8; ++i) {
    std::snprintf(t, sizeof t, "%02X", LunByte(lun, i));
    out += t;
  }
  return out;
}
std::string LunDecimal(uint64_t lun) { return std::to_string(lun); }

enum class LunForm { Short, Pair, Full, Decimal };
struct LunFormRow {
  LunForm form;
  std::string (*text)(uint64_t lun);
};
// LUN 5 (bytes 00 05 00 ...): 05, 0005, 0005000000000000, 1280.
constexpr LunFormRow kLunForms[] = {
    {LunForm::Short, LunShort},
    {LunForm::Pair, LunPair},
    {LunForm::Full, LunFull},
    {LunForm::Decimal, LunDecimal},
};

std::string LunText(LunForm form, uint64_t lun) {
  for (const LunFormRow& row : kLunForms)
    if (row.form == form) return row.text(lun);
  return {};
}

// The physical-port methods' form by the provider's major version.
LunForm FormOfProvider(bool versionRead, uint16_t major) {
  return versionRead && major >= 3 ? LunForm::Pair : LunForm::Short;
}

// ---- Storage device identifiers ---------------------------------------------

// The text after the last '_' (the whole text without one).
std::string LastField(const std::string& id) {
  const size_t underscore = id.rfind('_');
  return underscore == std::string::npos ? id : id.substr(underscore + 1);
}

// The non-empty '_'-separated fields.
std::vector<std::string> Fields(const std::string& id) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t end = id.find('_', start);
    const std::string field = id.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!field.empty()) out.push_back(field);
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

// The leading hexadecimal digits of a text (0 when there are none).
uint32_t LeadingHex(const std::string& text) {
  uint32_t value = 0;
  for (char c : text) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) break;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value;
}

// The text's leading decimal digits are a number other than 0.
bool LeadingNumberIsNonZero(const std::string& text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    if (c != '0') return true;
  }
  return false;
}

constexpr size_t kFcpLunDigits = 16;

// A field of 16 hexadecimal digits: the FCP LUN it writes, byte 0 first
// (held as the requests hold it, byte 0 least significant).
std::optional<uint64_t> FcpLunOfField(const std::string& field) {
  if (field.size() != kFcpLunDigits) return std::nullopt;
  uint64_t lun = 0;
  for (size_t i = 0; i < kFcpLunDigits; i += 2) {
    const std::string pair = field.substr(i, 2);
    if (!std::isxdigit(static_cast<unsigned char>(pair[0])) || !std::isxdigit(static_cast<unsigned char>(pair[1])))
      return std::nullopt;
    lun |= uint64_t{LeadingHex(pair)} << (4 * i);
  }
  return lun;
}

// The device's LUN field names the LUN. A field of the FCP LUN's 16 digits
// (what the providers from major 2 write, "0005000000000000" for LUN 5)
// names the LUN whose text in the method's form its LUN gives: "contains"
// would also take LUN 0x50's "0050..." for LUN 5's "05". Every other field
// (the oldest providers' "05000000", an eight-digit "00050000") contains
// the LUN text, as the providers' rule reads it: a field that only begins
// with it would miss the LUNs of those fields. 'part' is what the method
// compares (for the attributes the field's first half); a request for LUN
// 0 never takes a part that reads as another number.
bool LunFieldMatches(const std::string& field, const std::string& part, LunForm form, const std::string& lunText) {
  const std::optional<uint64_t> fcpLun = FcpLunOfField(field);
  const bool names = fcpLun ? LunText(form, *fcpLun) == lunText : part.find(lunText) != std::string::npos;
  if (!names) return false;
  return LeadingNumberIsNonZero(lunText) || !LeadingNumberIsNonZero(part);
}

bool EqualTextNoCase(const std::string& a, const std::string& b) {
  return String::equalNoCase(String(a), String(b));
}

// A storage device and its DeviceID text.
struct StorageDevice {
  const CIMInstance* instance;
  String id;
};

// The storage devices, each DeviceID once (a logical disk is also a storage
// extent of the deep enumeration).
std::vector<StorageDevice> EachDeviceOnce(const Array<CIMInstance>& devices) {
  std::vector<StorageDevice> out;
  out.reserve(devices.size());
  std::set<std::u16string> seen;
  for (const CIMInstance& d : devices) {
    const bool hasId = HasProperty(d, "DeviceID");
    String id = hasId ? PropertyText(d, "DeviceID") : String();
    if (hasId && !seen.insert(id.u16()).second) continue;
    out.push_back({&d, std::move(id)});
  }
  return out;
}

// A list length, big-endian, in bytes 0 to 3.
void StoreBE32(uint8_t* buffer, uint32_t value) {
  for (int i = 0; i < 4; ++i) buffer[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// ---- INQUIRY data -----------------------------------------------------------

constexpr uint32_t kInquiryBytes = 36;
constexpr size_t kVendorAt = 8, kProductAt = 16, kRevisionAt = 32;

// A text and its terminating zero at 'at' (the zero only inside the buffer).
void PutText(uint8_t* buffer, uint32_t length, size_t at, const std::string& text) {
  std::memcpy(buffer + at, text.data(), text.size());
  if (at + text.size() < length) buffer[at + text.size()] = 0;
}

// A text in a field of 'width' bytes: cut, or padded with zero bytes.
void PutField(uint8_t* buffer, size_t at, size_t width, const std::string& text) {
  std::memset(buffer + at, 0, width);
  std::memcpy(buffer + at, text.data(), std::min(width, text.size()));
}

// "<vendor> <product> Revision <revision> Serial <serial>" into the fields.
void PutDescription(uint8_t* buffer, uint32_t length, const std::string& d) {
  const size_t space = d.find(' ');
  if (space == std::string::npos || space > 8) return;
  PutText(buffer, length, kVendorAt, d.substr(0, space));
  const size_t r = d.find(" Revision");
  if (r == std::string::npos || r < space + 1 || r - (space + 1) > 16) return;
  PutText(buffer, length, kProductAt, d.substr(space + 1, r - (space + 1)));
  const size_t s = d.find(" Serial");
  if (s == std::string::npos || s < r + 10 || s - (r + 10) > 4) return;
  PutText(buffer, length, kRevisionAt, d.substr(r + 10, s - (r + 10)));
}

// The key of INQUIRY's remembered device list in the enumeration cache: per
// host, namespace and target, living as long as an enumeration does.
String InquiryListKey(const CimClientApi& s, const char* target) {
  return String("scsiinquiry:" + Text(s.NameSpace().getString()) + ":" + target);
}

}  // namespace

uint32_t CimClientApi::ScsiReportLUNs(const char* port, const char* target, uint8_t* buffer, uint32_t length) {
  return RunMethod({.place = "CimClientApi::ScsiReportLUNs", .entry = nullptr}, [&](CimMethodFrame& m) {
    CimProviderVersion provider{};
    uint32_t status = GetProviderVersion(provider);
    m.Trace(__LINE__, "Init");
    if (status != kStatusOk) return status;
    if (port == nullptr || target == nullptr || buffer == nullptr) return kStatusInvalidArgument;
    Array<CIMInstance> all;
    status = EnumerateAllStorageDevices(all);
    if (status != kStatusOk) {
      m.Trace(__LINE__, "Enumeration failed");
      return status;
    }
    const std::vector<StorageDevice> devices = EachDeviceOnce(all);
    const String portText(port), targetText(target);
    auto between = [&](const StorageDevice& d) { return Holds(d.id, targetText) && Holds(d.id, portText); };
    uint32_t count = devices.size();
    // The older providers answer for at most 128 LUNs of the pair.
    if (count > 128 && provider.major <= 2 && provider.revision <= 22 && provider.isDovaProvider != 1) {
      count = 0;
      for (const StorageDevice& d : devices) count += between(d) ? 1 : 0;
      count = std::min<uint32_t>(count, 128);
    }
    if (length < 8ull * count + 8) {
      if (length >= 4) StoreBE32(buffer, 8 * count);
      return kStatusInsufficientBuffer;
    }
    uint32_t written = 0;
    for (const StorageDevice& d : devices) {
      if (written >= count) break;
      if (!between(d)) continue;
      const std::string field = LastField(Text(d.id));
      size_t digits = 4;
      if (provider.major < 2)
        digits = field.size() <= 8 ? 2 : 3;
      else if (provider.major == 2 && provider.revision <= 9)
        digits = 3;
      const uint32_t number = LeadingHex(field.substr(0, digits));
      m.Tracef(__LINE__, "LUN %s", field.c_str());
      buffer[8 + 8 * size_t{written}] = static_cast<uint8_t>(number >> 8);
      buffer[9 + 8 * size_t{written}] = static_cast<uint8_t>(number);
      ++written;
    }
    StoreBE32(buffer, 8 * written);
    m.Trace(__LINE__, "Exit");
    return kStatusOk;
  });
}

uint32_t CimClientApi::SCSIInquiry(const char* port, const char* target, uint64_t lun, uint8_t* buffer,
                                   uint32_t length) {
  return RunMethod({.place = "CimClientApi::SCSIInquiry"}, [&](CimMethodFrame& m) {
    uint16_t major = 0, minor = 0, revision = 0, build = 0;
    uint32_t status = GetProviderVersionNumbers(major, minor, revision, build);
    if (status != kStatusOk) return status;
    if (port == nullptr || target == nullptr || buffer == nullptr) return kStatusInvalidArgument;
    // The device list is remembered per host, namespace and target (one
    // INQUIRY per LUN of a target reads it once); a failed read is not.
    const String key = InquiryListKey(*this, target);
    Array<CIMInstance> devices;
    if (GetCimInstanceCache().Lookup(Host(), key, CacheIdentity(), devices) != CimInstanceCache::kHit) {
      devices.clear();
      status = EnumerateAllStorageDevices(devices);
      if (status != kStatusOk) {
        m.Trace(__LINE__, "EnumerateInstances returned error.");
        return status;
      }
      GetCimInstanceCache().Store(Host(), key, CacheIdentity(), devices);
    }
    if (length < kInquiryBytes) return kStatusInsufficientBuffer;
    const LunForm form = FormOfProvider(true, major);
    const std::string lunText = LunText(form, lun);
    for (const CIMInstance& d : devices) {
      if (!HasProperty(d, "DeviceID")) continue;
      const std::vector<std::string> fields = Fields(Text(PropertyText(d, "DeviceID")));
      for (const std::string& f : fields) m.Trace(__LINE__, f.c_str());
      if (fields.size() < 2 || !EqualTextNoCase(fields[0], port) || !EqualTextNoCase(fields[1], target) ||
          !LunFieldMatches(fields.back(), fields.back(), form, lunText))
        continue;
      if (HasProperty(d, "Description")) PutDescription(buffer, length, Text(PropertyText(d, "Description")));
      if (HasProperty(d, "DeviceType"))
        buffer[0] = static_cast<uint8_t>((buffer[0] & 0xE0) | (GetUint16Property(&d, "DeviceType") & 0x1F));
      m.Trace(__LINE__, "Exit");
      return kStatusOk;
    }
    // No device has the LUN: as for its attributes.
    return kStatusInvalidWwnShort;
  });
}

uint32_t CimClientApi::GetLunAttributes(const char* port, const char* target, uint64_t lun, CIMInstance& out) {
  return RunMethod({.place = "CimClientApi::GetLunAttributes"}, [&](CimMethodFrame& m) {
    if (port == nullptr || target == nullptr) return kStatusInvalidArgument;
    uint16_t major = 0, minor = 0, revision = 0, build = 0;
    const bool read = GetProviderVersionNumbers(major, minor, revision, build) == kStatusOk;
    const LunForm form = FormOfProvider(read, major);
    const std::string lunText = LunText(form, lun);
    Array<CIMInstance> devices;
    const uint32_t status = EnumerateAllStorageDevices(devices);
    if (status != kStatusOk) {
      m.Trace(__LINE__, "EnumerateInstances returned error.");
      return status;
    }
    const String portText(port), targetText(target);
    for (const CIMInstance& d : devices) {
      const String id = PropertyText(d, "DeviceID");
      if (!Holds(id, portText) || !Holds(id, targetText)) continue;
      const std::string field = LastField(Text(id));
      if (!LunFieldMatches(field, field.substr(0, field.size() / 2), form, lunText)) continue;
      out = d.clone();
      return kStatusOk;
    }
    return kStatusInvalidWwnShort;
  });
}

namespace {

// The first virtual volume whose DeviceID holds every text (case-sensitive):
// 0 with a copy; 412 when none does; the enumeration's status.
uint32_t FindVolume(CimClientApi& s, const CimMethodFrame& m, std::initializer_list<String> texts, CIMInstance& out) {
  Array<CIMInstance> volumes;
  const uint32_t status = s.EnumerateInstancesDefaultNs("REDIVU_VirtualStorageVolume", volumes, kCimCacheReadStore);
  if (status != kStatusOk) {
    m.Trace(__LINE__, "EnumerateInstances returned error.");
    return status;
  }
  for (const CIMInstance& v : volumes) {
    const String id = PropertyText(v, "DeviceID");
    bool all = true;
    for (const String& t : texts) all = all && Holds(id, t);
    if (!all) continue;
    out = v;
    return kStatusOk;
  }
  return kStatusCimNotFound;
}

// A virtual-port method's failure: traced with host, message, port number
// and user, the session disconnected, 1.
const CimMethod VpMethod(const char* place) {
  return {.place = place, .entry = nullptr, .exceptionTrace = "Exception", .absorbs = true, .disconnectFirst = true};
}

}  // namespace

uint32_t CimClientApi::VpSCSIInquiry(const char* port, const char* vport, const char* target, uint64_t lun,
                                     uint8_t* buffer, uint32_t length) {
  return RunMethod(VpMethod("CimClientApi::VpSCSIInquiry"), [&](CimMethodFrame& m) {
    if (length < kInquiryBytes) return kStatusInsufficientBuffer;
    if (port == nullptr || vport == nullptr || target == nullptr || buffer == nullptr) return kStatusInvalidArgument;
    CIMInstance volume;
    const uint32_t status =
        FindVolume(*this, m, {String(port), String(vport), String(target), String(LunText(LunForm::Full, lun))}, volume);
    if (status != kStatusOk) return status;
    const CIMInstance* v = &volume;
    buffer[0] = static_cast<uint8_t>(0xE0 | (GetUint16Property(v, "DeviceType") & 0x1F));
    PutField(buffer, kProductAt, 16, Text(GetStringProperty(v, "ProductID")));
    PutField(buffer, kRevisionAt, 4, Text(GetStringProperty(v, "ProductVer")));
    PutField(buffer, kVendorAt, 8, Text(GetStringProperty(v, "VendorID")));
    return kStatusOk;
  });
}

uint32_t CimClientApi::VpScsiReadCapacity(const char* port, const char* vport, const char* target, uint64_t lun,
                                          uint8_t* record, uint32_t length) {
  return RunMethod(VpMethod("CimClientApi::VpScsiReadCapacity"), [&](CimMethodFrame& m) {
    if (length < 16) return kStatusInsufficientBuffer;
    if (port == nullptr || vport == nullptr || target == nullptr || record == nullptr) return kStatusInvalidArgument;
    CIMInstance volume;
    const uint32_t status = FindVolume(
        *this, m, {String(port), String(vport), String(target), String(LunText(LunForm::Decimal, lun))}, volume);
    if (status != kStatusOk) return status;
    const CIMInstance* v = &volume;
    const uint32_t blocks = static_cast<uint32_t>(GetUint64Property(v, "NumberOfBlocks"));
    const uint32_t blockSize = static_cast<uint32_t>(GetUint64Property(v, "BlockSize"));
    const uint64_t large = GetUint64Property(v, "LargeNumberOfBlocks");
    std::memcpy(record, &blocks, 4);
    std::memcpy(record + 4, &blockSize, 4);
    std::memcpy(record + 8, &large, 8);
    return kStatusOk;
  });
}

}  // namespace cim
