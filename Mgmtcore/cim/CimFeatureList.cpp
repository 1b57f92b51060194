#include "cim/CimFeatureList.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>

#include "cim/CimRoute.h"
#include "cim/CimWrapperCalls.h"
#include "mgmtcore/rm_cna.h"

namespace cim {
namespace {

// Adapter types (the HBA Type, attribute 0x20F) the rules tell apart.
constexpr uint32_t kAdapterE200 = 0xE200;
constexpr uint32_t kAdapterE220 = 0xE220;
constexpr uint32_t kAdapterE228 = 0xE228;
constexpr uint32_t kAdapterE260 = 0xE260;

// Port types beside those of CimGetPortType that the rules name.
constexpr uint32_t kPortType1 = 1;

struct Range {
  uint32_t first, last;
};

bool In(uint32_t feature, std::initializer_list<Range> ranges) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [&](const Range& r) { return feature >= r.first && feature <= r.last; });
}

// What every rule may read: asked once per evaluation, the adapter's
// records only when a rule needs them.
struct Facts {
  const CIMCredentials& entry;
  HBA_WWN wwn;
  bool converged;
  uint16_t major;
  uint32_t portType;

  uint32_t Attributes(CimHbaAttributesRecord& record) const {
    return Wrappers().CimGetHBAAttributes(entry, wwn, &record);
  }
};

// Whether the hardware version reads as a third generation or later: its
// second character is a digit of 3 or more.
bool LateHardware(const CimHbaAttributesRecord& record) {
  const char* text = record.Adapter.HardwareVersion;
  const size_t length = ::strnlen(text, sizeof record.Adapter.HardwareVersion);
  if (length <= 2) return false;
  const char second = text[1];
  const int digit = second >= '0' && second <= '9' ? second - '0' : 0;
  return digit >= 3;
}

struct Answer {
  uint32_t status = kStatusOk;
  bool written = true;
  uint32_t value = 0;
};

Answer Value(uint32_t value) { return {kStatusOk, true, value}; }

// Feature 201: the converged adapters of the E220 and E228 kinds.
Answer ConvergedKorsit(const Facts& f) {
  if (f.portType == kCimPortTypeFc) return Value(0);
  CimHbaAttributesRecord record{};
  if (const uint32_t status = f.Attributes(record); status != kStatusOk) return {status, true, 0};
  return Value(record.ModelId == kAdapterE220 || record.ModelId == kAdapterE228 ? 1 : 0);
}

Answer Evaluate(const Facts& f, uint32_t feature) {
  const bool fc = f.portType == kCimPortTypeFc;
  if (feature == 2 || feature == 12) return Value(1);
  if (In(feature, {{1, 1}, {3, 3}, {11, 11}, {18, 20}, {24, 25}, {29, 29}, {32, 32}, {100, 104}, {106, 112},
                   {401, 401}, {405, 408}, {411, 411}, {413, 416}})) {
    return Value(0);
  }
  if (In(feature, {{0, 0}, {4, 6}, {10, 10}, {21, 23}, {26, 28}, {30, 30}, {34, 34}, {417, 418}})) {
    return Value(f.converged || f.major >= 2 ? 1 : 0);
  }
  // Major version 2 of the Fibre Channel provider: 1, as its derived list.
  if (feature == 9) return Value(f.converged || f.major >= 2 ? 1 : 0);
  if (feature == 13) return Value(f.converged || f.major <= 2 ? 1 : 0);
  if (feature == 410) return Value(f.converged || f.major == 2 ? 1 : 0);
  if (feature == 33) return Value(f.converged ? 0 : 1);
  if (In(feature, {{7, 7}, {14, 17}})) return Value(fc ? 1 : 0);
  if (feature == 8 || feature == 200) {
    if (!fc) return Value(0);
    CimHbaAttributesRecord record{};
    if (const uint32_t status = f.Attributes(record); status != kStatusOk) return {status, true, 0};
    const bool e200 = record.ModelId == kAdapterE200;
    return Value(feature == 8 ? !e200 : e200);
  }
  if (feature == 201) return ConvergedKorsit(f);
  if (feature == 31) {
    const bool korsit = ConvergedKorsit(f).value == 1;
    return Value(korsit || f.portType == kCimPortTypeFcoe ? 0 : 1);
  }
  if (feature == 105 || feature == 403 || feature == 412) return Value(f.portType == kCimPortTypeFcoe ? 1 : 0);
  if (feature == 402) return Value(f.portType == kCimPortTypeNic ? 1 : 0);
  if (feature == 404) return Value(f.portType == kPortType1 || f.portType == kCimPortTypeNic ? 1 : 0);
  if (feature == 400) {
    return Value(f.portType == kPortType1 || f.portType == kCimPortTypeFcoe || f.portType == kCimPortTypeNic ? 1 : 0);
  }
  if (feature == 424) return Value(fc ? 0 : 1);
  // The hardware version is the adapter record's, completed by its
  // extension; neither query's status is the answer.
  if (feature == 425) {
    CimHbaAttributesRecord record{};
    if (f.Attributes(record) != kStatusOk) return Value(0);
    if (Wrappers().CimGetExtendedHBAAttributes(f.entry, f.wwn, &record) != kStatusOk) return Value(0);
    return Value(LateHardware(record) ? 1 : 0);
  }
  if (feature == 430) {
    if (fc) return Value(0);
    CimHbaAttributesRecord record{};
    if (f.Attributes(record) != kStatusOk) return Value(1);
    if (record.ModelId == kAdapterE220 || record.ModelId == kAdapterE228 || record.ModelId == kAdapterE260) {
      return Value(0);
    }
    if (Wrappers().CimGetExtendedHBAAttributes(f.entry, f.wwn, &record) != kStatusOk) return Value(1);
    return Value(::strnlen(record.Adapter.HardwareVersion, sizeof record.Adapter.HardwareVersion) <= 2 ||
                         LateHardware(record)
                     ? 1
                     : 0);
  }
  if (feature == 432) {
    cnaconfig::ChannelMgmtCnaInfo channels{};
    const uint32_t status = Wrappers().CimGetChannelMgmtCNAInfo(f.entry, f.wwn, &channels);
    return {status, true, status == kStatusOk && channels.currentValid == 1 ? 1u : 0u};
  }
  if (feature == 434) {
    uint32_t enabled = 0;
    const uint32_t status = Wrappers().CimIsAdapterSRIOVEnabled(f.entry, f.wwn, &enabled);
    return {status, true, status == kStatusOk ? enabled : 0};
  }
  return {kStatusError, false, 0};
}

