#include "adapterid/FamilyTests.h"

#include <initializer_list>

#include "adapterid/VendorIds.h"

namespace adapterid {

namespace {

int in(uint32_t id, std::initializer_list<uint32_t> set) {
  for (uint32_t v : set) {
    if (v == id) return 1;
  }
  return 0;
}

struct ModelPair {
  uint32_t subsystemVendorId;
  uint32_t subsystemId;
};

int hasPair(uint32_t subsystemId, uint32_t subsystemVendorId, std::initializer_list<ModelPair> pairs) {
  for (const ModelPair& p : pairs) {
    if (p.subsystemVendorId == subsystemVendorId && p.subsystemId == subsystemId) return 1;
  }
  return 0;
}

}  // namespace

int IsFcClass0DeviceId(uint32_t id) {
  return in(id, {0x1AE5, 0xF085, 0xF095, 0xF185, 0xF295, 0xF300, 0xF700, 0xF800, 0xF802, 0xF900, 0xF902, 0xF912});
}
int IsFcClass1DeviceId(uint32_t id) { return in(id, {0xF098, 0xF980, 0xF98D}); }
int IsFcClass2DeviceId(uint32_t id) { return in(id, {0xF0A1, 0xF0A5, 0xFA00, 0xFA0D, 0xFC00, 0xFDA5}); }
int IsFcClass3DeviceId(uint32_t id) {
  return in(id, {0xF0D1, 0xF0D5, 0xFC10, 0xFC1D, 0xFD00, 0xFD0D, 0xFD11, 0xFD12});
}
int IsFcClass4DeviceId(uint32_t id) {
  return in(id, {0xF0E1, 0xF0E5, 0xF0F5, 0xF0F6, 0xF0F7, 0xFC20, 0xFC2D, 0xFE00, 0xFE04, 0xFE05, 0xFE0D, 0xFE11,
                 0xFE12, 0xFED5});
}
int IsFcClass5DeviceId(uint32_t id) {
  return in(id, {0x338F, 0xF011, 0xF015, 0xF100, 0xF104, 0xF10A, 0xF10B, 0xF111, 0xF112, 0xF180, 0xFC40});
}

int IsFirstCnaFamilyFcoeDeviceId(uint32_t id) { return in(id, {0x0214, 0x0704}); }
int IsFirstCnaFamilyIscsiDeviceId(uint32_t id) { return in(id, {0x0212, 0x0702}); }
int IsFirstCnaFamilyNicDeviceId(uint32_t id) { return in(id, {0x0211, 0x0700}); }
int IsFirstCnaFamilyDeviceId(uint32_t id) {
  return IsFirstCnaFamilyFcoeDeviceId(id) || IsFirstCnaFamilyIscsiDeviceId(id) || IsFirstCnaFamilyNicDeviceId(id);
}
int IsSecondCnaFamilyFcoeDeviceId(uint32_t id) { return in(id, {0x0714, 0x071C}); }
int IsSecondCnaFamilyIscsiDeviceId(uint32_t id) { return in(id, {0x0712, 0x0713, 0x071A, 0x071B}); }
int IsSecondCnaFamilyNicDeviceId(uint32_t id) { return in(id, {0x0710, 0x0718}); }
int IsSecondCnaFamilyDeviceId(uint32_t id) {
  return IsSecondCnaFamilyFcoeDeviceId(id) || IsSecondCnaFamilyIscsiDeviceId(id) ||
         IsSecondCnaFamilyNicDeviceId(id);
}
int IsThirdCnaFamilyFcoeDeviceId(uint32_t id) { return in(id, {0x0724, 0x072C}); }
int IsThirdCnaFamilyIscsiDeviceId(uint32_t id) { return in(id, {0x0722, 0x0723, 0x072A, 0x072B}); }
int IsThirdCnaFamilyNicDeviceId(uint32_t id) { return in(id, {0x0720, 0x0728}); }
int IsThirdCnaFamilyDeviceId(uint32_t id) {
  return IsThirdCnaFamilyFcoeDeviceId(id) || IsThirdCnaFamilyIscsiDeviceId(id) || IsThirdCnaFamilyNicDeviceId(id);
}
int IsCnaFcoeDeviceId(uint32_t id) {
  return IsFirstCnaFamilyFcoeDeviceId(id) || IsSecondCnaFamilyFcoeDeviceId(id) || IsThirdCnaFamilyFcoeDeviceId(id);
}
int IsCnaDeviceId(uint32_t id) {
  return IsFirstCnaFamilyDeviceId(id) || IsSecondCnaFamilyDeviceId(id) || IsThirdCnaFamilyDeviceId(id);
}

int IsFc32GbDeviceId(uint32_t id) { return in(id, {0xE300}); }
int IsFc16Or32GbDeviceId(uint32_t id) { return in(id, {0xE200, 0xE208}) || IsFc32GbDeviceId(id); }
int IsFc16GbChipFcoeDeviceId(uint32_t id) { return in(id, {0xE260, 0xE268}); }
int IsFc16GbChipNicDeviceId(uint32_t id) { return in(id, {0xE220, 0xE228}); }
int IsFc16GbChipConvergedDeviceId(uint32_t id) { return IsFc16GbChipFcoeDeviceId(id) || IsFc16GbChipNicDeviceId(id); }
int IsFc16Or32GbChipDeviceId(uint32_t id) {
  return IsFc16Or32GbDeviceId(id) || IsFc16GbChipConvergedDeviceId(id) || IsFc32GbDeviceId(id);
}

int IsF10BFamilyModel(uint32_t deviceId, uint32_t, uint32_t subsystemId, uint32_t subsystemVendorId) {
  if (deviceId != 0xF100) return 0;
  constexpr uint32_t m = MakerVendorId;
  return hasPair(subsystemId, subsystemVendorId,
                 {{m, 0xF124}, {m, 0xF125}, {m, 0xF126}, {m, 0xF127}, {m, 0xF12A}, {m, 0xF12B}, {m, 0xF12C},
                  {m, 0xF130}, {m, 0xF131}, {m, 0xF134}, {m, 0xF135}, {m, 0xF136}, {m, 0xF137}, {m, 0xF13A},
                  {m, 0xF13B}, {m, 0xF13C}, {OemVendorIdA, 0x1719}, {OemVendorIdC, 0x113C}, {OemVendorIdD, 0x3053}});
}

int IsF338FFamilyModel(uint32_t deviceId, uint32_t, uint32_t subsystemId, uint32_t subsystemVendorId) {
  if (deviceId != 0xF100) return 0;
  return hasPair(subsystemId, subsystemVendorId, {{OemVendorIdA, 0x338F}});
}

int IsBeaconStateExemptModel(uint32_t deviceId, uint32_t, uint32_t subsystemId, uint32_t subsystemVendorId) {
  constexpr uint32_t m = MakerVendorId;
  if (deviceId == 0xF100) return hasPair(subsystemId, subsystemVendorId, {{m, 0xF134}, {m, 0xF135}, {m, 0xF136}});
  if (deviceId == 0xE200) return hasPair(subsystemId, subsystemVendorId, {{m, 0xE264}, {m, 0xE20B}, {m, 0xE21C}});
  return 0;
}

int IsDPortUnsupportedGroup1Model(uint32_t deviceId, uint32_t, uint32_t subsystemId, uint32_t subsystemVendorId) {
  if (!IsFc16Or32GbDeviceId(deviceId)) return 0;
  constexpr uint32_t m = MakerVendorId;
  return hasPair(subsystemId, subsystemVendorId,
                 {{m, 0xE211}, {m, 0xE214}, {m, 0xE216}, {m, 0xE264}, {m, 0xE294}, {OemVendorIdE, 0x1055}});
}

int IsDPortUnsupportedGroup2Model(uint32_t deviceId, uint32_t, uint32_t subsystemId, uint32_t subsystemVendorId) {
  if (!IsFc16Or32GbDeviceId(deviceId)) return 0;
  constexpr uint32_t m = MakerVendorId;
  return hasPair(subsystemId, subsystemVendorId,
                 {{m, 0xE202}, {m, 0xE282}, {m, 0xE209}, {m, 0xE20C}, {m, 0xE275}, {m, 0xE276}, {m, 0xE277},
                  {m, 0xE20B}, {m, 0xE293}, {m, 0xE218}, {m, 0xE287}, {OemVendorIdA, 0x8001},
                  {OemVendorIdC, 0x1208}, {OemVendorIdD, 0x307E}, {OemVendorIdE, 0x1054}});
}

int IsDPortUnsupportedGroup3Model(uint32_t deviceId, uint32_t, uint32_t subsystemId, uint32_t subsystemVendorId) {
  if (!IsFc32GbDeviceId(deviceId)) return 0;
  constexpr uint32_t m = MakerVendorId;
  return hasPair(subsystemId, subsystemVendorId, {{m, 0xE3F0}, {m, 0xE374}, {m, 0xE375}});
}

int IsDPortUnsupportedModel(uint32_t deviceId, uint32_t vendorId, uint32_t subsystemId, uint32_t subsystemVendorId) {
  if (!IsFc16Or32GbDeviceId(deviceId)) return 0;
  return IsDPortUnsupportedGroup1Model(deviceId, vendorId, subsystemId, subsystemVendorId) ||
         IsDPortUnsupportedGroup2Model(deviceId, vendorId, subsystemId, subsystemVendorId) ||
         IsDPortUnsupportedGroup3Model(deviceId, vendorId, subsystemId, subsystemVendorId);
}

int AdapterClassOfFamilyCode(uint32_t code) {
  if (IsFcClass4DeviceId(code)) return 4;
  if (IsFcClass5DeviceId(code)) return 5;
  if (IsFcClass3DeviceId(code)) return 3;
  if (IsFcClass2DeviceId(code)) return 2;
  if (IsFcClass1DeviceId(code)) return 1;
  if (IsFcClass0DeviceId(code)) return 0;
  if (IsFc16Or32GbChipDeviceId(code)) return 6;
  if (IsCnaDeviceId(code)) return 7;
  return 0;
}

}  // namespace adapterid