void Set(uint8_t* features, std::initializer_list<Range> ranges, uint8_t value) {
  for (const Range& r : ranges) std::fill(features + r.first, features + r.last + 1, value);
}

// The single-feature answer as a list entry (its status is not kept).
uint8_t Entry(RM_HostAddr host, HBA_WWN wwn, uint32_t feature) {
  uint32_t value = 0;
  (void)RouteCimGetHBAFeature(host, wwn, feature, &value);
  return static_cast<uint8_t>(value);
}

}  // namespace

uint32_t RouteCimGetHBAFeature(RM_HostAddr host, HBA_WWN wwn, uint32_t feature, uint32_t* value) {
  return RouteToCim(host, [&](const CIMCredentials& entry) {
    std::array<uint8_t, kCimFeatureListEntries> list{};
    if (Wrappers().CimGetHBAFeatureList(entry, wwn, list.data()) == kStatusOk) {
      *value = feature < list.size() ? list[feature] : 0;
      return kStatusOk;
    }
    CimProviderVersion version{};
    if (const uint32_t status = Wrappers().CimGetProviderVersion(entry, &version); status != kStatusOk) {
      return status;
    }
    uint32_t type = kCimPortTypeFc;
    if (const uint32_t status = Wrappers().CimGetPortType(entry, wwn, &type); status != kStatusOk) return status;
    const Answer answer = Evaluate({entry, wwn, version.isDovaProvider == 1, version.major, type}, feature);
    if (answer.written) *value = answer.value;
    return answer.status;
  });
}

uint32_t RouteCimGetHBAFeatureList(RM_HostAddr host, HBA_WWN wwn, uint32_t, uint8_t* features) {
  return RouteToCim(host, [&](const CIMCredentials& entry) {
    if (Wrappers().CimGetHBAFeatureList(entry, wwn, features) == kStatusOk) return kStatusOk;
    CimProviderVersion version{};
    if (const uint32_t status = Wrappers().CimGetProviderVersion(entry, &version); status != kStatusOk) {
      return status;
    }
    uint32_t result = kStatusOk;
    if (version.isDovaProvider == 1) {
      Set(features, {{1, 1}, {3, 3}, {11, 11}, {17, 20}, {24, 25}, {29, 29}, {32, 33}, {100, 112}, {400, 408},
                     {410, 414}},
          0);
      Set(features, {{0, 0}, {2, 2}, {4, 7}, {9, 10}, {13, 16}, {21, 23}, {26, 28}, {30, 30}, {34, 34}, {415, 418}},
          1);
      for (uint32_t feature : {425u, 8u, 12u, 201u, 430u, 424u}) features[feature] = Entry(host, wwn, feature);
    } else if (version.isDovaProvider == 0) {
      Set(features, {{1, 1}, {3, 3}, {11, 11}, {17, 20}, {23, 25}, {29, 29}, {32, 32}, {100, 106}, {108, 112},
                     {400, 408}, {411, 414}},
          0);
      Set(features, {{0, 0}, {2, 2}, {4, 7}, {10, 10}, {12, 12}, {14, 16}, {21, 22}, {26, 26}, {30, 30}, {33, 33},
                     {415, 416}},
          1);
      if (version.major < 2) {
        for (uint32_t feature : {9u, 13u, 27u, 28u, 34u, 107u, 410u}) features[feature] = 0;
      } else if (version.major == 2) {
        features[13] = 2;
        for (uint32_t feature : {9u, 27u, 28u, 34u, 107u, 410u}) features[feature] = 1;
      } else {
        for (uint32_t feature : {9u, 13u, 23u, 27u, 28u, 34u, 107u, 410u}) features[feature] = 1;
        for (uint32_t feature : {8u, 201u, 432u}) features[feature] = Entry(host, wwn, feature);
      }
    } else {
      result = kStatusError;
    }
    features[31] = Entry(host, wwn, 31);
    return result;
  });
}

}  // namespace cim
